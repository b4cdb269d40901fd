/*
 * Checks the formatters of Numbers.h against printf-style formatting done through
 * platform::FormatC and FormatCComma, which write a comma as the decimal mark. It covers chosen
 * values and a sweep of the rounding halves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decoders/common/Numbers.h"
#include "platform/NumberFormat.h"

TEST(Numbers, GiveWhatPrintfGives) {
  // The values include signed zero, halves that binary cannot hold exactly, floats widened to
  // double, huge values, infinities and NaN.
  const double values[] = {0,     -0.0,   0.5,    0.005,  0.015, 0.125, 1.005, 2.5,  9.995,
                           12.3f, 5920,   -1234.9, 1e-7,  99.999, 1e20, 3.4e38,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), -4.25f, 0.0626f};
  for (double v : values) {
    // Widths 2 and 3 are narrower than most results, so the text must grow rather than be cut.
    for (auto [width, precision] : {std::pair{3, 2}, {5, 1}, {8, 2}, {8, 3}, {2, 2}, {3, 1}}) {
      EXPECT_EQ(FixedComma(v, width, precision),
                platform::FormatCComma("%*.*f", width, precision, v))
          << v << " " << width << "." << precision;
    }
  }
  for (long long v : {0LL, 7LL, -7LL, 42LL, 99LL, 100LL, 255LL, -1234LL, 9223372036854775807LL}) {
    EXPECT_EQ(PaddedInt(v, 3), platform::FormatC("%3lld", v));
    EXPECT_EQ(PaddedInt(v, 2, true), platform::FormatC("%02lld", v));
    EXPECT_EQ(PaddedInt(v, 0), platform::FormatC("%lld", v));
  }

  // Written into a buffer: the same texts.
  char text[kNumberTextRoom];
  // The Write forms fill a buffer of kNumberTextRoom and return the count written, here 8 and 3
  // characters.
  EXPECT_EQ(std::string(text, WriteFixedComma(text, -4.25, 8, 3)), "  -4,250");
  EXPECT_EQ(std::string(text, WritePaddedInt(text, -7, 3, true)), "-07");
}

// Every hundredth and thousandth up to 100 and the floats next to them, where a rounding
// that is not exact shows first: the halves between two printed values.
TEST(Numbers, RoundLikePrintfAtEveryHalf) {
  for (int k = -2000; k <= 100000; ++k) {
    const double exact = k / 1000.0;
    // k / 20000.0 steps by 0.00005, so at precision 4 every other value is a half.
    for (double v : {exact, static_cast<double>(static_cast<float>(exact)),
                     std::nextafter(exact, 1e9), std::nextafter(exact, -1e9), k / 20000.0}) {
      for (int precision = 0; precision <= 4; ++precision)
        ASSERT_EQ(FixedComma(v, 3, precision), platform::FormatCComma("%3.*f", precision, v))
            << v << " ." << precision;
    }
  }
  // Width 0 and large magnitudes, where a double carries few or no fractional digits.
  for (double v : {1e15, 4.6e15, 9.3e15, 1e18, 123456789.125, -0.0005, -0.00049})
    for (int precision = 0; precision <= 4; ++precision)
      EXPECT_EQ(FixedComma(v, 0, precision), platform::FormatCComma("%.*f", precision, v))
          << v << " ." << precision;
}
