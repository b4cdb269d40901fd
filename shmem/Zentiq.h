#pragma once
// Exports of Zentiq.so, the shared-memory buffer library: a 100-byte data block
// "SharedMapData", created and filled when the library loads, and a buffer
// "SharedMapBuffer" of the caller's size. The blocks are named per user (see
// shmem::UserMappingName), so the processes of one user share them.

extern "C" {

// The data block's bytes while the library is loaded; null when the block could not be
// set up at load.
void* _GetDLLData();

// Stores the buffer (null while none is held) through the out pointer and returns the
// size given to the last successful _CreateBuffer (0 before the first).
int _GetBuffer(void** buffer);

// Releases the held buffer and creates or opens a new one of size bytes. Returns the
// size, or 0 with no buffer held when the size is not positive, the buffer cannot be
// created or mapped, or another process holds it at a smaller size.
int _CreateBuffer(int size);

// Releases the buffer: non-zero when a held buffer was closed, 0 when none was held.
int _CloseBuffer();
}

// The exports as looked up by a caller that loads the library.
using GetDLLDataFn = decltype(&_GetDLLData);
using GetBufferFn = decltype(&_GetBuffer);
using CreateBufferFn = decltype(&_CreateBuffer);
using CloseBufferFn = decltype(&_CloseBuffer);
