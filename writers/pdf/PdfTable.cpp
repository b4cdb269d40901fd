/*
 * Turns a TableBlock into a ruled table on the pages. ReadTableBlock splits the bytes into cell
 * texts, InsertTable encodes them, CPdfTable checks the counts and drops columns without data,
 * Measure sizes the cells, and DrawTable writes one row per line pitch with rules around them,
 * starting new pages at the bottom margin. Columns too wide for the page are narrowed together by
 * horizontal scaling.
 */
#include "writers/pdf/PdfTable.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "writers/pdf/PdfCreator.h"

namespace pagrix {

namespace {
// Added once to each column's width and between neighbouring cells of a row.
constexpr int kCellGap = 5;
constexpr char kNoInput[] = "table initialize: input value(-es) is NULL!";
constexpr char kBadSize[] = "table initialize: invalid data.size()!";
constexpr char kEmpty[] = "table is empty!";
constexpr char kNoColumns[] = "table has no data columns!";
}  // namespace

TableBlockData ReadTableBlock(const void* block, std::size_t len) {
  TableBlockData data;
  platform::ByteReader reader(block, len);
  data.rows = reader.I16();
  data.columns = reader.I16();
  // A short header or a non-positive count yields no texts, and the constructor then refuses the
  // table.
  if (!reader.Ok() || data.rows <= 0 || data.columns <= 0) return data;
  const std::size_t cells = std::size_t(data.rows) * std::size_t(data.columns);
  // A cell takes at least its two count bytes: never reserve more than can be there.
  data.texts.reserve(std::min(cells, reader.Remaining() / 2));
  for (std::size_t i = 0; i < cells; ++i) {
    std::uint16_t n = reader.U16();
    std::string_view text = reader.View(n);
    // A count running past the block's end stops reading, leaving fewer texts than rows times
    // columns, which the table refuses as a bad size.
    if (!reader.Ok()) break;
    data.texts.emplace_back(text);
  }
  return data;
}

void row_t::extent() {
  width = 0;
  height = 0;
  for (const cell_t* cell : cells) {
    width += cell->width;
    // second is always 0, so a row's height is just the gap. Widths 20, 30 and 40 give 90 + 2 * 5
    // = 100.
    height = std::max(height, cell->second);
  }
  if (!cells.empty()) width += kCellGap * int(cells.size() - 1);
  height += kCellGap;
}

void col_t::extent() {
  width = 0;
  height = 0;
  for (const cell_t* cell : cells) {
    // A column is as wide as its widest cell plus one gap: widths 12 and 30 give 35.
    width = std::max(width, cell->width);
    height += cell->second;
  }
  width += kCellGap;
  if (!cells.empty()) height += kCellGap * int(cells.size() - 1);
}

CPdfTable::CPdfTable(int rows, int columns, const std::vector<std::string>& texts, HPDF_Page page)
    : rows(rows), columns(columns), page(page) {
  if (rows <= 0 || columns <= 0 || !page) throw Refusal(kNoInput);
  if (std::size_t(rows) * std::size_t(columns) != texts.size()) throw Refusal(kBadSize);
  if (rows == 1) throw Refusal(kEmpty);

  // Only columns that hold data below the title row are kept, titles included.
  std::vector<int> kept;
  for (int c = 0; c < columns; ++c) {
    for (int r = 1; r < rows; ++r) {
      // The title row (r = 0) is not tested, so a column holding only a title is dropped.
      if (!texts[std::size_t(r) * columns + c].empty()) {
        kept.push_back(c);
        break;
      }
    }
  }
  grid.assign(rows, {});
  for (int r = 0; r < rows; ++r)
    for (int c : kept) grid[r].push_back(cell_t{0, 0, &texts[std::size_t(r) * columns + c]});
  this->columns = int(kept.size());
  if (this->columns <= 1) {
    unusable = true;
    throw Refusal(kNoColumns);
  }
}

// ---------------------------------------------------------------------------------------
// Drawing

void PDFCreator::InsertTable(const void* tableBlock, std::size_t len) {
  if (!tableBlock || len < 1) throw Refusal(kNoInput);
  // Pending content is drawn first, so the table starts below it.
  if (pending_) FlushPendingLine();

  TableBlockData data = ReadTableBlock(tableBlock, len);
  // Encoding before measuring gives the widths of the bytes actually drawn.
  for (std::string& text : data.texts) text = Encode(text);
  CPdfTable table(data.rows, data.columns, data.texts, pages_.empty() ? nullptr : CurrentPage());
  table.Measure([this](const std::string& text) { return TextWidth(text); });
  DrawTable(table);
}

void PDFCreator::Line(double x1, double y1, double x2, double y2) {
  HPDF_Page page = CurrentPage();
  Haru(HPDF_Page_MoveTo(page, HPDF_REAL(x1), HPDF_REAL(y1)));
  Haru(HPDF_Page_LineTo(page, HPDF_REAL(x2), HPDF_REAL(y2)));
  Haru(HPDF_Page_Stroke(page));
}

void PDFCreator::DrawTable(CPdfTable& table) {
  const int columns = table.columns;
  int H = pageHeight_;
  const double W = Haru(HPDF_Page_GetWidth(CurrentPage()));
  // Page width less the left margin and 30 points: on A4, 595.276 wide, int(515.276) = 515.
  const int available = int(W - kLeftMargin - 30);
  int total = 0;
  for (int c = 0; c < columns; ++c) total += table.ColumnWidth(c);
  // A total of 700 on A4 gives 515 / 700, drawn as Tz 73.57; column positions shrink by the same
  // factor.
  const double scale = total > available ? double(available) / total : 1.0;

  auto setScaling = [this](double percent) {
    Haru(HPDF_Page_SetHorizontalScalling(CurrentPage(), HPDF_REAL(percent)));
  };
  setScaling(scale * 100);
  // Width 0 asks for the thinnest line the device can show.
  Haru(HPDF_Page_SetLineWidth(CurrentPage(), 0));

  // Vertical lines from page height lowY up to page height highY; returns the right edge.
  auto verticals = [&](double lowY, double highY) {
    int x = kLeftMargin;
    for (int k = 0; k <= columns; ++k) {
      Line(x, lowY, x, highY);
      if (k < columns) x = int(x + table.ColumnWidth(k) * scale);
    }
    return x;
  };

  y_ += kLinePitch;
  int top = y_ + 1;
  int rowsOnPage = 0;
  for (int e = 0; e < table.rows; ++e) {
    y_ += kLinePitch;
    if (H - y_ < kBottomMargin) {
      // Close the part of the table on this page and go on on a new one.
      if (rowsOnPage > 0) {
        // The closed part's verticals run down to the bottom margin; its rowsOnPage + 1
        // horizontals lie one pitch apart from top.
        int right = verticals(kBottomMargin, H - top);
        for (int k = 0; k <= rowsOnPage; ++k) {
          int yy = top + k * kLinePitch;
          Line(kLeftMargin, H - yy, right, H - yy);
        }
      }
      AddPage();
      H = pageHeight_;
      // A new page starts at 100 percent: the rest of the table keeps the table's scaling.
      setScaling(scale * 100);
      top = 41;
      y_ += kLinePitch;
      rowsOnPage = 0;
    }
    // One point right of the left rule at kLeftMargin.
    int x = 51;
    for (int m = 0; m < columns; ++m) {
      const std::string& text = *table.grid[e][m].text;
      if (!text.empty()) DrawText(x, H - y_, text);
      x = int(x + table.ColumnWidth(m) * scale);
    }
    ++rowsOnPage;
  }
  int right = verticals(H - y_, H - top);
  // One more horizontal than rows: with top 50 and baselines 60, 71 and 82 they fall at 50, 61, 72
  // and 83.
  for (int yy = top; yy < y_ + kLinePitch; yy += kLinePitch)
    Line(kLeftMargin, H - yy, right, H - yy);
  // Restored so later text on this page is not squeezed.
  setScaling(100);

  lowest_ = std::max(lowest_, y_);
  if (pending_) pending_->startY = y_;
}

}  // namespace pagrix
