/*
 * Helpers that turn values into statement text and back: sized text markers, the text of a grid
 * cell, and a strict 32-bit integer parse.
 */
#include "records/SqlText.h"

#include <QDate>
#include <QDateTime>
#include <climits>

#include "platform/TextCodec.h"

namespace records {

std::string TextMarker(const std::string& value) {
  static const std::size_t kSizes[] = {16, 64, 256, 1024, kMaxTextCharacters};
  const std::size_t length = platform::Utf8Length(value);
  // Picks the smallest size at or above the length: a 20-character text gets VARCHAR(64), and an
  // empty text gets VARCHAR(16).
  for (std::size_t size : kSizes)
    if (length <= size) return "CAST(? AS VARCHAR(" + std::to_string(size) + "))";
  return {};
}

QString CellText(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) return value.toDate().toString("dd.MM.yyyy");
  if (value.typeId() == QMetaType::QDateTime)
    return value.toDateTime().date().toString("dd.MM.yyyy");
  QString text = value.toString();
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.left(end);
}

bool ParseWholeNumber(const std::string& text, std::int64_t& value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && (text[0] == '-' || text[0] == '+');
  if (negative) i = 1;
  // Allowing at most ten digits keeps v within int64 until the range check; a lone sign fails
  // here.
  if (i >= text.size() || text.size() - i > 10) return false;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  // "-2147483648" passes and "2147483648" fails; value is left untouched on failure.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = v;
  return true;
}

}  // namespace records
