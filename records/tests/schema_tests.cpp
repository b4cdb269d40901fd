#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/GlobalTable.h"
#include "records/RecordSql.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/TablesFixture.h"
#include "testsupport/TestDatabase.h"

namespace {

const int INT = 0x41;
const int DATE = 0x3;
const int BLOB = 0xB;

std::string FileText(const std::string& path) {
  std::string text;
  platform::ReadFileBytes(path, text);
  return text;
}

// Every user table with its columns and types, and every index: the whole schema as text.
std::string Schema(TestDatabase& t) {
  std::string s;
  for (const auto& table : records::ListUserTables(t.db)) {
    s += table + ":";
    for (const auto& c : records::ListColumnTypes(t.db, table)) s += " " + c.Name + " " + c.Type;
    s += "\n";
  }
  for (const auto& row : t.Rows("SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), "
                                "RDB$INDEX_TYPE FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 "
                                "ORDER BY RDB$INDEX_NAME"))
    s += row[0] + " " + row[1] + " " + row[2] + "\n";
  return s;
}

std::string ExpectedType(int typeField) {
  if ((typeField & 0xF) == 0xB) return "BLOB";
  if ((typeField & 3) == 1) return "INTEGER";
  if ((typeField & 3) == 3) return "DATE";
  return "CHAR(" + std::to_string(typeField >> 4) + ")";
}

// The tables of the database match the configuration: every kind has its table, with the
// configured columns in order and of the configured types, "NUMBER" its primary key; and
// the union table has its generator and trigger.
void ExpectSchemaOf(TestDatabase& t, const std::string& tablesFile) {
  CfgLines lines;
  ASSERT_TRUE(CfgReadLines(tablesFile, lines));
  CfgLines head;
  CfgExtractSection(&lines, "Tables", &head);
  const int count = CfgGetInt(&head, "TablesCount");
  TTypeList kinds;
  records::ReadTablesConfig(tablesFile, kinds, records::ListUserTables(t.db));
  ASSERT_EQ(static_cast<std::size_t>(count), kinds.size()) << "every kind has its table";
  const std::vector<std::string> userTables = records::ListUserTables(t.db);
  for (const auto& kind : kinds) {
    const std::string table = records::FindCatalogName(userTables, kind.TableName).value();
    TFieldList fields;
    records::ReadFieldsConfig(tablesFile, fields, kind);
    std::vector<std::string> expected, present;
    for (const auto& f : fields)
      expected.push_back(records::UpperName(f.FieldName) + " " +
                         ExpectedType(f.FieldKind | (f.FieldLength << 4)));
    for (const auto& c : records::ListColumnTypes(t.db, table))
      present.push_back(c.Name + " " + c.Type);
    EXPECT_EQ(expected, present) << kind.TableName;
    EXPECT_EQ("NUMBER",
              t.Scalar("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                       "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'",
                       {QString::fromStdString(table)}))
        << kind.TableName;
  }
  EXPECT_FALSE(records::ListColumnTypes(t.db, "GLOBAL_TABLE").empty());
  EXPECT_TRUE(records::GeneratorExists(t.db, "GEN_PK_GLOBALTABLE"));
  EXPECT_TRUE(records::TriggerExists(t.db, "BI_GLOBALTABLE", "GLOBAL_TABLE"));
}

class SchemaTest : public ::testing::Test {
 protected:
  SchemaTest() : tables(t.dir.File("Tables.cfg")) {
    kinds = {{"REC_A",
              {{"NUMBER", INT}, {"DATA", BLOB}, {"NAME", StringField(20)}, {"D", DATE},
               {"", INT}, {"CNT", INT}},
              259,
              {"\"Width\"=\"80\""}},
             {"Rec_B", {{"OPERNOTE", StringField(200)}, {"NUMBER", INT}}, 20997}};
  }

  bool Upgrade() { return records::UpgradeDatabaseSchema(tables, t.db); }

  TestDatabase t;
  std::string tables;
  std::vector<FixtureKind> kinds;
  MessageLog messages;
};

TEST_F(SchemaTest, UpgradeBuildsTheConfiguredSchemaOnceAndAddsNewFieldsKeepingTheData) {
  WriteTables(tables, kinds);
  ASSERT_TRUE(Upgrade()) << (messages.texts.empty() ? "" : messages.texts[0]);
  ExpectSchemaOf(t, tables);

  // View settings the sections lack were added; those present stay.
  CfgLines lines, section;
  ASSERT_TRUE(CfgReadLines(tables, lines));
  CfgExtractSection(&lines, "Tables\\Table1\\Field3", &section);
  EXPECT_EQ((CfgLines{"[Tables\\Table1\\Field3]", "\"FieldName\"=\"NAME\"",
                      "\"Title\"=\"NAME title\"", "\"TypeField\"=\"322\"", "\"Width\"=\"80\"",
                      "\"ViborValue\"=\"\"", "\"ViborFrom\"=\"\"", "\"ViborTo\"=\"\"",
                      "\"ViborType\"=\"0\"", "\"Checked\"=\"1\"", "\"Index\"=\"2\""}),
            section);
  CfgExtractSection(&lines, "Tables\\Table1\\Field5", &section);
  EXPECT_EQ(4u, section.size()) << "a field without a name gets nothing";

  // A second run changes nothing: neither the file nor the schema.
  const std::string file = FileText(tables);
  const std::string schema = Schema(t);
  ASSERT_TRUE(Upgrade());
  EXPECT_EQ(file, FileText(tables));
  EXPECT_EQ(schema, Schema(t));
  EXPECT_NE(std::string::npos, schema.find("REC_A 1\n")) << "descending number index:\n" << schema;

  // A new field becomes a column; the rows stay.
  t.Exec("INSERT INTO REC_A (NUMBER, NAME) VALUES (1, 'kept')");
  ASSERT_TRUE(CfgReadLines(tables, lines));
  for (const auto& [path, count] : {std::pair{"Tables\\Table1", 7}, std::pair{"Tables\\Table2", 3}}) {
    CfgExtractSection(&lines, path, &section);
    CfgSetInt(&section, "FieldsCount", count);
    CfgReplaceSection(&lines, path, &section);
  }
  lines.insert(lines.end(), {"[Tables\\Table1\\Field7]", "\"FieldName\"=\"EXTRA\"",
                             "\"TypeField\"=\"162\"", "[Tables\\Table2\\Field3]",
                             "\"FieldName\"=\"Extra\"", "\"TypeField\"=\"162\""});
  ASSERT_TRUE(CfgWriteLines(tables, lines));
  ASSERT_TRUE(Upgrade()) << (messages.texts.empty() ? "" : messages.texts[0]);
  ExpectSchemaOf(t, tables);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"kept", "<null>"}}),
            t.Rows("SELECT NAME, EXTRA FROM REC_A"));
  EXPECT_NE(std::string::npos, Schema(t).find("EXTRA CHAR(10)")) << "the union table has it too";
  ASSERT_TRUE(CfgReadLines(tables, lines));
  CfgExtractSection(&lines, "Tables\\Table2\\Field3", &section);
  EXPECT_EQ("\"Index\"=\"2\"", section.back());
  EXPECT_TRUE(messages.texts.empty());
}

// A database of an earlier build has its record tables without the indexes, or with the
// probe's index of record number and time alone, or of the probe key alone: the upgrade
// adds them, replaces those, keeps the rows, and the duplicate probe finds the same row
// with them as without them, among rows that share its record number, time and date too.
// A text too long for the index's key is left out of it.
TEST_F(SchemaTest, UpgradeAddsTheRecordIndexesToAnOlderDatabaseAndTheProbeAnswersTheSame) {
  kinds = {{"REC_P",
            {{"NUMBER", INT}, {"RECORD", INT}, {"DATEFORM", DATE}, {"TIMEFORM", StringField(8)},
             {"NAMEOPERA", StringField(20)}, {"OBJECT", StringField(10)}, {"DATA", BLOB}},
            259}};
  WriteTables(tables, kinds);
  t.Exec("CREATE TABLE REC_P (NUMBER INTEGER NOT NULL, RECORD INTEGER, DATEFORM DATE, "
         "TIMEFORM CHAR(8), NAMEOPERA CHAR(20), OBJECT CHAR(10), DATA BLOB, PRIMARY KEY (NUMBER))");
  // Equal rows, NULL keys, rows that differ in one compared column only, and rows that
  // share the record number, time and date (out of number order).
  for (const char* row :
       {"(3, 5, '2024-03-05', '10:15', 'a', 'p')", "(1, 5, '2024-03-05', '10:15', 'a', 'q')",
        "(2, NULL, NULL, '10:15', 'a', 'p')", "(4, 5, NULL, '', 'b', '')",
        "(5, 6, '2024-03-05', '10:15', 'a', 'p')", "(6, NULL, NULL, NULL, NULL, NULL)",
        "(12, 5, '2024-03-05', '10:15', 'c', 'p')", "(9, 5, '2024-03-06', '10:15', 'c', 'p')",
        "(8, 5, '2024-03-05', '10:15', 'c', 'q')", "(7, NULL, NULL, '10:15', 'd', 'q')"})
    t.Exec(std::string("INSERT INTO REC_P (NUMBER, RECORD, DATEFORM, TIMEFORM, NAMEOPERA, "
                       "OBJECT) VALUES ") + row);
  // number, record, date, time, operator, object, bytes (never compared): the row found
  const std::vector<std::pair<std::vector<std::string>, int>> probes = {
      {{"", "5", "05.03.2024", "10:15", "a", "", "x"}, 1},
      {{"", "", "", "10:15", "a", "", ""}, 1},
      {{"", "5", "", "", "b", "", ""}, 4},
      {{"", "6", "05.03.2024", "10:15", "a", "", ""}, 5},
      {{"", "5", "05.03.2024", "10:16", "a", "", ""}, 0},
      {{"", "", "", "", "", "", ""}, 0},
      {{"", "7", "", "10:15", "a", "", ""}, 0},
      {{"", "5", "05.03.2024", "10:15", "c", "", ""}, 8},
      {{"", "5", "06.03.2024", "10:15", "", "", ""}, 9},
      {{"", "5", "07.03.2024", "10:15", "c", "", ""}, 0},
      {{"", "", "", "10:15", "d", "", ""}, 7},
      {{"", "5", "05.03.2024", "10:15", "a", "p", ""}, 3},
      {{"", "5", "05.03.2024", "10:15", "a", "q", ""}, 1},
      {{"", "5", "05.03.2024", "10:15", "", "q", ""}, 1},
      {{"", "5", "05.03.2024", "10:15", "c", "q", ""}, 8},
      {{"", "5", "05.03.2024", "10:15", "c", "r", ""}, 0},
      {{"", "", "", "10:15", "", "p", ""}, 2},
      {{"", "5", "05.03.2024", "", "a", "p", ""}, 3},
      {{"", "", "00.00.00", "10:15", "a", "p", ""}, 2},
      {{"", "5", "00.00.00", "", "b", "", ""}, 4}};
  std::vector<int> expected;
  for (const auto& p : probes) expected.push_back(p.second);
  auto probe = [&] {
    TTypeList types;
    records::ReadTablesConfig(tables, types, records::ListUserTables(t.db));
    TFieldList fields;
    records::ReadFieldsConfig(tables, fields, types.at(0));
    records::RecordTableSql sql(t.db, &types);
    std::vector<int> found;
    for (const auto& p : probes) found.push_back(sql.FindDuplicateRecord("REC_P", fields, p.first));
    return found;
  };
  // name, direction and keys of the table's own indexes
  auto indexes = [&](const std::string& table) {
    std::vector<std::string> found;
    for (const auto& row : t.Rows("SELECT TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$INDEX_TYPE, 0), "
                                  "TRIM(S.RDB$FIELD_NAME) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S "
                                  "ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = "
                                  "'" + table + "' AND I.RDB$INDEX_NAME NOT LIKE 'RDB$%' "
                                  "ORDER BY 1, S.RDB$FIELD_POSITION"))
      found.push_back(row[0].substr(0, row[0].find('_')) + " " + row[1] + " " + row[2]);
    return found;
  };
  EXPECT_EQ(expected, probe()) << "without the indexes";
  EXPECT_TRUE(indexes("REC_P").empty());
  t.Exec("CREATE INDEX PROBE_1 ON REC_P (RECORD, TIMEFORM)");
  t.Exec("CREATE INDEX PROBE_2 ON REC_P (RECORD, TIMEFORM, DATEFORM)");
  EXPECT_EQ(expected, probe()) << "with the indexes of earlier builds";
  const std::string rows = "SELECT * FROM REC_P ORDER BY NUMBER";
  const auto before = t.Rows(rows);

  ASSERT_TRUE(Upgrade()) << (messages.texts.empty() ? "" : messages.texts[0]);
  EXPECT_EQ((std::vector<std::string>{"NUMDESC 1 NUMBER", "PROBE 0 RECORD", "PROBE 0 TIMEFORM",
                                      "PROBE 0 DATEFORM", "PROBE 0 NAMEOPERA", "PROBE 0 OBJECT"}),
            indexes("REC_P"));
  EXPECT_EQ(before, t.Rows(rows)) << "the records stay";
  EXPECT_EQ(expected, probe()) << "with the indexes";
  const std::string schema = Schema(t);
  ASSERT_TRUE(Upgrade());
  EXPECT_EQ(schema, Schema(t)) << "a second run adds nothing";
  EXPECT_TRUE(messages.texts.empty());

  t.Exec("CREATE TABLE REC_L (NUMBER INTEGER NOT NULL PRIMARY KEY, RECORD INTEGER, "
         "TIMEFORM CHAR(8), NAMEOPERA CHAR(1000), OBJECT VARCHAR(64))");
  std::string error;
  EXPECT_TRUE(records::EnsureRecordIndexes(t.db, "REC_L", &error)) << error;
  EXPECT_EQ((std::vector<std::string>{"NUMDESC 1 NUMBER", "PROBE 0 RECORD", "PROBE 0 TIMEFORM",
                                      "PROBE 0 OBJECT"}),
            indexes("REC_L"));
}

// The probe of a new record reads the rows its index gives and not the table: it fetches
// as many pages from a table five times as large, from one where thirty times as many
// rows share its record number and time on other days, and from one where as many share
// its date too with another operator (an instrument whose clock was never set). A date
// the database cannot read fails the probe only where rows of the other values are there
// to compare it with.
TEST_F(SchemaTest, TheProbeOfANewRecordReadsNoMorePagesFromALargerTable) {
  kinds = {{"REC_G",
            {{"NUMBER", INT}, {"RECORD", INT}, {"DATEFORM", DATE}, {"TIMEFORM", StringField(8)},
             {"NAMEOPERA", StringField(20)}},
            259}};
  WriteTables(tables, kinds);
  ASSERT_TRUE(Upgrade()) << (messages.texts.empty() ? "" : messages.texts[0]);
  TTypeList types;
  records::ReadTablesConfig(tables, types, records::ListUserTables(t.db));
  TFieldList fields;
  records::ReadFieldsConfig(tables, fields, types.at(0));
  records::RecordTableSql sql(t.db, &types);
  auto fill = [&](int from, int to) {
    t.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(from) + "; BEGIN WHILE (I < " +
           std::to_string(to) + ") DO BEGIN INSERT INTO REC_G (NUMBER, RECORD, DATEFORM, "
           "TIMEFORM, NAMEOPERA) VALUES (:I, :I, DATE '2020-01-01', '10:15', 'stored'); I = I + 1; "
           "END END");
  };
  // The pages the probe fetches; the one row of its record number and time is another.
  auto pages = [&] {
    auto fetched = [&] {
      return std::stoll(t.Scalar(
          "SELECT I.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I ON "
          "I.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    };
    const long long before = fetched();
    EXPECT_EQ(0, sql.FindDuplicateRecord("REC_G", fields, {"", "7", "05.03.2024", "10:15", "new"}));
    return fetched() - before;
  };
  auto collide = [&](int from, int to) {
    t.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(from) + "; BEGIN WHILE (I < " +
           std::to_string(to) + ") DO BEGIN INSERT INTO REC_G (NUMBER, RECORD, DATEFORM, "
           "TIMEFORM, NAMEOPERA) VALUES (100000 + :I, 7, DATEADD(:I DAY TO DATE '2000-01-01'), "
           "'10:15', 'stored'); I = I + 1; END END");
  };
  fill(1, 10000);
  pages();  // the first probe also reads the catalog and prepares its statement
  const long long small = pages();
  fill(10000, 50000);
  const long long large = pages();
  EXPECT_LE(large, small + 10) << small << " pages from 10,000 rows";
  collide(0, 100);
  const long long fewShare = pages();
  collide(100, 3000);
  const long long manyShare = pages();
  EXPECT_LE(manyShare, fewShare + 10) << fewShare << " pages with 100 rows of the same key";
  t.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN INSERT INTO "
         "REC_G (NUMBER, RECORD, DATEFORM, TIMEFORM, NAMEOPERA) VALUES (200000 + :I, 7, "
         "DATE '2024-03-05', '10:15', 'stored'); I = I + 1; END END");
  EXPECT_LE(pages(), fewShare + 10) << "3,000 rows of its record number, time and date";
  EXPECT_EQ(7, sql.FindDuplicateRecord("REC_G", fields, {"", "7", "01.01.2020", "10:15", ""}));
  EXPECT_EQ(100000 + 36,
            sql.FindDuplicateRecord("REC_G", fields, {"", "7", "06.02.2000", "10:15", ""}));
  EXPECT_TRUE(messages.texts.empty());

  EXPECT_EQ(0, sql.FindDuplicateRecord("REC_G", fields, {"", "7", "no date", "10:16", ""}));
  EXPECT_TRUE(messages.texts.empty()) << "no row to compare: the INSERT tells what is wrong";
  EXPECT_EQ(0, sql.FindDuplicateRecord("REC_G", fields, {"", "7", "no date", "10:15", ""}));
  EXPECT_EQ(std::vector<std::string>{"Ошибка в вводимых параметрах !!!"}, messages.texts);
}

// The mark of record changes tells workstations of a server what the others committed: a
// database of one computer, opened by the embedded engine, pays nothing for it, whether the
// upgrade made it or gave a database of an earlier build, whose trigger stepped the mark
// at every commit, the trigger of today. A second upgrade then changes nothing more.
TEST_F(SchemaTest, AnEmbeddedCommitOfARecordChangeStepsNoChangeMark) {
  WriteTables(tables, kinds);
  ASSERT_TRUE(Upgrade()) << (messages.texts.empty() ? "" : messages.texts[0]);
  const auto mark = [&] { return t.Scalar("SELECT GEN_ID(RECORD_CHANGES, 0) FROM RDB$DATABASE"); };
  const struct {
    const char* what;
    const char* earlierTrigger;
  } cases[] = {
      {"made by the upgrade", nullptr},
      {"of an earlier build",
       "CREATE OR ALTER TRIGGER RECORD_CHANGES_COMMIT ACTIVE ON TRANSACTION COMMIT AS DECLARE "
       "CHANGE_STEP BIGINT; BEGIN IF (RDB$GET_CONTEXT('USER_TRANSACTION', "
       "'KL_RECORDS_CHANGED') IS NOT NULL) THEN CHANGE_STEP = GEN_ID(RECORD_CHANGES, 1); END"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.earlierTrigger) {
      t.Exec(c.earlierTrigger);
      const std::string before = mark();
      t.Exec("INSERT INTO REC_A (NUMBER) VALUES (" + std::to_string(++number) + ")");
      ASSERT_NE(mark(), before) << "the earlier build's trigger steps the mark";
      ASSERT_TRUE(Upgrade()) << (messages.texts.empty() ? "" : messages.texts[0]);
    }
    const std::string before = mark();
    t.Exec("INSERT INTO REC_A (NUMBER) VALUES (" + std::to_string(++number) + ")");
    t.Exec("UPDATE REC_A SET CNT = 2");
    t.Exec("DELETE FROM REC_A WHERE NUMBER = " + std::to_string(number));
    EXPECT_EQ(mark(), before);
  }
  std::vector<std::string> ran;
  for (const std::string table : {"REC_A", "REC_B"}) {
    std::string error;
    ASSERT_TRUE(records::EnsureRecordIndexes(t.db, table, &error, &ran)) << error;
  }
  EXPECT_TRUE(ran.empty()) << ran.front();
}

TEST_F(SchemaTest, RefusalsAreReportedAndLeaveDatabaseAndFileAsTheyWere) {
  struct Case {
    const char* what;
    FixtureKind bad;
    const char* message;
  } cases[] = {
      {"table name", {"REC; DROP TABLE X", {{"NUMBER", INT}}}, "Недопустимое имя таблицы"},
      {"field name", {"REC_C", {{"NUMBER", INT}, {"A B", INT}}}, "Недопустимое имя поля"},
      {"a column the database refuses", {"REC_C", {{"NUMBER", INT}, {"S", StringField(0)}}},
       "База данных отказалась выполнить команду:\nCREATE TABLE REC_C"},
      {"no NUMBER field", {"REC_C", {{"A", INT}}}, "База данных отказалась"},
      {"one name, two column types", {"REC_C", {{"NUMBER", INT}, {"NAME", DATE}}},
       "Не удалось создать таблицу GLOBAL_TABLE.\nThe field NAME has the type CHAR(20)"},
  };
  for (const auto& c : cases) {
    WriteTables(tables, {kinds[0], c.bad});
    const std::string file = FileText(tables);
    messages.texts.clear();
    EXPECT_FALSE(Upgrade()) << c.what;
    ASSERT_EQ(1u, messages.texts.size()) << c.what;
    EXPECT_EQ(0u, messages.texts[0].rfind(c.message, 0)) << c.what << ": " << messages.texts[0];
    EXPECT_TRUE(records::ListUserTables(t.db).empty()) << c.what;
    EXPECT_EQ(file, FileText(tables)) << c.what;
  }

  messages.texts.clear();
  const std::string missing = t.dir.File("none.cfg");
  EXPECT_FALSE(records::UpgradeDatabaseSchema(missing, t.db));
  EXPECT_EQ(std::vector<std::string>{"Отсутствует один из установочных файлов -\n" + missing +
                                     "\nУстановка ПО KorvanLodex будет прекращена..."},
            messages.texts);
}

// The shipped configuration builds a database whose record tables take the viewer
// library's header fields through the record statements.
TEST(ShippedSchemaTest, ShippedTablesConfigurationBuildsEveryRecordTable) {
  TestDatabase t;
  const std::string tables = t.dir.File("Tables.cfg");
  ASSERT_TRUE(platform::CopyFileAtomic(KL_TEST_DIST_TABLES, tables));
  MessageLog messages;
  ASSERT_TRUE(records::UpgradeDatabaseSchema(tables, t.db)) << messages.texts.at(0);
  EXPECT_EQ(FileText(KL_TEST_DIST_TABLES), FileText(tables)) << "the shipped file is complete";
  ExpectSchemaOf(t, tables);

  TTypeList kinds;
  records::ReadTablesConfig(tables, kinds, records::ListUserTables(t.db));
  const TTypeDataBase* nr58 = nullptr;
  for (const auto& k : kinds)
    if (k.KodType == 20997) nr58 = &k;
  ASSERT_NE(nullptr, nr58);
  TFieldList fields;
  records::ReadFieldsConfig(tables, fields, *nr58);
  std::vector<std::string> values;
  const std::map<std::string, std::string> header = {
      {"NUMBER", "1"},          {"RECORD", "12"},         {"DATEFORM", "05.03.2024"},
      {"TIMEFORM", "10:15"},    {"TypeDevice", "NR58"},   {"NUMBERDEVICE", "00042"},
      {"VersDevice", "1.02"},   {"NAMEOPERA", "D'Arcy"},  {"OBJECT", "Pipe 7"},
      {"OPERNOTE", ""},         {"KODOPERA", ""},         {"DATA", "3"},
      {"EDIT", "0"}};
  for (const auto& f : fields) values.push_back(header.count(f.FieldName) ? header.at(f.FieldName) : "");
  records::RecordTableSql sql(t.db, &kinds);
  EXPECT_EQ(1, sql.InsertRecordRow(nr58->TableName, fields, values, std::string_view("abc")));
  EXPECT_EQ(1, sql.FindDuplicateRecord(nr58->TableName, fields, values));
  EXPECT_EQ(2, sql.NextRecordNumber(nr58->TableName));
}

// The database the build put into the program folder holds the same schema.
TEST(ShippedSchemaTest, BuiltProgramFolderDatabaseMatchesTheShippedConfiguration) {
  const std::string built = std::string(KL_TEST_DIST_DIR) + "/Db/Ruvelo.gdb";
  if (!platform::FileExists(built)) GTEST_SKIP() << "the build made no program folder database";
  TempDir dir;
  const std::string copy = dir.File("Ruvelo.gdb");
  ASSERT_TRUE(platform::CopyFileAtomic(built, copy));
  TestDatabase t;
  t.db.Close();
  ASSERT_TRUE(t.db.Open(copy, "SYSDBA", "masterkey"));
  ExpectSchemaOf(t, KL_TEST_DIST_TABLES);
  EXPECT_TRUE(platform::FileExists(std::string(KL_TEST_DIST_DIR) + "/Forms.cfg"));
  EXPECT_TRUE(platform::FileExists(std::string(KL_TEST_DIST_DIR) + "/Templ.cfg"));
}

}  // namespace
