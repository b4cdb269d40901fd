#include "shmem/SharedMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace shmem {

namespace {

// Rounds of open-and-check while other processes create or remove the same name, and
// how long to wait for a lock that a creating or closing process holds for a moment.
constexpr int kOpenRounds = 64;
constexpr int kLockWaitMs = 2000;

// Open-file-description locks: owned by the open block, not the process, so the locks of
// two loads in one process are as separate as those of two processes, and a shared lock
// turns into an exclusive one (and back) without letting go in between.
bool TryLock(int fd, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool WaitLock(int fd, short type) {
  const struct timespec pause = {0, 1000000};
  for (int ms = 0; ms < kLockWaitMs; ++ms) {
    if (TryLock(fd, type)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    ::nanosleep(&pause, nullptr);
  }
  errno = EBUSY;
  return false;
}

// True while the name still leads to the open block (a closing process may have removed
// it after this process opened it).
bool NameLeadsTo(int fd, const std::string& name) {
  struct stat held, named;
  if (::fstat(fd, &held) != 0) return false;
  int other = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (other < 0) return false;
  bool same = ::fstat(other, &named) == 0 && named.st_dev == held.st_dev &&
              named.st_ino == held.st_ino;
  ::close(other);
  return same;
}

// Removes the name when no other process holds the block.
void ReleaseNameIfLast(int fd, const std::string& name) {
  if (TryLock(fd, F_WRLCK) && NameLeadsTo(fd, name)) ::shm_unlink(name.c_str());
}

}  // namespace

std::string UserMappingName(std::string_view base) {
  std::string name = "/";
  name.append(base);
  name += '.';
  name += std::to_string(::geteuid());
  return name;
}

SharedMapping::Attach SharedMapping::AttachTo(int fd, const std::string& name, std::size_t size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Attach::Failed;
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    errno = EACCES;
    return Attach::Refused;
  }
  if (TryLock(fd, F_WRLCK)) {
    // No other holder: the block is new or left over, and starts afresh. Its memory is
    // reserved now, so that a full system fails here and not at a later write.
    if (!NameLeadsTo(fd, name)) return Attach::Retry;
    if (::ftruncate(fd, 0) != 0) return Attach::Failed;
    if (int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size)); error != 0) {
      errno = error;
      return Attach::Failed;
    }
    if (::fchmod(fd, 0600) != 0 || !TryLock(fd, F_RDLCK)) return Attach::Failed;
  } else {
    if (errno != EAGAIN && errno != EACCES) return Attach::Failed;
    if (!WaitLock(fd, F_RDLCK)) return Attach::Failed;
    if (!NameLeadsTo(fd, name)) return Attach::Retry;
  }
  if (::fstat(fd, &st) != 0) return Attach::Failed;
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) < size) {
    errno = EINVAL;  // held by another process at a smaller size
    return Attach::Failed;
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return Attach::Failed;
  data_ = view;
  return Attach::Ok;
}

bool SharedMapping::Open(const std::string& name, std::size_t size) {
  Close();
  if (size == 0 || size > static_cast<std::size_t>(PTRDIFF_MAX)) {
    errno = EINVAL;
    return false;
  }
  name_ = name;
  for (int round = 0; round < kOpenRounds; ++round) {
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) break;
    Attach result = AttachTo(fd, name, size);
    if (result == Attach::Ok) {
      fd_ = fd;
      size_ = size;
      owner_ = ::getpid();
      return true;
    }
    int error = errno;
    // A block half made by this process goes at once; one refused is left as it is.
    if (result == Attach::Failed) ReleaseNameIfLast(fd, name);
    ::close(fd);  // also lets go of the lock
    errno = error;
    if (result != Attach::Retry) break;
    if (round + 1 == kOpenRounds) errno = EBUSY;
  }
  std::string().swap(name_);
  return false;
}

bool SharedMapping::Close() noexcept {
  if (fd_ < 0) return false;
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  // A forked child shares its parent's hold and leaves the name to the parent.
  if (owner_ == ::getpid()) ReleaseNameIfLast(fd_, name_);
  int fd = fd_;
  fd_ = -1;
  std::string().swap(name_);
  return ::close(fd) == 0;
}

}  // namespace shmem
