// The name-value lists of the viewer's answers and the lookups of kinds and devices.
#include <gtest/gtest.h>

#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/TextCodec.h"
#include "records/link/KindLookup.h"
#include "records/link/LanguageTexts.h"
#include "records/link/NameValueList.h"
#include "testsupport/PeakMemory.h"
#include "testsupport/TempDir.h"

using namespace records;

TEST(NameValueList, LineParsers) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {R"("NAMEOPERA"="Иванов")", "NAMEOPERA", "Иванов"},
      {R"("EMPTY"="")", "EMPTY", ""},
      {R"("OPEN"="no closing quote)", "OPEN", ""},
      {R"(  "LEAD"="x" tail)", "LEAD", "x"},
      {R"("A"="b"c")", "A", R"(b"c)"},          // the value ends at the last quote
      {R"("A"="Ду 3"")", "A", R"(Ду 3")"},
      {R"("A"="Say "hi"")", "A", R"(Say "hi")"},
      {R"("A"=""")", "A", R"(")"},
      {R"("A"="x"="y")", "A", R"(x"="y)"},      // the first separator counts
      {R"(NAME"="v")", "", "v"},                 // no quote before the separator
      {R"("NAME" = "v")", "", ""},               // not the line form
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetLineName(c.line), c.name) << c.line;
    EXPECT_EQ(GetLineValue(c.line), c.value) << c.line;
  }
}

TEST(NameValueList, SplitAndFind) {
  // Any line end; the block ends at its zero byte; Windows-1251 text is read as such.
  const std::string block = std::string("\"A\"=\"\"\r\n\"A\"=\"second\"\n\"B\"=\"") +
                            platform::Utf8ToCp1251("Труба") + "\"\r\"a\"=\"lower\"\r\n" +
                            std::string("\0\"A\"=\"hidden\"", 14);
  const TextLines lines = SplitTextLines(block);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(FindParamValue(lines, "A"), "second");  // the first non-empty value
  // Names are column names: ASCII letter case does not count.
  EXPECT_EQ(FindParamValue(lines, "a"), "second");
  EXPECT_EQ(FindParamValue({"\"TYPEDEVICE\"=\"NR58\""}, "TypeDevice"), "NR58");
  EXPECT_EQ(FindParamValue({"\"ЯA\"=\"x\""}, "яa"), "");  // only ASCII letters fold
  EXPECT_EQ(FindParamValue(lines, "B"), "Труба");
  EXPECT_EQ(FindParamValue(lines, "C"), "");
  EXPECT_EQ(FindParamValueCut(lines, "B", 3), "Тру");  // characters, not bytes
  EXPECT_EQ(FindParamValueCut(lines, "B", 10), "Труба");
  EXPECT_EQ(FindParamValueCut(lines, "B", 0), "");
  EXPECT_TRUE(SplitTextLines("").empty());
  EXPECT_EQ(SplitTextLines("x\r\n").size(), 1u);
}

TEST(NameValueList, TextHelpers) {
  EXPECT_EQ(TrimText("  Корван НР58 \t"), "Корван НР58");
  EXPECT_EQ(TrimText(std::string("\0 \n", 3)), "");
  EXPECT_EQ(DeviceVersionNumber("Ver. 1.23"), 123);
  EXPECT_EQ(DeviceVersionNumber("no digits"), 0);
  EXPECT_EQ(DeviceVersionNumber("2147483647"), 2147483647);
  EXPECT_EQ(DeviceVersionNumber("2147483648"), 0);  // does not fit
  TFieldList fields(2);
  fields[0].Title = "Номер";
  fields[1].Title = "Примечание";
  EXPECT_EQ(FindFieldByTitle(&fields, "Примечание"), 1);
  EXPECT_EQ(FindFieldByTitle(&fields, "примечание"), -1);
  EXPECT_EQ(FindFieldByTitle(nullptr, "Номер"), -1);
}

TEST(KindLookup, TablesAndDevices) {
  TTypeList kinds(3);
  kinds[0].TableName = "PROT", kinds[0].KodType = 259, kinds[0].KodFileName = "A";
  kinds[1].TableName = "REPS", kinds[1].KodType = 20997, kinds[1].KodFileName = "B";
  kinds[2].TableName = "PROT", kinds[2].KodType = 259, kinds[2].KodFileName = "P";
  EXPECT_EQ(FindTableIndexByName(kinds, "PROT"), 0);
  EXPECT_EQ(FindTableIndexByName(kinds, "prot"), -1);
  EXPECT_EQ(FindTableIndexByKind(kinds, 20997), 1);
  EXPECT_EQ(FindTableIndexByKind(kinds, 4355), -1);

  const std::pair<int, const char*> names[] = {{5, "P005"}, {42, "P042"}, {123, "P123"},
                                               {0, "P000"}};
  for (const auto& [number, name] : names) EXPECT_EQ(DeviceRecordFileName(kinds, 2, number), name);
  EXPECT_EQ(DeviceRecordFileName(kinds, -1, 5), "");
  EXPECT_EQ(DeviceRecordFileName(kinds, 3, 5), "");
  EXPECT_EQ(DeviceRecordFileName({}, 0, 5), "");

  SetLanguageDictionary({});
  LoadDeviceTypeNames();
  const std::string two = DeviceTypeName(2), five = DeviceTypeName(5);
  EXPECT_EQ(DeviceTypeCode(two + " / " + five), 5);  // the higher code of two names
  EXPECT_EQ(DeviceTypeCode("Unnamed device"), 9);
  EXPECT_EQ(DeviceTypeCode(""), 0);
  EXPECT_EQ(DeviceTypeCode("unknown"), 0);
}

TEST(KindLookup, DeviceTypeKeepsItsCodeAcrossALanguageSwitch) {
  SetLanguageDictionary({"[TYPEDEVICE_Enum6]", "\"1\"=\"Толщиномер НР58\"",
                         "\"2\"=\"Gauge NR58\"", "\"3\"=\"Medidor NR58\""});
  SetLanguagesCount(3);
  SetCurrentLanguage(1);
  LoadDeviceTypeNames();
  const std::string stored = DeviceTypeName(6);  // written in the first language
  for (int language : {2, 3, 1}) {
    SetCurrentLanguage(language);
    LoadDeviceTypeNames();
    EXPECT_EQ(DeviceTypeCode(stored), 6) << language;
    EXPECT_EQ(DeviceTypeCode("Gauge NR58"), 6) << language;
  }
  SetLanguageDictionary({});
  SetCurrentLanguage(0);
  LoadDeviceTypeNames();
}

// What the duplicate probe takes for the other text columns: a whole text of the current
// language in the libraries' texts, the screen texts (the second file for every language
// but the first) or the dictionary, with that text in each language, cut to the field.
TEST(KindLookup, ValuesOfEveryLanguage) {
  TempDir folder;
  std::filesystem::create_directories(folder.File("RESOURCE"));
  const char* const library[][3] = {{"Объект", "Object", "Objeto"},
                                    {"Деталь", "Part", "Pieza"}};
  const char* const codes[] = {"RUS", "GBR", "ESP"};
  for (int language = 0; language < 3; ++language) {
    std::string file = "stamp";
    for (const auto& texts : library) file += std::string(1, '\0') + texts[language];
    platform::WriteFileAtomic(
        folder.File("RESOURCE/klrestext_" + std::string(codes[language]) + "_utf8.rsp"), file);
  }
  auto screenTexts = [&](const char* name, std::vector<std::string> texts) {
    platform::ByteWriter w;
    w.Fixed("TEXT", 36).U32(static_cast<std::uint32_t>(texts.size() + 1)).U32(0xFFFFFFFFu);
    std::string data;
    for (const std::string& text : texts) {
      w.U32(static_cast<std::uint32_t>(data.size()));
      data += platform::Utf8ToCp1251(text) + '\0';
    }
    platform::WriteFileAtomic(folder.File(std::string("RESOURCE/") + name), w.Take() + data);
  };
  screenTexts("text_rus.rsp", {"Деталь", "Вал", "1,5"});
  screenTexts("text_gbr.rsp", {"Part", "Shaft", "1.5"});
  SetLanguageDictionary({"[TextSide]", "\"1\"=\"Левая\"", "\"2\"=\"Left\"",
                         "\"3\"=\"Izquierda\""});
  SetLanguagesCount(3);
  LanguageTexts texts(folder.Path());
  TFieldList fields(3);
  fields[0].FieldName = "OBJECT";
  fields[0].FieldKind = fkString;
  fields[0].FieldLength = 20;
  fields[1].FieldName = "RECORD";
  fields[1].FieldKind = fkInteger;
  fields[2].FieldName = "SIDE";
  fields[2].FieldKind = fkEnumString;
  struct Case {
    int language;
    const char* value;
    std::size_t length;
    std::vector<std::string> texts;
  } cases[] = {
      {1, "Деталь", 20, {"Part", "Pieza"}},  // a library text and a screen text
      {3, "Part", 20, {"Деталь"}},           // the second screen file, not the library's
      {2, "Shaft", 20, {"Вал"}},
      {1, "Part", 20, {}},                   // a text of another language
      {1, "Труба 1", 20, {}},                // no text of any set
      {1, "Дета", 4, {"Part", "Piez"}},      // cut to its field, as the texts are
      {1, "Дета", 20, {}},                   // a whole value: only whole texts
      {1, "1,5", 20, {}},                    // no letter: the same in every language
      {2, "Left", 20, {"Левая", "Izquierda"}},  // the dictionary
  };
  for (const Case& c : cases) {
    SetCurrentLanguage(c.language);
    fields[0].FieldLength = static_cast<int>(c.length);
    const ValuesAlike alike = ValuesOfEveryLanguage(fields, {c.value, "17", c.value}, texts);
    auto at = [&](std::size_t i) {
      return alike.count(i) ? alike.at(i).texts : std::vector<std::string>{};
    };
    EXPECT_EQ(at(0), c.texts) << c.language << " " << c.value;
    EXPECT_EQ(alike.count(1), 0u);
    // An enumerated text is not cut.
    if (c.length == 20) {
      EXPECT_EQ(at(2), c.texts) << c.language << " " << c.value;
    }
  }
  SetLanguageDictionary({});
  SetLanguagesCount(0);
  SetCurrentLanguage(0);
}

// Damaged screen text files whose entries all point into one long text without an end
// (the same text over and over, or a new text at every byte of it, in the first file or
// in the second beside a sound one): the lookup holds each text once and keeps to a small
// multiple of the files, where a copy a number would take thousands of times their size.
TEST(KindLookup, DamagedScreenTextFilesKeepTheLookupToTheirSize) {
  constexpr std::uint32_t kEntries = 2000;
  const std::string endless(32000, 'x');
  auto file = [](const std::vector<std::uint32_t>& offsets, const std::string& data) {
    platform::ByteWriter w;
    w.Fixed("TEXT", 36).U32(static_cast<std::uint32_t>(offsets.size()));
    for (std::uint32_t offset : offsets) w.U32(offset);
    return w.Take() + data;
  };
  std::vector<std::uint32_t> same(kEntries, 0), each, sound;
  std::string soundData;
  for (std::uint32_t n = 0; n < kEntries; ++n) {
    each.push_back(n);
    sound.push_back(static_cast<std::uint32_t>(soundData.size()));
    soundData += "T" + std::to_string(n) + '\0';
  }
  struct Case {
    const char* what;
    std::string first, other;
    int language;  // of the sound file's text "T7"
  } cases[] = {
      {"one text for every number", file(same, endless), file(sound, soundData), 2},
      {"a text at every byte", file(each, endless), file(sound, soundData), 2},
      {"the second file's one text beside a sound first", file(sound, soundData),
       file(same, endless), 1},
  };
  SetLanguagesCount(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    std::filesystem::create_directories(folder.File("RESOURCE"));
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("RESOURCE/text_rus.rsp"), c.first));
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("RESOURCE/text_gbr.rsp"), c.other));
    LanguageTexts texts(folder.Path());
    std::vector<std::string> found;
    const long long peak = PeakExtraBytes([&] { found = texts.TextsOfEveryLanguage("T7", c.language); });
    EXPECT_LE(peak, 40LL * static_cast<long long>(c.first.size() + c.other.size()));
    EXPECT_FALSE(found.empty());
  }
  SetLanguagesCount(0);
}

// A damaged pair of screen text files: every entry of the first names one operator, each of
// the second a text of its own. What stands for that name is a few texts at most, gathered
// in time linear in them, whatever the count of entries.
TEST(KindLookup, AScreenTextOfCountlessMeaningsStandsForAFewTextsAtMost) {
  constexpr std::uint32_t kEntries = 20000;
  platform::ByteWriter first, other;
  first.Fixed("TEXT", 36).U32(kEntries);
  other.Fixed("TEXT", 36).U32(kEntries);
  std::string texts;
  for (std::uint32_t n = 0; n < kEntries; ++n) {
    first.U32(0);
    other.U32(static_cast<std::uint32_t>(texts.size()));
    texts += "Name " + std::to_string(n) + '\0';
  }
  TempDir folder;
  std::filesystem::create_directories(folder.File("RESOURCE"));
  ASSERT_TRUE(platform::WriteFileAtomic(folder.File("RESOURCE/text_rus.rsp"),
                                        first.Take() + platform::Utf8ToCp1251("Иванов") + '\0'));
  ASSERT_TRUE(platform::WriteFileAtomic(folder.File("RESOURCE/text_gbr.rsp"), other.Take() + texts));
  SetLanguagesCount(3);
  SetCurrentLanguage(1);
  LanguageTexts lookup(folder.Path());
  for (const bool cut : {false, true}) {
    const std::vector<std::string> found = lookup.TextsOfEveryLanguage("Иванов", 1, cut);
    ASSERT_FALSE(found.empty()) << cut;
    EXPECT_EQ(found.front(), "Иванов") << cut;
    EXPECT_LE(found.size(), LanguageTexts::kMostAlternatives) << cut;
    EXPECT_EQ(found[1], "Name 0") << cut;
  }
  TFieldList fields(1);
  fields[0].FieldName = "NAMEOPERA";
  fields[0].FieldKind = fkString;
  fields[0].FieldLength = 6;  // "Иванов" fills it: the texts beginning with it count too
  const ValuesAlike alike = ValuesOfEveryLanguage(fields, {"Иванов"}, lookup);
  ASSERT_EQ(alike.count(0), 1u);
  EXPECT_LE(alike.at(0).texts.size(), LanguageTexts::kMostAlternatives);
  SetCurrentLanguage(0);
  SetLanguagesCount(0);
}

// What the duplicate probe takes for a record's device name and version as another
// language writes them: the name within its text, and the version letter of an
// instrument's screen with the version it stands for; cut to the field as the values are.
TEST(KindLookup, DeviceValuesOfEveryLanguage) {
  SetLanguageDictionary({"[TYPEDEVICE_Enum1]", "\"1\"=\"ЛК-71Р\"", "\"2\"=\"LK-71R\"",
                         "[TYPEDEVICE_Enum6]", "\"1\"=\"Корван НР58\"",
                         "\"2\"=\"Korvan NR58\""});
  SetLanguagesCount(2);
  SetCurrentLanguage(2);
  LoadDeviceTypeNames();
  TFieldList fields(3);
  fields[0].FieldName = "TypeDevice";
  fields[1].FieldName = "VERSDEVICE";
  fields[2].FieldName = "OBJECT";
  for (auto& field : fields) {
    field.FieldKind = fkString;
    field.FieldLength = 30;
  }
  struct Case {
    const char* type;
    const char* version;
    std::vector<std::string> types, versions, beginnings;
  } cases[] = {
      {"LK-71R", "7.12", {"LK-71R", "ЛК-71Р"}, {}, {"Н", "P"}},
      {"ЛК-71Р", "P12", {"ЛК-71Р", "LK-71R"}, {"7.12", "7.30"}, {}},
      {"Дефектоскоп Korvan NR58", "Н1", {"Дефектоскоп Korvan NR58", "Дефектоскоп Корван НР58"},
       {"7.12", "7.30"}, {}},
      {"Корван НР58", "01.02", {"Корван НР58", "Korvan NR58"}, {}, {}},
      {"unknown", "Q7", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const ValuesAlike alike = DeviceValuesOfEveryLanguage(fields, {c.type, c.version, "x"});
    auto at = [&](std::size_t i) { return alike.count(i) ? alike.at(i) : ValueAlike{}; };
    EXPECT_EQ(at(0).texts, c.types) << c.type;
    EXPECT_TRUE(at(0).beginnings.empty()) << c.type;
    EXPECT_EQ(at(1).texts, c.versions) << c.version;
    EXPECT_EQ(at(1).beginnings, c.beginnings) << c.version;
    EXPECT_EQ(alike.count(2), 0u);
  }
  // A field of 3 characters keeps 3 of every text, as it keeps of the value.
  fields[1].FieldLength = 3;
  EXPECT_EQ(DeviceValuesOfEveryLanguage(fields, {"", "P12"}).at(1).texts,
            (std::vector<std::string>{"7.1", "7.3"}));
  SetLanguageDictionary({});
  SetCurrentLanguage(0);
  LoadDeviceTypeNames();
}
