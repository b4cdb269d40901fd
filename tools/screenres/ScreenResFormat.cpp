/*
 * Turns a ResourceSet into the bytes of each screen resource file, and parses the readable text
 * sources into those parts. Most files begin with Head's stamp and count. TEXT files and FONT
 * lists share the offset-table layout of OffsetFile. Font files have their own header and offsets.
 * IndexFile lists the other files by kind and file name. SetFiles gathers every file by the names
 * the *FileName functions give, and WriteFiles stores them. The three parsers share ForEachLine,
 * which skips blank and '#' lines and reports errors as "line N: ...".
 */
#include "tools/screenres/ScreenResFormat.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "decoders/ruvelo/screen/ScreenResources.h"
#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "runtime/ScreenTexts.h"

namespace screenres {
namespace {

platform::ByteWriter Head(const char* stamp, std::size_t count) {
  platform::ByteWriter w;
  // The stamp fills a field of kStampFieldSize bytes, followed by a 32-bit count.
  w.Fixed(stamp, screentexts::kStampFieldSize).U32(static_cast<std::uint32_t>(count));
  return w;
}

// A file of a table of offsets into a data area of zero-ended texts, as
// screentexts::ScreenTextTable reads it.
std::string OffsetFile(const char* stamp, const std::vector<const std::string*>& texts) {
  platform::ByteWriter w = Head(stamp, texts.size());
  std::string data;
  for (const std::string* text : texts) {
    if (!text) {
      w.U32(screentexts::kNoText);
      continue;
    }
    // Offsets count from the start of the data area. For "ab", null, "c" the table is 0, kNoText,
    // 3 and the data is "ab\0c\0".
    w.U32(static_cast<std::uint32_t>(data.size()));
    data += *text;
    data += '\0';
  }
  w.Bytes(data);
  return w.Take();
}

std::string Line(int number, const std::string& text) {
  return "line " + std::to_string(number) + ": " + text;
}

template <typename F>
bool ForEachLine(std::string_view source, std::string& error, F&& handle) {
  // Skipped lines still advance the number, so errors name the line as it stands in the source.
  // The handler gets the untrimmed line, and the first failure stops the walk.
  std::istringstream in{std::string(source)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Strips the carriage return of CRLF sources.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string why;
    if (!handle(line, why)) {
      error = Line(number, why);
      return false;
    }
  }
  return true;
}

}  // namespace

// Index 0 gives the Russian text file; every other index gives the English name.
std::string TextFileName(int n) { return n == 0 ? "text_rus.rsp" : "text_gbr.rsp"; }
std::string ColourFileName(int n) { return "color" + std::to_string(n) + ".rsp"; }
std::string StyleFileName(int n) { return "style" + std::to_string(n) + ".rsp"; }
std::string FontListName(int n) { return n == 0 ? "font_rus.rsp" : "font_gbr.rsp"; }

std::string TextFile(const std::map<int, std::string>& texts) {
  // The table runs up to the highest number, and gaps become kNoText entries. Keys 0 and 2 give
  // three entries with entry 1 empty.
  const int count = texts.empty() ? 0 : texts.rbegin()->first + 1;
  std::vector<const std::string*> table(static_cast<std::size_t>(count), nullptr);
  for (const auto& [n, text] : texts)
    if (n >= 0) table[static_cast<std::size_t>(n)] = &text;
  return OffsetFile(kStampText, table);
}

std::string ColourFile(const std::vector<std::uint32_t>& colours) {
  platform::ByteWriter w = Head(kStampColor, colours.size());
  for (std::uint32_t c : colours) w.U32(c);
  return w.Take();
}

std::string StyleFile(const std::vector<StyleSpec>& styles) {
  platform::ByteWriter w = Head(kStampStyle, styles.size());
  // Each style is 8 bytes: a 32-bit font number, then the four spaces as single bytes.
  for (const StyleSpec& s : styles) w.U32(s.font).U8(s.before).U8(s.after).U8(s.above).U8(s.below);
  return w.Take();
}

std::string FontListFile(const std::vector<std::string>& names) {
  std::vector<const std::string*> table;
  for (const std::string& name : names) table.push_back(&name);
  return OffsetFile(kStampFont, table);
}

std::string FontFile(const FontSpec& font) {
  platform::ByteWriter w;
  // The header is three 32-bit words with the height in the middle. It is followed by 256 glyph
  // offsets, where 0 means the code has no glyph.
  w.U32(0).U32(static_cast<std::uint32_t>(font.height)).U32(0);
  std::string glyphs;
  std::uint32_t offsets[256] = {};
  // The first glyph record starts after the 12-byte header and the 1024-byte offset table, at
  // 1036.
  const std::size_t start = 12 + 256 * 4;
  for (const auto& [code, g] : font.glyphs) {
    if (code < 0 || code > 255) continue;
    offsets[code] = static_cast<std::uint32_t>(start + glyphs.size());
    // A record is a width byte and then width*height bits rounded up to whole bytes. Width 8 and
    // height 16 take 16 bytes, so the next record starts 17 bytes later.
    glyphs += static_cast<char>(g.width);
    std::string bits((static_cast<std::size_t>(g.width) * font.height + 7) / 8, '\0');
    std::size_t bit = 0;
    // Bits are stored bottom row first, low bit first within each byte. Pixels missing from a
    // short pixel vector count as clear.
    for (int row = font.height - 1; row >= 0; --row) {  // bottom row first
      for (int col = 0; col < g.width; ++col, ++bit) {
        const std::size_t at = static_cast<std::size_t>(row) * g.width + col;
        if (at < g.pixels.size() && g.pixels[at])
          bits[bit / 8] = static_cast<char>(bits[bit / 8] | (1 << (bit % 8)));
      }
    }
    glyphs += bits;
  }
  for (std::uint32_t o : offsets) w.U32(o);
  w.Bytes(glyphs);
  return w.Take();
}

std::string IndexFile(const ResourceSet& set) {
  std::string names;
  std::map<std::string, std::uint32_t> at;
  // Names are pooled once each at the end of the file. The TEXT and language entries list the same
  // file names and so share the same offsets.
  auto nameOffset = [&](const std::string& name) {
    auto it = at.find(name);
    if (it != at.end()) return it->second;
    const auto offset = static_cast<std::uint32_t>(names.size());
    names += name;
    names += '\0';
    at[name] = offset;
    return offset;
  };
  // The count of 5 matches the five entry calls below, which must stay in this order.
  platform::ByteWriter w = Head(kStampIndex, 5);
  auto entry = [&](std::uint32_t kind, const char* stamp, std::size_t n,
                   std::string (*name)(int)) {
    // Each entry holds the kind, the stamp ended by a zero byte, the file count, and one name
    // offset per file. The language entry's empty stamp leaves only the zero byte.
    w.U32(kind).Bytes(stamp, std::char_traits<char>::length(stamp)).U8(0);
    w.U32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) w.U32(nameOffset(name(static_cast<int>(i))));
  };
  entry(kKindStyle, kStampStyle, set.styles.size(), StyleFileName);
  entry(kKindColor, kStampColor, set.colours.size(), ColourFileName);
  entry(kKindText, kStampText, set.texts.size(), TextFileName);
  entry(kKindLanguage, "", set.texts.size(), TextFileName);
  entry(kKindFont, kStampFont, set.fontLists.size(), FontListName);
  w.Bytes(names);
  return w.Take();
}

std::map<std::string, std::string> SetFiles(const ResourceSet& set) {
  std::map<std::string, std::string> files;
  files["resname.rsp"] = IndexFile(set);
  for (std::size_t i = 0; i < set.texts.size(); ++i)
    files[TextFileName(static_cast<int>(i))] = TextFile(set.texts[i]);
  for (std::size_t i = 0; i < set.colours.size(); ++i)
    files[ColourFileName(static_cast<int>(i))] = ColourFile(set.colours[i]);
  for (std::size_t i = 0; i < set.styles.size(); ++i)
    files[StyleFileName(static_cast<int>(i))] = StyleFile(set.styles[i]);
  for (std::size_t i = 0; i < set.fontLists.size(); ++i)
    files[FontListName(static_cast<int>(i))] = FontListFile(set.fontLists[i]);
  // Font files take their names from the keys of `fonts`, as the FONT lists name them.
  for (const auto& [name, font] : set.fonts) files[name] = FontFile(font);
  return files;
}

bool WriteFiles(const std::string& folder, const std::map<std::string, std::string>& files,
                std::string& error) {
  std::error_code ec;
  // A failure to create the folder is not checked here; it shows up when the first file cannot be
  // written.
  std::filesystem::create_directories(folder, ec);
  for (const auto& [name, bytes] : files) {
    // Each file is written atomically with mode 0644, and the first failure stops the loop. Files
    // written before it stay on disk.
    if (!platform::WriteFileAtomic(platform::JoinPath(folder, name), bytes, 0644, &error)) {
      error = name + ": " + error;
      return false;
    }
  }
  return true;
}

FontSpec BoxFont(int height, int width, const std::vector<int>& codes) {
  FontSpec font;
  font.height = height;
  for (int code : codes) {
    FontGlyph g;
    g.width = width;
    // Every pixel is set, so each glyph is a solid box.
    g.pixels.assign(static_cast<std::size_t>(height * width), 1);
    font.glyphs[code] = g;
  }
  return font;
}

bool ParseTexts(std::string_view source, std::map<int, std::string>& russian,
                std::map<int, std::string>& english, std::string& error) {
  // The whole source is checked for UTF-8 first, so no line is parsed from invalid text.
  if (!platform::IsValidUtf8(source)) {
    error = "not UTF-8";
    return false;
  }
  return ForEachLine(source, error, [&](const std::string& line, std::string& why) {
    std::istringstream words(line);
    int number = -1;
    std::string language;
    // The comma expression stores the reason and yields false in one return.
    if (!(words >> number >> language) || number < 0) return why = "no text number", false;
    const auto open = line.find('"');
    const auto close = line.rfind('"');
    if (open == std::string::npos || close == open) return why = "no quoted text", false;
    // The text runs from the first quote to the last one, so quotes inside it are kept.
    const std::string text = line.substr(open + 1, close - open - 1);
    const std::string converted = platform::Utf8ToCp1251(text);
    // Converting back to UTF-8 exposes any character that Windows-1251 cannot hold.
    if (platform::Cp1251ToUtf8(converted) != text)
      return why = "text " + std::to_string(number) + " has a character Windows-1251 lacks", false;
    std::map<int, std::string>* target =
        language == "RUS" ? &russian : (language == "GBR" ? &english : nullptr);
    if (!target) return why = "language " + language + " is neither RUS nor GBR", false;
    if (!target->emplace(number, converted).second)
      return why = "text " + std::to_string(number) + " " + language + " given twice", false;
    return true;
  }) && [&] {
    for (const auto& [n, text] : russian)
      if (!english.count(n)) return error = "text " + std::to_string(n) + " has no GBR form", false;
    for (const auto& [n, text] : english)
      if (!russian.count(n)) return error = "text " + std::to_string(n) + " has no RUS form", false;
    return true;
  }();
}

bool ParseColours(std::string_view source, std::vector<std::uint32_t>& colours,
                  std::string& error) {
  std::map<int, std::uint32_t> table;
  std::vector<std::pair<int, std::vector<std::string>>> distinct;
  // Distinct lines are stored first and checked only after all colours are read, so they may come
  // before the colours they name.
  if (!ForEachLine(source, error, [&](const std::string& line, std::string& why) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "distinct") {
          int n = -1;
          if (!(words >> n)) return why = "distinct without a colour number", false;
          std::vector<std::string> others;
          for (std::string w; words >> w;) others.push_back(w);
          distinct.emplace_back(n, others);
          return true;
        }
        std::string value;
        // Words after the value, such as the role, are not read.
        words >> value;
        char* end = nullptr;
        const long n = std::strtol(first.c_str(), &end, 10);
        // The number must be the whole first word: "3a" leaves end on 'a' and fails.
        if (*end || n < 0) return why = "no colour number", false;
        const unsigned long v = std::strtoul(value.c_str(), &end, 16);
        // The value must start with "0x" and fit in 24 bits.
        if (value.rfind("0x", 0) != 0 || *end || v > 0xFFFFFF) return why = "no colour 0xRRGGBB", false;
        if (!table.emplace(static_cast<int>(n), static_cast<std::uint32_t>(v)).second)
          return why = "colour " + first + " given twice", false;
        return true;
      }))
    return false;
  // Colour numbers must run from 0 to the highest without a gap; the loop fails on the first
  // missing one.
  colours.assign(table.empty() ? 0 : static_cast<std::size_t>(table.rbegin()->first) + 1, 0);
  for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
    if (!table.count(i)) return error = "colour " + std::to_string(i) + " missing", false;
    colours[static_cast<std::size_t>(i)] = table[i];
  }
  for (const auto& [n, others] : distinct) {
    if (!table.count(n)) return error = "distinct names colour " + std::to_string(n) + ", which is missing", false;
    for (const std::string& other : others) {
      // "white" is compared as 0xFFFFFF. "distinct 3 white 5" fails if colour 3 is white or equals
      // colour 5.
      std::uint32_t value = 0xFFFFFFu;
      if (other != "white") {
        char* end = nullptr;
        const long m = std::strtol(other.c_str(), &end, 10);
        if (*end || !table.count(static_cast<int>(m)))
          return error = "distinct names colour " + other + ", which is missing", false;
        value = table[static_cast<int>(m)];
      }
      if (value == table[n])
        return error = "colours " + std::to_string(n) + " and " + other + " are equal", false;
    }
  }
  return true;
}

bool ParseStyles(std::string_view source, std::vector<StyleSpec>& styles, std::string& error) {
  std::map<int, StyleSpec> table;
  if (!ForEachLine(source, error, [&](const std::string& line, std::string& why) {
        std::istringstream words(line);
        int n = -1, font = -1, before = -1, after = -1, above = -1, below = -1;
        // Words after the sixth number are ignored.
        if (!(words >> n >> font >> before >> after >> above >> below) || n < 0 || font < 0)
          return why = "a style needs number, font, before, after, above, below", false;
        // Each space is stored in one byte, so it must fit 0 to 255.
        for (int v : {before, after, above, below})
          if (v < 0 || v > 255) return why = "a space must be 0 to 255", false;
        StyleSpec s{static_cast<std::uint32_t>(font), static_cast<std::uint8_t>(before),
                    static_cast<std::uint8_t>(after), static_cast<std::uint8_t>(above),
                    static_cast<std::uint8_t>(below)};
        if (!table.emplace(n, s).second) return why = "style " + std::to_string(n) + " given twice", false;
        return true;
      }))
    return false;
  styles.clear();
  // Styles are taken from 0 upwards until the first missing number. For numbers 0, 1 and 3 this
  // takes two of three and the sizes differ.
  for (int i = 0; table.count(i); ++i) styles.push_back(table[i]);
  if (styles.size() != table.size()) return error = "style numbers must run from 0 without a gap", false;
  return true;
}

}  // namespace screenres
