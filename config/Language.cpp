/*
 * Holds the dictionary lines, the number of languages, the current language and a version counter
 * in one process-wide state; every accessor takes its single mutex. Lookups extract the key's
 * section and read the value named by the language number. The version rises when the dictionary
 * is replaced or the language count changes, so callers caching translated texts can tell when to
 * read again. LoadLanguagesConfig and SaveLanguagesConfig carry the count and the current number
 * between this state and the languages file.
 */
#include "config/Language.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "config/NumberedSections.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"

namespace {

struct LanguageState {
  std::mutex mutex;
  CfgLines dictionary;
  int languagesCount = 0;
  int currentLanguage = 0;
  std::uint64_t version = 0;  // of the dictionary and the number of languages
};

LanguageState& State() {
  static LanguageState state;
  return state;
}

}  // namespace

std::string FindLanguageText(const std::string& key) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  CfgLines sections;
  CfgExtractSection(&s.dictionary, key, &sections);
  if (sections.empty()) return "";
  // The value is named by the number itself: "1" for language 1.
  return CfgGetString(&sections, std::to_string(s.currentLanguage));
}

std::string FindLanguageTextIn(const std::string& key, int language) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  CfgLines sections;
  CfgExtractSection(&s.dictionary, key, &sections);
  if (sections.empty()) return "";
  return CfgGetString(&sections, std::to_string(language));
}

std::vector<std::vector<std::string>> LanguageTextsOfEveryKey(int languages) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::vector<std::string>> keys;
  // Keyed by the whole bracketed header line, so a key that appears twice shares one entry, while
  // keys keeps the order in which keys are first seen.
  std::map<std::string, std::size_t> entryOf;  // by key
  std::vector<std::string>* entry = nullptr;
  for (const std::string& line : s.dictionary) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      auto [at, added] = entryOf.try_emplace(line, keys.size());
      // Each new entry gets one empty text per language; a negative count gives an empty entry.
      if (added) keys.emplace_back(static_cast<std::size_t>(std::max(languages, 0)));
      entry = &keys[at->second];
      continue;
    }
    const std::string name = CfgLineName(line);
    if (name.empty()) {
      // Another line ends the section, as for FindLanguageTextIn.
      if (line.empty() || line.front() != '"') entry = nullptr;
      continue;
    }
    if (!entry) continue;
    for (int n = 1; n <= languages; ++n) {
      std::string& text = (*entry)[static_cast<std::size_t>(n - 1)];
      // Only an empty slot is filled, so when a key repeats the first text of each language wins.
      if (name == std::to_string(n) && text.empty()) text = CfgLineValue(line);
    }
  }
  return keys;
}

std::string GetLanguageText(const std::string& key, const std::string& defaultText) {
  std::string text = FindLanguageText(key);
  return text.empty() ? defaultText : text;
}

bool LoadLanguageTexts(const std::string& fileName) {
  if (!platform::FileExists(fileName)) return false;
  CfgLines lines;
  if (!CfgReadLines(fileName, lines)) return false;
  SetLanguageDictionary(std::move(lines));
  return true;
}

bool LoadLanguageTexts() { return LoadLanguageTexts(platform::ProgramFile("Languages.txt")); }

void SetLanguageDictionary(CfgLines lines) {
  {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dictionary = std::move(lines);
    ++s.version;
  }
  // The texts of the file layer come from this dictionary too.
  platform::SetTextLookup(&GetLanguageText);
}

int LanguagesCount() {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.languagesCount;
}

int CurrentLanguage() {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.currentLanguage;
}

void SetLanguagesCount(int count) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The version rises only on a real change, so setting the same count again keeps the device-type
  // name cache.
  if (s.languagesCount != count) ++s.version;
  s.languagesCount = count;
}

std::uint64_t LanguageTextsVersion() {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.version;
}

void SetCurrentLanguage(int number) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.currentLanguage = number;
}

bool LoadLanguagesConfig(const std::string& fileName, std::vector<TLanguageItem>& items) {
  // Cleared before anything can fail, so a false result leaves no items.
  items.clear();
  CfgLines lines;
  // The result is not checked: a missing file gives no lines, then no section, and false below.
  CfgReadLines(fileName, lines);
  CfgLines section;
  CfgExtractSection(&lines, "Languages", &section);
  if (section.empty()) return false;
  const int count = CfgGetInt(&section, "Count");
  const int current = CfgGetInt(&section, "Number");
  SetLanguagesCount(count);
  SetCurrentLanguage(current);
  // Only sections that are there can give items: walk the file's headers, not the count,
  // so a damaged "Count" cannot make this loop run for ages.
  for (int n : CfgNumberedSections(lines, "Languages\\Language", count)) {
    CfgLines language;
    CfgExtractSection(&lines, "Languages\\Language" + std::to_string(n), &language);
    TLanguageItem item;
    item.Number = n;
    item.Name = "LangItem" + std::to_string(n);
    item.Id = CfgGetString(&language, "ID");
    item.Caption = item.Id + " - " + CfgGetString(&language, "Title");
    item.Checked = n == current;
    items.push_back(std::move(item));
  }
  return true;
}

bool SaveLanguagesConfig(const std::string& fileName, std::string* error) {
  CfgLines section;
  CfgLoadSection(fileName, "Languages", &section);
  if (section.empty()) return false;
  CfgSetInt(&section, "Count", LanguagesCount());
  CfgSetInt(&section, "Number", CurrentLanguage());
  return CfgSaveSection(fileName, "Languages", &section, error);
}

int LoadLanguageNumber(const std::string& tablesFileName) {
  CfgLines section;
  CfgLoadSection(tablesFileName, "Tables", &section);
  return CfgGetInt(&section, "LanguageNumber");
}
