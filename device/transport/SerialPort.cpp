/*
 * Opens a termios device for the instrument links in raw 8N1 at the speed it already holds, locked
 * against other openers. TransferByDeadline moves the bytes by retrying non-blocking reads or
 * writes and waiting in poll until one overall deadline. Read and Write return only the bytes
 * actually moved, and a closed port moves none.
 */
#include "device/transport/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace device {

std::size_t TransferByDeadline(int fd, bool reading, char* data, std::size_t n,
                               unsigned timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole transfer: each poll waits only for the time still left, so
  // partial progress does not extend it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = reading ? ::read(fd, data + done, n - done)
                                : ::write(fd, data + done, n - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      continue;
    }
    // Would-block, an interruption or a zero-byte result goes on to poll; any other error returns
    // the count so far.
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return done;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return done;
    pollfd p{fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return done;
    if (p.revents & (POLLERR | POLLNVAL)) return done;
    // A hang-up that still carries POLLIN goes round to read what is left; a bare hang-up ends the
    // transfer.
    if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) return done;
  }
  return done;
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios tio{};
  // The exclusive, non-blocking flock refuses a port that another descriptor holds, and the lock
  // is released when this descriptor closes.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    return false;
  }
  // A binary protocol needs raw bytes whatever the line held: 8N1, no translation, the
  // speed as found.
  const speed_t in = cfgetispeed(&tio), out = cfgetospeed(&tio);
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | CS8;
  tio.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN when nothing is there
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, in);
  cfsetospeed(&tio, out);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // Drops bytes left on the line from before the open, so they do not reach the first command.
  Purge();
  return true;
}

int SerialPort::Close() {
  if (fd_ < 0) return -1;
  const int r = ::close(fd_);  // the lock goes with the descriptor
  fd_ = -1;
  return r;
}

void SerialPort::Purge() {
  if (fd_ >= 0) ::tcflush(fd_, TCIOFLUSH);
}

std::size_t SerialPort::Read(void* dest, std::size_t n, unsigned timeoutMs) {
  if (fd_ < 0) return 0;
  return TransferByDeadline(fd_, true, static_cast<char*>(dest), n, timeoutMs);
}

std::size_t SerialPort::Write(const void* src, std::size_t n, unsigned timeoutMs) {
  if (fd_ < 0) return 0;
  return TransferByDeadline(fd_, false, const_cast<char*>(static_cast<const char*>(src)), n,
                            timeoutMs);
}

}  // namespace device
