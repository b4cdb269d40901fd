/*
 * Turns a parsed report template into calls of the PDF writer. WriteDocument gets the writer,
 * starts the document, builds one name-to-parameter map from the decoder's parameters and one from
 * the edit parameters, then walks the visible sections and their Group, Image and Table children,
 * and finally closes the document, whose answer decides success. Each Image element takes the
 * record's next picture; a Table takes the record's current table and moves on only when the table
 * was written. The writer library is loaded once into function-local statics, unless a writer was
 * installed with SetPdfWriter.
 */
#include "writers/report/TemplateWalk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/SharedLibrary.h"
#include "platform/TextCodec.h"
#include "runtime/KLLog.h"
#include "writers/report/ReportFolder.h"

namespace quenvo {
namespace {

// Set by SetPdfWriter; while it is non-null it replaces the loaded library.
const PdfWriter* g_installed = nullptr;

using ParameterMap = std::map<std::string, CParameter, std::less<>>;

// The state one document's walk shares: the writer, the record whose pictures and tables are
// consumed, and the lookup maps for decoder fields and editable fields.
struct Walk {
  const PdfWriter& pdf;
  CCommandRecord& record;
  ParameterMap decoderMap;
  ParameterMap editMap;
};

// A missing attribute compares as an empty value, so Is with any non-empty word is false for it.
bool Is(pugi::xml_node node, const char* attribute, const char* word) {
  return std::strcmp(node.attribute(attribute).value(), word) == 0;
}

// Decimal digits after an optional sign; none: 0. Bounded so that a long digit run does
// not overflow.
int Number(pugi::xml_node node, const char* attribute) {
  const char* p = node.attribute(attribute).value();
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long value = 0;
  // The cap is 2^31, not INT32_MAX, so that a negative run can reach INT32_MIN exactly:
  // "-99999999999" gives -2147483648, while "99999999999" is clamped to 2147483647; "12x" gives 12
  // and "abc" gives 0.
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), 1LL << 31);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A missing or zero position becomes 1, so the positions read this way count from 1.
int Position(pugi::xml_node node, const char* attribute) {
  const int value = Number(node, attribute);
  return value == 0 ? 1 : value;
}

std::string Header(pugi::xml_node node) { return ConvertTemplateText(node.attribute("header").value()); }

void InsertString(const Walk& w, const std::string& text, int len, int key1, int key2) {
  w.pdf.insertString(text.c_str(), len, key1, key2);
}

// A group's or picture's or table's header line, unless "hvisible" is "false".
void ElementHeader(const Walk& w, pugi::xml_node element, int key1) {
  // The header always goes with length 0, the caller's key1 (1 or -1) and key2 1; an empty header
  // is still sent.
  if (!Is(element, "hvisible", "false")) InsertString(w, Header(element), 0, key1, 1);
}

void AddParameters(ParameterMap& map, const ParameterQueue& parameters) {
  // try_emplace keeps the first parameter of each name, so record parameters added before the
  // company names win over them, and a duplicate name within the record keeps its first entry.
  for (const CParameter& p : parameters) map.try_emplace(p.Name(), p);
}

// Fields with these names show the parameter's bare value instead of its short text, and leave the
// carried length unchanged.
bool RawValueName(std::string_view name) {
  return name == "pLastName" || name == "pComment" || name == "pCreationDate";
}

int WriteGroup(const Walk& w, pugi::xml_node group) {
  // The group's row uses Number, so a missing rowPos stays 0, while its column goes through
  // Position.
  w.pdf.groupBegin(Number(group, "rowPos"), Position(group, "colPos"));
  ElementHeader(w, group, Is(group, "hposition", "hpLeft") ? 1 : -1);
  // A group without children still gets its begin and header calls, then answers 1.
  if (!group.first_child()) return 1;
  // The length given with each field carries over: it starts at 256 and changes only when a field
  // shows a parameter's short text, so every later field in the group reuses the last such length.
  int currentLength = 256;
  for (pugi::xml_node field : group.children()) {
    if (field.type() != pugi::node_element) continue;
    // A field marked editable looks its name up among the edit parameters, any other field among
    // the decoder's; a field without a name looks up the empty name.
    const ParameterMap& map = Is(field, "editable", "true") ? w.editMap : w.decoderMap;
    const auto found = map.find(std::string_view(field.attribute("name").value()));
    const int r = Position(field, "rowPos"), c = Position(field, "colPos");
    std::string text;
    if (found == map.end()) {
      text = ConvertTemplateText(field.attribute("value").value());
    } else if (RawValueName(found->first)) {
      text = found->second.Value();
    } else {
      text = found->second.ToShortText();
      // The length is the short text's byte count, so a UTF-8 Cyrillic letter counts two.
      currentLength = static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX));
    }
    // The writer is never handed an empty text: an empty value becomes a single space.
    if (text.empty()) text = " ";
    // An edit field gets its label first, with its byte length and the same row and column, then a
    // one-line multi-field; "Имя" goes with length 6.
    if (Is(field, "type", "PMT_EditField")) {
      const std::string label = Header(field);
      if (!label.empty() && !Is(field, "hvisible", "false"))
        InsertString(w, label, static_cast<int>(label.size()), r, c);
      w.pdf.insertMultiField(text.c_str(), currentLength, Number(field, "strlength"), 1, r, c);
    } else if (Is(field, "type", "PMT_MultiLineField")) {
      // A multi-line field passes its "strcount" as the line count instead of 1.
      w.pdf.insertMultiField(text.c_str(), currentLength, Number(field, "strlength"),
                             Number(field, "strcount"), r, c);
    } else {
      // Any other field type, including a missing one, becomes a plain string.
      InsertString(w, text, currentLength, r, c);
    }
  }
  return 0;
}

int WriteImage(const Walk& w, pugi::xml_node image) {
  // The group and header are written even when the record has no picture left; then 1 is answered
  // and no image call follows.
  w.pdf.groupBegin(1, 1);
  ElementHeader(w, image, 1);
  std::string_view picture;
  if (!w.record.NextImage(picture) || picture.empty()) return 1;
  w.pdf.insertImage(picture.data(), static_cast<int>(picture.size()));
  return 0;
}

// Little-endian, low byte first; only the low 16 bits of the value are kept.
void PutU16(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

// A TableBlock text: u16 byte length, then the bytes; a longer text is cut at a character.
void PutText(std::string& out, std::string_view text) {
  const std::string cut = platform::Utf8LeftBytes(text, 0xFFFF);
  PutU16(out, cut.size());
  out += cut;
}

// The block holds the row and column counts, then one header text per column from the template,
// then the record's cells after its first row. Example: a table of 2 rows and 4 cells
// "a","b","1","2" gives 2 columns; with one column child "Первый" the block is 4 + (2+12) + 2 +
// (2+1) + (2+1) = 26 bytes, and "a" and "b" are not written.
int WriteTable(const Walk& w, pugi::xml_node table) {
  w.pdf.groupBegin(1, 1);
  ElementHeader(w, table, 1);
  const TableElement& current = w.record.CurrentTable();
  // Counted in 64 bits; counts the 16-bit block cannot carry leave the table out.
  const std::int64_t rows = std::int64_t{current.header.rows} + 1;
  const auto cells = static_cast<std::int64_t>(current.cells.size());
  // Example: a header of 1 row with 3 cells gives rows 2 and a remainder of 1, so the table is
  // left out after its group and header, and NextTable is not called, so the next Table element
  // meets the same table.
  if (rows > kMaxTableBlockCount || cells % rows != 0) return 1;
  const std::int64_t columns = cells / rows;
  if (columns > kMaxTableBlockCount) return 1;
  std::string block;
  PutU16(block, static_cast<std::size_t>(rows));
  PutU16(block, static_cast<std::size_t>(columns));
  pugi::xml_node child = table.first_child();
  // Column header texts come from the table element's child elements in order; a missing child
  // gives an empty text, and surplus children are never read.
  for (std::int64_t c = 0; c < columns; ++c) {
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    PutText(block, child ? Header(child) : std::string());
    if (child) child = child.next_sibling();
  }
  // Starting at index columns skips the record's first row, whose place the template headers took.
  for (std::int64_t i = columns; i < cells; ++i)
    PutText(block, current.cells[static_cast<std::size_t>(i)].Value());
  if (block.size() > INT32_MAX) return 1;
  w.pdf.insertTable(block.data(), static_cast<int>(block.size()));
  // The record moves on to its next table only after a table was handed to the writer.
  w.record.NextTable();
  return 0;
}

int WriteSection(const Walk& w, pugi::xml_node section) {
  w.pdf.sectionBegin();
  // Unlike a group's header, a section's header is shown only when "hvisible" is exactly "true",
  // and goes with length 0 and keys -1, -1.
  if (Is(section, "hvisible", "true")) InsertString(w, Header(section), 0, -1, -1);
  // A section without children still gets its begin call, then answers 1.
  if (!section.first_child()) return 1;
  for (pugi::xml_node child : section.children()) {
    // Only Group, Image and Table children are written, in template order; other names are passed
    // over, and the element results are not looked at.
    if (child.type() != pugi::node_element || Is(child, "visible", "false")) continue;
    const std::string_view name = child.name();
    if (name == "Group") WriteGroup(w, child);
    else if (name == "Image") WriteImage(w, child);
    else if (name == "Table") WriteTable(w, child);
  }
  return 0;
}

std::string WriterErrorText(const PdfWriter& pdf) {
  // Without the optional export the text is empty, which the callers turn into a text of their
  // own.
  if (!pdf.getErrorText) return {};
  std::vector<char> text(512);
  const int length = pdf.getErrorText(text.data(), static_cast<int>(text.size()));
  // A length at or past the 512-byte buffer is taken as the size needed, and the call is repeated
  // with one byte more for the terminating zero.
  if (length >= static_cast<int>(text.size())) {
    text.resize(static_cast<std::size_t>(length) + 1);
    pdf.getErrorText(text.data(), static_cast<int>(text.size()));
  }
  // The text ends at its first zero byte.
  return text.data();
}

// DllInitDoc; a refusal is recorded and logged with the writer's reason.
int StartDocument(const PdfWriter& pdf, const std::string& resultFile) {
  if (pdf.initDoc(resultFile.c_str()) == 0) return 0;
  const std::string text = WriterErrorText(pdf);
  // An empty writer text still leaves a recorded reason.
  kllog::SetErrorText(text.empty() ? "pdf document not started" : text);
  kllog::LogMessage("pdf dll throw Quenvo_exception:\n" + text);
  return 1;
}

}  // namespace

// No conversion: the bytes are copied unchanged.
std::string ConvertTemplateText(std::string_view text) { return std::string(text); }

void SetPdfWriter(const PdfWriter* writer) { g_installed = writer; }

const PdfWriter* LoadPdfWriter() {
  if (g_installed) return g_installed;
  // Loaded once and kept as long as this library is loaded.
  static PdfWriter loaded;
  static platform::SharedLibrary library;
  // The static library is open only after an earlier call finished loading, so a failed attempt
  // leaves it closed and the next call tries again.
  if (library.IsOpen()) return &loaded;
  // The library is opened into a local object and moved into the static only after every required
  // export was found.
  platform::SharedLibrary opened;
  platform::SharedLibrary* pagrix = &opened;
  if (!pagrix->Open(ReportFile("Pagrix.so"))) {
    kllog::LogMessage("load \"Pagrix.so\" system error: " + pagrix->Error());
    return nullptr;
  }
  PdfWriter w;
  w.initDoc = pagrix->Function<DllInitDocFn>("DllInitDoc");
  w.sectionBegin = pagrix->Function<DllSectionBeginFn>("DllSectionBegin");
  w.groupBegin = pagrix->Function<DllGroupBeginFn>("DllGroupBegin");
  w.insertString = pagrix->Function<DllInsertStringFn>("DllInsertString");
  w.insertMultiField = pagrix->Function<DllInsertMultiFieldFn>("DllInsertMultiField");
  w.insertTable = pagrix->Function<DllInsertTableFn>("DllInsertTable");
  w.insertImage = pagrix->Function<DllInsertImageFn>("DllInsertImage");
  w.closeDoc = pagrix->Function<DllCloseDocFn>("DllCloseDoc");
  // The error text export is optional and is left out of the check below.
  w.getErrorText = pagrix->Function<DllGetErrorTextFn>("DllGetErrorText");
  if (!w.initDoc || !w.sectionBegin || !w.groupBegin || !w.insertString ||
      !w.insertMultiField || !w.insertTable || !w.insertImage || !w.closeDoc) {
    kllog::LogMessage("load \"Pagrix.so\" system error: " + pagrix->Error());
    return nullptr;
  }
  loaded = w;
  library = std::move(opened);
  return &loaded;
}

int ReportTemplate::LoadTemplate(const char* text, int length) {
  // Resetting the root first means a failed load leaves Loaded() false, even after an earlier
  // template.
  root_ = pugi::xml_node();
  // A negative length is read as an empty buffer, which yields no root.
  const pugi::xml_parse_result parsed = document_.load_buffer(
      text, static_cast<std::size_t>(std::max(length, 0)), pugi::parse_default,
      pugi::encoding_utf8);
  // Only a top element named "Record" counts as the root; any other top element fails like a parse
  // error.
  if (parsed) root_ = document_.child("Record");
  if (root_.empty()) {
    kllog::SetErrorText("xml data not containe root node Record");
    return 1;
  }
  return 0;
}

int WriteDocument(const ReportTemplate& report, CCommandRecord& record,
                  const CompanyNames& names, const std::string& resultFile) {
  const PdfWriter* pdf = LoadPdfWriter();
  if (!pdf) {
    kllog::SetErrorText("load \"Pagrix.so\" system error");
    return 1;
  }
  if (StartDocument(*pdf, resultFile) != 0) return 1;
  Walk w{*pdf, record, {}, {}};
  const CParameter firma("pFirma", "", "", names.firma);
  const CParameter subFirma("pSubFirma", "", "", names.subFirma);
  // The record's parameters go in before the company names, so with try_emplace a record parameter
  // named "pFirma" or "pSubFirma" hides the name from "Interface.cfg".
  AddParameters(w.decoderMap, record.DecoderParameters());
  AddParameters(w.decoderMap, {firma, subFirma});
  AddParameters(w.editMap, record.EditParameters());
  AddParameters(w.editMap, {firma, subFirma});
  pugi::xml_node root = report.Root();
  if (!root.first_child()) {
    // Nothing to write: the writer discards the started document at its next start.
    kllog::SetErrorText("xml data contain no section");
    return 1;
  }
  try {
    // Sections marked visible="false" are skipped, and each section's answer is ignored.
    for (pugi::xml_node section : root.children())
      if (section.type() == pugi::node_element && !Is(section, "visible", "false"))
        WriteSection(w, section);
    // The element calls' results are not looked at: the writer records a failure and
    // refuses to save a broken document, so its close decides.
    if (pdf->closeDoc() != 0) throw Quenvo_exception(WriterErrorText(*pdf));
  } catch (const Quenvo_exception& e) {
    // The writer's text becomes both the recorded reason and the log entry, and the answer is 1.
    kllog::SetErrorText(e.what());
    kllog::LogMessage(std::string("pdf dll throw Quenvo_exception:\n") + e.what());
    return 1;
  }
  return 0;
}

}  // namespace quenvo
