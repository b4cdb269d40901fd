#pragma once
// The moment a writer of the test's process gives a whole file its name: the hook set here
// runs just before each renameat of the process, which then goes on as it would. This
// header defines renameat for the whole test program: include it in one source file only.
#include <dlfcn.h>

#include <cstdio>
#include <functional>

namespace renamehook {

// Called with the two names the rename was given; empty: nothing runs.
inline std::function<void(const char* from, const char* to)> Before;

}  // namespace renamehook

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  using Real = int (*)(int, const char*, int, const char*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat"));
  if (renamehook::Before) renamehook::Before(from, to);
  return real(fromFolder, from, toFolder, to);
}
