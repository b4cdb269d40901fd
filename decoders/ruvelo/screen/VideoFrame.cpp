/*
 * Handles record type 8, a display screenshot. The header gives a pixel format, the block is
 * converted into 640 x 480 32-bit pixels in Screen().video, and scr_take_screenshot hands them out
 * and leaves the frame empty.
 */
#include "decoders/ruvelo/screen/VideoFrame.h"

#include <algorithm>

#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenResources.h"
#include "decoders/ruvelo/screen/ScreenState.h"

void scr_read_video_header(const DeviceRecordHeader& header, std::string_view data) {
  VideoFrame& v = Screen().video;
  v.header = header;
  platform::ByteReader in(data);
  v.format = in.U32();
}

void scr_read_video_block(const DeviceRecordHeader&, const DeviceRecordBlock& block) {
  VideoFrame& v = Screen().video;
  v.screenshot.assign(kVideoPixels, 0);
  // Bytes per pixel come from the low four bits of the format. For 0x114 that is 4, so a
  // 400,000-byte block fills 100,000 pixels and the rest stay 0. A zero nibble converts nothing,
  // but the cleared buffer still replaces the earlier screenshot.
  const std::size_t bytes = v.format & 0xF;
  if (bytes == 0) return;
  const std::size_t count = std::min(kVideoPixels, block.bytes.size() / bytes);
  scr_convert_colors(v.screenshot.data(), v.format, block.bytes.data(), count);
}

std::vector<std::uint32_t> scr_take_screenshot() {
  std::vector<std::uint32_t> shot = std::move(Screen().video.screenshot);
  // A moved-from vector is only guaranteed valid; clear makes the frame reliably empty.
  Screen().video.screenshot.clear();
  return shot;
}

void scr_bind_video_records(std::vector<RuveloRecordType>& rows) {
  RuveloRecordType* row = nullptr;
  for (RuveloRecordType& r : rows)
    if (r.recordType == 8) row = &r;
  if (!row) return;
  row->readHeaderAndData = scr_read_video_header;
  row->readBlock = scr_read_video_block;
  row->writeHeaderAndData = [](platform::ByteWriter& out) { out.U32(Screen().video.format); };
  // The screenshot in the frame's own format (0x114), four bytes a pixel.
  row->writeBlock = [](platform::ByteWriter& out, int) {
    for (std::uint32_t p : Screen().video.screenshot) out.U32(p);
  };
}
