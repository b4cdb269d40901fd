#include "forms/TableTitles.h"

#include "config/CfgFile.h"
#include "config/Language.h"
#include "config/NumberedSections.h"

namespace forms {
namespace {

// Sets a value to the dictionary text of a key taken from another value of the section,
// when both are not empty. True when the section changed.
bool TitleFromKey(CfgLines& section, const std::string& keyName, const std::string& titleName) {
  const std::string key = CfgGetString(&section, keyName);
  if (key.empty()) return false;
  const std::string text = FindLanguageText(key);
  if (text.empty()) return false;
  return CfgSetString(&section, titleName, text);
}

// The enumeration walk: stops at the first stored item without a text, or at the first
// item the dictionary has no text for.
void TranslateEnums(CfgLines& field) {
  const std::int32_t type = CfgGetInt(&field, "TypeField");
  if ((type & 0xA) != 0xA) return;
  const std::string fieldName = CfgGetString(&field, "FieldName");
  for (int k = 1;; ++k) {
    const std::string name = "Enum" + std::to_string(k);
    if (CfgGetString(&field, name).empty()) return;
    const std::string text = FindLanguageText(fieldName + "_Enum" + std::to_string(k));
    if (text.empty()) return;
    CfgSetString(&field, name, text);
  }
}

// Sets the titles of every table and field section of the file's lines and writes the
// file once.
bool TranslateFile(const std::string& file, const CfgTablesLayout& layout,
                   const std::string& titleName, bool withEnums, std::string* error) {
  CfgLines lines;
  if (!CfgReadLines(file, lines) || lines.empty()) return false;
  const CfgTableSections sections(lines, layout);
  // Each section is changed and put back before the next one is read.
  auto change = [&lines](const std::string& path, CfgLines section, auto&& edit) {
    if (section.empty()) return;
    edit(section);
    CfgReplaceSection(&lines, path, &section);
  };
  for (int n : sections.Tables()) {
    // The field numbers come from the table section as it was read.
    const std::vector<int> fields = sections.Fields(n);
    change(sections.TablePath(n), sections.Table(n),
           [&](CfgLines& table) { TitleFromKey(table, "TableName", titleName); });
    for (int m : fields)
      change(sections.FieldPath(n, m), sections.Field(n, m), [&](CfgLines& field) {
        TitleFromKey(field, "FieldName", "Title");
        if (withEnums) TranslateEnums(field);
      });
  }
  return CfgWriteLines(file, lines, std::nullopt, error);
}

}  // namespace

bool TranslateTablesConfig(const std::string& tablesFile, std::string* error) {
  return TranslateFile(tablesFile, kTablesCfgLayout, "TableTitle", true, error);
}

bool TranslateFormsConfig(const std::string& formsFile, std::string* error) {
  return TranslateFile(formsFile, kFormsCfgLayout, "Title", false, error);
}

bool SaveLanguageNumber(const std::string& tablesFile, int languageNumber, std::string* error) {
  CfgLines section;
  CfgLoadSection(tablesFile, "Tables", &section);
  if (section.empty()) return false;
  CfgSetInt(&section, "LanguageNumber", languageNumber);
  return CfgSaveSection(tablesFile, "Tables", &section, error);
}

}  // namespace forms
