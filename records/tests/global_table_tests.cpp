/*
 * Tests the building of the union table GLOBAL_TABLE from the record kinds listed in a tables
 * file. TableGlobalInit derives the union columns, and RebuildGlobalTable creates or replaces the
 * table together with its generator and insert trigger. The fixture creates two kind tables and
 * writes three kinds; the middle kind has no table. The tests check the column order and types,
 * keeping a matching table and rebuilding a changed one, and rows private to each connection. They
 * also cover widening RECORD_TYPE, refusing conflicting column types, numbers past 2^31, the name
 * ordering and exact relation-name lookup.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/GlobalTable.h"
#include "testsupport/TablesFixture.h"
#include "testsupport/TestDatabase.h"

using records::TableGlobalInit;

namespace {

const int INT = 0x41;
const int DATE = 0x3;
const int BLOB = 0xB;

// Returns "NAME TYPE" strings in the order ListColumnTypes returns them, so they can be compared
// whole with the expected list.
std::vector<std::string> ColumnsWithTypes(records::DatabaseConnection& db, const char* table) {
  std::vector<std::string> out;
  for (const auto& c : records::ListColumnTypes(db, table)) out.push_back(c.Name + " " + c.Type);
  return out;
}

// Two record kinds whose tables exist and one between them whose table does not.
class GlobalTableTest : public ::testing::Test {
 protected:
  // The kinds are written with the lower-case "kind_b", and they still map to the KIND_B table.
  // MISSING gets a section but no table.
  GlobalTableTest() : tables(t.dir.File("Tables.cfg")) {
    t.Exec("CREATE TABLE KIND_A (NUMBER INTEGER NOT NULL PRIMARY KEY)");
    t.Exec("CREATE TABLE KIND_B (NUMBER INTEGER NOT NULL PRIMARY KEY)");
    // A code of (20 << 4) | 0xA comes out as CHAR(20), as FLAG shows in the expected list.
    // kind_b's NAME with that code and KIND_A's StringField(20) NAME end up as one column.
    kinds = {
        {"KIND_A",
         {{"NUMBER", INT}, {"DATA", BLOB}, {"OPERNOTE", StringField(200)}, {"DATE1", DATE},
          {"NAME", StringField(20)}, {"FLAG", (20 << 4) | 0xA}}},
        {"MISSING", {{"XX", StringField(5)}}},
        {"kind_b",
         {{"Number", 0x01}, {"DATA", BLOB}, {"EDIT", BLOB}, {"OPERNOTE", StringField(200)},
          {"CNT", INT}, {"NAME", (20 << 4) | 0xA}, {"DATA2", BLOB}}},
    };
    WriteTables(tables, kinds);
  }

  TestDatabase t;
  std::string tables;
  std::vector<FixtureKind> kinds;
  // Both fixed columns come first, and each merged field appears once. DATA and EDIT are left out,
  // while DATA2 stays despite also being a blob.
  const std::vector<std::string> expected = {
      "GLOBAL_NUMBER BIGINT",  "RECORD_TYPE CHAR(25)", "CNT INTEGER",  "NUMBER INTEGER",
      "NAME CHAR(20)",         "OPERNOTE CHAR(200)",   "DATE1 TIMESTAMP", "FLAG CHAR(20)",
      "DATA2 BLOB"};
};

// The MISSING kind is skipped, so only two tables are listed, yet kind_b keeps section number 3.
// GetTableNumber counts only the existing tables (KIND_B gives 2) and returns 0 for a kind without
// a table.
TEST_F(GlobalTableTest, UnionColumnsFollowTheKeyOrderWithoutTheRecordBlobs) {
  TableGlobalInit global(&t.db);
  ASSERT_EQ("", global.GetErrorText());
  EXPECT_FALSE(global.GlobalTableExists());
  global.SetTablesFile(tables);
  ASSERT_EQ(0, global.BuildGlobalColumns());
  ASSERT_EQ(2u, global.Tables()->size());
  EXPECT_EQ(3, (*global.Tables())[1].SectionNumber) << "the missing kind shifts nothing";
  EXPECT_EQ(2, global.GetTableNumber("KIND_B"));
  EXPECT_EQ(0, global.GetTableNumber("MISSING"));

  // These are the same steps, and the same name and type text, that give the columns
  // RebuildGlobalTable creates, so the result must equal the expected list.
  TFieldList columns = global.Columns();
  records::RemoveBlobColumns(columns);
  TableGlobalInit::AddFixedColumns(columns);
  std::vector<std::string> described;
  for (const auto& c : columns)
    described.push_back(records::UpperName(c.FieldName) + " " + records::GlobalColumnType(c));
  EXPECT_EQ(expected, described);

  // A fixed column the list holds already is not added again.
  TFieldList withType(1);
  withType[0].FieldName = "RECORD_TYPE";
  TableGlobalInit::AddFixedColumns(withType);
  ASSERT_EQ(2u, withType.size());
  EXPECT_EQ("GLOBAL_NUMBER", withType[0].FieldName);
  EXPECT_EQ("Номер", withType[0].Title);
}

// The first row inserted without a number gets 2 from the trigger. The second rebuild finds
// matching columns and leaves the row in place.
TEST_F(GlobalTableTest, RebuildCreatesTableGeneratorAndTriggerAndKeepsAMatchingTable) {
  std::string error;
  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  EXPECT_EQ(expected, ColumnsWithTypes(t.db, "GLOBAL_TABLE"));
  t.Exec("INSERT INTO GLOBAL_TABLE (RECORD_TYPE, NAME) VALUES ('Kind 1', 'x')");
  EXPECT_EQ("2", t.Scalar("SELECT GLOBAL_NUMBER FROM GLOBAL_TABLE"));

  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  EXPECT_EQ("1", t.Scalar("SELECT COUNT(*) FROM GLOBAL_TABLE")) << "nothing to change";

  TableGlobalInit global(&t.db);
  EXPECT_TRUE(global.GlobalTableExists());
  // A lower-case name with a trailing space still finds the generator.
  EXPECT_TRUE(global.GeneratorExists("gen_pk_globaltable "));
  std::vector<std::string> lines;
  ASSERT_EQ(0, global.Describe(lines));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ((std::vector<std::string>{"GLOBAL_TABLE is exist: ", "true\n",
                                      "GEN_PK_GLOBALTABLE is exist: ", " true\n",
                                      "GLOBAL_TABLE contains fields:", "\n  GLOBAL_NUMBER"}),
            std::vector<std::string>(lines.begin(), lines.begin() + 6));
  // Emptying deletes rows but does not reset the generator, so the next row gets 3.
  ASSERT_EQ(0, global.ClearGlobalTable());
  EXPECT_EQ("0", t.Scalar("SELECT COUNT(*) FROM GLOBAL_TABLE"));
  // The numbers go on: another connection may be filling its rows from the same generator.
  t.Exec("INSERT INTO GLOBAL_TABLE (RECORD_TYPE) VALUES ('Kind 1')");
  EXPECT_EQ("3", t.Scalar("SELECT GLOBAL_NUMBER FROM GLOBAL_TABLE"));

  // A new field changes the columns: the table is built again, by a connection that holds
  // no rows of it (as the installer's own; a connection's rows keep the table in use).
  ASSERT_TRUE(t.db.Reopen(&error)) << error;
  kinds[0].fields.push_back({"EXTRA", StringField(7)});
  WriteTables(tables, kinds);
  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  // EXTRA lands at index 4, before NAME. The rebuilt table starts empty.
  EXPECT_EQ("EXTRA CHAR(7)", ColumnsWithTypes(t.db, "GLOBAL_TABLE")[4]);
  EXPECT_EQ("0", t.Scalar("SELECT COUNT(*) FROM GLOBAL_TABLE"));
}

// Each connection has rows of its own, kept over its commits: a second connection neither
// sees them nor empties them. A database whose union table all connections share (as older
// databases have it) gets a table of this kind from the rebuild.
TEST_F(GlobalTableTest, EachConnectionKeepsItsOwnRowsAndAnOldSharedTableIsReplaced) {
  // The old shared layout is a persistent table with the same columns, generator and trigger. A
  // relation type of "0" marks it as persistent, and "4" below is Firebird's code for a global
  // temporary table that keeps its rows over commits.
  t.Exec("CREATE TABLE GLOBAL_TABLE (GLOBAL_NUMBER INTEGER NOT NULL, RECORD_TYPE CHAR(25) "
         "default '', CNT INTEGER default '0', NUMBER INTEGER default '0', NAME CHAR(20) "
         "default '', OPERNOTE CHAR(200) default '', DATE1 TIMESTAMP, FLAG CHAR(20) default "
         "'', DATA2 BLOB, CONSTRAINT PK_GLOBAL_NUMBER PRIMARY KEY (GLOBAL_NUMBER))");
  t.Exec("CREATE GENERATOR GEN_PK_GLOBALTABLE");
  t.Exec("CREATE TRIGGER BI_GLOBALTABLE FOR GLOBAL_TABLE ACTIVE BEFORE INSERT POSITION 0 AS "
         "BEGIN IF (NEW.GLOBAL_NUMBER IS NULL) THEN NEW.GLOBAL_NUMBER = "
         "GEN_ID(GEN_PK_GLOBALTABLE, 1); END");
  t.Exec("INSERT INTO GLOBAL_TABLE (RECORD_TYPE) VALUES ('shared')");
  const std::string type =
      "SELECT RDB$RELATION_TYPE FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GLOBAL_TABLE'";
  ASSERT_EQ("0", t.Scalar(type));

  std::string error;
  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  EXPECT_EQ("4", t.Scalar(type));
  EXPECT_EQ(expected, ColumnsWithTypes(t.db, "GLOBAL_TABLE"));
  EXPECT_TRUE(records::TriggerExists(t.db, "BI_GLOBALTABLE", "GLOBAL_TABLE"));
  EXPECT_EQ("0", t.Scalar("SELECT COUNT(*) FROM GLOBAL_TABLE"));

  records::DatabaseConnection other;
  ASSERT_TRUE(other.Open(t.path, "SYSDBA", "masterkey", &error)) << error;
  auto count = [](records::DatabaseConnection& db) {
    QSqlQuery q(db.Db());
    EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM GLOBAL_TABLE") && q.next())
        << q.lastError().text().toStdString();
    return q.value(0).toInt();
  };
  // The two rows from this connection and the one from the other are counted apart: each
  // connection sees only its own.
  t.Exec("INSERT INTO GLOBAL_TABLE (RECORD_TYPE, NAME) VALUES ('Kind 1', 'a')");
  t.Exec("INSERT INTO GLOBAL_TABLE (RECORD_TYPE, NAME) VALUES ('Kind 1', 'b')");
  {
    QSqlQuery q(other.Db());
    ASSERT_TRUE(q.exec("INSERT INTO GLOBAL_TABLE (RECORD_TYPE, NAME) VALUES ('Kind 2', 'c')"));
  }
  EXPECT_EQ(2, count(t.db));
  EXPECT_EQ(1, count(other));
  TableGlobalInit otherInit(&other);
  // Emptying through the other connection removes only that connection's row.
  ASSERT_EQ(0, otherInit.ClearGlobalTable());
  EXPECT_EQ(0, count(other));
  EXPECT_EQ(2, count(t.db)) << "the other connection's emptying left these rows";
  // Numbers come from the shared generator in insert order, so the highest number belongs to 'b',
  // the last row this connection inserted.
  EXPECT_EQ("b", t.Scalar("SELECT NAME FROM GLOBAL_TABLE ORDER BY GLOBAL_NUMBER DESC"));
  other.Close();

  // Rebuilt again with nothing changed: the table stays and keeps its rows.
  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  EXPECT_EQ(2, count(t.db));
}

// "RECORD_TYPE" holds the longest title of the kinds, counted in characters; a table made
// narrower is widened in place and keeps its rows.
TEST_F(GlobalTableTest, RecordTypeHoldsTheLongestTitleAndIsWidenedInPlace) {
  std::string error;
  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  EXPECT_EQ("RECORD_TYPE CHAR(25)", ColumnsWithTypes(t.db, "GLOBAL_TABLE")[1]);
  t.Exec("INSERT INTO GLOBAL_TABLE (RECORD_TYPE, NAME) VALUES ('Kind 1', 'x')");
  const std::string title = "Настройки вихретокового дефектоскопа, вариант 2";  // 47
  std::string text;
  ASSERT_TRUE(platform::ReadFileBytes(tables, text));
  const std::string kind3 = "\"TableTitle\"=\"Kind 3\"";
  ASSERT_NE(text.find(kind3), std::string::npos);
  // The third section is kind_b, whose title becomes the 47-character text. Its UTF-8 bytes are
  // more than 47, yet the column becomes CHAR(47).
  text.replace(text.find(kind3), kind3.size(), "\"TableTitle\"=\"" + title + "\"");
  ASSERT_TRUE(platform::WriteFileAtomic(tables, text));
  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  std::vector<std::string> widened = expected;
  widened[1] = "RECORD_TYPE CHAR(47)";
  EXPECT_EQ(widened, ColumnsWithTypes(t.db, "GLOBAL_TABLE"));
  EXPECT_EQ("1", t.Scalar("SELECT COUNT(*) FROM GLOBAL_TABLE"));
  t.Exec("INSERT INTO GLOBAL_TABLE (RECORD_TYPE) VALUES ('" + title + "')");
  EXPECT_EQ("2", t.Scalar("SELECT COUNT(*) FROM GLOBAL_TABLE"));
}

// DATE1 is TIMESTAMP in KIND_A and is now added to kind_b as CHAR(10). The rebuild returns -2,
// names both tables, and leaves the existing table as it was.
TEST_F(GlobalTableTest, OneNameForTwoColumnTypesFailsAndKeepsTheOldTable) {
  std::string error;
  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  kinds[2].fields.push_back({"DATE1", StringField(10)});
  WriteTables(tables, kinds);
  EXPECT_EQ(-2, records::RebuildGlobalTable(t.db, tables, &error));
  EXPECT_EQ("The field DATE1 has the type TIMESTAMP in the table KIND_A and the type CHAR(10) in "
            "the table kind_b: the union table cannot hold both.",
            error);
  EXPECT_EQ(expected, ColumnsWithTypes(t.db, "GLOBAL_TABLE"));

  // A missing tables file also gives -2, with its own message.
  EXPECT_EQ(-2, records::RebuildGlobalTable(t.db, t.dir.File("none.cfg"), &error));
  EXPECT_EQ("File of configuration not found", error);
}

// The shared generator is never set back, so its numbers pass 2^31 in time: the key takes
// them, refill after refill.
TEST_F(GlobalTableTest, RefillsGoOnOnceTheGeneratorPassesTwoToTheThirtyFirst) {
  // GEN_ID adds 1 before returning, so the first refill numbers 2147483646 to 2147483648, and the
  // second, after emptying, 2147483649 to 2147483651. The highest is 2147483645 + 6, past the
  // int32 maximum of 2147483647, which the BIGINT key holds.
  std::string error;
  ASSERT_EQ(0, records::RebuildGlobalTable(t.db, tables, &error)) << error;
  t.Exec("SET GENERATOR GEN_PK_GLOBALTABLE TO 2147483645");
  t.Exec("INSERT INTO KIND_A (NUMBER) VALUES (1)");
  t.Exec("INSERT INTO KIND_A (NUMBER) VALUES (2)");
  t.Exec("INSERT INTO KIND_A (NUMBER) VALUES (3)");
  TableGlobalInit global(&t.db);
  for (int refill = 0; refill < 2; ++refill) {
    SCOPED_TRACE(refill);
    ASSERT_EQ(0, global.ClearGlobalTable());
    ASSERT_EQ(0, global.ExecSql("INSERT INTO GLOBAL_TABLE (NUMBER, RECORD_TYPE) SELECT NUMBER, "
                                "'Kind 1' FROM KIND_A"))
        << global.GetDatabaseErrorText();
    EXPECT_EQ("3", t.Scalar("SELECT COUNT(*) FROM GLOBAL_TABLE"));
  }
  EXPECT_EQ(std::to_string(2147483645LL + 6), t.Scalar("SELECT MAX(GLOBAL_NUMBER) FROM GLOBAL_TABLE"));
}

// Names of one kind and length follow the user's collation, which puts punctuation
// before letters, not the byte order.
TEST(GlobalTableNamesTest, KeyOrdersNamesByTheCollation) {
  // An operator's locale (the C locale of a test compares code points).
  const QLocale before;
  // The destructor of restore puts the earlier default back, even when an assertion leaves the
  // test early.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  struct Restore {
    QLocale locale;
    ~Restore() { QLocale::setDefault(locale); }
  } restore{before};
  TBaseFieldData a, b;
  a.FieldName = "OBJECTA";
  b.FieldName = "object_b";
  // In byte order "OBJECTA" sorts first, since 'O' < 'o' and 'A' < '_'. The collation puts
  // "object_b" first, and the last check shows that the order is strict.
  EXPECT_TRUE(records::uniq_field_id(b) < records::uniq_field_id(a));
  EXPECT_FALSE(records::uniq_field_id(a) < records::uniq_field_id(b));
  EXPECT_FALSE(records::uniq_field_id(a) < records::uniq_field_id(a));
}

// RelationExists matches whole names with case: GLOBAL_TABLE2 does not count as GLOBAL_TABLE, and
// the quoted table is found only as "global_table". ListFields for "GLOBAL_TABLE" returns the
// quoted table's B, not GLOBAL_TABLE2's A. Emptying fails with -2 because no upper-case
// GLOBAL_TABLE exists.
TEST(GlobalTableNamesTest, RelationExistsComparesWholeNamesWithCase) {
  TestDatabase t;
  t.Exec("CREATE TABLE GLOBAL_TABLE2 (A INTEGER)");
  t.Exec("CREATE TABLE \"global_table\" (B INTEGER)");
  TableGlobalInit global(&t.db);
  bool exists = true;
  EXPECT_EQ(0, global.RelationExists("GLOBAL_TABLE", exists));
  EXPECT_FALSE(exists);
  EXPECT_EQ(0, global.RelationExists("global_table", exists));
  EXPECT_TRUE(exists);
  std::vector<std::string> fields;
  global.ListFields(fields, "GLOBAL_TABLE");
  EXPECT_EQ(std::vector<std::string>{"B"}, fields);
  EXPECT_EQ(-2, global.ClearGlobalTable());
  EXPECT_EQ("SQL statment error", global.GetErrorText());

  // A null connection sets the error text at construction. ExecSql then returns -1 and replaces
  // that text.
  TableGlobalInit none(nullptr);
  EXPECT_EQ("input ptr to DataSet == NULL", none.GetErrorText());
  EXPECT_EQ(-1, none.ExecSql("SELECT 1 FROM RDB$DATABASE"));
  EXPECT_EQ("Global table init error", none.GetErrorText());
}

}  // namespace
