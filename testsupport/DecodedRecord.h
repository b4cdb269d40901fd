#pragma once
// What a host takes out of a decoder plug-in for one record, read back from the bytes the
// plug-in handed out, and the lookups the tests make in it.
#include <string>
#include <vector>

#include "decoders/common/DecoderContract.h"
#include "decoders/common/ParameterStream.h"

struct DecodedRecord {
  int init = 99;
  int parameters = 99;  // DllGetParameters, or DllGetRecordHeaderFields in header-only mode
  int size = -99;       // DllGet...Size
  std::string list;     // bytes handed out, empty when none
  ParameterQueue params;
  int serializedResult = 99;
  std::string serialized;
  SerializedRecord record;

  const CParameter* Find(const std::string& key) const {
    for (const CParameter& p : params)
      if (p.Name() == key) return &p;
    return nullptr;
  }
  // The value of the parameter, "<missing>" when there is none.
  std::string Value(const std::string& key) const {
    const CParameter* p = Find(key);
    return p ? p->Value() : "<missing>";
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const CParameter& p : params) keys.push_back(p.Name());
    return keys;
  }
};

// The bytes of a buffer the plug-in handed out, which is released; empty for none.
inline std::string TakeDecoderBuffer(void* buffer, int len) {
  if (!buffer) return {};
  std::string bytes(static_cast<const char*>(buffer), static_cast<std::size_t>(len));
  FreeDecoderBuffer(buffer);
  return bytes;
}
