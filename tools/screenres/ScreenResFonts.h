#pragma once
// The bitmap fonts of the screen resource set, rasterised monochrome with FreeType from
// a monospaced TrueType font: a cell of `rows` rows per Windows-1251 code with a
// character, and the marker glyphs the screens draw (echo markers 161 and 162, direction
// arrows 178 and 179, marker 182).
#include <string>
#include <vector>

#include "tools/screenres/ScreenResFormat.h"

namespace screenres {

// The glyph of one character as FreeType renders it, before it is put into its cell.
struct RenderedGlyph {
  bool present = false;
  int left = 0, top = 0;  // bitmap offset from the pen position and the baseline
  int width = 0, rows = 0;
  std::vector<std::uint8_t> pixels;  // rows x width, top row first, 1 = set
};

class FontRasteriser {
 public:
  // Opens the TrueType file at the largest pixel size whose ascender and descender fit
  // into `rows` rows.
  FontRasteriser(const std::string& ttfPath, int rows);
  ~FontRasteriser();
  FontRasteriser(const FontRasteriser&) = delete;
  FontRasteriser& operator=(const FontRasteriser&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  int Rows() const { return rows_; }
  int CellWidth() const { return cellWidth_; }
  int Baseline() const { return baseline_; }  // row of the baseline from the cell's top

  // The glyph of a Windows-1251 code.
  RenderedGlyph Render(unsigned char code) const;
  // The whole font: every code with a character, the markers drawn.
  FontSpec Font() const;

 private:
  bool ok_ = false;
  std::string error_;
  int rows_ = 0;
  int cellWidth_ = 0;
  int baseline_ = 0;
  void* library_ = nullptr;
  void* face_ = nullptr;
};

// The codes that carry marker glyphs instead of characters.
bool IsMarkerCode(int code);

}  // namespace screenres
