// A GUI process under an operator's decimal-comma locale: the application object takes the
// locale of the environment into the process (setlocale(LC_ALL, "")), and numbers are
// still written and read as the files and the database expect them.
#include <gtest/gtest.h>
#include <locale.h>

#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/CfgFile.h"
#include "gui/Application.h"
#include "platform/NumberFormat.h"
#include "testsupport/CommaLocale.h"

namespace {
bool g_localeMade = false;
}

TEST(GuiProcessLocale, NumbersIgnoreTheLocaleTheApplicationSet) {
  ASSERT_TRUE(g_localeMade) << "localedef could not make " << testsupport::kCommaLocale;
  // The application object took the environment's locale: the C library now writes a
  // decimal comma, so the checks below can fail.
  const char* numeric = setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(numeric, nullptr);
  EXPECT_STREQ(numeric, testsupport::kCommaLocale);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");

  EXPECT_EQ(platform::FormatC("%.2f", 5.0), "5.00");
  EXPECT_EQ(platform::FormatCComma("%5.1f", 12.34), " 12,3");
  double v = 0;
  EXPECT_TRUE(platform::ParseDouble("3.25", v));
  EXPECT_DOUBLE_EQ(v, 3.25);
  EXPECT_TRUE(platform::ParseDouble("3,25", v));
  EXPECT_DOUBLE_EQ(v, 3.25);

  CfgLines lines;
  ASSERT_TRUE(CfgAddInt(&lines, "Width", -1234));
  ASSERT_TRUE(CfgAddHex(&lines, "Color", 0x00FF10));
  EXPECT_EQ(lines[0], "\"Width\"=\"-1234\"");
  EXPECT_EQ(CfgGetInt(&lines, "Width"), -1234);
  EXPECT_EQ(CfgGetInt(&lines, "Color"), 0x00FF10);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The operator's environment, set before the application object exists.
  g_localeMade = testsupport::MakeCommaLocale(KL_TEST_BINARY_DIR "/locale");
  setenv("LC_ALL", testsupport::kCommaLocale, 1);
  gui::KLApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
