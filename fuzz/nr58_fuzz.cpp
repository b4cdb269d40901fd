// Feeds arbitrary bytes as an NR58 record to the plug-in state behind Morvask's exports, in
// both call orders of the hosts, and reads back what it hands out.
#include <cstdint>

#include "decoders/nr58/MorvaskPlugin.h"
#include "fuzz/DrainDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MorvaskPlugin& plugin = Morvask();
  for (int headerOnly = 0; headerOnly <= 1; ++headerOnly) {
    plugin.InitRecord(data, static_cast<int>(size), 20997, 6, headerOnly);
    plugin.DoWork();
    DrainDecoder(plugin, 20997);
    plugin.Free();
  }
  return 0;
}
