#pragma once
// The frame buffer (one DefectImage: 640 x 480 pixels of 0x00RRGGBB, rows from the top)
// and the drawing primitives of every screen: rectangles, lines that can save what lies
// under them, scrolling, pixel run lists, circles and discs, the square path, the
// 4-connected walk, glyphs and texts in the styles of the resource files. Every primitive
// clips to the frame.
#include <cstdint>
#include <span>
#include <string_view>

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr std::size_t kFramePixels = static_cast<std::size_t>(kFrameWidth) * kFrameHeight;
constexpr std::size_t kFrameBytes = kFramePixels * 4;  // 1,228,800
constexpr int kScrollStep = 116;

// Both corners inclusive.
struct Rect {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Circle {
  std::int32_t cx = 0, cy = 0, r = 0;
  std::uint32_t colour = 0;
};

struct Point {
  std::int32_t x = 0, y = 0;
};

struct DrawState {
  std::uint32_t fillColour = 0;
  std::uint32_t textColour = 0;
  int style = 0;
  int lineSaveLimit = 0;  // 0: no limit
};

// Text box alignment flags.
enum : unsigned {
  kBoxRight = 0x02,
  kBoxCentre = 0x04,
  kBoxTop = 0x10,
  kBoxBottom = 0x20,
  kBoxMiddle = 0x40,
  kBoxFill = 0x100,
};

// The pixel at (x, y) of the frame buffer; 0 outside it.
std::uint32_t scr_pixel(int x, int y);
std::uint32_t* scr_frame();

void scr_fill_rect(const Rect& r);
// Fills in a colour of its own; the fill colour stays as it was.
void scr_fill_rect_with(const Rect& r, std::uint32_t colour);
int scr_draw_line(int x0, int y0, int x1, int y1, std::uint32_t* save, std::uint32_t colour,
                  int saveFlag);
void scr_scroll_rect(const Rect& r, int direction, std::uint32_t colour);
void scr_paint_runs(const Rect& r, std::span<const std::int16_t> runs, std::uint32_t colour);
void scr_draw_circle(const Circle& c);
void scr_fill_circle(const Circle& c, std::uint32_t fillColour);
void scr_square_point(const Circle& c, Point& out, float angle);
void scr_walk_line(int x, int y, int dx, int dy, void (*point)(int x, int y, void* context),
                   void* context);
void scr_draw_glyph(const std::uint8_t* bits, int rows, int columns, int x, int bottomY);
int scr_text_width(std::string_view text, int style);
int scr_text_height(std::string_view text, int style);
void scr_draw_text(std::string_view text, const Rect& r, int dx, int dy);
void scr_draw_char(unsigned char c, const Rect& r, int dx);
void scr_draw_text_box(std::string_view text, const Rect& r, unsigned flags);

// Drawing state setters.
void scr_set_fill_colour(std::uint32_t colour);
void scr_set_text_colour(std::uint32_t colour);
void scr_set_style(int style);
void scr_set_line_save_limit(int limit);
