#pragma once
// The language dictionary of the main program and the languages configuration.
//
// The dictionary ("Languages.txt") and the current language number are process state:
// every lookup of the program goes through GetLanguageText. A language switch sets the
// new number (SetCurrentLanguage), writes it back (SaveLanguagesConfig) and retranslates;
// the dictionary holds every language and needs no reload.
#include <cstdint>
#include <string>
#include <vector>

#include "config/CfgFile.h"

// The text of a language key in the current language, or the caller's built-in default
// when the dictionary has none (or an empty one).
std::string GetLanguageText(const std::string& key, const std::string& defaultText);

// The text of a language key in the current language; "" when the dictionary has none.
// Keys match whole section lines exactly: case and blanks count.
std::string FindLanguageText(const std::string& key);
// The text of a language key in the given language (1-based); "" when the dictionary has
// none.
std::string FindLanguageTextIn(const std::string& key, int language);

// A number that changes whenever the dictionary or the number of languages changes: what
// was read from them may be kept while it stays the same.
std::uint64_t LanguageTextsVersion();

// Every key of the dictionary with its texts: entry[n - 1] is its text in language n, for
// the languages 1 to `languages` ("" where it has none); of a key that stands more than
// once, the first text of each language.
std::vector<std::vector<std::string>> LanguageTextsOfEveryKey(int languages);

// Reads the dictionary file, replacing the loaded lines, when the file exists; a missing
// file leaves the dictionary as it is. True when the file was read.
bool LoadLanguageTexts(const std::string& fileName);
// The same for "Languages.txt" of the program folder.
bool LoadLanguageTexts();
// Replaces the dictionary lines (an empty list empties it).
void SetLanguageDictionary(CfgLines lines);

// The language state of "Languages.cfg": number of languages and current language
// (1-based; 0 when none is configured).
int LanguagesCount();
int CurrentLanguage();
void SetLanguagesCount(int count);
void SetCurrentLanguage(int number);

// One entry of the language menu, built from a "Languages\LanguageN" section.
struct TLanguageItem {
  int Number = 0;        // N of the section
  std::string Name;      // "LangItem" + N
  std::string Id;        // "ID" of the section ("RUS", "GBR", ...)
  std::string Caption;   // "ID" + " - " + "Title"
  bool Checked = false;  // N is the current language
};

// Reads "Languages.cfg": sets the count and the current language and fills the menu
// items (a missing "Languages\LanguageN" section is passed over). The items are always
// replaced. False, with the numbers left as they were and no items, when the file or
// its "Languages" section is missing: the language menu is then hidden.
bool LoadLanguagesConfig(const std::string& fileName, std::vector<TLanguageItem>& items);

// Writes the count and the current language into the "Languages" section of the file,
// in place. A missing section (or file) is not created: false, nothing written. A file
// that could not be written: false with the reason in *error.
bool SaveLanguagesConfig(const std::string& fileName, std::string* error = nullptr);

// "LanguageNumber" of the section "Tables" of the tables configuration: the language the
// stored titles were last translated to; 0 when missing.
int LoadLanguageNumber(const std::string& tablesFileName);
