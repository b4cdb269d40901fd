// The grid model through its own interface: reload, delete and read over the kind shown,
// and what it does without a kind.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "forms/GridModel.h"
#include "forms/MainDatabase.h"
#include "forms/RecordGrid.h"
#include "testsupport/QtApp.h"
#include "testsupport/TestDatabase.h"

using namespace forms;

namespace {

TBaseFieldData Field(const char* name, const char* title, int kind) {
  TBaseFieldData field;
  field.FieldName = name;
  field.Title = title;
  field.FieldKind = kind;
  field.Visible = field.Checked = 1;
  return field;
}

struct GridWorld {
  TestDatabase t;
  MainDatabase database{t.path};
  RecordModel model;
  GridModel grid{database, model};

  GridWorld() {
    t.Exec("CREATE TABLE PROT (NUMBER INTEGER NOT NULL PRIMARY KEY, OBJECT VARCHAR(20), "
           "DATA BLOB)");
    t.Exec("INSERT INTO PROT (NUMBER, OBJECT, DATA) VALUES (1, 'bridge', 'one')");
    t.Exec("INSERT INTO PROT (NUMBER, OBJECT, DATA) VALUES (2, 'rail', 'two')");
    t.Exec("INSERT INTO PROT (NUMBER, OBJECT, DATA) VALUES (3, 'pipe', 'three')");
    database.Open();
  }

  void ShowKinds(const std::vector<std::string>& tables) {
    for (const auto& table : tables) {
      TTypeDataBase kind;
      kind.TableName = table;
      kind.TableTitle = table;
      kind.TypeVisible = true;
      grid.State.typesList.push_back(kind);
    }
    grid.State.FieldList = {Field("NUMBER", "Номер", fkInteger),
                            Field("OBJECT", "Объект", fkString), Field("DATA", "Данные", fkBlob)};
  }

  std::vector<qint64> Numbers() {
    std::vector<qint64> numbers;
    for (int row = 0; row < model.rowCount(); ++row) numbers.push_back(model.NumberAt(row));
    return numbers;
  }
};

TEST(GridModel, WithoutAKindNothingIsQueriedDeletedOrRead) {
  GridWorld w;
  EXPECT_FALSE(w.grid.Reload().has_value());
  EXPECT_EQ(w.model.rowCount(), 0);
  EXPECT_TRUE(w.grid.Sql().empty());
  EXPECT_FALSE(w.grid.DeleteRecords({records::RecordSeen{1, {}, {}}}));
  std::vector<std::uint8_t> data{1, 2};
  w.grid.ReadRecord(1, data);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(w.t.Scalar("SELECT COUNT(*) FROM PROT"), "3");
}

TEST(GridModel, ReloadDeleteAndReadOverTheKindShown) {
  GridWorld w;
  w.ShowKinds({"PROT"});
  w.grid.State.CurrentType = 5;  // outside the list: the first kind is shown
  ASSERT_EQ(w.grid.Reload(), std::optional<std::string>("Все записи"));
  EXPECT_EQ(w.grid.State.CurrentType, 0);
  EXPECT_EQ(w.Numbers(), (std::vector<qint64>{1, 2, 3}));

  EXPECT_TRUE(w.grid.DeleteRecords({w.model.SeenAt(1)}));
  EXPECT_EQ(w.Numbers(), (std::vector<qint64>{1, 2, 3}));  // shown until the next reload
  w.grid.Reload();
  EXPECT_EQ(w.Numbers(), (std::vector<qint64>{1, 3}));

  std::vector<std::uint8_t> data;
  w.grid.ReadRecord(3, data);
  EXPECT_EQ(std::string(data.begin(), data.end()), "three");
}

TEST(GridModel, ATableTheDatabaseLacksIsRefusedBeforeAnyStatement) {
  GridWorld w;
  w.ShowKinds({"GONE"});
  EXPECT_THROW(w.grid.Reload(), std::runtime_error);
  EXPECT_THROW(w.grid.DeleteRecords({records::RecordSeen{1, {}, {}}}), std::runtime_error);
  EXPECT_EQ(w.t.Scalar("SELECT COUNT(*) FROM PROT"), "3");
}

// A pass over many rows of an order the database sorts, by a model that reads the table as it
// is: where another connection moved a row in the order, deleted one or stored one that sorts
// first since the reload, each row is still the record the reload sorted there, as it is now,
// and empty where it is gone. Unchanged, the rows come in one read.
TEST(GridModel, ASortedPassTakesTheRecordsTheReloadSortedWhateverChangedSince) {
  GridWorld w;
  w.t.Exec("EXECUTE BLOCK AS DECLARE N INTEGER = 4; BEGIN WHILE (N <= 1500) DO BEGIN INSERT "
           "INTO PROT (NUMBER, OBJECT) VALUES (:N, 'o' || MOD(:N, 13)); N = N + 1; END END");
  w.ShowKinds({"PROT"});
  w.model.SetOwnView(false);
  TSortir sort;
  sort.FieldName = "OBJECT";
  sort.Ascending = true;
  w.grid.State.SortList = {sort};
  const RecordModel::Runs runs = {{0, 9}, {255, 256}, {300, 1400}};
  for (const char* change :
       {"", "UPDATE PROT SET OBJECT = 'zz' WHERE NUMBER = 700",
        "DELETE FROM PROT WHERE NUMBER = 701",
        "INSERT INTO PROT (NUMBER, OBJECT) VALUES (0, 'a')"}) {
    SCOPED_TRACE(change);
    ASSERT_TRUE(w.grid.Reload());
    ASSERT_TRUE(w.model.KeysSorted());
    std::vector<std::string> sorted;
    for (const auto& row : w.t.Rows("SELECT NUMBER FROM PROT ORDER BY OBJECT, NUMBER"))
      sorted.push_back(row[0]);
    if (*change) w.t.Exec(change);
    std::map<std::string, std::string> now;
    for (const auto& row : w.t.Rows("SELECT NUMBER, OBJECT FROM PROT")) now[row[0]] = row[1];
    std::vector<std::string> expected, passed;
    for (const auto& [first, last] : runs)
      for (int row = first; row <= last; ++row) {
        const auto found = now.find(sorted[std::size_t(row)]);
        expected.push_back(std::to_string(row) + ' ' +
                           (found == now.end() ? "<gone>" : found->first + ' ' + found->second));
      }
    const int number = w.model.ColumnOf("NUMBER"), object = w.model.ColumnOf("OBJECT");
    const int reads = w.model.Reads();
    ASSERT_TRUE(w.model.ForRows(runs, [&](int row, const RecordModel::Row& values) {
      passed.push_back(std::to_string(row) + ' ' +
                       (values[std::size_t(number)].isNull()
                            ? std::string("<gone>")
                            : values[std::size_t(number)].toString().toStdString() + ' ' +
                                  values[std::size_t(object)].toString().toStdString()));
      return true;
    }));
    EXPECT_EQ(passed, expected);
    if (!*change) {
      EXPECT_EQ(w.model.Reads() - reads, 1);
    }
  }
}

// A pass that asks for some columns only gives their values as a pass over whole rows does,
// row for row, in the kind's own order and in one the database sorts, for rows held and
// rows read; the rows it reads bring no other column but the key.
TEST(GridModel, APassOverSomeColumnsGivesTheirValuesAsAPassOverWholeRows) {
  GridWorld w;
  w.t.Exec("EXECUTE BLOCK AS DECLARE N INTEGER = 4; BEGIN WHILE (N <= 1500) DO BEGIN INSERT "
           "INTO PROT (NUMBER, OBJECT, DATA) VALUES (:N, 'o' || MOD(:N, 13), 'd'); N = N + 1; "
           "END END");
  w.ShowKinds({"PROT"});
  const RecordModel::Runs runs = {{0, 9}, {250, 700}, {1200, 1499}};
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "by OBJECT" : "own order");
    TSortir sort;
    sort.FieldName = "OBJECT";
    sort.Ascending = true;
    w.grid.State.SortList = sorted ? TSortList{sort} : TSortList{};
    ASSERT_TRUE(w.grid.Reload());
    ASSERT_EQ(w.model.KeysSorted(), sorted);
    const int number = w.model.ColumnOf("NUMBER"), object = w.model.ColumnOf("OBJECT"),
              data = w.model.ColumnOf("DATA");
    ASSERT_GE(data, 0);
    auto pass = [&](bool narrow, int* unasked) {
      std::vector<std::string> rows;
      const auto each = [&](int row, const RecordModel::Row& values) {
        rows.push_back(std::to_string(row) + ' ' +
                       values[std::size_t(number)].toString().toStdString() + ' ' +
                       values[std::size_t(object)].toString().toStdString());
        if (!values[std::size_t(data)].isNull()) ++*unasked;
        return true;
      };
      EXPECT_TRUE(narrow ? w.model.ForRows(runs, {object}, each) : w.model.ForRows(runs, each));
      return rows;
    };
    int whole = 0, narrow = 0;
    const std::vector<std::string> all = pass(false, &whole);
    ASSERT_EQ(all.size(), 10u + 451u + 300u);
    EXPECT_EQ(pass(true, &narrow), all);
    EXPECT_EQ(whole, int(all.size()));
    // Only the rows the model holds bring the column not asked for.
    EXPECT_LT(narrow, 300);
  }
}

// A reload standing on a record it found in the middle of a long selection finds it at its
// exact place again, whatever other connections deleted or stored before or after it since.
TEST(GridModel, AReloadFindsTheRecordItStoodOnInTheMiddleWhereverRowsWentSince) {
  GridWorld w;
  w.t.Exec("EXECUTE BLOCK AS DECLARE N INTEGER = 4; BEGIN WHILE (N <= 40000) DO BEGIN INSERT "
           "INTO PROT (NUMBER, OBJECT) VALUES (:N, 'o'); N = N + 1; END END");
  w.ShowKinds({"PROT"});
  constexpr qint64 kStood = 20000;
  for (const char* change :
       {"DELETE FROM PROT WHERE NUMBER BETWEEN 5000 AND 5999",
        "EXECUTE BLOCK AS DECLARE N INTEGER = 50000; BEGIN WHILE (N <= 90000) DO BEGIN INSERT "
        "INTO PROT (NUMBER, OBJECT) VALUES (:N, 'o'); N = N + 1; END END",
        "DELETE FROM PROT WHERE NUMBER > 20100 OR NUMBER < 19900"}) {
    SCOPED_TRACE(change);
    ASSERT_TRUE(w.grid.Reload());
    const bool ascending = w.model.NumberAt(0) < w.model.NumberAt(1);
    const int stood = w.model.FindNumber(kStood);
    ASSERT_GE(stood, 0);
    w.t.Exec(change);
    const std::string before = w.t.Scalar(std::string("SELECT COUNT(*) FROM PROT WHERE NUMBER ") +
                                          (ascending ? "<" : ">") + " 20000");
    w.model.ReadNear(kStood);
    ASSERT_TRUE(w.grid.Reload());
    const int row = w.model.FindNumber(kStood);
    EXPECT_EQ(std::to_string(row), before);
    EXPECT_EQ(w.model.NumberAt(row), kStood);
  }
}

}  // namespace
