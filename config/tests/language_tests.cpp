#include <gtest/gtest.h>

#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "config/RecordKinds.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

namespace {

// The dictionary and the language numbers are process state: every test starts empty.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    SetLanguageDictionary({});
    SetLanguagesCount(0);
    SetCurrentLanguage(0);
  }
};

}  // namespace

TEST_F(LanguageTest, LookupIsExactAndFallsBackToTheDefault) {
  SetLanguageDictionary({
      "[MessageNoSaveParameter]", "\"1\"=\"Не могу сохранить\"", "\"2\"=\"Cannot save\"",
      "[messagenosaveparameter]", "\"3\"=\"lower\"",
      "[Trail ]", "\"2\"=\"trailing blank\"",
      "[Empty]", "\"2\"=\"\"",
      "[Twice]", "\"1\"=\"first\"",
      "[Twice]", "\"3\"=\"second section\"", "\"3\"=\"ignored\"",
      "[Quote]", "\"2\"=\"say \"hi\"\"",
      "[Gap]", "", "\"2\"=\"after a gap\"",
  });
  struct Case {
    int language;
    const char* key;
    const char* found;  // FindLanguageText
  } cases[] = {
      {2, "MessageNoSaveParameter", "Cannot save"},
      {1, "MessageNoSaveParameter", "Не могу сохранить"},
      {3, "MessageNoSaveParameter", ""},  // the lower-case section is another key
      {3, "messagenosaveparameter", "lower"},
      {2, "Trail", ""},                   // a trailing blank in the section line
      {2, "Empty", ""},                   // an empty text counts as missing
      {3, "Twice", "second section"},     // every section of the key is searched
      {2, "Quote", "say "},               // a text ends at a double quote
      {2, "Gap", ""},                     // a section ends at an empty line
      {0, "MessageNoSaveParameter", ""},  // no "Languages.cfg": language "0"
  };
  for (const auto& c : cases) {
    SetCurrentLanguage(c.language);
    EXPECT_EQ(FindLanguageText(c.key), c.found) << c.key << " " << c.language;
    const std::string expected = *c.found ? c.found : "default";
    EXPECT_EQ(GetLanguageText(c.key, "default"), expected) << c.key << " " << c.language;
  }
}

TEST_F(LanguageTest, DictionaryFileIsOptional) {
  TempDir dir;
  SetCurrentLanguage(1);
  EXPECT_FALSE(LoadLanguageTexts(dir.File("Languages.txt")));
  EXPECT_EQ(GetLanguageText("A", "default"), "default");

  WriteFileText(dir.File("Languages.txt"), "[A]\r\n\"1\"=\"Текст\"\r\n");
  ASSERT_TRUE(LoadLanguageTexts(dir.File("Languages.txt")));
  EXPECT_EQ(GetLanguageText("A", "default"), "Текст");
  // A later missing file leaves the loaded dictionary alone.
  EXPECT_FALSE(LoadLanguageTexts(dir.File("Other.txt")));
  EXPECT_EQ(FindLanguageText("A"), "Текст");
}

TEST_F(LanguageTest, LanguagesConfigBuildsMenuItemsAndSavesInPlace) {
  TempDir dir;
  const std::string path = dir.File("Languages.cfg");
  std::vector<TLanguageItem> items{TLanguageItem{}};

  // Missing file: no items, numbers kept.
  SetCurrentLanguage(7);
  EXPECT_FALSE(LoadLanguagesConfig(path, items));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(CurrentLanguage(), 7);
  EXPECT_FALSE(SaveLanguagesConfig(path));  // a missing section is not created
  EXPECT_FALSE(platform::FileExists(path));

  const std::string original = CrLf({"[Languages]", "\"Count\"=\"3\"", "\"Number\"=\"3\"", "",
                                     "[Languages\\Language1]", "\"ID\"=\"RUS\"",
                                     "\"Title\"=\"Russian\"", "", "[Languages\\Language3]",
                                     "\"ID\"=\"ESP\"", "\"Title\"=\"Spanish\""});
  WriteFileText(path, original);
  ASSERT_TRUE(LoadLanguagesConfig(path, items));
  EXPECT_EQ(LanguagesCount(), 3);
  EXPECT_EQ(CurrentLanguage(), 3);
  ASSERT_EQ(items.size(), 2u);  // language 2 has no section
  EXPECT_EQ(items[0].Name, "LangItem1");
  EXPECT_EQ(items[0].Caption, "RUS - Russian");
  EXPECT_FALSE(items[0].Checked);
  EXPECT_EQ(items[1].Number, 3);
  EXPECT_EQ(items[1].Caption, "ESP - Spanish");
  EXPECT_TRUE(items[1].Checked);

  SetCurrentLanguage(1);
  ASSERT_TRUE(SaveLanguagesConfig(path));
  std::string expected = original;
  expected.replace(expected.find("\"Number\"=\"3\""), 12, "\"Number\"=\"1\"");
  EXPECT_EQ(ReadFileText(path), expected);

  // A section of its header line alone: no languages, but the menu stays.
  WriteFileText(path, "[Languages]\r\n");
  ASSERT_TRUE(LoadLanguagesConfig(path, items));
  EXPECT_EQ(LanguagesCount(), 0);
  EXPECT_EQ(CurrentLanguage(), 0);
  EXPECT_TRUE(items.empty());
}

TEST_F(LanguageTest, LanguageNumberOfTheTablesFile) {
  TempDir dir;
  EXPECT_EQ(LoadLanguageNumber(dir.File("Tables.cfg")), 0);
  WriteFileText(dir.File("Tables.cfg"), "[Tables]\r\n\"TablesCount\"=\"1\"\r\n\"LanguageNumber\"=\"2\"\r\n");
  EXPECT_EQ(LoadLanguageNumber(dir.File("Tables.cfg")), 2);
}

TEST_F(LanguageTest, RecordKindNamesAndNumbers) {
  // Without a dictionary a kind's name is its key.
  EXPECT_EQ(RecordKindName(3), "NameZap_Prot");
  EXPECT_EQ(RecordKindIndex("NameZap_Prot"), 3);
  EXPECT_EQ(RecordKindName(0), "NameZap_Set");
  EXPECT_EQ(RecordKindName(10), "NameZap_Aud");
  EXPECT_EQ(RecordKindName(11), "0");
  EXPECT_EQ(RecordKindName(12), "0");
  EXPECT_EQ(RecordKindName(-1), "0");
  // The scan stops at the end marker: "0" is never a kind.
  EXPECT_EQ(RecordKindIndex("0"), -1);
  EXPECT_EQ(RecordKindIndex("namezap_prot"), -1);

  SetCurrentLanguage(2);
  SetLanguageDictionary({"[NameZap_PEP]", "\"2\"=\"Protocol\"", "[NameZap_Prot]",
                         "\"2\"=\"Protocol\"", "[0]", "\"2\"=\"Zero\""});
  EXPECT_EQ(RecordKindName(2), "Protocol");
  EXPECT_EQ(RecordKindName(11), "Zero");
  EXPECT_EQ(RecordKindIndex("Protocol"), 3);  // the higher of two equal names
  EXPECT_EQ(RecordKindIndex("Zero"), -1);
  EXPECT_EQ(RecordKindIndex("NameZap_Prot"), -1);
}

TEST_F(LanguageTest, DeviceTypeNames) {
  LoadDeviceTypeNames();
  const char* defaults[] = {"ЛК-71Р", "ЛК-62", "ЛК-54", "ЛК-45Р", "ЛК-36Р", "Корван НР58",
                            "Корван НР-31", "Корван НР-240"};
  for (int code = 1; code <= 8; ++code) EXPECT_EQ(DeviceTypeName(code), defaults[code - 1]);
  EXPECT_EQ(DeviceTypeName(0), "Unnamed device");
  EXPECT_EQ(DeviceTypeName(9), "Unnamed device");

  const std::string nineteen = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";        // 19 characters, 38 bytes
  const std::string long4 = "𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸";  // 21 four-byte characters
  SetCurrentLanguage(1);
  SetLanguageDictionary({"[TYPEDEVICE_Enum6]", "\"1\"=\"Gauge\"", "[TYPEDEVICE_Enum1]",
                         "\"1\"=\"" + nineteen + "\"", "[TYPEDEVICE_Enum2]",
                         "\"1\"=\"" + nineteen + "Ы\"", "[TYPEDEVICE_Enum3]",
                         "\"1\"=\"" + long4 + "\""});
  LoadDeviceTypeNames();
  EXPECT_EQ(DeviceTypeName(6), "Gauge");
  EXPECT_EQ(DeviceTypeName(1), nineteen);
  EXPECT_EQ(DeviceTypeName(2), nineteen);  // cut to 19 characters
  EXPECT_EQ(DeviceTypeName(3), long4.substr(0, 19 * 4));
  for (int code = 1; code <= 8; ++code) EXPECT_EQ(DeviceTypeSlot(code).back(), '\0');
  EXPECT_EQ(DeviceTypeName(4), "ЛК-45Р");

  // A language without the text brings the default back at the next fill.
  SetCurrentLanguage(2);
  EXPECT_EQ(DeviceTypeName(6), "Gauge");
  LoadDeviceTypeNames();
  EXPECT_EQ(DeviceTypeName(6), "Корван НР58");
}
