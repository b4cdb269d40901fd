#pragma once
// The renderer's large fixed buffers (the frame buffer, the strip store, the scan table):
// vectors whose storage is fresh anonymous memory mapped for them, which the system hands
// out zeroed, so a record that never touches a buffer costs no writes and no page faults
// for it (each plug-in load makes megabytes of them, and most records use few). The
// elements are plain data whose value-initialised form is all zero bytes, so making an
// element without a value writes nothing; the buffers are made at their full size and
// never shrunk and regrown.
#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n == 0) n = 1;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { ::munmap(p, (n == 0 ? 1 : n) * sizeof(T)); }

  // The mapping's zero bytes are the element's value.
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;
