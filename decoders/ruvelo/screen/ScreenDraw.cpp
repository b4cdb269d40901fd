/*
 * Draws into the renderer's one frame buffer, Screen().frame, kept row by row so that pixel (x, y)
 * is entry y * kFrameWidth + x. Writes go through Put, Fill or Clip, which drop whatever falls
 * outside the frame. Colours, text style and the line save limit come from the DrawState that the
 * setters change, and they hold until set again. Texts are laid out from the style's spacing and
 * font height, then drawn glyph by glyph, bottom row first, by scr_draw_glyph.
 */
#include "decoders/ruvelo/screen/ScreenDraw.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "decoders/ruvelo/screen/ScreenState.h"

namespace {

bool Inside(int x, int y) { return x >= 0 && x < kFrameWidth && y >= 0 && y < kFrameHeight; }

// No bounds check here: callers test Inside or cut the rectangle with Clip first.
std::uint32_t& At(int x, int y) {
  return Screen().frame[static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x)];
}

void Put(int x, int y, std::uint32_t colour) {
  if (Inside(x, y)) At(x, y) = colour;
}

// The rectangle cut to the frame; false when nothing of it is left.
bool Clip(Rect& r) {
  r.x0 = std::max(r.x0, 0);
  r.y0 = std::max(r.y0, 0);
  r.x1 = std::min(r.x1, kFrameWidth - 1);
  r.y1 = std::min(r.y1, kFrameHeight - 1);
  return r.x0 <= r.x1 && r.y0 <= r.y1;
}

void Fill(Rect r, std::uint32_t colour) {
  if (!Clip(r)) return;
  for (int y = r.y0; y <= r.y1; ++y) std::fill(&At(r.x0, y), &At(r.x1, y) + 1, colour);
}

struct CurrentFont {
  TextStyle style;
  int height = 0;
};

CurrentFont FontOf(int styleNumber) {
  CurrentFont f;
  f.style = scr_style(styleNumber);
  f.height = scr_font_height(f.style.font);
  return f;
}

int Advance(const CurrentFont& f, const Glyph& g) {
  return f.style.before + g.width + f.style.after;
}

}  // namespace

std::uint32_t* scr_frame() { return Screen().frame.data(); }

std::uint32_t scr_pixel(int x, int y) { return Inside(x, y) ? At(x, y) : 0; }

void scr_set_fill_colour(std::uint32_t colour) { Screen().draw.fillColour = colour; }
void scr_set_text_colour(std::uint32_t colour) { Screen().draw.textColour = colour; }
void scr_set_style(int style) { Screen().draw.style = style; }
void scr_set_line_save_limit(int limit) { Screen().draw.lineSaveLimit = limit; }

void scr_fill_rect(const Rect& r) { Fill(r, Screen().draw.fillColour); }
void scr_fill_rect_with(const Rect& r, std::uint32_t colour) { Fill(r, colour); }

// Works in three modes. With no save buffer it only draws. With a buffer and saveFlag 0 it puts
// save[i] back at step i, so it needs the endpoints of the call that saved. Otherwise it stores
// each pixel under the line, draws it, and returns how many it stored (0 in the other modes). That
// buffer needs max(|dx|, |dy|) + 1 entries, fewer once a non-zero limit is met, and the first
// point is always stored.
int scr_draw_line(int x0, int y0, int x1, int y1, std::uint32_t* save, std::uint32_t colour,
                  int saveFlag) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0);
  const int sy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);
  const bool alongY = dy >= dx;
  const int n = alongY ? dy : dx;
  const int shorter = alongY ? dx : dy;
  const int limit = Screen().draw.lineSaveLimit;
  // Each step moves along the longer axis, and along both axes when the error drops below zero.
  // From (0, 0) to (4, 2): n = 4, shorter = 2, and the error starts at 2 and goes 0, -2 (back to
  // 2), 0, -2, giving (0,0), (1,0), (2,1), (3,1), (4,2).
  int error = n / 2;
  int x = x0, y = y0;
  int saved = 0;
  for (int i = 0; i <= n; ++i) {
    if (i > 0) {
      error -= shorter;
      if (error >= 0) {
        (alongY ? y : x) += alongY ? sy : sx;
      } else {
        x += sx;
        y += sy;
        error += n;
      }
    }
    if (!save) {
      Put(x, y, colour);
    } else if (!saveFlag) {
      if (Inside(x, y)) At(x, y) = save[i];
    } else {
      if (i > 0 && limit != 0 && saved >= limit) break;
      save[saved++] = scr_pixel(x, y);
      Put(x, y, colour);
    }
  }
  return saved;
}

// Shifts the clipped rectangle's content by kScrollStep: direction 0 down, 1 up, 2 right, 3 left,
// and any other direction does nothing. Copying starts at the side the content moves towards, so
// each source pixel is read before it is overwritten.
void scr_scroll_rect(const Rect& rect, int direction, std::uint32_t colour) {
  if (direction < 0 || direction > 3) return;
  Rect r = rect;
  if (!Clip(r)) return;
  const int s = kScrollStep;
  Rect vacated = r;
  switch (direction) {
    case 0:  // down
      for (int y = r.y1; y >= r.y0 + s; --y)
        std::copy(&At(r.x0, y - s), &At(r.x1, y - s) + 1, &At(r.x0, y));
      // The vacated band is then filled with colour. A rectangle of rows 0-99 is shorter than the
      // step, so it copies nothing and its band, min(99, 115), is the whole rectangle.
      vacated.y1 = std::min(r.y1, r.y0 + s - 1);
      break;
    case 1:  // up
      for (int y = r.y0; y <= r.y1 - s; ++y)
        std::copy(&At(r.x0, y + s), &At(r.x1, y + s) + 1, &At(r.x0, y));
      vacated.y0 = std::max(r.y0, r.y1 - s + 1);
      break;
    case 2:  // right
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x1; x >= r.x0 + s; --x) At(x, y) = At(x - s, y);
      vacated.x1 = std::min(r.x1, r.x0 + s - 1);
      break;
    case 3:  // left
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1 - s; ++x) At(x, y) = At(x + s, y);
      vacated.x0 = std::max(r.x0, r.x1 - s + 1);
      break;
  }
  Fill(vacated, colour);
}

// A positive v paints column r.x0 + v - 1 of the current row, a 0 moves the row by the value after
// it, and -1 or the end of the list stops. For example, {3, 5, 0, 2, 1, -1} paints (x0+2, y0) and
// (x0+4, y0), then (x0, y0+2).
void scr_paint_runs(const Rect& r, std::span<const std::int16_t> runs, std::uint32_t colour) {
  int row = r.y0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::int16_t v = runs[i];
    if (v == -1) return;
    if (v == 0) {
      if (++i >= runs.size()) return;
      row += runs[i];
      continue;
    }
    Put(r.x0 + v - 1, row, colour);
  }
}

namespace {

// Hands point the four axis points, then, for each step of x, the eight mirror images across the
// axes and diagonals; d tells when y moves one row inward. A point may be handed over more than
// once, and a radius of 0 or less gives none.
template <typename F>
void CirclePoints(const Circle& c, F&& point) {
  if (c.r <= 0) return;
  point(c.cx, c.cy + c.r);
  point(c.cx, c.cy - c.r);
  point(c.cx + c.r, c.cy);
  point(c.cx - c.r, c.cy);
  int x = 0, y = c.r, d = 1 - c.r, step = -2 * c.r;
  while (x < y) {
    if (d >= 0) {
      step += 2;
      y -= 1;
      d += step;
    }
    x += 1;
    d += 2 * x + 1;
    point(c.cx + x, c.cy + y);
    point(c.cx - x, c.cy + y);
    point(c.cx + x, c.cy - y);
    point(c.cx - x, c.cy - y);
    point(c.cx + y, c.cy + x);
    point(c.cx - y, c.cy + x);
    point(c.cx + y, c.cy - x);
    point(c.cx - y, c.cy - x);
  }
}

}  // namespace

void scr_draw_circle(const Circle& c) {
  CirclePoints(c, [&](int x, int y) { Put(x, y, c.colour); });
}

// Fills each outline row between its leftmost and rightmost point in fillColour, except rows cy -
// r and cy + r, then draws the outline over it in c.colour.
void scr_fill_circle(const Circle& c, std::uint32_t fillColour) {
  std::map<int, std::pair<int, int>> rows;  // row -> leftmost, rightmost outline point
  CirclePoints(c, [&](int x, int y) {
    auto [it, added] = rows.try_emplace(y, x, x);
    if (!added) {
      it->second.first = std::min(it->second.first, x);
      it->second.second = std::max(it->second.second, x);
    }
  });
  for (const auto& [y, span] : rows) {
    if (y == c.cy - c.r || y == c.cy + c.r) continue;
    Fill(Rect{span.first, y, span.second, y}, fillColour);
  }
  scr_draw_circle(c);
}

// Sets out to the point at angle degrees on the square whose sides lie r - 1 from the centre. The
// path runs clockwise on screen from the middle of the top side, with one 45-degree sector per k.
// With r = 90 and angle 100: k = 2, t = 10 * 2 = 20, so out = (cx + 89, cy + 20). An angle outside
// [0, 360), or NaN, leaves out unchanged.
void scr_square_point(const Circle& c, Point& out, float angle) {
  if (!(angle >= 0.0f) || !(angle < 360.0f)) return;
  const int k = static_cast<int>(angle) / 45;
  const float t = (angle - 45.0f * static_cast<float>(k)) * static_cast<float>(c.r / 45);
  const int d = static_cast<int>(t);
  const int cx = c.cx, cy = c.cy, r = c.r;
  switch (k) {
    case 0: out = {cx + d, cy - r + 1}; break;
    case 1: out = {cx + r - 1, cy - r + 1 + d}; break;
    case 2: out = {cx + r - 1, cy + d}; break;
    case 3: out = {cx + r - 1 - d, cy + r - 1}; break;
    case 4: out = {cx - d, cy + r - 1}; break;
    case 5: out = {cx - r + 1, cy + r - 1 - d}; break;
    case 6: out = {cx - r + 1, cy - d}; break;
    default: out = {cx - r + 1 + d, cy - r + 1}; break;
  }
}

// Visits a 4-connected chain of cells. Each pass visits the current cell and steps along the
// longer axis; a pass where the error wraps first visits the cell and steps along the shorter
// axis. With dx = 3 and dy = 1 it visits (x, y), (x+1, y), (x+2, y), (x+2, y+1), and the cell
// where the walk ends is not visited.
void scr_walk_line(int x, int y, int dx, int dy, void (*point)(int x, int y, void* context),
                   void* context) {
  const int ax = std::abs(dx), ay = std::abs(dy);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  if (dx < 0) x -= 1;
  const bool alongY = ay > ax;
  const int longer = alongY ? ay : ax, shorter = alongY ? ax : ay;
  // The error wraps exactly `shorter` times over the walk, so that every step of both
  // axes visits a cell of its own: |dx| + |dy| cells in all.
  int error = longer;
  for (int i = 0; i < longer; ++i) {
    error -= shorter;
    if (error <= 0 && shorter > 0) {
      error += longer;
      point(x, y, context);
      (alongY ? x : y) += alongY ? sx : sy;
    }
    point(x, y, context);
    (alongY ? y : x) += alongY ? sy : sx;
  }
}

// Bits are read least significant first and run on from one row to the next without padding. Row 0
// lands on bottomY and later rows go above it. A 3 x 3 glyph uses all of the first byte and bit 0
// of the second.
void scr_draw_glyph(const std::uint8_t* bits, int rows, int columns, int x, int bottomY) {
  if (!bits || rows <= 0 || columns <= 0) return;
  const std::uint32_t colour = Screen().draw.textColour;
  unsigned mask = 1;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      if (*bits & mask) Put(x + col, bottomY - row, colour);
      mask <<= 1;
      if (mask == 0x100) {
        mask = 1;
        ++bits;
      }
    }
  }
}

// Measures only up to the first newline; a glyph with no width adds no spacing either.
int scr_text_width(std::string_view text, int style) {
  const CurrentFont f = FontOf(style);
  int width = 0;
  for (unsigned char c : text) {
    if (c == '\n') break;
    const Glyph g = scr_font_glyph(f.style.font, c);
    if (g.width > 0) width += Advance(f, g);
  }
  return width;
}

int scr_text_height(std::string_view text, int style) {
  if (text.empty()) return 0;
  const CurrentFont f = FontOf(style);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return lines * (f.height + f.style.above + f.style.below);
}

void scr_draw_text(std::string_view text, const Rect& r, int dx, int dy) {
  const CurrentFont f = FontOf(Screen().draw.style);
  const int lineHeight = f.style.above + f.style.below + f.height;
  // Without a line height, the wrap below would keep putting a too-wide glyph on the same line
  // forever.
  if (lineHeight <= 0) return;
  int x = r.x0 + dx;
  int top = r.y0 + dy;
  int bottom = top + f.style.above + f.height - 1;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      x = r.x0;
      top += lineHeight;
      bottom = top + f.style.above + f.height - 1;
      ++i;
      continue;
    }
    if (bottom > r.y1 || top >= kFrameHeight) return;
    const Glyph g = scr_font_glyph(f.style.font, c);
    if (g.width <= 0) {
      ++i;
      continue;
    }
    // Wraps before a glyph that would pass r.x1 and tries the same character again; both this wrap
    // and a newline restart at r.x0, without dx.
    if (x + Advance(f, g) > r.x1 + 1) {
      x = r.x0;
      top += lineHeight;
      bottom = top + f.style.above + f.height - 1;
      continue;
    }
    scr_draw_glyph(g.bits, g.height, g.width, x + f.style.before, bottom);
    x += Advance(f, g);
    ++i;
  }
}

// The bottom row sits at r.y0 + below + height - 1, and when that passes r.y1 the glyph is cut.
// For example, y0 10, y1 20, below 2 and height 14 give a bottom of 25, so at most 11 rows are
// drawn, ending at 18.
void scr_draw_char(unsigned char c, const Rect& r, int dx) {
  const CurrentFont f = FontOf(Screen().draw.style);
  const Glyph g = scr_font_glyph(f.style.font, c);
  if (g.width <= 0) return;
  const int x = r.x0 + std::max(dx, 0);
  if (x + Advance(f, g) > r.x1 + 1) return;
  int rows = g.height;
  int bottom = r.y0 + f.style.below + f.height - 1;
  if (bottom > r.y1) {
    rows = std::min(rows, r.y1 - r.y0 + 1);
    bottom = r.y1 - f.style.below;
  }
  scr_draw_glyph(g.bits, rows, g.width, x + f.style.before, bottom);
}

void scr_draw_text_box(std::string_view text, const Rect& r, unsigned flags) {
  if (flags & kBoxFill) scr_fill_rect(r);
  const int style = Screen().draw.style;
  const int height = scr_text_height(text, style);
  int offset = 0;
  if (flags & kBoxMiddle)
    offset = std::max(0, (r.y1 - r.y0 + 1 - height) / 2);
  else if (flags & kBoxTop)
    offset = 0;
  else if (flags & kBoxBottom)
    offset = std::max(0, r.y1 - r.y0 + 1 - height);
  if (!(flags & (kBoxCentre | kBoxRight))) {
    scr_draw_text(text, r, 0, offset);
    return;
  }
  const CurrentFont f = FontOf(style);
  const int lineHeight = f.height + f.style.above + f.style.below;
  if (lineHeight <= 0) return;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // The spare width shifts each line: all of it for kBoxRight, half for kBoxCentre, and
    // kBoxCentre wins when both are set. In a box 100 wide, a 40-pixel line is shifted 60 or 30; a
    // wider line gets 0.
    int room = r.x1 - r.x0 + 1 - scr_text_width(line, style);
    if (flags & kBoxCentre) room /= 2;
    scr_draw_text(line, r, std::max(room, 0), offset);
    offset += lineHeight;
    if (end == text.size() || r.y0 + offset >= kFrameHeight) break;
    start = end + 1;
  }
}
