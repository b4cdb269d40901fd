/*
 * Reads a screen-text file in place. Read checks that the count's table fits the bytes and gathers
 * the offsets that fall inside the data. It sorts and dedups them so each text can end where the
 * next one starts, then cuts each text at its zero byte. Finally it maps every table number to its
 * text with a binary search over those starts. Clear runs first, so a failed Read leaves no texts.
 */
#include "runtime/ScreenTexts.h"

#include <algorithm>

#include "platform/ByteReader.h"

namespace screentexts {

bool ScreenTextTable::Read(std::string_view bytes) {
  Clear();
  platform::ByteReader reader(bytes);
  if (!reader.Seek(kStampFieldSize)) return false;
  const std::uint32_t count = reader.U32();
  // Dividing the remaining bytes by 4 keeps the size check free of overflow: with 20 bytes after
  // the count, a count of 6 is refused and 5 passes.
  if (!reader.Ok() || count > reader.Remaining() / 4) return false;
  const std::string_view table = bytes.substr(kTableOffset, std::size_t{count} * 4);
  const std::string_view data = bytes.substr(kTableOffset + table.size());
  const auto offsetOf = [&table](std::uint32_t n) {
    platform::ByteReader entry(table.substr(std::size_t{n} * 4, 4));
    return entry.U32();
  };
  // The distinct offsets that lie in the data, in order: each is where a text starts and
  // where the one before it ends at the latest.
  std::vector<std::uint32_t> starts;
  starts.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n)
    if (const std::uint32_t offset = offsetOf(n); offset < data.size()) starts.push_back(offset);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  texts_.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : data.size();
    const std::string_view text = data.substr(starts[i], end - starts[i]);
    texts_.push_back(text.substr(0, text.find('\0')));
  }
  byNumber_.assign(count, kNoText);
  for (std::uint32_t n = 0; n < count; ++n) {
    const std::uint32_t offset = offsetOf(n);
    if (offset >= data.size()) continue;  // also the offset of no text
    byNumber_[n] = static_cast<std::uint32_t>(
        std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin());
  }
  return true;
}

void ScreenTextTable::Clear() {
  texts_.clear();
  byNumber_.clear();
}

std::string_view ScreenTextTable::Text(std::uint32_t n) const {
  const std::uint32_t index = IndexOf(n);
  return index == kNoText ? std::string_view() : texts_[index];
}

}  // namespace screentexts
