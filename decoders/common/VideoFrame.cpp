/*
 * Turns an 8-bit palette bitmap from a device of kind 7 or 8 into a fixed 640 x 480 frame, and
 * builds the date, time, device-name and control-type parameters shown with it. DecodeVideoFrame
 * checks the header's sizes against the kind's limit before it reads any pixel. It then reads the
 * palette and copies the bitmap rows, stored bottom-up, into top-down frame rows, doubling each
 * pixel for kind 8.
 */
#include "decoders/common/VideoFrame.h"

#include <cstdio>
#include <ctime>

#include "platform/ByteReader.h"

namespace {

constexpr std::size_t kPaletteOffset = 54;
constexpr std::uint32_t kWhite = 0x00FFFFFF;

}  // namespace

std::vector<std::uint32_t> DecodeVideoFrame(std::string_view bitmap, int deviceKind) {
  if (deviceKind != 7 && deviceKind != 8) return {};
  if (bitmap.size() < kVideoBitmapPixelOffset) return {};
  platform::ByteReader reader(bitmap);
  // Width and height are the two 32-bit fields at offsets 18 and 22 of the information header.
  reader.Seek(18);
  const std::int32_t width = reader.I32();
  const std::int32_t height = reader.I32();
  const int scale = deviceKind == 7 ? 1 : 2;
  if (width <= 0 || height <= 0 || width > kVideoFrameWidth / scale ||
      height > kVideoFrameHeight / scale)
    return {};
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // The size check above keeps this difference from wrapping, and the limits checked before keep w
  // * h at most 640 * 480.
  if (bitmap.size() - kVideoBitmapPixelOffset < w * h) return {};

  std::uint32_t palette[256];
  reader.Seek(kPaletteOffset);
  // The palette follows 54 header bytes as 256 four-byte entries, so 54 + 1024 = 1078, the pixel
  // offset; the mask drops the fourth byte of each entry.
  for (std::uint32_t& colour : palette) colour = reader.U32() & 0x00FFFFFF;

  // Every byte 255 to start with, as the instruments' own viewer leaves the unused area.
  std::vector<std::uint32_t> frame(kVideoFramePixels, 0xFFFFFFFFu);
  const auto* source = reinterpret_cast<const std::uint8_t*>(bitmap.data()) +
                       kVideoBitmapPixelOffset;
  for (std::size_t s = 0; s < h; ++s) {
    const std::uint8_t* row = source + s * w;  // bottom row first
    if (scale == 1) {
      std::uint32_t* out = frame.data() + (h - 1 - s) * kVideoFrameWidth;
      for (std::size_t x = 0; x < w; ++x) out[x] = palette[row[x]];
      continue;
    }
    // Kind 8 writes bitmap row s to frame rows d and d - 1. With h = 240, s = 0 fills rows 479 and
    // 478, and s = 239 fills rows 1 and 0. Columns from 2w on are set to kWhite.
    const std::size_t d = 2 * h - 1 - 2 * s;
    std::uint32_t* out = frame.data() + d * kVideoFrameWidth;
    for (std::size_t x = 0; x < w; ++x) out[2 * x] = out[2 * x + 1] = palette[row[x]];
    for (std::size_t x = 2 * w; x < static_cast<std::size_t>(kVideoFrameWidth); ++x)
      out[x] = kWhite;
    std::uint32_t* above = out - kVideoFrameWidth;
    for (std::size_t x = 0; x < static_cast<std::size_t>(kVideoFrameWidth); ++x) above[x] = out[x];
  }
  if (scale == 2)
    for (std::size_t i = 2 * h * kVideoFrameWidth; i < kVideoFramePixels; ++i) frame[i] = kWhite;
  return frame;
}

ParameterQueue VideoFrameParameters(int deviceKind, std::string_view kindName) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32], time[16];
  std::snprintf(date, sizeof date, "%02d.%02d.%4d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
  ParameterQueue parameters;
  parameters.emplace_back("pCreationDate", "", "", date);
  parameters.emplace_back("pCreationTime", "", "", time);
  parameters.emplace_back("pDeviceName", "", "", "Дефектоскоп " + std::string(kindName));
  parameters.emplace_back("pControlType", "", "",
                          deviceKind == 7 ? "ультразвукового контроля" : "вихретокового контроля");
  return parameters;
}
