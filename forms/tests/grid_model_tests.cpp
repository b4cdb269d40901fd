// The grid model through its own interface: reload, delete and read over the kind shown,
// and what it does without a kind.
#include <gtest/gtest.h>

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

// A record's place as the database counts it is the row the grid shows it on, for either
// direction of a column with repeated values and NULLs, and inside a selection; a record
// the selection leaves out has none.
TEST(GridModel, ARecordsPlaceIsTheRowTheGridShowsItOn) {
  GridWorld w;
  for (const char* row : {"(4, NULL)", "(5, 'rail')", "(6, NULL)", "(7, 'bridge')"})
    w.t.Exec(std::string("INSERT INTO PROT (NUMBER, OBJECT) VALUES ") + row);
  w.ShowKinds({"PROT"});
  struct Case {
    bool ascending;
    const char* selected;  // OBJECT's selection, or none
    std::vector<qint64> shown;
  } cases[] = {{true, nullptr, {4, 6, 1, 7, 3, 2, 5}},
               {false, nullptr, {2, 5, 3, 1, 7, 4, 6}},
               {false, "rail", {2, 5}}};
  for (const Case& c : cases) {
    TSortir entry;
    entry.FieldName = "OBJECT";
    entry.Title = "Объект";
    entry.FieldIndex = 1;
    entry.Ascending = c.ascending;
    w.grid.State.SortList = {entry};
    w.grid.State.FieldList[1].ViborType = c.selected ? 1 : 0;
    w.grid.State.FieldList[1].ViborValue = c.selected ? c.selected : "";
    w.grid.Reload();
    ASSERT_EQ(w.Numbers(), c.shown) << c.ascending;
    for (int row = 0; row < int(c.shown.size()); ++row)
      EXPECT_EQ(w.model.FindNumber(c.shown[std::size_t(row)]), row) << c.ascending << row;
    EXPECT_EQ(w.model.FindNumber(99), -1);
    if (c.selected) EXPECT_EQ(w.model.FindNumber(1), -1);
  }
}

TEST(GridModel, ATableTheDatabaseLacksIsRefusedBeforeAnyStatement) {
  GridWorld w;
  w.ShowKinds({"GONE"});
  EXPECT_THROW(w.grid.Reload(), std::runtime_error);
  EXPECT_THROW(w.grid.DeleteRecords({records::RecordSeen{1, {}, {}}}), std::runtime_error);
  EXPECT_EQ(w.t.Scalar("SELECT COUNT(*) FROM PROT"), "3");
}

}  // namespace
