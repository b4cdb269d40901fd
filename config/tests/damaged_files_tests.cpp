/*
 * Checks what each configuration reader returns for a damaged or missing file: whether the status
 * is ok, the line offset where it stopped, a piece of its dictionary text, and that the text never
 * holds the file's path. Each case gets a fresh temporary folder, writes its lines there with CR
 * LF ends (or writes nothing, so the file is missing), and passes the path to a small wrapper that
 * loads into a throwaway object. The readers differ on a missing file: the line and interface
 * readers fail, while the operators, tables and templates readers return ok.
 */
#include <gtest/gtest.h>

#include <functional>

#include "config/CfgFile.h"
#include "config/InterfaceConfig.h"
#include "config/OperatorsConfig.h"
#include "config/TableCatalog.h"
#include "config/TablesConfig.h"
#include "config/TemplatesConfig.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

namespace {

// An empty catalog, with no user tables and no columns, so the tables reader can run without a
// database behind it.
class NoTables : public TableCatalog {
 public:
  std::vector<std::string> ListUserTables() override { return {}; }
  std::vector<std::string> ListTableColumns(const std::string&) override { return {}; }
};

using Reader = std::function<platform::ReadStatus(const std::string& path)>;

// Each wrapper turns one reader into a path-to-status function that fits Reader, and throws away
// whatever it loaded.
platform::ReadStatus ReadLines(const std::string& path) {
  CfgLines lines;
  return CfgReadLines(path, lines);
}
platform::ReadStatus ReadInterface(const std::string& path) {
  TInterfaceConfig config;
  return LoadInterfaceConfig(path, config);
}
platform::ReadStatus ReadOperators(const std::string& path) {
  TOperatorList list;
  return LoadOperatorsConfig(path, list);
}
platform::ReadStatus ReadTables(const std::string& path) {
  NoTables catalog;
  TTypeList kinds;
  return LoadTablesConfig(path, kinds, catalog);
}
platform::ReadStatus ReadTemplates(const std::string& path) {
  TTemplateList list;
  return LoadTemplatesConfig(path, list);
}

}  // namespace

// Where a configuration reader stopped in a damaged file and what it says, in the
// dictionary's words and without the file's name, which its caller gives; a missing file
// is no error where the reader takes defaults for it.
TEST(DamagedConfigFiles, StatusNamesTheLineAndTheFault) {
  // The offset is the line number where the reader stopped. A reader that runs off the end gives
  // one past the last line: two lines give 3, three give 4, five give 6. "Count" on the third line
  // gives 3, since the templates reader reports its index 2 plus 1.
  struct Case {
    const char* what;
    Reader read;
    std::vector<std::string> lines;  // empty: the file is missing
    bool ok;
    std::size_t offset;
    std::string text;  // a part of the status text
  } cases[] = {
      {"lines of a missing file", ReadLines, {}, false, 0, "Не удалось открыть файл: "},
      {"lines of a folder",
       [](const std::string& path) { return ReadLines(path.substr(0, path.rfind('/'))); }, {},
       false, 0, "это не обычный файл"},
      {"interface without its section", ReadInterface, {"[Other]", "\"Width\"=\"1\""}, false,
       3, "нет раздела [Interface]"},
      {"missing interface file", ReadInterface, {}, false, 0, "Не удалось открыть файл: "},
      {"operator not hexadecimal", ReadOperators,
       {"[Operators]", "\"Count\"=\"1\"", "\"Operator1\"=\"ZZ\""}, false, 3,
       "повреждено значение \"Operator1\""},
      {"operator missing", ReadOperators, {"", "[Operators]", "\"Count\"=\"1\"", "", "[Next]"},
       false, 4, "повреждено значение \"Operator1\""},
      {"missing operators file", ReadOperators, {}, true, 0, ""},
      {"tables without their section", ReadTables, {"[Table]", "\"Count\"=\"1\"", ""}, false,
       4, "нет раздела [Tables]"},
      {"tables cut before their first table", ReadTables,
       {"[Tables]", "\"TablesCount\"=\"3\"", "", "[Tables\\Table1]", "\"TableTit"}, false, 6,
       "нет раздела таблицы"},
      {"missing tables file", ReadTables, {}, true, 0, ""},
      {"template count not a number", ReadTemplates,
       {"[Templates]", "\"Name\"=\"a\"", "\"Count\"=\"many\""}, false, 3,
       "значение Count не является числом: many"},
      {"missing templates file", ReadTemplates, {}, true, 0, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("file.cfg");
    // Only an empty list leaves the file missing; the "operator missing" case has lines, so its
    // file is written even though its own first line is blank.
    if (!c.lines.empty()) WriteFileText(path, CrLf(c.lines));
    const platform::ReadStatus status = c.read(path);
    EXPECT_EQ(status.ok, c.ok) << c.what;
    EXPECT_EQ(status.offset, c.offset) << c.what;
    EXPECT_NE(status.text.find(c.text), std::string::npos) << c.what << ": " << status.text;
    // The caller adds the file's name to the message, so a reader that put the path in its own
    // text would show it twice.
    EXPECT_EQ(status.text.find(path), std::string::npos) << c.what << ": " << status.text;
  }
}
