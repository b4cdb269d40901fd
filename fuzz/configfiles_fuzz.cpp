// Feeds arbitrary bytes to the readers (and writers) of the main program's configuration
// files: the same bytes stand for every file in turn.
#include <cstdint>
#include <string>

#include "config/DeviceTypes.h"
#include "config/FormsConfig.h"
#include "config/InterfaceConfig.h"
#include "config/Language.h"
#include "config/OperatorsConfig.h"
#include "config/RecordKinds.h"
#include "config/TableCatalog.h"
#include "config/TablesConfig.h"
#include "config/TemplatesConfig.h"
#include "fuzz/RunFolder.h"
#include "platform/FileIO.h"

namespace {

// Answers the loaders' catalog queries with fixed names; every table reports the same four
// columns.
class FixedCatalog : public TableCatalog {
 public:
  // "A" is both a table name and a column name.
  std::vector<std::string> ListUserTables() override { return {"A", "REPORTS", "PROTOCOLS"}; }
  std::vector<std::string> ListTableColumns(const std::string&) override {
    return {"NUMBER", "DATA", "STATE", "A"};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once per process; file names are appended directly to its path.
  static const fuzzing::RunFolder run("configfiles");
  const std::string& folder = run.Path();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string file = folder + "input.cfg";
  platform::WriteFileAtomic(file, input);

  FixedCatalog catalog;
  TTypeList kinds;
  LoadTablesConfig(file, kinds, catalog);
  TFieldList fields;
  TSortList sort;
  // For each table kind that LoadTablesConfig found, the fields are loaded first and the sort
  // order is then read against them.
  for (const auto& kind : kinds) {
    LoadFieldsConfig(file, fields, kind.TableName, kinds, catalog, false);
    LoadSortOrder(file, kind.SectionNumber, sort, fields, false);
  }
  // Section 0 is read again with the final flag set, after all the per-kind reads.
  LoadSortOrder(file, 0, sort, fields, true);
  WriteFormsConfig(folder + "Forms.cfg", file);

  TInterfaceConfig interface;
  LoadInterfaceConfig(file, interface);
  TOperatorList operators;
  LoadOperatorsConfig(file, operators);
  TTemplateList templates;
  LoadTemplatesConfig(file, templates);

  std::vector<TLanguageItem> items;
  LoadLanguagesConfig(file, items);
  LoadLanguageTexts(file);
  // Language 1 is selected after its texts are loaded, before the lookups below.
  SetCurrentLanguage(1);
  LoadDeviceTypeNames();
  (void)RecordKindIndex(RecordKindName(3));
  (void)FindLanguageText("Tables");

  // The writers, over the same file.
  if (!kinds.empty()) {
    // The writers need the first kind's section number and table name, so they run only when a
    // kind was loaded.
    const int section = kinds.front().SectionNumber;
    LoadFieldsConfig(file, fields, kinds.front().TableName, kinds, catalog, true);
    // One width entry for "NUMBER", a column that FixedCatalog reports for every table.
    SaveFieldWidths(file, section, fields, {{"NUMBER", 10, true, 0}});
    SaveSelection(file, section, fields);
    SaveSortOrder(file, sort, section, false);
    SaveTypeVisibility(file, kinds);
  }
  // Empties the dictionary that the language loading filled.
  SetLanguageDictionary({});
  return 0;
}
