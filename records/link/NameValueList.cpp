/*
 * Splits a viewer text block into lines, pulls names and values out of "KEY"="VALUE" entries,
 * finds a value by column name, and trims texts and reads numbers from them for the record savers.
 */
#include "records/link/NameValueList.h"

#include <climits>

#include "platform/TextCodec.h"
#include "records/Catalog.h"

namespace records {
namespace {
constexpr std::string_view kSeparator = "\"=\"";
}

TextLines SplitTextLines(std::string_view block) {
  const std::size_t zero = block.find('\0');
  if (zero != std::string_view::npos) block = block.substr(0, zero);
  return platform::SplitLines(platform::DecodeConfigText(block));
}

std::string GetLineName(const std::string& line) {
  const std::size_t separator = line.find(kSeparator);
  if (separator == std::string::npos) return "";
  const std::size_t quote = line.find('"');
  // The separator begins with a quote, so the first quote is never after it; for `"OBJECT"="Ду
  // 3""` the quote is at 0 and the separator at 7, giving OBJECT.
  if (quote >= separator) return "";
  return line.substr(quote + 1, separator - quote - 1);
}

std::string GetLineValue(const std::string& line) {
  const std::size_t separator = line.find(kSeparator);
  if (separator == std::string::npos) return "";
  const std::size_t start = separator + kSeparator.size();
  const std::size_t end = line.rfind('"');
  // For `"A"=""` the value starts at 5 and the last quote is at 5, so the value is empty.
  if (end == std::string::npos || end < start) return "";
  return line.substr(start, end - start);
}

std::string FindParamValue(const TextLines& lines, const std::string& name) {
  for (const auto& line : lines) {
    if (!SameColumnName(GetLineName(line), name)) continue;
    std::string value = GetLineValue(line);
    // An entry with an empty value does not end the search; a later line of the same name may give
    // one.
    if (!value.empty()) return value;
  }
  return "";
}

std::string FindParamValueCut(const TextLines& lines, const std::string& name, int maxChars) {
  return platform::Utf8Left(FindParamValue(lines, name),
                            maxChars > 0 ? static_cast<std::size_t>(maxChars) : 0);
}

int FindFieldByTitle(const TFieldList* fields, const std::string& title) {
  return fields ? ::FindFieldByTitle(*fields, title) : -1;
}

std::string TrimText(std::string_view text) {
  // The test is on unsigned bytes, so UTF-8 bytes from 0x80 up are never trimmed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

int DeviceVersionNumber(std::string_view text) {
  long long value = 0;
  bool any = false;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    any = true;
    value = value * 10 + (c - '0');
    // Checking after every digit stops before the long long can overflow; "v2.10" gives 210.
    if (value > INT_MAX) return 0;
  }
  return any ? static_cast<int>(value) : 0;
}

}  // namespace records
