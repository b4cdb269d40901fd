// The record database on a Firebird server shared by several workstations.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <filesystem>

#include "records/Database.h"
#include "testsupport/FirebirdServer.h"

namespace {

int Count(records::DatabaseConnection& db, const char* sql) {
  QSqlQuery q(db.Db());
  return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

TEST(FirebirdServerTest, TwoConnectionsShareTheDatabaseAndComeBackAfterAnOutage) {
  FirebirdServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  TempDir dir;
  const std::string tables = dir.File("Tables.cfg");
  std::filesystem::copy_file(KL_TEST_DIST_TABLES, tables);
  std::string error;
  ASSERT_TRUE(server.CreateDatabase("Ruvelo.gdb", tables, &error)) << error;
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

}  // namespace
