/*
 * Wraps one libharu document. The constructor installs HaruErrorHandler with the member slot
 * error_, and CheckHaru turns a recorded error into a Quenvo_exception. It then picks an embedded
 * TrueType font (after a structural check) or Courier, and opens the first A4 page. Output
 * elements measure y downward from the page top plus a shift, and convert it to PDF's upward
 * coordinates as PageHeight minus (y minus shift). SaveDocument flushes a pending line, serialises
 * the document into libharu's memory stream, and replaces the target file in one step.
 */
#include "writers/pdf/PdfCreator.h"

#include <set>
#include <string>

#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/NumberFormat.h"

namespace pagrix {

// Only the first error is kept until CheckHaru clears the slot. If formatting throws, the text is
// emptied and CheckHaru reports plain "ERROR". Example: errorNo 0x1015 with detail 0 gives "ERROR:
// error_no=1015, detail_no=0".
void HaruErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData) noexcept {
  auto* slot = static_cast<HaruErrorSlot*>(userData);
  if (!slot || slot->raised) return;  // the first error is the cause; later ones follow it
  slot->raised = true;
  try {
    slot->text = platform::FormatC("ERROR: error_no=%04X, detail_no=%u\n",
                                   static_cast<unsigned>(errorNo), static_cast<unsigned>(detailNo));
  } catch (...) {
    slot->text.clear();
  }
}

namespace {

// Folds up to four bytes, most significant first; bytes 00 01 00 00 give 0x00010000. An empty view
// gives 0.
std::uint32_t BigEndian(std::string_view bytes) {
  std::uint32_t v = 0;
  for (char c : bytes) v = v << 8 | static_cast<unsigned char>(c);
  return v;
}

}  // namespace

bool IsUsableTrueType(const std::string& path) {
  std::string file;
  if (!platform::ReadFileBytes(path, file)) return false;
  platform::ByteReader reader(file);
  const std::uint32_t version = BigEndian(reader.View(4));
  const std::uint32_t tables = BigEndian(reader.View(2));
  reader.Skip(6);
  // Each directory entry takes 16 bytes, so a count that cannot fit in the remaining bytes is
  // refused before the loop reads past the data. For example, 10 tables need 160 bytes after the
  // 12-byte header.
  if (!reader.Ok() || (version != 0x00010000u && version != 0x74727565u /* "true" */) ||
      tables == 0 || tables > reader.Remaining() / 16)
    return false;
  std::set<std::string> tags;
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::string tag(reader.View(4));
    reader.Skip(4);  // check sum
    // Offset and length are widened to 64 bits so their sum cannot wrap past the file size.
    const std::uint64_t offset = BigEndian(reader.View(4));
    const std::uint64_t length = BigEndian(reader.View(4));
    if (!reader.Ok() || offset + length > file.size()) return false;
    tags.insert(tag);
  }
  // All eight tags must be present; a repeated tag is counted once by the set.
  for (const char* needed : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name"})
    if (!tags.count(needed)) return false;
  return true;
}

PDFCreator::PDFCreator(std::string path, const DocumentSetup& setup)
    : path_(std::move(path)), encoding_(setup.encoding) {
  // Any encoding other than "CP1252" falls back to code page 1251.
  codePage_ = encoding_ == "CP1252" ? platform::CodePage::Cp1252 : platform::CodePage::Cp1251;
  document_ = HPDF_New(&HaruErrorHandler, &error_);
  if (!document_) throw Quenvo_exception("ERROR: the PDF document cannot be created\n");
  try {
    CheckHaru();
    // Every stream of the file is compressed: pictures, the embedded font and the pages.
    Haru(HPDF_SetCompressionMode(document_, HPDF_COMP_ALL));
    if (setup.fontPath.empty()) {
      fontName_ = "Courier";
    } else {
      // libharu trusts the table directory of a font file; a damaged file is stopped here
      // with the error libharu gives for a file that is not a TrueType font.
      if (!IsUsableTrueType(setup.fontPath)) {
        // A synthetic invalid-font error goes through the handler, so CheckHaru throws the same
        // text libharu would give.
        HaruErrorHandler(HPDF_TTF_INVALID_FOMAT, 0, &error_);
        CheckHaru();
      }
      const char* name =
          Haru(HPDF_LoadTTFontFromFile(document_, setup.fontPath.c_str(), HPDF_TRUE));
      if (!name) throw Quenvo_exception("ERROR: the font cannot be loaded\n");
      fontName_ = name;
    }
    groups_.push_back({0, 0, 0, 0, 1, 1});
    AddPage();
  } catch (...) {
    // The constructor is leaving by an exception, so the destructor will not run; the document is
    // freed here.
    HPDF_Free(document_);
    throw;
  }
}

PDFCreator::~PDFCreator() {
  // The elements refer to objects of the document: they go first.
  pending_.reset();
  if (document_) HPDF_Free(document_);
}

void PDFCreator::CheckHaru() {
  if (!error_.raised) return;
  std::string text = error_.text.empty() ? std::string("ERROR\n") : error_.text;
  // The slot and libharu's own error state are both cleared, so a caller that catches this can
  // keep using the document.
  error_ = {};
  HPDF_ResetError(document_);
  throw Quenvo_exception(std::move(text));
}

std::string PDFCreator::Encode(std::string_view utf8) const {
  return platform::FromUtf8(utf8, codePage_);
}

int PDFCreator::TextWidth(const std::string& encoded) {
  // An empty string is measured as 0 without asking libharu.
  if (encoded.empty()) return 0;
  return int(Haru(HPDF_Page_TextWidth(CurrentPage(), encoded.c_str())));
}

void PDFCreator::AddPage() {
  HPDF_Page page = Haru(HPDF_AddPage(document_));
  if (!page) throw Quenvo_exception("ERROR: a page cannot be added\n");
  pages_.push_back(page);
  // The new page becomes the current one, and the vertical positions restart at the top margin.
  currentPage_ = int(pages_.size()) - 1;
  Haru(HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT));
  pageHeight_ = int(Haru(HPDF_Page_GetHeight(page)));
  HPDF_Font font = Haru(HPDF_GetFont(document_, fontName_.c_str(), encoding_.c_str()));
  Haru(HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(fontSize_)));
  y_ = kTopMargin;
  lowest_ = kTopMargin;
  Haru(HPDF_Page_SetLineWidth(page, 0));
}

void PDFCreator::DrawText(int x, int pageY, const std::string& encoded) {
  HPDF_Page page = CurrentPage();
  Haru(HPDF_Page_BeginText(page));
  Haru(HPDF_Page_TextOut(page, HPDF_REAL(x), HPDF_REAL(pageY), encoded.c_str()));
  Haru(HPDF_Page_EndText(page));
}

void PDFCreator::SaveDocument() {
  if (pending_) FlushPendingLine();
  Haru(HPDF_SaveToStream(document_));
  std::string bytes(Haru(HPDF_GetStreamSize(document_)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    HPDF_UINT32 size = HPDF_UINT32(bytes.size() - got);
    HPDF_STATUS status =
        HPDF_ReadFromStream(document_, reinterpret_cast<HPDF_BYTE*>(bytes.data() + got), &size);
    // Reaching the end of the stream is reported as an error of its own.
    if (status == HPDF_STREAM_EOF) {
      // End of stream is the expected way for the read to finish, so that status is cleared rather
      // than thrown.
      error_ = {};
      HPDF_ResetError(document_);
    }
    CheckHaru();
    got += size;
    // The loop stops on any other status or on a read of zero bytes; the buffer is then cut to the
    // bytes actually read.
    if (status != HPDF_OK || size == 0) break;
  }
  bytes.resize(got);
  HPDF_ResetStream(document_);
  // The file is replaced in one step: a failed save never leaves half a document.
  std::string error;
  if (!platform::WriteFileAtomic(path_, bytes, 0666, &error))
    throw Quenvo_exception("ERROR: " + error + "\n");
}

// ---------------------------------------------------------------------------------------
// Output elements

void out_text_element::Draw(PDFCreator& doc, int shift) const {
  // Example: with a page height of 842, y 100 and shift 0, the text baseline is at 742.
  if (!text.empty()) doc.DrawText(x, doc.PageHeight() - (y - shift), text);
}

void multiline_text::Draw(PDFCreator& doc, int shift) const {
  HPDF_Page page = doc.CurrentPage();
  const int H = doc.PageHeight();
  const HPDF_REAL pageTop = HPDF_REAL(H - (top - shift));
  const HPDF_REAL pageBottom = HPDF_REAL(H - (bottom - shift));
  // The box is stroked even when it holds no text.
  doc.Haru(HPDF_Page_Rectangle(page, HPDF_REAL(x), pageBottom, HPDF_REAL(right - x),
                               pageTop - pageBottom));
  doc.Haru(HPDF_Page_Stroke(page));
  if (text.empty()) return;
  doc.Haru(HPDF_Page_BeginText(page));
  // A text longer than its box is cut; running out of space is not an error.
  doc.Haru(HPDF_Page_TextRect(page, HPDF_REAL(x), pageTop, HPDF_REAL(right), pageBottom,
                              text.c_str(), HPDF_TALIGN_LEFT, nullptr));
  doc.Haru(HPDF_Page_EndText(page));
}

void scan_image::Draw(PDFCreator& doc, int shift) const {
  // The image's lower-left corner is placed at the converted y, and it is drawn at half its width
  // and height values.
  doc.Haru(HPDF_Page_DrawImage(doc.CurrentPage(), image, HPDF_REAL(x),
                               HPDF_REAL(doc.PageHeight() - (y - shift)), HPDF_REAL(width * 0.5),
                               HPDF_REAL(height * 0.5)));
}

}  // namespace pagrix
