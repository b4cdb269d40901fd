/*
 * Rebuilds the forms file from the tables file. It reads all tables lines and checks the section
 * counts first. It then writes a "Forms" head and one section per counted table and field, copying
 * names and titles and turning each field's packed "TypeField" into a kind with its string length
 * or enumeration texts. All output collects in one line list that CfgWriteLines writes at the end,
 * so a refusal returns before anything is written.
 */
#include "config/FormsConfig.h"

#include <cstdint>

#include "config/CfgFile.h"
#include "config/NumberedSections.h"
#include "platform/NumberFormat.h"
#include "platform/ProgramFolder.h"

namespace {

// A tables file that asks for more sections than this is damaged; real ones hold a few
// hundred.
constexpr std::int64_t kMaxFormsSections = 100000;

void AddText(CfgLines& out, const char* name, const std::string& text) {
  if (!text.empty()) CfgAddString(&out, name, text);
}

}  // namespace

bool WriteFormsConfig(const std::string& formsFileName, const std::string& tablesFileName,
                      std::string* error, std::optional<mode_t> mode) {
  CfgLines tables;
  CfgReadLines(tablesFileName, tables);
  // Every section the counts name is written, whether the tables file holds it or not.
  const CfgTableSections file(tables);
  const CfgLines head = file.Root();
  const std::int32_t count = CfgGetInt(&head, "TablesCount");

  // The sum starts with one section per table; a negative count adds none and also writes no table
  // sections below.
  std::int64_t sections = count > 0 ? count : 0;
  // The walk stops once the limit is passed, so a damaged count cannot make the check itself run
  // long.
  for (std::int32_t i = 1; i <= count && sections <= kMaxFormsSections; ++i) {
    const CfgLines table = file.Table(i);
    const std::int32_t fields = CfgGetInt(&table, "FieldsCount");
    if (fields > 0) sections += fields;
  }
  if (sections > kMaxFormsSections) {
    if (error) *error = tablesFileName + " counts more sections than it can hold";
    return false;
  }

  CfgLines out;
  CfgAddSection(&out, "Forms");
  CfgAddInt(&out, "CountTables", count);
  out.push_back("");
  for (std::int32_t i = 1; i <= count; ++i) {
    CfgAddSection(&out, "Forms\\Table" + std::to_string(i));
    const CfgLines table = file.Table(i);
    if (!table.empty()) {
      AddText(out, "TableName", CfgGetString(&table, "TableName"));
      AddText(out, "Title", CfgGetString(&table, "TableTitle"));
      const std::int32_t kod = CfgGetInt(&table, "KodType");
      if (kod != 0)
        out.push_back("\"TypeOfRecord\"=\"0x" +
                      platform::FormatC("%04X", static_cast<unsigned>(kod)) + "\"");
      CfgAddInt(&out, "CountFields", CfgGetInt(&table, "FieldsCount"));
    }
    const std::int32_t fields = CfgGetInt(&table, "FieldsCount");
    out.push_back("");
    for (std::int32_t j = 1; j <= fields; ++j) {
      CfgAddSection(&out, "Forms\\Table" + std::to_string(i) + "\\Field" + std::to_string(j));
      const CfgLines field = file.Field(i, j);
      if (!field.empty()) {
        AddText(out, "FieldName", CfgGetString(&field, "FieldName"));
        AddText(out, "Title", CfgGetString(&field, "Title"));
        const std::int32_t typeField = CfgGetInt(&field, "TypeField");
        // The low four bits hold the kind and the higher bits the string length: 322 gives kind 2
        // with "StrLength" 20. Kind 10 is written as 4, an enumeration.
        std::int32_t kind = typeField & 15;
        if (kind == 10) kind = 4;
        CfgAddInt(&out, "TypeField", kind);
        if (kind == 2) CfgAddInt(&out, "StrLength", typeField >> 4);
        if (kind == 4) {
          int k = 1;
          // Enum texts are copied from 1 up to the first empty one, so a gap ends the list;
          // "CountEnums" is how many were copied.
          for (;; ++k) {
            const std::string text = CfgGetString(&field, "Enum" + std::to_string(k));
            if (text.empty()) break;
            CfgAddString(&out, "Enum" + std::to_string(k), text);
          }
          CfgAddInt(&out, "CountEnums", k - 1);
        }
      }
      out.push_back("");
    }
  }
  // The reason names the file.
  return CfgWriteLines(formsFileName, out, mode, error);
}

bool WriteFormsConfig(const std::string& formsFileName, std::string* error) {
  return WriteFormsConfig(formsFileName, platform::ProgramFile("Tables.cfg"), error);
}
