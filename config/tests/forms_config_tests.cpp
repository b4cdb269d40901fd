/*
 * Tests WriteFormsConfig, which builds a forms file from a tables file. One test compares its
 * output byte for byte with a golden file kept in the source tree; the other covers a missing
 * tables file and counts too large to write out.
 */
#include <gtest/gtest.h>

#include "config/FormsConfig.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

// The input has gaps in the table numbers, a field without its section, a table without a title,
// decimal and 0x-hex KodType values, and an empty enum between filled ones, so the golden file
// pins down how each is written.
TEST(FormsConfig, WritesTheGoldenFile) {
  TempDir dir;
  const std::string tables = dir.File("Tables.cfg");
  // Table 3 and field 2 of table 2 have no sections; table 2 has no title, table 5 no
  // record type and no field count.
  WriteFileText(tables, CrLf({
      "[Tables]", "\"TablesCount\"=\"5\"", "\"LanguageNumber\"=\"1\"", "",
      "[Tables\\Table1]", "\"TableName\"=\"PROTOCOLS\"", "\"TableTitle\"=\"Протоколы\"",
      "\"TypeControl\"=\"1\"", "\"KodType\"=\"259\"", "\"KodFileName\"=\"PR\"",
      "\"TypeVisible\"=\"1\"", "\"FieldsCount\"=\"3\"", "",
      "[Tables\\Table1\\Field1]", "\"FieldName\"=\"NUMBER\"", "\"Title\"=\"Номер\"",
      "\"TypeField\"=\"1\"", "\"Visible\"=\"1\"", "\"Width\"=\"50\"", "",
      "[Tables\\Table1\\Field2]", "\"FieldName\"=\"OBJECT\"", "\"Title\"=\"Объект\"",
      "\"TypeField\"=\"402\"", "",
      "[Tables\\Table1\\Field3]", "\"FieldName\"=\"STATE\"", "\"Title\"=\"Состояние\"",
      "\"TypeField\"=\"0x0000003A\"", "\"Enum1\"=\"Годен\"", "\"Enum2\"=\"Брак\"",
      "\"Enum3\"=\"\"", "\"Enum4\"=\"Лишний\"", "",
      "[Tables\\Table2]", "\"TableName\"=\"REPORTS\"", "\"KodType\"=\"0x00005205\"",
      "\"FieldsCount\"=\"2\"", "",
      "[Tables\\Table2\\Field1]", "\"FieldName\"=\"DATA\"", "\"TypeField\"=\"11\"", "",
      "[Tables\\Table4]", "\"TableName\"=\"BIG\"", "\"TableTitle\"=\"Большой код\"",
      "\"KodType\"=\"74565\"", "\"FieldsCount\"=\"0\"", "",
      "[Tables\\Table5]", "\"TableName\"=\"ZERO\"", "\"KodType\"=\"0\"",
  }));
  const std::string forms = dir.File("Forms.cfg");
  // Content already in the forms file must be replaced as a whole by the generated file.
  WriteFileText(forms, "old");
  std::string error;
  ASSERT_TRUE(WriteFormsConfig(forms, tables, &error)) << error;
  // KL_TEST_SOURCE_DIR comes from the build and points at the test sources, where the golden file
  // lives.
  EXPECT_EQ(ReadFileText(forms),
            ReadFileText(std::string(KL_TEST_SOURCE_DIR) + "/data/Forms.cfg"));
}

TEST(FormsConfig, MissingAndDamagedTablesFiles) {
  TempDir dir;
  const std::string forms = dir.File("Forms.cfg");
  // Nothing has been written to Tables.cfg at this point, so the forms file gets zero tables, with
  // an empty line after the count.
  ASSERT_TRUE(WriteFormsConfig(forms, dir.File("Tables.cfg")));
  EXPECT_EQ(ReadFileText(forms), CrLf({"[Forms]", "\"CountTables\"=\"0\"", ""}));

  // Counts no real file has would make a file of billions of lines: refused.
  const std::string tables = dir.File("Tables.cfg");
  // Both a huge table count and a count of 1000 with one table claiming 2147483647 fields must be
  // refused with an error text. The forms file from the step above must then still be byte for
  // byte the same, so a refused write leaves it untouched.
  for (const char* count : {"2147483647", "1000"}) {
    WriteFileText(tables, CrLf({"[Tables]", std::string("\"TablesCount\"=\"") + count + "\"",
                                "[Tables\\Table1]", "\"FieldsCount\"=\"2147483647\""}));
    std::string error;
    EXPECT_FALSE(WriteFormsConfig(forms, tables, &error)) << count;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileText(forms), CrLf({"[Forms]", "\"CountTables\"=\"0\"", ""}));
  }
}
