// Thickness records: the report layout pinned by bytes, the measurement table and its
// limit, the depth statistics and the report cells.
#include <gtest/gtest.h>

#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "decoders/ruvelo/screen/Thickness.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteWriter;

namespace {

// Builds thickness records in memory and loads them through scr_set_record and
// scr_load_record_blocks, then checks what lands in Screen().thickness and Screen().info.
// ReportData writes the settings section followed by the report rows, and Entry writes one 22-byte
// table entry; Load joins the two into a record of type 517. Each test starts from a set that
// SetUp writes and initialises, so the record and table state of one test does not carry into the
// next. The report is also written back, fed in cut pieces, summed into statistics and rendered as
// report cells and settings items.
class Thickness : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
  }
  ThicknessSettings& th() { return Screen().thickness; }
  // Rows 1 to 13 of a report of the version; the settings section as the writer gives it.
  static std::string ReportData(std::uint8_t version, std::uint16_t count) {
    ByteWriter w;
    WriteSettingsSection(w, DeviceSettings{}, version);
    // Row order: back wall byte, then flags, valueZ and depth size as U32, then reference depth,
    // nominal, lower and upper limit as F32, matching the checks in AReportPinnedByBytes.
    w.U8(3).U32(0x14).U32(9).U32(8).F32(1.5f).F32(5.0f).F32(4.5f).F32(6.0f);
    w.U8(2);
    // Version 0 keeps name and number in fixed 12-byte fields; later versions write a U16 length
    // and then that many bytes, here the 5 bytes of the literal.
    if (version == 0)
      w.Fixed("PIPE", 12).Fixed("N-77", 12);
    else
      w.U16(5).Bytes("PIPE", 5).U16(5).Bytes("N-77", 5);
    // The word ends up in info.word80020000; count is the number of entries the report claims,
    // which the loader caps at the table size.
    w.U16(0x0102).U16(count);
    return w.Take();
  }
  // Layout: thickness, x, y and clock, then hour, minute, second, day, month and year as bytes, 22
  // bytes in all; the year byte counts from 2000.
  static std::string Entry(float t, std::uint8_t day, std::uint8_t month, std::uint8_t year) {
    return ByteWriter().F32(t).U32(100).U32(200).U32(3).U8(14).U8(5).U8(59).U8(day).U8(month).U8(year).Take();
  }
  int Load(std::uint8_t version, std::uint16_t count, const std::string& block) {
    DeviceRecordSpec spec;
    spec.recordType = 517;
    spec.version[0] = version;
    spec.data = ReportData(version, count);
    spec.blocks = {{0x0300, 0, block}};
    scr_set_record(BuildDeviceRecord(spec));
    return scr_load_record_blocks();
  }
  void Thicknesses(std::initializer_list<float> values) {
    th().count = 0;
    for (float v : values) th().table[th().count++].thickness = v;
  }
  ScreenTestSet t_;
};

TEST_F(Thickness, AReportPinnedByBytes) {
  for (std::uint8_t version : {0, 1}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(Load(version, 2, Entry(5.25f, 7, 3, 19) + Entry(4.0f, 31, 12, 0)), 1);
    EXPECT_EQ(th().protocolHeader.recordType, 517u);
    EXPECT_EQ(th().backWall, 3u);
    EXPECT_EQ(th().flags, 0x14u);
    EXPECT_EQ(th().valueZ, 9u);
    EXPECT_EQ(th().depthSize, 8u);
    EXPECT_EQ(th().referenceDepth, 1.5f);
    EXPECT_EQ(th().nominal, 5.0f);
    EXPECT_EQ(th().lowerLimit, 4.5f);
    EXPECT_EQ(th().upperLimit, 6.0f);
    EXPECT_EQ(Screen().info.objectNameSlot[0], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&Screen().info.objectNameSlot[4]), "PIPE");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Screen().info.objectNumber.data()), 4), "N-77");
    EXPECT_EQ(Screen().info.word80020000, 0x0102u);
    ASSERT_EQ(th().count, 2u);
    const Measurement& m = th().table[0];
    EXPECT_EQ(m.thickness, 5.25f);
    EXPECT_EQ(m.x, 100u);
    EXPECT_EQ(m.y, 200u);
    EXPECT_EQ(m.clock, 3u);
    EXPECT_EQ(m.hour, 14);
    EXPECT_EQ(m.second, 59);
    // Year byte 19 reads as 2019, and byte 0 as 2000 for the second entry.
    EXPECT_EQ(m.year, 2019);
    EXPECT_EQ(th().table[1].year, 2000);
    // The writers give the same bytes back.
    ByteWriter data, block;
    scr_record_type(517)->writeHeaderAndData(data);
    scr_record_type(517)->writeBlock(block, 3);
    EXPECT_EQ(data.Str(), ReportData(version, 2));
    EXPECT_EQ(block.Str(), Entry(5.25f, 7, 3, 19) + Entry(4.0f, 31, 12, 0));
  }
  // A settings record reads rows 1 to 9 only.
  DeviceRecordSpec spec;
  spec.recordType = 512;
  // Cutting 29 bytes removes rows 10 to 13 of version 0: 1 slot byte, 12 + 12 name bytes, 2 + 2
  // for the word and the count.
  spec.data = ReportData(0, 0).substr(0, ReportData(0, 0).size() - 29);
  scr_set_record(BuildDeviceRecord(spec));
  ASSERT_EQ(scr_load_record_blocks(), 1);
  EXPECT_EQ(th().header.recordType, 512u);
  EXPECT_EQ(th().upperLimit, 6.0f);
}

TEST_F(Thickness, CountsAbove100AndShortBlocks) {
  std::string block;
  // 101 entries against a claimed count of 60000: only 100 fit the table, so entry 100 is dropped.
  for (int i = 0; i < 101; ++i) block += Entry(static_cast<float>(i), 1, 1, 1);
  ASSERT_EQ(Load(1, 60000, block), 1);
  EXPECT_EQ(th().count, 100u);  // the table's size
  EXPECT_EQ(th().table[99].thickness, 99.0f);
  // A block of one and a half entries: the second entry stays clear.
  th().table[1].thickness = 77;
  ASSERT_EQ(Load(1, 3, Entry(2.5f, 1, 1, 1) + Entry(3.5f, 1, 1, 1).substr(0, 11)), 1);
  EXPECT_EQ(th().table[0].thickness, 2.5f);
  EXPECT_EQ(th().table[1].thickness, 0.0f);
  EXPECT_EQ(th().table[1].year, 0);
  // Every cut of the data block and the block decodes.
  const std::string data = ReportData(1, 2), entries = Entry(1, 1, 1, 1) + Entry(2, 2, 2, 2);
  // Every prefix of the data, with block cuts of 0 to 44 bytes, is decoded; none of these calls
  // may fail the run.
  for (std::size_t n = 0; n <= data.size(); ++n) {
    scr_read_thickness_report(DeviceRecordHeader{.layoutVersion = 1}, std::string_view(data).substr(0, n));
    scr_read_thickness_table({}, DeviceRecordBlock{0, 0, 0, std::string_view(entries).substr(0, n % 45)});
  }
  EXPECT_EQ(th().count, 2u);
}

TEST_F(Thickness, DepthStatistics) {
  struct Case {
    std::vector<float> t;
    float lower, upper;
    float minimum, maximum, mean, deviation;
    std::uint32_t status;
  } cases[] = {
      {{4, 5, 6}, 0, 0, 4, 6, 5, 1, 2},
      {{4, 5, 6}, 4.5f, 0, 4, 6, 5, 1, 0},   // the minimum below the lower limit
      {{4, 5, 6}, 0, 6, 4, 6, 5, 1, 2},
      {{4, 5, 6}, 0, 5.5f, 4, 6, 5, 1, 0},
      {{4, 5, 6}, 4, 6, 4, 6, 5, 1, 2},
      {{}, 1, 2, 0, 0, 0, 0, 0},              // no measurements: all 0, no division by 0
      {{3.5f}, 0, 0, 3.5f, 3.5f, 3.5f, 0, 2},  // one: no spread
      {{2, 2, 2, 2}, 0, 0, 2, 2, 2, 0, 2},
  };
  for (const Case& c : cases) {
    th().count = 0;
    for (float v : c.t) th().table[th().count++].thickness = v;
    th().lowerLimit = c.lower;
    th().upperLimit = c.upper;
    // Preset to 99 so the empty and one-value cases prove the deviation is written as 0.
    th().deviation = 99;
    scr_depth_statistics();
    SCOPED_TRACE(testing::Message() << c.t.size() << " " << c.lower << " " << c.upper);
    EXPECT_EQ(th().minimum, c.minimum);
    EXPECT_EQ(th().maximum, c.maximum);
    EXPECT_EQ(th().mean, c.mean);
    EXPECT_EQ(th().deviation, c.deviation);
    EXPECT_EQ(th().status, c.status);
  }
}

TEST_F(Thickness, CountAndStatisticsItems) {
  th().count = 0;
  // The spread divides by n − 1: the mean is 5.1667, the squared offsets sum to 3.1667, halved
  // gives 1.583, and its root is 1.258, shown as "1.26".
  for (float v : {4.0f, 5.0f, 6.5f}) th().table[th().count++].thickness = v;
  scr_depth_statistics();
  const std::pair<int, const char*> cases[] = {
      {20, "3"}, {1372, "4.00"}, {1371, "6.50"}, {1370, "5.17"}, {1373, "1.26"}};
  for (const auto& [caption, value] : cases) {
    const ScreenItem* item = scr_settings_item(ItemFamily::Ultrasonic, caption);
    ASSERT_NE(item, nullptr) << caption;
    EXPECT_EQ(scr_item_value(*item), value) << caption;
  }
}

TEST_F(Thickness, ReportCellsAndTheirPositions) {
  ASSERT_EQ(Load(1, 1, Entry(5.25f, 7, 3, 19)), 1);
  struct Case {
    int row, column;
    std::string text;
    int position;
  } cases[] = {
      {-1, -1, "T132", 1}, {-1, 0, "T152", 6},  {-1, 1, "T169", 17}, {-1, 2, "X", 34},
      {-1, 3, "Y", 40},    {-1, 4, "T150", 46}, {-1, 5, "T168", 54}, {-1, 6, "T155", 62},
      {-1, 7, "T156", 69}, {-1, 9, "T132", 1},
      {0, -1, "  1", 1},   {0, 0, "07-03-2019", 6}, {0, 1, "14:05", 17}, {0, 2, "100", 28},
      {0, 3, "200", 36},   {0, 4, "3", 43},          {0, 5, "5.25", 52},  {0, 6, "0.25", 60},
      {0, 7, "T2041", 67}, {0, 8, "  1", 1},
  };
  // It starts as "old" so each case shows that the call overwrites the text.
  std::string text = "old";
  for (const Case& c : cases) {
    EXPECT_EQ(scr_thickness_cell(c.row, c.column, text), c.position) << c.row << " " << c.column;
    EXPECT_EQ(text, c.text) << c.row << " " << c.column;
  }
  // A thickness above the upper limit is outside; no nominal and no limits: empty cells.
  th().table[0].thickness = 6.5f;
  scr_thickness_cell(0, 5, text);
  scr_thickness_cell(0, 7, text);
  EXPECT_EQ(text, "T2040");
  th().nominal = 0;
  th().lowerLimit = th().upperLimit = 0;
  EXPECT_EQ(scr_thickness_cell(0, 6, text), 60);
  EXPECT_EQ(text, "");
  EXPECT_EQ(scr_thickness_cell(0, 7, text), 67);
  EXPECT_EQ(text, "");
  th().upperLimit = 6;  // one limit is enough for the mark
  scr_thickness_cell(0, 7, text);
  EXPECT_EQ(text, "T2040");
  // Row 100 is past the single loaded entry, but the column's position 6 is still returned.
  EXPECT_EQ(scr_thickness_cell(100, 0, text), 6);  // past the table: nothing
  EXPECT_EQ(text, "");
}

TEST_F(Thickness, SettingsItemRows) {
  th().nominal = 12.5f;
  th().flags = kThicknessDepthHand;
  const ScreenItem* nominal = scr_settings_item(ItemFamily::Ultrasonic, 1383);
  ASSERT_NE(nominal, nullptr);
  // The nominal is printed five characters wide.
  EXPECT_EQ(scr_item_value(*nominal), " 12.5");
  EXPECT_EQ(scr_item_value(*scr_settings_item(ItemFamily::Ultrasonic, 1378)), "T2041");
  EXPECT_EQ(scr_item_value(*scr_settings_item(ItemFamily::Ultrasonic, 1379)), "T2040");
}

}  // namespace
