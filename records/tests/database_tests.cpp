#include <gtest/gtest.h>

#include "config/CfgFile.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "records/tests/TestDatabase.h"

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
