#pragma once
// Tables of the report. A table arrives as one TableBlock (little-endian, no padding):
//   i16 rows R (the title row included), i16 columns C,
//   R x C cells row after row, each a u16 byte count n and n bytes of UTF-8 text.
// The buffer may end with zero bytes after the last cell.
#include <hpdf.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pagrix {

// The cells of a TableBlock in reading order. A block that ends inside a cell yields the
// cells before it, so the count tells the caller that the block was short.
struct TableBlockData {
  int rows = 0;
  int columns = 0;
  std::vector<std::string> texts;
};
TableBlockData ReadTableBlock(const void* block, std::size_t len);

struct cell_t {
  int width = 0;   // the text's width in points
  int second = 0;  // always 0
  const std::string* text = nullptr;
};

// One row or one column of the table and the extent computed from its cells.
class elem_line_t {
 public:
  virtual ~elem_line_t() = default;
  virtual void extent() = 0;
  std::vector<const cell_t*> cells;
  int width = 0;
  int height = 0;
};

class row_t : public elem_line_t {
 public:
  void extent() override;
};

class col_t : public elem_line_t {
 public:
  void extent() override;
};

// The table built from the texts of a block: checked, cleared of empty columns, measured.
class CPdfTable {
 public:
  // Throws Refusal with the table's message when the texts cannot make a table.
  // The texts are in the document's code page and must outlive the table.
  CPdfTable(int rows, int columns, const std::vector<std::string>& texts, HPDF_Page page);

  // Measures every cell with the page's current font and size.
  template <typename WidthOf>
  void Measure(WidthOf widthOf) {
    for (auto& row : grid)
      for (cell_t& cell : row) cell.width = widthOf(*cell.text);
    rowLines.clear();
    colLines.clear();
    for (int r = 0; r < rows; ++r) {
      auto line = std::make_unique<row_t>();
      for (int c = 0; c < columns; ++c) line->cells.push_back(&grid[r][c]);
      line->extent();
      rowLines.push_back(std::move(line));
    }
    for (int c = 0; c < columns; ++c) {
      auto line = std::make_unique<col_t>();
      for (int r = 0; r < rows; ++r) line->cells.push_back(&grid[r][c]);
      line->extent();
      colLines.push_back(std::move(line));
    }
  }

  int ColumnWidth(int c) const { return colLines[c]->width; }

  int rows;
  int columns;
  std::vector<std::vector<cell_t>> grid;
  HPDF_Page page;
  std::vector<std::unique_ptr<row_t>> rowLines;
  std::vector<std::unique_ptr<col_t>> colLines;
  bool unusable = false;
};

}  // namespace pagrix
