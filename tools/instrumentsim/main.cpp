// instrument-sim: a Ruvelo-family instrument on a pseudo terminal, for trying the COM
// link without an instrument. Prints the port (and, on standard error, how to use it),
// then serves until interrupted.
//   instrument-sim [--type N] [--number N] [--records FOLDER] [--fault NAME [ARG]]
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "device/sim/InstrumentSim.h"
#include "platform/FileIO.h"
#include "testsupport/SimRecords.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: instrument-sim [--type N] [--number N] [--records FOLDER] "
               "[--fault NAME [ARG]]\n");
  return 2;
}

bool Number(const char* text, std::uint32_t& out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (!*text || *end || v > 0xFFFFFFFFul) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// Why the program would list no record for a file of that name, or nothing when it would:
// a record file of a COM-link instrument is named "1", the two digits of its record kind
// (one the import window reads from an instrument) and the three of its number, e.g. 105001.
std::string SkipReason(const std::string& name) {
  const auto digits = [&name](std::size_t at, std::size_t n) {
    return name.find_first_not_of("0123456789", at) >= at + n;
  };
  if (name.size() != 6 || name[0] != '1' || !digits(1, 5))
    return "not a record file name (1, the two digits of the record kind and the three of "
           "the record's number, e.g. 105001)";
  const int kind = std::stoi(name.substr(1, 2));
  if (kind > 10 || kind == 1 || kind == 7)
    return "record kind " + name.substr(1, 2) +
           " is none the program reads from an instrument (00, 02 to 06, 08 to 10)";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  device::InstrumentSim::Options options;
  options.records = SimDataRecords();
  device::InstrumentSim::Fault fault = device::InstrumentSim::Fault::None;
  std::uint32_t faultArg = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--type" && hasValue) {
      if (!Number(argv[++i], options.deviceType) || options.deviceType > 255) return Usage();
    } else if (arg == "--number" && hasValue) {
      if (!Number(argv[++i], options.deviceNumber) || options.deviceNumber > 0xFFFFFF)
        return Usage();
    } else if (arg == "--records" && hasValue) {
      options.records.clear();
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(argv[++i], ec)) {
        const std::string name = e.path().filename().string();
        std::string bytes, why = SkipReason(name);
        // A record may be far larger than a file of the program folder.
        if (why.empty() && !e.is_regular_file()) why = "not a regular file";
        if (why.empty() && !platform::ReadFileBytes(e.path().string(), bytes, &why, SIZE_MAX))
          why = "cannot be read: " + why;
        if (why.empty())
          options.records[name] = bytes;
        else
          std::fprintf(stderr, "instrument-sim: skipped %s: %s\n", name.c_str(), why.c_str());
      }
      if (ec) {
        std::fprintf(stderr, "instrument-sim: cannot read %s\n", argv[i]);
        return 1;
      }
      if (options.records.empty())
        std::fprintf(stderr, "instrument-sim: %s holds no record file: the instrument lists none\n",
                     argv[i]);
    } else if (arg == "--fault" && hasValue) {
      const auto named = device::InstrumentSim::FaultOfName(argv[++i]);
      if (!named) return Usage();
      fault = *named;
      if (i + 1 < argc && argv[i + 1][0] != '-' && !Number(argv[++i], faultArg)) return Usage();
    } else {
      return Usage();
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the simulator's thread inherits the mask

  device::InstrumentSim sim(options);
  if (sim.PortName().empty()) {
    std::fprintf(stderr, "instrument-sim: no pseudo terminal\n");
    return 1;
  }
  sim.SetFault(fault, faultArg);
  // The first line of the output is the port alone, for scripts; what it is and how to
  // use it goes to the terminal.
  std::printf("%s\n", sim.PortName().c_str());
  std::fflush(stdout);
  std::fprintf(stderr,
               "instrument-sim: an instrument (type %u, number %u) answers on the serial port "
               "above.\n"
               "Start the program with that port in another terminal:\n"
               "    KL_SERIAL_PORTS=%s ./run\n"
               "and read the instrument in the import window (\"Принять из прибора\", F9).\n"
               "Ctrl+C stops the simulator.\n",
               unsigned(options.deviceType), unsigned(options.deviceNumber),
               sim.PortName().c_str());
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
