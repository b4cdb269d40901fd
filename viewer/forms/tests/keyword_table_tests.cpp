/*
 * Checks the shared keyword table that fill_keyword_table fills: 100 keys with distinct numbers in
 * fixed ranges, lookups that are case- and blank-sensitive, and a fill that keeps numbers already
 * present and adds no duplicates.
 */
#include <gtest/gtest.h>

#include <set>

#include "viewer/forms/KeywordTable.h"

TEST(KeywordTable, HoldsTheKeywordsWithDistinctNumbers) {
  // The table is global and a fill keeps existing entries, so each test clears it first.
  keyword_table().clear();
  fill_keyword_table();
  const KeywordTable& table = keyword_table();
  ASSERT_EQ(table.size(), 100u);

  std::set<std::int32_t> numbers, expected;
  for (const auto& [key, number] : table) numbers.insert(number);
  // The three ranges hold 62 + 11 + 27 = 100 numbers, the table size, so every key has its own
  // number.
  for (int n = 119; n <= 180; ++n) expected.insert(n);
  for (int n : {184, 185, 186, 187, 188, 198, 199, 201, 203, 204, 205}) expected.insert(n);
  for (int n = 206; n <= 232; ++n) expected.insert(n);
  EXPECT_EQ(numbers, expected);

  struct Case {
    const char* key;
    std::int32_t number;  // 0: not a keyword
  } cases[] = {{"SETTINGS", 147}, {"SETTING", 146},  {"REPORT", 139}, {"REPORTSHORT", 140},
               {"SCAN", 142},     {"ScanA", 121},    {"ScanB", 184},  {"TH_USK_VT", 201},
               {"CHANNEL", 205},  {"TH_MVTP_TYPE", 206}, {"TH_PART_NUM", 232},
               {"SCANA", 0},      {"report", 0},     {" REPORT", 0}};
  for (const Case& c : cases) {
    auto it = table.find(c.key);
    EXPECT_EQ(it == table.end() ? 0 : it->second, c.number) << c.key;
  }
}

TEST(KeywordTable, FillingKeepsTheNumberOfAKeyAlreadyThere) {
  keyword_table().clear();
  // A key set beforehand keeps its number through the fill; after a clear the fill gives it 139
  // again.
  keyword_table()["REPORT"] = 7;
  fill_keyword_table();
  EXPECT_EQ(keyword_table().at("REPORT"), 7);
  EXPECT_EQ(keyword_table().size(), 100u);
  fill_keyword_table();
  EXPECT_EQ(keyword_table().size(), 100u);

  keyword_table().clear();
  fill_keyword_table();
  EXPECT_EQ(keyword_table().at("REPORT"), 139);
}
