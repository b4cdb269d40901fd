#include <gtest/gtest.h>

#include "config/CfgFile.h"
#include "platform/FileIO.h"
#include "records/Database.h"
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

TEST(DatabaseRunTest, EachUnitOfARunIsATransactionThatSeesOtherConnectionsCommits) {
  TestDatabase t;
  t.Exec("CREATE TABLE R (N INTEGER)");
  records::DatabaseConnection other;
  std::string error;
  ASSERT_TRUE(other.Open(t.path, "SYSDBA", "masterkey", &error)) << error;
  auto otherInserts = [&](int n) {
    QSqlQuery q(other.Db());
    ASSERT_TRUE(q.exec(QString("INSERT INTO R (N) VALUES (%1)").arg(n)));
  };
  auto list = [](records::DatabaseConnection& db) {
    QSqlQuery q(db.Db());
    EXPECT_TRUE(q.exec("SELECT LIST(N) FROM (SELECT N FROM R ORDER BY N)"));
    return q.next() ? q.value(0).toString().toStdString() : std::string("<none>");
  };

  ASSERT_TRUE(t.db.BeginRun());
  EXPECT_TRUE(t.db.InRun());
  auto unit = [&](int n, bool keep) {
    ASSERT_TRUE(t.db.Begin());
    QSqlQuery insert(t.db.Db());
    ASSERT_TRUE(insert.prepare("INSERT INTO R (N) VALUES (?)"));
    insert.addBindValue(n);
    ASSERT_TRUE(insert.exec());
    if (keep)
      EXPECT_TRUE(t.db.Commit());
    else
      t.db.Rollback();
  };
  unit(1, true);
  otherInserts(10);
  unit(2, false);
  // What another connection committed between two units is seen by the next one.
  ASSERT_TRUE(t.db.Begin());
  EXPECT_EQ(list(t.db), "1,10");
  t.db.Rollback();
  unit(3, true);
  // Outside units a statement commits by itself; a unit of one statement that the
  // database refuses undoes itself and keeps what ran before.
  t.Exec("INSERT INTO R (N) VALUES (4)");
  ASSERT_TRUE(t.db.BeginSingleChange());
  QSqlQuery refused(t.db.Db());
  EXPECT_FALSE(refused.exec("INSERT INTO R (N) VALUES ('x')"));
  t.db.Rollback();
  unit(5, true);
  // The other connection sees the committed units while the run is still open.
  EXPECT_EQ(list(other), "1,3,4,5,10");
  other.Close();

  t.db.EndRun();
  EXPECT_FALSE(t.db.InRun());
  EXPECT_EQ(t.Scalar("SELECT COUNT(*) FROM R"), "5");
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
