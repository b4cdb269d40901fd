/*
 * Repacks one 640 x 480 frame of 32-bit pixels into the R, G, B byte order that libharu reads as a
 * raw image.
 */
#include "writers/pdf/PdfImage.h"

#include "writers/pdf/PdfCreator.h"

namespace pagrix {

std::string FrameToRgb(const unsigned char* frame) {
  constexpr std::size_t kPixels = std::size_t(kFrameWidth) * kFrameHeight;
  // Three bytes per pixel, the unused high byte dropped: 921600 bytes.
  std::string rgb(kPixels * 3, '\0');
  char* out = rgb.data();
  // 0x00RRGGBB little-endian is B, G, R, 0 in memory.
  for (std::size_t i = 0; i < kPixels; ++i, frame += 4, out += 3) {
    out[0] = static_cast<char>(frame[2]);
    out[1] = static_cast<char>(frame[1]);
    out[2] = static_cast<char>(frame[0]);
  }
  return rgb;
}

}  // namespace pagrix
