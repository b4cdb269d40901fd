#pragma once
// The screen pictures of the Korvan instruments of device kinds 7 and 8: plain bitmap files
// of one byte a pixel with a 256-colour palette, turned into one 640 x 480 picture frame
// (32-bit 0x00RRGGBB pixels, rows top-down). The viewer window and the report generator
// decode them with this one function.
#include <cstdint>
#include <string_view>
#include <vector>

constexpr int kVideoFrameWidth = 640;
constexpr int kVideoFrameHeight = 480;
constexpr std::size_t kVideoFramePixels =
    static_cast<std::size_t>(kVideoFrameWidth) * kVideoFrameHeight;
// File header, information header and palette before the pixel bytes.
constexpr std::size_t kVideoBitmapPixelOffset = 1078;

// The frame of a bitmap: kind 7 one to one (at most 640 x 480), kind 8 doubled in both
// directions (at most 320 x 240). The width and height of the information header are
// outside input: a size of 0 or less, above the kind's limit, or more pixel bytes than the
// bitmap holds gives no frame (an empty result), as does any other device kind.
std::vector<std::uint32_t> DecodeVideoFrame(std::string_view bitmap, int deviceKind);
