#include "runtime/KLResources.h"

#include <sys/stat.h>

#include <cctype>
#include <map>
#include <mutex>

#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"

namespace {

constexpr const char* kLanguageCodes[] = {"RUS", "GBR", "ESP"};
constexpr std::size_t kTextLimit = 255;
constexpr std::size_t kKindNameLimit = 23;
constexpr int kKindTexts[9] = {56, 53, 52, 51, 49, 50, 54, 55, 57};  // kind 0 = any other

std::mutex g_folderMutex;
std::string g_folder;

std::string_view TextAt(std::string_view start) {
  std::size_t end = start.find('\0');
  return end == std::string_view::npos ? start : start.substr(0, end);
}

// "Languages.cfg" and the text file are read again whenever a library loads its texts anew,
// and every library of the process reads the same files. A file that is still the one read
// last (same file, size and modification time) is taken from memory instead.
// A file that is there but cannot be taken (no regular file, too large) is named in *error.
bool ReadLibraryFile(const std::string& path, std::string& out, std::string& error) {
  struct Entry {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    std::string bytes;
  };
  static std::mutex mutex;
  static std::map<std::string, Entry> files;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = files.find(path);
  if (it != files.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
      it->second.size == st.st_size && it->second.modified.tv_sec == st.st_mtim.tv_sec &&
      it->second.modified.tv_nsec == st.st_mtim.tv_nsec) {
    out = it->second.bytes;
    return true;
  }
  if (!platform::ReadFileBytes(path, out, &error)) return false;
  files[path] = Entry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, out};
  return true;
}

// The texts of a text file of `size` bytes, followed in `all` by one zero byte. Separators
// lie at offsets 1 ... size - 2; the byte after a separator starts a text and is never a
// separator itself.
std::vector<std::string_view> SplitTexts(std::string_view all, std::size_t size) {
  std::vector<std::string_view> texts;
  for (std::size_t i = 1; i + 1 < size; ++i) {
    if (all[i] != '\0') continue;
    texts.push_back(TextAt(all.substr(i + 1)));
    ++i;
  }
  return texts;
}

// Why a text file that was read gives no text: it names the file.
std::string NoTextsText(const std::string& path) {
  return platform::LookupText("MessageCannotReadFile", "Не удалось прочитать файл") + " " +
         path + ": " + platform::LookupText("TextFileHoldsNoTexts", "в файле нет ни одного текста");
}

// The text file of a language, from the folder that holds "Languages.cfg".
std::string LanguageTextFile(int languageIndex) {
  std::string name = "RESOURCE/klrestext_???_utf8.rsp";
  name.replace(name.find('?'), 3, kLanguageCodes[languageIndex]);
  return name;
}

}  // namespace

KLResources& KLResources::storage() {
  static KLResources resources;
  return resources;
}

KLResources& KLResources::instance() {
  KLResources& resources = storage();
  if (!resources.tried_) resources.init_language_texts();
  return resources;
}

void KLResources::set_folder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_folder = folder;
}

std::string KLResources::folder() {
  {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (!g_folder.empty()) return platform::JoinPath(g_folder, "");
  }
  // The library does not move while it is loaded.
  static const std::string own =
      platform::ModuleFolder(reinterpret_cast<const void*>(&KLResources::folder));
  return own;
}

bool KLResources::resources_loaded() {
  if (!tried_) init_language_texts();
  return loaded_;
}

std::string KLResources::language_text(int number) const {
  return platform::Utf8Left(raw_language_text(number), kTextLimit);
}

std::string KLResources::raw_language_text(int number) const {
  if (number < 1 || number > text_count()) return {};
  return std::string(texts_[static_cast<std::size_t>(number - 1)]);
}

std::string KLResources::resources_error_text() const {
  switch (errorCode_) {
    case 0: return "no error was handled";
    case -1: return "undefined error was handled";
    case 1:
      return errorText_.empty() ? "file of configuration or resources wasn't found" : errorText_;
    default: return {};
  }
}

KLResources::Source KLResources::source_of(const std::string& path) {
  Source source;
  source.exists = platform::ReadFileStamp(path, source.stamp);
  return source;
}

int KLResources::init_language_texts() {
  tried_ = true;
  errorText_.clear();
  // The stamps are taken before the files are read: a file that changes while it is read
  // differs from its stamp at the next check.
  loadedFolder_ = folder();
  languagesSource_ = source_of(loadedFolder_ + "Languages.cfg");
  loaded_ = false;
  if (!read_language_number()) {
    languageIndex_ = 1;
    codePage_ = 1252;
  }
  textsSource_ = source_of(loadedFolder_ + LanguageTextFile(languageIndex_));
  if (load_language_texts()) loaded_ = true;
  return loaded_ ? 0 : 1;
}

bool KLResources::read_language_number() {
  std::string content;
  if (!ReadLibraryFile(loadedFolder_ + "Languages.cfg", content, errorText_)) {
    errorCode_ = 1;
    return false;
  }
  // The first line that starts with "Number" (quotes included), in whichever section.
  std::string_view rest(content);
  std::string_view line;
  bool found = false;
  while (!rest.empty()) {
    std::size_t lf = rest.find('\n');
    line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (line.substr(0, 8) == "\"Number\"") {
      found = true;
      break;
    }
  }
  if (!found) return false;
  // The value starts two characters after the first '=' and ends at the last quote.
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq + 2 > line.size()) return false;
  std::string_view value = line.substr(eq + 2);
  std::size_t quote = value.rfind('"');
  if (quote != std::string_view::npos) value = value.substr(0, quote);
  if (value.empty()) return false;

  long number = 0;
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = i < value.size() && value[i] == '-';
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])) && number < 1000;
       ++i)
    number = number * 10 + (value[i] - '0');
  if (negative) number = -number;
  // 0 (also a value that is not a number) is an error; a number that names no language is
  // treated as an unreadable file, which falls back to the English texts.
  if (number == 0) {
    errorCode_ = 1;
    return false;
  }
  if (number < 1 || number > 3) return false;
  languageIndex_ = static_cast<int>(number - 1);
  return true;
}

bool KLResources::load_language_texts() {
  const std::string path = loadedFolder_ + LanguageTextFile(languageIndex_);
  std::string content;
  if (!ReadLibraryFile(path, content, errorText_)) {
    drop_texts();
    errorCode_ = 1;
    return false;
  }
  drop_texts();
  buffer_ = std::move(content);
  const std::size_t size = buffer_.size();
  buffer_.push_back('\0');
  texts_ = SplitTexts(buffer_, size);
  if (!texts_.empty()) return true;
  // Empty, or no more than its stamp: what it refuses to do is told with the file.
  drop_texts();
  errorCode_ = 1;
  errorText_ = NoTextsText(path);
  return false;
}

std::string KLResources::language_text_file(const std::string& folder, int languageIndex) {
  if (languageIndex < 0 || languageIndex > 2) return {};
  return platform::JoinPath(folder, LanguageTextFile(languageIndex));
}

bool KLResources::read_language_texts(const std::string& folder, int languageIndex,
                                      std::vector<std::string>& texts) {
  texts.clear();
  const std::string file = language_text_file(folder, languageIndex);
  std::string content, error;
  if (file.empty() || !ReadLibraryFile(file, content, error)) return false;
  const std::size_t size = content.size();
  content.push_back('\0');
  for (std::string_view text : SplitTexts(content, size))
    texts.push_back(platform::Utf8Left(std::string(text), kTextLimit));
  return !texts.empty();
}

void KLResources::drop_texts() {
  texts_.clear();
  buffer_.clear();
  buffer_.shrink_to_fit();
}

int KLResources::reload_language_texts() {
  drop_texts();
  loaded_ = false;
  tried_ = false;
  errorCode_ = 0;
  errorText_.clear();
  return init_language_texts();
}

void KLResources::forget_language_texts() {
  KLResources& r = storage();
  r.drop_texts();
  r.tried_ = r.loaded_ = false;
  r.languageIndex_ = r.codePage_ = r.errorCode_ = 0;
  r.errorText_.clear();
  r.kindNamesBuilt_ = false;
  for (std::string& name : r.kindNames_) name.clear();
}

void KLResources::forget_changed_language_texts() {
  const KLResources& r = storage();
  if (r.loaded_) {
    const std::string now = folder();
    if (now == r.loadedFolder_ && source_of(now + "Languages.cfg") == r.languagesSource_ &&
        source_of(now + LanguageTextFile(r.languageIndex_)) == r.textsSource_)
      return;
  }
  forget_language_texts();
}

std::string KLResources::device_kind_name(int kind) {
  if (!kindNamesBuilt_) {
    resources_loaded();
    for (std::size_t k = 0; k < kindNames_.size(); ++k)
      kindNames_[k] = platform::Utf8Left(language_text(kKindTexts[k]), kKindNameLimit);
    kindNamesBuilt_ = true;
  }
  return kindNames_[kind >= 1 && kind <= 8 ? kind : 0];
}

std::string KLResources::replace_tilde(std::string_view text) {
  std::string copy(text);
  for (char& c : copy)
    if (c == '~') c = 'D';
  return copy;
}
