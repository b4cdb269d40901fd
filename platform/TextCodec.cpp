/*
 * Converts between UTF-8 and the single-byte code pages 1251 and 1252, using per-page tables that
 * iconv fills on first use. It also provides UTF-8 helpers that count, cut and shorten by
 * character rather than by byte. DecodeOne is the one validator shared by FromUtf8, IsValidUtf8
 * and the config decoders. ASCII input passes through both converters unchanged.
 */
#include "platform/TextCodec.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace platform {
namespace {

// Marks a byte the code page leaves undefined. Such bytes get no entry in fromUnicode, so nothing
// is ever converted back to them.
constexpr char32_t kReplacement = 0xFFFD;

struct PageTable {
  std::array<char32_t, 256> toUnicode{};
  std::unordered_map<char32_t, unsigned char> fromUnicode;
};

// Builds the byte-to-code-point table of a code page once, through iconv.
PageTable BuildTable(const char* iconvName) {
  PageTable table;
  iconv_t cd = iconv_open("UTF-32LE", iconvName);
  for (int b = 0; b < 256; ++b) {
    char32_t cp = b < 0x80 ? static_cast<char32_t>(b) : kReplacement;
    // If iconv_open failed, every byte from 0x80 up keeps the replacement value.
    if (b >= 0x80 && cd != reinterpret_cast<iconv_t>(-1)) {
      char in = static_cast<char>(b);
      unsigned char out[8] = {};
      char* inPtr = &in;
      char* outPtr = reinterpret_cast<char*>(out);
      size_t inLeft = 1, outLeft = sizeof(out);
      // Resets the shift state so one byte's conversion cannot carry into the next.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
          outLeft == sizeof(out) - 4) {
        cp = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                   (static_cast<uint32_t>(out[3]) << 24));
      }
    }
    table.toUnicode[b] = cp;
    // emplace keeps the first byte stored for a code point, so if two bytes map to the same one,
    // the lower byte is the one written back.
    if (cp != kReplacement) table.fromUnicode.emplace(cp, static_cast<unsigned char>(b));
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

const PageTable& Table(CodePage page) {
  // Built once, on first use; a function-local static needs no lock after that.
  static const PageTable t1251 = BuildTable("CP1251");
  static const PageTable t1252 = BuildTable("CP1252");
  return page == CodePage::Cp1251 ? t1251 : t1252;
}

// Example: code point 0x416 gives 0xC0|0x10 = 0xD0, then 0x80|0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is invalid.
std::size_t DecodeOne(std::string_view text, std::size_t pos, char32_t& cp) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  std::size_t left = text.size() - pos;
  unsigned char c = s[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (left < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past 0x10FFFF, and
  // the surrogate range.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// ASCII text is the same in UTF-8 and in both code pages.
bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string ToUtf8(std::string_view bytes, CodePage page) {
  if (IsAscii(bytes)) return std::string(bytes);
  const PageTable& table = Table(page);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    if (b < 0x80)
      out += static_cast<char>(b);
    else
      AppendUtf8(out, table.toUnicode[b]);
  }
  return out;
}

std::string FromUtf8(std::string_view utf8, CodePage page) {
  if (IsAscii(utf8)) return std::string(utf8);
  const PageTable& table = Table(page);
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    std::size_t len = DecodeOne(utf8, pos, cp);
    if (len == 0) {
      out += '?';
      ++pos;
      continue;
    }
    pos += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    auto it = table.fromUnicode.find(cp);
    out += it == table.fromUnicode.end() ? '?' : static_cast<char>(it->second);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    std::size_t len = DecodeOne(text, pos, cp);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string DecodeConfigText(std::string_view bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    bytes.remove_prefix(3);
  // One invalid sequence anywhere makes the whole text go through Cp1251ToUtf8, including its
  // valid UTF-8 parts.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}

bool DecodeConfigTextExactly(std::string_view bytes, std::string& text, std::size_t& badOffset) {
  text.clear();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // Tab, line ends, vertical tab, form feed and the old end-of-file mark are text.
    if (c < 0x20 && !(c >= 0x09 && c <= 0x0D) && c != 0x1A) {
      // badOffset counts positions in the given bytes, with any leading BOM included.
      badOffset = i;
      return false;
    }
  }
  std::string_view body = bytes;
  const std::size_t bom = bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
                                  static_cast<unsigned char>(bytes[1]) == 0xBB &&
                                  static_cast<unsigned char>(bytes[2]) == 0xBF
                              ? 3
                              : 0;
  body.remove_prefix(bom);
  if (!IsValidUtf8(body)) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (static_cast<unsigned char>(body[i]) < 0x80) continue;
      // The first high byte that Cp1251ToUtf8 turns into U+FFFD (EF BF BD) is reported, with the
      // BOM length added back to its offset.
      if (Cp1251ToUtf8(body.substr(i, 1)) == "\xEF\xBF\xBD") {
        badOffset = bom + i;
        return false;
      }
    }
  }
  text = DecodeConfigText(bytes);
  return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // "\r\n" ends one line, not two: "a\r\nb\n" gives {"a", "b"}, while "a\n\nb" keeps its empty
    // middle line. A final line end adds no empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::size_t Utf8Length(std::string_view utf8) {
  // Every byte that is not a continuation byte counts as a character, including an invalid one.
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string Utf8Left(std::string_view utf8, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      // Cuts just before the character that follows the first maxChars characters. A maxChars of 0
      // gives an empty text.
      if (chars == maxChars) return std::string(utf8.substr(0, i));
      ++chars;
    }
  }
  return std::string(utf8);
}

std::string Utf8Shortened(std::string_view utf8, std::size_t maxChars) {
  // A text of no more bytes than maxChars cannot hold more characters, so the character count is
  // skipped.
  if (utf8.size() <= maxChars || Utf8Length(utf8) <= maxChars) return std::string(utf8);
  const std::size_t tail = maxChars > 1 ? (maxChars - 1) / 2 : 0;
  // With maxChars 5: tail is 2 and head is 5-1-2 = 2, so "abcdefgh" becomes "ab" + the ellipsis
  // (U+2026) + "gh", five characters in all.
  std::string shown = Utf8Left(utf8, maxChars > 1 ? maxChars - 1 - tail : 0);
  // The last `tail` characters: back from the end to the start of a character.
  std::size_t start = utf8.size();
  for (std::size_t chars = 0; chars < tail && start > 0;) {
    --start;
    if ((static_cast<unsigned char>(utf8[start]) & 0xC0) != 0x80) ++chars;
  }
  return shown + "\xE2\x80\xA6" + std::string(utf8.substr(start));
}

std::string Utf8LeftBytes(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return std::string(utf8);
  // utf8[end] exists because the text is longer than maxBytes. The cut then moves back to a
  // character start: bytes 61 D0 96 with maxBytes 2 give "a".
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return std::string(utf8.substr(0, end));
}

std::string_view FixedText(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  const void* zero = std::memchr(p, 0, size);
  // Returns a view into the caller's buffer, not a copy. It ends at the first zero byte, or after
  // size bytes when there is none.
  return std::string_view(p, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : size);
}

}  // namespace platform
