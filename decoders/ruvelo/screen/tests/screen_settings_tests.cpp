// The settings section of the flaw-detector records: its byte layout in every version and
// device kind (pinned by bytes written out by hand), the values derived at load, the
// clamps on outside input, the settings records 256 and 257 and the settings item rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsItems.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "decoders/ruvelo/screen/tests/FieldText.h"
#include "platform/TextCodec.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// Puts the device kind in the top byte of the prefix flags, e.g. kind 3 gives 0x03000000. The
// settings layout and the kind-code translation both depend on it.
void SetKind(std::uint8_t kind) { Screen().prefix.flags = static_cast<std::uint32_t>(kind) << 24; }

class SettingsSection : public ::testing::Test {
 protected:
  void SetUp() override { scr_reset_state(); }
  void TearDown() override { scr_reset_state(); }
};

// The common section of a version-0 record written out field by field: the tag, "VAR1",
// flags, probe, the probe number, (kind 3: channels 2 and 3), the object and material
// tagged texts, and so on to W7 = 0xA7.
std::string HandMadeVersion0(bool kind3, std::uint8_t kindCode) {
  // The tag 0x55 is read past and written back as 0. Version 0 uses a fixed 4-byte variant text
  // and 12-byte tagged texts.
  ByteWriter w;
  w.U8(0x55).Bytes("VAR1", 4).U32(0x8009).U32(0xB).U8(1).U8(0);
  w.F32(10).F32(12).F32(8).F32(45).F32(1.5f).F32(2.5f).F32(3.25f);
  w.Fixed("PEC-12", 12).U8(2).U8(3);
  // Only kind 3 carries the two channel bytes, which is why its section is 2 bytes longer.
  if (kind3) w.U8(2).U8(3);
  w.U8(4).U8(5).F32(2.5f).U8(kindCode).U8(6).U8(7).U8(8);
  w.U8(1).Fixed("STEEL-PIPE", 12).U8(2).Fixed("ST20", 12);
  w.F32(20).F32(100).F32(8.685f).F32(5900);
  w.U8(0x5).U8(1).U8(50).U8(2).U8(40).F32(5).F32(15).F32(20).F32(30).F32(1).F32(50);
  w.U8(1).U8(3).U8(2).U8(32).F32(4).F32(40).U8(10).U8(20).U8(30).U32(7);
  w.U8(1).F32(5).F32(12);  // one TCG point
  w.F32(0.5f).F32(0.75f).U8(9).U8(10);
  w.U8(46).F32(40).F32(41).F32(42).U8(60).U8(70).U8(3).U8(6);
  // The last byte, 0xA7, is W7, the section's final field.
  w.U16(10).U16(300).U16(11).U16(12).U8(13).U8(25).U8(0xA7);
  return w.Take();
}

TEST_F(SettingsSection, Version0IsPinnedByBytesAndTheWriterIsItsInverse) {
  for (std::uint8_t kind : {1, 3}) {
    SetKind(kind);
    const std::string bytes = HandMadeVersion0(kind == 3, kind == 1 ? 9 : 11);
    // The section is 196 bytes without points or 198 for kind 3, plus 8 for the one point.
    EXPECT_EQ(bytes.size(), (kind == 3 ? 198u : 196u) + 8u);
    DeviceSettings s;
    // These fields are not in version 0 and are preset to show that the reader still sets them:
    // flagsC and displayState to 0, sampleCount to 320.
    s.flagsC = 0xFF;
    s.displayState = 0xFF;
    s.sampleCount = 5;
    ByteReader in(bytes);
    // The return value is the number of bytes consumed, here the whole buffer.
    EXPECT_EQ(ReadSettingsSection(s, in, 0), bytes.size());
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(Text(s.variantText), "VAR1");
    EXPECT_EQ(Text(s.title), "");
    EXPECT_EQ(s.flagsA, 0x8009u);
    EXPECT_EQ(s.probeDelay, 3.25f);
    EXPECT_EQ(Text(s.probeNumberText), "PEC-12");
    // Kind 1 has no channel bytes and reads both channels as 1.
    EXPECT_EQ(s.senderChannel, kind == 3 ? 2u : 1u);
    EXPECT_EQ(s.receiverChannel, kind == 3 ? 3u : 1u);
    // Stored kind code 9 on kind 1 and 11 on kind 3 both translate to 100.
    EXPECT_EQ(s.kindCode, 100u);
    EXPECT_EQ(s.frequencyAtLoad, 2.5f);
    EXPECT_EQ(s.objectCode, 1u);
    EXPECT_EQ(Text(s.objectText), "STEEL-PIPE");
    EXPECT_EQ(Text(s.materialText), "ST20");
    EXPECT_EQ(s.speed, 5900.0f);
    // The stored 8.685 dB becomes 1.0 Np.
    EXPECT_EQ(s.attenuationNp, 1.0f);
    EXPECT_EQ(s.gate2End, 30.0f);
    EXPECT_EQ(s.sweepDuration, 50.0f);
    EXPECT_EQ(s.s1, 1u);  // the low byte
    EXPECT_EQ(s.tcgForm, 7u);
    ASSERT_EQ(s.tcgPointCount, 1u);
    EXPECT_EQ(s.tcgPoints[0].gain, 12.0f);
    EXPECT_EQ(s.t2, 0.75f);
    EXPECT_EQ(s.gain, 46u);
    EXPECT_EQ(s.w2, 300u);
    EXPECT_EQ(s.reject, 25u);
    EXPECT_EQ(s.w7, 0xA7u);
    EXPECT_EQ(s.sampleCount, 320);
    EXPECT_EQ(s.flagsC, 0u);
    EXPECT_EQ(s.displayState, 0u);

    ByteWriter out;
    WriteSettingsSection(out, s, 0);
    std::string expected = bytes;
    expected[0] = 0;  // the tag is skipped on reading and written as 0
    EXPECT_EQ(out.Str(), expected);
  }
}

// Byte counts of the layouts, from the tables: version 0 of kind 1 without points is 196
// bytes and its DGS section 237; kind 3 adds 2, each point 8, a probe-list value 1; counted
// texts (empty: 3 bytes) replace the 4-byte variant and the 12-byte tagged texts from
// version 1 on, and version 2 adds the title and counts the probe number.
TEST_F(SettingsSection, ByteCountsOfEveryLayoutAndASentinelInTheLastField) {
  // Worked sizes: version 0, kind 1 with 3 points is 196 + 3 × 8 = 220. Version 1 swaps the 4-byte
  // variant for an empty counted text (−4 + 3) and the two 12-byte tagged texts for counted ones
  // (−24 + 6), giving 177. Version 2 adds a 3-byte title and counts the probe number (−12 + 3),
  // giving 171. Version -1 is laid out as version 0.
  struct Case {
    std::int32_t version;
    std::uint8_t kind;
    std::uint32_t points;
    std::uint32_t probeListFlag;
    std::size_t common, dgs;
  } cases[] = {
      {0, 1, 0, 0, 196, 237}, {0, 3, 0, 0, 198, 237}, {0, 1, 3, 0, 220, 237},
      {0, 2, 0, 1, 196, 238}, {-1, 1, 0, 0, 196, 237}, {1, 1, 0, 0, 177, 174},
      {1, 3, 2, 1, 195, 175}, {2, 1, 0, 0, 171, 174}, {2, 3, 0, 0, 173, 174},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " kind " << int(c.kind));
    SetKind(c.kind);
    DeviceSettings s;
    s.tcgPointCount = c.points;
    s.probeListFlag = c.probeListFlag;
    s.w7 = 0xA7;
    s.e24 = -24.5f;
    ByteWriter common, whole;
    WriteSettingsSection(common, s, c.version);
    WriteDgsSection(whole, s, c.version);
    EXPECT_EQ(common.Str().size(), c.common);
    EXPECT_EQ(whole.Str().size(), c.common + c.dgs);
    // The section ends with W7, so a wrong length shows up as a different last byte.
    EXPECT_EQ(static_cast<std::uint8_t>(common.Str().back()), 0xA7);

    DeviceSettings back;
    ByteReader in(whole.Str());
    // Reading the common section from the whole buffer stops at its own length and leaves the DGS
    // part unread.
    EXPECT_EQ(ReadSettingsSection(back, in, c.version), c.common);
    EXPECT_EQ(back.w7, 0xA7u);
    ByteReader all(whole.Str());
    EXPECT_EQ(ReadDgsSection(back, all, c.version), c.common + c.dgs);
    // e24 sits in the DGS part, so it comes back only through the full read.
    EXPECT_EQ(back.e24, -24.5f);
    EXPECT_TRUE(all.Ok());
  }
}

// Version 0 keeps only 4 variant bytes ("V-20"), and no version before 2 carries a title. The
// values preset in back show that reading replaces both texts and clears the title when it is
// absent.
TEST_F(SettingsSection, TextFormsOfTheVersions) {
  DeviceSettings s;
  Set(s.variantText, "V-2024");
  Set(s.title, "Weld 7");
  Set(s.probeNumberText, "P77");
  Set(s.materialText, "ALU");
  s.materialCode = 5;
  struct Case {
    std::int32_t version;
    const char* variant;
    const char* title;
  } cases[] = {{0, "V-20", ""}, {1, "V-2024", ""}, {2, "V-2024", "Weld 7"}};
  for (const Case& c : cases) {
    SetKind(1);
    ByteWriter out;
    WriteSettingsSection(out, s, c.version);
    DeviceSettings back;
    Set(back.title, "old title");
    Set(back.variantText, "0123456789abc");
    ByteReader in(out.Str());
    ReadSettingsSection(back, in, c.version);
    EXPECT_EQ(Text(back.variantText), c.variant) << c.version;
    EXPECT_EQ(Text(back.title), c.title) << c.version;
    EXPECT_EQ(Text(back.probeNumberText), "P77") << c.version;
    EXPECT_EQ(back.materialCode, 5u);
    EXPECT_EQ(Text(back.materialText), "ALU") << c.version;
  }
  // Version 1: the tagged texts are counted, the probe number still 12 bytes.
  ByteWriter v1;
  WriteSettingsSection(v1, s, 1);
  const std::string b = v1.Str();
  // Bytes 1 to 9 hold count 7 (six characters plus the terminator), the text and its 0.
  EXPECT_EQ(b.substr(1, 9), std::string("\x07\x00V-2024\x00", 9));
  // Offset 48 is 1 tag + 9 variant + two 4-byte words + two bytes + seven 4-byte floats. The probe
  // number is still a fixed 12-byte field in version 1.
  EXPECT_EQ(b.substr(48, 12), std::string("P77\0\0\0\0\0\0\0\0\0", 12));
}

TEST_F(SettingsSection, KindCodeTranslationDependsOnTheDeviceKind) {
  struct Case {
    std::uint8_t kind;
    std::uint8_t stored;
    std::uint32_t value;
  } cases[] = {{1, 9, 100}, {3, 11, 100}, {3, 9, 9}, {1, 11, 11}, {2, 9, 9}, {4, 11, 11},
               {1, 100, 100}, {0, 7, 7}};
  // Only the pairs (kind 1, 9) and (kind 3, 11) become 100. The same codes on the other kind, and
  // any code on kinds 0, 2 and 4, pass through unchanged.
  for (const Case& c : cases) {
    SetKind(c.kind);
    std::string bytes = HandMadeVersion0(c.kind == 3, c.stored);
    DeviceSettings s;
    ByteReader in(bytes);
    ReadSettingsSection(s, in, 0);
    EXPECT_EQ(s.kindCode, c.value) << int(c.kind) << " " << int(c.stored);
  }
}

// Traced values: 8.685 dB / 8.685 = 1 Np, and 17.37 dB gives 2 Np. Area is π d² / 4, so diameter 2
// gives π and diameter 4 gives 4π. E17 2500 × 0.001 = 2.5, and the stored frequency 5 is copied to
// frequencyAtLoad.
TEST_F(SettingsSection, ValuesDerivedAtLoad) {
  SetKind(1);
  DeviceSettings s;
  s.attenuation = 8.685f;
  s.equivalentDiameter = 2;
  s.dgs.reflectorDiameter = 4;
  s.dgs.attenuation = 17.37f;
  s.dgsInForce.reflectorDiameter = 2;
  s.e17 = 2500;
  s.frequency = 5;
  ByteWriter out;
  WriteDgsSection(out, s, 0);
  DeviceSettings back;
  ByteReader in(out.Str());
  ReadDgsSection(back, in, 0);
  struct Case {
    const char* what;
    float value, expected;
  } cases[] = {
      {"attenuation in nepers", back.attenuationNp, 1.0f},
      {"equivalent area", back.equivalentArea, 3.1415925f},
      {"reflector area", back.dgs.reflectorArea, 4 * 3.1415925f},
      {"set-up nepers", back.dgs.attenuationNp, 2.0f},
      {"area in force", back.dgsInForce.reflectorArea, 3.1415925f},
      {"E17 x 0.001", back.e17Milli, 2.5f},
      {"frequency at load", back.frequencyAtLoad, 5.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.value, c.expected) << c.what;
}

TEST_F(SettingsSection, PointCountsAndTheProbeListValue) {
  SetKind(1);
  // No points: T1 follows the count directly.
  {
    DeviceSettings s;
    s.t1 = 7.5f;
    ByteWriter out;
    WriteSettingsSection(out, s, 0);
    DeviceSettings back;
    // The preset count of 9 is replaced by the stored 0, and T1 is read right after the count.
    back.tcgPointCount = 9;
    ByteReader in(out.Str());
    ReadSettingsSection(back, in, 0);
    EXPECT_EQ(back.tcgPointCount, 0u);
    EXPECT_EQ(back.t1, 7.5f);
  }
  // 70 points: 64 are kept, the other 6 skipped, and T1 after them is read.
  {
    DeviceSettings s;
    s.tcgPointCount = 64;
    for (int i = 0; i < 64; ++i) s.tcgPoints[i] = {float(i), float(2 * i)};
    s.t1 = 3.5f;
    ByteWriter out;
    WriteSettingsSection(out, s, 0);
    std::string bytes = out.Str();
    const std::size_t countAt = 158;  // 157 bytes before the count in version 0, kind 1
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[countAt - 1]), 64);
    bytes[countAt - 1] = 70;
    // Six extra points of 0x7F bytes go in after the 64 written points, which makes the stored
    // count 70. The reader keeps 64 and must skip 48 bytes to reach T1.
    bytes.insert(countAt + 64 * 8, std::string(6 * 8, '\x7F'));
    DeviceSettings back;
    ByteReader in(bytes);
    // The reader consumes every byte, including the skipped points.
    EXPECT_EQ(ReadSettingsSection(back, in, 0), bytes.size());
    EXPECT_EQ(back.tcgPointCount, 64u);
    EXPECT_EQ(back.tcgPoints[63].gain, 126.0f);
    EXPECT_EQ(back.t1, 3.5f);
  }
  // The probe-list value byte is there only when the flag is not zero.
  for (std::uint32_t flag : {0u, 1u}) {
    DeviceSettings s;
    s.probeListFlag = flag;
    s.probeListIndex = 4;
    s.probeListValue = 9;
    s.dgs.velocity = 3260;
    ByteWriter out;
    WriteDgsSection(out, s, 0);
    DeviceSettings back;
    ByteReader in(out.Str());
    ReadDgsSection(back, in, 0);
    EXPECT_EQ(back.probeListIndex, 4u);
    EXPECT_EQ(back.probeListValue, flag ? 9u : 0u);
    // The velocity after the optional byte reads correctly with and without the byte, so the
    // reader's offset follows the flag.
    EXPECT_EQ(back.dgs.velocity, 3260.0f);
  }
}

// Outside input past every limit: a point count of 255 and a counted text of 60000 bytes
// in a 300-byte block. Nothing is read past the block; after the long text the reading
// ends (the fields after it are 0), never restarting inside the text.
TEST_F(SettingsSection, OversizedCountsStayInsideTheBlock) {
  SetKind(1);
  {
    // The first 157 bytes run up to the point count. The count is set to 255 and followed by 'A'
    // filler up to 300 bytes.
    std::string block = HandMadeVersion0(false, 0).substr(0, 157);
    block += '\xFF';
    block.resize(300, '\x41');
    DeviceSettings s;
    ByteReader in(block);
    // The reader stops at the block end with 300 bytes consumed and marks itself failed. 64 points
    // need 512 bytes where only 142 remain, so T1 and e24 stay 0.
    EXPECT_EQ(ReadDgsSection(s, in, 0), 300u);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(s.tcgPointCount, 64u);
    EXPECT_EQ(s.t1, 0.0f);
    EXPECT_EQ(s.e24, 0.0f);
  }
  {
    ByteWriter w;
    // Version 1 input: the tag, a text count of 60000 and only 297 bytes of 'x'.
    w.U8(0).U16(60000).Bytes(std::string(297, 'x'));
    DeviceSettings s;
    s.flagsA = 5;
    s.w7 = 9;
    ByteReader in(w.Str());
    EXPECT_EQ(ReadDgsSection(s, in, 1), 300u);
    // The text keeps 14 characters. flagsA and w7, preset to 5 and 9, come back 0, so fields past
    // the end are cleared rather than left as they were.
    EXPECT_EQ(Text(s.variantText), "xxxxxxxxxxxxxx");
    EXPECT_EQ(s.flagsA, 0u);
    EXPECT_EQ(s.w7, 0u);
  }
}

TEST_F(SettingsSection, PointTableAndSetUpPieces) {
  PointTable table;
  // Entry i is 0x01010101 × i, so entry 1 is four 0x01 bytes at offsets 4 to 7 of the 56-byte (14
  // × 4) table.
  for (std::uint32_t i = 0; i < 14; ++i) table[i] = 0x01010101u * i;
  ByteWriter out;
  WritePointTable(out, table);
  ASSERT_EQ(out.Str().size(), 56u);
  EXPECT_EQ(out.Str().substr(4, 4), std::string(4, '\x01'));
  PointTable back{};
  ByteReader in(out.Str());
  EXPECT_EQ(ReadPointTable(back, in), 56u);
  EXPECT_EQ(back, table);

  // A set-up: three tagged texts, then five floats (20 bytes).
  const std::string v0 = std::string("\x01" "ONE\0\0\0\0\0\0\0\0\0" "\x02" "DISC\0\0\0\0\0\0\0\0"
                                     "\x03" "ST\0\0\0\0\0\0\0\0\0\0", 39) +
                         ByteWriter().F32(5920).F32(2).F32(0).F32(0).F32(3).Take();
  // Three 13-byte tagged texts make 39 bytes and five floats add 20 more, 59 in all. The writer
  // reproduces them exactly.
  DgsSetup d;
  ByteReader din(v0);
  EXPECT_EQ(ReadDgsSetup(d, din, 0), 59u);
  EXPECT_EQ(d.reflectorType, 2u);
  EXPECT_EQ(Text(d.text2), "DISC");
  EXPECT_EQ(d.materialCode, 3u);
  EXPECT_EQ(d.reflectorDiameter, 3.0f);
  ByteWriter dout;
  WriteDgsSetup(dout, d, 0);
  EXPECT_EQ(dout.Str(), v0);
}

DeviceRecordSpec SettingsRecord(std::int32_t type, std::uint8_t version, std::uint8_t kind) {
  // The record is written from the shared current settings, so the caller resets the state after
  // building it and before loading it.
  DeviceSettings& s = Screen().settings;
  s = DeviceSettings{};
  SetKind(kind);
  s.header.layoutVersion = version;
  Set(s.variantText, "R-17");
  s.speed = 3260;
  s.gain = 42;
  s.senderChannel = 4;
  s.e24 = 1.25f;
  ByteWriter data;
  // The writer registered for the type produces the header and data from the settings just set.
  scr_record_type(type)->writeHeaderAndData(data);
  DeviceRecordSpec spec;
  spec.recordType = static_cast<std::uint16_t>(type);
  // The kind goes in the top byte of the record flags, as SetKind puts it in the prefix.
  spec.flags = static_cast<std::uint32_t>(kind) << 24;
  spec.version[0] = version;
  spec.name = "SETTINGS";
  spec.data = data.Take();
  return spec;
}

TEST_F(SettingsSection, SettingsRecordsFillTheCurrentSettings) {
  for (std::int32_t type : {256, 257}) {
    for (std::uint8_t version : {0, 1, 2}) {
      for (std::uint8_t kind : {1, 3}) {
        const DeviceRecordSpec spec = SettingsRecord(type, version, kind);
        scr_reset_state();
        scr_set_record(BuildDeviceRecord(spec));
        ASSERT_EQ(scr_load_record_blocks(), 1);
        const DeviceSettings& s = Screen().settings;
        EXPECT_EQ(s.header.recordType, static_cast<std::uint32_t>(type));
        EXPECT_EQ(Text(s.header.name), "SETTINGS");
        EXPECT_EQ(Text(s.variantText), "R-17");
        EXPECT_EQ(s.speed, 3260.0f);
        EXPECT_EQ(s.gain, 42u);
        // The sender channel is stored only by kind 3; kind 1 reads it as 1.
        EXPECT_EQ(s.senderChannel, kind == 3 ? 4u : 1u);
        EXPECT_EQ(s.e24, 1.25f);
      }
    }
  }
}

// Every record cut at every length still decodes, reading nothing past its bytes.
TEST_F(SettingsSection, EveryCutOfASettingsRecordDecodes) {
  // The return value is ignored; the loop checks only that no cut reads outside its bytes.
  for (std::uint8_t version : {0, 2}) {
    const std::string bytes = BuildDeviceRecord(SettingsRecord(257, version, 3));
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      scr_reset_state();
      scr_set_record(bytes.substr(0, n));
      scr_load_record_blocks();
    }
  }
  SUCCEED();
}

TEST_F(SettingsSection, ItemRowsShowTheirFields) {
  ScreenTestSet set;
  set.Write();
  // Loads the text set, so switch values show as text ids such as T2041 and T2040 in the cases
  // below.
  ASSERT_EQ(set.Init(), 1);
  DeviceSettings& s = Screen().settings;
  s.speed = 5920;
  s.gain = 46;
  s.flagsA = kFlagTcgOn;
  s.thresholdSwitches = 0x4;
  s.gate1Begin = 12.5f;
  s.gate2Begin = 2.25f;
  s.attenuationNp = 0.5f;
  s.tcgMethod = 64;
  s.flagsC = kFlagImmersion;
  Set(s.materialText, "ST3");
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {
      {"psusSpeed", "5920"},        {"psusAmplification", "46"},  {"psusVRChOn", "T2041"},
      {"psusARD", "T2040"},         {"psusVS1Threshold2", "T2040"},
      {"psusVS2Threshold2", "T2041"}, {"psusVS1Begin", " 12.5"},  {"psusVS2Begin", "2.25"},
      {"psusFadingNp", "0.50"},     {"psusVRChMethod", "T1601"},  {"psusImmersOn", "T2041"},
      {"psusMaterial", "ST3"},      {"psusVS2Threshold12", ""},
  };
  // The two gate begins are formatted differently: 12.5 is padded to " 12.5", while 2.25 shows two
  // decimals.
  for (const Case& c : cases) {
    const ScreenItem* item = scr_settings_key_item(c.key);
    ASSERT_NE(item, nullptr) << c.key;
    EXPECT_EQ(scr_item_value(*item), c.value) << c.key;
  }
  // An unknown key gives null.
  EXPECT_EQ(scr_settings_key_item("psusNothing"), nullptr);
  // Lookups by family and caption return the same row objects as lookups by key.
  EXPECT_EQ(scr_settings_item(ItemFamily::FirstGate, 1619), scr_settings_key_item("psusVS1Begin"));
  EXPECT_EQ(scr_settings_item(ItemFamily::SecondGate, 1619), scr_settings_key_item("psusVS2Begin"));
  EXPECT_EQ(scr_settings_item(ItemFamily::Settings, 1317),
            scr_settings_key_item("psusEquivDiameterARD"));
  EXPECT_EQ(scr_settings_item(ItemFamily::Ultrasonic, 1590),
            scr_settings_key_item("psusTypicalVariantNumber"));
  // Switching the method texts changes method 64 from T1601 to T1605. The texts are switched back
  // so that later tests see the default.
  scr_set_tcg_method_texts(1);
  EXPECT_EQ(scr_item_value(*scr_settings_key_item("psusVRChMethod")), "T1605");
  scr_set_tcg_method_texts(0);
  // Captions and units: a row without a unit shows none.
  const std::pair<const char*, const char*> units[] = {
      {"psusFrequency", "T2042"}, {"psusSpeed", "T29"},     {"psusInputAngle", "T28"},
      {"psusAmplification", "T23"}, {"psusEquivAreaARD", "T2043"}, {"psusVS1Begin", ""},
  };
  // A row without a unit shows an empty string.
  for (const auto& [key, unit] : units) EXPECT_EQ(scr_item_unit(*scr_settings_key_item(key)), unit) << key;
  EXPECT_EQ(scr_item_caption(*scr_settings_key_item("psusFrequency")), "T1394");
}

}  // namespace
