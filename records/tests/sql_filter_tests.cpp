/*
 * Checks how TSqlFilter turns field selections, a search request and a sort list into clauses
 * appended to a base query, a list of text parameters and a readable description. Build runs one
 * filter through BuildWhere, AddSearchClause and AddOrderBy, in that order, and writes into one
 * Built record. It then reads Refused, which is set for a column name that the filter will not
 * emit. The last test runs the produced SQL on a TestDatabase, so the database itself converts the
 * texts.
 */
#include <gtest/gtest.h>

#include "records/SqlFilter.h"
#include "testsupport/TestDatabase.h"

using records::TSqlFilter;

namespace {

// Every value is bound as text through this placeholder; the expected SQL below is built from it.
const std::string P = "CAST(? AS VARCHAR(16))";

// In these tests type 0 leaves a field unselected, 1 compares with the value, 2 uses the from/to
// bounds and drops an empty one, and 5 adds nothing.
TBaseFieldData Selected(const std::string& name, const std::string& title, int type,
                        const std::string& value, const std::string& from = "",
                        const std::string& to = "") {
  TBaseFieldData f;
  f.FieldName = name;
  f.Title = title;
  f.ViborType = type;
  f.ViborValue = value;
  f.ViborFrom = from;
  f.ViborTo = to;
  return f;
}

struct Built {
  std::string sql;
  std::vector<std::string> params;
  std::string description;
  bool refused;
};

Built Build(const TFieldList& fields, int count, TSearchParams* search, const TSortList* sort,
            const std::vector<std::string>& columns = {"A", "B", "C", "C1", "C2", "NUM", "D"}) {
  // The description starts as "old", so each test sees that the filter overwrites it; the SQL
  // starts as the base query that clauses are appended to.
  Built b{"SELECT * FROM T", {}, "old", false};
  // The filter writes through these members. The cases show a name matched against the columns
  // regardless of case ("c" becomes "C") and then written in the column's own spelling.
  TSqlFilter filter(b.description, b.sql, b.params, columns);
  filter.BuildWhere(&fields, count);
  if (search) filter.AddSearchClause(*search, &fields, count);
  filter.AddOrderBy(sort);
  b.refused = filter.Refused();
  return b;
}

TEST(SqlFilterTest, ClausesDescriptionAndParametersForEachSetting) {
  TSearchParams none;
  none.FieldIndex = 0;
  struct Case {
    const char* what;
    TFieldList fields;
    int count;
    std::string sql;
    std::vector<std::string> params;
    std::string description;
  } cases[] = {
      {"nothing selected", {Selected("A", "TA", 0, "")}, 0, "SELECT * FROM T", {}, "Все записи"},
      {"two equalities",
       {Selected("A", "TA", 1, "1"), Selected("B", "TB", 1, "x'y")},
       2,
       "SELECT * FROM T WHERE (\"A\"=" + P + ")and(\"B\"=" + P + ")",
       {"1", "x'y"},
       "\"TA\"=\"1\", \"TB\"=\"x'y\""},
      {"upper bound only",
       {Selected("C", "T", 2, "", "", "9")},
       1,
       "SELECT * FROM T WHERE (\"C\"<=" + P + ")",
       {"9"},
       "\"T\" до \"9\""},
      {"full range after an equality",
       {Selected("A", "TA", 1, "1"), Selected("c", "T", 2, "", "1", "9")},
       2,
       "SELECT * FROM T WHERE (\"A\"=" + P + ")and(\"C\">=" + P + ")and(\"C\"<=" + P + ")",
       {"1", "1", "9"},
       "\"TA\"=\"1\", \"T\" от \"1\" до \"9\""},
      {"counted fields without a usable selection",
       {Selected("A", "TA", 5, "1"), Selected("B", "TB", 2, "")},
       2,
       "SELECT * FROM T",
       {},
       "Все записи"},
  };
  for (const auto& c : cases) {
    // An empty search value at field 0 adds no clause, so only the selection shows.
    Built b = Build(c.fields, c.count, &none, nullptr);
    EXPECT_EQ(c.sql, b.sql) << c.what;
    EXPECT_EQ(c.params, b.params) << c.what;
    EXPECT_EQ(c.description, b.description) << c.what;
    EXPECT_FALSE(b.refused) << c.what;
  }
}

TEST(SqlFilterTest, SearchIsUsedOnceAndJoinsTheSelection) {
  TFieldList fields = {Selected("A", "TA", 0, ""), Selected("C", "TC", 0, "")};
  TSearchParams search;
  search.Value = "st*u*";
  search.FieldIndex = 1;
  Built b = Build(fields, 0, &search, nullptr);
  EXPECT_EQ("SELECT * FROM T WHERE (\"C\" LIKE " + P + ")", b.sql);
  EXPECT_EQ(std::vector<std::string>{"st%u%"}, b.params);
  EXPECT_EQ("Все записи", b.description);
  // The search request is used up: its value is cleared but its field index stays, so the next
  // Build adds nothing.
  EXPECT_TRUE(search.Value.empty());
  EXPECT_EQ(1, search.FieldIndex);
  EXPECT_EQ("SELECT * FROM T", Build(fields, 0, &search, nullptr).sql) << "request used up";

  fields[0] = Selected("A", "TA", 1, "1");
  search.ValueFrom = "5";
  search.ValueTo = "7";
  // The value was cleared above, yet the from/to range still makes a clause on field 1, joined
  // after the selection with "and".
  b = Build(fields, 1, &search, nullptr);
  EXPECT_EQ("SELECT * FROM T WHERE (\"A\"=" + P + ")and(\"C\">=" + P + ")and(\"C\"<=" + P + ")",
            b.sql);
  EXPECT_EQ((std::vector<std::string>{"1", "5", "7"}), b.params);

  search.Value = "x";
  search.FieldIndex = 7;  // outside the field list: no clause
  EXPECT_EQ("SELECT * FROM T", Build({}, 0, &search, nullptr).sql);
}

TEST(SqlFilterTest, OrderByAndRefusedNames) {
  // Ascending defaults to false, which gives DESC; an empty name adds no sort key.
  TSortList sort(3);
  sort[0].FieldName = "C1";
  sort[0].Ascending = true;
  sort[1].FieldName = "";  // a position beyond the field list
  sort[2].FieldName = "c2";
  EXPECT_EQ("SELECT * FROM T ORDER BY \"C1\", \"C2\" DESC", Build({}, 0, nullptr, &sort).sql);

  sort[2].FieldName = "C2; DROP TABLE T";
  Built b = Build({}, 0, nullptr, &sort);
  EXPECT_TRUE(b.refused);
  // A quote inside a field name makes the filter refuse the name rather than write it into the
  // SQL.
  b = Build({Selected("A\"=1 OR \"A", "T", 1, "1")}, 1, nullptr, nullptr);
  EXPECT_TRUE(b.refused);
}

TEST(SqlFilterTest, TheDatabaseConvertsTheTextsToTheColumnTypes) {
  TestDatabase t;
  t.Exec("CREATE TABLE T (NUM INTEGER, D DATE, C CHAR(10))");
  t.Exec("INSERT INTO T VALUES (5, '2024-03-01', 'stub')");
  t.Exec("INSERT INTO T VALUES (12, '2024-03-20', 'other')");
  t.Exec("INSERT INTO T VALUES (40, '2024-04-02', 'stun')");
  struct Case {
    const char* what;
    TFieldList fields;
    const char* search;
    int expected;
  } cases[] = {
      {"integer range compares numbers, not texts", {Selected("NUM", "N", 2, "", "9", "40")}, "", 2},
      {"date range in day.month.year", {Selected("D", "D", 2, "", "01.03.2024", "31.03.2024")}, "", 2},
      {"search pattern", {Selected("C", "C", 0, "")}, "stu*", 2},
      {"quote in a value", {Selected("C", "C", 1, "it's")}, "", 0},
  };
  for (const auto& c : cases) {
    TSearchParams search;
    search.Value = c.search;
    int count = 0;
    // The count of selected fields, as BuildWhere expects, is every field with a nonzero type.
    for (const auto& f : c.fields) count += f.ViborType != 0;
    Built b = Build(c.fields, count, &search, nullptr, {"NUM", "D", "C"});
    std::vector<QVariant> params;
    // Each value reaches the database as text. In the integer case 5 is below 9 and 12 and 40 fall
    // in the range, so 2 rows match, whereas "12" < "9" as text. The quote case matches 0 rows
    // without breaking the statement.
    for (const auto& p : b.params) params.push_back(QString::fromStdString(p));
    EXPECT_EQ(static_cast<std::size_t>(c.expected), t.Rows(b.sql, params).size()) << c.what;
  }
}

}  // namespace
