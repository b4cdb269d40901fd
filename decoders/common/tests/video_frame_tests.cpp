// The screen pictures of the Korvan instruments: bitmaps built from their byte layout.
#include <gtest/gtest.h>

#include <string>

#include "decoders/common/VideoFrame.h"

namespace {

// A bitmap of width x height palette indexes; pixel (x, s) of source row s (bottom row
// first) has index (x + s) % 256; palette entry i is the colour 0x00iiii00 + i.
std::string Bitmap(std::int32_t width, std::int32_t height, std::size_t pixelBytes) {
  // Zero-filled up to the pixel offset plus the pixel bytes; pixelBytes may be smaller than width
  // × height so that refusal can be tested.
  std::string bytes(kVideoBitmapPixelOffset + pixelBytes, '\0');
  // Writes v little-endian at byte offset at.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  // A negative width or height is stored as its two's-complement bits.
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  // Palette entries start at 54, four bytes each; the top byte 0xAA is set so the tests show it is
  // dropped, since Grey has a zero top byte.
  for (std::uint32_t i = 0; i < 256; ++i) put32(54 + 4 * i, (i << 16) | (i << 8) | i | 0xAA000000u);
  for (std::size_t p = 0; p < pixelBytes; ++p) {
    // Byte p belongs to source row p / width, column p % width; the width test avoids dividing by
    // zero for the refused widths.
    const std::size_t x = width > 0 ? p % static_cast<std::size_t>(width) : 0;
    const std::size_t s = width > 0 ? p / static_cast<std::size_t>(width) : 0;
    bytes[kVideoBitmapPixelOffset + p] = static_cast<char>((x + s) % 256);
  }
  return bytes;
}

// The colour of palette index i after decoding: the palette entry with its top byte cleared.
std::uint32_t Grey(std::size_t i) {
  i %= 256;
  return static_cast<std::uint32_t>((i << 16) | (i << 8) | i);
}

// Frames are row-major, kVideoFrameWidth pixels per row, with y counted from the top.
std::uint32_t At(const std::vector<std::uint32_t>& frame, int x, int y) {
  return frame[static_cast<std::size_t>(y) * kVideoFrameWidth + static_cast<std::size_t>(x)];
}

}  // namespace

TEST(VideoFrame, KindSevenIsOneToOneWithTheFirstRowAtTheBottom) {
  const auto frame = DecodeVideoFrame(Bitmap(640, 480, 640 * 480), 7);
  ASSERT_EQ(frame.size(), kVideoFramePixels);
  EXPECT_EQ(At(frame, 0, 479), Grey(0));      // source row 0, pixel 0
  EXPECT_EQ(At(frame, 5, 479), Grey(5));
  EXPECT_EQ(At(frame, 3, 0), Grey(3 + 479));  // the last source row is the top row
  // A smaller picture leaves the rest as it was filled (every byte 255).
  const auto small = DecodeVideoFrame(Bitmap(100, 50, 100 * 50), 7);
  ASSERT_EQ(small.size(), kVideoFramePixels);
  EXPECT_EQ(At(small, 0, 49), Grey(0));
  // Outside a smaller kind 7 picture every byte is 255, the top byte included, unlike the kind 8
  // white.
  EXPECT_EQ(At(small, 100, 0), 0xFFFFFFFFu);
  EXPECT_EQ(At(small, 0, 50), 0xFFFFFFFFu);
}

TEST(VideoFrame, KindEightIsDoubledAndTheRestWhite) {
  const auto full = DecodeVideoFrame(Bitmap(320, 240, 320 * 240), 8);
  ASSERT_EQ(full.size(), kVideoFramePixels);
  // Source pixel (0, 0) covers the two by two block at the bottom left.
  for (auto [x, y] : {std::pair{0, 479}, {1, 479}, {0, 478}, {1, 478}})
    EXPECT_EQ(At(full, x, y), Grey(0)) << x << "," << y;
  EXPECT_EQ(At(full, 2, 479), Grey(1));
  // Frame pixel (639, 0) comes from source pixel (319, 239), whose index is 319 + 239.
  EXPECT_EQ(At(full, 639, 0), Grey(319 + 239));

  const auto shorter = DecodeVideoFrame(Bitmap(320, 200, 320 * 200), 8);
  ASSERT_EQ(shorter.size(), kVideoFramePixels);
  // 200 source rows cover frame rows 0 to 399, with source row 0 at row 399; rows below are white
  // with a clear top byte.
  EXPECT_EQ(At(shorter, 0, 399), Grey(0));
  for (int y : {400, 479}) EXPECT_EQ(At(shorter, 10, y), 0x00FFFFFFu) << y;

  const auto narrow = DecodeVideoFrame(Bitmap(100, 240, 100 * 240), 8);
  ASSERT_EQ(narrow.size(), kVideoFramePixels);
  // A 100-pixel-wide picture fills columns 0 to 199, and column 200 onward is white.
  EXPECT_EQ(At(narrow, 199, 479), Grey(99));
  EXPECT_EQ(At(narrow, 200, 479), 0x00FFFFFFu);
  EXPECT_EQ(At(narrow, 200, 478), 0x00FFFFFFu);
}

TEST(VideoFrame, HeaderValuesOutsideTheFrameOrTheBytesAreRefused) {
  struct Case {
    const char* what;
    int kind;
    std::int32_t width, height;
    std::size_t pixelBytes;
  };
  const Case cases[] = {
      {"kind 7 wider than 640", 7, 641, 10, 641 * 10},
      {"kind 7 higher than 480", 7, 10, 481, 10 * 481},
      {"kind 8 wider than 320", 8, 321, 10, 321 * 10},
      {"kind 8 higher than 240", 8, 10, 241, 10 * 241},
      {"zero width", 7, 0, 10, 100},
      {"negative height", 8, 10, -2, 100},
      {"huge negative both", 7, -65536, -65536, 100},
      {"pixel bytes missing", 7, 640, 480, 640 * 480 - 1},
      {"kind 8 pixel bytes missing", 8, 320, 240, 100},
      {"another device kind", 6, 10, 10, 100},
  };
  // Each refused case gives an empty vector, not a partly filled frame.
  for (const Case& c : cases)
    EXPECT_TRUE(DecodeVideoFrame(Bitmap(c.width, c.height, c.pixelBytes), c.kind).empty())
        << c.what;
  // A buffer of zero bytes, whose width reads as zero, is refused as well.
  EXPECT_TRUE(DecodeVideoFrame(std::string(1077, '\0'), 7).empty());
}
