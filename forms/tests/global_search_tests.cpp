// The global search window on a database of three record kinds that share a column, and
// a kind whose fields are all blobs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <set>

#include "config/CfgFile.h"
#include "forms/FormNastr.h"
#include "forms/FormViborGlobal.h"
#include "forms/RecordGrid.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"
#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "forms/tests/FakeNastrOwner.h"
#include "forms/tests/GridGestures.h"
#include "forms/tests/MenuChoice.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"

using namespace forms;

namespace {

const char* kUser = "SYSDBA";
const char* kPassword = "tulipgate";
const char* kTitleB = "Отчёт 'Б'";  // a title holding a quote

struct Kind {
  const char* table;
  const char* title;
  std::vector<std::pair<const char*, int>> fields;  // name, TypeField
};

const int kText40 = 2 | (40 << 4);
const int kText48 = 2 | (48 << 4);

// blobKindNumber: the blob kind's table is made with its key column; its configuration
// then names only its blobs.
std::vector<Kind> Kinds(const char* titleA, bool blobKindNumber = false) {
  std::vector<std::pair<const char*, int>> blobs = {{"DATA", 11}, {"EDIT", 11}};
  if (blobKindNumber) blobs.insert(blobs.begin(), {"NUMBER", 1});
  return {{"PROTOCOL_A", titleA,
           {{"NUMBER", 1}, {"OBJECT", kText40}, {"OPERNOTE", kText48}, {"DATA", 11}, {"EDIT", 11}}},
          {"PROTOCOL_B", kTitleB,
           {{"NUMBER", 1}, {"OBJECT", kText40}, {"THICK", 1}, {"OPERNOTE", kText48},
            {"DATA", 11}, {"EDIT", 11}}},
          {"PROTOCOL_C", "Протоколы В", {{"NUMBER", 1}, {"DEPTH", 1}, {"DATA", 11}, {"EDIT", 11}}},
          {"BLOBS_ONLY", "Только данные", blobs}};
}

// numberTitle: the title of every kind's "NUMBER" (otherwise each field's name and kind).
void WriteTablesFile(const std::string& file, const std::vector<Kind>& kinds,
                     const char* numberTitle = nullptr) {
  CfgLines lines = {"[Tables]", "\"TablesCount\"=\"" + std::to_string(kinds.size()) + "\"", ""};
  for (std::size_t t = 0; t < kinds.size(); ++t) {
    const std::string path = "[Tables\\Table" + std::to_string(t + 1);
    for (const std::string& line :
         {path + "]", std::string("\"TableName\"=\"") + kinds[t].table + "\"",
          std::string("\"TableTitle\"=\"") + kinds[t].title + "\"",
          "\"KodType\"=\"" + std::to_string(300 + t) + "\"", std::string("\"TypeVisible\"=\"1\""),
          "\"FieldsCount\"=\"" + std::to_string(kinds[t].fields.size()) + "\"", std::string()})
      lines.push_back(line);
    for (std::size_t f = 0; f < kinds[t].fields.size(); ++f)
      for (const std::string& line :
           {path + "\\Field" + std::to_string(f + 1) + "]",
            std::string("\"FieldName\"=\"") + kinds[t].fields[f].first + "\"",
            std::string("\"Title\"=\"") +
                (numberTitle && std::string(kinds[t].fields[f].first) == "NUMBER"
                     ? std::string(numberTitle)
                     : kinds[t].fields[f].first + (" " + std::to_string(t))) +
                "\"",
            "\"TypeField\"=\"" + std::to_string(kinds[t].fields[f].second) + "\"",
            std::string("\"Visible\"=\"1\""), std::string("\"Checked\"=\"1\""),
            std::string("\"Width\"=\"70\""), "\"Index\"=\"" + std::to_string(f) + "\"",
            std::string()})
        lines.push_back(line);
  }
  ASSERT_TRUE(CfgWriteLines(file, lines));
}

// "RECORD_TYPE|NUMBER|OBJECT|OPERNOTE" of every union row of a connection, in that order.
std::vector<std::string> UnionRowsOf(records::DatabaseConnection& connection) {
  std::vector<std::string> rows;
  QSqlQuery q(connection.Db());
  EXPECT_TRUE(q.exec("SELECT RECORD_TYPE, NUMBER, OBJECT, OPERNOTE FROM GLOBAL_TABLE "
                     "ORDER BY RECORD_TYPE, NUMBER"))
      << q.lastError().text().toStdString();
  while (q.next()) {
    std::string row;
    for (int i = 0; i < 4; ++i)
      row += (i ? "|" : "") + q.value(i).toString().trimmed().toStdString();
    rows.push_back(row);
  }
  return rows;
}

// The shown columns of a grid in their order, each a field name and its width.
std::vector<std::string> ShownColumns(const RecordGridView* grid) {
  const QHeaderView* header = grid->horizontalHeader();
  std::vector<std::string> columns;
  for (int v = 0; v < header->count(); ++v) {
    const int c = header->logicalIndex(v);
    if (!header->isSectionHidden(c))
      columns.push_back(grid->Model()->FieldNameOf(c).toStdString() + " " +
                        std::to_string(header->sectionSize(c)));
  }
  return columns;
}

class GlobalSearchTest : public ::testing::Test {
 protected:
  TempDir dir;
  formstest::ScopedPrompts prompts;
  std::string dbPath;
  records::DatabaseConnection db;
  std::vector<std::string> trace;
  std::vector<std::pair<std::string, qint64>> viewed;  // table, number
  std::unique_ptr<TFormViborGlobal> window;
  int buttonSize = 0;  // the main window's

  void SetUp() override {
    formstest::ClearDictionary();
    platform::SetProgramFolderOverride(dir.Path());
    WriteTablesFile(dir.File("Tables.cfg"), Kinds("Протоколы А", true));
    dbPath = dir.File("Ruvelo.gdb");
    std::string error;
    ASSERT_TRUE(records::CreateDatabaseFile(dbPath, kUser, kPassword, &error)) << error;
    ASSERT_TRUE(records::UpgradeDatabaseSchema(dir.File("Tables.cfg"), dbPath, kUser, kPassword));
    WriteTablesFile(dir.File("Tables.cfg"), Kinds("Протоколы А"));
    ASSERT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
    const QByteArray data(30, 'd');
    Insert("INSERT INTO PROTOCOL_A (NUMBER, OBJECT, DATA, EDIT) VALUES (?, ?, ?, ?)",
           {1, "rail", data, QByteArray("e")});
    Insert("INSERT INTO PROTOCOL_A (NUMBER, OBJECT, DATA, EDIT) VALUES (?, ?, ?, ?)",
           {70000, "bridge", data, QByteArray("e")});
    Insert("INSERT INTO PROTOCOL_B (NUMBER, OBJECT, THICK, DATA) VALUES (?, ?, ?, ?)",
           {1, "pipe", 7, data});
    Insert("INSERT INTO PROTOCOL_B (NUMBER, OBJECT, THICK, DATA) VALUES (?, ?, ?, ?)",
           {2, "short", 8, QByteArray(19, 's')});
    Insert("INSERT INTO PROTOCOL_C (NUMBER, DEPTH, DATA) VALUES (?, ?, ?)", {5, 12, data});
    Make();
  }

  void TearDown() override {
    if (window) window->FormClose();
    window.reset();
    db.Close();
    platform::SetProgramFolderOverride("");
  }

  void Make(TFormNastr* settings = nullptr) {
    GlobalViewServices services;
    if (settings)
      services.ShowSettingsPage = [settings](QWidget* page) { return settings->ShowPage(page) != 2; };
    services.LogTestLine = [this](const std::string& line) { trace.push_back(line); };
    services.ButtonSize = [this] { return buttonSize; };
    services.ViewRecord = [this](const std::string& table, const QSqlRecord& row) {
      viewed.emplace_back(table, row.value("NUMBER").toLongLong());
      return true;
    };
    window = std::make_unique<TFormViborGlobal>(dbPath, settings, nullptr, std::move(services));
  }

  void Insert(const char* sql, const std::vector<QVariant>& values) {
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.prepare(sql));
    for (const auto& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }

  // The union rows of the window's connection (another connection has rows of its own).
  std::vector<std::string> UnionRows() { return UnionRows(window->Connection()); }
  std::vector<std::string> UnionRows(records::DatabaseConnection& connection) {
    return UnionRowsOf(connection);
  }

  std::vector<bool> Ticks() const {
    std::vector<bool> ticks;
    for (QCheckBox* box : window->TypeCheckBoxes) ticks.push_back(box->isChecked());
    return ticks;
  }

  // Makes the grid row of the kind's title and the number the current row.
  bool GoTo(const std::string& title, qint64 number) {
    RecordModel* model = window->DBGrid_ViborGlobal->Model();
    const int type = model->ColumnOf("RECORD_TYPE");
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->record(r).value(type).toString().trimmed().toStdString() == title &&
          model->NumberAt(r) == number) {
        window->DBGrid_ViborGlobal->GoToRow(r);
        return true;
      }
    return false;
  }

  void ShowWithKinds(std::vector<int> ticked) {
    window->FormShow();
    for (std::size_t i = 0; i < window->TypeCheckBoxes.size(); ++i)
      window->TypeCheckBoxes[i]->setChecked(std::find(ticked.begin(), ticked.end(), int(i)) !=
                                            ticked.end());
    window->NUpdateClick();
  }

  std::string FileText(const char* name) {
    CfgLines lines;
    CfgReadLines(dir.File(name), lines);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }
};

TEST_F(GlobalSearchTest, FirstShowTickUpdateReopenAndClose) {
  Insert("INSERT INTO GLOBAL_TABLE (NUMBER, RECORD_TYPE) VALUES (?, ?)", {99, "old row"});
  // First show without "GlobalTable.cfg": the first kind is ticked and its records are
  // shown.
  window->FormShow();
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, false, false}));
  EXPECT_FALSE(window->ToolButtonVGUpdate->isEnabled());
  EXPECT_EQ(UnionRows(),
            (std::vector<std::string>{"Протоколы А|1|rail|", "Протоколы А|70000|bridge|"}));
  EXPECT_EQ(window->DBGrid_ViborGlobal->Model()->rowCount(), 2);

  // Ticking and unticking the same box returns Update to disabled.
  window->TypeCheckBoxes[1]->setChecked(true);
  EXPECT_TRUE(window->ToolButtonVGUpdate->isEnabled());
  window->TypeCheckBoxes[1]->setChecked(false);
  EXPECT_FALSE(window->ToolButtonVGUpdate->isEnabled());

  // Tick + Update: both kinds copied, the shared column filled by both, the quoted title
  // stored as typed.
  window->TypeCheckBoxes[1]->setChecked(true);
  window->NUpdateClick();
  EXPECT_FALSE(window->ToolButtonVGUpdate->isEnabled());
  const std::vector<std::string> filled = {"Отчёт 'Б'|1|pipe|", "Отчёт 'Б'|2|short|",
                                           "Протоколы А|1|rail|", "Протоколы А|70000|bridge|"};
  EXPECT_EQ(UnionRows(), filled);
  EXPECT_EQ(window->DBGrid_ViborGlobal->Model()->rowCount(), 4);
  EXPECT_NE(FileText("GlobalTable.cfg").find("\"SelectedTypes\"=\"0, 1\""), std::string::npos);
  // One "OBJECT" column for both kinds, titled by the first kind.
  int objects = 0;
  for (const auto& f : *window->Fields) objects += f.FieldName == "OBJECT";
  EXPECT_EQ(objects, 1);
  EXPECT_EQ(window->FindGlobalField("OBJECT")->Title, "OBJECT 0");

  // Closing writes the column sections; reopening shows the stored snapshot, without the
  // record stored since.
  window->NCloseClick();
  window->FormClose();
  EXPECT_NE(FileText("GlobalTable.cfg").find("[Table/Field1]"), std::string::npos);
  EXPECT_EQ(trace.back(), "");
  EXPECT_EQ(trace[trace.size() - 2], "Close Global Form");
  Insert("INSERT INTO PROTOCOL_A (NUMBER, OBJECT, DATA) VALUES (?, ?, ?)", {3, "new", QByteArray(30, 'n')});
  window->FormShow();
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, false, false}));
  EXPECT_FALSE(window->ToolButtonVGUpdate->isEnabled());
  EXPECT_EQ(UnionRows(), filled);
  EXPECT_EQ(window->DBGrid_ViborGlobal->Model()->rowCount(), 4);
  window->FormClose();
  // A connection closed meanwhile (a backup, the program's end) held the rows: the next
  // opening fills the table again with the chosen kinds as they are now.
  window->CloseConnection();
  EXPECT_FALSE(window->Connection().IsOpen());
  window->FormShow();
  std::vector<std::string> refilled = filled;
  refilled.insert(refilled.begin() + 3, "Протоколы А|3|new|");
  EXPECT_EQ(UnionRows(), refilled);
  window->FormClose();

  // "SelectedTypes" naming a kind that is gone: dropped at loading.
  CfgLines cfg;
  CfgReadLines(dir.File("GlobalTable.cfg"), cfg);
  for (auto& line : cfg)
    if (line.rfind("\"SelectedTypes\"", 0) == 0) line = "\"SelectedTypes\"=\"2, 9\"";
  ASSERT_TRUE(CfgWriteLines(dir.File("GlobalTable.cfg"), cfg));
  window->FormShow();
  EXPECT_EQ(window->ChosenTypes, std::vector<int>{2});
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, true, false}));
}

// Opened and closed again and again as the main window's command does it, the window
// comes back where it was: its frame's place is saved, as it is restored.
// A kind of more records than a step of the fill copies: every record enters the table,
// once, whatever the gaps between their numbers.
TEST_F(GlobalSearchTest, AFillOfManyStepsCopiesEveryRecordOnce) {
  const int records = 2 * TFormViborGlobal::kFillSliceRows + 1;
  Insert(("EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= " + std::to_string(records) +
          ") DO BEGIN INSERT INTO PROTOCOL_C (NUMBER, DEPTH) VALUES (:N * 3 + 10, :N); "
          "N = N + 1; END END").c_str(),
         {});
  ShowWithKinds({2});
  QSqlQuery q(window->Connection().Db());
  ASSERT_TRUE(q.exec("SELECT COUNT(*), COUNT(DISTINCT NUMBER), MIN(NUMBER), MAX(NUMBER) "
                     "FROM GLOBAL_TABLE") && q.next());
  EXPECT_EQ(q.value(0).toInt(), records + 1);
  EXPECT_EQ(q.value(1).toInt(), records + 1);
  EXPECT_EQ(q.value(2).toInt(), 5);
  EXPECT_EQ(q.value(3).toInt(), records * 3 + 10);
  EXPECT_EQ(window->StatusText().toStdString(), "Выборка: Все записи");
}

// A kind whose copy fails after some of its slices shows none of its rows, and the status
// names it; the other kinds are shown whole.
TEST_F(GlobalSearchTest, AKindWhoseCopyFailsPartWayShowsNoneOfItsRows) {
  const int records = TFormViborGlobal::kFillSliceRows + 10;
  Insert(("EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= " + std::to_string(records) +
          ") DO BEGIN INSERT INTO PROTOCOL_C (NUMBER, DEPTH) VALUES (:N * 3 + 10, :N); "
          "N = N + 1; END END").c_str(),
         {});
  // The copy of the kind's last record is refused.
  Insert("CREATE EXCEPTION REFUSED 'the copy is refused'", {});
  Insert(("CREATE TRIGGER REFUSE_LAST FOR GLOBAL_TABLE BEFORE INSERT AS BEGIN IF (NEW.NUMBER = " +
          std::to_string(records * 3 + 10) + ") THEN EXCEPTION REFUSED; END").c_str(),
         {});
  ShowWithKinds({0, 2});
  QSqlQuery q(window->Connection().Db());
  ASSERT_TRUE(q.exec("SELECT RECORD_TYPE, COUNT(*) FROM GLOBAL_TABLE GROUP BY 1"));
  std::vector<std::string> kinds;
  while (q.next())
    kinds.push_back(q.value(0).toString().trimmed().toStdString() + ":" + q.value(1).toString().toStdString());
  EXPECT_EQ(kinds, std::vector<std::string>{"Протоколы А:2"});
  const std::string status = window->StatusText().toStdString();
  EXPECT_NE(status.find("Произошла ошибка добавления данных в таблицу: Протоколы В"),
            std::string::npos)
      << status;
}

TEST_F(GlobalSearchTest, ReopeningKeepsTheWindowInPlace) {
  std::vector<QPoint> frames;
  for (int opening = 0; opening < 3; ++opening) {
    if (opening == 0) window->move(150, 120);
    formstest::WhenOpen(*window, [&] {
      frames.push_back(window->frameGeometry().topLeft());
      window->NCloseClick();
    }, "the global search window");
    window->FormShow();
    window->exec();
    window->FormClose();
  }
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NE(window->frameGeometry().topLeft(), window->geometry().topLeft())
      << "no frame: nothing to see";
  EXPECT_EQ(frames[1], frames[0]);
  EXPECT_EQ(frames[2], frames[0]);
}

TEST_F(GlobalSearchTest, AllBlobKindKeepsItsErrorAfterTheGridQuery) {
  ShowWithKinds({2, 3});
  EXPECT_EQ(UnionRows(), std::vector<std::string>{"Протоколы В|5||"});
  const std::string status = window->StatusText().toStdString();
  EXPECT_NE(status.find("Произошла ошибка добавления данных в таблицу: Только данные"),
            std::string::npos)
      << status;
  EXPECT_NE(status.find("Выборка"), std::string::npos) << status;
  // A refill of kinds that all copy clears it.
  window->TypeCheckBoxes[3]->setChecked(false);
  window->NUpdateClick();
  EXPECT_EQ(window->StatusText().toStdString().find("Произошла ошибка"), std::string::npos);
}

TEST_F(GlobalSearchTest, NoteMirrorBindsTheNoteAndReportsFailures) {
  ShowWithKinds({0, 1});
  window->UpdateGlobalOperNote("PROTOCOL_B", 1, "it's O'K', OBJECT='x");
  EXPECT_EQ(UnionRows(), (std::vector<std::string>{
                             "Отчёт 'Б'|1|pipe|it's O'K', OBJECT='x", "Отчёт 'Б'|2|short|",
                             "Протоколы А|1|rail|", "Протоколы А|70000|bridge|"}));
  EXPECT_EQ(window->DBGrid_ViborGlobal->Model()->rowCount(), 4);
  // A note the union column cannot take: told, traced, nothing changed.
  trace.clear();
  window->UpdateGlobalOperNote("PROTOCOL_A", 1, std::string(9000, 'n'));
  const std::string failed = "Примечание не перенесено в общую таблицу";
  EXPECT_EQ(window->StatusText().toStdString().rfind(failed, 0), 0u)
      << window->StatusText().toStdString();
  EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                         [&](const std::string& l) { return l.rfind(failed, 0) == 0; }),
            trace.end());
  EXPECT_EQ(UnionRows()[2], "Протоколы А|1|rail|");
}

TEST_F(GlobalSearchTest, DoubleClickSendsTheFullNumberAndRefusesShortData) {
  ShowWithKinds({0, 1});
  ASSERT_TRUE(GoTo("Протоколы А", 70000));
  window->DBGrid_ViborGlobalDblClick();
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(viewed[0], (std::pair<std::string, qint64>{"PROTOCOL_A", 70000}));

  // A record of 19 bytes: refused with a message, nothing sent.
  ASSERT_TRUE(GoTo(kTitleB, 2));
  window->DBGrid_ViborGlobalDblClick();
  EXPECT_EQ(viewed.size(), 1u);
  ASSERT_FALSE(prompts->boxes.empty());
  EXPECT_NE(prompts->boxes.back().text.find("20"), std::string::npos);

  // A record deleted since the refill: the message and a refill pending.
  Insert("DELETE FROM PROTOCOL_B WHERE NUMBER = ?", {1});
  ASSERT_TRUE(GoTo(kTitleB, 1));
  window->DBGrid_ViborGlobalDblClick();
  EXPECT_NE(prompts->boxes.back().text.find("Данная запись была удалена"), std::string::npos);
  EXPECT_TRUE(window->RefillNeeded);
  EXPECT_EQ(viewed.size(), 1u);
}

TEST_F(GlobalSearchTest, RenamedKindsMarkTheTableForRefill) {
  ShowWithKinds({0, 1});
  window->FormClose();
  // A language switch rewrites the kinds' titles in "Tables.cfg": the table kept from the
  // last opening waits for Update.
  WriteTablesFile(dir.File("Tables.cfg"), Kinds("Protocols A"));
  window->FormShow();
  EXPECT_TRUE(window->RefillNeeded);
  EXPECT_TRUE(window->ToolButtonVGUpdate->isEnabled());
  // The old title is no kind now: the double-click says so instead of doing nothing.
  trace.clear();
  ASSERT_TRUE(GoTo("Протоколы А", 1));
  window->DBGrid_ViborGlobalDblClick();
  EXPECT_TRUE(viewed.empty());
  EXPECT_FALSE(window->StatusText().isEmpty());
  EXPECT_FALSE(trace.empty());
  window->NUpdateClick();
  EXPECT_FALSE(window->ToolButtonVGUpdate->isEnabled());
  EXPECT_EQ(UnionRows(), (std::vector<std::string>{"Protocols A|1|rail|", "Protocols A|70000|bridge|",
                                                  "Отчёт 'Б'|1|pipe|", "Отчёт 'Б'|2|short|"}));
  ASSERT_TRUE(GoTo("Protocols A", 1));
  window->DBGrid_ViborGlobalDblClick();
  EXPECT_EQ(viewed, (std::vector<std::pair<std::string, qint64>>{{"PROTOCOL_A", 1}}));
}

// Two workstations, each with the global search open on its own connection: the refill of
// one leaves the other's rows as they were.
TEST_F(GlobalSearchTest, ARefillOnOneWorkstationLeavesTheOthersRows) {
  ShowWithKinds({0, 1});
  const std::vector<std::string> first = UnionRows();
  ASSERT_EQ(first.size(), 4u);
  GlobalViewServices services;
  TFormViborGlobal other(dbPath, nullptr, nullptr, std::move(services));
  other.FormShow();
  other.show();
  for (std::size_t i = 0; i < other.TypeCheckBoxes.size(); ++i)
    other.TypeCheckBoxes[i]->setChecked(i == 2);
  QTest::mouseClick(other.ToolButtonVGUpdate, Qt::LeftButton);
  EXPECT_EQ(UnionRows(other.Connection()), std::vector<std::string>{"Протоколы В|5||"});
  EXPECT_EQ(UnionRows(), first);
  window->RequeryGlobalTable();
  EXPECT_EQ(window->DBGrid_ViborGlobal->Model()->rowCount(), 4);
  other.FormClose();
  EXPECT_EQ(UnionRows(), first);
}

TEST_F(GlobalSearchTest, TypeSetCaptionWithHotKeyMarkFindsItsSet) {
  // The modern button size of the main window gives the tool bar its modern images.
  buttonSize = 2;
  window->FormShow();
  EXPECT_EQ(window->ToolButtonVGSort->icon().pixmap(48).toImage(),
            QIcon(":/icons/modern/sort.png").pixmap(48).toImage());
  QAction* all = window->NTypesSets->actions().at(9);
  all->setText("&" + all->text());
  all->trigger();
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(window->ToolButtonVGUpdate->isEnabled());
  // A column hidden through the column menu.
  QAction* object = nullptr;
  for (QAction* a : window->NView->actions())
    if (a->text() == "OBJECT 0") object = a;
  ASSERT_NE(object, nullptr);
  object->trigger();
  EXPECT_EQ(window->FindGlobalField("OBJECT")->Checked, 0);
}

// "Номер" titles the kinds' "NUMBER" and the union table's own "GLOBAL_NUMBER" (hidden;
// after a reopening it stands after the kinds' fields, read from "GlobalTable.cfg"). The
// search, the selection's "Добавить", the sort page and a title click take the kinds'
// number; the union numbers (2 to 5 here) differ from the records' (1, 70000, 1, 2).
TEST_F(GlobalSearchTest, NumberTitleMeansTheKindsNumber) {
  WriteTablesFile(dir.File("Tables.cfg"), Kinds("Протоколы А"), "Номер");
  records::InterfaceState ui;
  ui.GlobalViewOpen = true;
  TTypeList kinds;
  formstest::FakeNastrOwner mainOwner;
  TFormNastr settings(ui, kinds, mainOwner);
  window.reset();
  Make(&settings);
  settings.SetGlobalOwner(&window->NastrData());
  ShowWithKinds({0, 1});
  window->show();
  auto objects = [&] {
    RecordModel* model = window->DBGrid_ViborGlobal->Model();
    std::vector<std::string> values;
    for (int r = 0; r < model->rowCount(); ++r)
      values.push_back(model->record(r).value("OBJECT").toString().trimmed().toStdString());
    return values;
  };
  // The sort page on the first opening, where the union's number stands first.
  std::string head;
  formstest::WhenOpen(settings, [&] {
    head = settings.PanelSortirHead->Caption().toStdString();
    settings.SpeedButtonClearClick();
    const auto found = settings.ListBoxSortir->findItems("Номер", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    settings.ListBoxSortir->setCurrentItem(found[0]);
    QTest::mouseClick(settings.findChild<QPushButton*>("SpeedButtonAdd"), Qt::LeftButton);
    settings.ButtonOKClick();
  }, "the settings window");
  QTest::mouseClick(window->ToolButtonVGSort, Qt::LeftButton);
  EXPECT_EQ(head, "По выбранным типам записей");
  ASSERT_EQ(window->GlobalSortList->size(), 1u);
  EXPECT_EQ(window->GlobalSortList->front().FieldName, "NUMBER");

  window->FormClose();
  window->FormShow();
  // Search "Номер" = 2: the record numbered 2, not the union row numbered 2.
  formstest::WhenOpen(settings, [&] {
    settings.ComboBoxSearch->setCurrentText("Номер");
    settings.ComboBoxSearchParam->setCurrentText("2");
    settings.ButtonOKClick();
  }, "the settings window");
  QTest::mouseClick(window->ToolButtonVGSearch, Qt::LeftButton);
  EXPECT_EQ(objects(), std::vector<std::string>{"short"});

  // A click on the "Номер" title sorts by the records' numbers.
  RecordModel* model = window->DBGrid_ViborGlobal->Model();
  QHeaderView* header = window->DBGrid_ViborGlobal->horizontalHeader();
  const int column = model->ColumnOf("NUMBER");
  ASSERT_GE(column, 0);
  ASSERT_FALSE(header->isSectionHidden(column));
  ASSERT_TRUE(header->isSectionHidden(model->ColumnOf("GLOBAL_NUMBER")));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  EXPECT_EQ(window->GlobalSortList->front().FieldName, "NUMBER");
  EXPECT_EQ(objects(), (std::vector<std::string>{"rail", "pipe", "short", "bridge"}));

  // The selection "Номер" = 70000, the field added with "Добавить".
  formstest::WhenOpen(settings, [&] {
    settings.SpeedButtonClearViborClick();
    const auto found = settings.ListBoxVibor->findItems("Номер", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    settings.ListBoxVibor->setCurrentItem(found[0]);
    QTest::mouseClick(settings.findChild<QPushButton*>("SpeedButtonAddVibor"), Qt::LeftButton);
    ASSERT_EQ(settings.ViborList.size(), 1u);
    settings.ViborList[0].value->setCurrentText("70000");
    settings.ButtonOKClick();
  }, "the settings window");
  QTest::mouseClick(window->ToolButtonVGVibor, Qt::LeftButton);
  EXPECT_EQ(objects(), std::vector<std::string>{"bridge"});
}

// A title click the window cannot ask the table for (a search names a column the union
// table lacks) leaves the order shown and held.
TEST_F(GlobalSearchTest, ATitleClickThatCannotBeAskedForLeavesTheOrderShown) {
  ShowWithKinds({0, 1});
  window->show();
  const TSortList shown = *window->GlobalSortList;
  ASSERT_EQ(shown.size(), 1u);
  RecordModel* model = window->DBGrid_ViborGlobal->Model();
  auto numbers = [&] {
    std::vector<qint64> read;
    for (int r = 0; r < model->rowCount(); ++r) read.push_back(model->NumberAt(r));
    return read;
  };
  const std::vector<qint64> rows = numbers();
  ASSERT_GT(rows.size(), 1u);
  TBaseFieldData gone;
  gone.FieldName = "NOT_IN_THE_TABLE";
  gone.Title = "Gone";
  window->Fields->push_back(gone);
  window->GlobalSearchParams.FieldIndex = int(window->Fields->size()) - 1;
  window->GlobalSearchParams.Value = "x";
  formstest::ClickTitle(window->DBGrid_ViborGlobal, "OBJECT");
  EXPECT_NE(window->StatusText().toStdString().find("NOT_IN_THE_TABLE"), std::string::npos)
      << window->StatusText().toStdString();
  ASSERT_EQ(window->GlobalSortList->size(), 1u);
  EXPECT_EQ(window->GlobalSortList->front().FieldName, shown.front().FieldName);
  EXPECT_EQ(window->GlobalSortList->front().Ascending, shown.front().Ascending);
  EXPECT_EQ(numbers(), rows);
  // The search taken back, the same click is the first one on that title: ascending.
  window->GlobalSearchParams = TSearchParams{};
  formstest::ClickTitle(window->DBGrid_ViborGlobal, "OBJECT");
  ASSERT_EQ(window->GlobalSortList->size(), 1u);
  EXPECT_EQ(window->GlobalSortList->front().FieldName, "OBJECT");
  EXPECT_TRUE(window->GlobalSortList->front().Ascending);
}

// Two workstations on one server, each with its own program folder: the second opens the
// global search for the first time (no "GlobalTable.cfg": its table holds the first kind)
// and fills it with another kind, while the first one's stays filled and shown.
TEST(GlobalSearchServer, ARefillOnOneWorkstationLeavesTheOthersRows) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  FirebirdServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  TempDir ws1Folder, ws2Folder;
  const std::string location = server.Location("Ruvelo.gdb");
  for (TempDir* folder : {&ws1Folder, &ws2Folder}) {
    WriteTablesFile(folder->File("Tables.cfg"), Kinds("Протоколы А", true));
    ASSERT_TRUE(platform::WriteFileAtomic(
        folder->File("Database.cfg"), "[Database]\n\"Path\"=\"" + location + "\"\n\"User\"=\"" +
                                          server.User() + "\"\n\"Password\"=\"" +
                                          server.Password() + "\"\n"));
  }
  std::string error;
  ASSERT_TRUE(server.CreateDatabase("Ruvelo.gdb", ws1Folder.File("Tables.cfg"), &error)) << error;
  {
    records::DatabaseConnection db;
    ASSERT_TRUE(db.Open(location, server.User(), server.Password(), &error)) << error;
    QSqlQuery q(db.Db());
    for (const char* insert : {"INSERT INTO PROTOCOL_A (NUMBER, OBJECT) VALUES (1, 'rail')",
                               "INSERT INTO PROTOCOL_B (NUMBER, OBJECT) VALUES (1, 'pipe')",
                               "INSERT INTO PROTOCOL_C (NUMBER, DEPTH) VALUES (5, 12)"})
      ASSERT_TRUE(q.exec(insert)) << q.lastError().text().toStdString();
  }
  struct Restore {
    ~Restore() { platform::SetProgramFolderOverride(""); }
  } restore;
  auto fill = [](TFormViborGlobal& window, int kind) {
    window.FormShow();
    window.show();
    for (std::size_t i = 0; i < window.TypeCheckBoxes.size(); ++i)
      window.TypeCheckBoxes[i]->setChecked(static_cast<int>(i) <= kind && (kind < 2 || i == 2));
    QTest::mouseClick(window.ToolButtonVGUpdate, Qt::LeftButton);
  };
  platform::SetProgramFolderOverride(ws1Folder.Path());
  TFormViborGlobal ws1(location, nullptr, nullptr, GlobalViewServices{});
  fill(ws1, 1);
  const std::vector<std::string> first = {"Отчёт 'Б'|1|pipe|", "Протоколы А|1|rail|"};
  ASSERT_EQ(UnionRowsOf(ws1.Connection()), first);

  platform::SetProgramFolderOverride(ws2Folder.Path());
  TFormViborGlobal ws2(location, nullptr, nullptr, GlobalViewServices{});
  ws2.FormShow();
  EXPECT_EQ(UnionRowsOf(ws2.Connection()), std::vector<std::string>{"Протоколы А|1|rail|"});
  EXPECT_EQ(UnionRowsOf(ws1.Connection()), first);
  ws2.FormClose();
  fill(ws2, 2);
  EXPECT_EQ(UnionRowsOf(ws2.Connection()), std::vector<std::string>{"Протоколы В|5||"});
  EXPECT_EQ(UnionRowsOf(ws1.Connection()), first);
  ws2.FormClose();

  platform::SetProgramFolderOverride(ws1Folder.Path());
  ws1.RequeryGlobalTable();
  EXPECT_EQ(ws1.DBGrid_ViborGlobal->Model()->rowCount(), 2);
  EXPECT_EQ(UnionRowsOf(ws1.Connection()), first);
  ws1.FormClose();
}

// The window on a database of a private server: kRows records of the first kind and none of
// the second, both ticked and filled; shown, active, with its settings window. The tests end
// the server under it and start it again.
struct ServerWindow {
  static constexpr int kRows = 600;
  formstest::ScopedPrompts prompts;
  FirebirdServer server;
  TempDir folder;
  records::InterfaceState ui;
  TTypeList kinds;
  formstest::FakeNastrOwner mainOwner;
  std::unique_ptr<TFormNastr> settings;
  std::vector<qint64> viewed;  // the numbers of the records sent to the viewer
  // The server is killed as the window's trace writes a line that begins so (then cleared).
  std::string killAt;
  std::unique_ptr<TFormViborGlobal> window;

  ~ServerWindow() {
    if (window) window->FormClose();
    window.reset();
    platform::SetProgramFolderOverride("");
  }

  // Fails the test where a step fails.
  void Open() {
    formstest::ClearDictionary();
    ASSERT_TRUE(server.Ok()) << server.Error();
    WriteTablesFile(folder.File("Tables.cfg"), Kinds("Протоколы А", true));
    std::string error;
    ASSERT_TRUE(server.CreateDatabase("Ruvelo.gdb", folder.File("Tables.cfg"), &error)) << error;
    WriteTablesFile(folder.File("Tables.cfg"), Kinds("Протоколы А"), "Номер");
    ASSERT_GT(kRows, 2 * RecordModel::kPageRows);
    const std::string location = server.Location("Ruvelo.gdb");
    ASSERT_TRUE(platform::WriteFileAtomic(
        folder.File("Database.cfg"), "[Database]\n\"Path\"=\"" + location + "\"\n\"User\"=\"" +
                                         server.User() + "\"\n\"Password\"=\"" +
                                         server.Password() + "\"\n"));
    {
      records::DatabaseConnection db;
      ASSERT_TRUE(db.Open(location, server.User(), server.Password(), &error)) << error;
      QSqlQuery q(db.Db());
      ASSERT_TRUE(q.exec("EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= " +
                         QString::number(kRows) +
                         ") DO BEGIN INSERT INTO PROTOCOL_A (NUMBER, OBJECT, DATA) VALUES "
                         "(:N, 'object ' || :N, 'data of the record, thirty bytes'); "
                         "N = N + 1; END END"))
          << q.lastError().text().toStdString();
    }
    platform::SetProgramFolderOverride(folder.Path());
    ui.GlobalViewOpen = true;
    settings = std::make_unique<TFormNastr>(ui, kinds, mainOwner);
    GlobalViewServices services;
    services.ShowSettingsPage = [this](QWidget* page) { return settings->ShowPage(page) != 2; };
    services.ViewRecord = [this](const std::string&, const QSqlRecord& row) {
      viewed.push_back(row.value("NUMBER").toLongLong());
      return true;
    };
    services.LogTestLine = [this](const std::string& line) {
      if (killAt.empty() || line.rfind(killAt, 0) != 0) return;
      killAt.clear();
      server.Kill();
    };
    window = std::make_unique<TFormViborGlobal>(location, settings.get(), nullptr,
                                                std::move(services));
    settings->SetGlobalOwner(&window->NastrData());
    window->FormShow();
    window->show();
    ASSERT_TRUE(formstest::Activate(*window));
    // The kind of the records and an empty one.
    for (std::size_t i = 0; i < window->TypeCheckBoxes.size(); ++i)
      window->TypeCheckBoxes[i]->setChecked(i < 2);
    ASSERT_TRUE(window->ToolButtonVGUpdate->isEnabled());
    QTest::mouseClick(window->ToolButtonVGUpdate, Qt::LeftButton);
    ASSERT_GT(window->DBGrid_ViborGlobal->Model()->rowCount(), 0);
  }

  // The sort page: by "Номер" alone, and OK.
  void SortByNumber() {
    formstest::WhenOpen(*settings, [&] {
      settings->SpeedButtonClearClick();
      const auto found = settings->ListBoxSortir->findItems("Номер", Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      settings->ListBoxSortir->setCurrentItem(found[0]);
      QTest::mouseClick(settings->findChild<QPushButton*>("SpeedButtonAdd"), Qt::LeftButton);
      settings->ButtonOKClick();
    }, "the settings window");
    QTest::mouseClick(window->ToolButtonVGSort, Qt::LeftButton);
  }

  // "NUMBER" of a grid row; 0 where the grid has no such row or shows it blank.
  qint64 NumberAt(int row) const {
    return window->DBGrid_ViborGlobal->Model()->record(row).value("NUMBER").toLongLong();
  }
};

// The window open on a database of a server that is ended under it (at once, and as a
// service stops) and started again: each step of the window afterwards works on the union
// table filled anew, without a box: its sort, Ctrl+End to the last row, opening a record
// and its selection.
TEST(GlobalSearchServer, TheWindowGoesOnAfterItsServerRestarts) {
  ServerWindow scene;
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  constexpr int kRows = ServerWindow::kRows;
  FirebirdServer& server = scene.server;
  formstest::ScopedPrompts& prompts = scene.prompts;
  TFormViborGlobal& window = *scene.window;
  TFormNastr& settings = *scene.settings;
  std::vector<qint64>& viewed = scene.viewed;
  RecordGridView* grid = window.DBGrid_ViborGlobal;
  RecordModel* model = grid->Model();
  auto noBox = [&](const char* what) {
    EXPECT_TRUE(prompts->boxes.empty()) << what << ": " << prompts->boxes.front().text;
    prompts->boxes.clear();
  };
  auto numberAt = [&](int row) { return scene.NumberAt(row); };
  // The settings window's selection: "Номер" equal to the value, none where it is empty.
  auto select = [&](const char* value) {
    formstest::WhenOpen(settings, [&] {
      settings.SpeedButtonClearViborClick();
      if (*value) {
        const auto found = settings.ListBoxVibor->findItems("Номер", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        settings.ListBoxVibor->setCurrentItem(found[0]);
        QTest::mouseClick(settings.findChild<QPushButton*>("SpeedButtonAddVibor"), Qt::LeftButton);
        ASSERT_EQ(settings.ViborList.size(), 1u);
        settings.ViborList[0].value->setCurrentText(value);
      }
      settings.ButtonOKClick();
    }, "the settings window");
    QTest::mouseClick(window.ToolButtonVGVibor, Qt::LeftButton);
  };

  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "stopped");
    auto restart = [&] {
      if (killed)
        server.Kill();
      else
        server.Stop();
      ASSERT_TRUE(server.Start()) << server.Error();
    };
    select("");

    // Ctrl+End goes to the last row, over pages not read before the restart: in the
    // window's own order (first), which the grid reads a page at a time, and in an order
    // sorted by the database (then), whose rows are counted at once.
    ASSERT_TRUE(formstest::Activate(window));
    grid->setFocus();
    restart();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(formstest::WaitFor([&] {
      return grid->CurrentRow() == kRows - 1 && numberAt(kRows - 1) == kRows;
    })) << "row " << grid->CurrentRow() << " of " << model->rowCount() << ", "
        << window.StatusText().toStdString();
    noBox("Ctrl+End");

    // The sort page: by "Номер", the table read anew in that order.
    restart();
    scene.SortByNumber();
    ASSERT_EQ(window.GlobalSortList->size(), 1u);
    EXPECT_EQ(window.GlobalSortList->front().FieldName, "NUMBER");
    ASSERT_GT(model->rowCount(), 0) << "an empty table";
    EXPECT_EQ(numberAt(0), 1);
    noBox("the sort");

    // A double click opens the record of its row.
    restart();
    viewed.clear();
    const QRect cell = grid->visualRect(model->index(1, model->ColumnOf("OBJECT")));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(viewed, std::vector<qint64>{2}) << window.StatusText().toStdString();
    noBox("opening a record");

    // The selection: the one record of that number.
    restart();
    select("300");
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(numberAt(0), 300);
    noBox("the selection");
  }
}

// The server killed and started again while the window stands untouched; then the sort, the
// selection or the search page opened and cancelled with Escape, or a title clicked whose
// statement the window cannot ask for (a search on a column the union table lacks): the grid
// shows its columns and rows, behind the page and after it, and the keys go on: Ctrl+End
// reaches the last row.
TEST(GlobalSearchServer, APageCancelledAfterARestartLeavesTheRowsShown) {
  ServerWindow scene;
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  constexpr int kRows = ServerWindow::kRows;
  TFormViborGlobal& window = *scene.window;
  TFormNastr& settings = *scene.settings;
  RecordGridView* grid = window.DBGrid_ViborGlobal;
  RecordModel* model = grid->Model();
  const struct {
    const char* page;  // none: the title click
    QToolButton* button;
  } cases[] = {{"the sort page", window.ToolButtonVGSort},
               {"the selection page", window.ToolButtonVGVibor},
               {"the search page", window.ToolButtonVGSearch},
               {nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page ? c.page : "the title click");
    ASSERT_TRUE(formstest::Activate(window));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(grid->CurrentRow(), 0);
    const std::vector<std::string> columns = ShownColumns(grid);
    scene.server.Kill();
    ASSERT_TRUE(scene.server.Start()) << scene.server.Error();
    if (c.page) {
      int rowsBehind = -1;
      formstest::WhenOpen(settings, [&] {
        rowsBehind = model->rowCount();
        QTest::keyClick(&settings, Qt::Key_Escape);
      }, c.page);
      QTest::mouseClick(c.button, Qt::LeftButton);
      EXPECT_GT(rowsBehind, 0) << "the grid blank behind the page";
      EXPECT_FALSE(window.StatusText().isEmpty());
    } else {
      TBaseFieldData gone;
      gone.FieldName = "NOT_IN_THE_TABLE";
      gone.Title = "Gone";
      window.Fields->push_back(gone);
      window.GlobalSearchParams.FieldIndex = int(window.Fields->size()) - 1;
      window.GlobalSearchParams.Value = "x";
      formstest::ClickTitle(grid, "OBJECT");
      EXPECT_NE(window.StatusText().toStdString().find("NOT_IN_THE_TABLE"), std::string::npos)
          << window.StatusText().toStdString();
      // The search taken back.
      window.GlobalSearchParams = TSearchParams{};
      window.Fields->pop_back();
    }
    EXPECT_GT(model->columnCount(), 0);
    EXPECT_EQ(ShownColumns(grid), columns);
    ASSERT_TRUE(formstest::Activate(window));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(formstest::WaitFor([&] {
      return grid->CurrentRow() == kRows - 1 && scene.NumberAt(kRows - 1) == kRows;
    })) << "row " << grid->CurrentRow() << " of " << model->rowCount() << " in "
        << model->columnCount() << " columns, " << window.StatusText().toStdString();
    EXPECT_TRUE(scene.prompts->boxes.empty()) << scene.prompts->boxes.front().text;
    scene.prompts->boxes.clear();
  }
}

// The server killed and kept down while the operator clicks a title of the window, ticks
// another kind and clicks Update, or a note is saved (a box tells it, the status bar for the
// note), or killed in the middle of the refill an Update starts (a box tells it): the grid
// keeps its columns and rows, in the order it shows. Then the server is back: the next key or
// title click reads the grid anew where it has to, in the order it showed, and acts, with no
// further box; or, where the server goes again in the middle of that read, a box tells it and
// the next key acts.
TEST(GlobalSearchServer, AGridClickedInDuringAnOutageGoesOnOnceTheServerIsBack) {
  ServerWindow scene;
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  constexpr int kRows = ServerWindow::kRows;
  TFormViborGlobal& window = *scene.window;
  RecordGridView* grid = window.DBGrid_ViborGlobal;
  RecordModel* model = grid->Model();
  const std::string lost = records::ConnectionLostText(scene.server.Location("Ruvelo.gdb"));
  // Sorted by the number alone, as the window holds it and as its rows show it.
  auto byNumber = [&](bool ascending, int row) {
    const TSortList& order = *window.GlobalSortList;
    return order.size() == 1u && order.front().FieldName == "NUMBER" &&
           order.front().Ascending == ascending &&
           scene.NumberAt(row) == (ascending ? row + 1 : kRows - row);
  };
  // The current row is one the test wants, and shows its record in the order of the number.
  auto currentIs = [&](auto wanted) {
    return [&, wanted] {
      const int row = grid->CurrentRow();
      return model->rowCount() > 0 && wanted(row) && byNumber(true, row);
    };
  };
  auto key = [&](Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [&, pressed, modifiers] { QTest::keyClick(grid, pressed, modifiers); };
  };
  auto clickNumberTitle = [&] { formstest::ClickTitle(grid, "NUMBER"); };
  // The third kind (it has no records) ticked, or unticked, and Update clicked.
  auto tickAndUpdate = [&] {
    QTest::mouseClick(window.TypeCheckBoxes[2], Qt::LeftButton);
    QTest::mouseClick(window.ToolButtonVGUpdate, Qt::LeftButton);
  };
  // The main window saved the note of a record: the window mirrors it.
  auto saveNote = [&] { window.UpdateGlobalOperNote("PROTOCOL_A", 1, "noted in the outage"); };
  const std::string noteFailed = "Примечание не перенесено в общую таблицу";
  struct Case {
    const char* gesture;
    bool fromEnd;  // the current row is the last one as the server goes, else the first
    std::function<void()> inOutage;
    std::function<void()> act;
    std::function<bool()> done;
    // Where the server is killed: as the window's trace begins a line so; else before the
    // gesture.
    const char* killAt = nullptr;
    // The status bar tells the outage after this text; else a box tells it.
    const std::string* told = nullptr;
  };
  auto lastRow = currentIs([](int row) { return row == kRows - 1; });
  const Case cases[] = {
      // The Update's refill broken off as it copies the first kind; read anew.
      {"Ctrl+End after a refill the server broke off", false, tickAndUpdate,
       key(Qt::Key_End, Qt::ControlModifier), lastRow, "INSERT INTO"},
      // The Update waits for the server, its kind still unticked.
      {"Ctrl+End after an Update", false, tickAndUpdate, key(Qt::Key_End, Qt::ControlModifier),
       [&] { return lastRow() && window.ToolButtonVGUpdate->isEnabled(); }},
      {"Ctrl+End after a note", false, saveNote, key(Qt::Key_End, Qt::ControlModifier), lastRow,
       nullptr, &noteFailed},
      {"Ctrl+End", false, clickNumberTitle, key(Qt::Key_End, Qt::ControlModifier), lastRow},
      // The refill the first Ctrl+End starts broken off: a box, and the second one goes on.
      {"Ctrl+End twice, the refill between broken off", false, clickNumberTitle,
       [&] {
         scene.killAt = "INSERT INTO";
         key(Qt::Key_End, Qt::ControlModifier)();
         EXPECT_TRUE(scene.killAt.empty()) << "the server was not killed";
         ASSERT_EQ(scene.prompts->boxes.size(), 1u);
         EXPECT_EQ(scene.prompts->boxes[0].text, lost);
         scene.prompts->boxes.clear();
         ASSERT_TRUE(scene.server.Start()) << scene.server.Error();
         key(Qt::Key_End, Qt::ControlModifier)();
       },
       lastRow},
      {"PageDown", false, clickNumberTitle, key(Qt::Key_PageDown),
       currentIs([](int row) { return row > 1; })},
      {"Down", false, clickNumberTitle, key(Qt::Key_Down),
       currentIs([](int row) { return row == 1; })},
      {"PageUp", true, clickNumberTitle, key(Qt::Key_PageUp),
       currentIs([](int row) { return row < kRows - 2; })},
      // The click in the outage sorted nothing: this one turns the order round.
      {"a title click", false, clickNumberTitle, clickNumberTitle,
       [&] { return byNumber(false, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gesture);
    scene.SortByNumber();
    ASSERT_EQ(scene.NumberAt(0), 1) << window.StatusText().toStdString();
    ASSERT_TRUE(formstest::Activate(window));
    grid->setFocus();
    QTest::keyClick(grid, c.fromEnd ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(grid->CurrentRow(), c.fromEnd ? kRows - 1 : 0);
    // Its record read, as a paint does.
    ASSERT_TRUE(byNumber(true, grid->CurrentRow()));

    if (c.killAt)
      scene.killAt = c.killAt;
    else
      scene.server.Kill();
    c.inOutage();
    ASSERT_TRUE(scene.killAt.empty()) << "the server was not killed";
    if (c.told) {
      const std::string status = window.StatusText().toStdString();
      EXPECT_EQ(status.rfind(*c.told, 0), 0u) << status;
      EXPECT_NE(status.find(lost), std::string::npos) << status;
      EXPECT_TRUE(scene.prompts->boxes.empty()) << scene.prompts->boxes.front().text;
    } else {
      ASSERT_EQ(scene.prompts->boxes.size(), 1u);
      EXPECT_EQ(scene.prompts->boxes[0].text, lost);
    }
    scene.prompts->boxes.clear();
    // Nothing was read: the rows shown are those shown before, in their order.
    EXPECT_TRUE(model->rowCount() > 0 && model->columnCount() > 0 &&
                byNumber(true, grid->CurrentRow()))
        << model->rowCount() << " rows in " << model->columnCount() << " columns";
    ASSERT_TRUE(scene.server.Start()) << scene.server.Error();

    c.act();
    EXPECT_TRUE(formstest::WaitFor(c.done))
        << "row " << grid->CurrentRow() << " of " << model->rowCount() << " in "
        << model->columnCount() << " columns, " << window.StatusText().toStdString();
    EXPECT_TRUE(scene.prompts->boxes.empty()) << scene.prompts->boxes.front().text;
    scene.prompts->boxes.clear();
  }
  // The sort page ran the Update that waited: the third kind left out again.
  EXPECT_EQ(window.ChosenTypes, (std::vector<int>{0, 1}));
}

// The kinds the program ships ("Tables.cfg" of the program folder) in a database made for
// them, a record of each stored.
class GlobalSearchShippedKinds : public ::testing::Test {
 protected:
  TempDir dir;
  formstest::ScopedPrompts prompts;
  std::string db = dir.File("Ruvelo.gdb");
  std::set<std::string> titles;  // of every kind

  void SetUp() override {
    formstest::ClearDictionary();
    platform::SetProgramFolderOverride(dir.Path());
    std::string tables;
    ASSERT_TRUE(platform::ReadFileBytes(KL_TEST_SOURCE_DIR "/../../dist/Tables.cfg", tables));
    ASSERT_TRUE(platform::WriteFileAtomic(dir.File("Tables.cfg"), tables));
    std::string error;
    ASSERT_TRUE(records::CreateDatabaseFile(db, kUser, kPassword, &error)) << error;
    ASSERT_TRUE(records::UpgradeDatabaseSchema(dir.File("Tables.cfg"), db, kUser, kPassword));
    TTypeList kinds;
    records::DatabaseConnection connection;
    ASSERT_TRUE(connection.Open(db, kUser, kPassword, &error)) << error;
    records::FirebirdCatalog catalog(connection);
    LoadTablesConfig(dir.File("Tables.cfg"), kinds, catalog);
    ASSERT_GE(kinds.size(), 22u);
    for (const auto& kind : kinds) {
      titles.insert(kind.TableTitle);
      QSqlQuery q(connection.Db());
      ASSERT_TRUE(q.exec(QString::fromStdString("INSERT INTO " + kind.TableName +
                                                " (NUMBER) VALUES (1)")))
          << q.lastError().text().toStdString();
    }
  }

  void TearDown() override { platform::SetProgramFolderOverride(""); }

  std::string FileText(const char* name) {
    std::string text;
    platform::ReadFileBytes(dir.File(name), text);
    return text;
  }
};

// Every kind enters the union table: its title fits "RECORD_TYPE".
TEST_F(GlobalSearchShippedKinds, EveryShippedKindEntersTheUnionTable) {
  TFormViborGlobal window(db, nullptr, nullptr, GlobalViewServices{});
  window.FormShow();
  window.show();
  for (QCheckBox* box : window.TypeCheckBoxes) box->setChecked(true);
  QTest::mouseClick(window.ToolButtonVGUpdate, Qt::LeftButton);
  EXPECT_EQ(window.StatusText().toStdString().find("Произошла ошибка"), std::string::npos)
      << window.StatusText().toStdString();
  QSqlQuery q(window.Connection().Db());
  ASSERT_TRUE(q.exec("SELECT DISTINCT RECORD_TYPE FROM GLOBAL_TABLE"));
  std::set<std::string> stored;
  while (q.next()) stored.insert(q.value(0).toString().trimmed().toStdString());
  EXPECT_EQ(stored, titles);
  window.FormClose();
}

// Opened and closed untouched again and again, the program ended between, and updated:
// every column keeps its width, its visibility and its place, in "GlobalTable.cfg" and in
// the grid; as shipped, with every kind ticked, and after a title is dragged to another
// place. The union table has columns no chosen kind has; "Номер" titles the kinds'
// "NUMBER" (shown) and the union's own "GLOBAL_NUMBER" (hidden).
TEST_F(GlobalSearchShippedKinds, ColumnsKeepTheirPlacesOverReopenings) {
  std::unique_ptr<TFormViborGlobal> window;
  auto shown = [&] { return ShownColumns(window->DBGrid_ViborGlobal); };
  // One opening as the main window's command runs it (a fresh program: a fresh window);
  // between is done while it is up.
  auto opening = [&](const std::function<void()>& between) {
    window.reset();
    window = std::make_unique<TFormViborGlobal>(db, nullptr, nullptr, GlobalViewServices{});
    formstest::WhenOpen(*window, [&] {
      between();
      window->NCloseClick();
    }, "the global search window");
    window->FormShow();
    window->exec();
    window->FormClose();
  };
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"as shipped", [] {}},
      {"every kind ticked",
       [&] {
         for (QCheckBox* box : window->TypeCheckBoxes) box->setChecked(true);
         QTest::mouseClick(window->ToolButtonVGUpdate, Qt::LeftButton);
         ASSERT_EQ(window->DBGrid_ViborGlobal->Model()->rowCount(), int(titles.size()));
       }},
      {"the first column dragged to the third place",
       [&] {
         QHeaderView* header = window->DBGrid_ViborGlobal->horizontalHeader();
         std::vector<int> places;  // the visual places of the columns shown
         for (int v = 0; v < header->count(); ++v)
           if (!header->isSectionHidden(header->logicalIndex(v))) places.push_back(v);
         ASSERT_GT(places.size(), 3u);
         const int first = header->logicalIndex(places[0]);
         formstest::DragColumnTitle(header, first, places[2]);
         ASSERT_EQ(header->visualIndex(first), places[2]);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    std::vector<std::string> stood;
    opening([&] {
      change();
      stood = shown();
      // Update keeps them where they stand.
      formstest::ChooseAction(window->MainMenu_ViborGlobal, window->NUpdate, "Обновить");
      EXPECT_EQ(shown(), stood) << "after Update";
    });
    ASSERT_GT(stood.size(), 5u);
    std::string saved;
    for (int again = 1; again <= 5; ++again) {
      SCOPED_TRACE("opening " + std::to_string(again));
      std::vector<std::string> standing;
      opening([&] { standing = shown(); });
      EXPECT_EQ(standing, stood);
      const std::string text = FileText("GlobalTable.cfg");
      const std::string columns = text.substr(std::min(text.size(), text.find("[Table/Field1]")));
      ASSERT_FALSE(columns.empty());
      if (again == 1) saved = columns;
      EXPECT_EQ(columns, saved);
    }
  }
}

}  // namespace
