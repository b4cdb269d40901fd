#pragma once
// Conversion of one picture frame to PNG through FreeImage: the frame becomes a 32-bit BMP
// in memory, FreeImage loads it, converts it to 24 bits and writes it as PNG into a memory
// stream, whose bytes libharu loads as the PDF image.
#include <FreeImage.h>

#include <cstddef>
#include <string>

namespace pagrix {

struct ImageHolder {
  ImageHolder() = default;
  ~ImageHolder();
  ImageHolder(const ImageHolder&) = delete;
  ImageHolder& operator=(const ImageHolder&) = delete;

  // Converts the frame (kFrameBytes of 0x00RRGGBB pixels, rows top-down). False when
  // FreeImage cannot read the BMP or write the PNG; png then stays empty.
  bool Convert(const unsigned char* frame);

  FIMEMORY* pngStream = nullptr;
  FIMEMORY* bmpStream = nullptr;
  FIBITMAP* bitmap32 = nullptr;
  FIBITMAP* bitmap24 = nullptr;
  BYTE* png = nullptr;  // inside pngStream
  DWORD pngSize = 0;
  std::string bmp;
};

// The BMP file of a frame: 54 header bytes, then the rows bottom-up.
std::string FrameToBmp(const unsigned char* frame);

}  // namespace pagrix
