// bench_comlink: the word protocol's read rate against a raw copy through a pty pair.
// Prints both rates in MiB/s and their ratio (the protocol's share of the raw rate).
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "device/com/RUV_USB_CORE.h"
#include "device/sim/InstrumentSim.h"
#include "device/transport/SerialPort.h"

namespace {

// 4u << 20 is 4,194,304 bytes (4 MiB), the amount each of the two runs moves and then compares.
constexpr std::size_t kSize = 4u << 20;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Raw bytes from a master side to an opened serial port, 4096 at a time as the protocol
// moves them.
double RawRate(const std::string& bytes) {
  // The master side of a pseudo-terminal pair; grantpt and unlockpt must run before its slave side
  // can be opened by the name ptsname_r writes into name.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  grantpt(master);
  unlockpt(master);
  char name[128];
  ptsname_r(master, name, sizeof name);
  termios tio{};
  tcgetattr(master, &tio);
  // Raw mode turns off the terminal's line editing and byte translation, so the serial port
  // receives the bytes exactly as written.
  cfmakeraw(&tio);
  tcsetattr(master, TCSANOW, &tio);
  device::SerialPort port;
  if (!port.Open(name)) return 0;
  const auto start = std::chrono::steady_clock::now();
  // The writer runs on its own thread because the pty holds only a bounded buffer: writing
  // everything before reading would block once that buffer filled.
  std::thread writer([&] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t w = ::write(master, bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at));
      // A partial write advances by the count written; a failed write leaves the offset as it is,
      // so the same bytes are tried again.
      if (w > 0) at += static_cast<std::size_t>(w);
    }
  });
  std::string got(bytes.size(), '\0');
  std::size_t total = 0;
  while (total < got.size()) {
    // Each read asks for at most 4096 bytes and waits up to 5000 ms; a return of 0 ends the loop,
    // and the length check below then yields a rate of 0.
    const std::size_t n = port.Read(got.data() + total, std::min<std::size_t>(4096, got.size() - total), 5000);
    if (n == 0) break;
    total += n;
  }
  // The clock stops before the join, so the writer thread's exit is not timed.
  const double s = Seconds(start);
  writer.join();
  ::close(master);
  // The rate is reported only when every byte arrived unchanged; for example, 4 MiB in 0.5 s gives
  // 8.0 MiB/s. Any shortfall or mismatch gives 0.
  return total == bytes.size() && got == bytes ? bytes.size() / s / (1 << 20) : 0;
}

double ProtocolRate(const std::string& bytes) {
  device::InstrumentSim::Options options;
  options.records["big"] = bytes;
  options.keepTranscript = false;
  device::InstrumentSim sim(std::move(options));
  device::RUV_USB_CORE link;
  link.SetPortTimeout(5000);
  if (!link.OpenPort(sim.PortName(), false)) return 0;
  std::string got(bytes.size(), '\0');
  const auto start = std::chrono::steady_clock::now();
  // The whole 4 MiB moves in one call, and only this call is timed. kSize is far below 4 GiB, so
  // the cast to a 32-bit length keeps the full size.
  const bool ok = link.CmdReadFile("/tmp/data/big", got.data(), static_cast<std::uint32_t>(got.size()));
  const double s = Seconds(start);
  return ok && got == bytes ? bytes.size() / s / (1 << 20) : 0;
}

}  // namespace

int main() {
  std::string bytes(kSize, '\0');
  // The fill changes with each byte's position and also with each 4096-byte block (i >> 12), so a
  // chunk that is dropped or reordered fails the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
  const double protocol = ProtocolRate(bytes);
  const double raw = RawRate(bytes);
  std::printf("CmdReadFile of 4 MiB: %.1f MiB/s\n", protocol);
  std::printf("raw pty copy of 4 MiB: %.1f MiB/s\n", raw);
  // Dividing by protocol over raw gives the protocol's share of the raw rate: 6.0 against 12.0
  // MiB/s prints 0.50. A raw rate of 0 prints 0.00 instead of dividing by zero.
  std::printf("ratio: %.2f (target at least 0.50)\n", raw > 0 ? protocol / raw : 0.0);
  // Only a failed run changes the exit code; a ratio below the target still exits 0.
  return protocol > 0 && raw > 0 ? 0 : 1;
}
