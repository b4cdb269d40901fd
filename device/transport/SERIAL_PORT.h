#pragma once
// The plain serial port of the port-settings dialog: a device opened by name with a speed,
// data bits, parity, stop bits and a time-out applied to it. A bare name means "/dev/" +
// name.
#include <cstdint>
#include <string>

namespace device {

// Line settings as the port applies them.
struct LineSettings {
  std::uint32_t baudRate = 0;
  std::uint32_t byteSize = 0;
  bool twoStopBits = false;
  bool parityOn = false, parityOdd = false, parityStick = false;
  unsigned readDeciseconds = 0;
};

class SERIAL_PORT {
 public:
  SERIAL_PORT() = default;
  ~SERIAL_PORT();
  SERIAL_PORT(const SERIAL_PORT&) = delete;
  SERIAL_PORT& operator=(const SERIAL_PORT&) = delete;

  // Closes a held port, opens the named one and applies the settings as they stand.
  bool OpenSerialPort(const std::string& name);
  void CloseSerialPort();
  // Codes 0..14 stand for 110 ... 921600 bits per second; any other code for 115200.
  void SetBaudCode(int code);
  // Writes the fields to the open port; false when it is closed or refuses them.
  bool ApplyPortState();

  bool IsOpen() const { return handle >= 0; }
  // What ApplyPortState gives the line for the fields as they stand.
  LineSettings PlannedLine() const;

  int handle = -1;
  std::uint32_t baudRate = 115200;
  std::uint32_t byteSize = 8;
  std::uint32_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
  std::uint32_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint32_t timeout = 1000;
  std::string portName;
};

// The speeds of the list positions 0..14.
std::uint32_t BaudOfCode(int code);

// The line settings of an open descriptor (a pseudo terminal keeps only speed and
// time-out: it is always 8N1).
bool ReadLineSettings(int fd, LineSettings& out);

}  // namespace device
