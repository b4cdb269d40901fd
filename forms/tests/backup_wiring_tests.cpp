// The main window's backup wiring: the schedule and the backup command keep the backup
// date of "Interface.cfg" as a day number, the grid is emptied before the database closes
// and queried again after it opens, and a restore keeps the path of its undo copy.
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>

#include "config/InterfaceConfig.h"
#include "forms/BackupWiring.h"
#include "forms/MainDatabase.h"
#include "records/Database.h"
#include "platform/FileIO.h"
#include "testsupport/QtApp.h"
#include "testsupport/TestDatabase.h"

using namespace forms;

namespace {

std::int32_t Today() {
  const QDate today = QDate::currentDate();
  std::int32_t day = 0;
  EncodeDayNumber(today.year(), today.month(), today.day(), day);
  return day;
}

TEST(MainBackup, BackupDateScheduleGridAndUndoCopy) {
  formstest::ScopedPrompts prompts;
  MessageLog messages;
  TestDatabase t("Ruvelo.gdb");
  t.Exec("CREATE TABLE PROT (NUMBER INTEGER NOT NULL PRIMARY KEY)");
  t.Exec("INSERT INTO PROT (NUMBER) VALUES (7)");
  t.db.Close();
  MainDatabase database(t.path);
  database.Open();
  records::InterfaceState ui;
  ui.Interface.PeriodBackUp = 1;  // a day since the last backup, which was never made
  ui.Interface.PeriodBackUpBegin = -1;
  bool goOn = true;
  std::vector<std::string> grid;
  MainBackup backup(database, ui, goOn, [&] { grid.push_back("cleared"); },
                    [&] { grid.push_back("reloaded"); });

  backup.RunSchedule();
  EXPECT_EQ(ui.Interface.BackUpDate, Today());
  EXPECT_EQ(grid, (std::vector<std::string>{"cleared", "reloaded"}));
  const std::string copy = t.dir.File(
      "Archiv_" + QDate::currentDate().toString("yyyy_MM_dd").toStdString() + ".gbk");
  EXPECT_TRUE(platform::FileExists(copy));
  EXPECT_TRUE(database.IsOpen());

  ui.Interface.BackUpDate = 0;
  EXPECT_FALSE(backup.BackUp());  // no restore to undo
  EXPECT_EQ(ui.Interface.BackUpDate, Today());

  prompts->fileChoice = gui::FileChoice{copy, 1};
  EXPECT_TRUE(backup.Restore());
  EXPECT_EQ(ui.UndoCopyPath, t.dir.File("Ruvelo.~gdb"));
  EXPECT_TRUE(platform::FileExists(ui.UndoCopyPath));
  EXPECT_TRUE(database.IsOpen());

  // A file that is no database is refused while the database stays open with its records.
  const std::string junk = t.dir.File("junk.gbk");
  ASSERT_TRUE(platform::WriteFileAtomic(junk, std::string(32768, '\x5A')));
  prompts->fileChoice = gui::FileChoice{junk, 1};
  grid.clear();
  messages.texts.clear();
  EXPECT_TRUE(backup.Restore()) << "the undo of the last restore is still offered";
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].rfind("Выбранный файл не является базой данных. Замена отменена.", 0),
            0u);
  EXPECT_TRUE(grid.empty()) << "the database was never closed";
  ASSERT_TRUE(database.IsOpen());
  QSqlQuery q(database.Connection().Db());
  ASSERT_TRUE(q.exec("SELECT NUMBER FROM PROT") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 7);
}

}  // namespace
