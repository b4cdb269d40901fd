#pragma once
// Fixed text fields of the renderer's state, as the tests set and read them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"

// The text of a field, to its first zero or its end.
inline std::string Text(std::span<const std::uint8_t> field) {
  return std::string(platform::FixedText(field.data(), field.size()));
}

// Fills a field with a text, cut to the field, zeros behind it.
inline void Set(std::span<std::uint8_t> field, std::string_view text) {
  std::fill(field.begin(), field.end(), 0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
}
