/*
 * Tests the "Tables.cfg" readers and writers against an in-memory database catalog.
 * LoadTablesConfig keeps only kinds whose table the catalog holds and records the file section
 * each came from. LoadFieldsConfig then keeps only fields whose column that table holds.
 * LoadSortOrder decodes packed sort entries against the field list, and the Save functions write
 * back into exactly the sections that were read. The file is rewritten before every test. The
 * expected text after each write is built by editing the same lines with SetIn, so any stray
 * change in the file makes the comparison fail.
 */
#include <gtest/gtest.h>

#include "config/CfgFile.h"
#include "config/TablesConfig.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

namespace {

using Lines = std::vector<std::string>;

// A "Tables.cfg" with a table the database lacks (section 2), a column the database
// lacks (section 3, field 2) and a table section without a table name (section 4).
Lines FixtureLines() {
  // Section numbers carry through: kind 1 comes from section 3 because section 2 names GONE, which
  // the catalog lacks. Table3's sort section counts 5 entries but has no Sortir3, and its Field3
  // has an empty third enum text before a fourth.
  return {
      "[Tables]", "\"TablesCount\"=\"4\"", "\"LanguageNumber\"=\"1\"", "",
      "[Tables\\Table1]", "\"TableName\"=\"Protocols\"", "\"TableTitle\"=\"Протоколы\"",
      "\"TypeControl\"=\"1\"", "\"KodType\"=\"0x00000103\"", "\"KodFileName\"=\"PR\"",
      "\"TypeVisible\"=\"0\"", "\"FieldsCount\"=\"1\"", "",
      "[Tables\\Table1\\Field1]", "\"FieldName\"=\"NUMBER\"", "\"Title\"=\"Номер\"",
      "\"TypeField\"=\"1\"", "\"Visible\"=\"1\"", "\"Width\"=\"40\"", "\"ViborValue\"=\"\"",
      "\"ViborFrom\"=\"\"", "\"ViborTo\"=\"\"", "\"ViborType\"=\"0\"", "\"Checked\"=\"1\"",
      "\"Index\"=\"0\"", "",
      "[Tables\\Table2]", "\"TableName\"=\"GONE\"", "\"TableTitle\"=\"Нет\"",
      "\"KodType\"=\"4355\"", "\"TypeVisible\"=\"0\"", "\"FieldsCount\"=\"2\"", "",
      "[Tables\\Table2\\Field1]", "\"FieldName\"=\"NUMBER\"", "\"Title\"=\"N\"",
      "\"Width\"=\"11\"", "\"ViborValue\"=\"\"", "\"ViborFrom\"=\"\"", "\"ViborTo\"=\"\"",
      "\"ViborType\"=\"0\"", "\"Checked\"=\"1\"", "\"Index\"=\"0\"", "",
      "[Tables\\Table2\\Field2]", "\"FieldName\"=\"STATE\"", "\"Title\"=\"S\"",
      "\"Width\"=\"12\"", "\"ViborValue\"=\"\"", "\"ViborFrom\"=\"\"", "\"ViborTo\"=\"\"",
      "\"ViborType\"=\"0\"", "\"Checked\"=\"1\"", "\"Index\"=\"1\"", "",
      "[Tables\\Table2\\Sortir]", "\"Count\"=\"1\"", "\"Sortir1\"=\"0x80000001\"", "",
      "[Tables\\Table3]", "\"TableName\"=\"REPORTS\"", "\"TableTitle\"=\"Отчеты\"",
      "\"KodType\"=\"20997\"", "\"TypeVisible\"=\"0\"", "\"FieldsCount\"=\"4\"", "",
      "[Tables\\Table3\\Field1]", "\"FieldName\"=\"NUMBER\"", "\"Title\"=\"Номер\"",
      "\"TypeField\"=\"1\"", "\"Visible\"=\"1\"", "\"MinValue\"=\"1\"",
      "\"MaxValue\"=\"9999\"", "\"DefValue\"=\"\"", "\"Width\"=\"50\"",
      "\"ViborValue\"=\"\"", "\"ViborFrom\"=\"10\"", "\"ViborTo\"=\"20\"",
      "\"ViborType\"=\"2\"", "\"Checked\"=\"1\"", "\"Index\"=\"0\"", "",
      "[Tables\\Table3\\Field2]", "\"FieldName\"=\"LOST\"", "\"Title\"=\"Потеряно\"",
      "\"Width\"=\"60\"", "\"ViborValue\"=\"\"", "\"ViborFrom\"=\"\"", "\"ViborTo\"=\"\"",
      "\"ViborType\"=\"0\"", "\"Checked\"=\"1\"", "\"Index\"=\"1\"", "",
      "[Tables\\Table3\\Field3]", "\"FieldName\"=\"STATE\"", "\"Title\"=\"Состояние\"",
      "\"TypeField\"=\"0x0000003A\"", "\"Enum1\"=\"Годен\"", "\"Enum2\"=\"Брак\"",
      "\"Enum3\"=\"\"", "\"Enum4\"=\"Лишний\"", "\"Visible\"=\"1\"", "\"Width\"=\"70\"",
      "\"ViborValue\"=\"\"", "\"ViborFrom\"=\"\"", "\"ViborTo\"=\"\"", "\"ViborType\"=\"0\"",
      "\"Checked\"=\"0\"", "\"Index\"=\"2\"", "",
      "[Tables\\Table3\\Field4]", "\"FieldName\"=\"DATA\"", "\"Title\"=\"Данные\"",
      "\"TypeField\"=\"11\"", "\"Visible\"=\"1\"", "\"Width\"=\"80\"", "\"ViborValue\"=\"\"",
      "\"ViborFrom\"=\"\"", "\"ViborTo\"=\"\"", "\"ViborType\"=\"0\"", "\"Checked\"=\"1\"",
      "\"Index\"=\"3\"", "",
      "[Tables\\Table3\\Sortir]", "\"Count\"=\"5\"", "\"Sortir1\"=\"0x80000002\"",
      "\"Sortir2\"=\"0x00000001\"", "\"Sortir4\"=\"0x00000007\"", "\"Sortir5\"=\"0x00000000\"",
      "",
      "[Tables\\Table4]", "\"TableTitle\"=\"Без таблицы\"", "\"FieldsCount\"=\"0\"",
  };
}

// The catalog writes table names in upper case while the file writes "Protocols", so table lookup
// ignores case; REPORTS has no LOST column.
MemoryCatalog FixtureCatalog() {
  MemoryCatalog catalog;
  catalog.tables["PROTOCOLS"] = {"NUMBER", "DATA"};
  catalog.tables["REPORTS"] = {"NUMBER", "STATE", "DATA", "EDIT"};
  return catalog;
}

// Replaces the value line of a name inside a section of the lines.
void SetIn(Lines& lines, const std::string& section, const std::string& line) {
  // Lines match by the quoted name before the '=', so the new value replaces the old one.
  const std::string name = CfgLineName(line);
  auto it = std::find(lines.begin(), lines.end(), "[" + section + "]");
  ASSERT_NE(it, lines.end()) << section;
  // Only the section's own quoted lines are searched; an empty line or the next header ends it, so
  // a same-named entry of another section stays.
  for (++it; it != lines.end() && !it->empty() && (*it)[0] == '"'; ++it) {
    if (CfgLineName(*it) == name) {
      *it = line;
      return;
    }
  }
  // A name the section lacks fails the test instead of leaving the expected lines unchanged.
  FAIL() << section << " has no " << name;
}

// Each test gets a fresh directory holding the file as CRLF lines, and its own copy of the
// catalog.
class TablesConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("Tables.cfg");
    WriteFileText(path, CrLf(FixtureLines()));
  }
  TempDir dir;
  std::string path;
  MemoryCatalog catalog = FixtureCatalog();
};

}  // namespace

TEST_F(TablesConfigTest, ReadsKindsTheDatabaseHolds) {
  std::vector<std::string> trace;
  TTypeList kinds(3);  // a reader empties its list first
  // The callback collects trace lines; a well-formed file gives none.
  LoadTablesConfig(path, kinds, catalog, [&](const std::string& l) { trace.push_back(l); });
  EXPECT_TRUE(trace.empty());
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0].TableName, "Protocols");  // accepted in any case, kept as written
  EXPECT_EQ(kinds[0].TableTitle, "Протоколы");
  // "0x00000103" is read as hexadecimal: 0x103 is 259.
  EXPECT_EQ(kinds[0].KodType, 259);
  EXPECT_TRUE(kinds[0].TypeControl);
  EXPECT_EQ(kinds[0].KodFileName, "PR");
  EXPECT_EQ(kinds[0].SectionNumber, 1);
  EXPECT_EQ(kinds[1].TableName, "REPORTS");
  EXPECT_EQ(kinds[1].KodType, 20997);
  EXPECT_FALSE(kinds[1].TypeControl);
  EXPECT_EQ(kinds[1].SectionNumber, 3);
  // No kind was visible in the file: all are.
  EXPECT_TRUE(kinds[0].TypeVisible && kinds[1].TypeVisible);
  // Maps a kind index to its section number: kind 1 is section 3, and an index outside the list
  // gives 0.
  EXPECT_EQ(KindSectionNumber(kinds, 1), 3);
  EXPECT_EQ(KindSectionNumber(kinds, 2), 0);
  EXPECT_EQ(KindSectionNumber(kinds, -1), 0);

  // With no tables in the catalog, every kind is dropped.
  MemoryCatalog empty;
  LoadTablesConfig(path, kinds, empty);
  EXPECT_TRUE(kinds.empty());
}

TEST_F(TablesConfigTest, MissingTablesSectionIsTracedAndHugeCountsCostNothing) {
  std::vector<std::string> trace;
  auto collect = [&](const std::string& l) { trace.push_back(l); };
  TTypeList kinds;
  LoadTablesConfig(dir.File("missing.cfg"), kinds, catalog, collect);
  EXPECT_TRUE(kinds.empty());
  // A missing file yields one trace line naming its path.
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], "Cannot get parameter 'TablesCount' from " + dir.File("missing.cfg") +
                          " or 'TablesCount == 0'");

  // Counts at the int maximum with just one table section and one field section present: the
  // readers must still return what those sections hold and add nothing to the trace.
  WriteFileText(path, CrLf({"[Tables]", "\"TablesCount\"=\"2147483647\"", "",
                            "[Tables\\Table3]", "\"TableName\"=\"REPORTS\"",
                            "\"TypeVisible\"=\"1\"", "\"FieldsCount\"=\"2147483647\"", "",
                            "[Tables\\Table3\\Field7]", "\"FieldName\"=\"STATE\""}));
  LoadTablesConfig(path, kinds, catalog, collect);
  ASSERT_EQ(kinds.size(), 1u);
  TFieldList fields;
  LoadFieldsConfig(path, fields, "REPORTS", kinds, catalog, false);
  ASSERT_EQ(fields.size(), 1u);
  // The field keeps its section number 7 even though Field1 to Field6 do not exist.
  EXPECT_EQ(fields[0].SectionNumber, 7);
  EXPECT_EQ(trace.size(), 1u);
}

TEST_F(TablesConfigTest, ReadsFieldsTheTableHolds) {
  TTypeList kinds;
  LoadTablesConfig(path, kinds, catalog);
  TFieldList fields;
  // Lower-case "reports" still finds REPORTS.
  LoadFieldsConfig(path, fields, "reports", kinds, catalog, false);
  ASSERT_EQ(fields.size(), 3u);  // LOST is no column
  EXPECT_EQ(fields[0].FieldName, "NUMBER");
  EXPECT_EQ(fields[0].SectionNumber, 1);
  EXPECT_EQ(fields[0].Visible, 1);
  EXPECT_EQ(fields[0].MaxValue, "9999");
  EXPECT_EQ(fields[0].ViborType, 2);
  EXPECT_EQ(fields[0].ViborFrom, "10");
  // NUMBER has no enum texts, so its list is absent rather than empty.
  EXPECT_FALSE(fields[0].EnumList.has_value());

  const auto& state = fields[1];
  EXPECT_EQ(state.FieldName, "STATE");
  EXPECT_EQ(state.SectionNumber, 3);
  EXPECT_EQ(state.FieldKind, 10);
  EXPECT_EQ(state.FieldLength, 3);
  ASSERT_TRUE(state.EnumList.has_value());
  // The list ends at the empty Enum3, so the fourth text is not read.
  EXPECT_EQ(*state.EnumList, (std::vector<std::string>{"Годен", "Брак"}));
  EXPECT_EQ(state.Width, 70);
  EXPECT_EQ(state.Checked, 0);
  EXPECT_EQ(state.Index, 2);

  EXPECT_EQ(fields[2].FieldName, "DATA");
  EXPECT_EQ(fields[2].SectionNumber, 4);
  EXPECT_EQ(fields[2].Visible, 0);  // hidden whatever the file says

  // With the last argument true, every field is visible, DATA included.
  LoadFieldsConfig(path, fields, "REPORTS", kinds, catalog, true);
  ASSERT_EQ(fields.size(), 3u);
  for (const auto& f : fields) EXPECT_EQ(f.Visible, 1) << f.FieldName;

  // A table no kind names gives no fields.
  LoadFieldsConfig(path, fields, "GONE", kinds, catalog, false);
  // The three fields read before are cleared, not kept.
  EXPECT_TRUE(fields.empty());
}

TEST_F(TablesConfigTest, ReadsSortOrders) {
  TTypeList kinds;
  LoadTablesConfig(path, kinds, catalog);
  TFieldList fields;
  LoadFieldsConfig(path, fields, "REPORTS", kinds, catalog, false);
  TSortList sort;
  // Kind 1 gives section 3, whose Sortir entries pack a field index in the low bits and the
  // ascending flag in bit 31.
  LoadSortOrder(path, KindSectionNumber(kinds, 1), sort, fields, false);
  struct Expect {
    const char* name;
    int index;
    bool ascending;
  } expected[] = {
      {"DATA", 2, true},      // bit 31 and low bits 2: the third field, ascending
      {"STATE", 1, false},    // no bit 31: descending
      {"NUMBER", 0, false},   // "Sortir3" is missing: the first field, descending
      {"", 7, false},         // beyond the field list: no names
      {"NUMBER", 0, false},
  };
  // A count of 5 gives five entries even though Sortir3 is absent; the fourth entry, 0x00000007,
  // points past the three fields.
  ASSERT_EQ(sort.size(), std::size(expected));
  for (std::size_t k = 0; k < sort.size(); ++k) {
    EXPECT_EQ(sort[k].FieldName, expected[k].name) << k;
    EXPECT_EQ(sort[k].FieldIndex, expected[k].index) << k;
    EXPECT_EQ(sort[k].Ascending, expected[k].ascending) << k;
  }
  EXPECT_EQ(sort[0].Title, "Данные");
  EXPECT_TRUE(sort[3].Title.empty());

  // Kind 0 has no sort section; section 0 is no kind.
  LoadSortOrder(path, KindSectionNumber(kinds, 0), sort, fields, false);
  EXPECT_TRUE(sort.empty());
  // A non-empty list is also cleared when section 0 is asked for.
  sort.resize(2);
  LoadSortOrder(path, 0, sort, fields, false);
  EXPECT_TRUE(sort.empty());

  // The global view's sort order lives in "Table\Sortir" of its own file.
  const std::string global = dir.File("GlobalTable.cfg");
  WriteFileText(global, CrLf({"[Table\\Sortir]", "\"Count\"=\"1\"", "\"Sortir1\"=\"0x80000001\""}));
  // With the global flag, the section number is ignored; 0x80000001 is field index 1, STATE,
  // ascending.
  LoadSortOrder(global, 0, sort, fields, true);
  ASSERT_EQ(sort.size(), 1u);
  EXPECT_EQ(sort[0].FieldName, "STATE");
  EXPECT_TRUE(sort[0].Ascending);
}

TEST_F(TablesConfigTest, WritersChangeExactlyTheSectionsTheyRead) {
  TTypeList kinds;
  LoadTablesConfig(path, kinds, catalog);
  const int current = 1;  // REPORTS, read from section 3
  const int section = KindSectionNumber(kinds, current);
  TFieldList fields;
  LoadFieldsConfig(path, fields, kinds[current].TableName, kinds, catalog, false);
  ASSERT_EQ(fields.size(), 3u);

  // Grid columns, matched by field name: two columns share an empty title.
  std::vector<TGridColumn> columns = {
      {"NUMBER", 55, true, 1}, {"State", 120, false, 0}, {"OTHER", 9, true, 2}};
  // Empty titles on NUMBER and STATE show that columns are matched by name, "State" included,
  // while OTHER matches no field and is skipped. Each column gives width, checked and index, so
  // {"NUMBER", 55, true, 1} writes Width 55, Checked 1 and Index 1.
  fields[0].Title = fields[1].Title = "";
  ASSERT_TRUE(SaveFieldWidths(path, section, fields, columns));

  fields[1].ViborType = 1;
  fields[1].ViborValue = "Годен \"А\"";  // typed by the operator
  // The line written to the file loses the operator's double quotes, as the expected Field3 line
  // shows.
  ASSERT_TRUE(SaveSelection(path, section, fields));

  // Entries pack bit 31 for ascending plus the field index: STATE ascending at index 1 gives
  // 0x80000001, and NUMBER descending at index 0 gives 0x00000000.
  TSortList sort = {{"STATE", "Состояние", 1, true}, {"NUMBER", "Номер", 0, false}};
  ASSERT_TRUE(SaveSortOrder(path, sort, section, false));

  Lines expected = FixtureLines();
  SetIn(expected, "Tables\\Table3\\Field1", "\"Width\"=\"55\"");
  SetIn(expected, "Tables\\Table3\\Field1", "\"Checked\"=\"1\"");
  SetIn(expected, "Tables\\Table3\\Field1", "\"Index\"=\"1\"");
  SetIn(expected, "Tables\\Table3\\Field3", "\"Width\"=\"120\"");
  SetIn(expected, "Tables\\Table3\\Field3", "\"Checked\"=\"0\"");
  SetIn(expected, "Tables\\Table3\\Field3", "\"Index\"=\"0\"");
  SetIn(expected, "Tables\\Table3\\Field3", "\"ViborValue\"=\"Годен А\"");
  SetIn(expected, "Tables\\Table3\\Field3", "\"ViborType\"=\"1\"");
  SetIn(expected, "Tables\\Table3\\Sortir", "\"Count\"=\"2\"");
  SetIn(expected, "Tables\\Table3\\Sortir", "\"Sortir1\"=\"0x80000001\"");
  SetIn(expected, "Tables\\Table3\\Sortir", "\"Sortir2\"=\"0x00000000\"");
  // No other line changes: Field2 (LOST), Sortir4 and Sortir5 keep their old values.
  EXPECT_EQ(ReadFileText(path), CrLf(expected));

  // Entries beyond the new count stay in the file and are not read.
  TSortList back;
  LoadSortOrder(path, section, back, fields, false);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].FieldName, "STATE");
  EXPECT_TRUE(back[0].Ascending);
  EXPECT_EQ(back[1].FieldName, "NUMBER");

  // Visibility goes to sections 1 and 3, never to the missing table's section 2.
  kinds[0].TypeVisible = false;
  // REPORTS was made visible on load, so Table3 turns to 1, while Table1 already held 0.
  ASSERT_TRUE(SaveTypeVisibility(path, kinds));
  SetIn(expected, "Tables\\Table3", "\"TypeVisible\"=\"1\"");
  EXPECT_EQ(ReadFileText(path), CrLf(expected));
}

TEST_F(TablesConfigTest, SortSectionIsCreatedOnlyInAnExistingFile) {
  TTypeList kinds;
  LoadTablesConfig(path, kinds, catalog);
  TSortList sort = {{"NUMBER", "Номер", 0, true}};
  // Table1 had no sort section, so one is appended after an empty line; NUMBER ascending at index
  // 0 packs as 0x80000000.
  ASSERT_TRUE(SaveSortOrder(path, sort, KindSectionNumber(kinds, 0), false));
  Lines expected = FixtureLines();
  for (const char* line : {"", "[Tables\\Table1\\Sortir]", "\"Count\"=\"1\"",
                           "\"Sortir1\"=\"0x80000000\""})
    expected.push_back(line);
  EXPECT_EQ(ReadFileText(path), CrLf(expected));

  const std::string missing = dir.File("none.cfg");
  // A save into a missing file fails and does not create it.
  EXPECT_FALSE(SaveSortOrder(missing, sort, 1, false));
  EXPECT_FALSE(SaveSortOrder(path, sort, 0, false));  // no current kind: nothing written
  EXPECT_FALSE(platform::FileExists(missing));
  EXPECT_EQ(ReadFileText(path), CrLf(expected));
}

// The database sorts on at most 255 columns: a larger "Count" is read and written back
// as that many entries.
TEST(SortOrderCount, IsCappedWhereTheDatabaseStops) {
  for (const char* count : {"256", "2147483647"}) {
    TempDir dir;
    const std::string path = dir.File("GlobalTable.cfg");
    WriteFileText(path, CrLf({"[Table\\Sortir]", std::string("\"Count\"=\"") + count + "\"",
                              "\"Sortir1\"=\"0x80000001\""}));
    TSortList sort;
    // Only Sortir1 is present, so the other 254 entries are read as missing ones, like Sortir3
    // above.
    LoadSortOrder(path, 0, sort, {}, true);
    EXPECT_EQ(sort.size(), 255u) << count;
    ASSERT_TRUE(SaveSortOrder(path, sort, 0, true)) << count;
    CfgLines section;
    CfgLoadSection(path, "Table\\Sortir", &section);
    EXPECT_EQ(CfgGetInt(&section, "Count"), 255) << count;
    EXPECT_EQ(section.size(), 2u + 255u) << count << ": header, count and 255 entries";

    // Three hundred entries in memory still save as 255, so no Sortir256 line is written.
    sort.resize(300);
    ASSERT_TRUE(SaveSortOrder(path, sort, 0, true)) << count;
    CfgLoadSection(path, "Table\\Sortir", &section);
    EXPECT_EQ(CfgGetInt(&section, "Count"), 255) << count;
    EXPECT_EQ(CfgGetString(&section, "Sortir256"), "") << count;
  }
}
