#pragma once
// Lets a test check what an ordinary account meets (a read-only file, a port without
// rights) also when it runs as root, whom file modes do not bind: as root the check runs
// in a child process that gives root up for the unprivileged account "nobody"; otherwise
// it runs here. The check must use only what that account may reach (the test's
// temporary folder is open to it) and tells its outcome by its result.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "testsupport/ChildEnd.h"

inline constexpr uid_t kNobody = 65534;

inline bool PassesAsAnAccount(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return WaitForChild(child, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process of its own that runs `body` as PassesAsAnAccount runs its check (as "nobody"
// when the test runs as root) and ends with its result, while the test goes on: for what
// that account holds while the test watches another process. The caller waits for it.
inline pid_t StartAsAnAccount(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
  ::_exit(body());
}
