#pragma once
// Single values out of an NR240 description file held in memory: one element a line, an
// opening tag, the value and the closing tag. Not a general XML parser: attributes,
// nesting, entities, comments and declarations mean nothing to it. The whole text is read
// when the reader is made; afterwards it only answers lookups.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class XMLReader {
 public:
  // One parsed line: its tag name and value, byte strings. The name is never converted.
  struct xml_pair {
    std::string name;
    std::string value;
    friend bool operator==(const xml_pair&, const xml_pair&) = default;
  };

  // The text [begin, end) stays the caller's and must stay unchanged while the reader
  // lives; it need not end with a NUL byte. With convert set, every value goes from UTF-8
  // to Windows-1251 before it is stored.
  XMLReader(const char* begin, const char* end, bool convert);
  XMLReader(const XMLReader&) = delete;
  XMLReader& operator=(const XMLReader&) = delete;

  // The value of the first element in line order named exactly `name`; empty when there is
  // none, and also when that first element's value is empty.
  std::string GetValue(std::string_view name) const;

  // The pairs by line index, only of the lines that yield a name: a line left out reads as
  // an empty pair.
  const std::map<int, xml_pair>& Elements() const { return elements_; }

 private:
  void ParseLines();
  // The pair of one line; `opens` tells whether the line opens an element whose value is
  // looked for, up to nextOpening, the start of the next line that does.
  xml_pair ParseLine(const char* line, const char* nextOpening, bool& opens) const;
  std::string GetTagName(const char* line) const;
  std::string ConvertFromUtf8(std::string_view value) const;
  // The first `c` at or after `from`; null when the text (or limit) or a NUL byte ends first.
  const char* Find(const char* from, char c, const char* limit = nullptr) const;
  // True when the text at `at` begins with `word`, within the text and before a NUL.
  bool StartsWith(const char* at, std::string_view word) const;

  const char* begin_;
  const char* end_;
  bool convert_;
  std::map<int, xml_pair> elements_;
};

// A parsed reader over [begin, end); none when either is missing or the text is empty.
// Only the low byte of `convert` counts (not 0: convert).
std::unique_ptr<XMLReader> CreateXMLReader(const char* begin, const char* end, int convert);
