// Screen items: the lookup by code, captions, values and units, the value kinds, the
// number formats (also under a process locale with a decimal comma) and the availability
// tests of the record information rows.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "decoders/ruvelo/screen/tests/FieldText.h"
#include "testsupport/CommaLocale.h"

namespace {

// Marks a code as carried by the loaded record by appending it to the record info's code list.
// scr_find_item then reports that code with present 1, as the position test shows for 0xC0140000,
// while 0xC0150000, never added, stays at 0.
void Present(std::uint32_t code) {
  RecordInfo& info = Screen().info;
  info.codes[info.codeCount++] = code;
}

// Every test starts from a freshly written test set loaded with Init(0). The screen state that
// loading fills is shared by all tests below through Screen().
class ScreenItems : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    // An ASSERT in SetUp ends the test when Init does not return 1, so no lookup runs against a
    // set that failed to load.
    ASSERT_EQ(t_.Init(0), 1);
  }
  // The item pointer is dereferenced without a check, so only codes whose lookup yields a row may
  // be passed here.
  std::string Value(ItemCode code) { return scr_item_value(*scr_find_item(code).item); }
  ScreenTestSet t_;
};

// Each position value joins a kilometre field with a word of the position block. xKm 2 and word
// 345 give 2 * 1000 + 345 = 2345. yKm 1 and word 6 give 1006. The third word is read as a float
// and shown to two places.
TEST_F(ScreenItems, PositionTotalsAreComputedOnLookup) {
  RecordInfo& info = Screen().info;
  info.xKm = 2;
  info.positionBlock = {345, 6, 0x40490FDB};  // the clock word holds 3.14159 as a float
  info.yKm = 1;
  Present(0xC0140000);
  const ItemDescriptor& x = scr_find_item(0xC0140000);
  ASSERT_NE(x.item, nullptr);
  EXPECT_EQ(x.present, 1u);
  // The present row reports flags 3, while the row for 0xC0180000, never marked present, reports
  // 1.
  EXPECT_EQ(x.flags, 3u);
  EXPECT_EQ(scr_item_value(*x.item), "2345");
  EXPECT_EQ(scr_item_unit(*x.item), "T33");
  EXPECT_EQ(scr_item_caption(*x.item), "T1459");
  EXPECT_EQ(Value(0xC0150000), "1006");
  EXPECT_EQ(scr_find_item(0xC0150000).present, 0u);
  EXPECT_EQ(Value(0xC0130000), "3.14");
  EXPECT_EQ(scr_find_item(0xC0180000).flags, 1u);
}

// A code with no row still returns a descriptor with present 0 and flags 1 rather than failing, as
// the last case 0x12345678 shows.
TEST_F(ScreenItems, LookupRowsPresenceAndFlags) {
  struct Case {
    ItemCode code;
    bool row;
    std::uint32_t present, flags;
    const char* caption;
  } cases[] = {
      {0x40030000, false, 0, 1, ""},          // only while a short report is loaded
      {0x90000001, true, 1, 1, "T1598"},
      {0x90000002, true, 1, 3, "T1482"},
      {0x9000000B, true, 1, 3, "T144"},
      {0xC00B0000, true, 0, 1, "T1494"},      // the row of 0x800B0000
      {0xC0160000, false, 0, 1, ""},          // read, shown through 0xC0140000
      {0x12345678, false, 0, 1, ""},
  };
  // With record type 259, 0x40030000 finds no row. Record type 4, set at the end, gives it one.
  Screen().header.recordType = 259;
  for (const Case& c : cases) {
    const ItemDescriptor& d = scr_find_item(c.code);
    EXPECT_EQ(d.item != nullptr, c.row) << std::hex << c.code;
    EXPECT_EQ(d.present, c.present) << std::hex << c.code;
    EXPECT_EQ(d.flags, c.flags) << std::hex << c.code;
    if (d.item) {
      EXPECT_EQ(scr_item_caption(*d.item), c.caption);
    }
  }
  // Both codes resolve to the same row object, so a change to that row shows under either code.
  EXPECT_EQ(scr_find_item(0x800B0000).item, scr_find_item(0xC00B0000).item);
  Screen().header.recordType = 4;
  EXPECT_NE(scr_find_item(0x40030000).item, nullptr);
}

// Each field is filled for one value kind, then the text each code yields is checked. Tag 10 in
// the object name slot shows the text stored after it, while tag 4, set near the end, gives a
// fixed text instead.
TEST_F(ScreenItems, ValueKinds) {
  RecordInfo& info = Screen().info;
  info.defectPresence = 1;
  Set(info.wheelNumber, "W-12");
  Set(std::span(info.slot80250000).subspan(56), "short");
  info.objectNameSlot[0] = 10;  // the special tag: the text the record carried
  Set(std::span(info.objectNameSlot).subspan(4), "Tank");
  info.neck[0] = 1;
  info.crown[0] = 9;            // no pair: the first pair's text
  info.side[0] = 3;             // special, but no text carried: the pairs decide
  // The first free pair keeps its value text at bytes 56 to 107 and its caption from byte 108 on.
  // 0xC00C0000 shows these as 42 and Own caption.
  Set(std::span(info.freePair1).subspan(56, 52), "42");
  Set(std::span(info.freePair1).subspan(108), "Own caption");
  info.flagsWord = 4;
  struct Case {
    ItemCode code;
    const char* value;
  } cases[] = {
      {0x90000001, "T1428"},  // parameter text when set
      {0xC0030000, "T2040"},
      {0xC0050000, "T2041"},
      {0xC0190000, "W-12"},
      {0x80250000, "short"},
      {0xC0100000, "Tank"},
      {0xC0020000, "T2004"},
      {0xC0040000, "T2006"},
      {0xC00A0000, "T2009"},
      {0xC00C0000, "42"},
      {0x80050000, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.code), c.value) << std::hex << c.code;
  EXPECT_EQ(scr_item_caption(*scr_find_item(0xC00C0000).item), "Own caption");
  // Formatting this row's raw value directly gives T899, not the T1428 that scr_item_value
  // returned for the same code above.
  const ValueItem& presence = *scr_find_item(0x90000001).item->value;
  EXPECT_EQ(scr_format_value(presence, presence.value()), "T899");  // the screens' text
  info.objectNameSlot[0] = 4;
  EXPECT_EQ(Value(0xC0100000), "T917");

  // The span covers the three letters and the terminating zero, yet only three stars are printed.
  const char hidden[] = "abc";
  const ValueItem star{kValueHidden};
  EXPECT_EQ(scr_format_value(star, std::span(reinterpret_cast<const std::uint8_t*>(hidden), 4)), "***");
  // Width 04 pads 0xAB to four lowercase hex digits, giving 00ab.
  const IntFormat hexWidth{"04"};
  const ValueItem hex{kValueHex, nullptr, &hexWidth};
  const std::int32_t v = 0xAB;
  EXPECT_EQ(scr_format_value(hex, std::span(reinterpret_cast<const std::uint8_t*>(&v), 4)), "00ab");
  EXPECT_EQ(scr_format_value(hex, {}), "");  // no value address
  // A value kind of 99 matches no kind and formats as an empty text.
  const ValueItem unknown{99};
  EXPECT_EQ(scr_format_value(unknown, std::span(reinterpret_cast<const std::uint8_t*>(&v), 4)), "");
}

TEST_F(ScreenItems, TextsAreCutToTheOutputBuffer) {
  // Text 1459 is the caption that 0xC0140000 shows in the position test. It is replaced by 400
  // characters, then the set is rewritten and reloaded.
  t_.set.texts[0][1459] = std::string(400, 'c');
  t_.Write();
  ASSERT_EQ(t_.Init(0), 1);
  EXPECT_EQ(scr_item_caption(*scr_find_item(0xC0140000).item).size(), kItemTextLimit);
}

// The four availability tests are checked together on each case. An entry count of 0 gives report
// 0 and any other count gives 1. An empty text gives empty 1 and "x" gives 0. Tags 0 and 1 pass
// the tag test, while 2 and 100 fail it.
TEST_F(ScreenItems, AvailabilityTests) {
  RecordInfo& info = Screen().info;
  struct Case {
    std::uint8_t nameByte, tag;
    const char* text;
    std::uint32_t entries;
    int name, tagTest, empty, report;
  } cases[] = {
      {0xD8, 1, "", 0, 1, 1, 1, 0},
      {0xD8, 0, "x", 1, 0, 1, 0, 1},
      {0x41, 100, "", 2, 0, 0, 1, 1},
      {0xD8, 2, "", 0, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    info.name[0] = c.nameByte;
    info.slotC0200000[0] = c.tag;
    Set(info.textC01C0000, c.text);
    Screen().shortReport.entryCount = c.entries;
    EXPECT_EQ(scr_test_name(), c.name);
    EXPECT_EQ(scr_test_tag(), c.tagTest);
    EXPECT_EQ(scr_test_empty_text(), c.empty);
    EXPECT_EQ(scr_test_short_report(), c.report);
  }
  // These two rows use scr_test_name and scr_test_tag as their availability tests.
  EXPECT_EQ(scr_find_item(0x80250000).item->test, scr_test_name);
  EXPECT_EQ(scr_find_item(0xC0260000).item->test, scr_test_tag);
  info.defectPresence = 1;
  // The text of 0xC01C0000 changes only after scr_set_presence_text runs again. Presence 1 and
  // presence 2 give different texts.
  scr_set_presence_text();
  EXPECT_EQ(Value(0xC01C0000), "T1096");
  info.defectPresence = 2;
  scr_set_presence_text();
  EXPECT_EQ(Value(0xC01C0000), "T1095");
}

// A temporary row is appended to the shared settings list and popped at the end, so later tests
// see the list unchanged. The lookup must match both the family and the number: the same number
// under EddyCurrent misses.
TEST_F(ScreenItems, SettingsItemsAreFoundByFamilyAndCaption) {
  static const ValueItem gain{kValueInt, [] { return std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(&Screen().settings.gain), 4); }};
  static const ScreenItem item{0, 1999, nullptr, &gain, nullptr};
  scr_settings_items().push_back({ItemFamily::Ultrasonic, 1999, &item});
  // The value lambda reads the gain each time it is called, so setting 46 after registering the
  // row still shows 46.
  Screen().settings.gain = 46;
  EXPECT_EQ(scr_settings_item(ItemFamily::Ultrasonic, 1999), &item);
  EXPECT_EQ(scr_settings_item(ItemFamily::EddyCurrent, 1999), nullptr);
  EXPECT_EQ(scr_item_value(item), "46");
  scr_settings_items().pop_back();
}

// Number formats, run in the C locale and again with a decimal-comma process locale.
void CheckNumberFormats() {
  RendererState& s = Screen();
  // A cosAngle of 0.5 halves Y readings, so 20 prints as " 10.0Y". Measuring scheme 1 leaves R
  // readings as entered, so 5.5 prints as "5.50R".
  s.settings.soundVelocity = 2;
  s.settings.measuringScheme = 1;
  s.settings.cosAngle = 0.5f;
  struct Yrt {
    int selection;
    float value;
    const char* text;
  } yrt[] = {
      {kYrtT, 1234.5f, "1234T"}, {kYrtR, 5.5f, "5.50R"}, {kYrtT, -1000, "-1000T"},
      {kYrtY, 20, " 10.0Y"},     {kYrtT, 999.96f, "999T"}, {kYrtT, 12.34f, " 12.3T"},
      {kYrtT, std::numeric_limits<float>::infinity(), "2147483647T"},
  };
  // The T cases show truncation, not rounding: 999.96 prints 999, and 12.34 prints " 12.3" padded
  // to five characters. Infinity is clamped to the largest int.
  for (const Yrt& c : yrt) {
    s.yrt = c.selection;
    EXPECT_EQ(scr_format_yrt(c.value), c.text) << c.value;
  }
  // Measuring scheme 5 doubles the R reading: 5.5 prints as " 11.0R".
  s.settings.measuringScheme = 5;
  s.yrt = kYrtR;
  EXPECT_EQ(scr_format_yrt(5.5f), " 11.0R");
  EXPECT_EQ(scr_format_number(3.14159f), "3.14");
  struct Compared {
    int mark;
    float value;
    const char* text;
  } compared[] = {{1, 0.005f, "<0"}, {0, -12.3f, "-12"}, {0, 5, "5.00"}, {2, 150.7f, ">150"},
                  {3, 5, "-----"}, {0, -5, "-5.0"},    {0, 50, "50.0"}};
  // Mark 1 prefixes "<", mark 2 prefixes ">", and mark 3 prints dashes whatever the value is. Mark
  // 0 prints the plain number, with more decimals for smaller magnitudes.
  for (const Compared& c : compared) EXPECT_EQ(scr_format_compared(c.mark, c.value), c.text);
  // A width string such as 03 zero-pads the number. A null pointer or a string that is not a width
  // prints the number plainly.
  EXPECT_EQ(scr_format_int(7, "03"), "007");
  EXPECT_EQ(scr_format_int(-7, nullptr), "-7");
  EXPECT_EQ(scr_format_int(7, "%s"), "7");  // not a width: none
  // The words are read as hour, minute, an unused word, day, month and year. The third word
  // appears in neither text.
  const std::int32_t date[6] = {9, 5, 0, 26, 7, 2019};
  EXPECT_EQ(scr_format_date(date), "26-07-2019");
  EXPECT_EQ(scr_format_time(date), "09:05");
}

TEST_F(ScreenItems, NumberFormats) { CheckNumberFormats(); }

TEST_F(ScreenItems, NumberFormatsIgnoreACommaLocale) {
  if (!testsupport::MakeCommaLocale(std::string(KL_TEST_BINARY_DIR) + "/locales"))
    GTEST_SKIP() << "no comma locale";
  // The locale name is copied into a std::string because a later setlocale call may overwrite the
  // buffer it returned.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, testsupport::kCommaLocale), nullptr);
  CheckNumberFormats();
  // Only the float word is set here. Under the comma locale it must still print with a decimal
  // point.
  Screen().info.positionBlock[2] = 0x40490FDB;
  EXPECT_EQ(Value(0xC0130000), "3.14");
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
