#pragma once
// A full disk as a test makes it: while the object lives, no file of this process grows
// beyond the size given (a write beyond it fails with EFBIG instead of raising SIGXFSZ).
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    set_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    set_ = set_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    if (set_) ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // False when the limit could not be set.
  bool Set() const { return set_; }

 private:
  rlimit old_{};
  bool set_ = false;
  void (*oldHandler_)(int) = SIG_DFL;
};
