/*
 * Finds which numbered sections "[prefix N]" a line list really holds. CfgTableSections builds on
 * it to read the root, table and field sections of a tables file by path, taking the numbers to
 * look for from the counts those sections give. Each read extracts a fresh copy of the section.
 */
#include "config/NumberedSections.h"

#include <algorithm>

std::vector<int> CfgNumberedSections(const CfgLines& lines, const std::string& prefix,
                                     int count) {
  std::vector<int> numbers;
  if (count <= 0) return numbers;
  const std::string head = "[" + prefix;
  for (const auto& line : lines) {
    // At least one digit and the closing bracket must follow the prefix.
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
      // Stopping once n passes count keeps n from overflowing on long digit runs; i then falls
      // short of last and the line is skipped.
      if (n > count) break;
    }
    if (i != last || n < 1 || n > count) continue;
    numbers.push_back(static_cast<int>(n));
  }
  // With count 3, headers for 2, 02, 7 and 2 again give just {2}.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

std::string CfgTableSections::TablePath(int table) const {
  return layout_.TablePrefix + std::to_string(table);
}

std::string CfgTableSections::FieldPath(int table, int field) const {
  return TablePath(table) + "\\Field" + std::to_string(field);
}

CfgLines CfgTableSections::Section(const std::string& path) const {
  CfgLines section;
  CfgExtractSection(&lines_, path, &section);
  return section;
}

CfgLines CfgTableSections::Root() const { return Section(layout_.Root); }

std::vector<int> CfgTableSections::Tables() const {
  const CfgLines root = Root();
  return CfgNumberedSections(lines_, layout_.TablePrefix,
                             CfgGetInt(&root, layout_.TablesCount));
}

std::vector<int> CfgTableSections::Fields(int table) const {
  const CfgLines head = Table(table);
  return CfgNumberedSections(lines_, TablePath(table) + "\\Field",
                             CfgGetInt(&head, layout_.FieldsCount));
}

CfgLines CfgTableSections::Table(int table) const { return Section(TablePath(table)); }

CfgLines CfgTableSections::Field(int table, int field) const {
  return Section(FieldPath(table, field));
}
