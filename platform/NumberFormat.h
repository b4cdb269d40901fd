#pragma once
#include <string>

namespace platform {

// Number formatting that never depends on the process locale.

// printf-style formatting in the C locale ("%.2f", "%5.1f", "%d", ...).
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// FormatC, then every '.' becomes ',' : the decimal comma of Russian-style numbers.
std::string FormatCComma(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Parses a decimal number written with '.' or ',' in the C locale. False when the text is
// not a number (blanks around it are allowed).
bool ParseDouble(const std::string& text, double& value);

}  // namespace platform
