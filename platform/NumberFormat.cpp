/*
 * Formats and parses numbers with the C locale installed for the calling thread alone (uselocale),
 * putting the thread's previous locale back afterwards, so neither the process locale nor other
 * threads are touched.
 */
#include "platform/NumberFormat.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

std::string VFormat(const char* format, va_list args) {
  locale_t old = uselocale(CLocale());
  va_list copy;
  va_copy(copy, args);
  char small[128];
  // The first pass writes into the stack buffer. vsnprintf uses up args, so a longer text is
  // written again from the copy. A negative result leaves the text empty.
  int n = std::vsnprintf(small, sizeof small, format, args);
  std::string out;
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, copy);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(copy);
  uselocale(old);
  return out;
}

}  // namespace

std::string FormatC(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  return s;
}

std::string FormatCComma(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

bool ParseDouble(const std::string& text, double& value) {
  std::string s = text;
  for (char& c : s)
    if (c == ',') c = '.';
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  std::size_t e = s.find_last_not_of(" \t");
  s = s.substr(b, e - b + 1);
  locale_t old = uselocale(CLocale());
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  uselocale(old);
  // The number must fill the whole trimmed text. "1,5" parses as 1.5, but "1,234.5" becomes
  // "1.234.5", which strtod stops reading at the second '.', so it is rejected.
  if (end == s.c_str() || *end != '\0') return false;
  value = v;
  return true;
}

}  // namespace platform
