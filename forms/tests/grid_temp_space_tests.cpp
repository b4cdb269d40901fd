// The record grid's sort when the database engine's temporary folder is full. A program of
// its own: the engine of a process reads its configuration once, and this one's keeps at
// most 1 MB of a sort in memory (the root folder of a configuration of the test's, the
// installed engine's parts linked into it), so that a sort of a few thousand keys writes
// into the temporary folder; while no file of the process may grow (a file-size limit, as a
// full disk refuses the write) the engine finds no room there.
#include <gtest/gtest.h>
#include <glob.h>

#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/CfgFile.h"
#include "config/FormsConfig.h"
#include "forms/FormMain.h"
#include "forms/GridModel.h"
#include "forms/MainDatabase.h"
#include "forms/RecordGrid.h"
#include "gui/Application.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "forms/tests/GridGestures.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"

using namespace forms;

namespace {

// The engine's root of this process, made before anything starts the engine: its
// configuration, the installed engine's parts, and the temporary folder it is told of.
struct EngineRoot {
  TempDir dir;
  std::string temp = dir.File("tmp");
  EngineRoot() {
    namespace fs = std::filesystem;
    glob_t found{};
    std::string installed;
    if (::glob("/usr/lib/*/firebird/3.0/firebird.msg", 0, nullptr, &found) == 0 &&
        found.gl_pathc > 0)
      installed = fs::path(found.gl_pathv[0]).parent_path().string();
    ::globfree(&found);
    std::error_code ec;
    for (const char* part : {"intl", "plugins", "UDF", "lib", "firebird.msg", "plugins.conf"})
      if (!installed.empty() && fs::exists(installed + "/" + part))
        fs::create_symlink(installed + "/" + part, dir.File(part), ec);
    std::ofstream(dir.File("databases.conf")).flush();
    std::ofstream(dir.File("firebird.conf")) << "TempCacheLimit = 1M\nUdfAccess = None\n";
    fs::create_directory(temp, ec);
    ::setenv("FIREBIRD", dir.Path().c_str(), 1);
    ::setenv("FIREBIRD_TMP", temp.c_str(), 1);
  }
};
const EngineRoot& Root() {
  static const EngineRoot root;
  return root;
}
const bool kRootMade = (Root(), true);

std::vector<std::string> Field(int n, const char* name, const char* title, int type) {
  return {"[Tables\\Table1\\Field" + std::to_string(n) + "]",
          std::string("\"FieldName\"=\"") + name + "\"",
          std::string("\"Title\"=\"") + title + "\"",
          "\"TypeField\"=\"" + std::to_string(type) + "\"",
          "\"Visible\"=\"1\"", "\"Width\"=\"80\"", "\"ViborType\"=\"0\"", "\"Checked\"=\"1\"",
          "\"Index\"=\"" + std::to_string(n - 1) + "\"", ""};
}

// The numbers of the first rows the grid shows.
std::vector<qint64> FirstNumbers(RecordModel* model) {
  std::vector<qint64> numbers;
  for (int row = 0; row < 20 && row < model->rowCount(); ++row)
    numbers.push_back(model->NumberAt(row));
  return numbers;
}

using formstest::ClickTitle;

// A program folder whose one kind holds kRows records, in the kind's own order by its
// "Tables.cfg", on a database file of its own.
class GridTempSpace : public ::testing::Test {
 protected:
  static constexpr int kRows = 6000;
  TempDir dir;
  formstest::ScopedPrompts prompts;
  std::vector<std::string> tables;
  std::string dbPath;

  void SetUp() override {
    ASSERT_TRUE(kRootMade);
    platform::SetProgramFolderOverride(dir.Path());
    tables = {
        "[Tables]", "\"TablesCount\"=\"1\"", "\"LanguageNumber\"=\"1\"", "",
        "[Tables\\Table1]", "\"TableName\"=\"PROTOCOL_A\"", "\"TableTitle\"=\"Протоколы А\"",
        "\"KodType\"=\"259\"", "\"TypeVisible\"=\"1\"", "\"FieldsCount\"=\"3\"", ""};
    for (auto& part : {Field(1, "NUMBER", "Номер", 1), Field(2, "RECORD", "Запись", 1),
                       Field(3, "OBJECT", "Объект", 2 | (40 << 4))})
      tables.insert(tables.end(), part.begin(), part.end());
    for (const char* line : {"[Tables\\Table1\\Sortir]", "\"Count\"=\"0\"", ""})
      tables.push_back(line);
    ASSERT_TRUE(CfgWriteLines(dir.File("Tables.cfg"), tables));
    ASSERT_TRUE(WriteFormsConfig(dir.File("Forms.cfg"), dir.File("Tables.cfg")));
    ASSERT_TRUE(CfgWriteLines(dir.File("Interface.cfg"),
                              {"[Interface]", "\"PeriodBackUp\"=\"0\"",
                               "\"PeriodBackUpBegin\"=\"-1\"", ""}));
    dbPath = dir.File("Ruvelo.gdb");
    std::string error;
    ASSERT_TRUE(records::CreateDatabaseFile(dbPath, "SYSDBA", "tulipgate", &error)) << error;
    ASSERT_TRUE(records::UpgradeDatabaseSchema(dir.File("Tables.cfg"), dbPath, "SYSDBA", "tulipgate"));
    {
      records::DatabaseConnection db;
      ASSERT_TRUE(db.Open(dbPath, "SYSDBA", "tulipgate", &error)) << error;
      ASSERT_TRUE(db.Begin());
      QSqlQuery q(db.Db());
      ASSERT_TRUE(q.prepare("EXECUTE BLOCK (LAST INTEGER = ?) AS DECLARE N INTEGER = 1; BEGIN "
                            "WHILE (N <= LAST) DO BEGIN INSERT INTO PROTOCOL_A (NUMBER, RECORD, "
                            "OBJECT) VALUES (:N, :N, 'object ' || MOD(:N * 7919, 1009)); "
                            "N = N + 1; END END"));
      q.addBindValue(kRows);
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
      q.finish();
      ASSERT_TRUE(db.Commit());
      db.Close();
    }
  }
  void TearDown() override {
    platform::SetProgramFolderOverride("");
    formstest::ClearDictionary();
  }
};

// What the operator reads where the engine found no room for a sort, in his language.
std::string NoRoomText(int language) {
  return language == 1
             ? "Для сортировки не хватило места во временной папке базы данных: освободите "
               "место на диске папки " + Root().temp
             : "The sort found no room left in the temporary folder of the database: free some "
               "space on the disk of the folder " + Root().temp;
}

// A click on a column's title sorts by it; where the engine finds no room in its temporary
// folder for the sort, the operator reads so in his language, the folder named, and the
// grid keeps its columns and its rows in the order they were in. Once there is room again
// the same click sorts.
TEST_F(GridTempSpace, ASortWithoutRoomForItsTemporaryFilesIsToldAndTheGridStays) {
  for (const int language : {1, 2}) {
    SCOPED_TRACE(language);
    // The kind in its own order, which an index gives.
    ASSERT_TRUE(CfgWriteLines(dir.File("Tables.cfg"), tables));
    formstest::UseShippedLanguages(KL_TEST_SOURCE_DIR "/../../dist/", dir.Path(), language);
    prompts->boxes.clear();
    TFormMain window(std::make_unique<MainDatabase>(dbPath), MainServices{});
    gui::Guarded([&] { window.FormCreate(); });
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(formstest::Activate(window));
    RecordGridView* grid = window.DBGrid;
    RecordModel* model = grid->Model();
    const int columns = model->columnCount();
    const std::vector<qint64> shown = FirstNumbers(model);
    ASSERT_GT(columns, 0);
    ASSERT_EQ(shown.size(), 20u);
    const TSortList order = window.Grid().State.SortList;
    {
      const FileSizeLimit full(512 * 1024);
      ASSERT_TRUE(full.Set());
      ClickTitle(grid, "OBJECT");
    }
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, NoRoomText(language));
    EXPECT_EQ(model->columnCount(), columns);
    EXPECT_FALSE(model->KeysSorted());
    EXPECT_EQ(FirstNumbers(model), shown);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(model->rowCount(), kRows) << "the rows after those held are read on";
    EXPECT_EQ(window.Grid().State.SortList.size(), order.size());

    // With room again the click sorts.
    ClickTitle(grid, "OBJECT");
    EXPECT_EQ(prompts->boxes.size(), 1u);
    EXPECT_TRUE(model->KeysSorted());
    EXPECT_EQ(model->rowCount(), kRows);
    window.close();
  }
}

// A re-read nobody asked for (the idle grid) whose sort finds no room is told in the status
// bar alone, with no box on an unattended workstation, and is tried again at the next idle
// time: once there is room the grid is sorted anew.
TEST_F(GridTempSpace, AnIdleReReadWithoutRoomIsToldInTheStatusBarAndTriedAgain) {
  formstest::UseShippedLanguages(KL_TEST_SOURCE_DIR "/../../dist/", dir.Path(), 1);
  TFormMain window(std::make_unique<MainDatabase>(dbPath), MainServices{});
  gui::Guarded([&] { window.FormCreate(); });
  window.resize(900, 500);
  window.show();
  ASSERT_TRUE(formstest::Activate(window));
  RecordGridView* grid = window.DBGrid;
  RecordModel* model = grid->Model();
  window.GridIdleMs = 300;
  ClickTitle(grid, "OBJECT");
  ASSERT_TRUE(model->KeysSorted());
  {
    const FileSizeLimit full(512 * 1024);
    ASSERT_TRUE(full.Set());
    EXPECT_TRUE(formstest::WaitFor([&] {
      return window.StatusText(0).toStdString() == NoRoomText(1) || !prompts->boxes.empty();
    })) << window.StatusText(0).toStdString();
  }
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
  const int sorts = model->Sorts();
  EXPECT_TRUE(formstest::WaitFor([&] { return model->Sorts() > sorts; }))
      << "the idle grid was not read again";
  EXPECT_TRUE(model->KeysSorted());
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
  // The re-read that found room again no longer tells the failure.
  EXPECT_TRUE(formstest::WaitFor([&] { return window.StatusText(0).isEmpty(); }))
      << window.StatusText(0).toStdString();
  window.GridIdleMs = TFormMain::kGridIdleMs;
  window.close();
}

// A start in a saved order that no index gives, where the engine finds no room for the
// sort: the operator reads why, and the grid shows the kind's columns and its rows in the
// kind's own order, as a refused title click leaves the order shown; F5 then tells nothing
// more. Closing keeps the saved order in "Tables.cfg" for the next start; an order the
// operator chooses by a title click there replaces it.
TEST_F(GridTempSpace, AStartInAnOrderWithoutRoomShowsTheKindInItsOwnOrder) {
  TSortir object;
  object.FieldName = "OBJECT";
  object.Title = "Объект";
  object.FieldIndex = 2;
  object.Ascending = true;
  ASSERT_TRUE(SaveSortOrder(dir.File("Tables.cfg"), {object}, 1, false));
  formstest::UseShippedLanguages(KL_TEST_SOURCE_DIR "/../../dist/", dir.Path(), 1);
  // The field index and direction of each column of the order "Tables.cfg" keeps.
  auto stored = [&] {
    TSortList order;
    LoadSortOrder(dir.File("Tables.cfg"), 1, order, {}, false);
    std::vector<std::pair<int, bool>> columns;
    for (const auto& entry : order) columns.emplace_back(entry.FieldIndex, entry.Ascending);
    return columns;
  };
  const std::vector<std::pair<int, bool>> saved = {{2, true}}, byRecord = {{1, true}};
  for (const bool clicked : {false, true}) {
    SCOPED_TRACE(clicked ? "a title clicked" : "the order left");
    prompts->boxes.clear();
    TFormMain window(std::make_unique<MainDatabase>(dbPath), MainServices{});
    gui::Guarded([&] { window.FormCreate(); });
    window.resize(900, 500);
    {
      // The window's first query, as it shows.
      const FileSizeLimit full(512 * 1024);
      ASSERT_TRUE(full.Set());
      window.show();
    }
    ASSERT_TRUE(formstest::Activate(window));
    RecordGridView* grid = window.DBGrid;
    RecordModel* model = grid->Model();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, NoRoomText(1));
    EXPECT_GT(model->columnCount(), 0);
    EXPECT_FALSE(model->KeysSorted());
    EXPECT_TRUE(window.Grid().State.SortList.empty());
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(model->rowCount(), kRows);
    QTest::keyClick(grid, Qt::Key_F5);
    EXPECT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(model->rowCount(), kRows);
    // With room again, the operator's own order.
    if (clicked) {
      ClickTitle(grid, "RECORD");
      ASSERT_EQ(prompts->boxes.size(), 1u);
      EXPECT_FALSE(window.Grid().State.SortList.empty());
    }
    window.close();
    EXPECT_EQ(stored(), clicked ? byRecord : saved);
  }
}

}  // namespace
