#pragma once
// Fast number texts for the decoders' tables, which format thousands of cells per record.
// They give exactly what the printf forms named below give in the C locale, for widths up
// to 300 (a wider one is taken as 300).
#include <cstddef>
#include <string>

// The room a number text written by the functions below may take.
constexpr std::size_t kNumberTextRoom = 400;

// printf "%<width>.<precision>f", with a decimal comma in place of the point.
std::string FixedComma(double value, int width, int precision);
// printf "%<width>d", or "%0<width>d" when zeroPad is set.
std::string PaddedInt(long long value, int width, bool zeroPad = false);

// The same texts written at out, which has kNumberTextRoom bytes; each returns the end of
// what it wrote.
char* WriteFixedComma(char* out, double value, int width, int precision);
char* WritePaddedInt(char* out, long long value, int width, bool zeroPad = false);
