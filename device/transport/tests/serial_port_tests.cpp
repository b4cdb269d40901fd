// The termios ports over pseudo terminals: raw bytes, deadlines, exclusive use, hang-up,
// and the line settings of the port-settings dialog's port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "device/transport/SERIAL_PORT.h"
#include "device/transport/SerialPort.h"
#include "testsupport/TestPty.h"

namespace {

using Clock = std::chrono::steady_clock;

// The most a test allows a read that ends at its deadline or at once: far beyond both, so
// that a loaded machine never fails it, only a read that did not end.
constexpr long kEndsWithinMs = 30000;

long ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A pseudo terminal hands what one side wrote to the other a little later, on a kernel
// worker that a loaded machine may keep waiting: waits until the side has something to
// read (a minute at most, so that a test fails rather than hangs when nothing comes).
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 60000) == 1;
}

TEST(SerialPort, MovesRawBytesAndEndsShortReadsAtTheDeadline) {
  TestPty pty(true);
  device::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path));
  const std::string binary("\r\n\x03\x11\x13\x7f\0\xff", 8);
  ASSERT_EQ(::write(pty.master, binary.data(), binary.size()), 8);
  ASSERT_TRUE(Readable(pty.slave));  // arrived: the read's deadline does not race the worker
  char got[8] = {};
  EXPECT_EQ(port.Read(got, 8, 1000), 8u);
  EXPECT_EQ(std::string(got, 8), binary);  // no translation, no signal characters

  ASSERT_EQ(port.Write(binary.data(), 8, 1000), 8u);
  char echoed[16] = {};
  ASSERT_TRUE(Readable(pty.master));
  EXPECT_EQ(::read(pty.master, echoed, sizeof echoed), 8);
  EXPECT_EQ(std::string(echoed, 8), binary);

  ASSERT_EQ(::write(pty.master, "ab", 2), 2);
  ASSERT_TRUE(Readable(pty.slave));
  const auto start = Clock::now();
  EXPECT_EQ(port.Read(got, 4, 120), 2u);
  EXPECT_GE(ElapsedMs(start), 110);
  EXPECT_LT(ElapsedMs(start), kEndsWithinMs) << "the read went on past its deadline";
}

TEST(SerialPort, OpenFailsForAMissingDeviceAndForASecondUser) {
  device::SerialPort port;
  EXPECT_FALSE(port.Open("/dev/kl-no-such-port"));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Close(), -1);

  TestPty pty(true);
  ASSERT_TRUE(port.Open(pty.path));
  device::SerialPort second;
  EXPECT_FALSE(second.Open(pty.path));
  port.Close();
  EXPECT_TRUE(second.Open(pty.path));  // the lock went with the close
}

TEST(SerialPort, PurgeDropsWaitingInput) {
  TestPty pty(true);
  device::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path));
  ASSERT_EQ(::write(pty.master, "stale", 5), 5);
  ASSERT_TRUE(Readable(pty.slave));  // arrived, so the purge has it to drop
  port.Purge();
  char got[5];
  EXPECT_EQ(port.Read(got, 5, 50), 0u);
}

TEST(SerialPort, HangUpEndsAReadAtOnce) {
  TestPty pty(true);
  device::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path));
  pty.HangUp();
  // A deadline several times the limit: only the hang-up can end the read within it.
  const auto start = Clock::now();
  char got[4];
  EXPECT_EQ(port.Read(got, 4, 4 * kEndsWithinMs), 0u);
  EXPECT_LT(ElapsedMs(start), kEndsWithinMs) << "the read waited for its deadline";
}

TEST(SERIAL_PORT, SettingsReachTheLine) {
  TestPty pty(true);
  struct Case {
    int speedCode;
    std::uint32_t byteSize, stopBits, parity;
    std::uint32_t baud;
    bool twoStop, parityOn, odd, stick;
  };
  const Case cases[] = {
      {0, 5, 0, 0, 110, false, false, false, false},
      {7, 7, 1, 2, 14400, true, true, false, false},  // 14400 by number, 1.5 as two
      {11, 8, 2, 1, 115200, true, true, true, false},
      {14, 6, 0, 3, 921600, false, true, true, true},  // mark
      {-1, 8, 0, 4, 115200, false, true, false, true},  // no speed chosen; space
      {15, 8, 0, 0, 115200, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speedCode);
    device::SERIAL_PORT port;
    ASSERT_TRUE(port.OpenSerialPort(pty.path));
    port.SetBaudCode(c.speedCode);
    port.byteSize = c.byteSize;
    port.stopBits = c.stopBits;
    port.parity = c.parity;
    ASSERT_TRUE(port.ApplyPortState());
    device::LineSettings applied;
    ASSERT_TRUE(device::ReadLineSettings(pty.slave, applied));
    EXPECT_EQ(applied.baudRate, c.baud);  // a pseudo terminal keeps speed and time-out
    EXPECT_EQ(applied.readDeciseconds, 10u);  // 1000 ms
    const device::LineSettings line = port.PlannedLine();
    EXPECT_EQ(line.byteSize, c.byteSize);
    EXPECT_EQ(line.twoStopBits, c.twoStop);
    EXPECT_EQ(line.parityOn, c.parityOn);
    EXPECT_EQ(line.parityOdd, c.odd);
    EXPECT_EQ(line.parityStick, c.stick);
  }
}

TEST(SERIAL_PORT, ABareNameIsADevice) {
  device::SERIAL_PORT port;
  EXPECT_FALSE(port.OpenSerialPort("kl-no-such-port"));
  EXPECT_FALSE(port.OpenSerialPort(""));
  TestPty pty(true);
  const std::string bare = pty.path.substr(5);  // "pts/N"
  ASSERT_TRUE(port.OpenSerialPort(bare));
  EXPECT_EQ(port.portName, bare);
  port.CloseSerialPort();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.portName.empty());
}

}  // namespace
