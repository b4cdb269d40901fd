#pragma once
// The texts that the decoders and the program write into a record's header fields in the
// operator's language, each with the same text as every other language writes it: the
// libraries' language texts ("RESOURCE/klrestext_???_utf8.rsp"), the screen texts of the
// instruments' screens ("RESOURCE/text_rus.rsp" for the first language, "text_gbr.rsp"
// for every other, as the screen renderer takes them) and the dictionary of the program.
// One text of a set is one number (one key of the dictionary) in each language.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIO.h"

namespace records {

class LanguageTexts {
 public:
  // folder: the program folder, whose "RESOURCE/" holds the text files.
  explicit LanguageTexts(std::string folder);

  // The texts that stand for a text of the language (1-based, as the dictionary numbers
  // them): of every text of the sets that reads so in that language, its text in each
  // language, without repeats, the given text first. With `cut`, for a text that its field
  // may have cut, also of those that begin with it. Empty when the text is no such text.
  // The sets are read at the first call. At most kMostAlternatives texts, gathered in
  // time linear in what they hold.
  std::vector<std::string> TextsOfEveryLanguage(const std::string& text, int language,
                                                bool cut = false);
  // A text means a few things in each language's files at most: the texts past this many
  // come from a damaged file (a table whose entries all point at one text), and are left out.
  static constexpr std::size_t kMostAlternatives = 64;
  // Reads the sets again when their files or the dictionary changed since they were read:
  // once a record, not once a text of it.
  void Refresh();

 private:
  void AddScreenTexts(const std::string& firstFile, const std::string& otherFile, int languages);
  void Add(const std::vector<std::string_view>& texts);

  std::string folder_;
  // What the sets were read from: the dictionary's version and the files' stamps.
  std::optional<std::uint64_t> dictionaryRead_;
  std::vector<std::optional<platform::FileStamp>> filesRead_;
  // Every text of the sets, held once however many sets have it: what the sets take stays
  // within what their files hold, whatever a damaged file's table repeats.
  std::set<std::string, std::less<>> pool_;
  // One text of a set in each language (index language - 1; "" where it has none), in
  // pool_.
  std::vector<std::vector<std::string_view>> sets_;
  // By language - 1: the texts of that language and the sets' texts that read so.
  std::vector<std::map<std::string_view, std::vector<std::size_t>>> byText_;
};

}  // namespace records
