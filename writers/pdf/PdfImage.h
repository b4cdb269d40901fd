#pragma once
// The pixels of one picture frame as libharu takes them raw: 24-bit RGB, rows top-down.
// libharu copies them into the image's stream and compresses them once, when the
// document is saved.
#include <string>

namespace pagrix {

// The frame (kFrameBytes of 0x00RRGGBB pixels, rows top-down) as R, G, B bytes.
std::string FrameToRgb(const unsigned char* frame);

}  // namespace pagrix
