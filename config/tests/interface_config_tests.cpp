/*
 * Tests the interface settings: the day-number dates they store, a save that rewrites the whole
 * file as one [Interface] section, and a load that fills a config in place. Day 0 is 30.12.1899,
 * and 1900 has no 29 February. The load keeps the caller's values where the file has none and
 * falls back to defaults for missing or damaged values. Quotes in company names are dropped on
 * saving, so the loaded text differs from the saved one.
 */
#include <gtest/gtest.h>

#include "config/InterfaceConfig.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

namespace {

// A config with a negative Left, a PeriodBackUpBegin of -1, a leap-day backup date and a company
// name holding quotes, so that a round trip exercises signed values, date encoding and quote
// stripping.
TInterfaceConfig Sample() {
  TInterfaceConfig c;
  c.Width = 1024;
  c.Height = 700;
  c.Left = -8;
  c.Top = 12;
  c.Title = "KorvanLodex - Ver. 1.94";
  c.PeriodBackUp = 7;
  c.PeriodBackUpBegin = -1;
  EncodeDayNumber(2024, 2, 29, c.BackUpDate);
  c.ButtonSize = 2;
  c.ViewDocum = true;
  c.WidthDocum = 350;
  c.Firma = "ООО \"Дефект\"";
  c.SubFirma = "Лаборатория";
  c.CurrentType = 3;
  c.CheckOpera = false;
  c.AutoConnect = true;
  return c;
}

// A file whose "Interface" section holds the given value lines.
void WriteSection(const std::string& path, const std::vector<std::string>& values) {
  std::vector<std::string> lines = {"[Interface]"};
  lines.insert(lines.end(), values.begin(), values.end());
  WriteFileText(path, CrLf(lines));
}

}  // namespace

// 1900-03-01 is day 61: 1900-01-01 is day 2, plus 31 days of January and 28 of February, because
// 1900 gets no leap day.
TEST(InterfaceConfig, DayNumbers) {
  struct Case {
    int y, m, d;
    std::int32_t days;
  } cases[] = {{1899, 12, 30, 0}, {1899, 12, 29, -1}, {1900, 3, 1, 61},
               {2000, 1, 1, 36526}, {2024, 2, 29, 45351}, {1, 1, 1, -693593}};
  for (const auto& c : cases) {
    std::int32_t days = 99;
    ASSERT_TRUE(EncodeDayNumber(c.y, c.m, c.d, days)) << c.y;
    EXPECT_EQ(days, c.days) << c.y << "-" << c.m << "-" << c.d;
    int y = 0, m = 0, d = 0;
    DecodeDayNumber(c.days, y, m, d);
    // Comparing y*10000+m*100+d as one number lets a single failure message show the whole decoded
    // date.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.days;
  }
  // Each rejected date is impossible: 29 February in a common year, the same in 1900 (not a leap
  // year here), year 0 and month 13.
  std::int32_t days = 0;
  EXPECT_FALSE(EncodeDayNumber(2023, 2, 29, days));
  EXPECT_FALSE(EncodeDayNumber(1900, 2, 29, days));
  EXPECT_FALSE(EncodeDayNumber(0, 1, 1, days));
  EXPECT_FALSE(EncodeDayNumber(2020, 13, 1, days));
  EXPECT_EQ(FormatDayNumber(0), "30.12.1899");
}

// The [Other] section written first must not survive, because saving replaces the whole file.
TEST(InterfaceConfig, WritesTheWholeFileAndReadsItBack) {
  TempDir dir;
  const std::string path = dir.File("Interface.cfg");
  WriteFileText(path, "[Other]\r\n\"Kept\"=\"no\"\r\n");
  const TInterfaceConfig saved = Sample();
  ASSERT_TRUE(SaveInterfaceConfig(path, saved));
  EXPECT_EQ(ReadFileText(path),
            CrLf({"[Interface]", "\"Width\"=\"1024\"", "\"Height\"=\"700\"", "\"Left\"=\"-8\"",
                  "\"Top\"=\"12\"", "\"Title\"=\"KorvanLodex - Ver. 1.94\"",
                  "\"PeriodBackUp\"=\"7\"", "\"PeriodBackUpBegin\"=\"-1\"",
                  "\"BackUpDate\"=\"29.02.2024\"", "\"SizeButtons\"=\"2\"", "\"ViewDocum\"=\"1\"",
                  "\"WidthDocum\"=\"350\"", "\"Firma\"=\"ООО Дефект\"",
                  "\"SubFirma\"=\"Лаборатория\"", "\"Current\"=\"3\"", "\"CheckOpera\"=\"0\"",
                  "\"AutoConnect\"=\"1\""}));

  TInterfaceConfig read;
  // The file holds a Title, yet the loaded config keeps "unchanged", so the loader does not take
  // Title from the file.
  read.Title = "unchanged";
  ASSERT_TRUE(LoadInterfaceConfig(path, read));
  TInterfaceConfig expected = saved;
  expected.Title = "unchanged";
  expected.Firma = "ООО Дефект";
  EXPECT_EQ(read.Width, expected.Width);
  EXPECT_EQ(read.Height, expected.Height);
  EXPECT_EQ(read.Left, expected.Left);
  EXPECT_EQ(read.Top, expected.Top);
  EXPECT_EQ(read.Title, expected.Title);
  EXPECT_EQ(read.PeriodBackUp, expected.PeriodBackUp);
  EXPECT_EQ(read.PeriodBackUpBegin, expected.PeriodBackUpBegin);
  EXPECT_EQ(read.BackUpDate, expected.BackUpDate);
  EXPECT_EQ(read.ButtonSize, expected.ButtonSize);
  EXPECT_EQ(read.ViewDocum, expected.ViewDocum);
  EXPECT_EQ(read.WidthDocum, expected.WidthDocum);
  EXPECT_EQ(read.Firma, expected.Firma);
  EXPECT_EQ(read.SubFirma, expected.SubFirma);
  EXPECT_EQ(read.CurrentType, expected.CurrentType);
  EXPECT_EQ(read.CheckOpera, expected.CheckOpera);
  EXPECT_EQ(read.AutoConnect, expected.AutoConnect);

  // The date 0 is written as its day and reads back as 0.
  TInterfaceConfig none = Sample();
  none.BackUpDate = 0;
  ASSERT_TRUE(SaveInterfaceConfig(path, none));
  // Setting 5 first shows the load really writes the 0 back, rather than leaving the value alone.
  read.BackUpDate = 5;
  ASSERT_TRUE(LoadInterfaceConfig(path, read));
  EXPECT_EQ(read.BackUpDate, 0);
}

// Each case starts from 1234. A text under 10 characters leaves the value alone, an empty text
// gives 0, and a bad date gives 0 with one message. A trailing time is ignored, while a year with
// too many digits is rejected.
TEST(InterfaceConfig, BackupDateTexts) {
  TempDir dir;
  const std::string path = dir.File("Interface.cfg");
  std::int32_t march5 = 0;
  EncodeDayNumber(2021, 3, 5, march5);
  struct Case {
    const char* text;
    std::int32_t expected;  // starting from 1234
    bool message;
  } cases[] = {
      {"05.03.2021", march5, false},
      {"5.3.2021", 1234, false},      // fewer than 10 characters: ignored
      {"", 0, false},                 // empty: no backup yet
      {"31.02.2021", 0, true},        // impossible date
      {"xx.03.2021", 0, true},        // no digits at the day: day 0
      {"05.03.2021 10:00", march5, false},
      {"05.03.99999999999", 0, true},
  };
  for (const auto& c : cases) {
    WriteSection(path, {std::string("\"BackUpDate\"=\"") + c.text + "\""});
    // The log collects the messages raised while it exists, so each case sees only its own.
    MessageLog log;
    TInterfaceConfig read;
    read.BackUpDate = 1234;
    ASSERT_TRUE(LoadInterfaceConfig(path, read));
    EXPECT_EQ(read.BackUpDate, c.expected) << c.text;
    if (c.message) {
      ASSERT_EQ(log.texts.size(), 1u) << c.text;
      EXPECT_EQ(log.texts[0], std::string("Неверная дата резервной копии:") + c.text);
    } else {
      EXPECT_TRUE(log.texts.empty()) << c.text;
    }
  }
}

// A missing CheckOpera counts as on, and 2 also counts as on. A missing or zero WidthDocum gives
// 400, while 10 is kept. AutoConnect is on only where the file sets it to 1. A value that is not a
// number turns its option on and adds one trace line.
TEST(InterfaceConfig, DefaultsOfMissingAndDamagedValues) {
  TempDir dir;
  const std::string path = dir.File("Interface.cfg");
  struct Case {
    std::vector<std::string> values;
    bool checkOpera;
    bool autoConnect;
    std::int32_t widthDocum;
    bool traced;
  } cases[] = {
      {{}, true, false, 400, false},  // no "CheckOpera": on; no "WidthDocum": 400
      {{"\"CheckOpera\"=\"0\"", "\"WidthDocum\"=\"0\""}, false, false, 400, false},
      {{"\"CheckOpera\"=\"2\"", "\"AutoConnect\"=\"1\"", "\"WidthDocum\"=\"10\""}, true, true, 10,
       false},
      // Not a number: the option is on, the reading goes on, a trace line says so.
      {{"\"CheckOpera\"=\"yes\"", "\"AutoConnect\"=\"1\""}, true, true, 400, true},
  };
  for (const auto& c : cases) {
    WriteSection(path, c.values);
    std::vector<std::string> trace;
    TInterfaceConfig read;
    // Starting from the opposite of the expected value proves that the loader sets CheckOpera
    // rather than leaving it.
    read.CheckOpera = !c.checkOpera;
    ASSERT_TRUE(LoadInterfaceConfig(path, read, [&](const std::string& l) { trace.push_back(l); }));
    EXPECT_EQ(read.CheckOpera, c.checkOpera);
    EXPECT_EQ(read.AutoConnect, c.autoConnect);
    EXPECT_EQ(read.WidthDocum, c.widthDocum);
    EXPECT_EQ(trace.size(), c.traced ? 1u : 0u);
  }

  // A missing file changes nothing.
  TInterfaceConfig untouched = Sample();
  // A missing file makes the load fail and leaves every field as it was; CheckOpera stays false
  // instead of taking its default of on.
  EXPECT_FALSE(LoadInterfaceConfig(dir.File("none.cfg"), untouched));
  EXPECT_FALSE(untouched.CheckOpera);
  EXPECT_EQ(untouched.Width, 1024);
  EXPECT_EQ(untouched.WidthDocum, 350);
}
