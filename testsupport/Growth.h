#pragma once
// How the time of a piece of work grows with the size of its input, for readers that must
// stay linear: a reader whose searches run on to the input's end takes 16 times as long at
// four times the size, a linear one about 4 times.
#include <algorithm>
#include <chrono>
#include <cstddef>

#include "testsupport/ThreadCpuClock.h"

// Growth at four times the size below this is linear; a quadratic reader comes near 16.
constexpr double kLinearGrowthBound = 8.0;

// The best of three runs of work(4 n) divided by the best of three runs of work(n), in the
// processor time of the calling thread. A busy
// machine can slow one size and not the other, so the pair is measured again, up to three
// times, while the ratio is not below kLinearGrowthBound: the lowest ratio is given. A
// quadratic reader stays above the bound however often it is measured.
template <class Work>
double GrowthAtFourTimes(Work work, std::size_t n) {
  auto best = [&work](std::size_t size) {
    auto fastest = ThreadCpuClock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto start = ThreadCpuClock::now();
      work(size);
      fastest = std::min(fastest, ThreadCpuClock::now() - start);
    }
    return std::chrono::duration<double>(fastest).count();
  };
  double lowest = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const double small = best(n);
    const double growth = best(4 * n) / std::max(small, 1e-6);
    lowest = attempt == 0 ? growth : std::min(lowest, growth);
    if (lowest < kLinearGrowthBound) break;
  }
  return lowest;
}
