/*
 * Checks the language and grid helpers against fixed inputs: translating titles and enumeration
 * texts of "Tables.cfg" and "Forms.cfg" through a dictionary, saving the language number, taking
 * an extension from a file filter, looking up and listing record kinds, and sorting by a click on
 * a column title. Each config test writes its file, runs the translation and reads the whole file
 * back for comparison. It installs its dictionary for language 2 first and clears it at the end,
 * so the next test starts without one.
 */
#include <gtest/gtest.h>

#include "testsupport/TempDir.h"
#include "testsupport/QtApp.h"
#include "config/CfgFile.h"
#include "forms/GridLogic.h"
#include "forms/TableTitles.h"

using namespace forms;

namespace {

void Write(const std::string& path, const std::vector<std::string>& lines) {
  ASSERT_TRUE(CfgWriteLines(path, lines));
}
std::vector<std::string> Read(const std::string& path) {
  std::vector<std::string> lines;
  CfgReadLines(path, lines);
  return lines;
}

TEST(TableTitles, TablesConfigTakesTheTitlesAndEnumerationTextsOfTheLanguage) {
  TempDir dir;
  const std::string file = dir.File("Tables.cfg");
  Write(file, {"[Tables]", "\"TablesCount\"=\"3\"", "\"LanguageNumber\"=\"1\"", "",
               "[Tables\\Table1]", "\"TableName\"=\"SCANA\"", "\"TableTitle\"=\"Протоколы\"",
               "\"FieldsCount\"=\"3\"", "",
               "[Tables\\Table1\\Field1]", "\"FieldName\"=\"RESULT\"", "\"Title\"=\"Итог\"",
               "\"TypeField\"=\"10\"", "\"Enum1\"=\"годен\"", "\"Enum2\"=\"брак\"",
               "\"Enum3\"=\"ремонт\"", "",
               "[Tables\\Table1\\Field2]", "\"FieldName\"=\"BLOBBY\"", "\"Title\"=\"Данные\"",
               "\"TypeField\"=\"11\"", "",
               "[Tables\\Table1\\Field3]", "\"FieldName\"=\"NOTEXT\"", "\"Title\"=\"Стоит\"", "",
               "[Tables\\Table3]", "\"TableName\"=\"OTHER\"", "\"TableTitle\"=\"Другое\"", ""});
  // Keys are the table name, the field name and "<field>_Enum<n>". Enum2 has no entry while Enum3
  // has one, and NOTEXT and the Table2 section are absent, so the expected text covers each of
  // these cases.
  formstest::UseDictionary({{"SCANA", "Protocols"},
                            {"RESULT", "Result"},
                            {"RESULT_Enum1", "fit"},
                            {"RESULT_Enum3", "repair"},
                            {"BLOBBY", "Data"},
                            {"OTHER", "Other"}},
                           2);
  ASSERT_TRUE(TranslateTablesConfig(file));
  // The expected "LanguageNumber" of 2 is the number handed to this call; the file started with 1.
  ASSERT_TRUE(SaveLanguageNumber(file, 2));
  // Table3 is translated although no Table2 section comes before it, and NOTEXT, which has no text
  // in the dictionary, keeps its own title.
  EXPECT_EQ(Read(file),
            (std::vector<std::string>{
                "[Tables]", "\"TablesCount\"=\"3\"", "\"LanguageNumber\"=\"2\"", "",
                "[Tables\\Table1]", "\"TableName\"=\"SCANA\"", "\"TableTitle\"=\"Protocols\"",
                "\"FieldsCount\"=\"3\"", "",
                "[Tables\\Table1\\Field1]", "\"FieldName\"=\"RESULT\"", "\"Title\"=\"Result\"",
                // The walk stops at the first item without a text: Enum3 keeps its own.
                "\"TypeField\"=\"10\"", "\"Enum1\"=\"fit\"", "\"Enum2\"=\"брак\"",
                "\"Enum3\"=\"ремонт\"", "",
                "[Tables\\Table1\\Field2]", "\"FieldName\"=\"BLOBBY\"", "\"Title\"=\"Data\"",
                "\"TypeField\"=\"11\"", "",
                "[Tables\\Table1\\Field3]", "\"FieldName\"=\"NOTEXT\"", "\"Title\"=\"Стоит\"", "",
                "[Tables\\Table3]", "\"TableName\"=\"OTHER\"", "\"TableTitle\"=\"Other\"", ""}));
  formstest::ClearDictionary();
}

TEST(TableTitles, FormsConfigTitlesAndMissingFilesAreLeftAlone) {
  TempDir dir;
  const std::string forms = dir.File("Forms.cfg");
  Write(forms, {"[Forms]", "\"CountTables\"=\"1\"", "", "[Forms\\Table1]",
                "\"TableName\"=\"SCANA\"", "\"Title\"=\"Протоколы\"", "\"TypeOfRecord\"=\"0x0103\"",
                "\"CountFields\"=\"1\"", "", "[Forms\\Table1\\Field1]", "\"FieldName\"=\"RESULT\"",
                "\"Title\"=\"Итог\"", "\"TypeField\"=\"4\"", "\"Enum1\"=\"годен\"", ""});
  formstest::UseDictionary({{"SCANA", "Protocols"}, {"RESULT", "Result"}, {"RESULT_Enum1", "fit"}},
                           2);
  ASSERT_TRUE(TranslateFormsConfig(forms));
  // Indexes count the written lines from 0: 5 is the table's Title, 11 the field's Title and 13
  // its Enum1.
  std::vector<std::string> lines = Read(forms);
  EXPECT_EQ(lines[5], "\"Title\"=\"Protocols\"");
  EXPECT_EQ(lines[11], "\"Title\"=\"Result\"");
  EXPECT_EQ(lines[13], "\"Enum1\"=\"годен\"");  // no enumerations in this file
  // A file that does not exist makes the translation report failure.
  EXPECT_FALSE(TranslateTablesConfig(dir.File("missing.cfg")));
  formstest::ClearDictionary();
}

TEST(GridLogic, FilterExtensionTakesThePatternOfTheChosenEntry) {
  const std::string filter =
      "Excel files (*.xls)|*.xls|Text files (*.txt)|*.txt|All files (*.*)|*.*";
  struct Case {
    const char* name;
    int index;
    const char* ext;
  };
  // Entries count from 1 over "description|pattern" pairs. Entry 1 gives ".xls" and entry 2
  // ".txt". Entry 3, "*.*", gives nothing. Entries 0 and 9 lie outside the filter and give
  // nothing. A name that already has an extension, "table.csv", gets none added.
  const Case cases[] = {{"table", 1, ".xls"},   {"table", 2, ".txt"}, {"table", 3, ""},
                        {"table.csv", 2, ""},   {"table", 0, ""},     {"table", 9, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(FilterExtension(c.name, filter, c.index), c.ext) << c.name << " " << c.index;
  // A pattern list separated by ';' yields its first pattern; a bare "*" yields nothing.
  EXPECT_EQ(FilterExtension("a", "Docs|*.doc;*.rtf|All|*", 1), ".doc");
  EXPECT_EQ(FilterExtension("a", "None|*|Text|*.txt|", 1), "");
}

TEST(GridLogic, KindLookUpsAndTheSelectorRows) {
  TTypeList kinds(3);
  kinds[0].TableTitle = "A";
  kinds[1].TableTitle = "B";
  kinds[2].TableTitle = "C";
  kinds[1].TypeVisible = kinds[2].TypeVisible = true;
  // The argument is a kind's index and the result is its place among the visible kinds. Kind 2 (C)
  // is the second visible, so its place is 1. Kind 0 is hidden and 3 lies past the list, so both
  // give -1.
  EXPECT_EQ(VisibleTypeIndex(kinds, 0), -1);
  EXPECT_EQ(VisibleTypeIndex(kinds, 2), 1);
  EXPECT_EQ(VisibleTypeIndex(kinds, 3), -1);
  // Titles match case-sensitively, and a null list finds nothing.
  EXPECT_EQ(FindTypeIndex(&kinds, "C"), 2);
  EXPECT_EQ(FindTypeIndex(&kinds, "c"), -1);
  EXPECT_EQ(FindTypeIndex(nullptr, "C"), -1);
  EXPECT_EQ(RecordTypeTitles(kinds, {}), (std::vector<std::string>{"B", "C"}));

  for (auto& k : kinds) k.TypeVisible = false;
  EXPECT_TRUE(RecordTypeTitles(kinds, {}).empty());
  EXPECT_TRUE(kinds[0].TypeVisible);  // listed from the next fill on
  std::vector<std::string> trace;
  TTypeList none;
  // An empty list yields no titles and passes this one message to the callback; an empty callback,
  // as above, is accepted.
  RecordTypeTitles(none, [&](const std::string& l) { trace.push_back(l); });
  EXPECT_EQ(trace, (std::vector<std::string>{"TypesList is empty!"}));
}

TEST(GridLogic, TitleClickTogglesOneColumnAndAnotherReplacesIt) {
  TFieldList fields(2);
  fields[0].FieldName = "A";
  fields[0].Title = "TA";
  fields[1].FieldName = "B";
  fields[1].Title = "TB";
  // The list starts with two default entries, yet a click leaves a single entry. A second click on
  // the same column turns it descending, and a click on another column replaces it, ascending,
  // with that field's title.
  TSortList sort(2);
  TitleClickSort(sort, fields, 1);
  ASSERT_EQ(sort.size(), 1u);
  EXPECT_EQ(sort[0].FieldName, "B");
  EXPECT_TRUE(sort[0].Ascending);
  TitleClickSort(sort, fields, 1);
  EXPECT_FALSE(sort[0].Ascending);
  TitleClickSort(sort, fields, 0);
  ASSERT_EQ(sort.size(), 1u);
  EXPECT_EQ(sort[0].Title, "TA");
  EXPECT_TRUE(sort[0].Ascending);
}

}  // namespace
