// Writes the screen resource set of the Ruvelo screen renderer into a folder (the program
// folder's "RESOURCE/") from its readable sources:
//   screenres <source folder> <TrueType font> <output folder>
// The source folder holds screen_texts.txt, screen_colors.txt and screen_styles.txt. The
// two fonts (14 and 10 rows) are rasterised from the TrueType font; both FONT lists name
// them. Exit code 1 when a source cannot be used (the message names the file and line).
#include <cstdio>
#include <string>

#include "platform/FileIO.h"
#include "tools/screenres/ScreenResFonts.h"
#include "tools/screenres/ScreenResFormat.h"

namespace {

constexpr std::size_t kColours = 200;
constexpr std::size_t kStyles = 22;

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "screenres: %s: %s\n", where.c_str(), what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: screenres <source folder> <TrueType font> <output folder>\n");
    return 2;
  }
  const std::string sources = argv[1];
  screenres::ResourceSet set;
  std::string error;

  const std::string textsPath = sources + "/screen_texts.txt";
  std::string content;
  std::map<int, std::string> russian, english;
  if (!platform::ReadFileBytes(textsPath, content)) return Fail(textsPath, "cannot read");
  if (!screenres::ParseTexts(content, russian, english, error)) return Fail(textsPath, error);
  set.texts = {russian, english};

  const std::string coloursPath = sources + "/screen_colors.txt";
  std::vector<std::uint32_t> colours;
  if (!platform::ReadFileBytes(coloursPath, content)) return Fail(coloursPath, "cannot read");
  if (!screenres::ParseColours(content, colours, error)) return Fail(coloursPath, error);
  if (colours.size() != kColours) return Fail(coloursPath, "must hold 200 colours");
  set.colours = {colours};

  const std::string stylesPath = sources + "/screen_styles.txt";
  std::vector<screenres::StyleSpec> styles;
  if (!platform::ReadFileBytes(stylesPath, content)) return Fail(stylesPath, "cannot read");
  if (!screenres::ParseStyles(content, styles, error)) return Fail(stylesPath, error);
  if (styles.size() != kStyles) return Fail(stylesPath, "must hold 22 styles");
  set.styles = {styles};

  const std::vector<std::string> fontNames = {"font14.fnt", "font10.fnt"};
  const int rows[] = {14, 10};
  for (std::size_t i = 0; i < fontNames.size(); ++i) {
    screenres::FontRasteriser rasteriser(argv[2], rows[i]);
    if (!rasteriser.Ok()) return Fail(argv[2], rasteriser.Error());
    set.fonts[fontNames[i]] = rasteriser.Font();
  }
  for (const screenres::StyleSpec& s : styles)
    if (s.font >= fontNames.size()) return Fail(stylesPath, "a style names a font the lists lack");
  set.fontLists = {fontNames, fontNames};

  if (!screenres::WriteFiles(argv[3], screenres::SetFiles(set), error)) return Fail(argv[3], error);
  return 0;
}
