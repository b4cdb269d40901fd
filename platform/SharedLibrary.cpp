/*
 * Wraps one dlopen handle, which each object owns alone. A move hands the handle over and leaves
 * the source empty, so its destructor closes nothing. Open, Close and destruction release the
 * handle, and the last failure text stays in error_.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

SharedLibrary::~SharedLibrary() { Close(); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool SharedLibrary::Open(const std::string& absolutePath) {
  Close();
  error_.clear();
  path_ = absolutePath;
  // path_ is kept even for a refused or failed path, so Path() still names what was tried.
  if (absolutePath.empty() || absolutePath.front() != '/') {
    error_ = "not an absolute path: " + absolutePath;
    return false;
  }
  handle_ = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : ("cannot load " + absolutePath);
    return false;
  }
  return true;
}

void SharedLibrary::Close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

void* SharedLibrary::Symbol(const char* name) {
  if (!handle_) {
    error_ = "library not loaded";
    return nullptr;
  }
  ::dlerror();
  // The dlerror call just before clears any earlier error, so the text read after a null result
  // belongs to this lookup.
  void* p = ::dlsym(handle_, name);
  if (!p) {
    const char* e = ::dlerror();
    error_ = e ? e : (std::string("missing symbol ") + name);
  }
  return p;
}

}  // namespace platform
