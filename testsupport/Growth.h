#pragma once
// How the time of a piece of work grows with the size of its input, for readers that must
// stay linear: a reader whose searches run on to the input's end takes 16 times as long at
// four times the size, a linear one about 4 times.
#include <algorithm>
#include <chrono>
#include <cstddef>

// The best of three runs of work(4 n) divided by the best of three runs of work(n).
template <class Work>
double GrowthAtFourTimes(Work work, std::size_t n) {
  auto best = [&work](std::size_t size) {
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      work(size);
      fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    }
    return std::chrono::duration<double>(fastest).count();
  };
  const double small = best(n);
  return best(4 * n) / std::max(small, 1e-6);
}
