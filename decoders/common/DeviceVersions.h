#pragma once
// The device versions that the screen of a Ruvelo-family instrument names by a letter, and
// how a version text of one language reads in the others.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One version letter: its character in each language (index 0 Cyrillic, 1 and 2 Latin;
// Windows-1251), the version it stands for and the language text that follows it, and the
// device variant it reveals.
struct DeviceVersionRow {
  unsigned char first[3];
  const char* prefix;
  const char* otherPrefix;  // for the device kinds the row names otherwise
  int text;
  std::uint8_t variant;
};

inline constexpr DeviceVersionRow kDeviceVersionRows[] = {
    {{0xD2, 'T', 'T'}, "4.42 ", nullptr, 69, 1},
    {{0xC2, 'V', 'V'}, "6.42 ", nullptr, 73, 2},
    {{0xCC, 'M', 'M'}, "8.42 ", nullptr, 75, 3},
    {{0xC4, 'D', 'D'}, "4.80 ", nullptr, 77, 4},
    {{0xCD, 'P', 'P'}, "7.12 ", "7.30 ", 72, 5},
    {{0xCF, 'C', 'C'}, "6.80 ", "6.82 ", 65, 6},
    {{0xD1, 'S', 'S'}, "7.80 ", nullptr, 74, 7},
    {{0xD8, 'W', 'W'}, "1.50 ", nullptr, 202, 8},
    {{0xD3, 'U', 'U'}, "3.80 ", nullptr, 64, 255},
};

// The row's version for a device kind: row 5 keeps its first one for kinds 4 and 7, row 6
// for kind 4.
const char* DeviceVersionPrefix(const DeviceVersionRow& row, int kind);

// The texts a device version (UTF-8, as the header of a record decoded in one language
// gives it) may read as when the same record is decoded in another language. A version
// left as the instrument's letter and digits in one language is the version its letter
// stands for in the language of that letter, and the reverse, since each language reads
// only its own letters: "P12" of a record decoded in Russian reads "7.12" in English, and
// "7.12" read from a record stands for any version that begins with the letter of row 5.
// Empty for any other text, which reads the same in every language.
struct DeviceVersionTexts {
  std::vector<std::string> texts;       // whole texts
  std::vector<std::string> beginnings;  // texts it may begin with
};
DeviceVersionTexts DeviceVersionTextsOfEveryLanguage(std::string_view text);
