#pragma once
// The instrument's resource files in "RESOURCE/" of the program folder: the index
// "resname.rsp", TEXT (screen texts), COLOR, STYLE, FONT lists and the font files they
// name; loading a set, the checks and their error codes, and the two lookups every screen
// uses (TEXT text n, COLOR entry n). The files are outside input: every offset, count and
// glyph is checked against the file's size before it is used.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ScreenTexts.h"

// Resource kinds as the index numbers them.
enum ResourceKind : int {
  kKindStyle = 0,
  kKindColor = 3,
  kKindText = 4,
  kKindLanguage = 5,
  kKindFont = 6,
  kKindSlots = 7,
};

// Renderer error codes of the resources (the first failure).
enum ResourceError : int {
  kErrorIndex = 30,
  kErrorFontList = 40,  // 40 + k: font file k (from 1)
  kErrorText = 51,      // 51 + n: TEXT file n
  kErrorColor = 61,     // 61 + n: COLOR file n
  kErrorStyle = 81,     // 81 + n: STYLE file n
};

// The stamps, as Windows-1251 bytes.
extern const char kStampIndex[];
extern const char kStampText[];
extern const char kStampColor[];
extern const char kStampStyle[];
extern const char kStampFont[];

constexpr std::size_t kStampFieldSize = screentexts::kStampFieldSize;
constexpr std::size_t kResourceTableOffset = screentexts::kTableOffset;
constexpr std::size_t kStyleEntrySize = 8;
constexpr std::size_t kFontHeaderSize = 12 + 256 * 4;
// Names are joined to "RESOURCE/" in a 124-byte buffer: longer ones are refused.
constexpr std::size_t kResourceNameLimit = 114;
constexpr std::uint32_t kNoText = screentexts::kNoText;

// A whole file in memory, its data aligned to 4 bytes.
struct FileRecord {
  std::vector<std::uint32_t> storage;
  std::size_t length = 0;

  const std::uint8_t* Data() const {
    return reinterpret_cast<const std::uint8_t*>(storage.data());
  }
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(storage.data()); }
  std::string_view Bytes() const {
    return {reinterpret_cast<const char*>(storage.data()), length};
  }
  // The u32 at a byte offset (the caller has checked that it lies in the file).
  std::uint32_t Word(std::size_t offset) const;
};

// One slot per kind, and one for the index.
struct ResourceSlot {
  FileRecord file;
  std::uint32_t count = 0;          // the loaded file's count
  std::size_t dataOffset = 0;       // its data area
  std::string expectedStamp;
  std::uint32_t fileCount = 0;      // the kind's number of files in the index
  std::vector<std::uint32_t> nameOffsets;
  int loaded = -1;                  // number of the file loaded now
  // FONT slot: the font files of the loaded list, each file once, and for each entry of
  // the list the place of its file among them.
  std::vector<FileRecord> fonts;
  std::vector<std::size_t> fontOfEntry;
  screentexts::ScreenTextTable texts;  // TEXT slot: the texts of the loaded file
};

// A style: the index of its font among the loaded font files (-1: none) and its spaces.
struct TextStyle {
  int font = -1;
  std::uint8_t before = 0;
  std::uint8_t after = 0;
  std::uint8_t above = 0;
  std::uint8_t below = 0;
};

// A glyph of a loaded font: its width and its bits (bottom row first, least significant
// bit first, no row padding). Width 0: no glyph.
struct Glyph {
  int width = 0;
  int height = 0;
  const std::uint8_t* bits = nullptr;
};

int scr_open_resources();
int scr_load_resource_set(int n, int kind);
int scr_read_resource_file(std::string_view name, ResourceSlot& slot, const char* expectedStamp);
int scr_load_set_file(ResourceSlot& slot, int n, const char* expectedStamp);
int scr_load_font_files(ResourceSlot& fontSlot, int n, const char* expectedStamp);
void scr_convert_colors(std::uint32_t* output, unsigned format, const void* input,
                        std::size_t count);
void scr_free_resources();
void scr_free_language_resources();

// TEXT text n (Windows-1251 bytes; empty when there is none) and COLOR entry n (0 when
// there is none).
std::string_view scr_text(int n);
std::uint32_t scr_color(int n);

int scr_read_file(const std::string& path, FileRecord& file);
void scr_free_file(FileRecord& file);
long scr_file_length(std::FILE* file);

// The loaded styles and the glyphs of a loaded font file.
int scr_style_count();
TextStyle scr_style(int number);  // a number outside the loaded styles counts as style 0
Glyph scr_font_glyph(int font, unsigned char code);
int scr_font_height(int font);  // 0 for a missing font
