// The two screen windows: layout, the level scale, traces, bars, bands, boxes, spans,
// ticks, strip characters, narrowing, the height toggle and the redraw order.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "decoders/ruvelo/screen/ScreenWindows.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"

namespace {

// Lies outside the palette's 0x00A0xxxx values, so counted pixels come only from the drawing under
// test.
constexpr std::uint32_t kInk = 0x00ABCDEF;

// Both corners are inclusive.
int CountInk(const Rect& r) {
  int n = 0;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) n += scr_pixel(x, y) == kInk;
  return n;
}
int CountAllInk() { return CountInk(Rect{0, 0, kFrameWidth - 1, kFrameHeight - 1}); }

class ScreenWindows : public ::testing::Test {
 protected:
  // Window 0 gets full, narrow and short sizes for the toggles below, and window 1 a 104-row
  // height. Laying window 1 out last leaves it current. Tests call SetUp again to start from a
  // fresh frame.
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
    ScreenWindow& w0 = scr_window(0);
    w0.fullWidth = w0.width = 640;
    w0.narrowWidth = 426;
    w0.fullHeight = w0.height = 300;
    w0.shortHeight = 200;
    scr_window_layout(0);
    ScreenWindow& w1 = scr_window(1);
    w1.width = 640;
    w1.height = 104;
    scr_window_layout(1);  // window 1 is current
  }
  ScreenTestSet t_;
};

TEST_F(ScreenWindows, FirstSetUpLayoutAndColours) {
  const ScreenWindow& w0 = scr_window(0);
  const ScreenWindow& w1 = scr_window(1);
  // The 300 rows of window 0 run from 118 to 417. Its 12-row strip follows at 418-429, and window
  // 1's 104 rows start at 32.
  EXPECT_EQ(w0.area.y1, 417);
  EXPECT_EQ(w0.area.y0, 118);
  EXPECT_EQ(w0.strip.y0, 418);
  EXPECT_EQ(w0.strip.y1, 429);
  EXPECT_EQ(w0.strip.x1, 639);
  EXPECT_EQ(w1.area.y0, 32);
  // Window 1 has no strip. Its 640 pixels make 320 two-pixel columns, and its 104 rows make 52
  // two-row levels.
  EXPECT_EQ(w1.strip.x0, -1);
  EXPECT_EQ(w1.columns, 320);
  EXPECT_EQ(w1.levels, 52);
  EXPECT_EQ(w1.background, 0x00A00001u);
  EXPECT_EQ(w1.grid, 0x00A00002u);
  EXPECT_EQ(w1.third, 0x00A0000Cu);
  EXPECT_EQ(w0.stripColour, 0x00A0000Cu);
  EXPECT_EQ(scr_current_window(), 1);
  EXPECT_EQ(Screen().markerWidths, (std::array<int, 3>{3, 3, 3}));  // style 19's font
  // A second start-up leaves the windows as the screens set them.
  scr_init(0);
  EXPECT_EQ(scr_window(0).fullHeight, 300);
}

TEST_F(ScreenWindows, LevelsMapTo2RowPairsAndClamp) {
  const int y1 = scr_window(1).area.y1;
  struct Case {
    int v, upper;
  } cases[] = {{255, y1 - 103}, {0, y1 - 1}, {300, y1 - 103}, {-5, y1 - 1}, {128, y1 - 2 * (128 * 51 / 255) - 1}};
  for (const Case& c : cases) EXPECT_EQ(scr_level_row(c.v), c.upper) << c.v;
}

TEST_F(ScreenWindows, TracesOfEqualValuesDrawOnePairPerColumn) {
  std::vector<std::int32_t> values(320, 100);
  scr_window_trace(values, kInk);
  const int row = scr_level_row(100);
  // Each column is 2 pixels wide and its pair 2 rows high, so 320 equal values give 4 pixels each,
  // all in rows row to row + 1.
  EXPECT_EQ(CountAllInk(), 320 * 4);
  EXPECT_EQ(CountInk(Rect{0, row, 639, row + 1}), 320 * 4);
}

TEST_F(ScreenWindows, TracesReachHalfwayToTheirNeighbours) {
  std::vector<std::int32_t> values(320, 0);
  values[1] = 255;
  scr_window_trace(values, kInk);
  const int y1 = scr_window(1).area.y1;
  // Column 0: from level 127 down to 0; column 1: from 255 down to 127.
  EXPECT_EQ(CountInk(Rect{0, 0, 1, 479}), 2 * (y1 - scr_level_row(127) + 1));
  EXPECT_EQ(scr_pixel(2, scr_level_row(255)), kInk);
  EXPECT_EQ(scr_pixel(2, scr_level_row(127) + 1), kInk);
  EXPECT_EQ(scr_pixel(2, scr_level_row(127) + 2), 0u);
}

TEST_F(ScreenWindows, BarsBandsBoxesAndDots) {
  std::vector<std::int32_t> values(320, 0);
  values[0] = 255;
  scr_window_bars(values, kInk);
  const int y1 = scr_window(1).area.y1;
  // A bar at 255 fills all 104 rows of its 2 pixels, while a bar at 0 fills only its own pair.
  EXPECT_EQ(CountInk(Rect{0, 0, 1, 479}), 2 * 104);
  EXPECT_EQ(CountInk(Rect{2, 0, 3, 479}), 4);  // level 0: its pair only

  SetUp();
  std::vector<std::int32_t> upper(320, 200), lower(320, 50);
  upper.back() = 210;
  // It returns 210 here, which is both the last and the largest upper value.
  EXPECT_EQ(scr_window_band(upper, lower, kInk), 210);
  EXPECT_EQ(scr_pixel(10, scr_level_row(200)), kInk);
  EXPECT_EQ(scr_pixel(10, scr_level_row(50) + 1), kInk);
  EXPECT_EQ(scr_pixel(10, scr_level_row(50) + 2), 0u);

  SetUp();
  // Columns 2 and 3 are pixels 4 to 7; the box runs from the upper row of level 100 to the lower
  // row of level 50.
  scr_window_box(2, 100, 3, 50, kInk);
  EXPECT_EQ(CountAllInk(), 4 * (scr_level_row(50) + 1 - scr_level_row(100) + 1));
  EXPECT_EQ(scr_pixel(4, scr_level_row(100)), kInk);
  EXPECT_EQ(scr_pixel(7, scr_level_row(50) + 1), kInk);
  scr_window_box_px(10, 3, 10, 1, 0x11);
  EXPECT_EQ(scr_pixel(20, y1 - 6), 0x11u);
  EXPECT_EQ(scr_pixel(21, y1 - 2), 0x11u);
  EXPECT_EQ(scr_pixel(21, y1 - 1), 0u);
  // The dot covers 2 by 2 pixels at x 10-11 and rows y1 to y1 + 1, one row below level 0's pair.
  scr_window_dot(5, 0, 0x22);
  EXPECT_EQ(scr_pixel(10, y1), 0x22u);
  EXPECT_EQ(scr_pixel(11, y1 + 1), 0x22u);
}

TEST_F(ScreenWindows, SpansTicksAndStripCharacters) {
  scr_window_layout(0);
  ScreenWindow& w0 = scr_window(0);
  w0.stripColour = kInk;
  scr_window_mark_span(320, 330);  // first column = columns: nothing
  EXPECT_EQ(CountAllInk(), 0);
  w0.highlight = w0.background;
  scr_window_mark_span(10, 400);  // the last column limited to 319; no highlight
  // The span is drawn on strip rows 419-420, from pixel 20 (column 10) to 638, which is 619 pixels
  // on each row. With the highlight equal to the background, the area above the strip shows
  // nothing new.
  EXPECT_EQ(CountInk(Rect{0, 419, 639, 420}), 2 * (638 - 20 + 1));
  EXPECT_EQ(scr_pixel(20, 117), 0u);
  w0.highlight = 0x33;
  scr_window_mark_span(0, 0);
  // The highlight covers column 0's two pixels over the full area height, from 118 to 417, and no
  // further columns.
  EXPECT_EQ(scr_pixel(1, 118), 0x33u);
  EXPECT_EQ(scr_pixel(1, 417), 0x33u);
  EXPECT_EQ(scr_pixel(2, 300), 0u);

  scr_window_tick(0, 10, 5);
  // Value 5 is halfway between 0 and 10, so the tick lands at x 320 of 640. It is 2 pixels wide
  // and 10 rows high, from 418 to 427.
  EXPECT_EQ(scr_pixel(320, 418), 0x00A0000Fu);  // COLOR 15
  EXPECT_EQ(scr_pixel(321, 427), 0x00A0000Fu);
  EXPECT_EQ(scr_pixel(320, 428), 0u);
  SetUp();
  scr_window_layout(0);
  scr_window_tick(3, 3, 3);  // low equal to high
  scr_window_tick(0, 1, std::numeric_limits<float>::quiet_NaN());
  // Neither call draws: equal bounds leave no range to place the value in, and NaN fails every
  // comparison.
  for (int x = 0; x < kFrameWidth; ++x) ASSERT_EQ(scr_pixel(x, 420), 0u) << x;

  scr_window(0).stripColour = kInk;
  scr_window_strip_char(10, 'A', 3);  // x = 20 - 1 = 19; style 19: rows 419-423
  // The glyph fills every pixel of its 3-by-5 cell, and nothing else is drawn.
  EXPECT_EQ(CountInk(Rect{19, 419, 21, 423}), 15);
  EXPECT_EQ(CountAllInk(), 15);
  scr_window_strip_char(400, 'A', 3);  // past the strip's end: 640 - 1 - 3
  EXPECT_EQ(CountInk(Rect{636, 419, 638, 423}), 15);
}

// A dot's column from a record may lie anywhere in the int range: it draws nothing, without
// overflow.
TEST_F(ScreenWindows, DotsFarOutsideTheWindowDrawNothing) {
  scr_window_layout(0);
  // Both extremes must be rejected before any column-to-pixel doubling, which would overflow an
  // int.
  scr_window_dot(std::numeric_limits<int>::min(), 0, kInk);
  scr_window_dot(std::numeric_limits<int>::max(), 0, kInk);
  EXPECT_EQ(CountAllInk(), 0);
}

TEST_F(ScreenWindows, SpansAndStripCharactersFarOutsideTheWindow) {
  scr_window_layout(0);
  ScreenWindow& w0 = scr_window(0);
  w0.stripColour = kInk;
  w0.highlight = w0.background;
  const int lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
  scr_window_mark_span(lowest, 5);  // as from column -1: pixels 0 to 10
  EXPECT_EQ(CountInk(Rect{0, 419, 639, 420}), 2 * 11);
  scr_window_mark_span(lowest, lowest);  // nothing in the window
  EXPECT_EQ(CountAllInk(), 2 * 11);
  SetUp();
  scr_window_layout(0);
  scr_window(0).stripColour = kInk;
  scr_window_strip_char(highest, 'A', 3);  // as past the strip's end
  EXPECT_EQ(CountInk(Rect{636, 419, 638, 423}), 15);
  scr_window_strip_char(lowest, 'A', 3);  // as at column 0
  EXPECT_EQ(CountInk(Rect{0, 419, 2, 423}), 15);
}

TEST_F(ScreenWindows, TheHeightToggleSwitchesOnlyFromTheMatchingHeight) {
  ScreenWindow& w0 = scr_window(0);
  scr_window_layout(0);
  // Asking for the height already in use returns 0 and neither resizes nor clears.
  EXPECT_EQ(scr_window_toggle_height(1), 0);  // already full height
  EXPECT_EQ(w0.height, 300);
  EXPECT_EQ(scr_pixel(0, 32), 0u);
  EXPECT_EQ(scr_window_toggle_height(0), 1);
  EXPECT_EQ(w0.height, 200);
  // The short 200 rows end at 417 as before, so they start at 218 and make 100 levels, using grid
  // 2. The clear runs from row 32 to 429 in the background colour, and row 430 is untouched.
  EXPECT_EQ(w0.area.y0, 218);
  EXPECT_EQ(w0.levels, 100);
  EXPECT_EQ(w0.currentGrid, &w0.grids[2]);
  EXPECT_EQ(scr_pixel(0, 32), w0.background);
  EXPECT_EQ(scr_pixel(639, 429), w0.background);
  EXPECT_EQ(scr_pixel(0, 430), 0u);
  EXPECT_EQ(scr_window_toggle_height(0), 0);
  EXPECT_EQ(scr_window_toggle_height(1), 1);
  EXPECT_EQ(w0.height, 300);
}

TEST_F(ScreenWindows, NarrowingSwitchesToTheNarrowWidthAndClears) {
  ScreenWindow& w0 = scr_window(0);
  scr_window_narrow(0);
  // The narrow 426 pixels make 213 columns and select grid 1. Only x 0-425 is cleared.
  EXPECT_EQ(w0.width, 426);
  EXPECT_EQ(w0.area.x1, 425);
  EXPECT_EQ(w0.columns, 213);
  EXPECT_EQ(w0.currentGrid, &w0.grids[1]);
  EXPECT_EQ(scr_pixel(425, 429), w0.background);
  EXPECT_EQ(scr_pixel(426, 429), 0u);
}

// Global because the callbacks are captureless lambdas.
std::vector<std::string> g_calls;

TEST_F(ScreenWindows, RedrawRunsBackgroundsThenContentsAndLeavesFlaggedWindows) {
  for (int i = 0; i < 2; ++i) {
    // Each entry records the callback kind, its window index and the window current at the call.
    // "b00" therefore shows window 0 was made current before its own callback.
    scr_window(i).drawBackground = [](int w) { g_calls.push_back("b" + std::to_string(w) + std::to_string(scr_current_window())); };
    scr_window(i).draw = [](int w) { g_calls.push_back("d" + std::to_string(w) + std::to_string(scr_current_window())); };
  }
  g_calls.clear();
  scr_draw_windows();
  // Both backgrounds run first, then both contents, each in window order.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"b00", "b11", "d00", "d11"}));
  g_calls.clear();
  // A leave flag skips both callbacks of that window.
  Screen().windowFlags = kLeaveWindow0;
  scr_draw_windows();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"b11", "d11"}));
  g_calls.clear();
  Screen().windowFlags = kLeaveWindow0 | kLeaveWindow1;
  // With both windows left, no callback runs, even though window 0's draw is now null.
  scr_window(0).draw = nullptr;
  scr_draw_windows();
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
