#pragma once
// Small pieces shared by the statement builders of this folder.
#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace records {

// The longest text a value may have: the longest UTF8 text Firebird accepts as a
// parameter, and longer than any column of the record tables can hold.
inline constexpr std::size_t kMaxTextCharacters = 8191;

// The marker of a value bound as text: the database converts the text to the type of the
// column it meets, as it converts a quoted literal. The parameter is declared a little
// longer than the text (a few sizes keep the statement texts few): a declared size far
// beyond the value costs time on every statement, and a shorter one would cut the value.
// Empty for a text longer than kMaxTextCharacters, which no statement takes.
std::string TextMarker(const std::string& value);

// A whole decimal number, with an optional sign and nothing else (no blanks), that fits
// in 32 bits: what an integer column holds.
bool ParseWholeNumber(const std::string& text, std::int64_t& value);

// A NULL bound to a text marker.
inline QVariant NullText() { return QVariant(QMetaType::fromType<QString>()); }

// A 32-bit hash of a text (FNV-1a), continuing from hash: short names of the database's own
// and the slots of record claims.
inline std::uint32_t HashText(std::string_view text, std::uint32_t hash = 2166136261u) {
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// A stored value as the grid shows it: a fixed-length text without its trailing blanks, a
// date as dd.MM.yyyy.
QString CellText(const QVariant& value);

// Appends an item to a comma-separated list.
inline void AppendList(std::string& list, const std::string& item) {
  if (!list.empty()) list += ",";
  list += item;
}

// One value of a statement: its marker in the text and the parameter bound to it.
struct BoundValue {
  std::string marker;
  QVariant value;
};

}  // namespace records
