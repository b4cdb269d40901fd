#pragma once
// A small screen resource set for tests of the Ruvelo screen renderer and decoder, made
// with the resource tool's code: COLOR n = 0x00A00000 | n (a pixel names its entry), TEXT
// n = "T<n>" (file 0) and "E<n>" (file 1), a box font (7 rows, glyphs 4 pixels wide) for
// styles 0 to 21 and a 5-row box font (glyphs 3 wide) for style 19.
#include <string>
#include <vector>

#include "tools/screenres/ScreenResFormat.h"

inline screenres::ResourceSet TestScreenResourceSet() {
  screenres::ResourceSet set;
  std::map<int, std::string> russian, english;
  for (int n = 0; n < 2100; ++n) {
    russian[n] = "T" + std::to_string(n);
    english[n] = "E" + std::to_string(n);
  }
  set.texts = {russian, english};
  std::vector<std::uint32_t> colours;
  for (std::uint32_t n = 0; n < 200; ++n) colours.push_back(0x00A00000u | n);
  set.colours = {colours};
  std::vector<int> codes;
  for (int c = 32; c < 256; ++c) codes.push_back(c);
  set.fonts["box.fnt"] = screenres::BoxFont(7, 4, codes);
  set.fonts["small.fnt"] = screenres::BoxFont(5, 3, codes);
  set.fontLists = {{"box.fnt", "small.fnt"}, {"box.fnt", "small.fnt"}};
  std::vector<screenres::StyleSpec> styles(22, screenres::StyleSpec{0, 1, 1, 1, 1});
  styles[19] = screenres::StyleSpec{1, 0, 0, 1, 1};
  set.styles = {styles};
  return set;
}

// Writes the set into "RESOURCE/" of a program folder (a path ending in '/').
inline bool WriteScreenResourceSet(const std::string& programFolder,
                                   const screenres::ResourceSet& set) {
  std::string error;
  return screenres::WriteFiles(programFolder + "RESOURCE/", screenres::SetFiles(set), error);
}
