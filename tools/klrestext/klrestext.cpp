// Builds the language text files of the libraries ("klrestext_RUS_utf8.rsp",
// "klrestext_GBR_utf8.rsp", "klrestext_ESP_utf8.rsp") from one source table, so that every
// text is written in one place.
//
//   klrestext <table> <folder>           writes the three files into the folder
//   klrestext --check <table> <folder>   exits with 1 when the files there differ
//
// Both refuse a table in which a text that the form templates insert by keyword holds "&",
// "<" or a double quote: the templates take such texts into their XML as they are.
//
// Table lines: a text number, a language code and the text in double quotes:
//   54 RUS "Корван НР58"
// Blank lines and lines starting with '#' are skipped. Every number has a text in each of
// the three languages. Numbers the table does not list get an empty text.
//
// File layout: a stamp, then for each number from 1 a zero byte and the text. The reader
// takes the byte after a separator as the start of a text even when it is zero, and goes
// on after it; so an empty text is written as two zero bytes, and the text after it then
// starts after the next separator.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "platform/FileIO.h"
#include "platform/TextCodec.h"
#include "viewer/forms/KeywordTable.h"

namespace {

constexpr const char* kCodes[] = {"RUS", "GBR", "ESP"};
constexpr std::size_t kTextLimit = 255;

struct Entry {
  std::string text[3];
  bool present[3] = {false, false, false};
};

bool Error(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return false;
}

bool ParseTable(const std::string& path, std::map<int, Entry>& table) {
  std::string content;
  if (!platform::ReadFileBytes(path, content)) return Error(path, "cannot read");
  if (!platform::IsValidUtf8(content)) return Error(path, "not UTF-8");
  std::string_view rest(content);
  for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
    std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string where = path + ":" + std::to_string(lineNumber);
    std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || line[first] == '#') continue;

    int number = 0;
    std::size_t i = first;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && number < 100000)
      number = number * 10 + (line[i++] - '0');
    if (i == first || number < 1 || i >= line.size() || line[i] != ' ')
      return Error(where, "expected a text number");
    std::string_view code = line.substr(i + 1, 3);
    int language = -1;
    for (int l = 0; l < 3; ++l)
      if (code == kCodes[l]) language = l;
    if (language < 0) return Error(where, "expected RUS, GBR or ESP");
    std::size_t open = line.find('"', i + 4), close = line.rfind('"');
    if (open == std::string_view::npos || close == open ||
        line.find_first_not_of(' ', i + 4) != open || close + 1 != line.size())
      return Error(where, "expected the text in double quotes");
    std::string text(line.substr(open + 1, close - open - 1));
    if (text.empty()) return Error(where, "empty text");
    if (platform::Utf8Length(text) > kTextLimit) return Error(where, "text longer than 255");
    for (unsigned char c : text)
      if (c < 0x20) return Error(where, "control character in the text");
    Entry& entry = table[number];
    if (entry.present[language]) return Error(where, "text given twice");
    entry.present[language] = true;
    entry.text[language] = std::move(text);
  }
  for (const auto& [number, entry] : table)
    for (int l = 0; l < 3; ++l)
      if (!entry.present[l])
        return Error(path, "text " + std::to_string(number) + " has no " + kCodes[l]);
  return !table.empty() || Error(path, "no texts");
}

bool CheckKeywordTexts(const std::string& path, const std::map<int, Entry>& table) {
  fill_keyword_table();
  std::map<int, std::string> keywords;  // by number, for messages in table order
  for (const auto& [keyword, number] : keyword_table()) keywords[number] = keyword;
  bool ok = true;
  for (const auto& [number, keyword] : keywords) {
    auto it = table.find(number);
    if (it == table.end()) continue;
    for (int l = 0; l < 3; ++l)
      if (it->second.text[l].find_first_of("&<\"") != std::string::npos)
        ok = Error(path, "text " + std::to_string(number) + " " + kCodes[l] + " (keyword " +
                             keyword + ") holds \"&\", \"<\" or a double quote, which would break "
                             "the XML of the forms that insert it");
  }
  return ok;
}

std::string BuildFile(const std::map<int, Entry>& table, int language) {
  std::string file = std::string("KorvanLodex language texts ") + kCodes[language];
  int last = table.rbegin()->first;
  for (int number = 1; number <= last; ++number) {
    file += '\0';
    auto it = table.find(number);
    if (it == table.end())
      file += '\0';
    else
      file += it->second.text[language];
  }
  file += '\0';
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = argc == 4 && std::string_view(argv[1]) == "--check";
  if (argc != 3 && !check) {
    std::fprintf(stderr, "usage: klrestext [--check] <table> <folder>\n");
    return 2;
  }
  std::string tablePath = argv[check ? 2 : 1];
  std::string folder = argv[check ? 3 : 2];
  std::map<int, Entry> table;
  if (!ParseTable(tablePath, table) || !CheckKeywordTexts(tablePath, table)) return 1;

  int result = 0;
  for (int language = 0; language < 3; ++language) {
    std::string path = folder + "/klrestext_" + kCodes[language] + "_utf8.rsp";
    std::string built = BuildFile(table, language);
    std::string existing;
    bool same = platform::ReadFileBytes(path, existing) && existing == built;
    if (check) {
      if (!same) {
        std::fprintf(stderr, "%s is not built from %s: run the target klrestext_update\n",
                     path.c_str(), tablePath.c_str());
        result = 1;
      }
    } else if (!same) {
      std::string error;
      if (!platform::WriteFileAtomic(path, built, 0644, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        result = 1;
      }
    }
  }
  return result;
}
