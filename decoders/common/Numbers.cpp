#include "decoders/common/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/NumberFormat.h"

namespace {

constexpr int kWidestPad = 300;

// The text from first to last at out, padded on the left to the width.
char* Padded(char* out, const char* first, const char* last, int width, char pad) {
  width = std::min(width, kWidestPad);
  std::size_t size = static_cast<std::size_t>(last - first);
  if (width > 0 && size < static_cast<std::size_t>(width)) {
    std::size_t fill = static_cast<std::size_t>(width) - size;
    // Zeros go between the sign and the digits.
    if (pad == '0' && first != last && *first == '-') {
      *out++ = '-';
      ++first;
      --size;
    }
    for (std::size_t i = 0; i < fill; ++i) *out++ = pad;
  }
  for (std::size_t i = 0; i < size; ++i) *out++ = first[i];
  return out;
}

// "%.<precision>f" with a decimal comma, by integer arithmetic, for the values and
// precisions a table cell has: the value times 10^precision (a mantissa of 53 bits times 5
// to the precision, at most 625) is exact in a long double of 64 bits, so its rounding,
// half to even on the exact binary value as printf rounds, is exact too. Null when the
// value or precision is beyond that.
char* FixedCommaDigits(char* out, double value, int precision) {
  if constexpr (std::numeric_limits<long double>::digits < 64) return nullptr;
  if (precision < 0 || precision > 4 || !std::isfinite(value)) return nullptr;
  constexpr long double kScale[] = {1, 10, 100, 1000, 10000};
  const long double scaled = std::fabs(static_cast<long double>(value)) * kScale[precision];
  if (!(scaled < 0x1p62L)) return nullptr;
  const long double whole = std::floor(scaled);
  const long double rest = scaled - whole;
  auto n = static_cast<std::uint64_t>(whole);
  if (rest > 0.5L || (rest == 0.5L && (n & 1) != 0)) ++n;
  char digits[24];
  char* const last = digits + sizeof digits;
  char* first = last;
  do {
    *--first = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 || last - first <= precision);
  if (std::signbit(value)) *out++ = '-';
  for (char* p = first; p != last - precision; ++p) *out++ = *p;
  if (precision > 0) {
    *out++ = ',';
    for (char* p = last - precision; p != last; ++p) *out++ = *p;
  }
  return out;
}

}  // namespace

char* WriteFixedComma(char* out, double value, int width, int precision) {
  char buffer[kNumberTextRoom];
  if (char* end = FixedCommaDigits(buffer, value, precision))
    return Padded(out, buffer, end, width, ' ');
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  if (error != std::errc()) {
    const std::string text = platform::FormatCComma("%*.*f", width, precision, value);
    const std::size_t size = std::min(text.size(), kNumberTextRoom);
    std::memcpy(out, text.data(), size);
    return out + size;
  }
  for (char* p = buffer; p != end; ++p)
    if (*p == '.') *p = ',';
  return Padded(out, buffer, end, width, ' ');
}

char* WritePaddedInt(char* out, long long value, int width, bool zeroPad) {
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;  // 24 characters hold every long long
  return Padded(out, buffer, end, width, zeroPad ? '0' : ' ');
}

std::string FixedComma(double value, int width, int precision) {
  char text[kNumberTextRoom];
  return std::string(text, WriteFixedComma(text, value, width, precision));
}

std::string PaddedInt(long long value, int width, bool zeroPad) {
  char text[kNumberTextRoom];
  return std::string(text, WritePaddedInt(text, value, width, zeroPad));
}
