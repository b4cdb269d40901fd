#pragma once
// Drives the built Halvine.so of a temporary program folder through a DecoderHost, in the
// call orders of the hosts, and reads back what it handed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "testsupport/DecodedRecord.h"
#include "testsupport/RuveloFixture.h"

struct HalvineDecoded : DecodedRecord {
  std::vector<std::uint8_t> picture;
  int pictureLength = -1;
  int pictureSize = -1;
};

// The viewer's order: init, YRT, work, parameters, picture, serialized record, free.
inline HalvineDecoded DecodeFull(DecoderHost& host, const std::string& bytes, int recordType = 0,
                                 int deviceKind = 4, bool picture = false) {
  HalvineDecoded d;
  d.init = host.InitRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           static_cast<int>(bytes.size()), recordType, deviceKind, 0);
  host.SetYRT(0);
  EXPECT_EQ(host.DoWork(), 0);
  d.size = host.GetParametersSize();
  void* out = nullptr;
  int len = 0;
  d.parameters = host.GetParameters(&out, &len);
  d.list = TakeDecoderBuffer(out, len);
  ReadParameterList(d.list, d.params);
  if (picture) {
    d.pictureSize = host.GetDefectImageSize();
    host.GetDefectImage(recordType, d.picture, &d.pictureLength);
  }
  out = nullptr;
  len = 0;
  d.serializedResult = host.GetSerializedRecord(&out, &len);
  d.serialized = TakeDecoderBuffer(out, len);
  if (!d.serialized.empty()) {
    EXPECT_TRUE(ReadSerializedRecord(d.serialized, d.record));
  }
  return d;
}

// The header-field export's order: init header-only, work, size, header fields.
inline HalvineDecoded DecodeHeader(DecoderHost& host, const std::string& bytes,
                                   int recordType = 0) {
  HalvineDecoded d;
  d.init = host.InitRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           static_cast<int>(bytes.size()), recordType, 0, 1);
  EXPECT_EQ(host.DoWork(), 0);
  d.size = host.GetRecordHeaderFieldsSize();
  EXPECT_EQ(d.size, host.GetParametersSize());
  void* out = nullptr;
  int len = d.size;
  d.parameters = host.GetRecordHeaderFields(&out, &len);
  d.list = TakeDecoderBuffer(out, len);
  ReadParameterList(d.list, d.params);
  void* untouched = &d;
  int untouchedLen = 12345;
  d.serializedResult = host.GetSerializedRecord(&untouched, &untouchedLen);
  EXPECT_EQ(untouched, &d);
  EXPECT_EQ(untouchedLen, 12345);
  return d;
}

// The keys after the nine header parameters.
inline std::vector<std::string> BodyKeys(const DecodedRecord& d) {
  std::vector<std::string> keys = d.Keys();
  keys.erase(keys.begin(), keys.begin() + std::min<std::size_t>(9, keys.size()));
  return keys;
}
