#include "import/XMLReader.h"

#include "platform/TextCodec.h"

namespace {

// Longest tag name a line may carry.
constexpr std::size_t kMaxNameLength = 25;

}  // namespace

XMLReader::XMLReader(const char* begin, const char* end, bool convert)
    : begin_(begin), end_(end), convert_(convert) {
  ParseLines();
}

const char* XMLReader::Find(const char* from, char c, const char* limit) const {
  const char* end = limit && limit < end_ ? limit : end_;
  for (const char* p = from; p < end && *p != '\0'; ++p)
    if (*p == c) return p;
  return nullptr;
}

bool XMLReader::StartsWith(const char* at, std::string_view word) const {
  for (std::size_t i = 0; i < word.size(); ++i)
    if (at + i >= end_ || at[i] != word[i]) return false;
  return true;
}

void XMLReader::ParseLines() {
  // Line k starts behind the (k+1)-th line feed; the split runs over NUL bytes to the end of
  // the text, unlike the searches. The lines are read back to front, so that each knows
  // where the next element opens: its value never runs on into that line, and every search
  // keeps to the lines of its own element. Only a line that yields a name is kept.
  int lines = 0;
  for (const char* p = begin_; p < end_; ++p)
    if (*p == '\n') ++lines;
  const char* nextOpening = end_;
  const char* p = end_;
  while (lines > 0) {
    while (*--p != '\n') {
    }
    const char* line = p + 1;
    bool opens = false;
    xml_pair pair = ParseLine(line, nextOpening, opens);
    --lines;
    if (!pair.name.empty()) elements_.emplace_hint(elements_.begin(), lines, std::move(pair));
    if (opens) nextOpening = line;
  }
}

std::string XMLReader::GetTagName(const char* line) const {
  // A line without a line feed has no end, and so no name.
  const char* lineEnd = Find(line, '\n');
  if (!lineEnd) return {};
  const char* open = Find(line, '<', lineEnd);
  if (!open) return {};
  const char* close = Find(open + 1, '>', lineEnd);
  if (!close) return {};
  return std::string(open + 1, close);
}

XMLReader::xml_pair XMLReader::ParseLine(const char* line, const char* nextOpening,
                                         bool& opens) const {
  const char* lineEnd = Find(line, '\n');
  const char* limit = lineEnd ? lineEnd : end_;
  std::string name = GetTagName(line);
  if (name.empty() || name.size() > kMaxNameLength) return {};
  // The value starts behind the line's first '>', wherever its '<' stands.
  const char* tagEnd = Find(line, '>');
  if (!tagEnd) return {};
  // A closing tag (/x) or an empty-element tag (x/).
  if (name.find('/') != std::string::npos) return {name, {}};
  // The line's first byte is not looked at.
  for (const char* p = line + 1; p < tagEnd; ++p)
    if (*p == '/') return {};
  opens = true;
  const std::string closing = "</" + name + ">";
  const char* at = Find(tagEnd + 1, '<', nextOpening);
  if (!at || at > limit) return {name, {}};
  // The closing tag may stand on a later line, before the next element opens; the value
  // then holds the line ends.
  while (!StartsWith(at, closing)) {
    at = Find(at + 1, '<', nextOpening);
    if (!at) return {name, {}};
  }
  std::string value(tagEnd + 1, at);
  if (convert_) value = ConvertFromUtf8(value);
  return {std::move(name), std::move(value)};
}

std::string XMLReader::ConvertFromUtf8(std::string_view value) const {
  if (value.empty()) return {};
  return platform::Utf8ToCp1251(value);
}

std::string XMLReader::GetValue(std::string_view name) const {
  for (const auto& [line, pair] : elements_)
    if (pair.name == name) return pair.value;
  return {};
}

std::unique_ptr<XMLReader> CreateXMLReader(const char* begin, const char* end, int convert) {
  if (!begin || !end || !(begin < end)) return nullptr;
  return std::make_unique<XMLReader>(begin, end, (convert & 0xFF) != 0);
}
