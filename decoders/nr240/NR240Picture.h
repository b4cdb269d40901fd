#pragma once
// The screen picture of an NR240 protocol: an 8-bit BMP file behind the record text,
// turned into one DefectImage frame. Each picture pixel becomes two by two frame pixels,
// the top 20 picture rows are left out, and five palette entries are forced to black or
// white.
#include <cstddef>
#include <cstdint>
#include <span>

constexpr int kNR240FrameWidth = 640;
constexpr int kNR240FrameHeight = 480;
constexpr std::size_t kNR240FramePixels =
    static_cast<std::size_t>(kNR240FrameWidth) * kNR240FrameHeight;
// Where the pixel indices start: the palette is taken to have 256 entries.
constexpr std::size_t kNR240PixelOffset = 1078;
// Picture rows that are never shown.
constexpr int kNR240HiddenRows = 20;
constexpr std::uint32_t kNR240White = 0x00FFFFFF;

// Fills the frame (kNR240FramePixels pixels, u32 0x00RRGGBB as the palette gives them) from
// the BMP bytes. Frame pixel (x, y) shows picture pixel (x / 2, 20 + y / 2) counted from
// the top-left corner; what no picture pixel covers is white. A picture wider than 320 or
// taller than 260 pixels is cut to the frame; a BMP whose pixels are not all there (1078 +
// W x (H - 20) bytes), a height of 20 or less (or negative) and a width of 0 or less give
// an all-white frame. Nothing is read outside bmp.
void ConvertPicture(std::span<const std::uint8_t> bmp, std::uint32_t* frame);
