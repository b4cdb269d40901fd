#include <gtest/gtest.h>

#include "records/Catalog.h"
#include "records/RecordSql.h"
#include "testsupport/TestDatabase.h"

using records::RecordTableSql;

namespace {

TBaseFieldData Field(const std::string& name, std::int32_t kind, std::int32_t length = 0) {
  TBaseFieldData f;
  f.FieldName = name;
  f.Title = name;
  f.FieldKind = kind;
  f.FieldLength = length;
  return f;
}

// A record table as the schema code makes it, with the kinds and fields of its record kind.
class RecordSqlTest : public ::testing::Test {
 protected:
  RecordSqlTest() {
    t.Exec(
        "CREATE TABLE T_REC (NUMBER INTEGER default '0' NOT NULL, NAME CHAR(30) default '', "
        "CNT INTEGER default '0', D DATE, OPERNOTE CHAR(200) default '', KODOPERA INTEGER, "
        "DATA BLOB, EDIT BLOB, PRIMARY KEY (NUMBER))");
    TTypeDataBase kind;
    kind.TableName = "t_rec";  // configured in another case than the catalog's name
    kinds.push_back(kind);
    fields = {Field("NUMBER", fkInteger, 4), Field("NAME", fkString, 30),
              Field("CNT", fkInteger, 4),    Field("D", fkDate),
              Field("OPERNOTE", fkString, 200), Field("KODOPERA", fkInteger, 4),
              Field("DATA", fkBlob),         Field("EDIT", fkBlob)};
  }

  records::RecordSqlHooks Hooks() {
    records::RecordSqlHooks hooks;
    hooks.Status = [this](int panel, const std::string& text) {
      statuses.push_back(std::to_string(panel) + ":" + text);
    };
    return hooks;
  }

  std::vector<std::string> Row(int number) {
    auto rows = t.Rows(
        "SELECT NAME, CNT, D, OPERNOTE, KODOPERA, DATA, EDIT FROM T_REC WHERE NUMBER = ?",
        {QVariant(number)});
    return rows.empty() ? std::vector<std::string>{} : rows[0];
  }

  int RowCount() { return std::stoi(t.Scalar("SELECT COUNT(*) FROM T_REC")); }

  TestDatabase t;
  TTypeList kinds;
  TFieldList fields;
  std::vector<std::string> statuses;
  MessageLog messages;
};

const char kStatusError[] = "0:Ошибка в вводимых параметрах !!!";

TEST_F(RecordSqlTest, InsertBindsEveryValueAndStoresEmptyIntegerAndDateAsNull) {
  RecordTableSql sql(t.db, &kinds, Hooks());
  const std::string note = "it's \"quoted\"'); DELETE FROM T_REC; --";
  const std::string bytes("rec\0ord'\xff", 9);
  ASSERT_EQ(1, sql.InsertRecordRow("t_rec", fields,
                                   {"7", "O'Brien", "", "", note, "", "1000", "0"}, bytes));
  EXPECT_EQ((std::vector<std::string>{"O'Brien", "<null>", "<null>", note, "<null>", bytes, "0"}),
            Row(7));

  std::vector<std::uint8_t> out;
  EXPECT_EQ(9, sql.ReadRecordData("T_REC", 7, true, out));
  EXPECT_EQ(bytes, std::string(out.begin(), out.end()));
  EXPECT_EQ(0, sql.ReadRecordData("T_REC", 7, false, out)) << "the grid shows no row";
  EXPECT_EQ(0, sql.ReadRecordData("T_REC", 8, true, out));

  // Without record bytes the DATA field stores its own value.
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"8", "", "3", "05.03.2024", "", "", "12", ""}));
  EXPECT_EQ((std::vector<std::string>{"", "3", "2024-03-05", "", "<null>", "12", ""}), Row(8));
  EXPECT_TRUE(statuses.empty());
}

TEST_F(RecordSqlTest, ShortValuesListTakesTheDefaultsOfTheFieldKinds) {
  RecordTableSql sql(t.db, &kinds, Hooks());
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"3", "x"}));
  EXPECT_EQ((std::vector<std::string>{"x", "0", "2000-01-01", "", "0", "", ""}), Row(3));
}

TEST_F(RecordSqlTest, NextRecordNumberFollowsTheHighestNumber) {
  RecordTableSql sql(t.db, &kinds);
  EXPECT_EQ(1, sql.NextRecordNumber("T_REC"));
  t.Exec("INSERT INTO T_REC (NUMBER) VALUES (41)");
  t.Exec("INSERT INTO T_REC (NUMBER) VALUES (5)");
  EXPECT_EQ(42, sql.NextRecordNumber("t_rec"));
  EXPECT_EQ(0, sql.NextRecordNumber("NO_SUCH_TABLE"));
}

TEST_F(RecordSqlTest, UpdateSetsTheGivenValuesOfTheNumberedRow) {
  RecordTableSql sql(t.db, &kinds, Hooks());
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"17", "old", "1", "01.01.2020", "n", "4"}));
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"18", "other", "1", "01.01.2020", "n", "4"}));

  // NUMBER first or last makes no difference; a shorter list, and an empty value, leave the
  // rest alone.
  TFieldList numberLast = {fields[1], fields[2], fields[0]};
  EXPECT_EQ(1, sql.UpdateRecordRow("T_REC", numberLast, {"it's", "", "17"}));
  EXPECT_EQ((std::vector<std::string>{"it's", "1", "2020-01-01", "n", "4", "", ""}), Row(17));
  EXPECT_EQ(1, sql.UpdateRecordRow("T_REC", fields, {"17", "new", "9"}, std::string_view("B")));
  EXPECT_EQ((std::vector<std::string>{"new", "9", "2020-01-01", "n", "4", "B", ""}), Row(17));
  EXPECT_EQ("other", Row(18)[0]);

  struct Case {
    const char* what;
    TFieldList fields;
    std::vector<std::string> values;
  } refused[] = {
      {"no NUMBER field", {fields[1]}, {"x"}},
      {"NUMBER not a number", {fields[0], fields[1]}, {"17 or 1=1", "x"}},
      {"NUMBER without a value", {fields[1], fields[0]}, {"x"}},
      {"a value a column refuses", {fields[0], fields[2]}, {"17", "many"}},
  };
  for (const auto& c : refused) {
    statuses.clear();
    EXPECT_EQ(0, sql.UpdateRecordRow("T_REC", c.fields, c.values)) << c.what;
    EXPECT_EQ(std::vector<std::string>{kStatusError}, statuses) << c.what;
  }
  EXPECT_EQ("new", Row(17)[0]);
  EXPECT_EQ("other", Row(18)[0]);
}

TEST_F(RecordSqlTest, DuplicateProbeComparesAllButNumberDataAndEdit) {
  RecordTableSql sql(t.db, &kinds, Hooks());
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"4", "O'Brien", "", "05.03.2024", "n", "", "1", "2"}));
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"9", "O'Brien", "", "05.03.2024", "n", "", "1", "2"}));
  // A record whose header date was left unset (zero bytes) is stored without a date.
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"11", "Zero", "", "00.00.00", "", "", "", ""}));
  EXPECT_EQ("<null>", Row(11)[2]);

  struct Case {
    const char* what;
    std::vector<std::string> values;
    int expected;
  } cases[] = {
      {"same but number and blobs", {"0", "O'Brien", "", "2024-03-05", "n", "", "77", "88"}, 4},
      {"other note", {"0", "O'Brien", "", "05.03.2024", "other", "", "1", "2"}, 0},
      {"an empty note is not compared", {"0", "O'Brien", "", "05.03.2024", "", "", "1", "2"}, 4},
      {"integer given where NULL is stored", {"0", "O'Brien", "0", "05.03.2024", "n", ""}, 0},
      {"shorter list compares fewer columns", {"0", "O'Brien"}, 4},
      {"nothing comparable", {"4"}, 0},
      {"unset date", {"0", "Zero", "", "00.00.00", "", "", "", ""}, 11},
      {"unset date, year 2000", {"0", "Zero", "", "00.00.2000", "", "", "", ""}, 11},
      {"a day of the year 2000 is a date", {"0", "Zero", "", "05.03.00", "", "", "", ""}, 0},
      {"empty date", {"0", "Zero", "", "", "", "", "", ""}, 11},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, sql.FindDuplicateRecord("T_REC", fields, c.values)) << c.what;

  EXPECT_EQ(9, sql.FindRecordByNumber("T_REC", 9));
  EXPECT_EQ(0, sql.FindRecordByNumber("T_REC", 10));
  EXPECT_TRUE(messages.texts.empty());

  // A value the column cannot take: the probe fails, is shown, and finds nothing.
  EXPECT_EQ(0, sql.FindDuplicateRecord("T_REC", fields, {"0", "O'Brien", "", "no date"}));
  EXPECT_EQ(std::vector<std::string>{"Ошибка в вводимых параметрах !!!"}, messages.texts);
}

// A text that stands for tens of thousands of others (a damaged pair of screen text
// files): the probe keeps to a statement the engine takes, and still finds the row of the
// value itself and of the first texts that stand for it.
TEST_F(RecordSqlTest, DuplicateProbeOfATextWithCountlessAlternativesIsTakenByTheEngine) {
  RecordTableSql sql(t.db, &kinds, Hooks());
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"4", "Иванов", "", "05.03.2024"}));
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"9", "Other 0", "", "06.03.2024"}));
  records::ValuesAlike alike;
  for (int n = 0; n < 25000; ++n) alike[1].texts.push_back("Other " + std::to_string(n));
  EXPECT_EQ(4, sql.FindDuplicateRecord("T_REC", fields, {"0", "Иванов", "", "05.03.2024"},
                                       std::nullopt, &alike));
  EXPECT_EQ(9, sql.FindDuplicateRecord("T_REC", fields, {"0", "Иванов", "", "06.03.2024"},
                                       std::nullopt, &alike));
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(RecordSqlTest, RowOperationsRunOnlyOnRecordKindsAndCatalogNames) {
  TTypeList otherKinds(1);
  otherKinds[0].TableName = "OTHER";
  RecordTableSql notKind(t.db, &otherKinds, Hooks());
  EXPECT_EQ(0, notKind.InsertRecordRow("T_REC", fields, {"1"}));
  EXPECT_EQ(0, notKind.UpdateRecordRow("T_REC", fields, {"1"}));
  EXPECT_EQ(0, notKind.FindDuplicateRecord("T_REC", fields, {"1", "x"}));
  EXPECT_EQ(0, notKind.FindRecordByNumber("T_REC", 1));
  EXPECT_TRUE(statuses.empty()) << "no statement, no error";

  RecordTableSql sql(t.db, &kinds, Hooks());
  TFieldList unknown = fields;
  unknown.push_back(Field("NAME\" FROM T_REC; --", fkString, 5));
  EXPECT_EQ(0, sql.InsertRecordRow("T_REC", unknown, {"1"}));
  EXPECT_EQ(std::vector<std::string>{kStatusError}, statuses);
  EXPECT_EQ(0, RowCount());

  // A refused row: the same number twice.
  statuses.clear();
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"1"}));
  EXPECT_EQ(0, sql.InsertRecordRow("T_REC", fields, {"1"}));
  EXPECT_EQ(std::vector<std::string>{kStatusError}, statuses);
  EXPECT_EQ(1, RowCount());

  // A table created after the catalog was first read is found.
  t.Exec("CREATE TABLE T_LATER (NUMBER INTEGER NOT NULL PRIMARY KEY, NAME CHAR(5))");
  kinds.push_back(TTypeDataBase{});
  kinds.back().TableName = "T_LATER";
  EXPECT_EQ(1, sql.InsertRecordRow("T_LATER", {fields[0], fields[1]}, {"1", "x"}));
}

TEST_F(RecordSqlTest, BlobAndNoteWritesChangeOnlyTheNumberedRow) {
  RecordTableSql sql(t.db, &kinds);
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"1"}));
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"2"}));
  const std::string data(70000, '\x5a');
  // One reader's writes in a row: each passes the version the one before left.
  records::RecordSeen first;
  ASSERT_TRUE(sql.ReadRecordSeen("T_REC", 1, first));
  EXPECT_TRUE(sql.WriteRecordBlob("T_REC", first, data.data(), static_cast<int>(data.size()), true));
  EXPECT_TRUE(sql.WriteRecordBlob("T_REC", first, "ed", 2, false));
  EXPECT_TRUE(sql.WriteOperatorNote("T_REC", first, "note 'with' quotes"));
  EXPECT_FALSE(sql.LastErrorIsTold()) << sql.LastError();
  EXPECT_EQ((std::vector<std::string>{"", "0", "2000-01-01", "note 'with' quotes", "0", data, "ed"}),
            Row(1));
  EXPECT_TRUE(sql.ClearRecordEdit("T_REC", first));
  EXPECT_EQ("NULL", Row(1)[6]);
  EXPECT_EQ((std::vector<std::string>{"", "0", "2000-01-01", "", "0", "", ""}), Row(2));

  // A number no row has: nothing changes, and no error.
  records::RecordSeen none{99, std::nullopt, {}};
  EXPECT_TRUE(sql.WriteRecordBlob("T_REC", none, "x", 1, true));
  EXPECT_TRUE(sql.WriteOperatorNote("T_REC", none, "x"));
  EXPECT_EQ(2, RowCount());
  EXPECT_FALSE(sql.WriteRecordBlob("NO_SUCH_TABLE", first, "x", 1, true));
}

TEST_F(RecordSqlTest, LongValuesAreStoredWholeOrRefusedWhole) {
  RecordTableSql sql(t.db, &kinds, Hooks());
  std::string note;
  for (int i = 0; i < 150; ++i) note += "ж";  // 300 bytes, longer than the smallest sizes
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"1", "", "", "", note}));
  EXPECT_EQ(note, Row(1)[3]);
  records::RecordSeen one{1, std::nullopt, {}};
  EXPECT_TRUE(sql.WriteOperatorNote("T_REC", one, note + "!"));
  EXPECT_EQ(note + "!", Row(1)[3]);

  const std::string tooLong(8192, 'x');
  EXPECT_EQ(0, sql.InsertRecordRow("T_REC", fields, {"2", "", "", "", tooLong}));
  EXPECT_EQ(0, sql.UpdateRecordRow("T_REC", fields, {"1", "", "", "", tooLong}));
  EXPECT_FALSE(sql.WriteOperatorNote("T_REC", one, tooLong));
  EXPECT_EQ((std::vector<std::string>{kStatusError, kStatusError}), statuses);
  EXPECT_EQ(1, RowCount());
  EXPECT_EQ(note + "!", Row(1)[3]);
}

// A value the database would cut or cannot read is refused before any statement, named by
// its field's title: a text column holds its length in characters, a date column reads a
// date from no more than 102 bytes, and blanks at the end count for neither; a date or an
// integer column takes only what the database reads as a day or a number in its range. A
// value that fits is one the row's statement takes.
TEST_F(RecordSqlTest, AValueTheDatabaseCannotTakeIsRefusedByItsTitle) {
  RecordTableSql sql(t.db, &kinds, Hooks());
  fields[1].Title = "Имя";
  fields[2].Title = "Счёт";
  fields[3].Title = "Дата";
  std::string name;
  for (int i = 0; i < 30; ++i) name += "ж";
  const char* const kLong = "Значение длиннее, чем вмещает его столбец в базе данных - ";
  const char* const kNotRead =
      "Значение не подходит своему столбцу в базе данных: это не дата, время или число, "
      "которое он хранит - ";
  const struct {
    std::vector<std::string> values;
    const char* refused;  // the title named, or null when the values fit
    const char* why = nullptr;
  } cases[] = {
      {{"1", name + "   ", "", "05.03.2024" + std::string(200, ' ')}, nullptr},
      {{"2", name + "ж"}, "Имя", kLong},
      {{"3", "", "", std::string(103, '5')}, "Дата", kLong},
      {{"4", "", "", std::string(102, '5')}, "Дата", kNotRead},
      {{"5", "", "", "45.13.2024"}, "Дата", kNotRead},
      {{"6", "", "", "вчера"}, "Дата", kNotRead},
      {{"7", "", "", "255.03.2021"}, "Дата", kNotRead},
      {{"8", "", "", "29.02.2023"}, "Дата", kNotRead},
      {{"9", "", "12x"}, "Счёт", kNotRead},
      {{"10", "", "99999999999"}, "Счёт", kNotRead},
      {{"11", "", "-2147483648", "29.02.2024"}, nullptr},
      {{"12", "", " 7", "2024-3-5"}, nullptr},
      {{"13", "", "", "5.3.24"}, nullptr},
      {{"14", "", "", "today"}, nullptr},  // read by the database itself
      {{"15", "", "", "05.03.2024 10:15"}, "Дата", kNotRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values[0]);
    sql.ClearLastError();
    EXPECT_EQ(sql.ValuesFitColumns("t_rec", fields, c.values), c.refused == nullptr);
    if (!c.refused) {
      EXPECT_EQ(1, sql.InsertRecordRow("T_REC", fields, c.values)) << sql.LastError();
      continue;
    }
    const std::string why = c.why + std::string(c.refused);
    EXPECT_EQ(sql.LastError(), why);
    EXPECT_TRUE(sql.LastErrorIsRecordFault());
    sql.ClearLastError();
    EXPECT_EQ(0, sql.InsertRecordRow("T_REC", fields, c.values));
    EXPECT_EQ(sql.LastError(), why);
    sql.ClearLastError();
    std::vector<std::string> update = c.values;
    update[0] = "1";
    EXPECT_EQ(0, sql.UpdateRecordRow("T_REC", fields, update));
    EXPECT_EQ(sql.LastError(), why);
  }
  EXPECT_EQ(name, Row(1)[0]);
  EXPECT_EQ("2024-03-05", Row(1)[2]);
  EXPECT_EQ(5, RowCount());
}

TEST_F(RecordSqlTest, StatementsFollowTheCallersTransactions) {
  RecordTableSql sql(t.db, &kinds, Hooks());
  // Inside one transaction the next number sees the rows inserted before it.
  ASSERT_TRUE(t.db.Begin());
  for (int i = 1; i <= 3; ++i) {
    const int number = sql.NextRecordNumber("T_REC");
    EXPECT_EQ(i, number);
    ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {std::to_string(number)}));
  }
  t.db.Rollback();
  EXPECT_EQ(0, RowCount());
  EXPECT_EQ(1, sql.NextRecordNumber("T_REC"));

  // A transaction begun and ended behind the connection's back does not break the next
  // statement.
  ASSERT_TRUE(t.db.Db().transaction());
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"1"}));
  ASSERT_TRUE(t.db.Db().commit());
  ASSERT_EQ(1, sql.InsertRecordRow("T_REC", fields, {"2"}));
  EXPECT_EQ(2, RowCount());
  EXPECT_TRUE(statuses.empty());
}

// A delete of many records takes each as it was read, wherever it lies among them: one
// deleted since counts as deleted, one whose number another record took or whose key
// changed stays and is named, one changed otherwise goes, one without a key goes by its
// version, and a record stored since stays. Records 1-64 and 65-128 go to the engine as
// two whole batches; the records they miss lie in both halves of each, at its first and
// its last place and never next to one another, so that an answer read for the wrong place
// names the wrong records.
TEST_F(RecordSqlTest, ADeleteOfManyTakesEachRecordAsItWasRead) {
  t.Exec("CREATE TABLE T_KEYED (NUMBER INTEGER NOT NULL PRIMARY KEY, RECORD INTEGER, "
         "DATEFORM DATE, DATA BLOB)");
  TTypeDataBase keyed;
  keyed.TableName = "T_KEYED";
  kinds.push_back(keyed);
  constexpr int kRecords = 150;
  t.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " +
         std::to_string(kRecords) +
         ") DO BEGIN INSERT INTO T_KEYED VALUES (:I, 1000 + :I, DATEADD(:I DAY TO DATE "
         "'2024-01-01'), 'r'); I = I + 1; END END");
  // Records without a decoded header, after the batches: no key tells them apart.
  t.Exec("UPDATE T_KEYED SET RECORD = NULL, DATEFORM = NULL WHERE NUMBER IN (130, 140, 141)");
  std::vector<records::RecordSeen> seen;
  {
    QSqlQuery q(t.db.Db());
    ASSERT_TRUE(q.exec("SELECT NUMBER, RDB$RECORD_VERSION, RECORD, DATEFORM FROM T_KEYED "
                       "ORDER BY NUMBER"));
    while (q.next()) seen.push_back(records::RecordSeenOf(q.record()));
  }
  ASSERT_EQ(int(seen.size()), kRecords);
  // Meanwhile, elsewhere.
  t.Exec("DELETE FROM T_KEYED WHERE NUMBER IN (1, 32, 82, 141, 150)");
  t.Exec("DELETE FROM T_KEYED WHERE NUMBER IN (21, 64, 98)");
  for (const char* number : {"21", "64", "98"})
    t.Exec(std::string("INSERT INTO T_KEYED VALUES (") + number +
           ", 7, DATE '2020-01-01', 'another')");
  t.Exec("UPDATE T_KEYED SET RECORD = RECORD + 5000 WHERE NUMBER IN (46, 65, 128)");
  t.Exec("UPDATE T_KEYED SET DATA = 'changed' WHERE NUMBER IN (11, 115, 129)");
  t.Exec("INSERT INTO T_KEYED VALUES (151, 9, DATE '2020-01-01', 'stored since')");

  RecordTableSql sql(t.db, &kinds, Hooks());
  std::vector<long long> another;
  ASSERT_TRUE(sql.DeleteRecordRows("T_KEYED", seen, &another)) << sql.LastError();
  EXPECT_EQ(another, (std::vector<long long>{21, 46, 64, 65, 98, 128}));
  EXPECT_EQ(t.Rows("SELECT NUMBER FROM T_KEYED ORDER BY NUMBER"),
            (std::vector<std::vector<std::string>>{
                {"21"}, {"46"}, {"64"}, {"65"}, {"98"}, {"128"}, {"151"}}));
  EXPECT_EQ(sql.LastError(), "");
}

TEST(CatalogTest, UserTablesLeaveOutSystemMonitoringAndSecurityTables) {
  TestDatabase t;
  t.Exec("CREATE TABLE ZETA (A INTEGER, B CHAR(3), C BLOB)");
  t.Exec("CREATE TABLE \"lower\" (X INTEGER)");
  t.Exec("ALTER TABLE ZETA DROP B");
  t.Exec("ALTER TABLE ZETA ADD D DATE");
  EXPECT_EQ((std::vector<std::string>{"ZETA", "lower"}), records::ListUserTables(t.db));
  EXPECT_EQ((std::vector<std::string>{"A", "C", "D"}), records::ListTableColumns(t.db, "zeta"));
  EXPECT_EQ(std::vector<std::string>{"X"}, records::ListTableColumns(t.db, "LOWER"));
  EXPECT_TRUE(records::ListTableColumns(t.db, "MON$DATABASE").empty());
  EXPECT_TRUE(records::ListTableColumns(t.db, "NONE").empty());
  // Named as the catalog spells them.
  EXPECT_EQ((std::vector<std::string>{"A", "C", "D"}), records::ListTableColumns(t.db, "ZETA"));
  EXPECT_EQ(std::vector<std::string>{"X"}, records::ListTableColumns(t.db, "lower "));
  for (const char* system : {"RDB$RELATIONS", "MON$ATTACHMENTS", "SEC$USERS"})
    EXPECT_TRUE(records::ListTableColumns(t.db, system).empty()) << system;

  records::FirebirdCatalog catalog(t.db);
  EXPECT_EQ(2u, catalog.ListUserTables().size());
}

}  // namespace
