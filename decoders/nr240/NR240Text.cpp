/*
 * Indexes the text part of an NR240 record by line and pulls tagged field values out of it.
 * NR240Text notes where each line starts after a newline, from kNR240TextOffset up to the text
 * end, and its searches never pass that end. ParseProtocol and ParseReport walk those lines, match
 * each line's first tag name against fixed key lists, and note in a TagFieldMap the line where
 * each field appears. ResolveFieldValues then sorts all noted lines and reads each value only up
 * to the next noted line, converting it from UTF-8 to Windows-1251. LineTagName and TagCloseFrom
 * cache their last search, so the walk over ascending lines does not scan the same bytes again.
 */
#include "decoders/nr240/NR240Text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/TextCodec.h"

namespace {

// Tags of the record header fields; a key's position here is its field index in the map.
constexpr std::string_view kHeaderKeys[] = {"report_no", "dev_name", "app_no", "soft_ver",
                                            "date",      "time",     "notes"};
constexpr std::string_view kProtocolKeys[] = {
    "plant",    "operator",  "docum",     "variant",    "obj_name",   "obj_no",    "part_name",
    "part_no",  "melt_no",   "material",  "EDP_name",   "EDP_no",     "freq",      "method",
    "scan_type", "regime",   "volt",      "gain",       "treshold",   "flaw_code", "flaw_deph",
    "flaw_lenth", "criterion", "conclusion", "pict_URL"};
constexpr std::string_view kEntryKeys[] = {"record_id", "date",    "time",     "obj_name",
                                           "obj_no",    "part_name", "part_no", "melt_no",
                                           "operator",  "conclusion", "prot_link"};

// The tag of an entry line: the entry's attribute follows the name.
constexpr std::string_view kEntryTag = "record_id id";
constexpr std::string_view kRecordId = "record_id";

// Picks the key list for a field set; the map's field slots follow its size and order.
std::span<const std::string_view> Keys(NR240FieldSet set) {
  switch (set) {
    case NR240FieldSet::Header:
      return kHeaderKeys;
    case NR240FieldSet::Protocol:
      return kProtocolKeys;
    case NR240FieldSet::Entry:
      return kEntryKeys;
  }
  // Reached only for a value outside the enum, which gives a map with no keys.
  return {};
}

// Any tag that begins with "record_id id" counts, whatever attributes follow.
bool IsEntryLine(std::string_view tag) { return tag.starts_with(kEntryTag); }

}  // namespace

// Empty input returns empty without calling the codec.
std::string Utf8To1251(std::string_view utf8) {
  if (utf8.empty()) return {};
  return platform::Utf8ToCp1251(utf8);
}

// The end is clamped to the byte count, so every later search stays inside bytes. A line start is
// the byte after each newline, so the stretch before the first newline is not counted as a line.
NR240Text::NR240Text(std::span<const std::uint8_t> bytes, std::size_t textEnd)
    : bytes_(bytes), end_(std::min(textEnd, bytes.size())) {
  lineStarts_.reserve(64);
  for (std::size_t at = Find(kNR240TextOffset, '\n'); at != std::string_view::npos;
       at = Find(at + 1, '\n'))
    lineStarts_.push_back(at + 1);
}

// memchr over [from, min(limit, end_)); gives npos when from is at or past that end or when c does
// not occur.
std::size_t NR240Text::Find(std::size_t from, char c, std::size_t limit) const {
  const std::size_t end = std::min(limit, end_);
  if (from >= end) return std::string_view::npos;
  const void* at = std::memchr(bytes_.data() + from, static_cast<unsigned char>(c), end - from);
  return at ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes_.data())
            : std::string_view::npos;
}

// No bounds check: callers must keep from <= to <= end_.
std::string_view NR240Text::Bytes(std::size_t from, std::size_t to) const {
  return {reinterpret_cast<const char*>(bytes_.data()) + from, to - from};
}

bool NR240Text::ClosingTagAt(std::size_t at, std::string_view tag) const {
  // "</" tag ">" within the text.
  if (at + tag.size() + 3 > end_) return false;
  return bytes_[at + 1] == '/' && Bytes(at + 2, at + 2 + tag.size()) == tag &&
         bytes_[at + 2 + tag.size()] == '>';
}

std::string_view NR240Text::LineTagName(std::size_t lineStart) const {
  // The '<' found last is the first one at or after every start from where it was looked
  // for up to itself.
  if (tagSearchFrom_ == std::string_view::npos || lineStart < tagSearchFrom_ ||
      lineStart > tagOpen_) {
    // A new search is made with no cached result, or when lineStart lies before the last search
    // start or after the '<' found; otherwise that '<' is still the first one from lineStart.
    tagSearchFrom_ = lineStart;
    tagOpen_ = Find(lineStart, '<');
    // The '>' is searched for from two bytes after '<', so a tag name has at least one byte.
    tagClose_ = tagOpen_ == std::string_view::npos || tagOpen_ + 1 >= end_
                    ? std::string_view::npos
                    : TagCloseFrom(tagOpen_ + 2);
  }
  // A line with no '<', or no '>' after it, has an empty name, which matches no key.
  if (tagClose_ == std::string_view::npos) return {};
  return Bytes(tagOpen_ + 1, tagClose_);
}

// Reuses the last '>' when from lies between the last search start and that '>'. A miss is reused
// for any later from as well, since no '>' exists beyond the start of that search.
std::size_t NR240Text::TagCloseFrom(std::size_t from) const {
  if (closeSearchFrom_ == std::string_view::npos || from < closeSearchFrom_ ||
      (closeAt_ != std::string_view::npos && from > closeAt_)) {
    closeSearchFrom_ = from;
    closeAt_ = Find(from, '>');
  }
  return closeAt_;
}

std::string NR240Text::FieldValue(std::size_t lineStart, std::string_view tag,
                                  std::size_t limit) const {
  if (lineStart >= end_) return {};
  // The tag's '>' must come before limit, which is the next noted field line.
  const std::size_t tagEnd = Find(lineStart, '>', limit);
  if (tagEnd == std::string_view::npos) return {};
  // A line that begins with a closing tag or an empty-element tag.
  if (Bytes(lineStart + 1, std::max(lineStart + 1, tagEnd)).find('/') != std::string_view::npos)
    return {};
  // The closing tag ends before the limit; a value never reaches into the next field.
  const std::size_t closingEnd = std::min(limit, end_);
  std::size_t closing = Find(tagEnd + 1, '<', closingEnd);
  // Each '<' before the limit is tried as the start of the closing tag, and closing tags with
  // other names are passed over. For "<gain> 12</gain>" the value starts after '>', the blank is
  // skipped, and "12" is returned.
  while (closing != std::string_view::npos &&
         !(closing + tag.size() + 3 <= closingEnd && ClosingTagAt(closing, tag)))
    closing = Find(closing + 1, '<', closingEnd);
  if (closing == std::string_view::npos) return {};
  std::size_t value = tagEnd + 1;
  while (value < closing && bytes_[value] == ' ') ++value;
  // A value that is empty or only blanks gives an empty string.
  if (closing <= value) return {};
  return Utf8To1251(Bytes(value, closing));
}

std::string NR240Text::QuotedNumber(std::size_t lineStart) const {
  // Up to four bytes after the first quote from lineStart, fewer if the text ends first; with no
  // quote the result is empty.
  const std::size_t quote = Find(lineStart, '"');
  if (quote == std::string_view::npos) return {};
  return Utf8To1251(Bytes(quote + 1, std::min(quote + 5, end_)));
}

TagFieldMap::TagFieldMap(NR240FieldSet set) : keys_(Keys(set)), fields_(keys_.size()) {}

// Linear search; -1 for an unknown name, including the empty name of a line that has no tag.
int TagFieldMap::KeyIndex(std::string_view name) const {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == name) return static_cast<int>(i);
  return -1;
}

void TagFieldMap::SetLine(int index, std::size_t lineStart) {
  // at() throws for an index outside the keys; setting the same key again moves the field to the
  // newer line.
  Field& field = fields_.at(static_cast<std::size_t>(index));
  field.present = true;
  field.line = lineStart;
}

// No line for an unknown key or for a field not seen in the text.
std::optional<std::size_t> TagFieldMap::Line(std::string_view key) const {
  const int index = KeyIndex(key);
  if (index < 0 || !fields_[static_cast<std::size_t>(index)].present) return std::nullopt;
  return fields_[static_cast<std::size_t>(index)].line;
}

// Null for an unknown key or an absent field; the pointer points into the map and stays valid as
// long as the map.
const std::string* TagFieldMap::Value(std::string_view key) const {
  const int index = KeyIndex(key);
  if (index < 0 || !fields_[static_cast<std::size_t>(index)].present) return nullptr;
  return &fields_[static_cast<std::size_t>(index)].value;
}

void TagFieldMap::Resolve(const NR240Text& text, const std::vector<std::size_t>& fieldLines,
                          std::string_view keep) {
  // Each present field's value ends at the next noted line of any field, found by upper_bound in
  // the sorted list; the field with no later line may run to the text end. The keep key is left
  // without a value.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (!fields_[i].present || keys_[i] == keep) continue;
    const auto next = std::upper_bound(fieldLines.begin(), fieldLines.end(), fields_[i].line);
    fields_[i].value = text.FieldValue(fields_[i].line, keys_[i],
                                       next == fieldLines.end() ? std::string_view::npos : *next);
  }
}

// Appends lines unsorted; callers sort after gathering from every map.
void TagFieldMap::AddLines(std::vector<std::size_t>& lines) const {
  for (const Field& field : fields_)
    if (field.present) lines.push_back(field.line);
}

NR240Protocol ParseProtocol(const NR240Text& text) {
  NR240Protocol protocol;
  const std::vector<std::size_t>& lines = text.LineStarts();
  // Lines start at index 3, and the last line start is never examined; each line goes to whichever
  // map knows its tag.
  for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
    const std::string_view name = text.LineTagName(lines[i]);
    if (int key = protocol.protocol.KeyIndex(name); key >= 0)
      protocol.protocol.SetLine(key, lines[i]);
    else if (int header = protocol.header.KeyIndex(name); header >= 0)
      protocol.header.SetLine(header, lines[i]);
  }
  return protocol;
}

NR240Report ParseReport(const NR240Text& text) {
  NR240Report report;
  const std::vector<std::size_t>& lines = text.LineStarts();
  // With 10 line starts, indices 3 to 5 are read; with fewer than four, last is negative and no
  // line is read.
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(lines.size()) - 4;  // not read from here
  std::ptrdiff_t i = 3;
  for (; i < last; ++i) {
    const std::string_view name = text.LineTagName(lines[static_cast<std::size_t>(i)]);
    // The header ends at the first entry line.
    if (IsEntryLine(name)) break;
    if (int key = report.header.KeyIndex(name); key >= 0)
      report.header.SetLine(key, lines[static_cast<std::size_t>(i)]);
  }
  // The first entry opens at the line that ended the header, whatever it holds; a text of
  // fewer than four line starts has no such line, and its entry no number.
  const int recordId = report.entries.emplace_back().fields.KeyIndex(kRecordId);
  if (static_cast<std::size_t>(i) < lines.size())
    report.entries.back().fields.SetLine(recordId, lines[static_cast<std::size_t>(i)]);
  for (std::ptrdiff_t j = i + 1; j < last; ++j) {
    const std::size_t line = lines[static_cast<std::size_t>(j)];
    const std::string_view name = text.LineTagName(line);
    if (IsEntryLine(name)) {
      // Reading stops at kNR240MaxEntries entries; every line after the next entry line is
      // dropped.
      if (report.entries.size() == kNR240MaxEntries) break;
      report.entries.emplace_back().fields.SetLine(recordId, line);
    } else if (int key = report.entries.back().fields.KeyIndex(name); key >= 0) {
      report.entries.back().fields.SetLine(key, line);
    }
  }
  return report;
}

namespace {

std::vector<std::size_t> Ascending(std::vector<std::size_t> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

// Header and protocol fields share one sorted list, so a header value stops at the next protocol
// field and a protocol value at the next header field.
void ResolveFieldValues(const NR240Text& text, NR240Protocol& protocol) {
  std::vector<std::size_t> lines;
  protocol.header.AddLines(lines);
  protocol.protocol.AddLines(lines);
  lines = Ascending(std::move(lines));
  protocol.header.Resolve(text, lines);
  protocol.protocol.Resolve(text, lines);
}

// Header and all entries share one list, so each value stops at the next field line of any entry
// or of the header; record_id lines keep only their position, for the entry number.
void ResolveFieldValues(const NR240Text& text, NR240Report& report) {
  std::vector<std::size_t> lines;
  report.header.AddLines(lines);
  for (const NR240ReportEntry& entry : report.entries) entry.fields.AddLines(lines);
  lines = Ascending(std::move(lines));
  report.header.Resolve(text, lines);
  for (NR240ReportEntry& entry : report.entries) entry.fields.Resolve(text, lines, kRecordId);
}
