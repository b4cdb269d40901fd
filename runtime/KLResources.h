#pragma once
// The language texts of the libraries. The viewer library, the report generator and the
// decoder plug-ins each carry one copy of this component, which loads the text file of the
// language chosen in "Languages.cfg" ("RESOURCE/klrestext_RUS_utf8.rsp", "..._GBR_...",
// "..._ESP_...") and hands out its texts by number, from 1. Texts are UTF-8.
//
// The text file is a run of zero-separated UTF-8 strings: a stamp, then text 1, text 2, ...
// The byte right after a separator is never a separator itself (an empty text swallows the
// text that follows it), and neither the first nor the last byte of the file is one.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIO.h"

class KLResources {
 public:
  // The library's one instance; loads the texts when loading has not been tried.
  static KLResources& instance();

  // The folder that holds "Languages.cfg" and "RESOURCE/". By default the folder of the
  // library that carries this component, which is the program folder. Tests point it at
  // a folder of their own; an empty text restores the default.
  static void set_folder(const std::string& folder);
  static std::string folder();

  // Loads the texts when not yet tried; true when they are loaded.
  bool resources_loaded();
  // Text `number`, at most 255 characters; empty outside 1 ... text_count().
  std::string language_text(int number) const;
  // Text `number` as the file stores it, without any limit; empty outside the range.
  std::string raw_language_text(int number) const;
  int text_count() const { return static_cast<int>(texts_.size()); }
  // 0 "RUS", 1 "GBR", 2 "ESP".
  int language_index() const { return languageIndex_; }
  // 0 for the system's own code page; 1252 once "Languages.cfg" could not be read.
  int code_page() const { return codePage_; }
  // 1 when "Languages.cfg" or the text file could not be read, else 0; the error text names
  // a file that is there but could not be taken, or that holds no text.
  int error_code() const { return errorCode_; }
  std::string resources_error_text() const;
  // Forgets the texts and loads again, reading the language number anew; 0 on success.
  int reload_language_texts();
  // Returns to the state of a freshly loaded library: nothing tried, nothing loaded, the
  // code page and the device-kind names forgotten. Plug-ins call it when they reset their
  // state for the next record. Loads nothing.
  static void forget_language_texts();
  // What plug-ins call when they reset their state for the next record: keeps the texts
  // while the folder, "Languages.cfg" and the text file are those they were loaded from
  // (same file, size and modification time), else forgets them as forget_language_texts
  // does. Texts that did not load are always forgotten, so the next record tries again.
  static void forget_changed_language_texts();

  // The display name of a device kind (texts 53, 52, 51, 49, 50, 54, 55, 57 for kinds 1 to
  // 8, text 56 for any other), at most 23 characters. The names are taken once, at the
  // first call, and kept also across reload_language_texts.
  std::string device_kind_name(int kind);

  // The text file of a language (0 "RUS", 1 "GBR", 2 "ESP") in the folder that holds
  // "Languages.cfg", and its texts as language_text gives them (the first is text 1); false
  // when the file cannot be read or holds no text.
  static std::string language_text_file(const std::string& folder, int languageIndex);
  static bool read_language_texts(const std::string& folder, int languageIndex,
                                  std::vector<std::string>& texts);

  // A copy of the text with every '~' replaced by 'D'.
  static std::string replace_tilde(std::string_view text);

 private:
  KLResources() = default;
  // The instance without loading anything.
  static KLResources& storage();
  int init_language_texts();
  bool read_language_number();
  bool load_language_texts();
  void drop_texts();

  bool tried_ = false;
  bool loaded_ = false;
  int languageIndex_ = 0;
  int codePage_ = 0;
  int errorCode_ = 0;
  std::string errorText_;  // the file that could not be taken and why, when it is there
  std::string buffer_;                     // the whole file and one zero byte
  std::vector<std::string_view> texts_;    // views into buffer_
  // The files the texts came from, as they were when read; a missing file has no stamp.
  struct Source {
    bool exists = false;
    platform::FileStamp stamp;
    bool operator==(const Source&) const = default;
  };
  static Source source_of(const std::string& path);
  std::string loadedFolder_;
  Source languagesSource_, textsSource_;
  bool kindNamesBuilt_ = false;
  std::array<std::string, 9> kindNames_;
};
