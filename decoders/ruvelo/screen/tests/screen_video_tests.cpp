// The video frame record: the screenshot in the frame's own format, the RGB565 layout,
// short blocks and a second record.
#include <gtest/gtest.h>

#include <cstring>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/VideoFrame.h"
#include "testsupport/DeviceRecordFixture.h"

namespace {

constexpr std::uint32_t kRgb565 = 0x212;  // 2 bytes a pixel, R-G-B order, RGB565 layout

class Video : public ::testing::Test {
 protected:
  void SetUp() override { scr_reset_state(); }
  void TearDown() override { scr_reset_state(); }
  int Load(std::uint32_t format, const std::string& pixels, bool withBlock = true) {
    DeviceRecordSpec spec;
    spec.recordType = 8;
    spec.data = platform::ByteWriter().U32(format).Take();
    if (withBlock) spec.blocks = {{0, 0, pixels}};
    scr_set_record(BuildDeviceRecord(spec));
    return scr_load_record_blocks();
  }
};

TEST_F(Video, TheFrameFormatIsTakenUnchanged) {
  platform::ByteWriter pixels;
  // Each pixel is a 32-bit word with its top byte cleared, and neighbouring words differ, so the
  // memcmp below catches any reordering or dropped byte.
  for (std::uint32_t i = 0; i < kVideoPixels; ++i) pixels.U32(i * 2654435761u & 0x00FFFFFF);
  ASSERT_EQ(Load(kVideoFrameFormat, pixels.Str()), 1);
  EXPECT_EQ(Screen().video.format, 0x114u);
  // scr_take_screenshot moves the pixels out, which is why the stored screenshot is empty
  // afterwards.
  const std::vector<std::uint32_t> shot = scr_take_screenshot();
  ASSERT_EQ(shot.size(), kVideoPixels);
  EXPECT_EQ(0, std::memcmp(shot.data(), pixels.Str().data(), pixels.Size()));
  EXPECT_TRUE(Screen().video.screenshot.empty());  // handed over
  // The writers give the same record back.
  platform::ByteWriter data, block;
  // The take emptied the screenshot, so it is put back for the writers to have pixels to emit.
  Screen().video.screenshot = shot;
  scr_record_type(8)->writeHeaderAndData(data);
  scr_record_type(8)->writeBlock(block, 0);
  EXPECT_EQ(data.Str(), std::string("\x14\x01\x00\x00", 4));
  EXPECT_EQ(block.Str(), pixels.Str());
}

// The six cases trace the widening. Red's five bits move up by 3, green's six bits by 2 and blue's
// five bits by 3, with the low bits left zero. So 0xFFFF gives 0xF8FCF8, not white, and 0x8410
// gives 0x80 in each channel.
TEST_F(Video, Rgb565IsExpandedAndAShortBlockLeavesTheRestBlack) {
  struct Case {
    std::uint16_t stored;
    std::uint32_t pixel;
  } cases[] = {{0xF800, 0x00F80000}, {0x07E0, 0x0000FC00}, {0x001F, 0x000000F8},
               {0xFFFF, 0x00F8FCF8}, {0x0000, 0}, {0x8410, 0x00808080}};
  platform::ByteWriter pixels;
  for (const Case& c : cases) pixels.U16(c.stored);
  pixels.U8(0xFF);  // half a pixel: not converted
  ASSERT_EQ(Load(kRgb565, pixels.Str()), 1);
  const std::vector<std::uint32_t>& shot = Screen().video.screenshot;
  ASSERT_EQ(shot.size(), kVideoPixels);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(shot[i], cases[i].pixel) << i;
  // The screenshot is always kVideoPixels long; past the converted pixels it stays zero.
  for (std::size_t i = std::size(cases); i < kVideoPixels; ++i) ASSERT_EQ(shot[i], 0u) << i;
}

TEST_F(Video, ASecondRecordReplacesTheFirstAndNoBlockLeavesNone) {
  ASSERT_EQ(Load(kVideoFrameFormat, std::string(8, '\x11')), 1);
  ASSERT_EQ(Screen().video.screenshot[1], 0x11111111u);
  // One pixel only: pixel 1 of the first record must not survive, so the screenshot is rebuilt
  // rather than patched.
  ASSERT_EQ(Load(kVideoFrameFormat, std::string(4, '\x22')), 1);
  EXPECT_EQ(Screen().video.screenshot[0], 0x22222222u);
  EXPECT_EQ(Screen().video.screenshot[1], 0u);
  // A format of no bytes a pixel converts nothing.
  ASSERT_EQ(Load(0x110, std::string(16, '\x33')), 1);
  EXPECT_EQ(Screen().video.screenshot[0], 0u);
  scr_reset_state();
  // With no block at all, nothing is left to take after the reset.
  ASSERT_EQ(Load(kVideoFrameFormat, "", false), 1);
  EXPECT_TRUE(scr_take_screenshot().empty());
}

}  // namespace
