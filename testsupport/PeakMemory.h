#pragma once
// The most memory a piece of work holds at once. Under the sanitizer the live heap bytes
// are counted through its allocation hooks (exact, whatever the allocator keeps back);
// without it the growth of the process's resident size stands in.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <fstream>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                              void (*)(const volatile void*))
    __attribute__((weak));
std::size_t __sanitizer_get_allocated_size(const volatile void*) __attribute__((weak));
}

namespace peak_memory {

inline std::atomic<bool> g_counting{false};
inline std::atomic<long long> g_live{0};
inline std::atomic<long long> g_peak{0};

inline void CountMalloc(const volatile void*, std::size_t size) {
  if (!g_counting) return;
  const long long now = g_live += static_cast<long long>(size);
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

inline void CountFree(const volatile void* p) {
  if (g_counting && p) g_live -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

inline long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Installs the counting hooks once for the process (a hook installed twice would count
// every allocation twice).
inline bool InstallHooks() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
  return installed;
}

}  // namespace peak_memory

// The most memory the work held at once beyond what was held before it: the live heap
// bytes under the sanitizer, otherwise the growth of the resident size.
template <class Work>
long long PeakExtraBytes(Work&& work) {
  using namespace peak_memory;
  if (__sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size) {
    EXPECT_TRUE(InstallHooks());
    g_live = 0;
    g_peak = 0;
    g_counting = true;
    work();
    g_counting = false;
    return g_peak;
  }
  const long long before = ResidentBytes();
  work();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024LL - before;
}
