#pragma once
// The scan window of the SVK protocol (record type 1539) and of every SPS scan: window 0
// laid out 640 x 360 with a dotted grid and one 320-point trace, the 1539 reader and block
// reader, and the picture of an SVK protocol.
#include <string_view>

#include "decoders/common/DeviceRecord.h"
#include "platform/ByteReader.h"

constexpr std::size_t kSvkTraceBytes = 1280;

void scr_setup_scan_window();
// Asks the next redraw to draw the trace (redraw flag 0x4).
void scr_register_scan_window();
// The scan window set up for the active probe: display mode 1, the probe's zone marked
// (mark 1 when it had no mode) and the screen's set-up asked of the next redraw.
void scr_setup_active_probe_window();
void scr_render_svk();

void scr_read_svk_protocol(const DeviceRecordHeader& header, std::string_view data);
void scr_write_svk_protocol(platform::ByteWriter& out);
// Takes 320 u32 trace values; a block shorter than 1280 bytes reads as padded with zeros.
void scr_read_svk_protocol_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_write_svk_protocol_block(platform::ByteWriter& out);
