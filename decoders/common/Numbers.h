#pragma once
// Fast number texts for the decoders' tables, which format thousands of cells per record.
// They give exactly what the printf forms named below give in the C locale.
#include <string>

// printf "%<width>.<precision>f", with a decimal comma in place of the point.
std::string FixedComma(double value, int width, int precision);
// printf "%<width>d", or "%0<width>d" when zeroPad is set.
std::string PaddedInt(long long value, int width, bool zeroPad = false);
