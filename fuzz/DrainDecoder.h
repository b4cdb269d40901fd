#pragma once
// Takes out and reads back everything a decoder plug-in's state hands out for the current
// record, as the hosts do after DllDoWork: the parameter list, the SerializedRecord and
// the picture (not in header-only mode, where the hosts never ask for it).
#include <cstdint>
#include <string_view>
#include <vector>

#include "decoders/common/DecoderPlugin.h"
#include "decoders/common/ParameterStream.h"

inline void DrainDecoder(DecoderPlugin& plugin, int recordType) {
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
  if (plugin.Record() && plugin.Record()->headerOnly) return;
  const int size = plugin.GetDefectImageSize();
  if (size > 0) {
    static std::vector<std::uint8_t> frame;
    frame.resize(static_cast<std::size_t>(size));
    plugin.GetDefectImage(recordType, frame.data(), &len);
  }
}
