// Feeds arbitrary bytes as an NR240 description file to the line-oriented reader, with and
// without conversion, over an exact copy without a NUL behind it, and looks up the values
// the record package needs. The same bytes then serve as the description (and, cut at the
// first byte's share, as the picture) of a protocol and a report on the simulated
// instrument, from which the package builder reads them over the bulk link.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "device/bulk/BulkLink.h"
#include "device/sim/BulkInstrumentSim.h"
#include "import/NR240CommandCreator.h"
#include "import/XMLReader.h"
#include "platform/Prompt.h"

namespace {

device::BulkInstrumentSim& Instrument() {
  static device::BulkInstrumentSim* sim = [] {
    device::BulkInstrumentSim::Options options;
    options.deviceId = 0xAC000800;
    options.folders = {"NR:/PROTOCOLS", "NR:/REPORTS"};
    auto* s = new device::BulkInstrumentSim(options);
    device::bulk_set_transport(s);
    device::bulk_open();
    platform::SetMessageHandler([](const std::string&) {});
    return s;
  }();
  return *sim;
}

void BuildPackages(const std::uint8_t* data, std::size_t size) {
  device::BulkInstrumentSim& sim = Instrument();
  sim.ClearLog();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size ? size * data[0] / 256 : 0;
  sim.PutFile("NR:/PROTOCOLS/10312_045.xml", bytes.substr(0, size - cut));
  sim.PutFile("NR:/PROTOCOLS/10312_045.bmp", bytes.substr(size - cut));
  sim.PutFile("NR:/REPORTS/10412_003.xml", bytes);
  for (const char* path : {"NR:/PROTOCOLS/10312_045.xml", "NR:/REPORTS/10412_003.xml"}) {
    const auto creator = imports::CreateBulkNR240CommandCreator(path);
    if (!creator) __builtin_trap();
    const auto* package = static_cast<const std::uint8_t*>(creator->SetCommand(3));
    if (!package) continue;
    // Every byte of the announced size is there to read.
    unsigned sum = 0;
    for (int i = 0; i < creator->GetSize(); ++i) sum += package[i];
    if (creator->GetSize() < 208 || package[0] != 3) __builtin_trap();
    (void)sum;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = std::make_unique<char[]>(size ? size : 1);
  if (size) std::memcpy(text.get(), data, size);
  for (int convert : {0, 1}) {
    auto reader = CreateXMLReader(text.get(), text.get() + size, convert);
    if (!reader) continue;
    reader->GetValue("soft_ver");
    reader->GetValue("app_no");
  }
  BuildPackages(data, size);
  return 0;
}
