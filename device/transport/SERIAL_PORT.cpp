#include "device/transport/SERIAL_PORT.h"

// The kernel's own termios2 (speeds by number, BOTHER), not the C library's termios.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>

namespace device {
namespace {

constexpr std::array<std::uint32_t, 15> kBauds = {110,   300,   600,    1200,   2400,
                                                 4800,  9600,  14400,  19200,  38400,
                                                 57600, 115200, 230400, 460800, 921600};

// The speed constant of a rate the line discipline knows by name; 0 for the others.
tcflag_t SpeedFlag(std::uint32_t rate) {
  switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

std::uint32_t RateOfFlag(tcflag_t flag) {
  for (std::uint32_t rate : kBauds)
    if (SpeedFlag(rate) == flag && flag != 0) return rate;
  return 0;
}

}  // namespace

std::uint32_t BaudOfCode(int code) {
  return code >= 0 && code < static_cast<int>(kBauds.size()) ? kBauds[code] : 115200;
}

SERIAL_PORT::~SERIAL_PORT() { CloseSerialPort(); }

bool SERIAL_PORT::OpenSerialPort(const std::string& name) {
  if (handle >= 0) CloseSerialPort();
  if (name.empty()) return false;
  const std::string path = name[0] == '/' ? name : "/dev/" + name;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // Blocking reads from here on, ended by the time-out of the line settings.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  portName = name;
  return ApplyPortState();
}

void SERIAL_PORT::CloseSerialPort() {
  if (handle >= 0) ::close(handle);
  handle = -1;
  portName.clear();
}

void SERIAL_PORT::SetBaudCode(int code) { baudRate = BaudOfCode(code); }

namespace {

// The line settings of the fields, over what the line held.
void BuildLine(const SERIAL_PORT& port, termios2& tio) {
  // Raw bytes, no flow control of either kind, no modem lines waited for.
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF | IXANY);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR |
                                        CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD;
  const tcflag_t speed = SpeedFlag(port.baudRate);
  tio.c_cflag |= speed ? speed : BOTHER;
  tio.c_ispeed = tio.c_ospeed = port.baudRate;
  switch (port.byteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
  }
  if (port.stopBits != 0) tio.c_cflag |= CSTOPB;  // one and a half is two on this line
  switch (port.parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // A read returns what came within the time-out (tenths of a second, at most 25.5 s).
  const unsigned tenths = (port.timeout + 99) / 100;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = static_cast<cc_t>(tenths > 255 ? 255 : tenths);
}

LineSettings DecodeLine(const termios2& tio) {
  LineSettings out;
  const tcflag_t speed = tio.c_cflag & CBAUD;
  out.baudRate = speed == BOTHER ? tio.c_ospeed : RateOfFlag(speed);
  switch (tio.c_cflag & CSIZE) {
    case CS5: out.byteSize = 5; break;
    case CS6: out.byteSize = 6; break;
    case CS7: out.byteSize = 7; break;
    default: out.byteSize = 8; break;
  }
  out.twoStopBits = tio.c_cflag & CSTOPB;
  out.parityOn = tio.c_cflag & PARENB;
  out.parityOdd = tio.c_cflag & PARODD;
  out.parityStick = tio.c_cflag & CMSPAR;
  out.readDeciseconds = tio.c_cc[VTIME];
  return out;
}

}  // namespace

bool SERIAL_PORT::ApplyPortState() {
  if (handle < 0) return false;
  termios2 tio{};
  if (::ioctl(handle, TCGETS2, &tio) != 0) return false;
  BuildLine(*this, tio);
  return ::ioctl(handle, TCSETS2, &tio) == 0;
}

LineSettings SERIAL_PORT::PlannedLine() const {
  termios2 tio{};
  BuildLine(*this, tio);
  return DecodeLine(tio);
}

bool ReadLineSettings(int fd, LineSettings& out) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  out = DecodeLine(tio);
  return true;
}

}  // namespace device
