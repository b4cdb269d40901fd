#pragma once
// Number conversions of the screen renderer. Values that record data reaches become
// integers only through scr_to_int: NaN gives 0, a value past the type's range (infinities
// included) gives the type's limit, anything else is truncated toward zero as a C cast
// would do.
#include <cmath>
#include <concepts>
#include <limits>

template <std::integral T = int>
constexpr T scr_to_int(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  if (value <= lo) return std::numeric_limits<T>::min();
  if (value >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}
