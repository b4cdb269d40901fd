/*
 * Rasterises a monospaced TrueType font with FreeType into fixed-size monochrome cells, one per
 * Windows-1251 code that has a character. The constructor picks the pixel size and fixes the cell
 * width and baseline. Render turns one code into a bare glyph bitmap, and Font places each such
 * bitmap into its cell at the baseline. The marker codes get shapes drawn by Marker in place of
 * any character. FreeType handles are kept as void* and cast back by Lib and Face, and the
 * destructor frees whichever of them was opened, even after a failed constructor.
 */
#include "tools/screenres/ScreenResFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "platform/TextCodec.h"

namespace screenres {
namespace {

// The header keeps FreeType types out by storing the handles as void*, and these casts turn them
// back.
FT_Library Lib(void* p) { return static_cast<FT_Library>(p); }
FT_Face Face(void* p) { return static_cast<FT_Face>(p); }

// The code point of a Windows-1251 byte; 0 for a byte without a character.
char32_t CodePoint(unsigned char code) {
  // The byte is converted to UTF-8 and decoded by hand. One- to three-byte sequences are decoded,
  // and any other length leaves 0. The replacement character U+FFFD also counts as no character.
  // For example, 0x41 gives "A" and so 0x41.
  const std::string utf8 = platform::Cp1251ToUtf8(std::string(1, static_cast<char>(code)));
  const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
  char32_t cp = 0;
  if (utf8.size() == 1) cp = b[0];
  else if (utf8.size() == 2) cp = (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
  else if (utf8.size() == 3) cp = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
  return cp == 0xFFFD ? 0 : cp;
}

// A marker glyph of the cell: echo markers (triangles down and up), arrows (left and
// right), and a diamond.
FontGlyph Marker(int code, int width, int rows) {
  FontGlyph g;
  g.width = width;
  g.pixels.assign(static_cast<std::size_t>(width * rows), 0);
  // Clips each pixel to the cell, so no shape can write outside the buffer whatever the width and
  // rows.
  auto set = [&](int x, int y) {
    if (x >= 0 && x < width && y >= 0 && y < rows) g.pixels[static_cast<std::size_t>(y * width + x)] = 1;
  };
  // Triangle geometry: for width 8 and rows 16, mid is 4, half is 3 and top is 6. Row i spans x
  // from 4-(3-i) to 4+(3-i), so it is 7 pixels wide at i=0 and 1 pixel wide at i=3. Code 161 puts
  // the wide row first and 162 puts it last.
  const int mid = width / 2;
  const int half = (width - 1) / 2;
  const int top = (rows - (half + 1)) / 2;
  const int centre = rows / 2;
  for (int i = 0; i <= half; ++i) {
    for (int x = mid - (half - i); x <= mid + (half - i); ++x) {
      if (code == 161) set(x, top + i);              // pointing down
      if (code == 162) set(x, top + half - i);       // pointing up
    }
  }
  // Both arrow codes draw a line along the centre row. Pixels above and below it at distance 1 and
  // 2 then form the head, near the left edge for 178 and near the right edge for 179.
  if (code == 178 || code == 179) {
    for (int x = 0; x < width; ++x) set(x, centre);
    for (int i = 1; i <= 2; ++i) {
      const int x = code == 178 ? i : width - 1 - i;
      set(x, centre - i);
      set(x, centre + i);
    }
  }
  // Rows grow from the top and shrink towards the bottom in mirrored pairs, meeting at the centre
  // row with 2*half+1 pixels.
  if (code == 182) {
    for (int i = 0; i <= half; ++i)
      for (int x = mid - i; x <= mid + i; ++x) {
        set(x, centre - half + i);
        set(x, centre + half - i);
      }
  }
  return g;
}

}  // namespace

bool IsMarkerCode(int code) {
  return code == 161 || code == 162 || code == 178 || code == 179 || code == 182;
}

FontRasteriser::FontRasteriser(const std::string& ttfPath, int rows) : rows_(rows) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) {
    error_ = "FreeType does not start";
    return;
  }
  library_ = lib;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, ttfPath.c_str(), 0, &face)) {
    error_ = ttfPath + ": not a font FreeType reads";
    return;
  }
  face_ = face;
  // Sizes are tried from `rows` downwards. The first size whose whole-pixel ascender and descender
  // together fit in `rows` is kept, and sizes FreeType refuses are skipped.
  for (int size = rows; size >= 4; --size) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size))) continue;
    // The metrics are 26.6 fixed point: adding 63 and shifting by 6 rounds up to whole pixels, so
    // 700 gives 11.
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    if (ascender + descender <= rows) {
      baseline_ = ascender;
      // The advance of 'M' gives the cell width for every glyph. If 'M' cannot be loaded, ok_
      // stays false.
      if (FT_Load_Char(face, 'M', FT_LOAD_DEFAULT)) break;
      cellWidth_ = static_cast<int>(face->glyph->advance.x >> 6);
      ok_ = cellWidth_ > 0;
      break;
    }
  }
  // This one message also covers a missing 'M' and a zero advance.
  if (!ok_) error_ = ttfPath + ": no pixel size fits " + std::to_string(rows) + " rows";
}

FontRasteriser::~FontRasteriser() {
  if (face_) FT_Done_Face(Face(face_));
  if (library_) FT_Done_FreeType(Lib(library_));
}

RenderedGlyph FontRasteriser::Render(unsigned char code) const {
  RenderedGlyph out;
  const char32_t cp = CodePoint(code);
  // Control codes, a failed font and codes without a character all give a glyph that is not
  // present.
  if (!ok_ || cp < 0x20 || cp == 0x7F) return out;
  FT_Face face = Face(face_);
  const FT_UInt index = FT_Get_Char_Index(face, cp);
  if (index == 0) return out;
  // The MONO target and MONOCHROME flag make FreeType render one bit per pixel, packed high bit
  // first.
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return out;
  const FT_Bitmap& bm = face->glyph->bitmap;
  out.present = true;
  out.left = face->glyph->bitmap_left;
  out.top = face->glyph->bitmap_top;
  out.width = static_cast<int>(bm.width);
  out.rows = static_cast<int>(bm.rows);
  out.pixels.assign(static_cast<std::size_t>(out.width * out.rows), 0);
  for (int y = 0; y < out.rows; ++y) {
    // Rows are pitch bytes apart, and pitch can exceed width/8. Pixel x is bit 7-x%8 of byte x/8,
    // so x=10 is bit 5 of byte 1.
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<std::size_t>(y * out.width + x)] = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  return out;
}

FontSpec FontRasteriser::Font() const {
  FontSpec font;
  font.height = rows_;
  // Codes with no rendered glyph are left out of the map. The marker codes always get their drawn
  // shape.
  for (int code = 0x20; code <= 0xFF; ++code) {
    if (IsMarkerCode(code)) {
      font.glyphs[code] = Marker(code, cellWidth_, rows_);
      continue;
    }
    const RenderedGlyph r = Render(static_cast<unsigned char>(code));
    if (!r.present) continue;
    FontGlyph g;
    g.width = cellWidth_;
    g.pixels.assign(static_cast<std::size_t>(cellWidth_ * rows_), 0);
    // The bitmap in its cell; what lies outside the cell is cut.
    for (int y = 0; y < r.rows; ++y) {
      for (int x = 0; x < r.width; ++x) {
        // The cell row is baseline minus the glyph's top plus the bitmap row. With baseline 12 and
        // top 9, the first bitmap row lands on cell row 3.
        const int cx = r.left + x, cy = baseline_ - r.top + y;
        if (cx < 0 || cx >= cellWidth_ || cy < 0 || cy >= rows_) continue;
        g.pixels[static_cast<std::size_t>(cy * cellWidth_ + cx)] =
            r.pixels[static_cast<std::size_t>(y * r.width + x)];
      }
    }
    font.glyphs[code] = g;
  }
  return font;
}

}  // namespace screenres
