// The scanner model and the SVK and SPS records: the settings forms pinned by hand-made
// bytes (the writers are their exact inverse), the clamps of counts from records, the
// active zone and configuration operations, the scan table with its titles and the
// selection of a scan.
#include <gtest/gtest.h>

#include <cstring>

#include "decoders/ruvelo/screen/ScanRecords.h"
#include "decoders/ruvelo/screen/ScanWindow.h"
#include "decoders/ruvelo/screen/ScannerZones.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/tests/RecordLoad.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "platform/TextCodec.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteWriter;

namespace {

// Builds a byte string from the listed values in order, one char each, so record bytes written out
// by hand can be compared byte for byte with reader input and writer output.
std::string Hex(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
// A run of n zero bytes, used for the zone tables that the forms leave blank.
std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

// Every test reads the scanner part of the shared Screen() state through this after a load.
ScannerState& Sc() { return Screen().scanner; }

// Passes 1 as the third LoadRecord argument for every load here. The tests assert that a load
// returns 1, even for cut or oversized input.
int Load(std::uint16_t type, std::uint8_t version, const std::string& data,
         std::vector<BlockSpec> blocks = {}) {
  return LoadRecord(type, version, 1, data, std::move(blocks));
}
// Returns the bytes the writer of that record type produces from the current state. Comparing them
// with the loaded bytes shows that writing gives back what reading took in.
std::string Written(std::int32_t type) { return WrittenData(type); }

class ScannerRecords : public ::testing::Test {
 protected:
  // Resetting on both sides keeps values loaded by one test out of the next, since every test
  // works on the same Screen() state.
  void SetUp() override { scr_reset_state(); }
  void TearDown() override { scr_reset_state(); }
};

// Version 1: no variant text, no scale, 9-byte zones.
const std::string kSvkForm1 =
    Hex({0x14, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0x40, 3, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0}) +
    Hex({1, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F}) + Zeros(7 * 9);
// Version 2: a counted variant text, the scale and 13-byte zones.
const std::string kSvkForm2 =
    Hex({3, 0, 'V', '7', 0, 0x14, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0x40, 3, 0, 0, 0, 2, 0, 0, 0, 5, 0,
         0, 0, 4, 0, 0, 0}) +
    Hex({1, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F, 9, 0, 0, 0}) + Zeros(7 * 13);

// Returns the raw description bytes, exactly kScannerInfoSize long. Version-2 SVK forms and each
// SPS configuration entry carry these after their own fields.
std::string InfoWithZoneCount(std::uint32_t count, std::uint32_t configNumber = 0,
                              float frequency = 12.5f) {
  ScannerInfo info;
  info.SetConfigNumber(configNumber);
  info.SetZoneCount(count);
  info.SetFrequency(frequency);
  return std::string(reinterpret_cast<const char*>(info.bytes.data()), kScannerInfoSize);
}

// Read in little-endian order, kSvkForm1 gives gain 0x14, cross 00 00 C0 3F = 1.5f, along 00 00 00
// 40 = 2.0f, zone count 3, calibration zone 2 and air code 5. Zone 0 is type 1 with 0.5f and 1.0f.
// kSvkForm2 adds the counted text "V7" (count 3 with its terminator), scale 4 and a fourth zone
// word 9.
TEST_F(ScannerRecords, SvkSettingsOfEachVersionPinnedByBytes) {
  struct Case {
    std::uint8_t version;
    std::string data;
    std::uint32_t zoneCount, scale;
    std::string variant;
    std::uint32_t extra;
  } cases[] = {
      {0, kSvkForm1, 3, 1, "", 0},
      {1, kSvkForm1, 3, 1, "", 0},
      {2, kSvkForm2 + InfoWithZoneCount(3), 3, 4, "V7", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    scr_reset_state();
    // Versions 0 and 1 read the same form and leave scale at 1 and the variant empty, since
    // neither field is in that layout.
    ASSERT_EQ(Load(1536, c.version, c.data), 1);
    EXPECT_EQ(Sc().header.layoutVersion, c.version);
    EXPECT_EQ(Sc().gain, 0x14);
    EXPECT_FLOAT_EQ(Sc().cross, 1.5f);
    EXPECT_FLOAT_EQ(Sc().along, 2.0f);
    EXPECT_EQ(Sc().zoneCount, c.zoneCount);
    EXPECT_EQ(Sc().calibrationZone, 2u);
    EXPECT_EQ(Sc().airCode, 5u);
    EXPECT_EQ(Sc().scale, c.scale);
    EXPECT_EQ(std::string(platform::FixedText(Sc().variantText.data(), kVariantTextSize)), c.variant);
    EXPECT_EQ(Sc().zones[0].type, 1);
    EXPECT_FLOAT_EQ(Sc().zones[0].cross, 0.5f);
    EXPECT_FLOAT_EQ(Sc().zones[0].along, 1.0f);
    EXPECT_EQ(Sc().zones[0].extra, c.extra);
    // An SVK record keeps the frequency it carries.
    if (c.version == 2) { EXPECT_FLOAT_EQ(Sc().info.Frequency(), 12.5f); }
    // For version 2 the written bytes include the description, so the writer puts back exactly
    // what was read.
    EXPECT_EQ(Written(1536), c.data);
  }
  // Version 2 takes the zone count from the description.
  ASSERT_EQ(Load(1536, 2, kSvkForm2 + InfoWithZoneCount(6)), 1);
  // The form still says 3, yet the zone count becomes 6, the description's value.
  EXPECT_EQ(Sc().zoneCount, 6u);
  // Type 1537 reads the same way.
  ASSERT_EQ(Load(1537, 1, kSvkForm1), 1);
  // Type 1537 reads through the same SVK form, so the air code 5 at offset 17 comes back.
  EXPECT_EQ(Sc().airCode, 5u);
}

// A configuration entry in the SPS form (9-byte zones, 13 from version 2 on).
std::string ConfigEntry(std::uint32_t number, std::uint32_t zoneCount, std::uint8_t gain,
                        std::uint8_t version) {
  // The layout in order is: number, zone count, two words 2 and 1, and a description carrying the
  // same number and zone count. Then come the gain byte, a word 3 that the 13825 check reads back
  // as the scale, and eight zones.
  ByteWriter w;
  w.U32(number).U32(zoneCount).U32(2).U32(1).Bytes(InfoWithZoneCount(zoneCount, number));
  w.U8(gain).U32(3).Zeros(8 * (version >= 2 ? 13 : 9));
  return w.Take();
}

// The text is counted with its terminator, so "S1" is written as 3, 'S', '1', 0. The form then
// gives gain 0x28, 1.0f and 2.0f, zone count 4, further words, the name selector byte 3 and eight
// zones. Configurations are numbered 10, 11 and so on, each with 5 zones and gain 30.
std::string SpsForm(std::uint32_t configCount, std::string_view variant = "S1",
                    std::uint8_t version = 1) {
  ByteWriter w;
  w.U16(static_cast<std::uint16_t>(variant.size() + 1)).Bytes(variant).U8(0);
  w.U8(0x28).F32(1.0f).F32(2.0f).U32(4).U32(2).U32(7).U32(2).U8(3);
  w.Zeros(8 * (version >= 2 ? 13 : 9));
  w.U32(configCount);
  for (std::uint32_t i = 0; i < configCount; ++i) w.Bytes(ConfigEntry(10 + i, 5, 30, version));
  return w.Take();
}

TEST_F(ScannerRecords, SpsSettingsPinnedByBytes) {
  // The 72 zero bytes are eight 9-byte zones of version 1. The single entry has number 10, zone
  // count 5 and gain 30.
  const std::string hand =
      Hex({3, 0, 'S', '1', 0, 0x28, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 4, 0, 0, 0, 2, 0, 0, 0, 7,
           0, 0, 0, 2, 0, 0, 0, 3}) +
      Zeros(72) + Hex({1, 0, 0, 0}) + Hex({10, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}) +
      InfoWithZoneCount(5, 10) + Hex({30, 3, 0, 0, 0}) + Zeros(72);
  // Pinning the helper against the hand bytes lets later tests build SPS forms with SpsForm alone.
  ASSERT_EQ(SpsForm(1), hand);
  ASSERT_EQ(Load(13824, 1, hand), 1);
  EXPECT_EQ(Sc().zoneCount, 4u);
  EXPECT_EQ(Sc().scale, 2u);
  EXPECT_EQ(Sc().nameSelector, 3);
  // The name selector is copied into the screen information as well as into the scanner state.
  EXPECT_EQ(Screen().info.scannerNameByte, 3);
  EXPECT_EQ(Sc().configCount, 1u);
  EXPECT_EQ(Sc().configs[0].number, 10u);
  EXPECT_EQ(Sc().configs[0].gain, 30);
  // Unlike an SVK load, an SPS load does not keep the 12.5 in its description; it sets
  // kScannerFrequency instead.
  EXPECT_FLOAT_EQ(Sc().info.Frequency(), kScannerFrequency);
  EXPECT_EQ(Written(13824), hand);
  // Type 13825 reads the same bytes and takes the entry's word 3 as the configuration scale.
  ASSERT_EQ(Load(13825, 1, hand), 1);
  EXPECT_EQ(Sc().configs[0].scale, 3u);
}

// Counts from records never pass what the state holds, and reading goes on after them.
TEST_F(ScannerRecords, CountsFromRecordsAreClamped) {
  // Zone counts outside 1-8 read as 8, in the form, a configuration and a description.
  std::string form = kSvkForm1;
  // Offset 9 is the low byte of the zone count, since one gain byte and two 4-byte floats come
  // first.
  form[9] = 0;  // zone count 0
  ASSERT_EQ(Load(1536, 1, form), 1);
  EXPECT_EQ(Sc().zoneCount, 8u);
  form[9] = 9;
  ASSERT_EQ(Load(1536, 1, form), 1);
  EXPECT_EQ(Sc().zoneCount, 8u);
  // The description says 200. The zone count is clamped to 8, while StoredZoneCount still returns
  // the raw 200 held in the description bytes.
  ASSERT_EQ(Load(1536, 2, kSvkForm2 + InfoWithZoneCount(200)), 1);
  EXPECT_EQ(Sc().zoneCount, 8u);
  EXPECT_EQ(Sc().info.StoredZoneCount(), 200u);

  // Nine configurations: eight kept, the ninth passed over.
  ByteWriter tail;
  tail.U32(0x5A5A5A5A);
  // Entries are numbered 10 to 18. Keeping eight ends at number 17, and the ninth entry's bytes
  // are skipped so reading stays aligned.
  std::string nine = SpsForm(9);
  ASSERT_EQ(Load(13824, 1, nine), 1);
  EXPECT_EQ(Sc().configCount, 8u);
  EXPECT_EQ(Sc().configs[7].number, 17u);
  EXPECT_EQ(Sc().configs[0].zoneCount, 5u);

  // A variant text of 300 bytes keeps 223 and the gain after it is read.
  ASSERT_EQ(Load(13824, 1, SpsForm(0, std::string(300, 'v'))), 1);
  EXPECT_EQ(Sc().variantText.back(), 'v');
  EXPECT_EQ(Sc().gain, 0x28);
  EXPECT_EQ(Sc().zoneCount, 4u);
}

// A form that meets the end of its bytes leaves the fields past it as they were.
TEST_F(ScannerRecords, AShortFormLeavesTheRestAtDefaults) {
  // Only the first 13 bytes are readable: the gain, the two floats and the 4-byte zone count at
  // offsets 9 to 12. Calibration zone, air code and scale lie past them and keep their reset value
  // of 1.
  platform::ByteReader in(kSvkForm1.data(), 13);
  scr_read_svk_form(in, 1);
  EXPECT_EQ(Sc().gain, 0x14);
  EXPECT_EQ(Sc().zoneCount, 3u);
  EXPECT_EQ(Sc().calibrationZone, 1u);
  EXPECT_EQ(Sc().airCode, 1u);
  EXPECT_EQ(Sc().scale, 1u);
}

// ---------------------------------------------------------------- active zone

class ScannerZones : public ScannerRecords {
 protected:
  void SetUp() override {
    ScannerRecords::SetUp();
    // With four zones in use, indices 0 to 3 are valid and 4 is the first index out of range.
    Sc().zoneCount = 4;
  }
};

// In the first case, mode 0x21 on zone 2, whose word is 0x85, gives 0x25: the mode's high nibble
// 0x20 with the zone's own low bits 0x05. The info byte joins that high nibble to the zone index,
// 0x20 | 2 = 0x22. In every case the other zones drop their high bits, even when the index is
// rejected, so zone 2 reads 0x05.
TEST_F(ScannerZones, SetActiveProbeCases) {
  struct Case {
    int zone;
    std::uint8_t mode;
    int active;
    std::uint8_t infoByte;
    std::uint32_t mode2;  // zone 2's mode word afterwards
  } cases[] = {
      {2, 0x21, 2, 0x22, 0x25},   // low bits of the zone's own word kept
      {0, 0x10, 0, 0x10, 0x05},   // the others lose their mode
      {4, 0x10, -1, 0x00, 0x05},  // index equal to the zone count: no active zone
      {-1, 0x10, -1, 0x00, 0x05},
  };
  for (const Case& c : cases) {
    // Each case starts from cleared zones, no active zone and no redraw flags, so results do not
    // carry over between cases.
    Sc().zones = {};
    Sc().zones[2].mode = 0x85;
    Sc().activeZone = -1;
    Sc().info.SetActiveZoneByte(0);
    Sc().redraw = 0;
    scr_set_active_probe(c.zone, c.mode);
    EXPECT_EQ(Sc().activeZone, c.active) << c.zone;
    EXPECT_EQ(Sc().info.ActiveZoneByte(), c.infoByte) << c.zone;
    EXPECT_EQ(Sc().zones[2].mode, c.mode2) << c.zone;
    // The zone-changed redraw flag is set only when a zone actually becomes active.
    EXPECT_EQ(Sc().redraw, c.active >= 0 ? kScannerZoneChanged : 0u) << c.zone;
  }
}

TEST_F(ScannerZones, IndexCaptionAndRestore) {
  // With no active zone the index reads 0, not -1.
  EXPECT_EQ(scr_active_probe_index(), 0);  // none yet
  Sc().info.SetActiveZoneByte(0x23);
  // Restoring splits the info byte 0x23 into zone 3 (the low nibble) and mode 0x20 (the high
  // nibble).
  scr_restore_active_zone();
  EXPECT_EQ(scr_active_probe_index(), 3);
  EXPECT_EQ(Sc().zones[3].mode, 0x20u);
  Sc().zoneCount = 2;  // the active zone is no longer in use
  // Once the zone count drops to 2, zone 3 is outside the zones in use and the index falls back to
  // 0.
  EXPECT_EQ(scr_active_probe_index(), 0);
  EXPECT_EQ(scr_probe_caption(), "\xC2\xD2\xCF\x20\x20");
}

// In these cases the lowest zone with a nonzero mode becomes active with the mode shown. When
// every mode is 0, zone 0 gets 0x10.
TEST_F(ScannerZones, PickActiveZone) {
  struct Case {
    std::uint32_t modes[4];
    int active;
    std::uint32_t mode;
  } cases[] = {
      {{0, 0, 0, 0}, 0, 0x10},
      {{0, 0x60, 0x10, 0}, 1, 0x20},
      {{0, 0, 0x31, 0}, 2, 0x11},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) Sc().zones[static_cast<std::size_t>(i)].mode = c.modes[i];
    scr_pick_active_zone();
    EXPECT_EQ(Sc().activeZone, c.active);
    EXPECT_EQ(Sc().zones[static_cast<std::size_t>(c.active)].mode, c.mode);
  }
}

// Out-of-range values in the current configuration are replaced and written back into both the
// scanner state and the configuration. In the first case zone count 0 becomes 8, calibration 0
// becomes 4, air code 0 becomes 1, gain 0 becomes 20 and scale 11 becomes 1. In the second,
// calibration 9 exceeds the 3 zones and becomes 1, and gain 0xF0 becomes 20. The third case is in
// range and kept.
TEST_F(ScannerZones, LoadingAConfigurationReplacesValuesOutOfRange) {
  struct Case {
    std::uint32_t zoneCount, calibration, air;
    std::uint8_t gain;
    std::uint32_t scale;
    std::uint32_t wantZones, wantCalibration, wantAir;
    std::uint8_t wantGain;
    std::uint32_t wantScale;
  } cases[] = {
      {0, 0, 0, 0, 11, 8, 4, 1, 20, 1},
      {3, 9, 2, 0xF0, 0, 3, 1, 2, 20, 1},
      {5, 2, 3, 7, 10, 5, 2, 3, 7, 10},
  };
  for (const Case& c : cases) {
    ScannerConfig& k = Sc().configs[0];
    k.zoneCount = c.zoneCount, k.calibrationZone = c.calibration, k.airCode = c.air;
    k.gain = c.gain, k.scale = c.scale;
    k.info.SetFrequency(1.0f);
    Sc().currentConfig = 0;
    scr_load_probe_setup();
    EXPECT_EQ(Sc().zoneCount, c.wantZones);
    EXPECT_EQ(k.zoneCount, c.wantZones);
    EXPECT_EQ(Sc().calibrationZone, c.wantCalibration);
    EXPECT_EQ(k.calibrationZone, c.wantCalibration);
    EXPECT_EQ(Sc().airCode, c.wantAir);
    EXPECT_EQ(Sc().gain, c.wantGain);
    EXPECT_EQ(k.gain, c.wantGain);
    EXPECT_EQ(Sc().scale, c.wantScale);
    EXPECT_EQ(Sc().info.ZoneCount(), c.wantZones);
    // The configuration's frequency of 1.0 is not carried over; in each case the description ends
    // with kScannerFrequency.
    EXPECT_FLOAT_EQ(Sc().info.Frequency(), kScannerFrequency);
  }
}

TEST_F(ScannerZones, SelectConfigByNumber) {
  Sc().configCount = 3;
  // Numbers 20 to 27 fill all eight slots, but only the first three count. So number 25 at slot 5
  // is not found, and the result falls back to 0.
  for (int i = 0; i < 8; ++i) Sc().configs[static_cast<std::size_t>(i)].number = 20u + static_cast<std::uint32_t>(i);
  EXPECT_EQ(scr_select_config(22), 2);
  EXPECT_EQ(scr_config_index(), 2);
  EXPECT_EQ(scr_select_config(25), 0);  // beyond the configurations in use
  Sc().currentConfig = 5;
  // A current configuration past the count reports index 0.
  EXPECT_EQ(scr_config_index(), 0);
}

TEST_F(ScannerZones, VariantTextBlankTest) {
  // The reset state's variant text does not count as blank; a leading space makes it blank.
  EXPECT_FALSE(scr_variant_text_blank());
  Sc().variantText[0] = ' ';
  EXPECT_TRUE(scr_variant_text_blank());
  // Item 1590 of the scanner family uses the same blank check as its test.
  const ScreenItem* item = scr_settings_item(ItemFamily::Scanner, 1590);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->test(), 1);
}

TEST_F(ScannerZones, ItemRowsShowTheState) {
  scr_record_types();  // binds the rows
  Sc().zoneCount = 6;
  Sc().gain = 30;
  Sc().configs[3].number = 77;
  Sc().zones[1].cross = 2.5f;
  Sc().zones[1].mode = 0x20;
  scr_set_current_zone(1);
  // Index 8 is past the eight zones, so zone 1 stays current, and the 1141 row below shows its
  // cross of 2.5.
  scr_set_current_zone(8);  // outside the table: nothing
  struct Case {
    ItemFamily family;
    int caption;
    std::string value;
  } cases[] = {
      {ItemFamily::ScannerSettings, 1135, "6"},
      {ItemFamily::ScannerSettings, 1132, "1.50"},
      {ItemFamily::ScannerSettings, 1148, "77"},
      {ItemFamily::CurrentZone, 1141, "2.50"},
  };
  for (const Case& c : cases) {
    const ScreenItem* item = scr_settings_item(c.family, c.caption);
    ASSERT_NE(item, nullptr) << c.caption;
    EXPECT_EQ(scr_item_value(*item), c.value) << c.caption;
  }
  // The same caption 1141 resolves to different rows in the two families, so lookups go by family
  // and caption together.
  EXPECT_NE(scr_settings_item(ItemFamily::ScannerSettings, 1141),
            scr_settings_item(ItemFamily::CurrentZone, 1141));
}

// ---------------------------------------------------------------- SPS protocol

ScanEntry Scan(std::uint32_t config, std::uint32_t zoneWord) {
  // Sample i holds i, so a trace copied from a window starting at s reads s + k at position k.
  ScanEntry e;
  e.configNumber = config;
  e.zoneWord = zoneWord;
  e.recordedLength = 1000;
  e.windowCentre = 500;
  for (int i = 0; i < kScanSamples; ++i) e.samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  return e;
}

std::string ScanBlock(const std::vector<ScanEntry>& scans) {
  // The block is the entries' in-memory bytes, so its layout is ScanEntry's own.
  return std::string(reinterpret_cast<const char*>(scans.data()), scans.size() * sizeof(ScanEntry));
}

// The SPS protocol data block in a version: the form, the protocol part, the counts.
std::string SpsProtocol(std::uint8_t version, std::uint32_t scanCount, std::uint32_t zones = 4) {
  // Versions before 2 carry an extra 16-bit word 0x1234. Version 0 uses 12-byte fixed texts where
  // later versions write counted ones ("ob" and an empty one). The tail is the description with
  // config 11 and the given zones, then gain 40, the scan count and 99 as the further count.
  ByteWriter w;
  w.Bytes(SpsForm(2, "S1", version));
  RecordInfo info;
  scr_write_record_info_version(w, info, version, 0xC0000000u);
  if (version < 2) w.U16(0x1234);
  // The 2 and 1 on either side of "DC01" come back as the defect orientation and presence.
  w.U32(2).Bytes("DC01").U32(1);
  w.U8(1);
  if (version == 0) w.Bytes(Zeros(12)); else w.U16(3).Bytes("ob").U8(0);
  w.U8(0);
  if (version == 0) w.Bytes(Zeros(12)); else w.U16(1).U8(0);
  w.Bytes(InfoWithZoneCount(zones, 11, kScannerFrequency)).U8(40).U32(scanCount).U32(99);
  return w.Take();
}

TEST_F(ScannerRecords, SpsProtocolOfEachVersion) {
  for (std::uint8_t version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    scr_reset_state();
    const std::vector<ScanEntry> scans = {Scan(10, 0x12), Scan(11, 0x23)};
    ASSERT_EQ(Load(13827, version, SpsProtocol(version, 2), {{0, 0, ScanBlock(scans)}}), 1);
    // The extra word is read only before version 2 and stays 0 from version 2 on.
    EXPECT_EQ(Screen().info.word80020000, version < 2 ? 0x1234u : 0u);
    EXPECT_EQ(Screen().info.defectOrientation, 2u);
    EXPECT_EQ(Screen().info.defectPresence, 1u);
    EXPECT_EQ(Sc().gain, 40);
    EXPECT_FLOAT_EQ(Sc().info.Frequency(), kScannerFrequency);
    EXPECT_EQ(Screen().scans.scanCount, 2u);
    EXPECT_EQ(Screen().scans.furtherCount, 99u);
    EXPECT_EQ(Screen().scans.table[1].configNumber, 11u);
    EXPECT_EQ(Screen().scans.currentScan, 0);
    const std::string written = Written(13827), expected = SpsProtocol(version, 2);
    ASSERT_EQ(written.size(), expected.size());
    // Comparing byte by byte reports the first offset that differs.
    for (std::size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], expected[i]) << i;
    ByteWriter block;
    // Block 0 of this record type writes back the scan table exactly as it was loaded.
    scr_record_type(13827)->writeBlock(block, 0);
    EXPECT_EQ(block.Str(), ScanBlock(scans));
  }
  // The zone count is the description's.
  ASSERT_EQ(Load(13827, 2, SpsProtocol(2, 0, 3)), 1);
  EXPECT_EQ(Sc().zoneCount, 3u);
}

TEST_F(ScannerRecords, ScanCountIsClampedTo50AndAShortBlockFillsWhatItHolds) {
  // Record type 30211 takes the same bytes. The count 51 is clamped to 50. The block holds one
  // entry plus three bytes, which land at the start of the second entry.
  ASSERT_EQ(Load(30211, 2, SpsProtocol(2, 51), {{0, 0, ScanBlock({Scan(10, 1)}) + "xyz"}}), 1);
  EXPECT_EQ(Screen().scans.scanCount, 50u);
  EXPECT_EQ(Screen().scans.furtherCount, 99u);
  EXPECT_EQ(Screen().scans.table[0].configNumber, 10u);
  // The top byte of the second configuration number is 0, so table bytes past the block's end stay
  // as reset rather than being read.
  EXPECT_EQ(Screen().scans.table[1].configNumber, static_cast<std::uint32_t>('x' | 'y' << 8 | 'z' << 16));
}

class ScanSelection : public ScannerRecords {
 protected:
  // This is a void helper, so a failing ASSERT_EQ here ends only this call, and the test goes on
  // after a failed load.
  void Use(std::vector<ScanEntry> scans) {
    ASSERT_EQ(Load(13827, 2, SpsProtocol(2, static_cast<std::uint32_t>(scans.size())),
                   {{0, 0, ScanBlock(scans)}}),
              1);
  }
};

// The cases show these rules. A recorded length under 320 starts at 0, and a window limit above
// 9680 starts at 9680. Otherwise the start is the centre minus 160, kept within 0 to 9680: centre
// 500 gives 340, centre 100 gives 0, and 0xFFFFFFFF gives 9680.
TEST_F(ScanSelection, WindowStartCases) {
  struct Case {
    std::uint32_t recorded, limit, centre;
    int start;
  } cases[] = {
      {319, 0, 5000, 0},      // recorded length below 320
      {320, 9681, 500, 9680},  // window limit past 9680
      {320, 9680, 500, 340},
      {1000, 0, 100, 0},       // centre below 160
      {1000, 0, 0xFFFFFFFF, 9680},
  };
  for (const Case& c : cases) {
    ScanEntry e = Scan(10, 1);
    e.recordedLength = c.recorded, e.windowLimit = c.limit, e.windowCentre = c.centre;
    EXPECT_EQ(scr_scan_window_start(e), c.start) << c.recorded << " " << c.limit << " " << c.centre;
    Use({e});
    scr_select_scan();
    // Selecting the scan copies samples from the window start. With sample i equal to i, the first
    // trace value is the start and the 320th is the start plus 319.
    EXPECT_EQ(Screen().scans.trace[0], c.start);
    EXPECT_EQ(Screen().scans.trace[319], c.start + 319);
  }
}

TEST_F(ScanSelection, TheScanZoneBecomesActive) {
  struct Case {
    std::uint32_t zoneWord;
    int zone;
    std::uint32_t mode;
  } cases[] = {
      {0x23, 2, 0x22},
      {0x12, 1, 0x11},
      {0x02, 1, 0x11},  // no marks: 0x10
      {0x10, 0, 0x11},  // zone of the maximum 0 selects zone 0
      {0x1F, 0, 0x11},  // beyond the zones in use
  };
  for (const Case& c : cases) {
    Use({Scan(11, c.zoneWord)});
    scr_select_scan();
    EXPECT_EQ(Sc().activeZone, c.zone) << c.zoneWord;
    EXPECT_EQ(Sc().zones[static_cast<std::size_t>(c.zone)].mode, c.mode) << c.zoneWord;
    // The info byte joins the mode's high nibble to the zone index, e.g. 0x22 for zone 2 in mode
    // 0x22.
    EXPECT_EQ(Sc().info.ActiveZoneByte(), (c.mode & 0xF0) | static_cast<std::uint32_t>(c.zone));
    // The SPS form lists configurations 10 and 11, so a scan of configuration 11 selects index 1.
    EXPECT_EQ(scr_config_index(), 1);  // configuration 11 is the second
  }
}

TEST_F(ScanSelection, NoScansAndAnIndexOutsideTheScans) {
  Use({});
  Screen().scans.trace.fill(7);
  scr_select_scan();
  // With no scans the current scan is -1, and the trace is cleared, wiping the 7s set before.
  EXPECT_EQ(Screen().scans.currentScan, -1);
  EXPECT_EQ(Screen().scans.trace, (std::array<std::int32_t, kScanWindow>{}));
  EXPECT_EQ(Sc().configCount, 1u);
  // Zone 0 becomes active with mode 0x10 even without a scan.
  EXPECT_EQ(Sc().activeZone, 0);
  EXPECT_EQ(Sc().info.ActiveZoneByte(), 0x10);

  Use({Scan(10, 1), Scan(11, 1), Scan(10, 1), Scan(10, 1), Scan(10, 1)});
  // An index past the five scans is put back to 0.
  Screen().scans.currentScan = 7;
  scr_select_scan();
  EXPECT_EQ(Screen().scans.currentScan, 0);
}

TEST_F(ScannerRecords, ScanTitlesAndRows) {
  // Writes the test text set and loads it, so titles and rows come out as text ids such as T1016.
  ScreenTestSet t;
  t.Write();
  ASSERT_EQ(t.Init(0), 1);
  ScanEntry& a = Screen().scans.table[0];
  a.configNumber = 3, a.rangeStart = a.rangeEnd = 12;
  ScanEntry& b = Screen().scans.table[1];
  b.configNumber = 14, b.rangeStart = 5, b.rangeEnd = 9;
  std::string title;
  scr_scan_title(&title, 0);
  // When the range start equals the end, a single value follows; the range 5 to 9 of the next
  // entry gives two text ids instead.
  EXPECT_EQ(title, "T1016 \xB9 3, T379 12");
  scr_scan_title(&title, 1);
  EXPECT_EQ(title, "T1016 \xB9" "14, T380T12785T12799");
  // Index 50 is past the table and gives an empty title. A null output pointer must be accepted
  // without a crash.
  scr_scan_title(&title, 50);
  EXPECT_EQ(title, "");
  scr_scan_title(nullptr, 0);

  scr_init_scan_table();
  b.scanMark = 1;
  // Row 1 is checked after entry 1's mark is set; its value has width 7 and unit -1.
  const ScreenItem& row = Screen().scans.scanItems[1];
  EXPECT_EQ(scr_item_caption(row), "T1136");
  EXPECT_EQ(scr_item_value(row), "T1011");
  EXPECT_EQ(row.value->width, 7);
  EXPECT_EQ(row.value->unit, -1);
}

TEST_F(ScannerRecords, SpsReportEntries) {
  ByteWriter head;
  head.U16(2);
  ByteWriter block;
  for (int i = 0; i < 2; ++i) {
    // Each entry carries a 16-bit defect number, 0x0102 plus its index, then the scanner name byte
    // 5, and later the counted text "w1". Entry 1 thus has defect number 0x0103.
    block.U8(10).U8(20).U8(0).U8(26).U8(7).U8(19).U8(4).U16(static_cast<std::uint16_t>(0x0102 + i)).U8(5);
    block.U16(1).U8(0).U16(0).U32(0xC0190000).U16(3).Bytes("w1").U8(0).U32(0);
  }
  // The head gives only the entry count 2; the entries come from block 0.
  ASSERT_EQ(Load(13828, 2, head.Str(), {{0, 0, block.Str()}}), 1);
  const ShortReport& r = Screen().shortReport;
  EXPECT_EQ(r.entryCount, 2u);
  EXPECT_EQ(r.entries[1].defectNumberWord, 0x0103u);
  EXPECT_EQ(r.entries[1].scannerNameByte, 5);
  EXPECT_EQ(r.entries[1].entryDate[5], 2019);
  EXPECT_EQ(std::string(platform::FixedText(r.entries[1].wheelNumber.data(), 12)), "w1");
  ByteWriter again;
  scr_record_type(13828)->writeBlock(again, 0);
  // The writer returns the block byte for byte.
  EXPECT_EQ(again.Str(), block.Str());
}

// ---------------------------------------------------------------- SVK protocol

std::string SvkProtocol(std::uint8_t version, std::uint32_t configNumber, std::uint32_t zones) {
  ByteWriter w;
  // From version 1 on, the protocol starts with the SVK form, so its zone count 3 is what those
  // versions load.
  if (version >= 1) w.Bytes(version == 2 ? kSvkForm2 : kSvkForm1);
  RecordInfo info;
  info.flagsWord = 6;  // the protocol's flags word lands in the same field
  scr_write_record_info_version(w, info, version, 0xC0000000u);
  // This is the same extra 16-bit word as in the SPS protocol, here 0x4321, present only before
  // version 2.
  if (version < 2) w.U16(0x4321);
  w.U32(1).Bytes("DC02").U32(0x6);
  w.U8(0);
  if (version == 0) w.Bytes(Zeros(12)); else w.U16(1).U8(0);
  w.U8(2);
  if (version == 0) w.Bytes(Zeros(12)); else w.U16(3).Bytes("st").U8(0);
  ScannerInfo d;
  d.SetConfigNumber(configNumber);
  d.SetZoneCount(zones);
  // The active-zone byte 0x21 means zone 1 in mode 0x20.
  d.SetActiveZoneByte(0x21);
  d.SetFrequency(3.5f);
  w.Bytes(d.bytes.data(), kScannerInfoSize).U8(0x14);
  return w.Take();
}

TEST_F(ScannerRecords, SvkProtocolOfEachVersion) {
  struct Case {
    std::uint8_t version;
    std::uint32_t zoneCount;  // version 0 from the description, else the form's
  } cases[] = {{0, 5}, {1, 3}, {2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    scr_reset_state();
    // Four configurations exist beforehand; the protocol leaves one, numbered 42 from the
    // description.
    Sc().configCount = 4;
    // The block gives two trace values, 248 and 0xFFFFFFFF, which reads as -1. The trace past them
    // is zero.
    const std::string trace = ByteWriter().U32(248).U32(0xFFFFFFFF).Take();
    ASSERT_EQ(Load(1539, c.version, SvkProtocol(c.version, 42, 5), {{0, 0, trace}}), 1);
    EXPECT_EQ(Sc().zoneCount, c.zoneCount);
    EXPECT_EQ(Sc().configCount, 1u);
    EXPECT_EQ(Sc().configs[0].number, 42u);
    EXPECT_EQ(Sc().configs[0].info.ConfigNumber(), 42u);
    EXPECT_EQ(Screen().info.flagsWord, 6u);
    EXPECT_EQ(Screen().info.word80020000, c.version < 2 ? 0x4321u : 0u);
    // The material text starts 4 bytes into the material array. Version 0 writes zeros there, so
    // the text is empty.
    EXPECT_EQ(std::string(platform::FixedText(Sc().material.data() + 4, 52)), c.version ? "st" : "");
    EXPECT_EQ(Sc().gain, 0x14);
    EXPECT_FLOAT_EQ(Sc().info.Frequency(), 3.5f);  // as stored
    // The block gives the trace and restores the description's active zone.
    EXPECT_EQ(Screen().scans.trace[0], 248);
    EXPECT_EQ(Screen().scans.trace[1], -1);
    EXPECT_EQ(Screen().scans.trace[2], 0);  // past the short block: zeros
    // The block step restores zone 1 from the description's byte 0x21.
    EXPECT_EQ(Sc().activeZone, 1);
    const std::string written = Written(1539), expected = SvkProtocol(c.version, 42, 5);
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], expected[i]) << i;
  }
}

// The scan window with the tests' identity palette (COLOR n = 0x00A00000 | n).
class ScanWindowPicture : public ScannerRecords {
 protected:
  // Every picture test needs the text set loaded before rendering.
  void SetUp() override {
    ScannerRecords::SetUp();
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
  }
  void Render(std::int32_t value) {
    // A flat trace at one value lets a single row be checked across the whole plot.
    Screen().scans.trace.fill(value);
    scr_render_svk();
  }
  ScreenTestSet t_;
};

// Matches the fixture's identity palette, so colour n is the pixel value 0x00A00000 | n.
constexpr std::uint32_t Colour(int n) { return 0x00A00000u | static_cast<std::uint32_t>(n); }

TEST_F(ScanWindowPicture, GridAndAZeroTrace) {
  Render(0);
  // A dotted line runs at x 320 from y 430 down, one pixel every 7 rows.
  for (int y = 430; y < kFrameHeight; y += 7) EXPECT_EQ(scr_pixel(320, y), Colour(18)) << y;
  EXPECT_EQ(scr_pixel(5, 5), Colour(1));
  // Grid dots at x 10 + 62i (10 to 630) and y 116 + 24j (116 to 284) are 0. Row j = 4, at y 212,
  // is skipped because the colour-141 line runs across it.
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j < 8; ++j)
      if (j != 4) {
        EXPECT_EQ(scr_pixel(10 + 62 * i, 116 + 24 * j), 0u) << i << " " << j;
      }
  EXPECT_EQ(scr_pixel(11, 116), Colour(1));
  // A zero trace lies on row 308, the bottom of the plot, while row 212 holds the colour-141 line
  // from x 10 to 630.
  for (int x = 10; x <= 630; ++x) {
    EXPECT_EQ(scr_pixel(x, 212), Colour(141)) << x;
    EXPECT_EQ(scr_pixel(x, 308), 0u) << x;
  }
  EXPECT_EQ(scr_pixel(9, 212), Colour(1));
  EXPECT_EQ(scr_pixel(631, 308), Colour(1));
  // Rendering clears the trace redraw bit, and the screen set-up bit is set afterwards.
  EXPECT_EQ(Sc().redraw & kScannerRedrawTrace, 0u);
  EXPECT_NE(Sc().redraw & kScannerScreenSetUp, 0u);
  EXPECT_EQ(Sc().zones[0].mode, 0x10u);  // the active zone had no mode
}

TEST_F(ScanWindowPicture, TracesAreClippedToThePlot) {
  struct Case {
    std::int32_t value;
    int row;
  } cases[] = {{300, 116}, {248, 116}, {-40, 308}, {124, 212}};
  // Rows follow 308 minus value × 192 / 248. So 248 gives 116 and 124 gives 308 − 96 = 212, while
  // 300 is clipped to 116 and -40 to 308.
  for (const Case& c : cases) {
    Render(c.value);
    // The trace runs from x 10 to 629, so at x 630 row 212 still shows the colour-141 line.
    for (int x = 10; x <= 629; x += 17) EXPECT_EQ(scr_pixel(x, c.row), 0u) << c.value << " " << x;
    if (c.row != 308) {
      EXPECT_EQ(scr_pixel(630, c.row), c.row == 212 ? Colour(141) : 0u);
    }
    // The pixel just above the trace row at x 11 stays background, so the trace is one pixel high
    // there.
    EXPECT_EQ(scr_pixel(11, c.row - 1), Colour(1)) << c.value;
  }
}

// Every record cut at every length decodes, under the sanitizers.
TEST_F(ScannerRecords, RecordsCutAtEveryLength) {
  // Each record is loaded from every prefix, with its scan block cut at the same length. A scan is
  // then selected, and SVK protocols are rendered. Loads must still return 1, and the sanitizers
  // report any access outside the buffers.
  struct Case {
    std::uint16_t type;
    std::uint8_t version;
    std::string data;
  } cases[] = {
      {1536, 2, kSvkForm2 + InfoWithZoneCount(3)},
      {13824, 1, SpsForm(3)},
      {13827, 1, SpsProtocol(1, 1)},
      {1539, 1, SvkProtocol(1, 42, 5)},
  };
  for (const Case& c : cases) {
    for (std::size_t n = 0; n <= c.data.size(); ++n) {
      scr_reset_state();
      ASSERT_EQ(Load(c.type, c.version, c.data.substr(0, n), {{0, 0, ScanBlock({Scan(1, 1)}).substr(0, n)}}), 1);
      scr_select_scan();
      if (c.type == 1539) scr_render_svk();
    }
  }
}

}  // namespace
