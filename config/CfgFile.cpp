/*
 * Reads, edits and writes the quoted configuration text, where a file is a list of lines. A
 * section is a "[path]" line followed by the lines that start with a double quote, each of the
 * form "name"="value". Reading decodes the whole file and splits it into lines. A section is then
 * cut out with CfgExtractSection, changed as a list by the Add and Set functions, put back with
 * CfgReplaceSection and written by CfgWriteLines, which reads the file again first. Refused writes
 * show a dictionary message; the value getters give an empty string or 0 instead.
 */
#include "config/CfgFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "config/Language.h"
#include "platform/FileIO.h"
#include "platform/NumberFormat.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"

namespace {

const char kNoSaveKey[] = "MessageNoSaveParameter";
const char kNoSaveDefault[] = "Не могу сохранить параметр";
const char kCannotRead[] = "Не могу прочесть файл параметр ";
const char kCannotFind[] = "Не могу определить параметр ";

void NoSave(const std::string& name) {
  platform::ShowErrorMessage(GetLanguageText(kNoSaveKey, kNoSaveDefault) + " " + name);
}

// The shared guard of every Add and Set: a null list, an empty name, or a name holding a quote, CR
// or LF shows the no-save message with the name and refuses.
bool CanWrite(const CfgLines* list, const std::string& name) {
  if (!list || name.empty() || !CfgIsWritableText(name)) {
    NoSave(name);
    return false;
  }
  return true;
}

// Nothing is escaped, which is why text holding a quote is refused: CfgLineValue ends the value at
// the first quote after "=".
std::string ValueLine(const std::string& name, const std::string& value) {
  return "\"" + name + "\"=\"" + value + "\"";
}

// Always eight uppercase digits of the value's bits taken as unsigned: -1 gives 0xFFFFFFFF, 255
// gives 0x000000FF.
std::string HexText(std::int32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  auto u = static_cast<std::uint32_t>(value);
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) s += digits[(u >> shift) & 0xF];
  return s;
}

bool StartsWithQuote(const std::string& line) { return !line.empty() && line[0] == '"'; }

// Only the first line with that name is replaced, so a later duplicate keeps its old value; a name
// not found is appended at the end of the list.
bool SetLine(CfgLines* list, const std::string& name, const std::string& value) {
  if (!CanWrite(list, name)) return false;
  if (!CfgIsWritableText(value)) {
    NoSave(name);
    return false;
  }
  std::string line = ValueLine(name, value);
  for (auto& existing : *list) {
    if (CfgLineName(existing) == name) {
      existing = line;
      return true;
    }
  }
  list->push_back(line);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool CfgIsWritableText(const std::string& text) {
  return text.find_first_of("\"\r\n") == std::string::npos;
}

std::string CfgCleanText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"' && c != '\r' && c != '\n') out += c;
  return out;
}

// A path is refused only for CR or LF, because headers are matched as whole lines and never split
// at quotes.
bool CfgAddSection(CfgLines* list, const std::string& path) {
  if (!list || path.empty() || path.find_first_of("\r\n") != std::string::npos) {
    NoSave(path);
    return false;
  }
  list->push_back("[" + path + "]");
  return true;
}

bool CfgAddInt(CfgLines* list, const std::string& name, std::int32_t value) {
  if (!CanWrite(list, name)) return false;
  list->push_back(ValueLine(name, std::to_string(value)));
  return true;
}

bool CfgAddString(CfgLines* list, const std::string& name, const std::string& text) {
  if (!CanWrite(list, name)) return false;
  if (!CfgIsWritableText(text)) {
    NoSave(name);
    return false;
  }
  list->push_back(ValueLine(name, text));
  return true;
}

bool CfgAddHex(CfgLines* list, const std::string& name, std::int32_t value) {
  if (!CanWrite(list, name)) return false;
  list->push_back(ValueLine(name, HexText(value)));
  return true;
}

// Each byte becomes two uppercase digits, high half first: {0x0A, 0xFF} gives "0AFF". A null
// pointer writes an empty value whatever the count.
bool CfgAddBinary(CfgLines* list, const std::string& name, const std::uint8_t* bytes,
                  std::size_t count) {
  if (!CanWrite(list, name)) return false;
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; bytes && i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  list->push_back(ValueLine(name, text));
  return true;
}

namespace {

// True when the file is larger than a file read whole may be.
bool OverLimit(const std::string& fileName) {
  // A file that stat cannot reach counts as within the limit.
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 &&
         static_cast<std::uint64_t>(st.st_size) > platform::kWholeFileLimit;
}

}  // namespace

platform::ReadStatus CfgReadLines(const std::string& fileName, CfgLines& lines) {
  lines.clear();
  std::string bytes;
  std::string error;
  if (!platform::ReadFileBytes(fileName, bytes, &error)) {
    // The reason for a failed read is chosen in order: something other than a regular file, then a
    // file over the size limit, then the file layer's own text.
    if (platform::NoRegularFileAt(fileName))
      return platform::ReadStatus::Error(0, platform::NotRegularFileText());
    if (OverLimit(fileName)) return platform::ReadStatus::Error(0, platform::FileOverLimitText());
    // The caller names the file: the file layer's reason keeps its words without the path.
    const std::string named = " " + fileName + ":";
    // Only the space and the path are cut, and the colon stays: "cannot open /a.cfg: denied"
    // becomes "cannot open: denied".
    if (const std::size_t at = error.find(named); at != std::string::npos)
      error.erase(at, named.size() - 1);
    return platform::ReadStatus::Error(0, error);
  }
  std::string text;
  std::size_t bad = 0;
  if (!platform::DecodeConfigTextExactly(bytes, text, bad)) {
    // Line ends before the bad byte are counted, CR LF once at its LF and a lone CR by itself: for
    // "a\r\nb\rc" followed by a bad byte at 6, the line is 3.
    std::size_t line = 1;
    for (std::size_t i = 0; i < bad; ++i)
      if (bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n')) ++line;
    // The caller names the file.
    return platform::ReadStatus::Error(
        line, GetLanguageText("TextNoConfigurationText", "не является текстом настроек: байт") +
                  " " + platform::FormatC("0x%02X", static_cast<unsigned char>(bytes[bad])) +
                  " " + GetLanguageText("TextAtBytePosition", "в позиции") + " " +
                  std::to_string(bad));
  }
  lines = platform::SplitLines(text);
  return platform::ReadStatus::Ok();
}

bool CfgWriteLines(const std::string& fileName, const CfgLines& lines,
                   std::optional<mode_t> mode, std::string* error) {
  // What is there decides: a file that is not configuration text is never replaced, and
  // one that already holds these lines is not written again.
  const bool installations = !mode;
  // Without a mode, the data-file mode chosen for the file's place is used, both for writing and
  // for the unchanged case below.
  if (installations) mode = platform::DataFileModeOfFile(fileName);
  CfgLines old;
  const platform::ReadStatus read = CfgReadLines(fileName, old);
  if (read) {
    if (old == lines) {
      // One an earlier build or another umask left open gets its mode all the same.
      if (installations) platform::GiveDataFileMode(fileName, *mode);
      return true;
    }
  } else if (platform::PathExists(fileName)) {
    if (error)
      *error = GetLanguageText("TextFileNotReplaced", "Файл не заменен") + " " + fileName +
               ": " + read.text;
    return false;
  }
  std::string out;
  std::size_t total = 0;
  // Each line takes two more bytes for its CR LF.
  for (const auto& l : lines) total += l.size() + 2;
  out.reserve(total);
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  // A file of a group's installation that another member wrote last is written all the
  // same, and stays the group's to write.
  return platform::WriteFileAtomic(fileName, out, *mode, error,
                                   platform::ForeignOwner::TakeInWritingGroup);
}

// The header line itself goes into target, followed by the quoted lines after it; any other line,
// a blank one say, ends the section. A header that appears twice has both copies gathered.
void CfgExtractSection(const CfgLines* source, const std::string& path, CfgLines* target) {
  if (!source || !target) {
    platform::ShowErrorMessage(kCannotRead + path);
    return;
  }
  target->clear();
  const std::string header = "[" + path + "]";
  bool inside = false;
  for (const auto& line : *source) {
    if (line == header)
      inside = true;
    else if (inside && !StartsWithQuote(line))
      inside = false;
    if (inside) target->push_back(line);
  }
}

// The read status is dropped, so the list is emptied by a failed read and is left untouched only
// for an empty file name.
void CfgLoadSection(const std::string& fileName, const std::string& path, CfgLines* list) {
  if (!list) {
    platform::ShowErrorMessage(kCannotRead + fileName);
    return;
  }
  CfgReadSection(fileName, path, *list);
}

platform::ReadStatus CfgReadSection(const std::string& fileName, const std::string& path,
                                    CfgLines& section) {
  if (fileName.empty()) {
    platform::ShowErrorMessage(kCannotRead + fileName);
    return platform::ReadStatus::Error(0, GetLanguageText("TextNoFileName", "Не указано имя файла"));
  }
  section.clear();
  CfgLines lines;
  const platform::ReadStatus read = CfgReadLines(fileName, lines);
  if (!read) return read;
  CfgExtractSection(&lines, path, &section);
  // An empty result can only mean the header was not found, since a found header is itself stored;
  // the offset is one past the last line.
  if (section.empty())
    return platform::ReadStatus::Error(
        lines.size() + 1, GetLanguageText("TextNoSection", "нет раздела") + " [" + path + "]");
  return read;
}

// For the lines {"[A]", "\"x\"=\"1\"", "\"y\"=\"2\""} and path A, name y gives 3 and name z gives
// 4. Only the first matching header is searched.
std::size_t CfgValueLineNumber(const CfgLines& fileLines, const std::string& path,
                               const std::string& name) {
  const std::string header = "[" + path + "]";
  for (std::size_t i = 0; i < fileLines.size(); ++i) {
    if (fileLines[i] != header) continue;
    std::size_t k = i + 1;
    for (; k < fileLines.size() && StartsWithQuote(fileLines[k]); ++k)
      if (CfgLineName(fileLines[k]) == name) return k + 1;
    return k + 1;
  }
  return 0;
}

// The name ends at the first quote followed by '=', so the line "a"b"="1" gives a"b. A line that
// does not start with a quote, or has no such pair, gives an empty string.
std::string CfgLineName(const std::string& line) {
  if (!StartsWithQuote(line)) return "";
  std::size_t pos = 1;
  for (;;) {
    std::size_t q = line.find('"', pos);
    if (q == std::string::npos) return "";
    if (q + 1 < line.size() && line[q + 1] == '=') return line.substr(1, q - 1);
    pos = q + 1;
  }
}

// The value runs from the first quote-equals-quote in the line to the next quote; an empty value
// and a malformed line both give an empty string.
std::string CfgLineValue(const std::string& line) {
  std::size_t eq = line.find("\"=\"");
  if (eq == std::string::npos) return "";
  std::size_t start = eq + 3;
  std::size_t end = line.find('"', start);
  if (end == std::string::npos) return "";
  return line.substr(start, end - start);
}

// Differs from CfgGetString only in showing a message for a null list or an empty name.
std::string CfgFindValue(const CfgLines* list, const std::string& name) {
  if (!list || name.empty()) {
    platform::ShowErrorMessage(kCannotFind + name);
    return "";
  }
  return CfgGetString(list, name);
}

// The first line with the name wins, and a missing name reads the same as an empty value.
std::string CfgGetString(const CfgLines* list, const std::string& name) {
  if (!list || name.empty()) return "";
  for (const auto& line : *list)
    if (CfgLineName(line) == name) return CfgLineValue(line);
  return "";
}

// Takes leading blanks, one sign, then decimal digits, or hexadecimal after $, x, X or 0x. No text
// may follow, not even blanks; an empty or sign-only text fails.
bool CfgParseInt(const std::string& text, std::int32_t& value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= n) return false;
  bool hex = false;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    ++i;
  } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return false;
  if (hex) {
    std::uint64_t u = 0;
    for (; i < n; ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return false;
      u = (u << 4) | static_cast<unsigned>(d);
      // Hexadecimal takes up to 32 bits as a bit pattern: "0xFFFFFFFF" gives -1, and "-0x1" also
      // gives -1 because the sign is applied in unsigned arithmetic.
      if (u > 0xFFFFFFFFull) return false;
    }
    auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
    value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
    return true;
  }
  std::int64_t v = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // The limit is one past INT32_MAX so that "-2147483648" parses; "2147483648" without a sign
    // fails the range check below.
    if (v > static_cast<std::int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// Returns 0 alike for a missing name, text that is not a number, and a stored 0.
std::int32_t CfgGetInt(const CfgLines* list, const std::string& name) {
  std::int32_t v = 0;
  if (!CfgParseInt(CfgGetString(list, name), v)) return 0;
  return v;
}

// An odd number of digits makes the last one a byte of its own: "ABC" gives 0xAB, 0x0C. With a
// null buffer or a capacity of 0 or less, only the needed length comes back. A longer value is cut
// to the capacity, and length stays the capacity.
bool CfgGetBinary(const CfgLines* list, const std::string& name, std::uint8_t* buffer,
                  int& length) {
  const std::string value = CfgGetString(list, name);
  if (value.empty()) {
    length = 0;
    return true;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size() / 2 + 1);
  for (std::size_t i = 0; i < value.size(); i += 2) {
    int hi = HexDigit(value[i]);
    if (hi < 0) return false;
    if (i + 1 < value.size()) {
      int lo = HexDigit(value[i + 1]);
      if (lo < 0) return false;
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    } else {
      bytes.push_back(static_cast<std::uint8_t>(hi));
    }
  }
  const int count = static_cast<int>(bytes.size());
  if (length <= 0 || !buffer) {
    length = count;
    return true;
  }
  const int stored = count <= length ? count : length;
  for (int i = 0; i < stored; ++i) buffer[i] = bytes[static_cast<std::size_t>(i)];
  if (count <= length) length = count;
  return true;
}

bool CfgSetInt(CfgLines* list, const std::string& name, std::int32_t value) {
  return SetLine(list, name, std::to_string(value));
}

bool CfgSetString(CfgLines* list, const std::string& name, const std::string& text) {
  return SetLine(list, name, text);
}

// The same eight-digit form as CfgAddHex.
bool CfgSetHex(CfgLines* list, const std::string& name, std::int32_t value) {
  return SetLine(list, name, HexText(value));
}

// The first matching header and the quoted lines after it are replaced as a block, so the section
// passed in must carry its own header line. Without a match it is appended at the end of the
// file's lines.
void CfgReplaceSection(CfgLines* fileLines, const std::string& path, const CfgLines* section) {
  if (!fileLines || !section) {
    platform::ShowErrorMessage(kCannotRead + path);
    return;
  }
  const std::string header = "[" + path + "]";
  for (std::size_t i = 0; i < fileLines->size(); ++i) {
    if ((*fileLines)[i] != header) continue;
    std::size_t end = i + 1;
    while (end < fileLines->size() && StartsWithQuote((*fileLines)[end])) ++end;
    fileLines->erase(fileLines->begin() + static_cast<std::ptrdiff_t>(i),
                     fileLines->begin() + static_cast<std::ptrdiff_t>(end));
    fileLines->insert(fileLines->begin() + static_cast<std::ptrdiff_t>(i), section->begin(),
                      section->end());
    return;
  }
  fileLines->insert(fileLines->end(), section->begin(), section->end());
}

bool CfgSaveSection(const std::string& fileName, const std::string& path,
                    const CfgLines* section, std::string* error) {
  if (!section || fileName.empty()) {
    platform::ShowErrorMessage(kCannotRead + fileName);
    return false;
  }
  CfgLines lines;
  // A missing file also fails to read, but it is let through as no lines.
  if (!CfgReadLines(fileName, lines) && platform::FileExists(fileName)) {
    // An existing file that cannot be read is never replaced by one section.
    platform::ShowErrorMessage(kCannotRead + fileName);
    return false;
  }
  // An empty or missing file becomes the section alone.
  if (lines.empty()) return CfgWriteLines(fileName, *section, std::nullopt, error);
  CfgReplaceSection(&lines, path, section);
  return CfgWriteLines(fileName, lines, std::nullopt, error);
}
