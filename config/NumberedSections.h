#pragma once
#include <string>
#include <vector>

#include "config/CfgFile.h"

// The numbers n, 1 <= n <= count, for which the lines hold the header "[" + prefix + n + "]"
// (n in plain decimal), in ascending order. Readers that visit sections 1 to a count read
// from the file walk these instead, so a damaged count costs nothing.
std::vector<int> CfgNumberedSections(const CfgLines& lines, const std::string& prefix,
                                     int count);

// The names of a file of numbered table sections, each with numbered field sections:
// "[Root]" holds the table count, "[TablePrefix N]" a table with its field count, and
// "[TablePrefix N\FieldM]" one field.
struct CfgTablesLayout {
  const char* Root;
  const char* TablesCount;
  const char* TablePrefix;
  const char* FieldsCount;
};

// "Tables.cfg": "[Tables]" "TablesCount", "[Tables\TableN]" "FieldsCount".
inline constexpr CfgTablesLayout kTablesCfgLayout{"Tables", "TablesCount", "Tables\\Table",
                                                  "FieldsCount"};
// "Forms.cfg": "[Forms]" "CountTables", "[Forms\TableN]" "CountFields".
inline constexpr CfgTablesLayout kFormsCfgLayout{"Forms", "CountTables", "Forms\\Table",
                                                 "CountFields"};

// The one walk of the table and field sections of a file's lines. Only sections whose
// header is present and whose number is within the count are visited, in ascending
// order. Every call looks at the lines as they are at that moment, so a caller may change
// sections of the lines it walks (the reader keeps a reference to them).
class CfgTableSections {
 public:
  explicit CfgTableSections(const CfgLines& lines,
                            const CfgTablesLayout& layout = kTablesCfgLayout)
      : lines_(lines), layout_(layout) {}

  // "Tables\TableN" and "Tables\TableN\FieldM" (with the layout's prefix).
  std::string TablePath(int table) const;
  std::string FieldPath(int table, int field) const;

  // The lines of the root section; empty when the file has none.
  CfgLines Root() const;
  // The numbers N of the table sections, up to the root's table count.
  std::vector<int> Tables() const;
  // The numbers M of the field sections of table N, up to the table's field count.
  std::vector<int> Fields(int table) const;
  // The lines of a table or field section (empty when there is none).
  CfgLines Table(int table) const;
  CfgLines Field(int table, int field) const;

 private:
  CfgLines Section(const std::string& path) const;

  const CfgLines& lines_;
  CfgTablesLayout layout_;
};
