#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "records/LockWait.h"
#include "testsupport/TestDatabase.h"

namespace {

TEST(DatabaseSettingsTest, SettingsTakeTheirDefaultsAndLocationsFollowTheirForm) {
  TempDir dir;
  records::DatabaseSettings s = records::LoadDatabaseSettings(dir.File("Database.cfg"));
  EXPECT_EQ("Db/Ruvelo.gdb", s.Path);
  EXPECT_EQ("SYSDBA", s.User);
  EXPECT_EQ("tulipgate", s.Password);
  ASSERT_TRUE(CfgWriteLines(dir.File("Database.cfg"),
                            {"[Database]", "\"Path\"=\"dbhost:/srv/Ruvelo.gdb\"", "\"User\"=\"\""}));
  s = records::LoadDatabaseSettings(dir.File("Database.cfg"));
  EXPECT_EQ("dbhost:/srv/Ruvelo.gdb", s.Path);
  EXPECT_EQ("SYSDBA", s.User);

  struct Case {
    const char* path;
    const char* location;
  } cases[] = {
      {"Db/Ruvelo.gdb", "/opt/kl/Db/Ruvelo.gdb"},
      {"/data/Ruvelo.gdb", "/data/Ruvelo.gdb"},
      {"dbhost:/srv/Ruvelo.gdb", "dbhost:/srv/Ruvelo.gdb"},
      {"dbhost/3051:/srv/Ruvelo.gdb", "dbhost/3051:/srv/Ruvelo.gdb"},
      {"Db/odd:name.gdb", "/opt/kl/Db/odd:name.gdb"},
  };
  for (const auto& c : cases) {
    records::DatabaseSettings settings;
    settings.Path = c.path;
    EXPECT_EQ(c.location, records::DatabaseLocation(settings, "/opt/kl/")) << c.path;
  }
}

// A file that is there but cannot be read, or is empty, is told apart from a missing one:
// its defaults come with the reason. A file without the section or its values is read.
TEST(DatabaseSettingsTest, AFileThatCannotBeReadIsToldApartFromAMissingOne) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  const struct {
    const char* label;
    const char* content;  // null: no file; "<folder>", "<link>": a folder, a link to nothing
    std::size_t size;
    bool readable;
    const char* path;
  } cases[] = {
      {"missing", nullptr, 0, true, "Db/Ruvelo.gdb"},
      {"server", "[Database]\r\n\"Path\"=\"h:/d.gdb\"\r\n", 0, true, "h:/d.gdb"},
      {"section without values", "[Database]\r\n", 0, true, "Db/Ruvelo.gdb"},
      {"service section only", "[Service]\r\n\"Password\"=\"x\"\r\n", 0, true,
       "Db/Ruvelo.gdb"},
      {"stray control byte", "[Database]\r\n\"Path\"=\"h:/d.gdb\"\x01\r\n", 0, false, ""},
      {"empty", "", 0, false, ""},
      {"blank lines", "\r\n  \r\n\t\n", 0, false, ""},
      {"binary", binary.data(), binary.size(), false, ""},
      {"folder", "<folder>", 0, false, ""},
      {"link to nothing", "<link>", 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string file = dir.File("Database.cfg");
    const std::string content =
        c.content ? std::string(c.content, c.size ? c.size : std::strlen(c.content)) : "";
    if (content == "<folder>") {
      ASSERT_TRUE(std::filesystem::create_directory(file));
    } else if (content == "<link>") {
      std::filesystem::create_symlink(dir.File("nowhere/Database.cfg"), file);
    } else if (c.content) {
      ASSERT_TRUE(platform::WriteFileAtomic(file, content));
    }
    records::DatabaseSettings settings;
    settings.Path = "stale";
    const platform::ReadStatus read = records::ReadDatabaseSettings(file, settings);
    EXPECT_EQ(bool(read), c.readable) << read.text;
    EXPECT_EQ(settings.Path, c.readable ? c.path : "Db/Ruvelo.gdb");
    EXPECT_EQ(settings.User, "SYSDBA");
    EXPECT_EQ(read.text.empty(), c.readable);
  }
}

TEST(DatabaseSettingsTest, CreationNeverReplacesAFileAndOpenReportsErrors) {
  TempDir dir;
  const std::string path = dir.File("x.gdb");
  ASSERT_TRUE(platform::WriteFileAtomic(path, "not a database"));
  std::string error;
  EXPECT_FALSE(records::CreateDatabaseFile(path, "SYSDBA", "masterkey", &error));
  EXPECT_FALSE(error.empty());
  std::string text;
  ASSERT_TRUE(platform::ReadFileBytes(path, text));
  EXPECT_EQ("not a database", text);

  records::DatabaseConnection db;
  error.clear();
  EXPECT_FALSE(db.Open(path, "SYSDBA", "masterkey", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(db.IsOpen());
}

}  // namespace

TEST(DatabaseRunTest, UnitsOfARunCommitOneByOneAndARollbackUndoesOnlyItsUnit) {
  TestDatabase t;
  t.Exec("CREATE TABLE R (N INTEGER)");
  ASSERT_TRUE(t.db.BeginRun());
  EXPECT_TRUE(t.db.InRun());
  QSqlQuery insert(t.db.Db());
  ASSERT_TRUE(insert.prepare("INSERT INTO R (N) VALUES (?)"));
  auto unit = [&](int n, bool keep) {
    ASSERT_TRUE(t.db.Begin());
    insert.addBindValue(n);
    ASSERT_TRUE(insert.exec());  // the statement prepared before the first unit serves all
    if (keep)
      EXPECT_TRUE(t.db.Commit());
    else
      t.db.Rollback();
  };
  unit(1, true);
  unit(2, false);
  unit(3, true);
  // A unit of one statement takes no savepoint; a statement the database refuses undoes
  // itself, and the rollback keeps what ran outside units.
  t.Exec("INSERT INTO R (N) VALUES (4)");
  ASSERT_TRUE(t.db.BeginSingleChange());
  QSqlQuery noSavepoint(t.db.Db());
  EXPECT_FALSE(noSavepoint.exec("RELEASE SAVEPOINT KL_UNIT"));
  EXPECT_FALSE(noSavepoint.exec("INSERT INTO R (N) VALUES ('x')"));
  t.db.Rollback();
  ASSERT_TRUE(t.db.BeginSingleChange());
  insert.addBindValue(5);
  ASSERT_TRUE(insert.exec());
  EXPECT_TRUE(t.db.Commit());

  // A second connection sees the committed units while the run is still open.
  records::DatabaseConnection other;
  std::string error;
  ASSERT_TRUE(other.Open(t.path, "SYSDBA", "masterkey", &error)) << error;
  QSqlQuery seen(other.Db());
  ASSERT_TRUE(seen.exec("SELECT LIST(N) FROM (SELECT N FROM R ORDER BY N)"));
  ASSERT_TRUE(seen.next());
  EXPECT_EQ(seen.value(0).toString().toStdString(), "1,3,4,5");
  other.Close();

  t.db.EndRun();
  EXPECT_FALSE(t.db.InRun());
  EXPECT_EQ(t.Scalar("SELECT COUNT(*) FROM R"), "4");
}

TEST(DatabaseRunTest, AGuardOwnsOnlyTheRunItBegan) {
  TestDatabase t;
  t.Exec("CREATE TABLE R (N INTEGER)");
  {
    records::DatabaseRun outer(&t.db);
    EXPECT_TRUE(t.db.InRun());
    {
      // A guard inside a run leaves it to its owner.
      records::DatabaseRun inner(&t.db);
      t.Exec("INSERT INTO R (N) VALUES (1)");
    }
    EXPECT_TRUE(t.db.InRun());
    outer.End();
    EXPECT_FALSE(t.db.InRun());
  }
  EXPECT_EQ(t.Scalar("SELECT COUNT(*) FROM R"), "1");

  // Nor does it touch a transaction going on, a closed connection or none.
  ASSERT_TRUE(t.db.Begin());
  { records::DatabaseRun guard(&t.db); EXPECT_FALSE(t.db.InRun()); }
  EXPECT_TRUE(t.db.InTransaction());
  t.db.Rollback();
  records::DatabaseConnection closed;
  { records::DatabaseRun guard(&closed); EXPECT_FALSE(closed.InRun()); }
  records::DatabaseRun none(nullptr);
}

// A change that waits for locks (the database upgrade's, a record's save) on a connection
// that is not open says so in the operator's language, with the shipped dictionary's text.
TEST(LockWait, AConnectionThatIsNotOpenIsToldInTheOperatorsLanguage) {
  CfgLines dictionary;
  ASSERT_TRUE(CfgReadLines(KL_TEST_DIST_LANGUAGES, dictionary));
  SetLanguageDictionary(dictionary);
  const struct {
    int language;
    const char* text;
  } cases[] = {{1, "База данных не открыта"}, {2, "The database is not open"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    SetCurrentLanguage(c.language);
    records::DatabaseConnection closed;
    std::string changed, executed;
    records::WaitingTransaction transaction(closed, 1);
    EXPECT_EQ(transaction.Change("DELETE FROM NOTHING", {}, &changed), -1);
    EXPECT_FALSE(transaction.Execute("DELETE FROM NOTHING", &executed));
    EXPECT_EQ(changed, c.text);
    EXPECT_EQ(executed, c.text);
  }
  SetLanguageDictionary({});
  SetCurrentLanguage(0);
}
