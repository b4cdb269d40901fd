// Multi-channel records: the channel lists pinned by bytes, the store's limits, the
// channel blocks by their order, and the frames of the wheel-set protocol.
#include <gtest/gtest.h>

#include "decoders/ruvelo/screen/ChannelStore.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteWriter;

namespace {

// This is the pixel value of colour entry n in the test set, e.g. Colour(175) is 0x00A000AF.
constexpr std::uint32_t Colour(int n) { return 0x00A00000u | static_cast<std::uint32_t>(n); }

// The channel name is read as text up to its first zero byte.
std::string Name(const DeviceSettings& s) { return reinterpret_cast<const char*>(s.channelName.data()); }

class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
  }
  ChannelStore& c() { return Screen().channels; }
  // A channel's settings block whose variant text names it.
  static std::string Block(const char* variant, std::int32_t version = 0) {
    // The settings block is a default DeviceSettings with the first four bytes of variant as its
    // variant text, written by the DGS section writer in the given layout version.
    DeviceSettings s;
    std::copy_n(variant, 4, s.variantText.begin());
    ByteWriter w;
    WriteDgsSection(w, s, version);
    return w.Take();
  }
  // The record carries only type, data and blocks, with no flags and no version; the return is the
  // loader's result.
  int Load(std::uint16_t type, const std::string& data, std::vector<BlockSpec> blocks) {
    DeviceRecordSpec spec;
    spec.recordType = type;
    spec.data = data;
    spec.blocks = std::move(blocks);
    scr_set_record(BuildDeviceRecord(spec));
    return scr_load_record_blocks();
  }
  ScreenTestSet t_;
};

TEST_F(Channels, SettingsRecordsFillTheBlocksInOrder) {
  // Every channel is marked in use first, so the checks below show that the loader clears the flag
  // on a channel it does not store.
  for (DeviceSettings& ch : c().channels) ch.flagsA = kFlagChannelInUse;
  ByteWriter data;
  // As the expectations read it, the data block holds the count 3 and the stored count 2, then
  // each stored channel as a number, a 16-bit name length and the name with its zero.
  data.U8(3).U8(2).U8(2).U16(4).Bytes("CH2", 4).U8(1).U16(4).Bytes("CH1", 4);
  // Blocks 4 and 2 are given in that order.
  ASSERT_EQ(Load(1024, data.Str(), {{0x0400, 0, Block("BLK4")}, {0x0200, 0, Block("BLK2")}}), 1);
  EXPECT_EQ(c().count, 3u);
  EXPECT_EQ(c().stored, 2u);
  EXPECT_EQ(c().channels[0].channelNumber, 2u);
  EXPECT_EQ(Name(c().channels[1]), "CH1");
  EXPECT_NE(c().channels[1].flagsA & kFlagChannelInUse, 0u);
  EXPECT_EQ(c().channels[2].flagsA & kFlagChannelInUse, 0u);  // channel 3 of 3 not stored
  // Block 4 lies beyond N = 3; block 2 fills the first block, whatever its number.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c().channels[0].variantText.data()), 4), "BLK2");
  // Only block 2 was used, so the counter stands at 1.
  EXPECT_EQ(c().blockCounter, 1u);
  ByteWriter out;
  scr_record_type(1024)->writeHeaderAndData(out);
  // The type's writer gives back the data block byte for byte.
  EXPECT_EQ(out.Str(), data.Str());
}

TEST_F(Channels, TheStoresLimitsHold) {
  ByteWriter data;
  data.U8(9).U8(9);  // nine channels count as five
  const std::uint8_t numbers[] = {1, 0, 7, 4, 5};
  // Each channel name takes 13 bytes, more than the field keeps.
  for (std::uint8_t n : numbers) data.U8(n).U16(13).Bytes("LONGNAME1234", 13);
  std::vector<BlockSpec> blocks;
  // Seven blocks, the last two carrying "SIXT", so every stored channel showing "OKAY" proves the
  // extra two were not read.
  for (int i = 0; i < 7; ++i) blocks.push_back({0x0100, 0, Block(i < 5 ? "OKAY" : "SIXT")});
  ASSERT_EQ(Load(1024, data.Str(), blocks), 1);
  EXPECT_EQ(c().count, 5u);
  EXPECT_EQ(c().channels[0].channelNumber, 1u);
  EXPECT_EQ(Name(c().channels[0]), "LONGNAME1");  // cut to 9 bytes
  EXPECT_EQ(c().channels[1].channelNumber, 0u);   // numbers 0 and 7 are not kept
  EXPECT_EQ(c().channels[2].channelNumber, 0u);
  EXPECT_EQ(c().channels[4].channelNumber, 5u);
  EXPECT_EQ(c().blockCounter, 5u);  // the sixth and seventh blocks are ignored
  for (const DeviceSettings& ch : c().channels)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ch.variantText.data()), 4), "OKAY");
  // Every cut of the data block decodes.
  for (std::size_t n = 0; n <= data.Size(); ++n)
    scr_read_wheel_protocol({}, std::string_view(data.Str()).substr(0, n));
}

TEST_F(Channels, AChannelProtocolReadsItsBlockOne) {
  ByteWriter data;
  // Channel 3, named "C3", followed by an empty record info in layout 2.
  data.U8(3).U16(3).Bytes("C3", 3);
  scr_write_record_info_version(data, RecordInfo{}, 2, 0xC0000000u);
  data.U16(1).F32(12.5f).F32(30.0f).U8(1);
  ByteWriter block;
  // Block one is a layout-2 settings section, then 28 words 0 to 27, then 640 16-bit values
  // counting 0 to 319 twice.
  block.Bytes(Block("ONE1", 2));
  for (int i = 0; i < 28; ++i) block.U32(static_cast<std::uint32_t>(i));
  for (int i = 0; i < 640; ++i) block.U16(static_cast<std::uint16_t>(i % 320));
  DeviceRecordSpec spec;
  spec.recordType = 1027;
  spec.version[0] = 2;
  spec.data = data.Str();
  // The first load carries only block 2, and its variant text must not be taken; the reload below
  // uses block 1.
  spec.blocks = {{0x0200, 0, Block("TWO2", 2)}};
  scr_set_record(BuildDeviceRecord(spec));
  ASSERT_EQ(scr_load_record_blocks(), 1);
  EXPECT_EQ(Screen().settings.channelNumber, 3u);
  EXPECT_EQ(c().arcLength, 12.5f);
  EXPECT_EQ(c().stateFlags & 0x4, 0x4u);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(Screen().settings.variantText.data()), 4), "TWO2");
  spec.blocks = {{0x0100, 0, block.Str()}};
  scr_set_record(BuildDeviceRecord(spec));
  ASSERT_EQ(scr_load_record_blocks(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Screen().settings.variantText.data()), 4), "ONE1");
  EXPECT_EQ(Screen().settings.traceResult.index, 14);
  EXPECT_EQ(Screen().settings.envelope[5], 5);
  // Channel 0's trace gets a copy of what block one set.
  EXPECT_EQ(c().channels[0].trace[7], 7);  // copied into the current channel's block
}

TEST_F(Channels, WheelProtocolFrames) {
  ByteWriter data;
  data.U8(1).U8(1).U8(2).U16(3).Bytes("W2", 3).U32(17);
  RecordInfo info;
  // The word is set and its code appended, so the record info writer includes it; the loader must
  // put 880 in wheelH.
  info.wordC0180000 = 880;
  info.codes[info.codeCount++] = 0xC0180000;
  scr_write_record_info_version(data, info, 2, 0xC0000000u);
  data.U16(0);
  std::string zones(kZoneStoreBytes, '\x5A');
  DeviceRecordSpec spec;
  spec.recordType = 5123;
  spec.version[0] = 2;
  spec.data = data.Str();
  // Block 1 is a settings section followed by a full zone store of 0x5A bytes. Block 6 is 360
  // bytes of 6, which must end up in extra.
  spec.blocks = {{0x0100, 0, Block("WHL1", 2) + zones}, {0x0600, 0, std::string(360, '\x06')}};
  scr_set_record(BuildDeviceRecord(spec));
  ASSERT_EQ(scr_load_record_blocks(), 1);
  EXPECT_EQ(c().zoneCounts[1], 17u);
  EXPECT_EQ(c().wheelH, 880u);
  ASSERT_EQ(c().zoneStores[1].size(), kZoneStoreBytes);
  EXPECT_EQ(c().zoneStores[1][kZoneStoreBytes - 1], 0x5A);
  EXPECT_EQ(c().extra[359], 6);
  EXPECT_EQ(c().channels[0].flagsC & kFlagOwnResults, kFlagOwnResults);

  // The overview: white, window 0 narrowed, channel 2 shown.
  scr_wheel_pass(-1, 0);
  EXPECT_EQ(c().frameMode, kFrameOverview);
  EXPECT_EQ(c().shown[1], 1u);
  EXPECT_EQ(c().stateFlags & 0x3, 0x3u);
  // White but for the wheel's drawings: the disc and the marker lines and labels.
  const auto drawn = [](int x, int y) {
    return (x - 215) * (x - 215) + (y - 230) * (y - 230) <= 181 * 181 || (x >= 300 && y <= 340);
  };
  for (int y = 0; y < kFrameHeight; y += 7) {
    for (int x = 0; x < kFrameWidth; x += 5) {
      if (!drawn(x, y)) {
        ASSERT_EQ(scr_pixel(x, y), 0xFFFFFFu) << x << "," << y;
      }
    }
  }
  // 230 - 180 is row 50, one pixel inside radius 181, and it must carry colour entry 175.
  EXPECT_EQ(scr_pixel(215, 230 - 180), Colour(175));  // the outer ring
  // A channel frame: the A-scan 426 columns wide, blank from column 425 on.
  scr_wheel_pass(0, 3);
  EXPECT_EQ(c().frameMode, kFrameChannel);
  EXPECT_EQ(c().stateFlags & 0x3, 0x2u);
  // Window 0 narrows to 426 columns in a channel frame; every column from 425 on must hold colour
  // entry 1.
  EXPECT_EQ(scr_window(0).width, 426);
  for (int y = 0; y < kFrameHeight; y += 3)
    for (int x = 425; x < kFrameWidth; ++x) ASSERT_EQ(scr_pixel(x, y), Colour(1)) << x << "," << y;
  // The top-left pixel takes colour entry 18.
  EXPECT_EQ(scr_pixel(0, 0), Colour(18));
  // Channel 6: nothing drawn.
  scr_set_fill_colour(7);
  scr_fill_rect(Rect{0, 0, 639, 479});
  scr_wheel_pass(6, 0);
  EXPECT_EQ(scr_pixel(320, 240), 7u);
}

}  // namespace
