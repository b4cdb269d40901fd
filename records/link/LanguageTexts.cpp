#include "records/link/LanguageTexts.h"

#include <algorithm>
#include <utility>

#include "config/Language.h"
#include "platform/ByteReader.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "runtime/KLResources.h"

namespace records {

namespace {

constexpr int kLibraryLanguages = 3;  // the libraries' text files: RUS, GBR, ESP
const char* const kScreenTextFiles[] = {"RESOURCE/text_rus.rsp", "RESOURCE/text_gbr.rsp"};

}  // namespace

std::vector<std::string> ScreenTextsOf(std::string_view bytes) {
  std::vector<std::string> texts;
  platform::ByteReader reader(bytes);
  if (!reader.Seek(36)) return texts;
  const std::uint32_t count = reader.U32();
  if (!reader.Ok() || count > reader.Remaining() / 4) return texts;
  const std::string_view area = bytes.substr(reader.Position() + std::size_t{count} * 4);
  texts.resize(count);
  for (std::string& text : texts) {
    const std::uint32_t offset = reader.U32();
    if (offset >= area.size()) continue;  // also the offset of no text
    const std::string_view rest = area.substr(offset);
    text = platform::Cp1251ToUtf8(rest.substr(0, rest.find('\0')));
  }
  return texts;
}

LanguageTexts::LanguageTexts(std::string folder) : folder_(std::move(folder)) {}

std::vector<std::string> LanguageTexts::TextsOfEveryLanguage(const std::string& text,
                                                             int language, bool cut) {
  if (!dictionaryRead_) Refresh();
  std::vector<std::string> texts;
  if (text.empty() || language < 1 || static_cast<std::size_t>(language) > byText_.size())
    return texts;
  const auto& byText = byText_[static_cast<std::size_t>(language - 1)];
  auto add = [&](const std::vector<std::size_t>& sets) {
    for (std::size_t set : sets)
      for (const std::string& other : sets_[set])
        if (!other.empty() && std::find(texts.begin(), texts.end(), other) == texts.end())
          texts.push_back(other);
  };
  texts.push_back(text);
  if (const auto it = byText.find(text); it != byText.end()) add(it->second);
  if (cut)
    for (auto it = byText.upper_bound(text);
         it != byText.end() && it->first.compare(0, text.size(), text) == 0; ++it)
      add(it->second);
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
    stamps.push_back(platform::ReadFileStamp(file, stamp) ? std::optional(stamp) : std::nullopt);
  }
  const std::uint64_t dictionary = LanguageTextsVersion();
  if (dictionaryRead_ == dictionary && filesRead_ == stamps) return;
  dictionaryRead_ = dictionary;
  filesRead_ = std::move(stamps);

  const int languages = std::max(LanguagesCount(), kLibraryLanguages);
  sets_.clear();
  byText_.assign(static_cast<std::size_t>(languages), {});
  // The libraries' texts: one set a number.
  std::vector<std::vector<std::string>> library(kLibraryLanguages);
  for (int language = 0; language < kLibraryLanguages; ++language)
    KLResources::read_language_texts(folder_, language, library[static_cast<std::size_t>(language)]);
  std::size_t numbers = 0;
  for (const auto& texts : library) numbers = std::max(numbers, texts.size());
  for (std::size_t n = 0; n < numbers; ++n) {
    std::vector<std::string> set(static_cast<std::size_t>(languages));
    for (std::size_t language = 0; language < set.size(); ++language) {
      // A language the libraries have no file for reads the English one, as they do.
      const auto& texts = library[language < library.size() ? language : 1];
      if (n < texts.size()) set[language] = texts[n];
    }
    Add(set);
  }
  // The screen texts: the first file for the first language, the second for every other.
  std::string bytes;
  const std::vector<std::string> first =
      platform::ReadFileBytes(files[kLibraryLanguages], bytes) ? ScreenTextsOf(bytes)
                                                               : std::vector<std::string>{};
  const std::vector<std::string> other =
      platform::ReadFileBytes(files[kLibraryLanguages + 1], bytes) ? ScreenTextsOf(bytes)
                                                                   : std::vector<std::string>{};
  for (std::size_t n = 0; n < std::max(first.size(), other.size()); ++n) {
    std::vector<std::string> set(static_cast<std::size_t>(languages),
                                 n < other.size() ? other[n] : std::string());
    set[0] = n < first.size() ? first[n] : std::string();
    Add(set);
  }
  // The dictionary: one set a key.
  for (const std::vector<std::string>& set : LanguageTextsOfEveryKey(languages)) Add(set);
}

void LanguageTexts::Add(const std::vector<std::string>& texts) {
  // A text that reads the same in every language has nothing to stand for.
  const bool differ = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
    return !text.empty() && text != texts.front();
  });
  if (!differ) return;
  const std::size_t set = sets_.size();
  sets_.push_back(texts);
  for (std::size_t language = 0; language < texts.size() && language < byText_.size(); ++language)
    if (!texts[language].empty()) byText_[language][texts[language]].push_back(set);
}

}  // namespace records
