// The record database on a Firebird server shared by several workstations.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <filesystem>
#include <functional>

#include <unistd.h>

#include "records/Database.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"
#include "records/Catalog.h"
#include "records/RecordSql.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/StoppedWorkstation.h"
#include "testsupport/TestDatabase.h"

namespace {

int Count(records::DatabaseConnection& db, const char* sql) {
  QSqlQuery q(db.Db());
  return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// A private server with a database made from the shipped "Tables.cfg".
class FirebirdServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Ok()) << server.Error();
    std::filesystem::copy_file(KL_TEST_DIST_TABLES, tables);
    std::string error;
    ASSERT_TRUE(server.CreateDatabase("Ruvelo.gdb", tables, &error)) << error;
  }

  FirebirdServer server;
  TempDir dir;
  const std::string tables = dir.File("Tables.cfg");
};

TEST_F(FirebirdServerTest, TwoConnectionsShareTheDatabaseAndComeBackAfterAnOutage) {
  std::string error;
  EXPECT_FALSE(server.CreateDatabase("Ruvelo.gdb", "", &error));

  records::DatabaseConnection ws1, ws2;
  const std::string location = server.Location("Ruvelo.gdb");
  ASSERT_TRUE(records::IsServerDatabasePath(location));
  ASSERT_TRUE(ws1.Open(location, server.User(), server.Password(), &error)) << error;
  ASSERT_TRUE(ws2.Open(location, server.User(), server.Password(), &error)) << error;
  EXPECT_FALSE(ws2.Open(location, server.User(), "wrong", &error));
  ASSERT_TRUE(ws2.Open(location, server.User(), server.Password(), &error)) << error;
  EXPECT_EQ(0, Count(ws1, "SELECT COUNT(*) FROM REPORT_NR58"));
  QSqlQuery insert(ws1.Db());
  ASSERT_TRUE(insert.exec("INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (1, 1)"))
      << insert.lastError().text().toStdString();
  EXPECT_EQ(1, Count(ws2, "SELECT COUNT(*) FROM REPORT_NR58"));

  // An outage: the connections know they are lost, say so with the server's name and are
  // opened again once the server is back; a connection closed on purpose stays closed.
  EXPECT_FALSE(ws1.ConnectionLost());
  EXPECT_TRUE(ws1.Recover());
  server.Stop();
  EXPECT_FALSE(server.Running());
  EXPECT_EQ(-1, Count(ws1, "SELECT COUNT(*) FROM REPORT_NR58"));
  EXPECT_TRUE(ws1.ConnectionLost());
  EXPECT_TRUE(ws2.ConnectionLost());
  error.clear();
  EXPECT_FALSE(ws1.Recover(&error));
  EXPECT_EQ("Нет связи с сервером базы данных 127.0.0.1", error);
  EXPECT_FALSE(ws1.IsOpen());
  EXPECT_TRUE(ws1.ConnectionLost());
  ASSERT_TRUE(server.Start()) << server.Error();
  EXPECT_TRUE(ws1.Recover(&error)) << error;
  EXPECT_FALSE(ws1.ConnectionLost());
  EXPECT_EQ(1, Count(ws1, "SELECT COUNT(*) FROM REPORT_NR58"));
  EXPECT_TRUE(ws2.Recover());
  EXPECT_EQ(1, Count(ws2, "SELECT COUNT(*) FROM REPORT_NR58"));
  ws2.Close();
  EXPECT_FALSE(ws2.ConnectionLost());
  EXPECT_FALSE(ws2.Recover());
  EXPECT_FALSE(ws2.IsOpen());
}

// Writes inside a save's own writes, as the import's replacement and the viewer's save under
// a number run them: true when they stored.
bool WriteInSave(records::DatabaseConnection& c, records::RecordTableSql& sql,
                 const std::function<bool()>& writes) {
  if (!c.Begin()) return false;
  sql.BeginWrites();
  bool stored = writes();
  stored = sql.EndWrites(stored) && stored;
  stored ? (void)c.Commit() : c.Rollback();
  return stored;
}

// The record kind of a table R with the fields NUMBER and NAME (ten characters).
struct NumberAndName {
  NumberAndName() : kinds(1), fields(2) {
    kinds[0].TableName = "R";
    fields[0].FieldName = "NUMBER";
    fields[0].FieldKind = fkInteger;
    fields[1].FieldName = "NAME";
    fields[1].FieldKind = fkString;
    fields[1].FieldLength = 10;
  }
  TTypeList kinds;
  TFieldList fields;
};

// Two workstations: two connections to an empty database of a private server.
class TwoWorkstations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Ok()) << server.Error();
    std::string error;
    ASSERT_TRUE(server.CreateDatabase("w.gdb", "", &error)) << error;
    for (records::DatabaseConnection* connection : {&db, &other})
      ASSERT_TRUE(connection->Open(server.Location("w.gdb"), server.User(), server.Password(),
                                   &error))
          << error;
  }

  FirebirdServer server;
  records::DatabaseConnection db, other;
};

// On a server each unit of a run (a record of an import) is a transaction of its own: it
// sees what another workstation committed before it began.
TEST_F(TwoWorkstations, EachUnitOfARunIsATransactionThatSeesOtherWorkstationsCommits) {
  auto exec = [&](const char* sql) {
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  };
  exec("CREATE TABLE R (N INTEGER)");
  auto otherInserts = [&](int n) {
    QSqlQuery q(other.Db());
    ASSERT_TRUE(q.exec(QString("INSERT INTO R (N) VALUES (%1)").arg(n)));
  };
  auto list = [](records::DatabaseConnection& db) {
    QSqlQuery q(db.Db());
    EXPECT_TRUE(q.exec("SELECT LIST(N) FROM (SELECT N FROM R ORDER BY N)"));
    return q.next() ? q.value(0).toString().toStdString() : std::string("<none>");
  };

  ASSERT_TRUE(db.BeginRun());
  EXPECT_TRUE(db.InRun());
  auto unit = [&](int n, bool keep) {
    ASSERT_TRUE(db.Begin());
    QSqlQuery insert(db.Db());
    ASSERT_TRUE(insert.prepare("INSERT INTO R (N) VALUES (?)"));
    insert.addBindValue(n);
    ASSERT_TRUE(insert.exec());
    if (keep)
      EXPECT_TRUE(db.Commit());
    else
      db.Rollback();
  };
  unit(1, true);
  otherInserts(10);
  unit(2, false);
  // What another connection committed between two units is seen by the next one.
  ASSERT_TRUE(db.Begin());
  EXPECT_EQ(list(db), "1,10");
  db.Rollback();
  unit(3, true);
  // Outside units a statement commits by itself; a unit of one statement that the
  // database refuses undoes itself and keeps what ran before.
  exec("INSERT INTO R (N) VALUES (4)");
  ASSERT_TRUE(db.BeginSingleChange());
  QSqlQuery refused(db.Db());
  EXPECT_FALSE(refused.exec("INSERT INTO R (N) VALUES ('x')"));
  db.Rollback();
  unit(5, true);
  // The other connection sees the committed units while the run is still open.
  EXPECT_EQ(list(other), "1,3,4,5,10");
  other.Close();

  db.EndRun();
  EXPECT_FALSE(db.InRun());
  EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM R"), 5);
}

// A record's transaction does not see what another workstation stored after it began, and
// that workstation takes the number after each of its own for its next record. The record
// still finds a free number within its attempts, however far the other has gone ahead.
TEST_F(TwoWorkstations, ANewRecordPassesTheNumbersAnotherWorkstationTookMeanwhile) {
  {
    QSqlQuery create(db.Db());
    ASSERT_TRUE(create.exec("CREATE TABLE R (NUMBER INTEGER NOT NULL, NAME CHAR(10) default '', "
                            "PRIMARY KEY (NUMBER))"));
  }
  const NumberAndName kind;
  const TTypeList& kinds = kind.kinds;
  const TFieldList& fields = kind.fields;
  records::RecordTableSql sql(db, &kinds);

  ASSERT_TRUE(db.BeginRun());
  ASSERT_TRUE(db.Begin());
  EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM R"), 0);  // the transaction's view is taken
  // Meanwhile the other workstation stores more records than there are attempts.
  for (int n = 1; n <= 2 * records::RecordTableSql::kNumberAttempts; ++n) {
    QSqlQuery insert(other.Db());
    ASSERT_TRUE(insert.exec(QString("INSERT INTO R (NUMBER, NAME) VALUES (%1, 'other')").arg(n)));
  }
  const int number = sql.InsertNewRecordRow("R", fields, {"", "mine"});
  EXPECT_GT(number, 2 * records::RecordTableSql::kNumberAttempts);
  EXPECT_TRUE(db.Commit());
  db.EndRun();
  EXPECT_EQ(Count(other, "SELECT COUNT(*) FROM R WHERE NAME = 'mine'"), 1);
}

// The claim of a record's probe key: one that another workstation holds (the slot's first
// claim, then a later one) is waited for as long as asked and then fails, to be claimed
// again, while a record of another key claims at once; once the other workstation lets go,
// the claim is taken. Outside a transaction a claim holds nothing.
TEST_F(TwoWorkstations, AProbeKeyAnotherWorkstationHoldsIsWaitedForAsLongAsAsked) {
  std::string error;
  {
    QSqlQuery create(db.Db());
    ASSERT_TRUE(create.exec("CREATE TABLE R (NUMBER INTEGER NOT NULL PRIMARY KEY, "
                            "RECORD INTEGER, TIMEFORM CHAR(8), NAME CHAR(10))"));
    ASSERT_TRUE(records::EnsureRecordIndexes(db, "R", &error)) << error;
  }
  TTypeList kinds(1);
  kinds[0].TableName = "R";
  TFieldList fields(3);
  fields[0].FieldName = "RECORD";
  fields[0].FieldKind = fkInteger;
  fields[1].FieldName = "TIMEFORM";
  fields[1].FieldKind = fkString;
  fields[2].FieldName = "NAME";
  fields[2].FieldKind = fkString;
  records::RecordTableSql sql(db, &kinds), otherSql(other, &kinds);
  using Claim = records::RecordTableSql::Claim;
  const std::vector<std::string> key = {"7", "10:15", "a"}, sameKey = {"07", "10:15", "b"};

  EXPECT_EQ(sql.ClaimProbeKey("R", fields, key), Claim::NotNeeded);
  for (int round = 0; round < 2; ++round) {  // the slot's first claim, then a later one
    ASSERT_TRUE(other.Begin());
    EXPECT_EQ(otherSql.ClaimProbeKey("R", fields, sameKey), Claim::Taken);
    ASSERT_TRUE(db.Begin());
    // The engine counts the wait in steps of its own: it may end up to a second early.
    constexpr int kWait = 3;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(sql.ClaimProbeKey("R", fields, key, kWait), Claim::Conflict) << round;
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(kWait - 1)) << round;
    EXPECT_FALSE(sql.LastError().empty());
    EXPECT_EQ(sql.ClaimProbeKey("R", fields, {"8", "10:15", "a"}), Claim::Taken) << round;
    sql.EndWrites(true);
    ASSERT_TRUE(other.Commit());
    otherSql.EndWrites(true);
    EXPECT_EQ(sql.ClaimProbeKey("R", fields, key), Claim::Taken) << round;
    sql.EndWrites(true);
    db.Rollback();
  }
}

// A note saved while another workstation holds the record waits for it in slices; a
// change of the record that workstation commits between two slices, just before the save
// tries again, is not written over: the save is refused as one whose slice met that change.
// A change that workstation rolls back is waited out, and the note is stored.
TEST_F(TwoWorkstations, AChangeCommittedBetweenTheSlicesOfASavesWaitIsNotWrittenOver) {
  {
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("CREATE TABLE R (NUMBER INTEGER NOT NULL PRIMARY KEY, EDIT BLOB, "
                       "OPERNOTE VARCHAR(100))"));
    ASSERT_TRUE(q.exec("INSERT INTO R (NUMBER, OPERNOTE) VALUES (1, 'first')"));
  }
  auto note = [&] {
    QSqlQuery q(db.Db());
    return q.exec("SELECT OPERNOTE FROM R WHERE NUMBER = 1") && q.next()
               ? q.value(0).toString().toStdString()
               : std::string("<none>");
  };
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed between two slices" : "rolled back between two slices");
    ASSERT_TRUE(other.Begin());
    {
      QSqlQuery q(other.Db());
      ASSERT_TRUE(q.exec("UPDATE R SET OPERNOTE = 'ws2' WHERE NUMBER = 1"));
    }
    int waits = 0;
    records::RecordSqlHooks hooks;
    hooks.Waiting = [&](const std::string&) {
      if (++waits != 1) return;
      if (commit)
        EXPECT_TRUE(other.Commit());
      else
        other.Rollback();
    };
    records::RecordTableSql sql(db, nullptr, hooks);
    const std::string mine = commit ? "mine" : "mine again";
    records::RecordSeen seen{1, std::nullopt, {}};
    EXPECT_EQ(sql.WriteEditAndNote("R", seen, "edit", &mine), !commit) << sql.LastError();
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(note(), commit ? "ws2" : "mine again");
    if (commit) {
      EXPECT_EQ(sql.LastError(), records::RecordChangedElsewhereText());
    }
  }
}

// Every write of a stored record on a server meets another workstation's change of its row
// through the one bounded wait, and each way the wait can end is told as it is. That
// workstation ends its change in the middle of the write's wait on the server: rolled back,
// the write is stored; its change committed, the write does not go over it and says so in
// the dictionary's words (a delete deletes the row as it is now); its delete committed,
// nothing is stored and the write says that the record is gone; held beyond the wait, the
// write gives up, says that another workstation holds the record, and changes nothing.
TEST_F(TwoWorkstations, EveryWriteOfARecordWaitsBoundedAndTellsHowItsWaitEnded) {
  {
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("CREATE TABLE R (NUMBER INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                       "OPERNOTE VARCHAR(20), DATA BLOB, EDIT BLOB, RECORD INTEGER)"));
  }
  const NumberAndName kind;
  // The record as the operator read it, before the other workstation's change.
  records::RecordSeen seen;
  const TTypeList& kinds = kind.kinds;
  const TFieldList& fields = kind.fields;
  // The row as it is: its columns, or "gone".
  auto row = [&] {
    QSqlQuery q(db.Db());
    if (!q.exec("SELECT NAME, OPERNOTE, DATA, EDIT FROM R WHERE NUMBER = 1")) return std::string("?");
    if (!q.next()) return std::string("gone");
    std::string out;
    for (int i = 0; i < 4; ++i) out += (i ? "|" : "") + q.value(i).toString().toStdString();
    return out;
  };
  auto inSave = [&](records::RecordTableSql& sql, const std::function<bool()>& writes) {
    return WriteInSave(db, sql, writes);
  };
  struct Write {
    const char* what;
    std::function<bool(records::RecordTableSql&)> run;  // true when it reports it stored
    const char* stored;                                  // the row once it is stored
  } writes[] = {
      {"the replacement of an import",
       [&](records::RecordTableSql& sql) {
         return inSave(sql, [&] {
           return sql.UpdateRecordRow("R", fields, {"1", "mine"}, std::nullopt, &seen) == 1;
         });
       },
       "mine|first|first|first"},
      {"the save under its number",
       [&](records::RecordTableSql& sql) {
         return inSave(sql, [&] {
           return sql.WriteRecordBlob("R", seen, "mine", 4, true) && !sql.LastErrorIsTold() &&
                  sql.WriteRecordBlob("R", seen, "mine", 4, false) && !sql.LastErrorIsTold();
         });
       },
       "first|first|mine|mine"},
      {"the note",
       [&](records::RecordTableSql& sql) {
         return sql.WriteOperatorNote("R", seen, "mine") && !sql.LastErrorIsTold();
       },
       "first|mine|first|first"},
      {"the editable view and its note",
       [&](records::RecordTableSql& sql) {
         const std::string note = "mine";
         return sql.WriteEditAndNote("R", seen, "mine", &note);
       },
       "first|mine|first|mine"},
      {"the delete",
       [&](records::RecordTableSql& sql) {
         return sql.DeleteRecordRows("R", std::vector<records::RecordSeen>{seen});
       },
       "gone"},
      {"the delete among as many records as go to the engine together",
       [&](records::RecordTableSql& sql) {
         std::vector<records::RecordSeen> many{seen};
         QSqlQuery q(db.Db());
         for (int number = 2; number <= 80; ++number) {
           EXPECT_TRUE(q.exec("INSERT INTO R VALUES (" + QString::number(number) +
                              ", 'x', 'x', 'x', 'x', 7)"));
           many.push_back({number, std::nullopt, seen.key});
         }
         const bool deleted = sql.DeleteRecordRows("R", many);
         // The others go with it, or stay with it.
         EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM R WHERE NUMBER > 1") && q.next());
         EXPECT_EQ(q.value(0).toInt(), deleted ? 0 : 79);
         EXPECT_TRUE(q.exec("DELETE FROM R WHERE NUMBER > 1"));
         return deleted;
       },
       "gone"},
  };
  enum Ending { kRolledBack, kChanged, kDeleted, kHeld };
  const struct {
    Ending ending;
    const char* what;
    const char* statement;  // the other workstation's change of the row
  } endings[] = {
      {kRolledBack, "rolled back", "UPDATE R SET OPERNOTE = 'ws2' WHERE NUMBER = 1"},
      {kChanged, "committed", "UPDATE R SET OPERNOTE = 'ws2' WHERE NUMBER = 1"},
      {kDeleted, "deleted", "DELETE FROM R WHERE NUMBER = 1"},
      {kHeld, "held beyond the wait", "UPDATE R SET OPERNOTE = 'ws2' WHERE NUMBER = 1"},
  };
  for (const Write& write : writes) {
    for (const auto& ending : endings) {
      SCOPED_TRACE(std::string(write.what) + ", the other change " + ending.what);
      {
        QSqlQuery q(db.Db());
        ASSERT_TRUE(q.exec("DELETE FROM R"));
        ASSERT_TRUE(q.exec("INSERT INTO R VALUES (1, 'first', 'first', 'first', 'first', 7)"));
      }
      {
        records::RecordTableSql reader(db, &kinds);
        ASSERT_TRUE(reader.ReadRecordSeen("R", 1, seen)) << reader.LastError();
        ASSERT_TRUE(seen.version.has_value());
      }
      StoppedWorkstation other(server, ending.statement, "w.gdb");
      std::string why;
      ASSERT_TRUE(other.Holding(why)) << why;
      if (ending.ending != kHeld) other.EndWhenWaitedOn(ending.ending != kRolledBack);
      int told = 0;
      records::RecordSqlHooks hooks;
      hooks.Waiting = [&](const std::string&) { ++told; };
      records::RecordTableSql sql(db, &kinds, hooks);
      const bool stored = write.run(sql);
      const bool isDelete = std::string(write.stored) == "gone";
      if (ending.ending == kHeld) {
        EXPECT_TRUE(other.StillHolding()) << "the write waited for the hold to end";
        EXPECT_GE(told, 2) << "the wait was not told between its slices";
        EXPECT_FALSE(stored);
        EXPECT_EQ(sql.LastError(), records::RecordHeldElsewhereText());
        EXPECT_TRUE(sql.LastErrorIsTold());
        other.Release();
        EXPECT_EQ(row(), "first|first|first|first");
        continue;
      }
      other.Release();
      EXPECT_TRUE(other.WasWaitedOn()) << "the write did not wait for the other change";
      switch (ending.ending) {
        case kRolledBack:
          EXPECT_TRUE(stored) << sql.LastError();
          EXPECT_EQ(row(), write.stored);
          break;
        case kChanged:
          EXPECT_EQ(stored, isDelete) << sql.LastError();
          if (!isDelete) {
            EXPECT_EQ(sql.LastError(), records::RecordChangedElsewhereText());
          }
          EXPECT_EQ(row(), isDelete ? "gone" : "first|ws2|first|first");
          break;
        case kDeleted:
          EXPECT_EQ(stored, isDelete) << sql.LastError();
          if (!isDelete) {
            EXPECT_EQ(sql.LastError(), "Записи больше нет в базе данных: её удалили.");
          }
          EXPECT_EQ(row(), "gone");
          break;
        case kHeld:
          break;
      }
    }
  }
}

}  // namespace

namespace {

std::vector<std::string> UnionColumns(records::DatabaseConnection& db) {
  std::vector<std::string> out;
  for (const auto& c : records::ListColumnTypes(db, "GLOBAL_TABLE")) out.push_back(c.Name + " " + c.Type);
  return out;
}

}  // namespace

// Every write of a stored record reaches only the record as it was read for the operator.
// Between the read and the write another workstation (on a server), or the same program (on
// the embedded database), has changed the record and committed, deleted it, or deleted it and
// stored another record under its number. The write never goes over the row: a change since
// is refused, a record gone is told as gone, a number another record took as such; a delete
// takes the record changed since, counts one gone as deleted, and leaves another record
// under its number as it is.
TEST_F(TwoWorkstations, EveryWriteReachesOnlyTheRecordAsItWasRead) {
  TestDatabase local;
  const NumberAndName kind;
  const TTypeList& kinds = kind.kinds;
  const TFieldList& fields = kind.fields;
  records::RecordSeen seen;
  std::vector<long long> another;
  auto inSave = WriteInSave;
  struct Write {
    const char* what;
    std::function<bool(records::DatabaseConnection&, records::RecordTableSql&)> run;
    const char* stored;  // the row once it is written
  } writes[] = {
      {"the replacement of an import",
       [&](records::DatabaseConnection& c, records::RecordTableSql& sql) {
         return inSave(c, sql, [&] {
           return sql.UpdateRecordRow("R", fields, {"1", "mine"}, std::nullopt, &seen) == 1;
         });
       },
       "mine|seen|seen|7"},
      {"the save under its number",
       [&](records::DatabaseConnection& c, records::RecordTableSql& sql) {
         return inSave(c, sql, [&] {
           return sql.WriteRecordBlob("R", seen, "mine", 4, true) && !sql.LastErrorIsTold() &&
                  sql.WriteRecordBlob("R", seen, "mine", 4, false) && !sql.LastErrorIsTold();
         });
       },
       "seen|seen|mine|7"},
      {"the clearing of the edited copy",
       [&](records::DatabaseConnection&, records::RecordTableSql& sql) {
         return sql.ClearRecordEdit("R", seen) && !sql.LastErrorIsTold();
       },
       "seen|seen|NULL|7"},
      {"the note",
       [&](records::DatabaseConnection&, records::RecordTableSql& sql) {
         return sql.WriteOperatorNote("R", seen, "mine") && !sql.LastErrorIsTold();
       },
       "seen|mine|seen|7"},
      {"the editable view and its note",
       [&](records::DatabaseConnection&, records::RecordTableSql& sql) {
         const std::string note = "mine";
         return sql.WriteEditAndNote("R", seen, "mine", &note);
       },
       "seen|mine|mine|7"},
      {"the delete",
       [&](records::DatabaseConnection&, records::RecordTableSql& sql) {
         return sql.DeleteRecordRows("R", std::vector<records::RecordSeen>{seen}, &another);
       },
       "gone"},
  };
  enum Since { kTaken, kChanged, kDeleted };
  const struct {
    Since since;
    const char* what;
    std::vector<const char*> statements;  // what happened to the row after it was read
  } sinces[] = {
      {kTaken, "the number taken by a new record",
       {"DELETE FROM R WHERE NUMBER = 1",
        "INSERT INTO R VALUES (1, 'other', 'other', 'other', 'other', 8)"}},
      {kChanged, "the record changed", {"UPDATE R SET OPERNOTE = 'ws2' WHERE NUMBER = 1"}},
      {kDeleted, "the record deleted", {"DELETE FROM R WHERE NUMBER = 1"}},
  };
  for (const bool onServer : {true, false}) {
    records::DatabaseConnection& mine = onServer ? db : local.db;
    // The other workstation, or on the embedded database the program itself.
    records::DatabaseConnection& changer = onServer ? other : local.db;
    {
      QSqlQuery q(mine.Db());
      ASSERT_TRUE(q.exec("CREATE TABLE R (NUMBER INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                         "OPERNOTE VARCHAR(20), DATA BLOB, EDIT BLOB, RECORD INTEGER)"));
    }
    auto row = [&] {
      QSqlQuery q(mine.Db());
      if (!q.exec("SELECT NAME, OPERNOTE, EDIT, RECORD FROM R WHERE NUMBER = 1"))
        return std::string("?");
      if (!q.next()) return std::string("gone");
      std::string out;
      for (int i = 0; i < 4; ++i) out += (i ? "|" : "") + q.value(i).toString().toStdString();
      return out;
    };
    for (const Write& write : writes) {
      for (const auto& since : sinces) {
        SCOPED_TRACE(std::string(onServer ? "server: " : "embedded: ") + write.what + ", " +
                     since.what);
        {
          QSqlQuery q(mine.Db());
          ASSERT_TRUE(q.exec("DELETE FROM R"));
          ASSERT_TRUE(q.exec("INSERT INTO R VALUES (1, 'seen', 'seen', 'seen', 'seen', 7)"));
        }
        records::RecordTableSql sql(mine, &kinds);
        // Read for the operator, then written after the change.
        ASSERT_TRUE(sql.ReadRecordSeen("R", 1, seen)) << sql.LastError();
        const bool isDelete = std::string(write.stored) == "gone";
        if (!isDelete) {
          // Written as read; and the reader's own write leaves its next one free to go.
          ASSERT_TRUE(write.run(mine, sql)) << sql.LastError();
          ASSERT_EQ(row(), write.stored);
        }
        {
          QSqlQuery q(changer.Db());
          for (const char* statement : since.statements)
            ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        }
        const std::string before = row();
        another.clear();
        sql.ClearLastError();
        const bool stored = write.run(mine, sql);
        if (isDelete) {
          EXPECT_TRUE(stored) << sql.LastError();
          EXPECT_EQ(row(), since.since == kTaken ? before : "gone");
          EXPECT_EQ(another, since.since == kTaken ? std::vector<long long>{1}
                                                   : std::vector<long long>{});
          continue;
        }
        EXPECT_FALSE(stored);
        EXPECT_EQ(row(), before) << "written over";
        EXPECT_TRUE(sql.LastErrorIsTold());
        EXPECT_EQ(sql.LastError(), since.since == kTaken    ? records::RecordNumberReusedText()
                                   : since.since == kChanged ? records::RecordChangedSinceReadText()
                                                             : std::string("Записи больше нет в базе данных: её удалили."));
      }
    }
  }
}

// An upgrade that must make the union table anew while another workstation has it open
// (its global search) waits a bounded time, then stops with a message that says why, names
// the other workstation's connection (its machine, login and program; not the upgrade's
// own) and leaves the database and "Tables.cfg" as they were; once the search is closed it
// goes through. An older union table whose key is INTEGER is such a change; an upgrade that
// leaves the union table as it is goes through while the search is open.
TEST_F(FirebirdServerTest, AnUpgradeWaitsABoundedTimeForAUnionTableAnotherWorkstationHolds) {
  std::string error;
  const std::string location = server.Location("Ruvelo.gdb");
  records::DatabaseConnection db, other;
  ASSERT_TRUE(db.Open(location, server.User(), server.Password(), &error)) << error;
  // The union table of an older database: its key an INTEGER.
  std::vector<std::string> columns = UnionColumns(db);
  ASSERT_FALSE(columns.empty());
  ASSERT_EQ("GLOBAL_NUMBER BIGINT", columns[0]);
  {
    std::string create = "CREATE GLOBAL TEMPORARY TABLE GLOBAL_TABLE (GLOBAL_NUMBER INTEGER NOT NULL";
    for (const auto& c : records::ListColumnTypes(db, "GLOBAL_TABLE"))
      if (c.Name != "GLOBAL_NUMBER") create += ", " + c.Name + " " + c.Type;
    create += ", CONSTRAINT PK_GLOBAL_NUMBER PRIMARY KEY (GLOBAL_NUMBER)) ON COMMIT PRESERVE ROWS";
    for (const std::string& sql :
         {std::string("DROP TABLE GLOBAL_TABLE"), create,
          std::string("CREATE TRIGGER BI_GLOBALTABLE FOR GLOBAL_TABLE ACTIVE BEFORE INSERT "
                      "POSITION 0 AS BEGIN IF (NEW.GLOBAL_NUMBER IS NULL) THEN NEW.GLOBAL_NUMBER "
                      "= GEN_ID(GEN_PK_GLOBALTABLE, 1); END")}) {
      QSqlQuery q(db.Db());
      ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << q.lastError().text().toStdString();
    }
  }
  columns = UnionColumns(db);
  ASSERT_EQ("GLOBAL_NUMBER INTEGER", columns[0]);
  {
    QSqlQuery grant(db.Db());
    ASSERT_TRUE(grant.exec("GRANT SELECT ON GLOBAL_TABLE TO PUBLIC"))
        << grant.lastError().text().toStdString();
  }
  // The other workstation logs in as an operator; the upgrade as the owner, alone.
  ASSERT_TRUE(other.Open(location, server.OperatorUser(), server.OperatorPassword(), &error))
      << error;
  db.Close();
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string tablesBefore;
  ASSERT_TRUE(platform::ReadFileBytes(tables, tablesBefore));

  std::vector<std::string> messages;
  const auto previous =
      platform::SetMessageHandler([&](const std::string& text) { messages.push_back(text); });
  records::SetUpgradeLockWaitSeconds(1);
  {
    QSqlQuery search(other.Db());  // the other workstation's "Поиск по всем записям"
    ASSERT_TRUE(search.exec("SELECT * FROM GLOBAL_TABLE"));
    EXPECT_FALSE(records::UpgradeDatabaseSchema(tables, location, server.User(), server.Password()));
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(messages[0].find("Поиск по всем записям"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("GLOBAL_TABLE"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("1 с"), std::string::npos) << messages[0];
    for (const std::string& named :
         {"\n- " + std::string(host) + " (127.0.0.1), вход " + server.OperatorUser() + ", ",
          std::string(", программа records_server_tests, процесс ")})
      EXPECT_NE(messages[0].find(named), std::string::npos) << named << "\n" << messages[0];
    EXPECT_EQ(messages[0].find("вход " + server.User()), std::string::npos)
        << "the upgrade's own connection:\n" << messages[0];
    ASSERT_TRUE(db.Open(location, server.User(), server.Password(), &error)) << error;
    EXPECT_EQ(columns, UnionColumns(db));
    std::string tablesAfter;
    ASSERT_TRUE(platform::ReadFileBytes(tables, tablesAfter));
    EXPECT_EQ(tablesBefore, tablesAfter);
  }
  other.Close();
  messages.clear();
  EXPECT_TRUE(records::UpgradeDatabaseSchema(tables, location, server.User(), server.Password()));
  EXPECT_TRUE(messages.empty()) << messages[0];
  columns[0] = "GLOBAL_NUMBER BIGINT";
  EXPECT_EQ(columns, UnionColumns(db));

  // Nothing of the union table to change: the open search does not stop the upgrade.
  ASSERT_TRUE(other.Open(location, server.User(), server.Password(), &error)) << error;
  {
    QSqlQuery search(other.Db());
    ASSERT_TRUE(search.exec("SELECT * FROM GLOBAL_TABLE"));
    EXPECT_TRUE(records::UpgradeDatabaseSchema(tables, location, server.User(), server.Password()));
    EXPECT_TRUE(messages.empty()) << messages[0];
  }
  records::SetUpgradeLockWaitSeconds(20);
  platform::SetMessageHandler(previous);
}
