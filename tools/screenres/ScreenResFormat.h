#pragma once
// The screen resource set of the Ruvelo screen renderer as data, and its file formats:
// the index "resname.rsp", TEXT, COLOR and STYLE files, FONT lists and font files. The
// build-time program screenres writes the shipped set with it from its readable sources;
// the renderer's tests and fuzz targets make their own small sets with it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace screenres {

// A glyph as pixels: `rows` rows of `width` pixels, top row first, 1 = set.
struct FontGlyph {
  int width = 0;
  std::vector<std::uint8_t> pixels;
};

struct FontSpec {
  int height = 0;
  std::map<int, FontGlyph> glyphs;  // by character code 0-255
};

struct StyleSpec {
  std::uint32_t font = 0;
  std::uint8_t before = 0, after = 0, above = 0, below = 0;
};

// A whole set. Texts are Windows-1251 bytes. Every FONT list names font files of `fonts`.
struct ResourceSet {
  std::vector<std::map<int, std::string>> texts;  // TEXT files 0, 1, ...
  std::vector<std::vector<std::uint32_t>> colours;
  std::vector<std::vector<StyleSpec>> styles;
  std::vector<std::vector<std::string>> fontLists;
  std::map<std::string, FontSpec> fonts;
};

// File names of the set.
std::string TextFileName(int n);
std::string ColourFileName(int n);
std::string StyleFileName(int n);
std::string FontListName(int n);

std::string TextFile(const std::map<int, std::string>& texts);
std::string ColourFile(const std::vector<std::uint32_t>& colours);
std::string StyleFile(const std::vector<StyleSpec>& styles);
std::string FontListFile(const std::vector<std::string>& names);
std::string FontFile(const FontSpec& font);
std::string IndexFile(const ResourceSet& set);

// Every file of the set by name, the index "resname.rsp" among them.
std::map<std::string, std::string> SetFiles(const ResourceSet& set);
// Writes the files into a folder (created when missing).
bool WriteFiles(const std::string& folder, const std::map<std::string, std::string>& files,
                std::string& error);

// A font whose glyphs are filled boxes of the given width, for the codes given.
FontSpec BoxFont(int height, int width, const std::vector<int>& codes);

// The readable sources.
//   texts:   <number> <RUS|GBR> "<text>"   (UTF-8; converted to Windows-1251)
//   colours: <number> 0xRRGGBB <role>, and "distinct <n> <m> ..." lines: colour n must
//            differ from each of the others (a number, or "white")
//   styles:  <number> <font> <before> <after> <above> <below>
// Blank lines and lines starting with '#' are skipped. False with an error text naming
// the line when a source cannot be used.
bool ParseTexts(std::string_view source, std::map<int, std::string>& russian,
                std::map<int, std::string>& english, std::string& error);
bool ParseColours(std::string_view source, std::vector<std::uint32_t>& colours, std::string& error);
bool ParseStyles(std::string_view source, std::vector<StyleSpec>& styles, std::string& error);

}  // namespace screenres
