#pragma once
// The video frame record (record type 8): a screenshot of the instrument's display, one
// 640 x 480 picture stored in the pixel format the device names. The block reader leaves
// it as 32-bit pixels for the record decoder, which takes it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "platform/ByteReader.h"

constexpr std::size_t kVideoPixels = 640 * 480;
// Stored as the frame buffer holds its pixels (B, G, R, 0).
constexpr std::uint32_t kVideoFrameFormat = 0x114;

struct VideoFrame {
  DeviceRecordHeader header;
  std::uint32_t format = 0;
  std::vector<std::uint32_t> screenshot;  // empty: none
};

void scr_read_video_header(const DeviceRecordHeader& header, std::string_view data);
// Converts the pixels the block holds; a short block leaves the rest black. A later
// record's screenshot replaces (and frees) an earlier one.
void scr_read_video_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
// The screenshot, handed over: the renderer keeps none afterwards.
std::vector<std::uint32_t> scr_take_screenshot();

struct RuveloRecordType;
void scr_bind_video_records(std::vector<RuveloRecordType>& rows);
