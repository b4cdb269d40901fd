// The TOFD records and the trace and column blocks: the TOFD section's layout (its own
// tail pinned by hand-made bytes, the whole built by the writers and read back), the
// device-kind pad byte, the strip zoom of a B-scan, the block ids and the clipping of
// blocks longer than their destination.
#include <gtest/gtest.h>

#include <cstring>

#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsItems.h"
#include "decoders/ruvelo/screen/StripScreen.h"
#include "decoders/ruvelo/screen/TofdRecords.h"
#include "decoders/ruvelo/screen/tests/RecordLoad.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

DeviceSettings& S() { return Screen().settings; }

int Load(std::uint16_t type, const std::string& data, std::vector<BlockSpec> blocks = {},
         std::uint8_t kind = 1, std::uint8_t version = 1) {
  return LoadRecord(type, version, kind, data, std::move(blocks));
}
std::string Written(std::int32_t type) { return WrittenData(type); }

// Settings with a value in the last field of each part of the section.
void Sentinels() {
  DeviceSettings& s = S();
  s.e22 = 7;
  std::memcpy(s.tofdProbeType.data(), "TYPE", 4);
  std::memcpy(s.tofdProbe2.data(), "P2", 2);
  s.probeSpacing = 60;
  s.timeOrigin = 2.5f;
  s.coordinateScale = 0.5f;
  s.currentColumnCopy = 17;
  s.columnsPerStrip = 3;
}

class TofdRecords : public ::testing::Test {
 protected:
  void SetUp() override { scr_reset_state(); }
  void TearDown() override { scr_reset_state(); }
};

TEST_F(TofdRecords, SettingsSectionLayout) {
  Sentinels();
  ByteWriter out;
  scr_write_tofd_section(out, S());
  const std::string section = out.Take();
  // Common section 196 bytes, the DGS part without its last pair 229, the TOFD tail 68.
  ASSERT_EQ(section.size(), 196u + 229u + 68u);
  ByteWriter tail;
  tail.Bytes("TYPE", 4).Zeros(8 + 12).Bytes("P2", 2).Zeros(10);
  tail.F32(0).F32(0).Bytes("\x00\x00\x70\x42", 4).Bytes("\x00\x00\x20\x40", 4);
  tail.Bytes("\x00\x00\x00\x3F", 4).F32(0).Bytes("\x11\0\0\0\x03\0\0\0", 8);
  EXPECT_EQ(section.substr(196 + 229), tail.Str());
  EXPECT_EQ(static_cast<std::uint8_t>(section[196 + 229 - 1]), 7);  // E22 ends the DGS part

  scr_reset_state();
  ASSERT_EQ(Load(1280, section, {}, 1, 2), 1);  // read as version 0 whatever the header says
  EXPECT_EQ(S().e22, 7u);
  EXPECT_FLOAT_EQ(S().probeSpacing, 60);
  EXPECT_FLOAT_EQ(S().timeOrigin, 2.5f);
  EXPECT_EQ(S().currentColumnCopy, 17);
  EXPECT_EQ(S().columnsPerStrip, 3);
  EXPECT_EQ(S().header.layoutVersion, 2u);
  EXPECT_EQ(Written(1280), section);
  ASSERT_EQ(Load(1281, section), 1);
  EXPECT_EQ(S().columnsPerStrip, 3);
  // The TOFD values are settings rows under their keys.
  struct Row {
    const char* key;
    std::string value;
  } rows[] = {{"psusScanerTypePEP", "TYPE"}, {"psusScanerPEP2", "P2"}, {"psusScanerSpace", " 60.0"},
              {"psusTimeBegin", "2.50"}};
  for (const Row& r : rows) {
    const ScreenItem* item = scr_settings_key_item(r.key);
    ASSERT_NE(item, nullptr) << r.key;
    EXPECT_EQ(scr_item_value(*item), r.value) << r.key;
  }
}

std::string Protocol(std::uint16_t type, std::uint8_t kind, std::uint32_t columns,
                     bool probeList = false) {
  scr_reset_state();
  Sentinels();
  S().probeListFlag = probeList;
  S().protocolP = 9;
  S().protocolR = 0x1234;
  S().gateResult.amplitude = 77;
  S().traceResult.legs = 2;
  S().flagsC = 0x21;
  Screen().protocolRecord.dgsTableSize = {2, 3, 1};
  Screen().info.defectOrientation = 5;
  std::memcpy(S().protocolS.data(), "SSSS", 4);
  S().storedColumns = static_cast<std::int32_t>(columns);
  DeviceRecordSpec spec;
  spec.flags = static_cast<std::uint32_t>(kind) << 24;
  spec.recordType = type;
  scr_set_record(BuildDeviceRecord(spec));
  scr_parse_record_prefix(reinterpret_cast<const std::uint8_t*>(Screen().record.data()),
                          Screen().record.size());
  return Written(type);
}

TEST_F(TofdRecords, ProtocolsOfBothTypes) {
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    bool probeList;
    std::size_t pad, tail;
  } cases[] = {
      {1283, 1, false, 0, 12}, {1283, 3, false, 1, 12}, {5379, 3, false, 0, 4}, {1283, 1, true, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.kind);
    const std::string data = Protocol(c.type, c.kind, 291, c.probeList);
    // The section: 493 bytes, 2 channel bytes from a kind-3 device, the probe-list value
    // with the flag; the protocol part 191 bytes and the dimensions with the flag.
    const std::size_t section = 493 + (c.kind == 3 ? 2 : 0) + (c.probeList ? 1 : 0);
    EXPECT_EQ(data.size(), c.pad + section + 191 + (c.probeList ? 12 : 0) + c.tail);
    scr_reset_state();
    ASSERT_EQ(Load(c.type, data, {}, c.kind), 1);
    EXPECT_EQ(S().protocolP, 9u);
    EXPECT_EQ(S().protocolR, 0x1234u);
    EXPECT_EQ(S().gateResult.amplitude, 77);
    EXPECT_EQ(S().traceResult.legs, 2);
    EXPECT_EQ(S().flagsC, 0x21u);
    EXPECT_EQ(Screen().info.defectOrientation, 5u);
    EXPECT_EQ(Screen().protocolRecord.dgsTableSize[0], c.probeList ? 2u : 0u);
    EXPECT_EQ(S().dgsWork.depth, c.probeList ? 1 : 3);  // the diagram takes the dimensions
    EXPECT_EQ(S().columnsPerStrip, 3);
    if (c.type == 5379) {
      EXPECT_EQ(S().storedColumns, 291);
      EXPECT_EQ(S().stripZoom, 1);
    } else {
      EXPECT_EQ(S().protocolS[3], 'S');
    }
    EXPECT_EQ(Written(c.type), data);
  }
}

TEST_F(TofdRecords, BScanZoomAndTheColumnStoreBlock) {
  struct Case {
    std::uint32_t columns;
    std::int32_t zoom;
  } cases[] = {{0, 0}, {290, 0}, {291, 1}, {6000, 19}};
  for (const Case& c : cases) {
    const std::string data = Protocol(5379, 1, c.columns);
    scr_reset_state();
    ASSERT_EQ(Load(5379, data), 1);
    EXPECT_EQ(S().stripZoom, c.zoom) << c.columns;
  }
  // A block of more columns than the ring holds fills the ring and stops.
  std::string columns(5801 * kStripEntryBytes, '\x05');
  ASSERT_EQ(Load(4355, "", {{0x0100, 0, columns}}), 1);
  EXPECT_EQ(Screen().strip.store.back(), 5);
  EXPECT_EQ(scr_strip_coordinate(5800), scr_strip_coordinate(0));
}

TEST_F(TofdRecords, TraceBlocksByType) {
  ByteWriter two;
  for (int i = 0; i < 640; ++i) two.U16(static_cast<std::uint16_t>(i < 320 ? 0xFFFF : 7));
  ASSERT_EQ(Load(256, "", {{0x0900, 0, two.Str()}}), 1);  // any id: the third trace
  EXPECT_EQ(S().thirdTrace[0], 0xFFFFu);
  ASSERT_EQ(Load(259, "", {{0x0100, 0, two.Str()}}), 1);
  EXPECT_EQ(S().trace[319], 0xFFFF);  // zero-extended
  EXPECT_EQ(S().envelope[0], 7);
  ASSERT_EQ(Load(1283, "", {{0x0300, 0, two.Str()}}), 1);
  EXPECT_EQ(S().fourthTrace[5], 7u);
  // Id 4 changes nothing.
  scr_reset_state();
  ASSERT_EQ(Load(259, "", {{0x0400, 0, two.Str()}}), 1);
  EXPECT_EQ(S().trace[0], 0);
  EXPECT_EQ(S().thirdTrace[0], 0u);
  // The writers give the blocks back.
  ASSERT_EQ(Load(259, "", {{0x0100, 0, two.Str()}}), 1);
  ByteWriter again;
  scr_record_type(259)->writeBlock(again, 1);
  EXPECT_EQ(again.Str(), two.Str());
}

TEST_F(TofdRecords, AProbeListLargerThanItsTablesIsClipped) {
  const std::string data = Protocol(1283, 1, 0, true);
  scr_reset_state();
  ASSERT_EQ(Load(1283, data), 1);
  Screen().protocolRecord.dgsTableSize = {20, 30, 1};  // beyond 14 x 22
  ByteWriter list;
  for (int i = 0; i < 20 + 30 + 20 * 30; ++i) list.F32(static_cast<float>(i));
  DeviceRecordBlock block;
  block.flags = 0x0200;
  block.bytes = list.Str();
  scr_read_ascan_block(Screen().header, block);
  const DgsWork& w = S().dgsWork;
  EXPECT_EQ(w.areas[13], 13.0f);
  EXPECT_EQ(w.distances[0], 20.0f);
  EXPECT_EQ(w.distances[21], 41.0f);
  EXPECT_EQ(w.table[0][0], 50.0f);
  EXPECT_EQ(w.table[1][0], 80.0f);  // row 1 starts 30 values later
  EXPECT_EQ(w.table[13][21], 50.0f + 13 * 30 + 21);
}

TEST_F(TofdRecords, RecordsCutAtEveryLength) {
  for (std::uint16_t type : {1283, 5379}) {
    const std::string data = Protocol(type, 3, 5, true);
    for (std::size_t n = 0; n <= data.size(); n += 7) {
      scr_reset_state();
      ASSERT_EQ(Load(type, data.substr(0, n), {{0x0100, 0, data.substr(0, n)}, {0x0200, 0, data.substr(0, n)}}, 3), 1);
    }
  }
}

}  // namespace
