// Builds the main program's dictionary "Languages.txt" and the language list
// "Languages.cfg" from one readable source table, so that every text is written in one
// place.
//
//   languages <table> <folder>           writes both files into the folder
//   languages --check <table> <folder>   exits with 1 when the files there differ
//   languages --defaults <table> <root>  exits with 1 when a text of the first language
//                                        differs from the built-in text the program's
//                                        code gives its key, or the table has no text
//                                        for a key the code looks up
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "platform/FileIO.h"

namespace {

struct Language {
  int number = 0;
  std::string id;
  std::string title;
};

struct Table {
  std::vector<Language> languages;
  int current = 1;
  std::vector<std::string> keys;                             // in table order
  std::map<std::string, std::map<int, std::string>> texts;  // key -> language -> text
};

bool Fail(int line, const std::string& what) {
  std::fprintf(stderr, "line %d: %s\n", line, what.c_str());
  return false;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

bool Parse(const std::string& source, Table& table) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    lines.push_back(source.substr(start, end - start));
    start = end + 1;
  }
  std::string key;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int n = int(i) + 1;
    const std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("@language ", 0) == 0) {
      Language lang;
      char id[16] = {}, title[64] = {};
      if (std::sscanf(line.c_str(), "@language %d %15s %63s", &lang.number, id, title) != 3)
        return Fail(n, "bad @language line");
      lang.id = id;
      lang.title = title;
      table.languages.push_back(lang);
      continue;
    }
    if (line.rfind("@current ", 0) == 0) {
      table.current = std::atoi(line.c_str() + 9);
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) return Fail(n, "bad key line");
      key = line.substr(1, line.size() - 2);
      if (table.texts.count(key)) return Fail(n, "key listed twice: " + key);
      table.keys.push_back(key);
      table.texts[key];
      continue;
    }
    if (key.empty()) return Fail(n, "text before the first key");
    std::size_t q1 = line.find('"');
    if (q1 == std::string::npos || line.back() != '"' || q1 + 1 >= line.size())
      return Fail(n, "a text line is an ID and a text in double quotes");
    const std::string id = Trim(line.substr(0, q1));
    const std::string text = line.substr(q1 + 1, line.size() - q1 - 2);
    if (text.empty() || !CfgIsWritableText(text))
      return Fail(n, "empty text, or a double quote inside it");
    int number = 0;
    for (const auto& lang : table.languages)
      if (lang.id == id) number = lang.number;
    if (number == 0) return Fail(n, "unknown language " + id);
    if (table.texts[key].count(number)) return Fail(n, "second text of " + id);
    table.texts[key][number] = text;
  }
  if (table.languages.empty()) return Fail(0, "no languages");
  // Every language but the first needs a text of every key; the first may leave a key
  // to the program's built-in text.
  for (const auto& key : table.keys)
    for (std::size_t l = 1; l < table.languages.size(); ++l)
      if (!table.texts[key].count(table.languages[l].number))
        return Fail(0, key + " has no " + table.languages[l].id + " text");
  return true;
}

std::string Join(const CfgLines& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::string Dictionary(const Table& table) {
  CfgLines lines;
  for (const auto& key : table.keys) {
    lines.push_back("[" + key + "]");
    for (const auto& [number, text] : table.texts.at(key))
      lines.push_back("\"" + std::to_string(number) + "\"=\"" + text + "\"");
    lines.push_back("");
  }
  return Join(lines);
}

std::string LanguageList(const Table& table) {
  CfgLines lines;
  lines.push_back("[Languages]");
  lines.push_back("\"Count\"=\"" + std::to_string(table.languages.size()) + "\"");
  lines.push_back("\"Number\"=\"" + std::to_string(table.current) + "\"");
  lines.push_back("");
  for (const auto& lang : table.languages) {
    lines.push_back("[Languages\\Language" + std::to_string(lang.number) + "]");
    lines.push_back("\"ID\"=\"" + lang.id + "\"");
    lines.push_back("\"Title\"=\"" + lang.title + "\"");
    lines.push_back("");
  }
  return Join(lines);
}

// The built-in texts of the program's code under root: every lookup written as
// `...Text("Key", "text")` with plain literals, in the product folders (tests, tools and
// the like have texts of their own). key -> the different built-in texts.
std::map<std::string, std::set<std::string>> BuiltInTexts(const std::string& root) {
  namespace fs = std::filesystem;
  static const std::set<std::string> kNotProduct = {"build", "tests", "testsupport", "fuzz",
                                                     "bench", "tools", "test", "dist"};
  const std::regex lookup(R"re(\w*Text\(\s*"(\w+)"\s*,\s*"((?:[^"\\\n]|\\.)*)"\s*\))re");
  std::map<std::string, std::set<std::string>> texts;
  fs::recursive_directory_iterator it(root), end;
  for (; it != end; ++it) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (it->is_directory() && (kNotProduct.count(name) || name.front() == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
      continue;
    std::string code;
    if (!platform::ReadFileBytes(path.string(), code)) continue;
    for (std::sregex_iterator m(code.begin(), code.end(), lookup), none; m != none; ++m)
      texts[(*m)[1].str()].insert((*m)[2].str());
  }
  return texts;
}

// Keys whose text in the first language differs from the one built-in text of the code,
// and keys of the code that the table lacks: a text the operator reads would then stay in
// the built-in language whatever language he chose. A key the code gives different
// built-in texts (one key serving two places) has no single built-in text to follow and
// is left as the table has it; a key whose built-in text is empty asks for no text.
int CheckBuiltInTexts(const Table& table, const std::string& root) {
  const int first = table.languages.front().number;
  int result = 0;
  for (const auto& [key, builtIn] : BuiltInTexts(root)) {
    const auto entry = table.texts.find(key);
    if (entry == table.texts.end()) {
      if (builtIn.size() == 1 && builtIn.begin()->empty()) continue;
      std::fprintf(stderr, "%s: the program looks it up, the table has no text of it\n",
                   key.c_str());
      result = 1;
      continue;
    }
    if (builtIn.size() != 1) continue;
    const auto text = entry->second.find(first);
    if (text == entry->second.end() || text->second == *builtIn.begin()) continue;
    std::fprintf(stderr, "%s: the table has \"%s\", the program \"%s\"\n", key.c_str(),
                 text->second.c_str(), builtIn.begin()->c_str());
    result = 1;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--defaults") {
    std::string source;
    Table table;
    if (!platform::ReadFileBytes(argv[2], source) || !Parse(source, table)) return 2;
    return CheckBuiltInTexts(table, argv[3]);
  }
  bool check = argc == 4 && std::string(argv[1]) == "--check";
  if (argc != 3 && !check) {
    std::fprintf(stderr, "usage: languages [--check] <table> <folder> | --defaults <table> <root>\n");
    return 2;
  }
  const std::string tablePath = argv[check ? 2 : 1];
  const std::string folder = std::string(argv[check ? 3 : 2]) + "/";
  std::string source;
  if (!platform::ReadFileBytes(tablePath, source)) {
    std::fprintf(stderr, "cannot read %s\n", tablePath.c_str());
    return 2;
  }
  Table table;
  if (!Parse(source, table)) return 2;
  const std::pair<std::string, std::string> files[] = {
      {folder + "Languages.txt", Dictionary(table)}, {folder + "Languages.cfg", LanguageList(table)}};
  int result = 0;
  for (const auto& [path, data] : files) {
    if (check) {
      std::string present;
      if (!platform::ReadFileBytes(path, present) || present != data) {
        std::fprintf(stderr, "%s differs from the table; run the languages_update target\n",
                     path.c_str());
        result = 1;
      }
    } else if (!platform::WriteFileAtomic(path, data)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      result = 2;
    }
  }
  return result;
}
