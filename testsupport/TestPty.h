#pragma once
// A pseudo terminal whose master side a test plays (or leaves silent), for the serial
// port code. With keepSlave the test holds the slave side open as well; the slave keeps
// the line settings the system gave it (cooked, echoing) until the code under test sets
// its own.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

class TestPty {
 public:
  explicit TestPty(bool keepSlave = false) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return;
    path = name;
    if (keepSlave) slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~TestPty() { HangUp(); }
  TestPty(const TestPty&) = delete;
  TestPty& operator=(const TestPty&) = delete;

  // Closes both sides: the line goes away.
  void HangUp() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    slave = master = -1;
  }

  int master = -1;
  int slave = -1;
  std::string path;
};
