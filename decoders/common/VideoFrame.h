#pragma once
// The screen pictures of the Korvan instruments of device kinds 7 and 8: plain bitmap files
// of one byte a pixel with a 256-colour palette, turned into one 640 x 480 picture frame
// (32-bit 0x00RRGGBB pixels, rows top-down). The viewer window and the report generator
// decode them with this one function.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/ParameterStream.h"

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

// The four parameters a video frame record shows, each with empty caption and unit:
// "pCreationDate" (today, "dd.mm.yyyy"), "pCreationTime" (now, "hh:mm"), "pDeviceName"
// ("Дефектоскоп " and the kind's name) and "pControlType" (ultrasonic for kind 7, eddy
// current for kind 8).
ParameterQueue VideoFrameParameters(int deviceKind, std::string_view kindName);
