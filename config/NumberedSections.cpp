#include "config/NumberedSections.h"

#include <algorithm>

std::vector<int> CfgNumberedSections(const CfgLines& lines, const std::string& prefix,
                                     int count) {
  std::vector<int> numbers;
  if (count <= 0) return numbers;
  const std::string head = "[" + prefix;
  for (const auto& line : lines) {
    if (line.size() < head.size() + 2 || line.compare(0, head.size(), head) != 0 ||
        line.back() != ']')
      continue;
    const std::size_t first = head.size();
    const std::size_t last = line.size() - 1;  // the closing bracket
    if (line[first] == '0') continue;          // no leading zero: not how n is written
    long long n = 0;
    std::size_t i = first;
    for (; i < last; ++i) {
      const char c = line[i];
      if (c < '0' || c > '9') break;
      n = n * 10 + (c - '0');
      if (n > count) break;
    }
    if (i != last || n < 1 || n > count) continue;
    numbers.push_back(static_cast<int>(n));
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}
