#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteReader.h"
#include "runtime/ScreenTexts.h"

using namespace std::string_literals;
using screentexts::ScreenTextTable;

namespace {

std::string TextFile(std::uint32_t count, const std::vector<std::uint32_t>& offsets,
                     const std::string& data) {
  platform::ByteWriter w;
  w.Fixed("TEXT", 36).U32(count);
  for (std::uint32_t offset : offsets) w.U32(offset);
  return w.Take() + data;
}

// A screen text file is outside input: a table that does not fit gives no text, an offset
// past the data none for its number, and texts never reach into one another, so what a
// file gives is never more than its data, however its table points.
TEST(ScreenTextTable, ReadsTheTextsOfItsTable) {
  constexpr std::uint32_t kNone = screentexts::kNoText;
  struct Case {
    const char* what;
    std::string file;
    bool ok;
    std::vector<std::string> byNumber;
    std::size_t distinct;
  } cases[] = {
      {"texts, the last without its zero", TextFile(2, {0, 3}, "ab\0\xC2\xE0\xEB"s), true,
       {"ab", "\xC2\xE0\xEB"}, 2},
      {"an offset past the data and none", TextFile(3, {0, 99, kNone}, "ab\0"s), true,
       {"ab", "", ""}, 1},
      {"a text ends where the next begins", TextFile(3, {4, 0, 2}, "abcdef\0g"s), true,
       {"ef", "ab", "cd"}, 3},
      {"one offset is one text", TextFile(4, {1, 1, 5, 1}, "xyz\0\0"s), true,
       {"yz", "yz", "", "yz"}, 1},
      {"no texts", TextFile(0, {}, ""), true, {}, 0},
      {"a table longer than the file", TextFile(3, {0, 0}, ""), false, {}, 0},
      {"shorter than its count", std::string(38, 'x'), false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenTextTable table;
    ASSERT_EQ(table.Read(c.file), c.ok);
    ASSERT_EQ(table.Count(), c.byNumber.size());
    for (std::uint32_t n = 0; n < table.Count(); ++n) EXPECT_EQ(table.Text(n), c.byNumber[n]) << n;
    EXPECT_EQ(table.Text(table.Count()), "");
    EXPECT_EQ(table.Texts().size(), c.distinct);
  }
}

// A damaged file whose entries all point into one long text without an end: the texts it
// gives hold at most its data, whichever way the entries share or split that text.
TEST(ScreenTextTable, DamagedTablesGiveNoMoreThanTheirData) {
  constexpr std::uint32_t kEntries = 20000;
  const std::string data(200000, 'x');
  struct Case {
    const char* what;
    std::uint32_t (*offset)(std::uint32_t n);
  } cases[] = {
      {"every entry at one offset", [](std::uint32_t) { return 0u; }},
      {"each entry one byte further", [](std::uint32_t n) { return n; }},
      {"entries spread over the text", [](std::uint32_t n) { return (n * 7919u) % 200000u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t n = 0; n < kEntries; ++n) offsets.push_back(c.offset(n));
    ScreenTextTable table;
    ASSERT_TRUE(table.Read(TextFile(kEntries, offsets, data)));
    std::size_t held = 0;
    for (std::string_view text : table.Texts()) held += text.size();
    EXPECT_LE(held, data.size());
    EXPECT_FALSE(table.Text(kEntries - 1).empty());
  }
}

}  // namespace
