/*
 * Tests LoadTemplatesConfig, which appends one name and title per "Templates\TemplateN" section it
 * finds, for N from 1 up to the "Count" of the "[Templates]" section. The cases fix how duplicate
 * lines and sections, blank and comment lines, malformed or out-of-range counts and a missing file
 * are handled. They also fix when the optional trace callback receives a line.
 */
#include <gtest/gtest.h>

#include "config/TemplatesConfig.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

TEST(TemplatesConfig, ReadsTheTemplatesTheFileHolds) {
  TempDir dir;
  const std::string path = dir.File("Templ.cfg");
  // The first "Count", 4, is the one used: Template5 lies beyond it and is not read. Template 2,
  // which has no section, adds nothing, and blank and ";" lines are skipped.
  WriteFileText(path, CrLf({
      "[Templates]", "", "; a note", "\"Count\"=\"4\"", "\"Count\"=\"9\"", "",
      "[Templates\\Template1]", "", "\"Name\"=\"ORIGIN\"", "\"Title\"=\"Исходная\"",
      "\"Title\"=\"Первая\"", "",
      // No section for template 2.
      "[Templates\\Template3]", "\"Title\"=\"Без ключа\"", "",
      "[Templates\\Template4]", "\"Name\"=\"STANDART\"", "",
      "[Templates\\Template3]", "\"Name\"=\"LATER\"", "",
      "[Templates\\Template5]", "\"Name\"=\"BEYOND\"",
  }));
  TTemplateList list = {{"KEEP", "kept"}};  // the reader appends
  LoadTemplatesConfig(path, list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].Name, "KEEP");
  EXPECT_EQ(list[1].Name, "ORIGIN");  // an empty line does not end the section
  EXPECT_EQ(list[1].Title, "Первая");  // the later "Title" wins
  EXPECT_EQ(list[2].Name, "");         // the first section of template 3 only
  EXPECT_EQ(list[2].Title, "Без ключа");
  EXPECT_EQ(list[3].Name, "STANDART");
  EXPECT_EQ(list[3].Title, "");
}

TEST(TemplatesConfig, CountsThatGiveNoTemplates) {
  TempDir dir;
  const std::string path = dir.File("Templ.cfg");
  struct Case {
    const char* count;  // the "Count" line, or none
    std::size_t templates;
    bool traced;
  } cases[] = {
      {nullptr, 0, false},
      {"\"Count\"=\"\"", 0, false},
      {"\"Count\"=\"two\"", 0, true},
      {"\"Count\"=\"-1\"", 0, false},
      {"\"Count\"=\"2147483647\"", 1, false},
      {"\"Count\"=\" 1\"", 1, false},
  };
  // Each case writes a file with one template section. Only a count that is not a number is
  // traced. An empty, negative or missing count gives no template, while a huge count or one with
  // a leading space still finds the single section.
  for (const auto& c : cases) {
    std::vector<std::string> lines = {"[Templates]"};
    if (c.count) lines.push_back(c.count);
    for (const char* l : {"[Templates\\Template1]", "\"Name\"=\"ORIGIN\""}) lines.push_back(l);
    WriteFileText(path, CrLf(lines));
    std::vector<std::string> trace;
    TTemplateList list;
    LoadTemplatesConfig(path, list, [&](const std::string& l) { trace.push_back(l); });
    EXPECT_EQ(list.size(), c.templates) << (c.count ? c.count : "none");
    EXPECT_EQ(trace.size(), c.traced ? 1u : 0u) << (c.count ? c.count : "none");
  }
  TTemplateList list;
  LoadTemplatesConfig(dir.File("missing.cfg"), list);
  EXPECT_TRUE(list.empty());
  // "Count" after the next section line is not the section's.
  WriteFileText(path, CrLf({"[Templates]", "[Other]", "\"Count\"=\"1\"",
                            "[Templates\\Template1]", "\"Name\"=\"ORIGIN\""}));
  LoadTemplatesConfig(path, list);
  EXPECT_TRUE(list.empty());
}
