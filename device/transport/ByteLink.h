#pragma once
// The byte link under the instrument protocols: a device opened by name, read and written
// by a deadline. SerialPort is its termios form; tests and the fuzz target play an
// instrument over links of their own.
#include <cstddef>
#include <string>

namespace device {

class ByteLink {
 public:
  virtual ~ByteLink() = default;
  // Opens and prepares the device; false leaves the link closed.
  virtual bool Open(const std::string& name) = 0;
  // Closes the device: the close call's result, -1 when nothing was open.
  virtual int Close() = 0;
  virtual bool IsOpen() const = 0;
  // Drops what is waiting in both directions.
  virtual void Purge() = 0;
  // Moves up to n bytes and returns how many moved: fewer when the time (ms) ran out, the
  // peer hung up or the device failed.
  virtual std::size_t Read(void* dest, std::size_t n, unsigned timeoutMs) = 0;
  virtual std::size_t Write(const void* src, std::size_t n, unsigned timeoutMs) = 0;
};

}  // namespace device
