#pragma once
// The exports of the record viewer library Trelvo.so as the main program calls them.
// All run on the main program's GUI thread.

namespace viewer {
class Trelvo;
}

// The main program's answer function: size 0 means data is a NUL-terminated message
// text, any other size means data is an answer CommandBuffer of that many bytes. The data
// is valid only during the call.
typedef void (*ViewerCallback)(const char* data, int size);

extern "C" {
// Runs one command (a CommandBuffer of size bytes, copied at once). Answers go through
// the callback of the first call that gave all three arguments. The result is the handle
// of the command while its viewer window is open, otherwise null.
viewer::Trelvo* _InitTrelvo(const void* command, int size, ViewerCallback callback);
// Closes the viewer window of a handle that _InitTrelvo returned; other values are ignored.
void _FreeTrelvo(viewer::Trelvo* handle);
// Closes every open viewer window and reloads the library's language texts.
void _ReloadResource();
}
