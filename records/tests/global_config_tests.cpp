/*
 * Tests the global view's settings and installed templates. ParseSelectedTypes and
 * FormatSelectedTypes convert the selected record types to and from text. ViborGlobal_ConfigFile
 * saves and loads the window placement and one section per union column, reaching the view through
 * the FakeWindow given to SetGlobalViewForm, which must be set before SaveGlobalTableConfig or
 * LoadGlobalTableConfig. Saving reads the placement, the column list and the TableGlobalInit from
 * that window. Loading writes the placement back through SetPlacement and keeps the columns and
 * types on the config object.
 */
#include <gtest/gtest.h>

#include "config/TablesConfig.h"
#include "config/TemplatesConfig.h"
#include "records/GlobalConfig.h"
#include "records/GlobalTable.h"
#include "records/InstallTemplates.h"
#include "testsupport/TestDatabase.h"

using records::ViborGlobal_ConfigFile;
using records::WindowRect;

namespace {

// Only commas separate items, and each item keeps its leading digits: "3;7" gives 3, "-2" loses
// its sign, and a number too large for an int is dropped instead of wrapping.
TEST(GlobalConfigTest, SelectedTypesParseAndFormat) {
  struct Case {
    const char* text;
    std::vector<int> types;
  } cases[] = {
      {"1, 4, 5", {1, 4, 5}}, {"3;7,9", {3, 9}}, {"-2", {2}}, {"", {}},
      {"99999999999, 4", {4}},
  };
  for (const auto& c : cases) {
    std::vector<int> types;
    records::ParseSelectedTypes(c.text, types);
    EXPECT_EQ(c.types, types) << c.text;
  }
  EXPECT_EQ("0, 2, 5", records::FormatSelectedTypes({0, 2, 5}));
  EXPECT_EQ("", records::FormatSelectedTypes({}));
}

// Stands in for the view form: the fields hold what the overrides return, and SetPlacement stores
// into placement so a test can read what a load applied. The desktop defaults to 1920x1080.
class FakeWindow : public records::GlobalViewWindow {
 public:
  WindowRect placement{10, 20, 640, 480};
  WindowRect desktop{0, 0, 1920, 1080};
  TFieldList* columns = nullptr;
  records::TableGlobalInit* init = nullptr;
  WindowRect Placement() const override { return placement; }
  void SetPlacement(const WindowRect& rect) override { placement = rect; }
  WindowRect Desktop() const override { return desktop; }
  const TFieldList* GlobalFieldList() const override { return columns; }
  records::TableGlobalInit* GlobalInit() const override { return init; }
};

TEST(GlobalConfigTest, SaveWritesOneSectionPerUnionColumnAndLoadReadsItBack) {
  TestDatabase t;
  t.Exec("CREATE TABLE GLOBAL_TABLE (GLOBAL_NUMBER INTEGER NOT NULL, RECORD_TYPE CHAR(25), "
         "OBJECT CHAR(20))");
  // The init reads the union columns from GLOBAL_TABLE, so the three columns created above decide
  // that the file gets Field1 to Field3, whatever the list holds.
  records::TableGlobalInit init(&t.db);
  TFieldList columns(2);
  columns[0].FieldName = " object ";
  columns[0].Title = "Объект";
  columns[0].Width = 120;
  columns[0].Checked = 1;
  // Checked is 1 but Visible is 0: the saved Checked for this column comes out "0", and ViborType
  // 2 is saved as "0".
  columns[0].Visible = 0;
  columns[0].Index = 3;
  columns[0].ViborFrom = "A";
  columns[0].ViborTo = "K";
  columns[0].ViborType = 2;
  columns[1].FieldName = "GLOBAL_NUMBER";
  columns[1].Checked = 1;
  columns[1].Visible = 1;
  FakeWindow window;
  window.columns = &columns;
  window.init = &init;

  const std::string file = t.dir.File("GlobalTable.cfg");
  // A sort section of the old file does not survive the rewrite.
  ASSERT_TRUE(CfgWriteLines(file, {"[Table\\Sortir]", "\"Count\"=\"1\""}));
  ViborGlobal_ConfigFile config(file);
  config.SetGlobalViewForm(&window);
  // Sections follow the table's column order. GLOBAL_NUMBER comes first with its own values,
  // RECORD_TYPE has no list entry and gets only Checked=0, and OBJECT is matched to " object "
  // despite the case and the spaces, which are kept in the saved Name.
  ASSERT_TRUE(config.SaveGlobalTableConfig({0, 2, 5}));
  CfgLines lines;
  ASSERT_TRUE(CfgReadLines(file, lines));
  EXPECT_EQ((CfgLines{"[GlobalTable]", "\"SelectedTypes\"=\"0, 2, 5\"", "",
                      "[Interface]", "\"Width\"=\"640\"", "\"Height\"=\"480\"", "\"Left\"=\"10\"",
                      "\"Top\"=\"20\"", "",
                      "[Table/Field1]", "\"Name\"=\"GLOBAL_NUMBER\"", "\"Title\"=\"\"",
                      "\"Width\"=\"0\"", "\"Checked\"=\"1\"", "\"Index\"=\"0\"",
                      "\"ViborValue\"=\"\"", "\"ViborFrom\"=\"\"", "\"ViborTo\"=\"\"",
                      "\"ViborType\"=\"0\"", "",
                      "[Table/Field2]", "\"Checked\"=\"0\"", "",
                      "[Table/Field3]", "\"Name\"=\" object \"", "\"Title\"=\"Объект\"",
                      "\"Width\"=\"120\"", "\"Checked\"=\"0\"", "\"Index\"=\"3\"",
                      "\"ViborValue\"=\"\"", "\"ViborFrom\"=\"A\"", "\"ViborTo\"=\"K\"",
                      "\"ViborType\"=\"0\"", ""}),
            lines);

  // This window has no columns or init, so the three columns come from the file alone. The second
  // column has no Name line and loads with an empty name.
  FakeWindow other;
  ViborGlobal_ConfigFile loaded(file);
  loaded.SetGlobalViewForm(&other);
  loaded.LoadGlobalTableConfig();
  EXPECT_EQ((std::vector<int>{0, 2, 5}), loaded.SelectedTypes());
  EXPECT_EQ(640, other.placement.Width);
  ASSERT_EQ(3u, loaded.ColumnList().size());
  EXPECT_EQ("", loaded.ColumnList()[1].FieldName);
  EXPECT_EQ(0, loaded.ColumnList()[2].Visible);
  EXPECT_EQ(0, loaded.ColumnList()[2].ViborType);
  EXPECT_EQ("K", loaded.ColumnList()[2].ViborTo);
}

// The window is 300 wide on the fake 1920x1080 desktop. A left of 5000 or -10 is moved to 0. A top
// of -500 is kept, while -1200 becomes 0. With no [GlobalTable] section, no types are selected.
TEST(GlobalConfigTest, StoredPlacementIsKeptOnTheDesktop) {
  TempDir dir;
  const std::string file = dir.File("GlobalTable.cfg");
  struct Case {
    int left, top, expectedLeft, expectedTop;
  } cases[] = {
      {5000, 10, 0, 10}, {-10, 10, 0, 10}, {100, -500, 100, -500}, {100, -1200, 100, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(CfgWriteLines(file, {"[Interface]", "\"Width\"=\"300\"", "\"Height\"=\"200\"",
                                     "\"Left\"=\"" + std::to_string(c.left) + "\"",
                                     "\"Top\"=\"" + std::to_string(c.top) + "\""}));
    FakeWindow window;
    ViborGlobal_ConfigFile config(file);
    config.SetGlobalViewForm(&window);
    config.LoadGlobalTableConfig();
    EXPECT_EQ(c.expectedLeft, window.placement.Left) << c.left;
    EXPECT_EQ(c.expectedTop, window.placement.Top) << c.top;
    EXPECT_EQ(300, window.placement.Width);
    EXPECT_TRUE(config.SelectedTypes().empty());
  }
}

}  // namespace

namespace {

// Count says 4 but Template3 is absent, so B moves up to Template3. ORIGIN keeps its name and gets
// the standard title. STANDART is added as Template4, which leaves the count at 4.
TEST(InstallTemplatesTest, StandardViewsAreEnsuredAndMissingSectionsDropped) {
  TempDir dir;
  const std::string file = dir.File("Templ.cfg");
  ASSERT_TRUE(CfgWriteLines(file, {"[Templates]", "\"Count\"=\"4\"", "",
                                   "[Templates\\Template1]", "\"Name\"=\"A\"", "\"Title\"=\"a\"", "",
                                   "[Templates\\Template2]", "\"Name\"=\"ORIGIN\"",
                                   "\"Title\"=\"other\"", "",
                                   "[Templates\\Template4]", "\"Name\"=\"B\"", "\"Title\"=\"b\""}));
  TTemplateList templates;
  LoadTemplatesConfig(file, templates);
  records::EnsureStandardTemplates(templates);
  ASSERT_TRUE(records::SaveTemplatesConfig(file, templates));
  CfgLines lines;
  ASSERT_TRUE(CfgReadLines(file, lines));
  EXPECT_EQ((CfgLines{"[Templates]", "\"Count\"=\"4\"", "",
                      "[Templates\\Template1]", "\"Name\"=\"A\"", "\"Title\"=\"a\"", "",
                      "[Templates\\Template2]", "\"Name\"=\"ORIGIN\"", "\"Title\"=\"Исходная\"", "",
                      "[Templates\\Template3]", "\"Name\"=\"B\"", "\"Title\"=\"b\"", "",
                      "[Templates\\Template4]", "\"Name\"=\"STANDART\"",
                      "\"Title\"=\"Стандартная\"", ""}),
            lines);
}

}  // namespace
