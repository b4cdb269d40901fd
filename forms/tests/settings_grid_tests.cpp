// The settings window driving the main grid: sort, selection and search on a database of
// 2,000 records of two kinds, checked against a query of its own with bound values.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QListWidget>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>

#include "config/CfgFile.h"
#include "config/FormsConfig.h"
#include "forms/FormMain.h"
#include "forms/FormNastr.h"
#include "forms/GridModel.h"
#include "forms/RecordGrid.h"
#include "gui/Application.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"

using namespace forms;

namespace {

const char* kUser = "SYSDBA";
const char* kPassword = "tulipgate";

// Builds one field section for the table config and appends it to lines, followed by any extras
// and a blank separator line. The Index value is the field number minus one, so field 1 gets Index
// 0. Every field is written visible and checked with width 80.
void AddField(std::vector<std::string>& lines, int table, int n, const char* name,
              const char* title, int type, std::vector<std::string> extras = {}) {
  const std::string section = "[Tables\\Table" + std::to_string(table) + "\\Field" + std::to_string(n) + "]";
  for (const std::string& line :
       {section, std::string("\"FieldName\"=\"") + name + "\"",
        std::string("\"Title\"=\"") + title + "\"", "\"TypeField\"=\"" + std::to_string(type) + "\"",
        std::string("\"Visible\"=\"1\""), std::string("\"Checked\"=\"1\""),
        std::string("\"Width\"=\"80\""), "\"Index\"=\"" + std::to_string(n - 1) + "\""})
    lines.push_back(line);
  lines.insert(lines.end(), extras.begin(), extras.end());
  lines.push_back("");
}

class SettingsGridTest : public ::testing::Test {
 protected:
  TempDir dir;
  formstest::ScopedPrompts prompts;
  std::string dbPath;
  std::unique_ptr<TFormMain> window;
  // Indexed by n % 3 when rows are inserted, so n = 1, 4, 7 and so on get "rail", which is the
  // value the selection below keeps.
  const char* kObjects[3] = {"bridge", "rail", "pipe"};

  // Writes a two-table config (PROT and REP) into the temporary folder, creates and upgrades the
  // database from it, and then fills each table with 1000 rows.
  void SetUp() override {
    formstest::ClearDictionary();
    // Points the program folder at the temporary directory so the window reads the config files
    // written here; TearDown clears the override.
    platform::SetProgramFolderOverride(dir.Path());
    std::vector<std::string> t = {"[Tables]", "\"TablesCount\"=\"2\"", "",
                                  "[Tables\\Table1]", "\"TableName\"=\"PROT\"",
                                  "\"TableTitle\"=\"Протоколы\"", "\"KodType\"=\"259\"",
                                  "\"TypeVisible\"=\"1\"", "\"FieldsCount\"=\"5\"", ""};
    AddField(t, 1, 1, "NUMBER", "Номер", 1);
    AddField(t, 1, 2, "DATEFORM", "Дата", 3,
             {"\"MinValue\"=\"01.01.2000\"", "\"MaxValue\"=\"31.12.2099\""});
    AddField(t, 1, 3, "OBJECT", "Объект", 10 | (20 << 4),
             {"\"Enum1\"=\"bridge\"", "\"Enum2\"=\"rail\"", "\"Enum3\"=\"pipe\""});
    AddField(t, 1, 4, "RECORD", "Запись", 1);
    AddField(t, 1, 5, "DATA", "Данные", 11);
    for (const char* line : {"[Tables\\Table2]", "\"TableName\"=\"REP\"", "\"TableTitle\"=\"Отчеты\"",
                             "\"KodType\"=\"4\"", "\"TypeVisible\"=\"1\"", "\"FieldsCount\"=\"3\"", ""})
      t.push_back(line);
    AddField(t, 2, 1, "NUMBER", "Номер", 1);
    AddField(t, 2, 2, "DATEFORM", "Дата", 3);
    AddField(t, 2, 3, "DATA", "Данные", 11);
    ASSERT_TRUE(CfgWriteLines(dir.File("Tables.cfg"), t));
    ASSERT_TRUE(WriteFormsConfig(dir.File("Forms.cfg"), dir.File("Tables.cfg")));
    dbPath = dir.File("Ruvelo.gdb");
    std::string error;
    ASSERT_TRUE(records::CreateDatabaseFile(dbPath, kUser, kPassword, &error)) << error;
    ASSERT_TRUE(records::UpgradeDatabaseSchema(dir.File("Tables.cfg"), dbPath, kUser, kPassword));
    records::DatabaseConnection db;
    ASSERT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
    // Wraps all 2000 inserts in one transaction, committed only after both tables are filled.
    db.Db().transaction();
    for (const char* table : {"PROT", "REP"}) {
      QSqlQuery q(db.Db());
      const bool prot = std::string(table) == "PROT";
      q.prepare(prot ? "INSERT INTO PROT (NUMBER, DATEFORM, OBJECT, RECORD, DATA) VALUES (?, ?, ?, ?, ?)"
                     : "INSERT INTO REP (NUMBER, DATEFORM, DATA) VALUES (?, ?, ?)");
      // Each row rebinds its values positionally on the same prepared query. For n = 10, the date
      // is 2024-01-01 plus (370 % 300) = 70 days, which is 11 Mar 2024. The object is kObjects[1],
      // "rail", and RECORD is 79190 % 2000 = 1190. That row therefore passes both the selection
      // and the search.
      for (int n = 1; n <= 1000; ++n) {
        q.addBindValue(n);
        q.addBindValue(QDate(2024, 1, 1).addDays((n * 37) % 300));
        if (prot) {
          q.addBindValue(QString(kObjects[n % 3]));
          // 7919 shares no factor with 2000, so RECORD is distinct for n from 1 to 1000. Dates
          // repeat every 300 rows, and RECORD is what fixes the order among rows with equal dates.
          q.addBindValue((n * 7919) % 2000);
        }
        q.addBindValue(QByteArray(4, 'x'));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
      }
    }
    db.Db().commit();
    db.Close();
  }

  // Closes the window before destroying it, then clears the folder override so a later test does
  // not read from a removed directory.
  void TearDown() override {
    if (window) window->close();
    window.reset();
    platform::SetProgramFolderOverride("");
  }

  TFormMain& Start() {
    window = std::make_unique<TFormMain>(std::make_unique<MainDatabase>(dbPath));
    gui::Guarded([&] { window->FormCreate(); });
    window->show();
    return *window;
  }

  // Works the settings window once it is shown by the command.
  void OnSettings(std::function<void(TFormNastr&)> work) {
    // The work is registered before the menu command opens the window, so each OnSettings call
    // must come before the matching click.
    formstest::WhenOpen(*window->FormNastr,
                        [this, work] { gui::Guarded([&] { work(*window->FormNastr); }); },
                        "the settings window");
  }

  static void Pick(QListWidget* list, const char* title) {
    const auto items = list->findItems(QString::fromUtf8(title), Qt::MatchExactly);
    // An ASSERT in a void helper only returns from the helper, and the calling lambda then carries
    // on.
    ASSERT_FALSE(items.isEmpty()) << title;
    list->setCurrentItem(items.front());
  }

  std::vector<qint64> GridNumbers() {
    RecordModel* model = window->DBGrid->Model();
    std::vector<qint64> numbers;
    // Every row of the selection, as Ctrl+End makes them known.
    const int rows = model->CountAll();
    for (int r = 0; r < rows; ++r) numbers.push_back(model->NumberAt(r));
    return numbers;
  }

  // Builds the reference result independently of the grid: dates 1 Mar to 30 Jun 2024 (offsets 60
  // to 181), object "rail", and optionally RECORD from 100 to 1500. It orders by DATEFORM
  // descending and then RECORD, which is the sort chosen in the settings window.
  std::vector<qint64> Expected(bool withSearch) {
    records::DatabaseConnection db;
    std::string error;
    EXPECT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
    QSqlQuery q(db.Db());
    q.prepare(QString("SELECT NUMBER FROM PROT WHERE DATEFORM >= ? AND DATEFORM <= ? AND OBJECT = ?") +
              (withSearch ? " AND RECORD >= ? AND RECORD <= ?" : "") +
              " ORDER BY DATEFORM DESC, RECORD");
    q.addBindValue(QDate(2024, 3, 1));
    q.addBindValue(QDate(2024, 6, 30));
    q.addBindValue(QString("rail"));
    if (withSearch) {
      q.addBindValue(100);
      q.addBindValue(1500);
    }
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    std::vector<qint64> numbers;
    while (q.next()) numbers.push_back(q.value(0).toLongLong());
    db.Close();
    return numbers;
  }
};

TEST_F(SettingsGridTest, SortSelectionAndSearchReachTheGridAndSurviveARestart) {
  TFormMain& w = Start();
  // Before any settings are applied, the grid holds all 1000 rows of one table.
  ASSERT_EQ(GridNumbers().size(), 1000u);

  OnSettings([](TFormNastr& s) {
    Pick(s.ListBoxSortir, "Дата");
    s.SpeedButtonAddClick();
    // Button 0 flips the entry just added, "Дата", to descending, while "Запись" stays ascending.
    s.SpeedButtonClick(0);  // descending
    Pick(s.ListBoxSortir, "Запись");
    s.SpeedButtonAddClick();
    s.ButtonOKClick();
  });
  w.NSortirClick();
  // The status text tells an accepted settings dialog apart from a cancelled one.
  EXPECT_EQ(w.StatusText(0).toStdString(), "Изменяем параметры");

  OnSettings([](TFormNastr& s) {
    Pick(s.ListBoxVibor, "Дата");
    s.SpeedButtonAddViborClick();
    Pick(s.ListBoxVibor, "Объект");
    s.SpeedButtonAddViborClick();
    ASSERT_EQ(s.ViborList.size(), 2u);
    s.ViborList[0].rangeCheck->click();
    s.ViborList[0].from->setCurrentText("01.03.2024");
    s.ViborList[0].to->setCurrentText("30.06.2024");
    s.ViborList[1].value->setCurrentText("rail");
    s.ButtonOKClick();
  });
  w.NViborClick();
  const std::vector<qint64> selected = Expected(false);
  // More than 20 matching rows keeps the order comparison meaningful rather than trivially equal.
  ASSERT_GT(selected.size(), 20u);
  EXPECT_EQ(GridNumbers(), selected);

  OnSettings([](TFormNastr& s) {
    s.ComboBoxSearch->setCurrentText(QString::fromUtf8("Запись"));
    s.RadioButtonSearchFromTo->setChecked(true);
    s.ComboBoxSearchFrom->setCurrentText("100");
    s.ComboBoxSearchTo->setCurrentText("1500");
    s.ButtonOKClick();
  });
  w.NSearchClick();
  const std::vector<qint64> searched = Expected(true);
  // The search must narrow the selection, so a search that was ignored cannot pass.
  ASSERT_LT(searched.size(), selected.size());
  EXPECT_EQ(GridNumbers(), searched);
  // No message box may have appeared during any of the three dialogs.
  EXPECT_TRUE(prompts->boxes.empty());

  // Cancel changes nothing.
  OnSettings([](TFormNastr& s) { s.ButtonCanselClick(); });
  w.NSortirClick();
  EXPECT_EQ(w.StatusText(0).toStdString(), "НЕ изменяем параметры");

  // The sort order and the selection come back after a restart; the search was used once.
  window->close();
  window.reset();
  Start();
  // After the restart the grid equals the selection without the search, because the sort and
  // selection are restored but the search is not.
  EXPECT_EQ(GridNumbers(), selected);
  const TSortList& sort = window->Grid().State.SortList;
  ASSERT_EQ(sort.size(), 2u);
  EXPECT_EQ(sort[0].FieldName, "DATEFORM");
  // Only the first sort key is checked for field and direction, along with the key count of 2.
  EXPECT_FALSE(sort[0].Ascending);
}

TEST_F(SettingsGridTest, RecordTypesPageRefillsTheKindSelector) {
  TFormMain& w = Start();
  ASSERT_EQ(w.CBType->count(), 2);
  OnSettings([](TFormNastr& s) {
    // Unchecking the first kind's box leaves only REP, whose title "Отчеты" becomes the single
    // entry in the kind selector.
    s.KindCheckBoxes[0]->setChecked(false);
    s.ButtonOKClick();
  });
  w.ToolButtonTypesClick();
  ASSERT_EQ(w.CBType->count(), 1);
  EXPECT_EQ(w.CBType->currentText().toStdString(), "Отчеты");
  // The grid then shows REP's rows, which also number 1000.
  EXPECT_EQ(GridNumbers().size(), 1000u);
}

}  // namespace
