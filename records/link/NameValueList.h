#pragma once
// The viewer library's name-value lists ("KEY"="VALUE", one entry a line) and the small
// text helpers of the record savers.
#include <string>
#include <string_view>
#include <vector>

#include "config/TablesConfig.h"

namespace records {

using TextLines = std::vector<std::string>;

// The lines of a block of text: it ends at its first zero byte, lines end at LF, CR LF
// or CR, and a line end at the very end starts no further line. Text that is not UTF-8
// is read as Windows-1251.
TextLines SplitTextLines(std::string_view block);

// The name of an entry: what follows the first double quote before the first `"="`;
// "" when the line has no `"="` or no quote before it.
std::string GetLineName(const std::string& line);
// The value of an entry: the text after the first `"="` up to the last double quote of
// the line, so a value keeps the double quotes in it (`"OBJECT"="Ду 3""` gives Ду 3");
// "" when there is no `"="` or no closing quote.
std::string GetLineValue(const std::string& line);

// The first non-empty value among the lines whose name names the same column as the name
// (ASCII letters in either case, as the database compares column names).
std::string FindParamValue(const TextLines& lines, const std::string& name);
// FindParamValue cut to its first maxChars characters (never inside a character).
std::string FindParamValueCut(const TextLines& lines, const std::string& name, int maxChars);

// Position of the first field whose Title equals the title exactly; -1 when none.
int FindFieldByTitle(const TFieldList* fields, const std::string& title);

// The text without its leading and trailing characters of codes 0 to 32.
std::string TrimText(std::string_view text);

// The decimal number formed by the digits of the text in their order; 0 when there is
// no digit or the number does not fit an int.
int DeviceVersionNumber(std::string_view text);

}  // namespace records
