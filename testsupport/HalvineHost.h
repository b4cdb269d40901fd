#pragma once
// Drives the built Halvine.so of a temporary program folder through a DecoderHost, in the
// call orders of the hosts, and reads back what it handed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "platform/TextCodec.h"
#include "testsupport/DecodedRecord.h"
#include "testsupport/RuveloFixture.h"

inline const std::string kDist = KL_TEST_DIST_DIR;
constexpr int kFrame = 640 * 480 * 4;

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

// A record of the type and kind with the header fields the tests expect.
inline RuveloRecordSpec Spec(std::uint16_t type, std::uint8_t kind, std::uint8_t layout = 0) {
  RuveloRecordSpec s;
  s.type = type;
  s.kind = kind;
  s.layout = layout;
  s.name = platform::Utf8ToCp1251("Иванов");
  s.comment = platform::Utf8ToCp1251("Проверка");
  return s;
}

inline std::string Record(std::uint16_t type, std::uint8_t kind, std::uint8_t layout = 0) {
  return RuveloRecord(Spec(type, kind, layout));
}

// A short report whose first entry carries the melt number and the order number, the
// second the plant.
inline std::string ShortReportRecord(std::uint8_t kind, std::uint8_t scanning = 2) {
  RuveloRecordSpec spec = Spec(4, kind, scanning);
  ShortReportBody(spec, {RuveloInfo().Text(0xC0070000, "M1").Word(0xC0210000, 5),
                         RuveloInfo().Text(0xC0080000, "Plant")});
  return RuveloRecord(spec);
}

// The built plug-in loaded from a temporary program folder.
class Halvine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(host.Load(folder.Plugin()), 0) << host.LoadError(); }

  HalvineFolder folder{kDist};
  DecoderHost host;
};
