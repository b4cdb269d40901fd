#include "writers/pdf/PdfImage.h"

#include <cstring>

#include "platform/ByteReader.h"
#include "writers/pdf/PdfCreator.h"

namespace pagrix {

ImageHolder::~ImageHolder() {
  if (bitmap24) FreeImage_Unload(bitmap24);
  if (bitmap32) FreeImage_Unload(bitmap32);
  if (pngStream) FreeImage_CloseMemory(pngStream);
  if (bmpStream) FreeImage_CloseMemory(bmpStream);
}

std::string FrameToBmp(const unsigned char* frame) {
  constexpr std::uint32_t kHeaderBytes = 54;
  platform::ByteWriter out;
  out.Bytes("BM", 2)
      .U32(kHeaderBytes + std::uint32_t(kFrameBytes))
      .U16(0)
      .U16(0)
      .U32(kHeaderBytes)
      .U32(40)
      .I32(kFrameWidth)
      .I32(kFrameHeight)
      .U16(1)
      .U16(32)
      .U32(0)  // no compression
      .U32(std::uint32_t(kFrameBytes))
      .Zeros(16);
  std::string bmp = out.Take();
  bmp.resize(kHeaderBytes + kFrameBytes);
  // Row r of the bitmap (bottom-up) is frame row 479 - r; 0x00RRGGBB little-endian is
  // already the B, G, R, 0 byte order of a 32-bit BMP.
  const std::size_t rowBytes = std::size_t(kFrameWidth) * 4;
  for (int r = 0; r < kFrameHeight; ++r)
    std::memcpy(bmp.data() + kHeaderBytes + r * rowBytes,
                frame + std::size_t(kFrameHeight - 1 - r) * rowBytes, rowBytes);
  return bmp;
}

bool ImageHolder::Convert(const unsigned char* frame) {
  bmp = FrameToBmp(frame);
  bmpStream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bmp.data()), DWORD(bmp.size()));
  if (!bmpStream) return false;
  bitmap32 = FreeImage_LoadFromMemory(FIF_BMP, bmpStream, 0);
  if (!bitmap32) return false;
  bitmap24 = FreeImage_ConvertTo24Bits(bitmap32);
  FreeImage_Unload(bitmap32);
  bitmap32 = nullptr;
  if (!bitmap24) return false;
  pngStream = FreeImage_OpenMemory();
  // libharu unpacks the PNG again at once: the fastest compression serves best.
  if (!pngStream || !FreeImage_SaveToMemory(FIF_PNG, bitmap24, pngStream, PNG_Z_BEST_SPEED))
    return false;
  if (!FreeImage_AcquireMemory(pngStream, &png, &pngSize) || !png || pngSize == 0) return false;
  return true;
}

}  // namespace pagrix
