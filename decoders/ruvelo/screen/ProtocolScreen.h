#pragma once
// The protocol screen: the instrument's A-scan screen as it looked when a protocol was
// saved (window 0 the A-scan, window 1 the beam-path band above it), its pen record, the
// dot grids of its windows, the sample-to-column mappings and the readout line.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/screen/DeviceSettings.h"
#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ScreenWindows.h"
#include "platform/ByteReader.h"

// Redraw request bits of the window flags word.
enum : std::uint32_t { kRequestPen = 0x10000, kRequestAfterDraw = 0x20000 };

// The colour table of the protocol pen.
enum PenColour : int {
  kPenThirdTrace = 0,  // third trace, second radio-frequency pair
  kPenLevel1 = 1,      // gate level line 1; band class 3
  kPenLevel2 = 2,      // gate level line 2; band class 2
  kPenLevel3 = 3,      // gate level line 3; band class 1
  kPenEnvelope = 4,
  kPenTraceWithEnvelope = 5,
  kPenGainZone = 6,
  kPenColours = 7,
};

using PenCallback = void (*)();

// The record through which window 0's screen draws its texts; the screen that sets
// window 0 up points the pen pointer at its own.
struct PenRecord {
  Rect label1;  // the readout rectangle
  Rect label2;
  std::uint32_t textColour = 0;
  std::uint32_t tcgColour = 0;
  PenCallback penCallback = nullptr;
  PenCallback afterDraw = nullptr;
  const std::uint32_t* colours = nullptr;  // the colour table
};

// A text style as the scan strip keeps it.
struct TextStyleRecord {
  std::uint32_t textColour = 0;
  std::uint32_t background = 0;
  int style = 0;
  int lineHeight = 0;
};

// What an A-scan (259) or B-scan (4355) protocol carries besides its settings (the echo
// results and the zone of type 259 go to the settings).
struct ProtocolRecord {
  DeviceRecordHeader header;
  std::array<std::uint8_t, 56> text{};  // code byte and text (layout version 1)
  std::array<std::uint32_t, 3> dgsTableSize{};  // rows, columns, third dimension
  std::uint32_t columnCount = 0;                    // type 4355
  std::uint32_t lastFrame = 0;
  std::int32_t stripZoom = 0;  // stored columns per strip column, less one
};

// The beam-path band, replaced by every band set-up.
struct BandState {
  std::uint32_t gates = 0;  // 0 none, 1 gate 1, 2 gate 2, 3 both
  std::int32_t level = 0;   // 0 to 255
  std::int32_t gate1First = 320, gate1End = 0;
  std::int32_t gate2First = 320, gate2End = 0;
  std::int32_t rows = 0;     // the band window's height less one
  std::int32_t columns = 0;  // half its width
};

// An echo result as the records store it: fourteen 32-bit values.
struct EchoResult;
void scr_read_echo(EchoResult& echo, platform::ByteReader& in);
// Reads the dimensions of the record's DGS probe table (rows, columns, third dimension),
// which the DGS diagram then takes.
void scr_read_dgs_table_size(platform::ByteReader& in);
void scr_write_echo(platform::ByteWriter& out, const EchoResult& echo);

// The strip zoom that fits c stored columns into one page of 290 strip columns.
std::int32_t scr_strip_zoom(std::uint32_t columns);
void scr_read_protocol_a(const DeviceRecordHeader& header, std::string_view data);
void scr_read_protocol_b(const DeviceRecordHeader& header, std::string_view data);
void scr_write_protocol(platform::ByteWriter& out, std::int32_t recordType);
struct RuveloRecordType;
void scr_bind_protocol_records(std::vector<RuveloRecordType>& rows);

struct ProtocolScreenState {
  PenRecord pen;
  std::array<std::uint32_t, kPenColours> colours{};
  const PenRecord* currentPen = nullptr;
  float screenStart = 0;  // µs
  float screenWidth = 0;  // µs
  BandState band;
};

// The four grids of window 0 (also the scan window's and the eddy-current screens') and
// the two of window 1, as pixel run lists; index 0 full width and height, 1 narrow and
// full height, 2 full width and short height, 3 narrow and short.
void scr_set_window0_grids(ScreenWindow& w);
void scr_set_window1_grids(ScreenWindow& w);
// Window 0 at its full size (640 x 360 from column 0; narrow width 426, short height
// 256) with its four grids, laid out and current.
void scr_layout_window0_full();
// Fills window's area and strip in its background colour and paints its current grid.
void scr_clear_window_with_grid(int window);

// The pen pointer (null before a screen set one).
const PenRecord* scr_pen();
void scr_set_pen(const PenRecord* pen);

// Sample-to-column mappings of window 0.
int scr_expanded_sample(int sample);
int scr_narrow_column(int sample);
int scr_sample_column(int sample);  // both, in this order
// The lower trace of a radio-frequency band in a narrow window: 320 values to 213.
void scr_compress_lower_trace(std::span<const std::int32_t, 320> in,
                              std::span<std::int32_t, 213> out);

// Start-up steps: the window binding and the two colour pick-ups.
void scr_bind_protocol_windows();
void scr_protocol_pen_colours();
void scr_protocol_colour_table();

// The beam-path band: its set-up (run by the recomputation when the band bit is set),
// the band window's set-up (0: window 0 takes its short height) and its classes.
void scr_setup_band();
int scr_setup_band_window();
void scr_band_classes(std::span<std::int32_t, 320> classes);

void scr_setup_protocol_screen();
void scr_redraw_protocol_screen();
void scr_render_protocol_frame();
void ApplyTextStyle(TextStyleRecord& record);
