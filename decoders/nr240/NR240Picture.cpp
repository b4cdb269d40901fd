#include "decoders/nr240/NR240Picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/ByteReader.h"

static_assert(std::endian::native == std::endian::little,
              "frame pixels are copied out as little-endian words");

namespace {

// The width at 18, the height right behind it at 22, both i32.
constexpr std::size_t kWidthOffset = 18;
constexpr std::size_t kPaletteOffset = 54;
// Entries the instrument's palette gets wrong for the frame.
constexpr int kBlackEntries[] = {6, 39};
constexpr int kWhiteEntries[] = {19, 24, 48};

// Fills the pixels white: one short run by hand, the rest by copies of what is filled.
void White(std::uint32_t* pixels, std::size_t count) {
  std::size_t filled = std::min<std::size_t>(count, 64);
  std::fill_n(pixels, filled, kNR240White);
  while (filled < count) {
    const std::size_t step = std::min(filled, count - filled);
    std::memcpy(pixels + filled, pixels, step * sizeof(std::uint32_t));
    filled += step;
  }
}

}  // namespace

void ConvertPicture(std::span<const std::uint8_t> bmp, std::uint32_t* frame) {
  platform::ByteReader reader(bmp.data(), bmp.size());
  reader.Seek(kWidthOffset);
  const std::int32_t width = reader.I32();
  const std::int32_t height = reader.I32();
  const bool header = reader.Ok();
  const std::int64_t storedRows = std::int64_t{height} - kNR240HiddenRows;
  const bool complete =
      header && width > 0 && storedRows > 0 && bmp.size() >= kNR240PixelOffset &&
      static_cast<std::uint64_t>(bmp.size() - kNR240PixelOffset) >=
          static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(storedRows);
  if (!complete) {
    White(frame, kNR240FramePixels);
    return;
  }

  std::array<std::uint32_t, 256> palette;
  std::memcpy(palette.data(), bmp.data() + kPaletteOffset, sizeof palette);
  for (int entry : kBlackEntries) palette[static_cast<std::size_t>(entry)] = 0x00000000;
  for (int entry : kWhiteEntries) palette[static_cast<std::size_t>(entry)] = kNR240White;

  // Stored rows run bottom first; stored row f fills frame rows R - 1 - 2f and the one
  // above it. Rows that fall below the frame are skipped.
  const std::int64_t frameRows = 2 * storedRows;
  const std::int64_t shownRows = std::min<std::int64_t>(frameRows, kNR240FrameHeight);
  const std::int64_t firstRow = (frameRows - shownRows) / 2;
  const std::size_t columns = static_cast<std::size_t>(std::min(width, kNR240FrameWidth / 2));
  const std::size_t stride = static_cast<std::size_t>(width);
  const std::uint8_t* source = bmp.data() + kNR240PixelOffset + static_cast<std::size_t>(firstRow) * stride;
  for (std::int64_t f = firstRow; f < storedRows; ++f, source += stride) {
    const std::int64_t y = frameRows - 1 - 2 * f;
    std::uint32_t* row = frame + static_cast<std::size_t>(y) * kNR240FrameWidth;
    for (std::size_t x = 0; x < columns; ++x) row[2 * x] = row[2 * x + 1] = palette[source[x]];
    White(row + 2 * columns, kNR240FrameWidth - 2 * columns);
    std::memcpy(row - kNR240FrameWidth, row, kNR240FrameWidth * sizeof(std::uint32_t));
  }
  White(frame + static_cast<std::size_t>(shownRows) * kNR240FrameWidth,
        static_cast<std::size_t>(kNR240FrameHeight - shownRows) * kNR240FrameWidth);
}
