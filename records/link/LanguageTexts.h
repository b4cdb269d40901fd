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
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIO.h"

namespace records {

// The texts of a screen text file, by number from 0 ("" where it has none), as UTF-8. The
// file: a stamp field of 36 bytes, the number of texts (u32), a table of that many offsets
// (u32; 0xFFFFFFFF for none) into the data area that follows, zero-ended Windows-1251
// texts. Empty for a file too short for its table.
std::vector<std::string> ScreenTextsOf(std::string_view bytes);

class LanguageTexts {
 public:
  // folder: the program folder, whose "RESOURCE/" holds the text files.
  explicit LanguageTexts(std::string folder);

  // The texts that stand for a text of the language (1-based, as the dictionary numbers
  // them): of every text of the sets that reads so in that language, its text in each
  // language, without repeats, the given text first. With `cut`, for a text that its field
  // may have cut, also of those that begin with it. Empty when the text is no such text.
  // The sets are read at the first call.
  std::vector<std::string> TextsOfEveryLanguage(const std::string& text, int language,
                                                bool cut = false);
  // Reads the sets again when their files or the dictionary changed since they were read:
  // once a record, not once a text of it.
  void Refresh();

 private:
  void Add(const std::vector<std::string>& texts);

  std::string folder_;
  // What the sets were read from: the dictionary's version and the files' stamps.
  std::optional<std::uint64_t> dictionaryRead_;
  std::vector<std::optional<platform::FileStamp>> filesRead_;
  // One text of a set in each language (index language - 1; "" where it has none).
  std::vector<std::vector<std::string>> sets_;
  // By language - 1: the texts of that language and the sets' texts that read so.
  std::vector<std::map<std::string, std::vector<std::size_t>>> byText_;
};

}  // namespace records
