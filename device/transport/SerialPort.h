#pragma once
// The termios serial port of the instrument links: raw mode, 8N1 at the speed the device
// holds, used by one process at a time (flock), reads and writes ended by poll deadlines.
#include "device/transport/ByteLink.h"

namespace device {

class SerialPort : public ByteLink {
 public:
  SerialPort() = default;
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  bool Open(const std::string& path) override;
  int Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  void Purge() override;
  std::size_t Read(void* dest, std::size_t n, unsigned timeoutMs) override;
  std::size_t Write(const void* src, std::size_t n, unsigned timeoutMs) override;

 private:
  int fd_ = -1;
};

// Waits on a descriptor for the poll events until the deadline (milliseconds of the
// monotonic clock) and moves bytes with the step; the bytes moved. Hang-up and errors
// end it at once.
std::size_t TransferByDeadline(int fd, bool reading, char* data, std::size_t n,
                               unsigned timeoutMs);

}  // namespace device
