/*
 * Loads the renderer's resources from the program's RESOURCE folder and answers lookups into them.
 * scr_open_resources must run first: it reads the index file and records, for each of the five
 * kinds, the name offsets of that kind's numbered set files. scr_load_resource_set then reads one
 * set on demand. Each file has its stamp and table bounds checked, colours are converted, texts
 * are parsed, and a language's FONT list is read with each font file read only once. All state
 * lives in Screen()'s slots, and any failed set load frees every slot, the index included, so the
 * index must be opened again. Load the language before STYLE, because a style's font number is
 * kept only when it is below the number of FONT list entries loaded at that time.
 */
#include "decoders/ruvelo/screen/ScreenResources.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "runtime/KLResources.h"

// "НР-31_..." in Windows-1251.
const char kStampIndex[] = "\xCD\xD0-31_CONF____26.07.2019_10:23:36";
const char kStampText[] = "\xCD\xD0-31_TEXT____26.07.2019_10:23:35";
const char kStampColor[] = "\xCD\xD0-31_COLOR___12.05.2016_13:09:24";
const char kStampStyle[] = "\xCD\xD0-31_STYLE___16.10.2013_17:01:44";
const char kStampFont[] = "\xCD\xD0-31_FONT____16.10.2013_17:01:44";

// Assembles four bytes as little-endian whatever the host order, for example 01 02 00 00 gives
// 513. It checks no bounds, so the offset must leave four bytes inside the data.
std::uint32_t FileRecord::Word(std::size_t offset) const {
  std::uint32_t v = 0;
  const std::uint8_t* p = Data() + offset;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

namespace {

constexpr const char kIndexName[] = "resname.rsp";

bool Fits(const FileRecord& f, std::size_t offset, std::size_t n) {
  // Compares n with the room left instead of computing offset + n, so a huge n cannot wrap. For
  // example, length 10, offset 8 and n 4 fail because 4 > 2.
  return offset <= f.length && n <= f.length - offset;
}

// The text at an offset of a file: up to its zero byte or the file's end.
std::string_view TextAt(const FileRecord& f, std::size_t offset) {
  if (offset >= f.length) return {};
  const char* p = reinterpret_cast<const char*>(f.Data()) + offset;
  const std::size_t room = f.length - offset;
  // The search is limited to the bytes left, so a text with no zero ends at the file's end.
  const void* zero = std::memchr(p, 0, room);
  return {p, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : room};
}

// A name from the index or a FONT list that may be joined to "RESOURCE/": a plain file
// name of at most 114 characters.
bool UsableName(std::string_view name) {
  if (name.empty() || name.size() > kResourceNameLimit) return false;
  if (name == "." || name == "..") return false;
  // Rejecting separators and dot names keeps the joined path inside RESOURCE.
  return name.find_first_of("/\\") == std::string_view::npos;
}

std::string ResourcePath(std::string_view name) {
  return platform::JoinPath(KLResources::folder(), "RESOURCE/" + std::string(name));
}

// The stamp field of a file (its first 36 bytes) up to the zero.
bool StampMatches(const FileRecord& f, const char* expected) {
  // A null stamp means the kind has no stamp to check.
  if (!expected) return true;
  if (f.length < kStampFieldSize) return false;
  const std::string_view field = TextAt(f, 0);
  // The zero must fall inside the stamp field, so a text that runs on past the field never
  // matches.
  return field.size() < kStampFieldSize && field == expected;
}

void ClearSlot(ResourceSlot& slot) {
  scr_free_file(slot.file);
  for (FileRecord& font : slot.fonts) scr_free_file(font);
  // Resetting to defaults also clears expectedStamp and the loaded number.
  slot = ResourceSlot{};
}

int Fail(int code) {
  // Frees every slot and the index, not just the failing kind, and returns -1.
  scr_free_resources();
  Screen().errorCode = code;
  return -1;
}

// The checks of a loaded file of a kind: its table (and data) lie inside the file.
bool TableFits(const ResourceSlot& slot, std::size_t entrySize) {
  // Computed in 64 bits, so a 32-bit count times the entry size cannot overflow.
  const std::uint64_t need = kResourceTableOffset + std::uint64_t{slot.count} * entrySize;
  return need <= slot.file.length;
}

std::string_view NameOfFile(const ResourceSlot& nameSource, std::size_t nameArea,
                            std::uint32_t offset) {
  // Keeps nameArea + offset within the file. When the name area starts past the end, only offset 0
  // passes, and TextAt then returns empty.
  if (offset > nameSource.file.length - std::min(nameArea, nameSource.file.length)) return {};
  return TextAt(nameSource.file, nameArea + offset);
}

// Checks a font file whole: its header, and every glyph's bits inside the file.
bool FontUsable(const FileRecord& font) {
  if (font.length < kFontHeaderSize) return false;
  const std::uint32_t height = font.Word(4);
  if (height > 4096) return false;
  // The glyph table holds 256 words from byte 12; offset 0 means the code has no glyph. A glyph is
  // a width byte followed by width × height bits, rounded up to bytes: width 8 and height 10 need
  // 10 bytes after the width byte.
  for (int code = 0; code < 256; ++code) {
    const std::uint32_t offset = font.Word(12 + 4 * static_cast<std::size_t>(code));
    if (offset == 0) continue;
    if (!Fits(font, offset, 1)) return false;
    const std::uint64_t bits = std::uint64_t{font.Data()[offset]} * height;
    if (!Fits(font, offset + 1, static_cast<std::size_t>((bits + 7) / 8))) return false;
  }
  return true;
}

int LoadStyles() {
  RendererState& s = Screen();
  ResourceSlot& slot = s.slots[kKindStyle];
  s.styles.clear();
  const std::size_t fonts = s.slots[kKindFont].fontOfEntry.size();
  for (std::uint32_t i = 0; i < slot.count; ++i) {
    const std::size_t at = kResourceTableOffset + kStyleEntrySize * i;
    TextStyle style;
    const std::uint32_t font = slot.file.Word(at);
    // A font number outside the FONT entries loaded now becomes -1, meaning no font.
    style.font = font < fonts ? static_cast<int>(font) : -1;
    style.before = slot.file.Data()[at + 4];
    style.after = slot.file.Data()[at + 5];
    style.above = slot.file.Data()[at + 6];
    style.below = slot.file.Data()[at + 7];
    s.styles.push_back(style);
  }
  // The caller's TableFits check is what keeps every entry read here inside the file.
  return 1;
}

}  // namespace

long scr_file_length(std::FILE* file) {
  // Measures by seeking to the end and then returns to the starting position; the result is -1
  // when the position cannot be read or moved.
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(file);
  std::fseek(file, at, SEEK_SET);
  return length;
}

int scr_read_file(const std::string& path, FileRecord& file) {
  RendererState& s = Screen();
  // Opened without waiting on what stands in the file's place; only a regular file of a
  // size a resource can have is read.
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  // If fdopen fails, the descriptor is still open, so it is closed here.
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    s.readError = kRecordBad;
    return 0;
  }
  const long length = scr_file_length(f);
  // Empty files are rejected along with ones over the whole-file limit.
  if (length <= 0 || static_cast<unsigned long>(length) > platform::kWholeFileLimit) {
    std::fclose(f);
    s.readError = kRecordBad;
    return 0;
  }
  // (length + 4) / 4 words always leaves at least one byte past the data, and the zero fill makes
  // that byte zero. For example, length 8 gives 12 bytes, and length 7 gives 8.
  const std::size_t words = (static_cast<std::size_t>(length) + 4) / 4;
  try {
    if (file.storage.size() < words) {
      // Freeing first makes the resize allocate fresh storage instead of copying the old bytes.
      // Storage already large enough is reused.
      scr_free_file(file);
      file.storage.resize(words);
    }
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    scr_free_file(file);
    s.readError = kRecordNoMemory;
    return 0;
  }
  std::fill(file.storage.begin(), file.storage.end(), 0u);
  // The zero fill runs over the whole storage, so a reused buffer keeps no bytes from an earlier
  // file past the new length.
  const std::size_t got = std::fread(file.Data(), 1, static_cast<std::size_t>(length), f);
  std::fclose(f);
  // A short read counts as a bad record, and the buffer is released.
  if (got != static_cast<std::size_t>(length)) {
    scr_free_file(file);
    s.readError = kRecordBad;
    return 0;
  }
  file.length = got;
  return 1;
}

void scr_free_file(FileRecord& file) {
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<std::uint32_t>().swap(file.storage);
  file.length = 0;
}

int scr_read_resource_file(std::string_view name, ResourceSlot& slot, const char* expectedStamp) {
  if (!UsableName(name)) {
    Screen().readError = kRecordBad;
    return 0;
  }
  if (!scr_read_file(ResourcePath(name), slot.file)) return 0;
  // A stamp mismatch returns 0 without setting readError.
  if (!StampMatches(slot.file, expectedStamp)) return 0;
  if (slot.file.length < kResourceTableOffset) return 0;
  // The set file's entry count is the word right after the stamp field.
  slot.count = slot.file.Word(kStampFieldSize);
  return 1;
}

// The index is a stamp and an entry count, then entries of a kind word, a zero-terminated stamp, a
// count n and n name offsets, followed by the name area. Every read is bounds-checked, and any
// failure frees everything and sets kErrorIndex.
int scr_open_resources() {
  RendererState& s = Screen();
  scr_free_resources();
  s.slots[kKindColor].expectedStamp = kStampColor;
  s.slots[kKindText].expectedStamp = kStampText;
  s.slots[kKindStyle].expectedStamp = kStampStyle;
  s.slots[kKindFont].expectedStamp = kStampFont;

  auto fail = [&s]() {
    scr_free_resources();
    s.errorCode = kErrorIndex;
    return 0;
  };
  ResourceSlot& index = s.index;
  if (!scr_read_file(ResourcePath(kIndexName), index.file)) return fail();
  if (!StampMatches(index.file, kStampIndex) || index.file.length < kResourceTableOffset)
    return fail();
  const std::uint32_t entries = index.file.Word(kStampFieldSize);
  bool seen[kKindSlots] = {};
  std::size_t at = kResourceTableOffset;
  for (std::uint32_t e = 0; e < entries; ++e) {
    if (!Fits(index.file, at, 4)) return fail();
    const std::uint32_t kind = index.file.Word(at);
    at += 4;
    const std::string_view stamp = TextAt(index.file, at);
    // TextAt reached the file's end without finding a zero, so the stamp has no terminator.
    if (at + stamp.size() >= index.file.length) return fail();  // no zero byte
    at += stamp.size() + 1;
    if (!Fits(index.file, at, 4)) return fail();
    const std::uint32_t n = index.file.Word(at);
    at += 4;
    // Dividing the room by 4 bounds n without multiplying, so the 4 * n step below cannot
    // overflow.
    if (n > (index.file.length - at) / 4) return fail();
    // Entries of other kinds are stepped over; a repeated kind replaces the earlier entry.
    const bool known = kind == kKindStyle || kind == kKindColor || kind == kKindText ||
                       kind == kKindLanguage || kind == kKindFont;
    if (known) {
      ResourceSlot& slot = s.slots[kind];
      // The language entry's stamp is not checked.
      if (kind != kKindLanguage && stamp != slot.expectedStamp) return fail();
      slot.fileCount = n;
      slot.nameOffsets.clear();
      for (std::uint32_t i = 0; i < n; ++i)
        slot.nameOffsets.push_back(index.file.Word(at + 4 * static_cast<std::size_t>(i)));
      // -1 marks that no set file of the kind is loaded yet.
      slot.loaded = -1;
      seen[kind] = true;
    }
    at += 4 * static_cast<std::size_t>(n);
  }
  index.dataOffset = at;  // the name area
  // All five kinds must appear in the index.
  for (int kind : {kKindStyle, kKindColor, kKindText, kKindLanguage, kKindFont})
    if (!seen[kind]) return fail();
  // Caps the colour and language file counts at 2.
  s.slots[kKindColor].fileCount = std::min<std::uint32_t>(s.slots[kKindColor].fileCount, 2);
  s.slots[kKindLanguage].fileCount =
      std::min<std::uint32_t>(s.slots[kKindLanguage].fileCount, 2);
  return 1;
}

int scr_load_set_file(ResourceSlot& slot, int n, const char* expectedStamp) {
  // If set n is already loaded, it is returned without reading again.
  if (slot.loaded == n && n >= 0) return n;
  // Cleared before the read, so a failure leaves no set marked as loaded.
  slot.loaded = -1;
  if (n < 0 || static_cast<std::size_t>(n) >= slot.nameOffsets.size()) {
    Screen().readError = kRecordBad;
    return -1;
  }
  const ResourceSlot& index = Screen().index;
  const std::string_view name = NameOfFile(index, index.dataOffset, slot.nameOffsets[n]);
  if (!scr_read_resource_file(name, slot, expectedStamp)) return -1;
  slot.loaded = n;
  return n;
}

// Returns 0 when everything loads, -1 when the list file itself fails, and k + 1 when entry k
// fails.
int scr_load_font_files(ResourceSlot& fontSlot, int n, const char* expectedStamp) {
  for (FileRecord& font : fontSlot.fonts) scr_free_file(font);
  fontSlot.fonts.clear();
  fontSlot.fontOfEntry.clear();
  fontSlot.loaded = -1;
  if (scr_load_set_file(fontSlot, n, expectedStamp) < 0) return -1;
  if (!TableFits(fontSlot, 4)) return -1;
  // The list's names start right after its table of count name offsets.
  fontSlot.dataOffset = kResourceTableOffset + 4 * std::size_t{fontSlot.count};
  // A font file that several entries name (under one name or through links) is read once:
  // the fonts in memory never outgrow the files in the folder.
  std::vector<std::pair<platform::FileStamp, std::size_t>> read;
  for (std::uint32_t k = 0; k < fontSlot.count; ++k) {
    const std::uint32_t offset = fontSlot.file.Word(kResourceTableOffset + 4 * std::size_t{k});
    const std::string_view name = NameOfFile(fontSlot, fontSlot.dataOffset, offset);
    const auto failed = [k] {
      // A more specific read error set by an earlier step is kept.
      if (Screen().readError == 0) Screen().readError = kRecordBad;
      return static_cast<int>(k) + 1;
    };
    platform::FileStamp stamp;
    if (!UsableName(name) || !platform::ReadFileStamp(ResourcePath(name), stamp)) return failed();
    const auto same = std::find_if(read.begin(), read.end(), [&stamp](const auto& file) {
      return file.first == stamp;
    });
    if (same != read.end()) {
      // A file seen before, by file stamp, reuses that font's index, so fontOfEntry maps each
      // entry to a font.
      fontSlot.fontOfEntry.push_back(same->second);
      continue;
    }
    fontSlot.fonts.emplace_back();
    if (!scr_read_file(ResourcePath(name), fontSlot.fonts.back()) ||
        !FontUsable(fontSlot.fonts.back()))
      return failed();
    read.emplace_back(stamp, fontSlot.fonts.size() - 1);
    fontSlot.fontOfEntry.push_back(fontSlot.fonts.size() - 1);
  }
  return 0;
}

// The low nibble of the format is the bytes per colour; bits 4–5 equal to 1 keep byte 0 lowest,
// and bits 8–9 give the depth. For 0x114 that is 4 bytes, order 1 and depth 1, which is the plain
// copy path below.
void scr_convert_colors(std::uint32_t* output, unsigned format, const void* input,
                        std::size_t count) {
  const unsigned bytes = format & 0xF;
  const bool rgbOrder = ((format >> 4) & 3) == 1;
  const unsigned depth = (format >> 8) & 3;
  const auto* in = static_cast<const std::uint8_t*>(input);
  if (rgbOrder && bytes == 4 && depth == 1) {
    // When converting in place, the copy path leaves the colours as stored.
    if (output != input) std::memmove(output, input, count * 4);
    return;
  }
  const unsigned take = std::min(bytes, 4u);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t b[4] = {0, 0, 0, 0};
    std::memcpy(b, in + i * bytes, take);
    // Depth 2 widens 5-6-5 packing: 0xFFFF gives bytes F8, FC, F8.
    if (depth == 2) {
      const unsigned c = b[0] | b[1] << 8;
      b[0] = static_cast<std::uint8_t>((c << 3) & 0xFF);
      b[1] = static_cast<std::uint8_t>((c >> 3) & 0xFC);
      b[2] = static_cast<std::uint8_t>((c >> 8) & 0xF8);
      b[3] = 0;
    }
    // For other orders the outer two bytes swap before packing, byte 0 lowest.
    if (!rgbOrder) std::swap(b[0], b[2]);
    output[i] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }
}

int scr_load_resource_set(int n, int kind) {
  RendererState& s = Screen();
  // Each failure code adds the set number to the kind's base code.
  if (kind == kKindColor) {
    ResourceSlot& slot = s.slots[kKindColor];
    if (scr_load_set_file(slot, n, kStampColor) < 0 || !TableFits(slot, 4))
      return Fail(kErrorColor + n);
    auto* colours = reinterpret_cast<std::uint32_t*>(slot.file.Data() + kResourceTableOffset);
    // Reconverts in place on every call, even when the set was already loaded.
    scr_convert_colors(colours, 0x114, colours, slot.count);
    return n;
  }
  if (kind == kKindLanguage) {
    ResourceSlot& language = s.slots[kKindLanguage];
    // The same language is not reloaded; any other one first frees the loaded text and fonts.
    if (language.loaded == n) return n;
    scr_free_language_resources();
    ResourceSlot& text = s.slots[kKindText];
    if (scr_load_set_file(text, n, kStampText) < 0 || !text.texts.Read(text.file.Bytes()))
      return Fail(kErrorText + n);
    // The language counts as loaded before its fonts are read; the FONT list uses the same number
    // as the text set.
    language.loaded = n;
    const int font = scr_load_font_files(s.slots[kKindFont], n, kStampFont);
    if (font < 0) return Fail(kErrorFontList);
    // Entry k's failure reports kErrorFontList + k + 1.
    if (font > 0) return Fail(kErrorFontList + font);
    return n;
  }
  if (kind == kKindStyle) {
    ResourceSlot& slot = s.slots[kKindStyle];
    if (scr_load_set_file(slot, n, kStampStyle) < 0 || !TableFits(slot, kStyleEntrySize))
      return Fail(kErrorStyle + n);
    LoadStyles();
    return n;
  }
  // Any other kind reads nothing and returns n.
  return n;
}

void scr_free_resources() {
  RendererState& s = Screen();
  ClearSlot(s.index);
  for (ResourceSlot& slot : s.slots) ClearSlot(slot);
  s.styles.clear();
}

void scr_free_language_resources() {
  RendererState& s = Screen();
  // The colour and style files stay loaded; only text, fonts and the language mark are released.
  ResourceSlot& font = s.slots[kKindFont];
  for (FileRecord& f : font.fonts) scr_free_file(f);
  font.fonts.clear();
  font.fontOfEntry.clear();
  font.loaded = -1;
  scr_free_file(font.file);
  font.count = 0;
  ResourceSlot& text = s.slots[kKindText];
  text.texts.Clear();
  scr_free_file(text.file);
  text.count = 0;
  text.loaded = -1;
  s.slots[kKindLanguage].loaded = -1;
  // Styles keep font numbers: they point at no font until STYLE is loaded again.
  for (TextStyle& style : s.styles) style.font = -1;
}

std::string_view scr_text(int n) {
  if (n < 0) return {};
  // Negative numbers give empty text.
  return Screen().slots[kKindText].texts.Text(static_cast<std::uint32_t>(n));
}

std::uint32_t scr_color(int n) {
  const ResourceSlot& colour = Screen().slots[kKindColor];
  // Out-of-range numbers, or no colour file loaded, give 0.
  if (n < 0 || static_cast<std::uint32_t>(n) >= colour.count || colour.file.length == 0) return 0;
  return colour.file.Word(kResourceTableOffset + 4 * static_cast<std::size_t>(n));
}

int scr_style_count() { return static_cast<int>(Screen().styles.size()); }

TextStyle scr_style(int number) {
  const std::vector<TextStyle>& styles = Screen().styles;
  // An out-of-range number falls back to style 0; with no styles loaded, a default TextStyle is
  // returned.
  if (number < 0 || static_cast<std::size_t>(number) >= styles.size()) number = 0;
  if (styles.empty()) return {};
  return styles[static_cast<std::size_t>(number)];
}

namespace {

// The font file of an entry of the loaded FONT list; nullptr for none.
const FileRecord* FontOfEntry(int font) {
  const ResourceSlot& slot = Screen().slots[kKindFont];
  if (font < 0 || static_cast<std::size_t>(font) >= slot.fontOfEntry.size()) return nullptr;
  // Maps a list entry to its font file through fontOfEntry.
  return &slot.fonts[slot.fontOfEntry[static_cast<std::size_t>(font)]];
}

}  // namespace

int scr_font_height(int font) {
  const FileRecord* f = FontOfEntry(font);
  // The height is the font's word at offset 4; 0 is returned when there is no font.
  return f ? static_cast<int>(f->Word(4)) : 0;
}

Glyph scr_font_glyph(int font, unsigned char code) {
  const FileRecord* found = FontOfEntry(font);
  if (!found) return {};
  const FileRecord& f = *found;
  const std::uint32_t offset = f.Word(12 + 4 * std::size_t{code});
  if (offset == 0) return {};
  Glyph g;
  g.width = f.Data()[offset];
  g.height = static_cast<int>(f.Word(4));
  // bits points into the loaded font's bytes, which FontUsable checked, so it goes stale once the
  // fonts are freed.
  g.bits = f.Data() + offset + 1;
  // A zero-width glyph is returned as no glyph.
  if (g.width == 0) return {};
  return g;
}
