#include "decoders/common/Numbers.h"

#include <algorithm>
#include <bit>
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

// "%.<precision>f" with a decimal comma, in integers, for the values and precisions a
// table cell has: a finite double is its mantissa m (53 bits) times 2^e, so the value times
// 10^precision is m * 5^precision (below 2^63 for a precision of at most 4) shifted by
// e + precision bits. The bits shifted out decide the rounding, half to even on the exact
// binary value as printf rounds. Null when the value or precision is beyond that.
char* FixedCommaDigits(char* out, double value, int precision) {
  if (precision < 0 || precision > 4) return nullptr;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0x7ff) return nullptr;  // infinity or NaN
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  constexpr std::uint64_t kFive[] = {1, 5, 25, 125, 625};
  const std::uint64_t scaled = mantissa * kFive[precision];
  const int shift = exponent + precision;
  std::uint64_t n = 0;
  if (shift >= 0) {
    // The whole value times 10^precision must stay below 2^62.
    if (shift >= 62 || scaled >= (std::uint64_t{1} << (62 - shift))) return nullptr;
    n = scaled << shift;
  } else if (shift > -64) {
    const int drop = -shift;
    n = scaled >> drop;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  }  // else below half of the last place: rounds to zero
  char digits[24];
  char* const last = digits + sizeof digits;
  char* first = last;
  do {
    *--first = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 || last - first <= precision);
  if ((bits >> 63) != 0) *out++ = '-';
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
