#pragma once
// "Tables.cfg" fixtures written in code.
#include <string>
#include <utility>
#include <vector>

#include "config/CfgFile.h"

// One configured field: its name and "TypeField".
using FixtureField = std::pair<std::string, int>;

struct FixtureKind {
  std::string tableName;
  std::vector<FixtureField> fields;
  int kodType = 0;
  // Extra lines appended to every field section (view settings of a test).
  std::vector<std::string> fieldExtras = {};
};

inline int StringField(int length) { return (length << 4) | 2; }

// The lines of a tables file with the kinds as sections 1, 2, ... A field with an empty
// name gets a section without "FieldName".
inline CfgLines TablesLines(const std::vector<FixtureKind>& kinds) {
  CfgLines lines;
  CfgAddSection(&lines, "Tables");
  CfgAddInt(&lines, "TablesCount", static_cast<int>(kinds.size()));
  lines.push_back("");
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string path = "Tables\\Table" + std::to_string(i + 1);
    CfgAddSection(&lines, path);
    if (!kinds[i].tableName.empty()) CfgAddString(&lines, "TableName", kinds[i].tableName);
    CfgAddString(&lines, "TableTitle", "Kind " + std::to_string(i + 1));
    CfgAddInt(&lines, "KodType", kinds[i].kodType);
    CfgAddInt(&lines, "FieldsCount", static_cast<int>(kinds[i].fields.size()));
    lines.push_back("");
    for (std::size_t k = 0; k < kinds[i].fields.size(); ++k) {
      CfgAddSection(&lines, path + "\\Field" + std::to_string(k + 1));
      if (!kinds[i].fields[k].first.empty())
        CfgAddString(&lines, "FieldName", kinds[i].fields[k].first);
      CfgAddString(&lines, "Title", kinds[i].fields[k].first + " title");
      CfgAddInt(&lines, "TypeField", kinds[i].fields[k].second);
      for (const auto& extra : kinds[i].fieldExtras) lines.push_back(extra);
      lines.push_back("");
    }
  }
  return lines;
}

inline void WriteTables(const std::string& file, const std::vector<FixtureKind>& kinds) {
  CfgWriteLines(file, TablesLines(kinds));
}
