// Zentiq.so: two named shared memory blocks for the processes of one user.

#include "shmem/Zentiq.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/Export.h"
#include "shmem/SharedMapping.h"

namespace {

constexpr char kDataName[] = "SharedMapData";
constexpr char kBufferName[] = "SharedMapBuffer";
constexpr std::size_t kDataSize = 100;
constexpr std::size_t kTextOffset = 0;
constexpr std::size_t kCodeOffset = 80;
constexpr std::size_t kMarkOffset = 84;
constexpr std::uint32_t kCode = 3108;
constexpr char kMark = '#';
// "Данные для Автомата" in Windows-1251, with its terminating zero.
constexpr unsigned char kText[] = {0xC4, 0xE0, 0xED, 0xED, 0xFB, 0xE5, 0x20, 0xE4, 0xEB, 0xFF,
                                   0x20, 0xC0, 0xE2, 0xF2, 0xEE, 0xEC, 0xE0, 0xF2, 0xE0, 0x00};

// Holds a block that only ZentiqUnload releases: at process exit the destructors of
// objects run before the library's unload function, so the blocks must not have their own.
union Unmanaged {
  constexpr Unmanaged() : block() {}
  ~Unmanaged() {}
  shmem::SharedMapping block;
};

// One state per loaded library, as the library's callers see it.
constinit Unmanaged gDataHolder;
constinit Unmanaged gBufferHolder;
shmem::SharedMapping& gData = gDataHolder.block;
shmem::SharedMapping& gBuffer = gBufferHolder.block;
constinit int gBufferSize = 0;

void FillDataBlock(unsigned char* block) {
  const unsigned char code[4] = {static_cast<unsigned char>(kCode & 0xFF),
                                 static_cast<unsigned char>((kCode >> 8) & 0xFF),
                                 static_cast<unsigned char>((kCode >> 16) & 0xFF),
                                 static_cast<unsigned char>((kCode >> 24) & 0xFF)};
  std::memcpy(block + kCodeOffset, code, sizeof code);
  std::memcpy(block + kTextOffset, kText, sizeof kText);
  block[kMarkOffset] = static_cast<unsigned char>(kMark);
}

// Runs when the library is loaded into a process. A block that cannot be set up leaves
// _GetDLLData answering null; the load itself goes on.
__attribute__((constructor)) void ZentiqLoad() {
  try {
    if (gData.Open(shmem::UserMappingName(kDataName), kDataSize)) {
      FillDataBlock(static_cast<unsigned char*>(gData.Data()));
    }
  } catch (...) {
    gData.Close();
  }
}

// Runs when the library is unloaded or the process ends.
__attribute__((destructor)) void ZentiqUnload() {
  gData.Close();
  gBuffer.Close();
}

}  // namespace

KL_EXPORT void* _GetDLLData() { return gData.Data(); }

KL_EXPORT int _GetBuffer(void** buffer) {
  if (buffer) *buffer = gBuffer.Data();
  return gBufferSize;
}

KL_EXPORT int _CreateBuffer(int size) {
  gBuffer.Close();
  if (size <= 0) {
    errno = EINVAL;
    return 0;
  }
  try {
    if (!gBuffer.Open(shmem::UserMappingName(kBufferName), static_cast<std::size_t>(size))) {
      return 0;
    }
  } catch (...) {
    gBuffer.Close();
    errno = ENOMEM;
    return 0;
  }
  gBufferSize = size;
  return size;
}

KL_EXPORT int _CloseBuffer() { return gBuffer.Close() ? 1 : 0; }
