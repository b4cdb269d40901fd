/*
 * Lays out the two screen windows kept in the renderer state and draws into them in window units.
 * scr_init_windows fixes their geometry once. scr_window_layout derives a window's edges, its
 * column and level counts and its grid from its width and height, and makes it the current window.
 * Every drawing call works on the current window, which layout, narrow and scr_draw_windows set,
 * so it lands in the window touched last. Samples are clamped to 0-255 and scaled to levels two
 * pixel rows high, in columns two pixels wide.
 */
#include "decoders/ruvelo/screen/ScreenWindows.h"

#include <algorithm>
#include <cmath>

#include "decoders/ruvelo/screen/ScreenState.h"

namespace {

// currentWindow is only ever set to 0 or 1 in this file, so the index stays in the array.
ScreenWindow& Current() { return Screen().windows[static_cast<std::size_t>(Screen().currentWindow)]; }

int Clamp(std::int32_t v) { return std::clamp<std::int32_t>(v, 0, 255); }

// A dot's column from outside input: one past the frame on either side draws what any
// further one would (nothing), and 2 x column stays in range.
int Column(int column) { return std::clamp(column, -kFrameWidth, kFrameWidth); }

// Scales a clamped sample to a level from 0 to levels - 1, then doubles it to pixels. Example with
// height 104 (levels 52): v = 255 gives 255 * 51 / 255 = 51, offset 102; v = 128 gives 6528 / 255
// = 25, offset 50.
int LevelOffset(const ScreenWindow& w, int v) { return 2 * (Clamp(v) * (w.levels - 1) / 255); }

// Spans the column's two pixels, from the upper row of level top to the lower row (row + 1) of
// level bottom.
void FillColumn(const ScreenWindow& w, int column, int top, int bottom, std::uint32_t colour) {
  const int x = w.area.x0 + 2 * column;
  scr_fill_rect_with(Rect{x, scr_level_row(top), x + 1, scr_level_row(bottom) + 1}, colour);
}

// The index is narrow + 2 x lowered, in the order of ScreenWindow::grids. Example: width 426
// against fullWidth 640 at full height gives grids[1].
void PickGrid(ScreenWindow& w) {
  const bool narrow = w.width != w.fullWidth;
  const bool lowered = w.height != w.fullHeight;
  w.currentGrid = &w.grids[(narrow ? 1 : 0) + (lowered ? 2 : 0)];
}

// Rows 32-429 run from the top of window 1 to the bottom of window 0's strip. The fill reaches
// across to this window's right edge.
void ClearScreenPart(const ScreenWindow& w) {
  scr_fill_rect_with(Rect{0, 32, w.area.x1, 429}, w.background);
}

}  // namespace

// Any nonzero number selects window 1.
ScreenWindow& scr_window(int window) { return Screen().windows[window ? 1 : 0]; }
int scr_current_window() { return Screen().currentWindow; }

// Example with area.y1 417: v = 0 gives row 416, so the pair is rows 416-417.
int scr_level_row(int v) {
  const ScreenWindow& w = Current();
  return w.area.y1 - LevelOffset(w, v) - 1;
}

// Runs once, guarded by windowsSetUp. Window 1 has equal short and full heights; its rows 32-135
// hold those 104 rows, and strip x0 = -1 marks it as having no strip, which layout keeps.
void scr_init_windows() {
  RendererState& s = Screen();
  if (s.windowsSetUp) return;
  s.windowsSetUp = true;
  s.windows = {};
  s.windowFlags = 0;
  ScreenWindow& w0 = s.windows[0];
  w0.area.y1 = 417;
  w0.strip.y0 = 418;
  w0.strip.y1 = 429;
  ScreenWindow& w1 = s.windows[1];
  w1.narrowWidth = 426;
  w1.fullWidth = 640;
  w1.shortHeight = 104;
  w1.fullHeight = 104;
  w1.area.y0 = 32;
  w1.area.y1 = 135;
  w1.strip.x0 = -1;
}

// Uses style 19 when more than 19 styles are loaded, else style 0. Run it after the resources are
// loaded; before that the colours come back as 0.
void scr_apply_style_and_colours() {
  RendererState& s = Screen();
  const int style = scr_style_count() > 19 ? 19 : 0;
  const int font = scr_style(style).font;
  const unsigned char codes[3] = {161, 162, 182};
  for (int i = 0; i < 3; ++i) s.markerWidths[static_cast<std::size_t>(i)] = scr_font_glyph(font, codes[i]).width;
  for (ScreenWindow& w : s.windows) {
    w.background = scr_color(1);
    w.grid = scr_color(2);
    w.third = scr_color(12);
  }
  s.windows[0].stripColour = scr_color(12);
}

// The bottom edge y1 stays fixed and the top is derived from it. Example for window 1 at width 640
// and height 104: x1 = x0 + 639, 320 columns, y0 = 135 - 104 + 1 = 32, 52 levels.
void scr_window_layout(int window) {
  ScreenWindow& w = scr_window(window);
  w.area.x1 = w.area.x0 + w.width - 1;
  w.strip.x1 = w.area.x1;
  if (w.strip.x0 != -1) w.strip.x0 = w.area.x0;
  w.area.y0 = w.area.y1 - w.height + 1;
  w.columns = w.width / 2;
  w.levels = w.height / 2;
  PickGrid(w);
  Screen().currentWindow = window ? 1 : 0;
}

// Pass 0 runs each window's background callback before pass 1 runs any draw callback. A window
// whose kLeaveWindow bit is set in windowFlags, or whose callback is null, is skipped. Afterwards
// the current window stays at the last one drawn.
void scr_draw_windows() {
  RendererState& s = Screen();
  for (int pass = 0; pass < 2; ++pass) {
    for (int window = 0; window < 2; ++window) {
      const std::uint32_t leave = window == 0 ? kLeaveWindow0 : kLeaveWindow1;
      ScreenWindow& w = s.windows[static_cast<std::size_t>(window)];
      const WindowCallback callback = pass == 0 ? w.drawBackground : w.draw;
      if ((s.windowFlags & leave) || !callback) continue;
      s.currentWindow = window;
      PickGrid(w);
      callback(window);
    }
  }
}

// The window becomes current and its grid is picked even when it is already narrow. Only a
// full-width window is narrowed, laid out again and cleared.
void scr_window_narrow(int window) {
  ScreenWindow& w = scr_window(window);
  Screen().currentWindow = window ? 1 : 0;
  PickGrid(w);
  if (w.width != w.fullWidth) return;
  w.width = w.narrowWidth;
  scr_window_layout(window);
  ClearScreenPart(w);
}

// Mode 0 acts only at full height and switches to the short height. Mode 1 acts only at the short
// height and switches to the full height. Any other case returns 0 and changes nothing; a change
// returns 1.
int scr_window_toggle_height(int mode) {
  ScreenWindow& w = Current();
  if (!((mode == 0 && w.height == w.fullHeight) || (mode == 1 && w.height == w.shortHeight)))
    return 0;
  ClearScreenPart(w);
  w.height = w.height == w.fullHeight ? w.shortHeight : w.fullHeight;
  w.area.y0 = w.area.y1 - w.height + 1;
  scr_window_layout(Screen().currentWindow);
  return 1;
}

// Each column runs from its own level halfway toward each neighbour, so neighbouring columns join
// into one line. Example: v = 100 with p = 80 and n = 130 gives candidates 200, 180 and 230, so
// top 115 and bottom 90. At the ends the column's own value stands in for the missing neighbour.
void scr_window_trace(std::span<const std::int32_t> values, std::uint32_t colour) {
  const ScreenWindow& w = Current();
  const int columns = std::min<int>(w.columns, static_cast<int>(values.size()));
  for (int i = 0; i < columns; ++i) {
    const int v = Clamp(values[i]);
    const int p = i > 0 ? Clamp(values[i - 1]) : v;
    const int n = i + 1 < columns ? Clamp(values[i + 1]) : v;
    const int top = std::max({2 * v, p + v, n + v}) / 2;
    const int bottom = std::min({2 * v, p + v, n + v}) / 2;
    FillColumn(w, i, top, bottom, colour);
  }
}

// Each bar runs from the value's level down to the window's bottom edge.
void scr_window_bars(std::span<const std::int32_t> values, std::uint32_t colour) {
  const ScreenWindow& w = Current();
  const int columns = std::min<int>(w.columns, static_cast<int>(values.size()));
  for (int i = 0; i < columns; ++i) {
    const int x = w.area.x0 + 2 * i;
    scr_fill_rect_with(Rect{x, scr_level_row(values[i]), x + 1, w.area.y1}, colour);
  }
}

// Fills from the lower curve up to the upper curve, and bridges a gap to a neighbour column
// through the midpoint. Example: u = 100 and lw = 50 with equal neighbours fill levels 50-100; a
// previous lower value of 120 raises f, and so the top, to 110. Returns the last clamped upper
// value, or 0 when there are no columns.
std::int32_t scr_window_band(std::span<const std::int32_t> upper,
                             std::span<const std::int32_t> lower, std::uint32_t colour) {
  const ScreenWindow& w = Current();
  const int columns =
      std::min({w.columns, static_cast<int>(upper.size()), static_cast<int>(lower.size())});
  int u = 0;
  for (int i = 0; i < columns; ++i) {
    u = Clamp(upper[i]);
    const int lw = Clamp(lower[i]);
    const int pu = i > 0 ? Clamp(upper[i - 1]) : u;
    const int pw = i > 0 ? Clamp(lower[i - 1]) : lw;
    const int nu = i + 1 < columns ? Clamp(upper[i + 1]) : u;
    const int nw = i + 1 < columns ? Clamp(lower[i + 1]) : lw;
    const int e = pu < lw ? (pu + lw) / 2 : lw;
    const int f = u < pw ? (pw + u) / 2 : u;
    const int top = f < nw ? (u + nw) / 2 : f;
    const int bottom = nu < e ? (lw + nu) / 2 : e;
    FillColumn(w, i, top, bottom, colour);
  }
  return u;
}

// a and c are columns; b is the upper level and d the lower, both scaled like samples.
void scr_window_box(int a, int b, int c, int d, std::uint32_t colour) {
  const ScreenWindow& w = Current();
  scr_fill_rect_with(Rect{w.area.x0 + 2 * a, scr_level_row(b), w.area.x0 + 2 * c + 1, scr_level_row(d) + 1},
           colour);
}

// Same as scr_window_box, but b and d count unscaled pairs of pixel rows up from the bottom edge.
void scr_window_box_px(int a, int b, int c, int d, std::uint32_t colour) {
  const ScreenWindow& w = Current();
  scr_fill_rect_with(Rect{w.area.x0 + 2 * a, w.area.y1 - 2 * b, w.area.x0 + 2 * c + 1, w.area.y1 - 2 * d},
           colour);
}

// A 2 x 2 dot whose first row is area.y1 minus the level offset.
void scr_window_dot(int column, int level, std::uint32_t colour) {
  const ScreenWindow& w = Current();
  const int x = w.area.x0 + 2 * Column(column);
  const int y = w.area.y1 - LevelOffset(w, level);
  scr_fill_rect_with(Rect{x, y, x + 1, y + 1}, colour);
}

void scr_window_mark_span(int first, int last) {
  const ScreenWindow& w = Current();
  if (first >= w.columns) return;
  // Columns left of the window draw as column -1 does (the fill clips them), without
  // overflowing the pixel arithmetic.
  first = std::max(first, -1);
  // last is kept between -2 and the window's last column.
  last = std::max(std::min(last, w.columns - 1), -2);
  // With a strip, the span is marked in the strip from row strip.y0 + 1. The area itself is
  // highlighted only when its highlight colour differs from its background.
  if (w.strip.x0 != -1)
    scr_fill_rect_with(Rect{w.strip.x0 + 2 * first, w.strip.y0 + 1, w.strip.x0 + 2 * last, w.strip.y0 + 2},
             w.stripColour);
  if (w.highlight != w.background)
    scr_fill_rect_with(Rect{w.area.x0 + 2 * first, w.area.y0, w.area.x0 + 2 * last + 1, w.area.y1},
             w.highlight);
}

// Maps value linearly from low..high onto the area's width, rounding to the nearest pixel.
// Example: low 0, high 10, value 2.5 and width 639 give floor(159.75 + 0.5) = 160. The tick hangs
// 10 rows below the area in COLOR entry 15. When high equals low the call returns, so it never
// divides by zero.
void scr_window_tick(float low, float high, float value) {
  const ScreenWindow& w = Current();
  if (high == low) return;
  const double at = std::floor(static_cast<double>(value - low) / static_cast<double>(high - low) *
                                   (w.area.x1 - w.area.x0) + 0.5);
  if (!(at > -100000.0 && at < 100000.0)) return;  // far outside the frame, or no number
  const int x = w.area.x0 + static_cast<int>(at);
  scr_fill_rect_with(Rect{x, w.area.y1 + 1, x + 1, w.area.y1 + 10}, scr_color(15));
}

// Centres a glyph of the given width on pixel 2 x column of the strip; if it would run past the
// strip's width it is moved back to end there. Example: strip width 640, column 319, width 8 gives
// x = 634; since 640 < 642, x becomes 631. The text colour and style it sets remain in force after
// the call.
void scr_window_strip_char(int column, unsigned char c, int width) {
  const ScreenWindow& w = Current();
  scr_set_text_colour(w.stripColour);
  scr_set_style(scr_style_count() >= 20 ? 19 : 0);
  const int stripWidth = w.strip.x1 - w.strip.x0 + 1;
  // A column outside the strip places the character as the strip's first or last does.
  column = std::clamp(column, 0, std::max(stripWidth, 0));
  int x = std::max(2 * column - width / 2, 0);
  if (stripWidth < x + width) x = stripWidth - 1 - width;
  scr_draw_char(c, w.strip, x);
}
