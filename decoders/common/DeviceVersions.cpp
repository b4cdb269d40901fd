/*
 * Maps version texts between a record's letter-and-digits form and its numeric form using the rows
 * of kDeviceVersionRows, and picks which of a row's two versions applies to a device kind.
 */
#include "decoders/common/DeviceVersions.h"

#include <algorithm>

#include "platform/TextCodec.h"

const char* DeviceVersionPrefix(const DeviceVersionRow& row, int kind) {
  if (!row.otherPrefix) return row.prefix;
  // Row variant 5 keeps its first version for kinds 4 and 7, any other two-version row only for
  // kind 4: variant 5 with kind 7 gives "7.12 ", with kind 3 "7.30 ".
  const bool first = row.variant == 5 ? (kind == 4 || kind == 7) : kind == 4;
  return first ? row.prefix : row.otherPrefix;
}

namespace {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

void AddOnce(std::vector<std::string>& list, std::string text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

}  // namespace

DeviceVersionTexts DeviceVersionTextsOfEveryLanguage(std::string_view text) {
  DeviceVersionTexts other;
  const std::string_view bare = WithoutTrailingBlanks(text);
  if (bare.empty()) return other;
  // Rows are tried in table order and the first match returns; within a row the version test comes
  // before the letter test.
  for (const DeviceVersionRow& row : kDeviceVersionRows) {
    std::vector<std::string> letters;
    for (unsigned char c : row.first)
      AddOnce(letters, platform::Cp1251ToUtf8(std::string(1, static_cast<char>(c))));
    std::vector<std::string> versions;
    for (const char* prefix : {row.prefix, row.otherPrefix})
      if (prefix) AddOnce(versions, std::string(WithoutTrailingBlanks(prefix)));
    // The version a letter stands for: a record whose version begins with any of its letters.
    const bool named = std::any_of(versions.begin(), versions.end(), [&](const std::string& v) {
      // A version matches the whole text or its start followed by a space: "7.12" and "7.12 x"
      // match row 5, "7.125" does not.
      return bare == v || bare.substr(0, v.size() + 1) == v + " ";
    });
    if (named) {
      for (std::string& letter : letters) AddOnce(other.beginnings, std::move(letter));
      return other;
    }
    // A letter and what follows: the versions it stands for.
    for (const std::string& letter : letters)
      if (bare.substr(0, letter.size()) == letter) {
        for (std::string& version : versions) AddOnce(other.texts, std::move(version));
        return other;
      }
  }
  return other;
}
