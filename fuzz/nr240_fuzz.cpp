// Feeds arbitrary bytes as an NR240 protocol and as a report to the plug-in state behind
// Pexlor's exports, in both call orders of the hosts, and reads back what it hands out,
// the protocol's picture included.
#include <cstdint>

#include "decoders/nr240/PexlorPlugin.h"
#include "fuzz/DrainDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PexlorPlugin& plugin = Pexlor();
  for (int recordType : {771, 4})
    for (int headerOnly = 0; headerOnly <= 1; ++headerOnly) {
      plugin.InitRecord(data, static_cast<int>(size), recordType, 8, headerOnly);
      plugin.DoWork();
      DrainDecoder(plugin, recordType);
      plugin.Free();
    }
  return 0;
}
