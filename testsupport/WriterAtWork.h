#pragma once
// A stand-in for a whole-file writer at work on its temporary file: the file open for
// writing and locked, as the writer holds it, for as long as the stand-in lives. No sweep
// of the temporaries that killed writers left takes it, however long ago it changed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

class WriterAtWork {
 public:
  explicit WriterAtWork(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~WriterAtWork() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriterAtWork(const WriterAtWork&) = delete;
  WriterAtWork& operator=(const WriterAtWork&) = delete;

  // False when the file could not be opened or another holds its lock.
  bool Holds() const { return fd_ >= 0; }

 private:
  int fd_;
};
