#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QDesktopServices>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSplitter>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "config/CfgFile.h"
#include "config/FormsConfig.h"
#include "config/Language.h"
#include "forms/FormMain.h"
#include "forms/FormNastr.h"
#include "forms/MainCommands.h"
#include "forms/RecordGrid.h"
#include "forms/tests/MenuChoice.h"
#include "gui/Application.h"
#include "gui/Widgets.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/QtApp.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/RunningProgram.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

extern char** environ;

using namespace forms;

namespace {

const char* kUser = "SYSDBA";
const char* kPassword = "tulipgate";

struct FieldLine {
  const char* name;
  const char* title;
  int type;
  int visible, checked, index, width;
};

// Three record kinds; the first shows its fields in another order than the file lists
// them, has an unticked field and hidden ones.
const FieldLine kKindA[] = {
    {"NUMBER", "Номер", 1, 1, 1, 2, 60},        {"OBJECT", "Объект", 2 | (40 << 4), 1, 1, 0, 90},
    {"RECORD", "Запись", 1, 1, 0, 3, 66},       {"OPERATOR", "Оператор", 2 | (20 << 4), 1, 1, 1, 70},
    {"TYPEDEVICE", "Прибор", 2 | (20 << 4), 1, 1, 4, 70},
    {"KODOPERA", "Код", 1, 0, 1, 5, 77},        {"DATA", "Данные", 11, 0, 1, 6, 55},
    {"EDIT", "Правка", 11, 0, 1, 7, 44}};
const FieldLine kKindOther[] = {{"NUMBER", "Номер", 1, 1, 1, 0, 60},
                                {"DATA", "Данные", 11, 0, 1, 1, 50},
                                {"EDIT", "Правка", 11, 0, 1, 2, 50}};

void AddKind(std::vector<std::string>& lines, int n, const char* table, int kod,
             const FieldLine* fields, int count) {
  const std::string path = "[Tables\\Table" + std::to_string(n);
  for (std::string line : {path + "]", std::string("\"TableName\"=\"") + table + "\"",
                           std::string("\"TableTitle\"=\"") + table + "\"",
                           "\"KodType\"=\"" + std::to_string(kod) + "\"",
                           std::string("\"TypeVisible\"=\"1\""),
                           "\"FieldsCount\"=\"" + std::to_string(count) + "\"", std::string()})
    lines.push_back(line);
  for (int i = 0; i < count; ++i) {
    const FieldLine& f = fields[i];
    for (std::string line :
         {path + "\\Field" + std::to_string(i + 1) + "]",
          std::string("\"FieldName\"=\"") + f.name + "\"",
          std::string("\"Title\"=\"") + f.title + "\"",
          "\"TypeField\"=\"" + std::to_string(f.type) + "\"",
          "\"Visible\"=\"" + std::to_string(f.visible) + "\"",
          "\"Width\"=\"" + std::to_string(f.width) + "\"",
          "\"Checked\"=\"" + std::to_string(f.checked) + "\"",
          "\"Index\"=\"" + std::to_string(f.index) + "\"", std::string()})
      lines.push_back(line);
  }
  lines.push_back(path + "\\Sortir]");
  lines.push_back("\"Count\"=\"0\"");
  lines.push_back("");
}

// A program folder with the three kinds and a database holding three records of the
// first.
void MakeProgramFolder(const TempDir& dir) {
  std::vector<std::string> tables = {"[Tables]", "\"TablesCount\"=\"3\"",
                                     "\"LanguageNumber\"=\"1\"", ""};
  AddKind(tables, 1, "KIND_A", 259, kKindA, 8);
  AddKind(tables, 2, "KIND_B", 260, kKindOther, 3);
  AddKind(tables, 3, "KIND_C", 261, kKindOther, 3);
  ASSERT_TRUE(CfgWriteLines(dir.File("Tables.cfg"), tables));
  ASSERT_TRUE(WriteFormsConfig(dir.File("Forms.cfg"), dir.File("Tables.cfg")));
  const std::string db = dir.File("Ruvelo.gdb");
  std::string error;
  ASSERT_TRUE(records::CreateDatabaseFile(db, kUser, kPassword, &error)) << error;
  ASSERT_TRUE(records::UpgradeDatabaseSchema(dir.File("Tables.cfg"), db, kUser, kPassword));
  records::DatabaseConnection connection;
  ASSERT_TRUE(connection.Open(db, kUser, kPassword, &error)) << error;
  const std::tuple<int, const char*, const char*> rows[] = {
      {1, "мост", "Иванов"}, {2, "rail", "Petrov"}, {70000, "pipe", "Sidorov"}};
  for (auto [number, object, op] : rows) {
    QSqlQuery q(connection.Db());
    q.prepare("INSERT INTO KIND_A (NUMBER, OBJECT, RECORD, OPERATOR, TYPEDEVICE, DATA, EDIT) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)");
    q.addBindValue(number);
    q.addBindValue(QString::fromUtf8(object));
    q.addBindValue(number + 100);
    q.addBindValue(QString::fromUtf8(op));
    q.addBindValue(QString("NR-58"));
    q.addBindValue(QByteArray(24, char('a' + number % 20)));
    q.addBindValue(number == 2 ? QByteArray() : QByteArray("ed"));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  connection.Close();
}

class MainCommandsTest : public ::testing::Test {
 protected:
  TempDir dir;
  formstest::ScopedPrompts prompts;
  std::unique_ptr<TFormMain> window;

  void SetUp() override {
    formstest::ClearDictionary();
    platform::SetProgramFolderOverride(dir.Path());
    MakeProgramFolder(dir);
  }
  void TearDown() override {
    if (window) window->close();
    window.reset();
    platform::SetProgramFolderOverride("");
    formstest::ClearDictionary();
  }

  TFormMain& Start(MainServices services = {}, std::string location = "") {
    window = std::make_unique<TFormMain>(
        std::make_unique<MainDatabase>(location.empty() ? dir.File("Ruvelo.gdb") : location),
        std::move(services));
    gui::Guarded([&] { window->FormCreate(); });
    window->resize(900, 500);
    window->show();
    return *window;
  }
  std::string FileText(const std::string& name) {
    std::string text;
    platform::ReadFileBytes(dir.File(name), text);
    return text;
  }
  std::vector<std::string> Section(const std::string& file, const std::string& section) {
    std::vector<std::string> lines;
    CfgLoadSection(dir.File(file), section, &lines);
    return lines;
  }
  void Close() {
    window->close();
    window.reset();
  }
};

// ------------------------------------------------------------------------------ export

TEST_F(MainCommandsTest, ExportPairsFieldsWithColumnsByNameForMarkedAndAllRows) {
  TFormMain& w = Start();
  // Fields by column position: OBJECT 0, OPERATOR 1, NUMBER 2, TYPEDEVICE 4 (RECORD is
  // unticked, KODOPERA, DATA and EDIT are hidden); the query lists them in file order.
  const std::string head = "Объект\tОператор\tНомер\tПрибор\r\n";
  const std::string row1 = "мост\tИванов\t1\tNR-58\r\n";
  const std::string row2 = "rail\tPetrov\t2\tNR-58\r\n";
  const std::string row3 = "pipe\tSidorov\t70000\tNR-58\r\n";
  const struct {
    std::vector<int> marked;  // rows marked with Ctrl, in this order
    std::string chosen;       // the save dialog's name (in the test folder)
    int filterIndex;
    std::string written;      // the file written
    std::string text;
  } cases[] = {
      {{}, "all", 2, "all.txt", head + row1 + row2 + row3},
      {{2, 0}, "marked", 1, "marked.xls", head + row1 + row3},
      {{}, "name.csv", 2, "name.csv", head + row1 + row2 + row3},
      {{}, "any", 3, "any", head + row1 + row2 + row3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    w.DBGrid->clearSelection();
    for (int row : c.marked)
      w.DBGrid->selectionModel()->select(w.DBGrid->Model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompts->fileChoice = gui::FileChoice{dir.File(c.chosen), c.filterIndex};
    w.Item("NSaveExcel")->trigger();
    const gui::FileDialogRequest& request = prompts->fileRequests.back();
    EXPECT_EQ(request.filter,
              "Файлы Excel (*.xls)|*.xls|Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*");
    EXPECT_TRUE(request.confirmOverwrite);
    EXPECT_EQ(FileText(c.written), c.text);  // UTF-8, no byte-order mark
  }
  // "marked" over the existing marked.xls, the extension added after the dialog: asked
  // first; No leaves the file as it was, Yes replaces it.
  EXPECT_TRUE(prompts->questions.empty());
  ASSERT_TRUE(platform::WriteFileAtomic(dir.File("marked.xls"), "old"));
  prompts->fileChoice = gui::FileChoice{dir.File("marked"), 1};
  ASSERT_TRUE(formstest::Activate(w));
  for (bool yes : {false, true}) {
    prompts->answerYes = yes;
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(prompts->questions.size(), yes ? 2u : 1u);
    EXPECT_NE(prompts->questions.back().find(dir.File("marked.xls") + "\nФайл уже существует"),
              std::string::npos);
    EXPECT_EQ(FileText("marked.xls") == "old", !yes);
  }
  // A dot in the folder's name does not count as the file's extension.
  EXPECT_EQ(ChosenFileName("/tmp/a.b/out", ExportFilter(), 1), "/tmp/a.b/out.xls");
  prompts->fileChoice.reset();
  const std::size_t requests = prompts->fileRequests.size();
  w.Item("NSaveExcel")->trigger();  // cancelled: nothing written, no box
  EXPECT_EQ(prompts->fileRequests.size(), requests + 1);
  EXPECT_TRUE(prompts->boxes.empty());
}

// A NULL is exported as the grid shows it, blank, whatever the column's kind: whole numbers
// of every size, floats, dates, time stamps and texts; the values beside them as they were,
// a 0 of each kind of number "0" as the grid shows it.
TEST_F(MainCommandsTest, ANullIsExportedBlankAsTheGridShowsIt) {
  {
    records::DatabaseConnection connection;
    std::string error;
    ASSERT_TRUE(connection.Open(dir.File("Ruvelo.gdb"), kUser, kPassword, &error)) << error;
    for (const char* statement :
         {"ALTER TABLE KIND_A ADD REAL_V DOUBLE PRECISION, ADD SMALL_V SMALLINT, ADD BIG_V "
          "BIGINT, ADD DAY_V DATE, ADD STAMP_V TIMESTAMP",
          "UPDATE KIND_A SET REAL_V = 1.5, SMALL_V = 7, BIG_V = 5000000000, DAY_V = "
          "'2024-03-05', STAMP_V = '2024-03-05 10:20:30' WHERE NUMBER = 1",
          "UPDATE KIND_A SET RECORD = NULL, OPERATOR = NULL WHERE NUMBER = 2",
          "UPDATE KIND_A SET RECORD = 0, REAL_V = 0, SMALL_V = 0, BIG_V = 0 WHERE NUMBER = "
          "70000"}) {
      QSqlQuery q(connection.Db());
      ASSERT_TRUE(q.exec(statement)) << statement << ": " << q.lastError().text().toStdString();
    }
    connection.Close();
  }
  // The first kind with RECORD ticked and the new columns after its hidden ones.
  std::vector<FieldLine> fields(std::begin(kKindA), std::end(kKindA));
  fields[2].checked = 1;
  for (FieldLine extra : {FieldLine{"REAL_V", "Дробное", 1, 1, 1, 8, 50},
                          FieldLine{"SMALL_V", "Малое", 1, 1, 1, 9, 50},
                          FieldLine{"BIG_V", "Большое", 1, 1, 1, 10, 50},
                          FieldLine{"DAY_V", "День", 3, 1, 1, 11, 50},
                          FieldLine{"STAMP_V", "Время", 3, 1, 1, 12, 50}})
    fields.push_back(extra);
  std::vector<std::string> tables = {"[Tables]", "\"TablesCount\"=\"1\"", ""};
  AddKind(tables, 1, "KIND_A", 259, fields.data(), int(fields.size()));
  ASSERT_TRUE(CfgWriteLines(dir.File("Tables.cfg"), tables));

  TFormMain& w = Start();
  // The grid shows every NULL of record 2 blank.
  RecordModel& model = *w.DBGrid->Model();
  ASSERT_EQ(model.rowCount(), 3);
  ASSERT_EQ(model.NumberAt(1), 2);
  for (const char* column :
       {"RECORD", "OPERATOR", "REAL_V", "SMALL_V", "BIG_V", "DAY_V", "STAMP_V"}) {
    const QVariant shown = model.index(1, model.ColumnOf(column)).data();
    EXPECT_TRUE(shown.isNull() || shown.toString().isEmpty())
        << column << ": " << shown.toString().toStdString();
  }
  // ... and every 0 of record 70000 as "0".
  ASSERT_EQ(model.NumberAt(2), 70000);
  for (const char* column : {"RECORD", "REAL_V", "SMALL_V", "BIG_V"})
    EXPECT_EQ(model.index(2, model.ColumnOf(column)).data().toString().toStdString(), "0")
        << column;
  prompts->fileChoice = gui::FileChoice{dir.File("nulls.txt"), 2};
  ASSERT_TRUE(formstest::Activate(w));
  QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(FileText("nulls.txt"),
            "Объект\tОператор\tНомер\tЗапись\tПрибор\tДробное\tМалое\tБольшое\tДень\tВремя\r\n"
            "мост\tИванов\t1\t101\tNR-58\t1.5\t7\t5000000000\t05.03.2024\t05.03.2024\r\n"
            "rail\t\t2\t\tNR-58\t\t\t\t\t\r\n"
            "pipe\tSidorov\t70000\t0\tNR-58\t0\t0\t0\t\t\r\n");
  EXPECT_TRUE(prompts->boxes.empty());
}

// ----------------------------------------------------------------------- button sizes

TEST_F(MainCommandsTest, ButtonSizesTickTheirItemAndSizeTheBarsWithTheirImageSet) {
  ASSERT_TRUE(CfgWriteLines(dir.File("Interface.cfg"),
                            {"[Interface]", "\"SizeButtons\"=\"7\"", ""}));
  TFormMain& w = Start();
  // A stored size outside 0-2 counts as 0.
  EXPECT_EQ(w.UiState.Interface.ButtonSize, 0);
  EXPECT_TRUE(w.Item("NSizeButtonHigh")->isChecked());
  const struct {
    const char* item;
    int size, button, bar;
  } cases[] = {{"NSizeButtonLow", 1, 25, 29},
               {"NSizeButtonHigh", 0, 48, 52},
               {"NSizeButtonModern", 2, 48, 52}};
  std::map<std::string, QImage> pictures;  // the help button's picture of each set
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    if (c.size == 2)
      w.SetButtonSize(2);  // the item is hidden
    else
      w.Item(c.item)->trigger();
    EXPECT_EQ(w.UiState.Interface.ButtonSize, c.size);
    for (const char* item : {"NSizeButtonLow", "NSizeButtonHigh", "NSizeButtonModern"})
      EXPECT_EQ(w.Item(item)->isChecked(), std::string(item) == c.item) << item;
    for (QToolBar* bar : {w.ToolBarMain, w.ToolBarDocum}) {
      EXPECT_EQ(bar->height(), c.bar);
      for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        if (!b->objectName().startsWith("ToolButton")) continue;
        EXPECT_EQ(b->height(), c.button);
        // Every button has its own picture in every set.
        const QString file = QString(":/icons/") + ButtonSizeOf(c.size).imageSet + "/" +
                             b->property("picture").toString() + ".png";
        EXPECT_FALSE(QImage(file).isNull()) << b->objectName().toStdString();
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
      }
    }
    pictures[c.item] = w.findChild<QToolButton*>("ToolButtonHelp")->icon().pixmap(40).toImage();
  }
  EXPECT_NE(pictures["NSizeButtonHigh"], pictures["NSizeButtonModern"]);
  Close();
  std::vector<std::string> ui = Section("Interface.cfg", "Interface");
  EXPECT_EQ(CfgGetInt(&ui, "SizeButtons"), 2);
}

// ------------------------------------------------------------- widths and pane width

TEST_F(MainCommandsTest, HiddenColumnsAndTheHiddenPaneKeepTheirWidths) {
  ASSERT_TRUE(CfgWriteLines(dir.File("Interface.cfg"),
                            {"[Interface]", "\"WidthDocum\"=\"321\"", "\"ViewDocum\"=\"0\"", ""}));
  TFormMain& w = Start();
  ASSERT_TRUE(w.PanelDocum->isHidden());
  // OPERATOR is shown, resized, then unticked: it keeps the width it had.
  RecordGridView* grid = w.DBGrid;
  grid->horizontalHeader()->resizeSection(grid->Model()->ColumnOf("OPERATOR"), 123);
  QAction* item = w.NView->findChild<QAction*>("Item3");
  ASSERT_NE(item, nullptr);
  item->trigger();
  w.CBType->setCurrentIndex(1);  // a kind change writes the widths too
  w.CBTypeChange();
  Close();
  const struct {
    int field;
    int width, checked;
  } cases[] = {{3, 66, 0}, {4, 123, 0}, {6, 77, -1}, {7, 55, -1}, {8, 44, -1}};
  for (const auto& c : cases) {
    std::vector<std::string> section =
        Section("Tables.cfg", "Tables\\Table1\\Field" + std::to_string(c.field));
    EXPECT_EQ(CfgGetInt(&section, "Width"), c.width) << c.field;
    if (c.checked >= 0) {
      EXPECT_EQ(CfgGetInt(&section, "Checked"), c.checked) << c.field;
    }
  }
  std::vector<std::string> ui = Section("Interface.cfg", "Interface");
  EXPECT_EQ(CfgGetInt(&ui, "WidthDocum"), 321);
}

// ------------------------------------------------------------------- other mends

TEST_F(MainCommandsTest, SavingARecordToAFileAsksBeforeReplacingOne) {
  TFormMain& w = Start();
  prompts->fileChoice = gui::FileChoice{dir.File("record.bin"), 1};
  w.Item("NSaveFile")->trigger();
  ASSERT_FALSE(prompts->fileRequests.empty());
  EXPECT_TRUE(prompts->fileRequests.back().confirmOverwrite);
  EXPECT_EQ(FileText("record.bin"), std::string(24, 'b'));
}

TEST_F(MainCommandsTest, AServerDatabaseSaysWhyBackupIsOff) {
  TFormMain& w = Start({}, "localhost:/nowhere/Ruvelo.gdb");
  for (const char* name : {"NBackUp", "NRestore", "NUnBackUp", "NBackUpNastr"}) {
    EXPECT_FALSE(w.Item(name)->isEnabled()) << name;
    EXPECT_EQ(w.Item(name)->statusTip().toStdString(),
              "Резервное копирование доступно только для базы данных на этом компьютере");
  }
}

// A restore is undone from the menu, and the same undo copy put back again; a backup then
// offers no undo.
TEST_F(MainCommandsTest, ARestoreIsUndoneFromTheMenuUntilABackup) {
  const std::string backup = dir.File("Archiv_2024_01_01.gbk");
  ASSERT_TRUE(platform::CopyFileAtomic(dir.File("Ruvelo.gdb"), backup));
  TFormMain& w = Start();
  // What the database holds since the backup: a table of its own.
  const auto tables = [this] {
    records::DatabaseConnection db;
    std::string error, names;
    EXPECT_TRUE(db.Open(dir.File("Ruvelo.gdb"), kUser, kPassword, &error)) << error;
    QSqlQuery q(db.Db());
    EXPECT_TRUE(q.exec("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                       "RDB$RELATION_NAME STARTING WITH 'SINCE_' ORDER BY 1"));
    while (q.next()) names += q.value(0).toString().toStdString() + " ";
    return names;
  };
  const auto add = [this](const char* table) {
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(dir.File("Ruvelo.gdb"), kUser, kPassword, &error)) << error;
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec(QString("CREATE TABLE %1 (X INTEGER)").arg(table)))
        << q.lastError().text().toStdString();
  };
  QAction* undo = w.Item("NUnBackUp");
  EXPECT_FALSE(undo->isVisible());
  add("SINCE_BACKUP");
  ASSERT_EQ(tables(), "SINCE_BACKUP ");

  MessageLog messages;
  prompts->fileChoice = gui::FileChoice{backup, 1};
  formstest::ChooseMenuItem(w, "NRestore");
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Восстановление из резервной копии завершено УСПЕШНО"});
  EXPECT_EQ(tables(), "");
  EXPECT_TRUE(undo->isVisible());
  EXPECT_TRUE(undo->isEnabled());
  formstest::ChooseMenuItem(w, "NUnBackUp");
  EXPECT_EQ(tables(), "SINCE_BACKUP ");
  // The undo stays offered: the same copy goes back again over what came since.
  add("SINCE_UNDO");
  ASSERT_EQ(tables(), "SINCE_BACKUP SINCE_UNDO ");
  EXPECT_TRUE(undo->isVisible());
  EXPECT_TRUE(undo->isEnabled());
  formstest::ChooseMenuItem(w, "NUnBackUp");
  EXPECT_EQ(tables(), "SINCE_BACKUP ");
  EXPECT_EQ(messages.texts.size(), 1u) << "the undo says nothing";

  formstest::ChooseMenuItem(w, "NBackUp");
  EXPECT_FALSE(undo->isVisible());
  EXPECT_EQ(tables(), "SINCE_BACKUP ");
}

// A restore that meets a full disk (here a limit of the file size the test sets while the
// command runs) says why in the operator's language.
TEST_F(MainCommandsTest, ARestoreOnAFullDiskSaysWhyInTheOperatorsLanguage) {
  const struct {
    int language;
    const char* bad;
    const char* cannotWrite;
  } cases[] = {
      {1, "Восстановление из резервной копии завершено ПЛОХО, с кодом ошибки: ",
       "\nНе удалось записать файл "},
      {2, "Restore from the backup copy FAILED, error code: ", "\nCould not write the file "},
  };
  const std::string dist = KL_TEST_SOURCE_DIR "/../../dist/";
  const std::string backup = dir.File("Archiv_2024_01_01.gbk");
  ASSERT_TRUE(platform::CopyFileAtomic(dir.File("Ruvelo.gdb"), backup));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    formstest::UseShippedLanguages(dist, dir.Path(), c.language);
    TFormMain& w = Start();
    MessageLog messages;  // the program's message boxes
    prompts->fileChoice = gui::FileChoice{backup, 1};
    {
      const FileSizeLimit full(4096);  // far below the size of a database
      ASSERT_TRUE(full.Set());
      formstest::ChooseMenuItem(w, "NRestore");
    }
    ASSERT_EQ(messages.texts.size(), 1u);
    const std::string& text = messages.texts[0];
    EXPECT_EQ(text.rfind(c.bad, 0), 0u) << text;
    EXPECT_NE(text.find(c.cannotWrite + dir.File("Ruvelo.")), std::string::npos) << text;
    Close();
  }
}

// A backup that meets a full disk says why in the operator's language: the box names the
// copy it could not write and the system's reason; no copy is left.
TEST_F(MainCommandsTest, ABackupOnAFullDiskSaysWhyInTheOperatorsLanguage) {
  const struct {
    int language;
    const char* failed;
  } cases[] = {
      {1, "Не удалось создать резервную копию базы данных\nНе удалось записать файл "},
      {2, "Could not create a backup copy of the database\nCould not write the file "},
  };
  const std::string dist = KL_TEST_SOURCE_DIR "/../../dist/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    formstest::UseShippedLanguages(dist, dir.Path(), c.language);
    TFormMain& w = Start();
    // Another attachment keeps the engine's shared files, which the database's reopening
    // after the copy would make anew, as they are.
    records::DatabaseConnection other;
    std::string error;
    ASSERT_TRUE(other.Open(dir.File("Ruvelo.gdb"), kUser, kPassword, &error)) << error;
    MessageLog messages;  // the program's message boxes
    {
      const FileSizeLimit full(64 * 1024);  // far below the size of a database
      ASSERT_TRUE(full.Set());
      formstest::ChooseMenuItem(w, "NBackUp");
    }
    other.Close();
    ASSERT_EQ(messages.texts.size(), 1u);
    const std::string& text = messages.texts[0];
    EXPECT_EQ(text.rfind(c.failed + dir.File("Archiv_"), 0), 0u) << text;
    const std::size_t named = std::strlen(c.failed);
    const std::size_t end = text.find(".gbk: ", named);
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_EQ(text.substr(end + 6), std::strerror(EFBIG)) << text;
    const std::string copy = text.substr(named, end + 4 - named);
    EXPECT_FALSE(std::filesystem::exists(copy)) << copy << " was left";
    Close();
  }
}

TEST_F(MainCommandsTest, TheCatalogsFailureReachesTheTrace) {
  TFormMain& w = Start();
  w.Database().Close();
  w.Database().Catalog().ListUserTables();
  EXPECT_NE(w.TraceText().find("Cannot send query to DataBase. Please restart application"),
            std::string::npos);
}

// --------------------------------------------------------------------- help boxes

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
  bool answer = true;
 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(MainCommandsTest, HelpOpensTheHelpFileOnlyInRussianWhenItIsThere) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  TFormMain& w = Start();
  const struct {
    int language;
    bool file;
    bool opened;
  } cases[] = {{1, true, true}, {1, false, false}, {2, true, false}, {3, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + (c.file ? " with file" : " without file"));
    if (c.file)
      platform::WriteFileAtomic(dir.File("LodexHelp.chm"), "help");
    else
      std::remove(dir.File("LodexHelp.chm").c_str());
    SetCurrentLanguage(c.language);
    catcher.urls.clear();
    prompts->boxes.clear();
    w.Item("NHelpProg")->trigger();
    EXPECT_EQ(catcher.urls.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), dir.File("LodexHelp.chm"));
      continue;
    }
    ASSERT_EQ(prompts->boxes.size(), 1u);
    const std::string& text = prompts->boxes[0].text;
    EXPECT_EQ(text.rfind("KorvanLodex - предназначен для приема", 0), 0u) << text;
    for (const char* credit : {"FreeImage", "libharu", "pugixml", "Qt", "Firebird"})
      EXPECT_NE(text.find(credit), std::string::npos) << credit;
  }
  QDesktopServices::unsetUrlHandler("file");
  SetCurrentLanguage(1);
  prompts->boxes.clear();
  w.Item("NAbout")->trigger();
  w.Item("NHelpAutor")->trigger();
  ASSERT_EQ(prompts->boxes.size(), 2u);
  EXPECT_NE(prompts->boxes[0].text.find("Версия - 1.94 ("), std::string::npos);
  EXPECT_EQ(prompts->boxes[1].text.rfind("KorvanLodex\n\n", 0), 0u);
  EXPECT_NE(VersionText("Oct 25 2019", "12:16:19").find("Версия - 1.94 (25 Oct 2019 12:16)\n"),
            std::string::npos);
  // This build's stamps have the compiler's shapes.
  EXPECT_EQ(BuildDate().size(), 11u);
  EXPECT_EQ(BuildTime().size(), 8u);
}

// -------------------------------------------------------- viewer and settings pages

TEST_F(MainCommandsTest, RecordCommandsSendTheCurrentRowAndHiddenHelpItemsTheirCodes) {
  struct Sent {
    qint64 number;
    QByteArray data, edit;
    std::string device;
    bool useTemplate;
    int code;
  };
  std::vector<Sent> sent;
  std::vector<int> bare;
  MainServices services;
  services.SendStoredRecord = [&](const QSqlRecord& row, bool useTemplate, std::uint8_t code) {
    sent.push_back({row.value("Number").toLongLong(), row.value("Data").toByteArray(),
                    row.value("Edit").toByteArray(),
                    row.value("TypeDevice").toString().trimmed().toStdString(), useTemplate,
                    code});
  };
  services.SendBareCommand = [&](std::uint8_t code) { bare.push_back(code); };
  TFormMain& w = Start(std::move(services));
  w.DBGrid->GoToRow(2);
  const struct {
    const char* item;
    bool useTemplate;
    int code;
  } cases[] = {{"NReadDoc", true, 1}, {"NReadZap", false, 1}, {"NDocumPreView", true, 6},
               {"NDocumPrint", true, 5}};
  for (const auto& c : cases) w.Item(c.item)->trigger();
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].item);
    EXPECT_EQ(sent[i].number, 70000);
    EXPECT_EQ(sent[i].data, QByteArray(24, char('a' + 70000 % 20)));
    EXPECT_EQ(sent[i].edit, QByteArray("ed"));
    EXPECT_EQ(sent[i].device, "NR-58");
    EXPECT_EQ(sent[i].useTemplate, cases[i].useTemplate);
    EXPECT_EQ(sent[i].code, cases[i].code);
  }
  for (const char* item : {"NObnova", "NReklama", "NOpenKLF", "NCloseKLF"})
    w.Item(item)->trigger();
  EXPECT_EQ(bare, (std::vector<int>{8, 10, 15, 7}));

  // The document pane's preview and print buttons, clicked: their menu items are hidden.
  sent.clear();
  w.PanelDocum->show();
  w.SplitterMain->setSizes({300, 600});
  QCoreApplication::processEvents();
  for (const char* name : {"ToolButtonPreView", "ToolButtonPrint"}) {
    auto* button = w.ToolBarDocum->findChild<QToolButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisible()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 6);
  EXPECT_EQ(sent[1].code, 5);
  EXPECT_EQ(sent[1].number, 70000);
}

// The settings pages opened with their tool buttons on the shown main window: the
// selection page at the screen's corner, the others over the middle of the main window,
// also after the selection page was used.
TEST_F(MainCommandsTest, SettingsPagesOpenOverTheMainWindowAfterTheSelectionPage) {
  TFormMain& w = Start();
  w.move(200, 150);
  QCoreApplication::processEvents();
  const QPoint screenCorner = w.screen()->availableGeometry().topLeft();
  const struct {
    const char* button;
    bool atCorner;
  } opened[] = {{"ToolButtonSortir", false},
                {"ToolButtonVibor", true},
                {"ToolButtonSortir", false},
                {"ToolButtonSearch", false}};
  for (const auto& o : opened) {
    SCOPED_TRACE(o.button);
    auto* button = w.findChild<QToolButton*>(o.button);
    ASSERT_NE(button, nullptr);
    QRect frame;
    formstest::WhenOpen(*w.FormNastr, [&] {
      frame = w.FormNastr->frameGeometry();
      QTest::mouseClick(w.FormNastr->ButtonCansel, Qt::LeftButton);
    }, "the settings window");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_FALSE(frame.isNull()) << "the page did not open";
    if (o.atCorner) {
      EXPECT_EQ(frame.topLeft(), screenCorner);
    } else {
      const QPoint off = frame.center() - w.frameGeometry().center();
      EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
    }
  }
}

// The company page: Cancel changes nothing, OK takes the edits and rewrites
// "Interface.cfg"; the operators page waits for the operator login.
TEST_F(MainCommandsTest, CompanyPageAppliesOnlyOk) {
  TFormMain& w = Start();
  EXPECT_FALSE(w.Item("NOpers")->isEnabled());
  w.UiState.Interface.Firma = "Old";
  const std::string before = FileText("Interface.cfg");
  auto answer = [&](bool ok, const char* firma, const char* subFirma) {
    formstest::WhenOpen(*w.FormNastr, [&w, ok, firma, subFirma] {
      w.FormNastr->EditZavod->setText(QString::fromUtf8(firma));
      w.FormNastr->EditSubZavod->setText(QString::fromUtf8(subFirma));
      QTest::mouseClick(ok ? w.FormNastr->ButtonOK : w.FormNastr->ButtonCansel, Qt::LeftButton);
    }, "the company page");
    formstest::ChooseMenuItem(w, "NZavod");
  };
  // Whether the parameters are changed is no longer said once the command has ended.
  answer(false, "Завод", "Цех 2");
  EXPECT_EQ(w.StatusText(0).toStdString(), "");
  EXPECT_EQ(w.UiState.Interface.Firma, "Old");
  EXPECT_EQ(FileText("Interface.cfg"), before);
  answer(true, "Завод", "Цех 2");
  EXPECT_EQ(w.StatusText(0).toStdString(), "");
  std::vector<std::string> ui = Section("Interface.cfg", "Interface");
  EXPECT_EQ(CfgGetString(&ui, "Firma"), "Завод");
  EXPECT_EQ(CfgGetString(&ui, "SubFirma"), "Цех 2");
}

// Pictures for a look by eye (run by hand on a display with KL_SHOTS_DIR set): the window
// at each button size, the version and the program information boxes.
TEST_F(MainCommandsTest, DISABLED_Screenshots) {
  const char* shots = std::getenv("KL_SHOTS_DIR");
  ASSERT_NE(shots, nullptr);
  TFormMain& w = Start();
  w.resize(1000, 400);
  for (int size : {0, 1, 2}) {
    w.SetButtonSize(size);
    formstest::WaitFor([] { return false; }, 300);
    w.grab().save(QString(shots) + "/buttons" + QString::number(size) + ".png");
  }
  const std::pair<const char*, std::string> boxes[] = {
      {"version", VersionText(BuildDate(), BuildTime())}, {"help", ProgramInformationText()}};
  for (const auto& [name, text] : boxes) {
    QMessageBox box(QMessageBox::Information, TFormMain::kAppCaption, QString::fromStdString(text),
                    QMessageBox::Ok, &w);
    box.show();
    formstest::WaitFor([] { return false; }, 300);
    box.grab().save(QString(shots) + "/" + name + ".png");
  }
}

// ------------------------------------------------------------------------ signals

// The main program as a process of its own (main_signal_child: the program's start with
// a program folder of the test's), its embedded database attached: a shutdown signal sent
// to the process with a settings page or a box of the start open ends it the normal way,
// with the database closed and sound; the configuration is written for the window that
// was shown, and the window that a box of the start kept from the screen is never shown
// and leaves no place of its own for the next start. (The built program itself, idle and
// during an import run: program_signal_tests.)
TEST(MainWindowSignals, ASignalClosesWhatIsOpenAndEndsTheProgramTheNormalWay) {
  const std::string child = std::string(KL_TEST_BINARY_DIR) + "/main_signal_child";
  const struct {
    int signal;
    const char* open;
  } cases[] = {{SIGTERM, "settings"}, {SIGTERM, "box"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + " " + c.open);
    TempDir dir, runtime;
    MakeProgramFolder(dir);
    ASSERT_TRUE(CfgWriteLines(dir.File("Database.cfg"),
                              {"[Database]", "\"Path\"=\"Ruvelo.gdb\"", ""}));
    // Without a backup schedule the first start shows no box; the case "box" keeps the
    // default schedule and its box.
    if (std::string(c.open) != "box") {
      ASSERT_TRUE(CfgWriteLines(dir.File("Interface.cfg"),
                                {"[Interface]", "\"PeriodBackUp\"=\"0\"",
                                 "\"PeriodBackUpBegin\"=\"-1\"", ""}));
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
          std::string(*e).rfind("FIREBIRD_LOCK=", 0) != 0)
        env.emplace_back(*e);
    env.push_back("XDG_RUNTIME_DIR=" + runtime.Path());
    // The engine's lock files of its own: other programs' locks do not hold it up.
    env.push_back("FIREBIRD_LOCK=" + runtime.Path());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = child, folder = dir.Path(), open = c.open;
    char* argv[] = {program.data(), folder.data(), open.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // The first start of a loaded machine can take most of a minute.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!platform::FileExists(dir.File("ready")) && std::chrono::steady_clock::now() < end &&
           waitpid(pid, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!platform::FileExists(dir.File("ready"))) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the window did not open";
    }
    ::kill(pid, c.signal);
    // A hang lasts for ever; a sound close takes well under a second, and much longer on a
    // loaded machine.
    end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the program did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> ui;
    CfgLoadSection(dir.File("Interface.cfg"), "Interface", &ui);
    if (std::string(c.open) == "box") {
      EXPECT_EQ(CfgGetString(&ui, "Left"), "") << "the place of a window never shown";
      EXPECT_EQ(CfgGetString(&ui, "Top"), "") << "the place of a window never shown";
    } else {
      EXPECT_GT(CfgGetInt(&ui, "Width"), 0) << "the window's layout written on closing";
    }
    records::DatabaseConnection connection;
    std::string error;
    ASSERT_TRUE(connection.Open(dir.File("Ruvelo.gdb"), kUser, kPassword, &error)) << error;
    QSqlQuery count(connection.Db());
    ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM KIND_A") && count.next());
    EXPECT_EQ(count.value(0).toInt(), 3);
  }
}

// What gfix finds validating the database file: its words, empty for a sound file.
std::string ValidationFindings(const std::string& database) {
  const std::string out = database + ".validation";
  std::string command = "gfix -v -full -user SYSDBA -password tulipgate '" + database + "' > '" +
                        out + "' 2>&1";
  const int status = std::system(command.c_str());
  std::string text;
  platform::ReadFileBytes(out, text);
  if (status != 0 && text.empty()) text = "gfix failed: " + std::to_string(status);
  return text;
}

// Every row of a large kind marked with Ctrl+A, F8 and "Да": the status bar counts the
// records as the delete goes, and a shutdown signal meanwhile, long before the delete's
// commit, ends the program the normal way soon, every record kept, the database sound (the
// program's start in a child, the signal sent with kill()).
TEST(MainWindowSignals, ASignalDuringTheDeleteOfMarkedRowsEndsItAllOrNone) {
  constexpr int kRows = 30000;  // a delete that lasts while the signal comes
  TempDir dir;
  MakeProgramFolder(dir);
  const std::string db = dir.File("Ruvelo.gdb");
  {
    records::DatabaseConnection connection;
    std::string error;
    ASSERT_TRUE(connection.Open(db, kUser, kPassword, &error)) << error;
    QSqlQuery q(connection.Db());
    ASSERT_TRUE(q.exec(QString(
        "EXECUTE BLOCK AS DECLARE N INTEGER = 100; BEGIN WHILE (N < %1) DO BEGIN "
        "INSERT INTO KIND_A (NUMBER, OBJECT, RECORD, OPERATOR, TYPEDEVICE, DATA) VALUES "
        "(:N, 'o' || MOD(:N, 7), :N, 'op', 'NR-58', 'data'); N = N + 1; END END")
                           .arg(100 + kRows - 3)))
        << q.lastError().text().toStdString();
  }
  ASSERT_TRUE(CfgWriteLines(dir.File("Database.cfg"), {"[Database]", "\"Path\"=\"Ruvelo.gdb\"", ""}));
  ASSERT_TRUE(CfgWriteLines(dir.File("Interface.cfg"),
                            {"[Interface]", "\"PeriodBackUp\"=\"0\"", "\"PeriodBackUpBegin\"=\"-1\"",
                             ""}));
  RunningProgram program({std::string(KL_TEST_BINARY_DIR) + "/main_signal_child", dir.Path(),
                          "delete"},
                         true);
  ASSERT_TRUE(program.Started());
  // The first start of a loaded machine can take most of a minute.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!platform::FileExists(dir.File("ready")) && std::chrono::steady_clock::now() < end &&
         program.Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(platform::FileExists(dir.File("ready"))) << "the delete told nothing of its progress";
  program.Signal(SIGTERM);
  // The delete stops at its next record and the engine undoes what it did: the end comes
  // well before a delete run to its end would, however loaded the machine.
  const auto signalled = std::chrono::steady_clock::now();
  const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << "the program did not end within a minute";
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  {
    records::DatabaseConnection connection;
    std::string error;
    ASSERT_TRUE(connection.Open(db, kUser, kPassword, &error)) << error;
    QSqlQuery count(connection.Db());
    ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM KIND_A") && count.next());
    // The signal came soon after the delete began, long before its commit: none is deleted.
    EXPECT_EQ(count.value(0).toInt(), kRows) << "records deleted";
  }
  EXPECT_EQ(ValidationFindings(db), "");
}

}  // namespace

#include "main_commands_tests.moc"
