/*
 * Checks that scr_to_int converts doubles to int, or to uint8_t when asked, by truncating toward
 * zero and clamping to the target's range. NaN gives 0 and each infinity gives the matching end of
 * the range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "decoders/ruvelo/screen/ScreenMath.h"

TEST(ScreenMath, ConversionsSaturate) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int asInt;
    std::uint8_t asByte;
  };
  const Case cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {inf, std::numeric_limits<int>::max(), 255},
      {-inf, std::numeric_limits<int>::min(), 0},
      {1e300, std::numeric_limits<int>::max(), 255},
      {2.9, 2, 2},
      {-2.9, -2, 0},
      {255.5, 255, 255},
      {256.0, 256, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scr_to_int(c.value), c.asInt) << c.value;
    EXPECT_EQ(scr_to_int<std::uint8_t>(c.value), c.asByte) << c.value;
  }
}
