// The A-scan and B-scan protocol records (their protocol part pinned by bytes written out
// by hand after the settings section) and the protocol screen.
#include <gtest/gtest.h>

#include <bit>

#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteWriter;

namespace {

class ProtocolRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
  }
  ScreenTestSet t_;
};

TEST_F(ProtocolRecords, StripZoomFitsTheColumnsIntoOnePage) {
  const std::pair<std::uint32_t, std::int32_t> cases[] = {{0, 0}, {1, 0}, {290, 0}, {291, 1},
                                                          {580, 1}, {581, 2}, {0xFFFFFFFF, 14810232}};
  for (const auto& [columns, zoom] : cases) EXPECT_EQ(scr_strip_zoom(columns), zoom) << columns;
}

TEST_F(ProtocolRecords, ThePartAfterTheSettingsByVersionKindAndType) {
  struct Case {
    std::int32_t type;
    std::uint8_t version, kind;
    std::uint32_t probeList;
  } cases[] = {{259, 0, 1, 0}, {259, 0, 3, 0}, {4355, 0, 3, 1}, {259, 1, 1, 1},
               {4355, 1, 1, 0}, {259, 2, 3, 0}, {4355, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " v" << int(c.version) << " kind " << int(c.kind));
    ASSERT_EQ(t_.Init(0), 1);
    DeviceSettings settings = Screen().settings;
    settings.probeListFlag = c.probeList;
    ByteWriter w;
    if (c.type == 259 && c.kind == 3) w.U8(0xEE);  // the pad byte
    Screen().prefix.flags = static_cast<std::uint32_t>(c.kind) << 24;
    WriteDgsSection(w, settings, c.version);
    RecordInfo info;
    info.defectLength = 71;  // a version-0 item
    info.codes[info.codeCount++] = 0xC0160000;
    info.xKm = 72;           // a version-2 item
    scr_write_record_info_version(w, info, c.version, 0xC0000000u);
    if (c.version < 2) w.U16(0x0A0B);
    if (c.version == 0) {
      w.U8(4).Fixed("OBJ", 12).U32(11).U32(12).U32(13).Fixed("CODE", 12);
    } else if (c.version == 1) {
      w.U8(6).U16(5).Bytes("TEXT", 5).U32(21).U32(22).U32(23).U16(3).Bytes("C1", 3);
    }
    w.U16(1);  // defect present
    for (int i = 0; i < 14; ++i) w.U32(100 + i);
    for (int i = 0; i < 14; ++i) w.U32(200 + i);
    w.U16(0x0220);  // flags word C
    if (c.probeList) w.U32(14).U32(22).U32(3);
    if (c.type == 259)
      w.F32(0.5f).F32(10).F32(20);
    else
      w.U32(581);
    const std::string data = w.Take();

    DeviceRecordSpec spec;
    spec.recordType = static_cast<std::uint16_t>(c.type);
    spec.flags = static_cast<std::uint32_t>(c.kind) << 24;
    spec.version[0] = c.version;
    spec.data = data;
    scr_set_record(BuildDeviceRecord(spec));
    ASSERT_EQ(scr_load_record_blocks(), 1);
    const RecordInfo& got = Screen().info;
    const DeviceSettings& s = Screen().settings;
    const ProtocolRecord& p = Screen().protocolRecord;
    EXPECT_EQ(p.header.recordType, static_cast<std::uint32_t>(c.type));
    EXPECT_EQ(got.word80020000, c.version < 2 ? 0x0A0Bu : 0u);
    EXPECT_EQ(got.defectLength, c.version == 0 ? 71u : 0u);
    EXPECT_EQ(got.xKm, c.version != 1 ? 72u : 0u);  // a fixed item of version 0
    EXPECT_EQ(got.objectNameSlot[0], c.version == 0 ? 4 : 0);
    EXPECT_EQ(got.defectHeight, c.version == 0 ? 11u : c.version == 1 ? 21u : 0u);
    EXPECT_EQ(got.defectOrientation, c.version == 0 ? 13u : c.version == 1 ? 23u : 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.defectCode.data()), 2),
              c.version == 0 ? "CO" : c.version == 1 ? "C1" : std::string(2, '\0'));
    EXPECT_EQ(p.text[0], c.version == 1 ? 6 : 0);
    EXPECT_EQ(got.defectPresence, 1u);
    EXPECT_EQ(s.gateResult.index, 100);
    EXPECT_EQ(s.traceResult.dgsDiameter, std::bit_cast<float>(213u));
    EXPECT_EQ(s.flagsC, 0x0221u);
    EXPECT_EQ(p.dgsTableSize[1], c.probeList ? 22u : 0u);
    if (c.type == 259) {
      EXPECT_EQ(s.zoneLevel, 0.5f);
      EXPECT_EQ(s.zoneEnd, 20.0f);
    } else {
      EXPECT_EQ(p.columnCount, 581u);
      EXPECT_EQ(p.stripZoom, 2);
    }
    // The writer gives the bytes back.
    ByteWriter out;
    scr_record_type(c.type)->writeHeaderAndData(out);
    EXPECT_EQ(out.Str().size(), data.size());
    // Every cut of the data block decodes.
    for (std::size_t n = 0; n < data.size(); n += 3)
      scr_record_type(c.type)->readHeaderAndData(p.header, std::string_view(data).substr(0, n));
  }
}

}  // namespace
