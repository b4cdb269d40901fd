#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace shmem {

// Name of a shared block for the user of this process: "/<base>.<uid>". Blocks are
// per user; other users' processes neither see nor share them.
std::string UserMappingName(std::string_view base);

// A named shared memory block, mapped read-write.
//
// Every process that holds a block keeps a shared lock on it. A process that finds no
// other holder (the block is new, or was left behind by a process that ended without
// closing it) gives it the asked size with zero bytes; the last holder to close removes
// the name. So a block lives as long as some process holds it, as processes that open it
// by name expect. A block is created with mode 0600; one that belongs to another user or
// is open to other users is refused, as is a held block smaller than asked (it is never
// mapped past its end).
class SharedMapping {
 public:
  constexpr SharedMapping() = default;
  ~SharedMapping() { Close(); }
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  // Creates or opens the block and maps size bytes of it. False with errno set on
  // failure; nothing is held then, and a block this call began is removed again.
  bool Open(const std::string& name, std::size_t size);

  // Unmaps and closes the block; removes its name when no other process holds it.
  // False when nothing was held or closing the handle failed.
  bool Close() noexcept;

  bool IsOpen() const { return fd_ >= 0; }
  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  enum class Attach { Ok, Failed, Refused, Retry };
  Attach AttachTo(int fd, const std::string& name, std::size_t size);

  std::string name_;
  int fd_ = -1;
  void* data_ = nullptr;
  std::size_t size_ = 0;
  pid_t owner_ = 0;  // the process that opened it; a forked child shares its hold
};

}  // namespace shmem
