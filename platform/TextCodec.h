#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Single-byte Windows code pages the system meets: instrument records and legacy
// configuration files carry Windows-1251, English and Spanish documents Windows-1252.
enum class CodePage { Cp1251, Cp1252 };

// Converts single-byte text to UTF-8. Bytes without a character (0x98 in Windows-1251,
// the holes of Windows-1252) become U+FFFD.
std::string ToUtf8(std::string_view bytes, CodePage page);

// Converts UTF-8 to the code page. Characters the page lacks, and invalid UTF-8
// sequences, become '?'.
std::string FromUtf8(std::string_view utf8, CodePage page);

inline std::string Cp1251ToUtf8(std::string_view bytes) { return ToUtf8(bytes, CodePage::Cp1251); }
inline std::string Utf8ToCp1251(std::string_view utf8) { return FromUtf8(utf8, CodePage::Cp1251); }
inline std::string Cp1252ToUtf8(std::string_view bytes) { return ToUtf8(bytes, CodePage::Cp1252); }
inline std::string Utf8ToCp1252(std::string_view utf8) { return FromUtf8(utf8, CodePage::Cp1252); }

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Text read from a configuration file: UTF-8 as it is, anything else read as Windows-1251.
// A leading UTF-8 byte-order mark is dropped.
std::string DecodeConfigText(std::string_view bytes);
// The same for a file that is rewritten from what was read: false, with the offset of
// the first bad byte, when the bytes are no text (a NUL or another control character
// that text does not hold) or, in a file that is not UTF-8, hold a byte Windows-1251 has
// no character for. Such a file cannot be written back without changing it.
bool DecodeConfigTextExactly(std::string_view bytes, std::string& text, std::size_t& badOffset);

// The lines of a text: each line ends at CR LF, LF or CR; a last line without an end is a
// line too.
std::vector<std::string> SplitLines(std::string_view text);

// Number of characters (code points) of UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

// The first maxChars characters of UTF-8 text; never splits a sequence.
std::string Utf8Left(std::string_view utf8, std::size_t maxChars);

// The text as a line of a message shows it: whole when it has at most maxChars
// characters, else its start and its end around "…", maxChars characters in all; never
// splits a sequence.
std::string Utf8Shortened(std::string_view utf8, std::size_t maxChars);

// The longest prefix of UTF-8 text that fits into maxBytes bytes without splitting a
// sequence.
std::string Utf8LeftBytes(std::string_view utf8, std::size_t maxBytes);

// Text of a fixed-size byte field: up to the first zero byte or the end of the field.
std::string_view FixedText(const void* data, std::size_t size);

}  // namespace platform
