/*
 * Builds sets of texts that mean the same, one text per language, from the libraries' numbered
 * text files, the two screen-text files and the program's dictionary, and answers which texts
 * stand for a given one. Refresh feeds every source through Add, which stores each distinct text
 * once in pool_ and indexes the set in byText_ by language. TextsOfEveryLanguage looks a text up
 * in byText_ and gathers the texts of the sets it finds. The views in sets_ and byText_ point into
 * pool_, so all three are rebuilt together.
 */
#include "records/link/LanguageTexts.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include "config/Language.h"
#include "platform/ByteReader.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "runtime/KLResources.h"
#include "runtime/ScreenTexts.h"

namespace records {

namespace {

constexpr int kLibraryLanguages = 3;  // the libraries' text files: RUS, GBR, ESP
const char* const kScreenTextFiles[] = {"RESOURCE/text_rus.rsp", "RESOURCE/text_gbr.rsp"};

}  // namespace

LanguageTexts::LanguageTexts(std::string folder) : folder_(std::move(folder)) {}

std::vector<std::string> LanguageTexts::TextsOfEveryLanguage(const std::string& text,
                                                             int language, bool cut) {
  // Before the first Refresh, dictionaryRead_ is empty, so the first lookup reads the sets.
  if (!dictionaryRead_) Refresh();
  std::vector<std::string> texts;
  if (text.empty() || language < 1 || static_cast<std::size_t>(language) > byText_.size())
    return texts;
  const auto& byText = byText_[static_cast<std::size_t>(language - 1)];
  std::unordered_set<std::string_view> seen;
  // The cap is checked before each text, so the gathering stops at kMostAlternatives however many
  // sets remain.
  const auto full = [&] { return texts.size() >= kMostAlternatives; };
  auto add = [&](const std::vector<std::size_t>& sets) {
    for (std::size_t set : sets)
      for (std::string_view other : sets_[set]) {
        if (full()) return;
        // The texts are held by pool_: the views stay good while the call runs.
        if (!other.empty() && seen.insert(other).second) texts.emplace_back(other);
      }
  };
  texts.push_back(text);
  seen.insert(text);
  if (const auto it = byText.find(text); it != byText.end()) add(it->second);
  // The map is ordered, so the keys that begin with the text follow it in one run: for "Pum" the
  // loop walks "Pump" and "Pumping" and stops at "Valve".
  if (cut)
    for (auto it = byText.upper_bound(text);
         !full() && it != byText.end() && it->first.compare(0, text.size(), text) == 0; ++it)
      add(it->second);
  // Only the given text left means no set had it, so the caller gets an empty list.
  if (texts.size() == 1) texts.clear();
  return texts;
}

void LanguageTexts::Refresh() {
  std::vector<std::string> files;
  for (int language = 0; language < kLibraryLanguages; ++language)
    files.push_back(KLResources::language_text_file(folder_, language));
  for (const char* name : kScreenTextFiles) files.push_back(platform::JoinPath(folder_, name));
  std::vector<std::optional<platform::FileStamp>> stamps;
  for (const std::string& file : files) {
    platform::FileStamp stamp;
    // A missing file stamps as nullopt, so its appearing later also counts as a change.
    stamps.push_back(platform::ReadFileStamp(file, stamp) ? std::optional(stamp) : std::nullopt);
  }
  const std::uint64_t dictionary = LanguageTextsVersion();
  if (dictionaryRead_ == dictionary && filesRead_ == stamps) return;
  dictionaryRead_ = dictionary;
  filesRead_ = std::move(stamps);

  // The three library languages always get a slot, even if the dictionary counts fewer.
  const int languages = std::max(LanguagesCount(), kLibraryLanguages);
  sets_.clear();
  // byText_ and sets_ are emptied before pool_, since their views point into it.
  byText_.assign(static_cast<std::size_t>(languages), {});
  pool_.clear();
  // The libraries' texts: one set a number.
  std::vector<std::vector<std::string>> library(kLibraryLanguages);
  for (int language = 0; language < kLibraryLanguages; ++language)
    KLResources::read_language_texts(folder_, language, library[static_cast<std::size_t>(language)]);
  std::size_t numbers = 0;
  for (const auto& texts : library) numbers = std::max(numbers, texts.size());
  // Number n takes the n-th text of each library file; a file shorter than the longest leaves that
  // language empty in the set.
  for (std::size_t n = 0; n < numbers; ++n) {
    std::vector<std::string_view> set(static_cast<std::size_t>(languages));
    for (std::size_t language = 0; language < set.size(); ++language) {
      // A language the libraries have no file for reads the English one, as they do.
      const auto& texts = library[language < library.size() ? language : 1];
      if (n < texts.size()) set[language] = texts[n];
    }
    Add(set);
  }
  // The two entries after the library files are the screen-text files.
  AddScreenTexts(files[kLibraryLanguages], files[kLibraryLanguages + 1], languages);
  // The dictionary: one set a key.
  for (const std::vector<std::string>& set : LanguageTextsOfEveryKey(languages))
    Add(std::vector<std::string_view>(set.begin(), set.end()));
}

void LanguageTexts::AddScreenTexts(const std::string& firstFile, const std::string& otherFile,
                                   int languages) {
  // The first file for the first language, the second for every other. Each distinct text
  // is converted once, and a number whose texts another number has already had adds no set.
  struct File {
    std::string bytes;
    screentexts::ScreenTextTable table;
    std::vector<std::string> texts;  // UTF-8, as table.Texts()
  } first, other;
  for (auto [path, file] : {std::pair{&firstFile, &first}, std::pair{&otherFile, &other}}) {
    if (!platform::ReadFileBytes(*path, file->bytes) || !file->table.Read(file->bytes)) continue;
    for (std::string_view text : file->table.Texts())
      file->texts.push_back(platform::Cp1251ToUtf8(text));
  }
  const auto textOf = [](const File& file, std::uint32_t index) {
    // kNoText leaves that language empty in the set.
    return index == screentexts::kNoText ? std::string_view() : std::string_view(file.texts[index]);
  };
  std::set<std::pair<std::uint32_t, std::uint32_t>> added;
  for (std::uint32_t n = 0; n < std::max(first.table.Count(), other.table.Count()); ++n) {
    const std::pair pair{first.table.IndexOf(n), other.table.IndexOf(n)};
    // Numbers that point at the same pair of texts add a single set.
    if (!added.insert(pair).second) continue;
    std::vector<std::string_view> set(static_cast<std::size_t>(languages),
                                      textOf(other, pair.second));
    // Every language starts with the second file's text, then the first language takes the first
    // file's.
    set[0] = textOf(first, pair.first);
    Add(set);
  }
}

void LanguageTexts::Add(const std::vector<std::string_view>& texts) {
  // A text that reads the same in every language has nothing to stand for.
  const bool differ = std::any_of(texts.begin(), texts.end(), [&](std::string_view text) {
    // Empty texts are ignored: {"Да", "Yes", "Yes"} is kept, while {"OK", "OK", ""} reads alike
    // and adds nothing.
    return !text.empty() && text != texts.front();
  });
  if (!differ) return;
  const std::size_t set = sets_.size();
  std::vector<std::string_view>& held = sets_.emplace_back();
  for (std::string_view text : texts) {
    // The transparent comparator finds a view without building a string; std::set nodes never
    // move, so the held views stay good until pool_ is cleared.
    auto it = pool_.find(text);
    if (it == pool_.end()) it = pool_.emplace(text).first;
    held.push_back(*it);
  }
  for (std::size_t language = 0; language < held.size() && language < byText_.size(); ++language)
    if (!held[language].empty()) byText_[language][held[language]].push_back(set);
}

}  // namespace records
