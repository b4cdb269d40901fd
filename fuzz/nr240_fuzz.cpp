// Feeds arbitrary bytes as an NR240 protocol and as a report to the plug-in state behind
// Pexlor's exports, in both call orders of the hosts, and reads back what it hands out,
// the protocol's picture included.
#include <cstdint>
#include <string>
#include <vector>

#include "decoders/common/ParameterStream.h"
#include "decoders/nr240/PexlorPlugin.h"

namespace {

void Drain(PexlorPlugin& plugin) {
  void* out = nullptr;
  int len = 0;
  if (plugin.GetParameters(&out, &len) >= 0 && out) {
    ParameterQueue parameters;
    ReadParameterList(std::string_view(static_cast<const char*>(out), static_cast<std::size_t>(len)),
                      parameters);
    FreeDecoderBuffer(out);
  }
  out = nullptr;
  if (plugin.GetSerializedRecord(&out, &len) == 0 && out) {
    SerializedRecord record;
    ReadSerializedRecord(std::string_view(static_cast<const char*>(out), static_cast<std::size_t>(len)),
                         record);
    FreeDecoderBuffer(out);
  }
  const int size = plugin.GetDefectImageSize();
  if (size > 0) {
    static std::vector<std::uint8_t> frame;
    frame.resize(static_cast<std::size_t>(size));
    plugin.GetDefectImage(771, frame.data(), &len);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PexlorPlugin& plugin = Pexlor();
  for (int recordType : {771, 4})
    for (int headerOnly = 0; headerOnly <= 1; ++headerOnly) {
      plugin.InitRecord(data, static_cast<int>(size), recordType, 8, headerOnly);
      plugin.DoWork();
      Drain(plugin);
      plugin.Free();
    }
  return 0;
}
