#pragma once
// The tagged text of an NR240 record: the instrument's description file, one field a line
// (an opening tag with the field's name, the value, the closing tag), read in place from
// the record bytes into fixed sets of named fields. Values leave this reading as
// Windows-1251 text; every search stops at the text end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The record bytes this reading relies on: offset 80 the record number, 84 the text
// length + 8, 88 the text.
constexpr std::size_t kNR240NumberOffset = 80;
constexpr std::size_t kNR240TextEndOffset = 84;
constexpr std::size_t kNR240TextOffset = 88;

// Entries a report keeps: its row count is a signed 16-bit number.
constexpr std::size_t kNR240MaxEntries = 32767;

// UTF-8 to Windows-1251; a character the code page lacks becomes '?'.
std::string Utf8To1251(std::string_view utf8);

// The record text within the record bytes, and its line starts: line start k is the byte
// behind the (k+1)-th line feed; the text's first line has none.
class NR240Text {
 public:
  NR240Text() = default;
  // textEnd lies within bytes and at or behind the text offset.
  NR240Text(std::span<const std::uint8_t> bytes, std::size_t textEnd);

  const std::vector<std::size_t>& LineStarts() const { return lineStarts_; }
  // The bytes behind the first '<' at or after the line start, up to the next '>' (the
  // byte behind '<' always belongs to it); empty when either is missing. The search is not
  // held to the line: a line without '<' takes the tag of a later line.
  std::string_view LineTagName(std::size_t lineStart) const;
  // The value of the field `tag` whose line starts there, in Windows-1251: the bytes behind
  // the first '>' up to the closing tag (which may stand on a later line, but before
  // `limit`, the start of the next field), leading blanks dropped. Empty for a closing or
  // empty-element tag and when the closing tag is missing.
  std::string FieldValue(std::size_t lineStart, std::string_view tag,
                         std::size_t limit = std::string_view::npos) const;
  // The four bytes behind the first double quote at or after the line start (fewer at the
  // text end), in Windows-1251; empty without a quote.
  std::string QuotedNumber(std::size_t lineStart) const;

 private:
  // The first c at or after from, before the text end (or limit); npos when there is none.
  std::size_t Find(std::size_t from, char c, std::size_t limit = std::string_view::npos) const;
  bool ClosingTagAt(std::size_t at, std::string_view tag) const;
  std::string_view Bytes(std::size_t from, std::size_t to) const;
  // The first '>' at or after from; the answer found last serves every later from up to it,
  // and a search that found none serves every later from.
  std::size_t TagCloseFrom(std::size_t from) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t end_ = 0;
  std::vector<std::size_t> lineStarts_;
  // The tag found last: lines are read in order, and a run of lines without '<' shares the
  // tag of the line behind them, which is looked for once.
  mutable std::size_t tagSearchFrom_ = std::string_view::npos;
  mutable std::size_t tagOpen_ = std::string_view::npos, tagClose_ = std::string_view::npos;
  // The '>' found last, and where it was looked for from: lines that open a tag and never
  // close it do not each search on to the text end.
  mutable std::size_t closeSearchFrom_ = std::string_view::npos;
  mutable std::size_t closeAt_ = std::string_view::npos;
};

enum class NR240FieldSet { Header, Protocol, Entry };

// Named fields of one set, keys fixed by the set. While the text is parsed a field holds
// the line start of its line; once resolved, its value text. A field whose tag never
// appeared stays absent.
class TagFieldMap {
 public:
  explicit TagFieldMap(NR240FieldSet set);

  // The index of the key, or -1 when the name is no key of the set.
  int KeyIndex(std::string_view name) const;
  void SetLine(int index, std::size_t lineStart);
  std::optional<std::size_t> Line(std::string_view key) const;
  // The resolved value; null when the field is absent.
  const std::string* Value(std::string_view key) const;
  // Turns every present field's line into its value, except the field `keep`; a value
  // ends before the next of the field lines (ascending).
  void Resolve(const NR240Text& text, const std::vector<std::size_t>& fieldLines,
               std::string_view keep = {});
  // Appends the lines of the present fields.
  void AddLines(std::vector<std::size_t>& lines) const;

 private:
  struct Field {
    bool present = false;
    std::size_t line = 0;
    std::string value;
  };
  std::span<const std::string_view> keys_;
  std::vector<Field> fields_;
};

struct NR240Protocol {
  TagFieldMap header{NR240FieldSet::Header};
  TagFieldMap protocol{NR240FieldSet::Protocol};
};

// One protocol a report lists; its "record_id" keeps the line start of its first line.
struct NR240ReportEntry {
  TagFieldMap fields{NR240FieldSet::Entry};
};

struct NR240Report {
  TagFieldMap header{NR240FieldSet::Header};
  std::vector<NR240ReportEntry> entries;  // at least one
};

// Lines 3 to N-2: protocol keys first, then header keys; a later line wins.
NR240Protocol ParseProtocol(const NR240Text& text);
// The header up to the first entry line (a tag beginning "record_id id"), then the
// entries; the last four line starts are not read. At most kNR240MaxEntries entries.
NR240Report ParseReport(const NR240Text& text);
void ResolveFieldValues(const NR240Text& text, NR240Protocol& protocol);
void ResolveFieldValues(const NR240Text& text, NR240Report& report);
