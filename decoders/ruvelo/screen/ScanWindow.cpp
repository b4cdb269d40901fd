/*
 * Draws the scan window and reads and writes the SVK protocol record 1539. scr_setup_scan_window
 * lays out window 0 and, in display mode 1, installs Grid and Trace as its background and draw
 * callbacks. Both callbacks act only while the redraw flag kScannerRedrawTrace is set, and Trace
 * clears that flag after drawing. The SVK readers fill the scanner state and the 320-value trace.
 * The block reader then restores the active zone from the description.
 */
#include "decoders/ruvelo/screen/ScanWindow.h"

#include <algorithm>
#include <cstring>

#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScanRecords.h"
#include "decoders/ruvelo/screen/ScannerZones.h"
#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// The plot of the scan window, in frame pixels.
constexpr int kTop = 116, kBottom = 308, kLeft = 10, kRight = 630;

// Draws only for window 0 while a trace redraw is pending. Trace clears the flag, so a background
// pass run after it would skip the grid.
void Grid(int window) {
  if (window != 0 || !(Screen().scanner.redraw & kScannerRedrawTrace)) return;
  scr_fill_rect_with(Rect{0, 0, 639, 429}, scr_window(0).background);
  // An 11 × 9 grid of single dots, 62 pixels apart across and 24 down, from (10, 116) to (630,
  // 308).
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 8; ++j) {
      const int x = kLeft + i * ((kRight - kLeft) / 10), y = kTop + j * ((kBottom - kTop) / 8);
      scr_fill_rect_with(Rect{x, y, x, y}, 0);
    }
  scr_fill_rect_with(Rect{kLeft, kBottom, kRight, kBottom}, 0);
  // The centre line is at row 116 + 96 = 212, drawn in colour 141.
  const int middle = kTop + (kBottom - kTop) / 2;
  scr_fill_rect_with(Rect{kLeft, middle, kRight, middle}, scr_color(141));
}

// Sets a single pixel to colour 0. It serves as the per-point callback of scr_walk_line.
void PaintCell(int x, int y, void*) { scr_fill_rect_with(Rect{x, y, x, y}, 0); }

// Maps a trace value to a row, with 248 units filling the 192 rows. A value of 0 gives 308, 124
// gives about 212 and 248 gives 116. Values outside that range are clamped to the plot.
int TraceRow(std::int32_t value, float k) {
  const float y = static_cast<float>(kBottom) - static_cast<float>(value) * k;
  return std::clamp(scr_to_int(y), kTop, kBottom);
}

void Trace(int window) {
  ScannerState& scanner = Screen().scanner;
  if (window != 0 || !(scanner.redraw & kScannerRedrawTrace)) return;
  const auto& trace = Screen().scans.trace;
  const float k = static_cast<float>(kBottom - kTop) / 248.0f;
  // Joins the 320 values with 319 line segments. Each segment starts where the previous one ended.
  int px = kLeft, py = TraceRow(trace[0], k);
  for (int i = 1; i < kScanWindow; ++i) {
    // Spreads the points over 620 pixels, so i = 319 lands at x = 630.
    const float fx = static_cast<float>(kLeft) + static_cast<float>(i * (kRight - kLeft)) / 319.0f;
    const int x = std::clamp(scr_to_int(fx), kLeft, kRight);
    const int y = TraceRow(trace[static_cast<std::size_t>(i)], k);
    scr_walk_line(px, py, x - px, y - py, PaintCell, nullptr);
    px = x, py = y;
  }
  // Clearing the flag means the trace is drawn once for each scr_register_scan_window.
  scanner.redraw &= ~kScannerRedrawTrace;
}

}  // namespace

void scr_setup_scan_window() {
  RendererState& s = Screen();
  // Fills the whole frame with colour 18 before window 0 is laid out.
  scr_fill_rect_with(Rect{0, 0, kFrameWidth - 1, kFrameHeight - 1}, scr_color(18));
  s.currentWindow = 0;
  ScreenWindow& w = s.windows[0];
  // The callbacks are cleared first, so any mode other than 1 leaves window 0 with nothing to
  // draw.
  w.draw = nullptr;
  w.drawBackground = nullptr;
  s.protocol.pen.penCallback = nullptr;
  s.protocol.pen.afterDraw = nullptr;
  if (s.scans.displayMode == 1) {
    w.draw = Trace;
    w.drawBackground = Grid;
  }
  s.scans.penColour = scr_color(12);
  scr_layout_window0_full();
}

void scr_register_scan_window() { Screen().scanner.redraw |= kScannerRedrawTrace; }

void scr_setup_active_probe_window() {
  ScannerState& scanner = Screen().scanner;
  // The display mode must be set before scr_setup_scan_window, which installs the callbacks only
  // in mode 1.
  Screen().scans.displayMode = 1;
  const int i = scr_active_probe_index();
  ScannerZone& zone = scanner.zones[static_cast<std::size_t>(i)];
  if (zone.mode == 0) zone.mode = kZoneMark1;
  // Passes only the low byte of the mode, which is the byte that scr_set_active_probe stores.
  scr_set_active_probe(i, static_cast<std::uint8_t>(zone.mode & 0xFF));
  scanner.redraw |= kScannerScreenSetUp;
  scr_setup_scan_window();
}

void scr_render_svk() {
  // The order matters: set up window 0, ask for the trace, then draw.
  scr_setup_active_probe_window();
  scr_register_scan_window();
  scr_draw_windows();
}

// ---------------------------------------------------------------- the 1539 record

void scr_read_svk_protocol(const DeviceRecordHeader& header, std::string_view data) {
  ScannerState& s = Screen().scanner;
  s.header = header;
  const auto version = static_cast<std::int32_t>(header.layoutVersion);
  ByteReader in(data);
  // Version 0 of the record has no settings form.
  if (version >= 1) scr_read_svk_form(in, version);
  scr_read_scan_protocol_info(in, version, ScanProtocol::Svk);
  // Only version 0 takes the zone count from the description, because later versions set it in the
  // form.
  if (version == 0) s.zoneCount = s.info.ZoneCount();
  s.configCount = 1;
  // The SVK protocol has one configuration, numbered as in its scanner description.
  s.configs[0].number = s.info.ConfigNumber();
  s.configs[0].info.SetConfigNumber(s.info.ConfigNumber());
}

void scr_write_svk_protocol(ByteWriter& out) {
  const auto version = static_cast<std::int32_t>(Screen().scanner.header.layoutVersion);
  // Mirrors the reader: the form is written only from version 1 on, then the shared protocol part.
  if (version >= 1) scr_write_svk_form(out, version);
  scr_write_scan_protocol_info(out, version, ScanProtocol::Svk);
}

void scr_read_svk_protocol_block(const DeviceRecordHeader&, const DeviceRecordBlock& block) {
  // The zeroed local buffer makes a short block leave zeros in the rest of the trace instead of
  // the previous values.
  std::uint8_t bytes[kSvkTraceBytes] = {};
  std::memcpy(bytes, block.bytes.data(), std::min(block.bytes.size(), kSvkTraceBytes));
  std::memcpy(Screen().scans.trace.data(), bytes, kSvkTraceBytes);
  // The active zone is then restored from the description's active-zone byte.
  scr_restore_active_zone();
}

void scr_write_svk_protocol_block(ByteWriter& out) {
  out.Bytes(Screen().scans.trace.data(), kSvkTraceBytes);
}
