#pragma once
// The two drawing windows of an instrument screen (window 0 the measurement area with its
// scale strip, window 1 the narrow band near the top), their layout, the redraw with the
// screens' callbacks, and the drawing in window coordinates: columns of 2 pixels, levels
// of a 0-255 sample scale. Samples outside 0-255 are clamped.
#include <cstdint>
#include <span>
#include <vector>

#include "decoders/ruvelo/screen/ScreenDraw.h"

using WindowCallback = void (*)(int window);

struct ScreenWindow {
  std::int32_t narrowWidth = 0;
  std::int32_t fullWidth = 0;
  std::int32_t shortHeight = 0;
  std::int32_t fullHeight = 0;
  Rect area;
  Rect strip;  // x0 = -1: no strip
  // Full width and height, narrow and full height, full width and short height, narrow
  // and short.
  std::vector<std::int16_t> grids[4];
  std::uint32_t background = 0;
  std::uint32_t grid = 0;
  std::uint32_t third = 0;
  std::uint32_t highlight = 0;
  std::uint32_t stripColour = 0;
  std::int32_t columns = 0;
  std::int32_t levels = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::vector<std::int16_t>* currentGrid = nullptr;
  WindowCallback draw = nullptr;
  WindowCallback drawBackground = nullptr;
};

enum : std::uint32_t { kLeaveWindow0 = 1, kLeaveWindow1 = 2 };

void scr_init_windows();
void scr_apply_style_and_colours();
void scr_window_layout(int window);
void scr_draw_windows();
void scr_window_narrow(int window);
int scr_window_toggle_height(int mode);
void scr_window_trace(std::span<const std::int32_t> values, std::uint32_t colour);
void scr_window_bars(std::span<const std::int32_t> values, std::uint32_t colour);
std::int32_t scr_window_band(std::span<const std::int32_t> upper,
                             std::span<const std::int32_t> lower, std::uint32_t colour);
void scr_window_box(int a, int b, int c, int d, std::uint32_t colour);
void scr_window_box_px(int a, int b, int c, int d, std::uint32_t colour);
void scr_window_dot(int column, int level, std::uint32_t colour);
void scr_window_mark_span(int first, int last);
void scr_window_tick(float low, float high, float value);
void scr_window_strip_char(int column, unsigned char c, int width);

ScreenWindow& scr_window(int window);
int scr_current_window();
// The upper row of the pixel pair of sample v in the current window.
int scr_level_row(int v);
