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

// Walks the numbered sections prefix + 1..count that exist, applying one change to each.
template <class F>
void ForEachSection(CfgLines& lines, const std::string& prefix, int count, F&& change) {
  for (int number : CfgNumberedSections(lines, prefix, count)) {
    const std::string path = prefix + std::to_string(number);
    CfgLines section;
    CfgExtractSection(&lines, path, &section);
    if (section.empty()) continue;
    change(path, section);
    CfgReplaceSection(&lines, path, &section);
  }
}

bool TranslateFile(const std::string& file, const std::string& rootSection,
                   const std::string& countName, const std::string& tablePrefix,
                   const std::string& titleName, const std::string& fieldsCountName,
                   bool withEnums) {
  CfgLines lines;
  if (!CfgReadLines(file, lines) || lines.empty()) return false;
  CfgLines root;
  CfgExtractSection(&lines, rootSection, &root);
  const int tables = root.empty() ? 0 : CfgGetInt(&root, countName);
  ForEachSection(lines, tablePrefix, tables, [&](const std::string& tablePath, CfgLines& table) {
    const int fields = CfgGetInt(&table, fieldsCountName);
    TitleFromKey(table, "TableName", titleName);
    // The field sections are changed after the table section is put back.
    CfgReplaceSection(&lines, tablePath, &table);
    ForEachSection(lines, tablePath + "\\Field", fields,
                   [&](const std::string&, CfgLines& field) {
                     TitleFromKey(field, "FieldName", "Title");
                     if (withEnums) TranslateEnums(field);
                   });
    CfgExtractSection(&lines, tablePath, &table);
  });
  return CfgWriteLines(file, lines);
}

}  // namespace

bool TranslateTablesConfig(const std::string& tablesFile) {
  return TranslateFile(tablesFile, "Tables", "TablesCount", "Tables\\Table", "TableTitle",
                       "FieldsCount", true);
}

bool TranslateFormsConfig(const std::string& formsFile) {
  return TranslateFile(formsFile, "Forms", "CountTables", "Forms\\Table", "Title",
                       "CountFields", false);
}

bool SaveLanguageNumber(const std::string& tablesFile, int languageNumber) {
  CfgLines section;
  CfgLoadSection(tablesFile, "Tables", &section);
  if (section.empty()) return false;
  CfgSetInt(&section, "LanguageNumber", languageNumber);
  return CfgSaveSection(tablesFile, "Tables", &section);
}

}  // namespace forms
