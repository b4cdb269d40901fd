// Feeds arbitrary bytes as an NR58 record to the plug-in state behind Morvask's exports, in
// both call orders of the hosts, and reads back what it hands out.
#include <cstdint>
#include <string>

#include "decoders/common/ParameterStream.h"
#include "decoders/nr58/MorvaskPlugin.h"

namespace {

void Drain(MorvaskPlugin& plugin) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MorvaskPlugin& plugin = Morvask();
  for (int headerOnly = 0; headerOnly <= 1; ++headerOnly) {
    plugin.InitRecord(data, static_cast<int>(size), 20997, 6, headerOnly);
    plugin.DoWork();
    Drain(plugin);
    plugin.Free();
  }
  return 0;
}
