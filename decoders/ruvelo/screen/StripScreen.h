#pragma once
// The scan strip of B-scan and TOFD protocols: the stored A-scans as a ring of 5800
// columns, laid out in window 0 as 2-pixel strip columns (z + 1 stored columns merged into
// each), with a depth scale on the left and position labels above window 1; detected
// signals coloured by the three level curves, radio-frequency signals in 64 greys. Rows
// past window 0's area are not drawn; ring indices wrap at 5800 and never pass the stored
// column count.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ZeroedBuffer.h"

constexpr int kStripRing = 5800;
constexpr std::size_t kStripEntryBytes = 644;  // 320 samples of 16 bits, a 32-bit coordinate
constexpr int kStripPageColumns = 290;
constexpr int kStripNarrowPage = 183;
constexpr std::uint32_t kStripMarked = 0x80000000u;

// Strip options.
enum : std::uint32_t {
  kStripCoordinates = 0x1,
  kStripTofdLayout = 0x2,
  kStripArcs = 0x8,
};
// Redraw bits of both strips.
enum : std::uint32_t {
  kStripNewColumn = 0x2,
  kStripBackground = 0x4,
  kStripCursor = 0x8,
  kStripArcBit = 0x10,
  kStripAll = 31,
};
// Flags word C.
constexpr std::uint32_t kFlagStripPage = 0x400;
constexpr std::uint32_t kFlagStripScreen = 0x200;

struct StripState {
  ZeroedVector<std::uint8_t> store = ZeroedVector<std::uint8_t>(kStripRing * kStripEntryBytes);
  std::int32_t currentColumn = 0;  // ring index
  std::int32_t pageBase = 0;
  std::int32_t columnInPage = 0;
  std::int32_t pageWidth = kStripPageColumns;
  std::uint32_t redraw = 0;
  std::int32_t thresholdLevel = 0;
  std::uint32_t markerColour = 0;
  std::int32_t cursorHeight = 0;
  std::int32_t origin = 0;  // the row of sample 0
  std::int32_t lastColumns = 0;
  // The pen's colours as the strip takes them: the text and the four level entries.
  std::uint32_t textColour = 0;
  std::array<std::uint32_t, 5> levelColours{};
  // The TOFD strip.
  bool tofd = false;
  std::uint32_t tofdRedraw = 0;
  std::int32_t tofdOrigin = 0;
  std::int32_t tofdPageStart = 0;
  std::uint32_t arcColour = 0;
  std::array<std::int32_t, 320> grey{};
  // Label rectangles above window 1.
  Rect labels;
  Rect labelsUpper;
};

int scr_setup_strip_screen(bool wide, bool tall);
void scr_reset_strip();
void scr_reset_strip_paging();
void scr_setup_strip_paging();
// The stored column count from a record, clamped to the ring, and the zoom that fits it
// into one page of 290 strip columns (scr_strip_zoom).
void scr_set_strip_columns(std::uint32_t count);
// Copies a column store block from ring entry 0 on; never past the ring.
void scr_fill_strip_store(std::string_view bytes);
// The coordinate of ring entry a (a taken modulo the ring).
std::uint32_t scr_strip_coordinate(std::int64_t entry);
// Depth (mm) of a TOFD time t (µs), -1 before the time origin; the time itself in the T
// unit of the YRT selection.
float scr_tofd_depth(float time);

// The three position labels above window 1: the left, centre and right texts.
std::array<std::string, 3> scr_strip_position_texts();

// The callbacks, for the windows and the tests.
void scr_strip_background(int window);
void scr_strip_draw(int window);
void scr_strip_depth_scale();
void scr_tofd_background(int window);
void scr_tofd_draw(int window);
void scr_tofd_depth_scale();
