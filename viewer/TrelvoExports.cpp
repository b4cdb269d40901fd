// The exports of Trelvo.so.
#include "platform/Export.h"
#include "viewer/Trelvo.h"

KL_EXPORT viewer::Trelvo* _InitTrelvo(const void* command, int size, ViewerAnswerFunction callback) {
  return viewer::InitTrelvo(command, size, callback);
}

KL_EXPORT void _FreeTrelvo(viewer::Trelvo* handle) { viewer::FreeTrelvo(handle); }

KL_EXPORT void _ReloadResource() { viewer::ReloadResource(); }
