#pragma once
// The PDF document that Pagrix writes: A4 pages laid out with libharu from sections,
// groups of fields, one-line strings, boxed multi-line fields, pictures and tables.
//
// Positions: x from the left edge of the page, y from its top edge, in points; the page
// itself has its origin at the bottom-left corner, so a line at y has its baseline at
// page height - y.
//
// Errors of libharu never unwind through libharu: its error handler only records the
// error, and the call that follows the libharu function throws Quenvo_exception with the
// recorded text from this code's own frames. The exports catch it.
#include <hpdf.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCodec.h"
#include "writers/pdf/PagrixExports.h"

namespace pagrix {

// Layout constants.
inline constexpr int kLinePitch = 11;
inline constexpr int kLeftMargin = 50;
inline constexpr int kTopMargin = 40;
inline constexpr int kBottomMargin = 40;
inline constexpr int kItemGap = 10;
inline constexpr int kFontSize = 9;
// One picture: a 640 x 480 frame of 32-bit pixels 0x00RRGGBB, rows top-down.
inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;
inline constexpr std::size_t kFrameBytes = std::size_t{kFrameWidth} * kFrameHeight * 4;

inline constexpr char kFontFileName[] = "Anonymous_Pro.ttf";
inline constexpr char kLanguagesFileName[] = "Languages.cfg";

// A refusal of the input (bad table block, short picture buffer): the export returns 1
// and the text becomes the last error text. Nothing has been drawn when it is thrown.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error libharu reported last through the document's error handler.
struct HaruErrorSlot {
  bool raised = false;
  std::string text;
};

// libharu's error handler: records "ERROR: error_no=%04X, detail_no=%u\n" once; never
// throws and always returns to libharu.
void HaruErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData) noexcept;

// True when the file looks like a TrueType font whose table directory lies within the
// file and names the tables a font needs.
bool IsUsableTrueType(const std::string& path);

class PDFCreator;
class CPdfTable;

// Buffered output of the current section, drawn together by FlushPendingLine.
class out_element {
 public:
  out_element(int x, int y) : x(x), y(y) {}
  virtual ~out_element() = default;
  // Top-down positions that the page-break test and the position after a flush use.
  virtual int TopY() const { return y; }
  virtual int BottomY() const { return y; }
  virtual void Draw(PDFCreator& doc, int shift) const = 0;

  int x;
  int y;
};

class out_text_element : public out_element {
 public:
  out_text_element(std::string text, int x, int y) : out_element(x, y), text(std::move(text)) {}
  void Draw(PDFCreator& doc, int shift) const override;

  std::string text;  // in the document's code page
};

// A stroked box with text inside. y is the line the field ended on; top and bottom are the
// box edges, top-down like every other position of the pending line.
class multiline_text : public out_text_element {
 public:
  multiline_text(std::string text, int x, int y, int right, int top, int bottom)
      : out_text_element(std::move(text), x, y), right(right), top(top), bottom(bottom) {}
  // The line the field starts on: 10 points below the box's top, like a text's baseline.
  int TopY() const override { return top + 10; }
  void Draw(PDFCreator& doc, int shift) const override;

  int right;
  int top;
  int bottom;
};

// A picture at half size; y is its bottom edge.
class scan_image : public out_element {
 public:
  scan_image(HPDF_Image image, int width, int height, int x, int y)
      : out_element(x, y), image(image), width(width), height(height) {}
  int TopY() const override { return y - height / 2; }
  void Draw(PDFCreator& doc, int shift) const override;

  HPDF_Image image;  // owned by the document
  int width;
  int height;
};

struct PendingLine {
  explicit PendingLine(int startY) : startY(startY) {}
  int startY;
  std::vector<std::unique_ptr<out_element>> elements;
};

struct seclims {
  int beginY;
  int endY;
  int beginPage;
  int endPage;
};

struct group_nums {
  int topY;
  int y;
  int leftX;
  int rightX;
  int key1;
  int key2;
};

// Where a document looks for its font and which code page it writes.
struct DocumentSetup {
  std::string fontPath;             // empty: the base font "Courier"
  std::string encoding = "CP1251";  // "CP1251" or "CP1252"
};

class PDFCreator {
 public:
  // Creates the libharu document and its first page. Throws Quenvo_exception.
  PDFCreator(std::string path, const DocumentSetup& setup);
  ~PDFCreator();
  PDFCreator(const PDFCreator&) = delete;
  PDFCreator& operator=(const PDFCreator&) = delete;

  const std::string& Path() const { return path_; }

  // After an error of the PDF library the document cannot be finished: its pages may be
  // half drawn. Every later operation fails with the first error's text.
  void MarkBroken(std::string text) { broken_ = std::move(text); }
  bool IsBroken() const { return !broken_.empty(); }
  const std::string& BrokenText() const { return broken_; }

  // Layout operations of the exports; texts arrive as UTF-8.
  void SectionBegin();
  void GroupBegin(int key1, int key2);
  void InsertString(std::string_view text, int key1, int key2);
  void InsertMultiField(std::string_view text, int widthChars, int lines, int key1, int key2);
  void InsertImage(const void* pixels, std::size_t len);
  void InsertTable(const void* tableBlock, std::size_t len);
  // Draws what is pending and writes the file (replaced in one step).
  void SaveDocument();

  // Used by the output elements while they draw.
  HPDF_Page CurrentPage() const { return pages_.back(); }
  int PageHeight() const { return pageHeight_; }
  void DrawText(int x, int pageY, const std::string& encoded);

  // Checks the error slot after a libharu call; throws Quenvo_exception with the recorded
  // text, resetting libharu's error state first.
  void CheckHaru();
  template <typename T>
  T Haru(T result) {
    CheckHaru();
    return result;
  }

 private:
  void AddPage();
  void FlushPendingLine();
  void NewLineRule(int key1, int key2);
  std::string Encode(std::string_view utf8) const;
  int TextWidth(const std::string& encoded);
  void EnsurePendingLine();
  void DrawTable(CPdfTable& table);
  void Line(double x1, double y1, double x2, double y2);

  std::string path_;
  HaruErrorSlot error_;
  HPDF_Doc document_ = nullptr;
  std::vector<HPDF_Page> pages_;
  int fontSize_ = kFontSize;
  std::vector<seclims> sections_;
  int currentPage_ = -1;
  int pageHeight_ = 0;
  int y_ = kTopMargin;
  int left_ = kLeftMargin;
  int x_ = kLeftMargin;
  int widest_ = 0;
  int sectionIndex_ = -1;
  int rowTop_ = 0;
  int lowest_ = 0;
  int rowRight_ = 0;
  std::vector<group_nums> groups_;
  int lastKey1_ = 1;
  int lastKey2_ = 1;
  std::unique_ptr<PendingLine> pending_;

  std::string broken_;
  std::string fontName_;
  std::string encoding_;
  platform::CodePage codePage_ = platform::CodePage::Cp1251;
};

}  // namespace pagrix
