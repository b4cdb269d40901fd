#include "decoders/common/Numbers.h"

#include <charconv>
#include <cmath>

#include "platform/NumberFormat.h"

namespace {

std::string Padded(const char* first, const char* last, int width, char pad) {
  std::string text;
  std::size_t size = static_cast<std::size_t>(last - first);
  if (width > 0 && size < static_cast<std::size_t>(width)) {
    std::size_t fill = static_cast<std::size_t>(width) - size;
    // Zeros go between the sign and the digits.
    if (pad == '0' && first != last && *first == '-') {
      text += '-';
      ++first;
    }
    text.append(fill, pad);
  }
  text.append(first, last);
  return text;
}

}  // namespace

std::string FixedComma(double value, int width, int precision) {
  char buffer[400];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  if (error != std::errc()) return platform::FormatCComma("%*.*f", width, precision, value);
  for (char* p = buffer; p != end; ++p)
    if (*p == '.') *p = ',';
  return Padded(buffer, end, width, ' ');
}

std::string PaddedInt(long long value, int width, bool zeroPad) {
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;  // 24 characters hold every long long
  return Padded(buffer, end, width, zeroPad ? '0' : ' ');
}
