#pragma once
// The end of a child process a test started and waits for, with a bound: a child that
// hangs is killed and reaped, and the test fails saying so, where an unbounded wait would
// hold the whole test program until ctest ends it.
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

// Long enough for a child doing real work (a run of imports, an installation) on a loaded
// machine of two cores.
inline constexpr std::chrono::seconds kChildEndsWithin{600};

// Waits for the child to end, at most `within`, and stores its status. False when the
// child did not end then (it is killed) or cannot be waited for.
inline bool WaitForChild(pid_t child, int* status = nullptr,
                         std::chrono::steady_clock::duration within = kChildEndsWithin) {
  if (child <= 0) return false;
  int s = 0;
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    const pid_t r = ::waitpid(child, &s, WNOHANG);
    if (r == child) {
      if (status) *status = s;
      return true;
    }
    if (r < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, &s, 0) < 0 && errno == EINTR) {
  }
  return false;
}
