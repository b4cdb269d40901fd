// Ruvelo records imported end to end: record files read by the main program's file import,
// their header fields decoded by the built viewer library and Ruvelo decoder, stored in
// the table of their record kind with the file's bytes.
#include <gtest/gtest.h>

// The renderer's state names a member "slots", which Qt's keywords would take: before them.
#include "testsupport/WrittenRecord.h"

#include <filesystem>

#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "import/tests/TrelvoWorld.h"
#include "platform/TextCodec.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/RuveloFixture.h"

using namespace link_test;

namespace {

// The shipped screen resources beside the folder's own language texts.
void CopyScreenResources(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path shipped = fs::path(KL_TEST_DIST_DIR) / "RESOURCE";
  for (const auto& entry : fs::directory_iterator(shipped)) {
    const fs::path target = fs::path(folder) / "RESOURCE" / entry.path().filename();
    if (!fs::exists(target)) fs::copy_file(entry.path(), target);
  }
}

struct RuveloImport {
  std::uint16_t type;
  std::uint8_t kind;
  const char* table;
  const char* deviceName;
  const char* version;
  // OBJECT, or null for a table without it: the object of a report entry, or the object
  // kind's choice text of an item the record leaves unset.
  const char* object;
};

}  // namespace

TEST(ImportRuvelo, RecordsLandInTheirTablesWithTheirHeaderFields) {
  TrelvoWorld w(true, {"Halvine.so"});
  CopyScreenResources(w.folder.Path());
  const RuveloImport cases[] = {
      {259, 4, "PROTOCOL_A", "ЛК-45Р", "00.00", ""},
      {4, 1, "REPORT_SHORT", "ЛК-71Р", "01.02", "Колесо"},
      {8, 7, "VIDEO_FRAME", "Корван НР-31", "01.02", nullptr},
      {517, 1, "REPORT_UZT", "ЛК-71Р", "01.02", "Деталь"},
      {771, 3, "PROTOCOL_VT", "ЛК-54", "01.02", "Деталь"},
      {13827, 1, "PROTOCOL_SPS", "ЛК-71Р", "01.02", ""},
      {5123, 5, "PROTOCOL_B", "ЛК-36Р", "00.00", "Деталь"},
  };
  std::uint16_t number = 100;
  for (const RuveloImport& c : cases) {
    SCOPED_TRACE(c.table);
    RuveloRecordSpec spec;
    spec.type = c.type;
    spec.kind = c.kind;
    spec.number = ++number;
    spec.serial = 1234;
    spec.name = platform::Utf8ToCp1251("Петров");
    spec.layout = 2;
    if (c.type == 4)
      ShortReportBody(spec, {RuveloInfo().Text(0xC0010000, platform::Utf8ToCp1251("Колесо"))});
    const std::string record = RuveloRecord(spec);
    ASSERT_TRUE(w.Import("r" + std::to_string(number), record));
    EXPECT_TRUE(w.messages.texts.empty()) << w.messages.texts.front();
    const std::string columns =
        "RECORD, DATEFORM, TIMEFORM, TypeDevice, NUMBERDEVICE, VersDevice, NAMEOPERA, DATA";
    const auto rows = w.t.Rows("SELECT " + columns + " FROM " + c.table);
    const std::vector<std::vector<std::string>> expected = {
        {std::to_string(number), "2019-03-05", "09:07", c.deviceName, "01234", c.version,
         "Петров", record}};
    EXPECT_EQ(rows, expected);
    if (c.object) {
      EXPECT_EQ(w.t.Scalar(std::string("SELECT OBJECT FROM ") + c.table), c.object);
    }
  }
  EXPECT_EQ(w.t.Scalar("SELECT TYPEVAR FROM PROTOCOL_A"), "");
  EXPECT_EQ(w.t.Scalar("SELECT AUTODEFECT FROM PROTOCOL_SPS"), "");
}

// The device's name and version, and the texts of the choices a record's screen shows (the
// object kind "Деталь", "Part"), are decoded in the operator's language ("ЛК-45Р" and
// "LK-45R"; the version letter of an instrument's screen is read as the version it stands
// for only in the letter's own language): the same files imported in Russian, then in
// English, then in Spanish are the same records, with the shipped texts of every language.
// A file imported on its own asks the duplicate question once in each language, as it does
// in one; a run of "SaveList.lst" counts the very same bytes as stored. No second row either
// way. A record that differs in a value that is no such text (the operator) is another.
TEST(ImportRuvelo, TheSameRecordsImportedInAnotherLanguageAreTheStoredOnes) {
  namespace fs = std::filesystem;
  TrelvoWorld w(true, {"Halvine.so"});
  const std::string dist = KL_TEST_DIST_DIR "/";
  for (const auto& entry : fs::directory_iterator(dist + "RESOURCE"))
    fs::copy_file(entry.path(), w.folder.File("RESOURCE/" + entry.path().filename().string()),
                  fs::copy_options::overwrite_existing);
  fs::copy_file(dist + "Languages.cfg", w.folder.File("Languages.cfg"),
                fs::copy_options::overwrite_existing);
  ASSERT_TRUE(LoadLanguageTexts(dist + "Languages.txt"));
  std::vector<TLanguageItem> items;
  ASSERT_TRUE(LoadLanguagesConfig(w.folder.File("Languages.cfg"), items));
  // The language switched as the main program switches it.
  auto chooseLanguage = [&](int language) {
    SetCurrentLanguage(language);
    ASSERT_TRUE(SaveLanguagesConfig(w.folder.File("Languages.cfg")));
    LoadDeviceTypeNames();
  };
  // A-scan protocols of instruments whose screens show the version with a Latin and with a
  // Cyrillic letter, and one whose screen shows the object kind the record leaves unset
  // ("Деталь"); a B-scan and an eddy-current protocol of such an object kind; a thickness
  // report.
  auto ascan = [](std::uint16_t number, const std::string& variant) {
    return WrittenRecord(
        259, 4, 2,
        [&](RendererState& s) { FullState(s, 259, 2, variant); },
        {0}, number);
  };
  auto ofObjectKind = [](std::uint16_t type, std::uint8_t kind, std::uint16_t number,
                         const char* name = "Петров") {
    RuveloRecordSpec spec;
    spec.type = type;
    spec.kind = kind;
    spec.number = number;
    spec.name = platform::Utf8ToCp1251(name);
    spec.layout = 2;
    return RuveloRecord(spec);
  };
  const struct {
    const char* file;
    std::string record;
  } files[] = {{"a8", ascan(8, "P12")},
               {"a9", ascan(9, "\xCD" "12")},
               {"a10", ofObjectKind(259, 1, 10)},
               {"b11", ofObjectKind(5123, 5, 11)},
               {"v12", ofObjectKind(771, 3, 12)},
               {"r1369", NR58Record(ReportSpec{})}};
  // The rows of the files' tables, and the number of rows of every table.
  auto rows = [&] {
    std::vector<std::vector<std::string>> all;
    for (const char* table : {"PROTOCOL_A", "PROTOCOL_B", "PROTOCOL_VT", "REPORT_NR58"})
      for (auto& row : w.t.Rows(std::string("SELECT '") + table +
                                "', TypeDevice, VersDevice, OBJECT FROM " + table +
                                " ORDER BY NUMBER"))
        all.push_back(std::move(row));
    for (const auto& kind : w.parts->grid.typesList)
      all.push_back({kind.TableName, w.t.Scalar("SELECT COUNT(*) FROM " + kind.TableName)});
    return all;
  };
  chooseLanguage(1);
  for (const auto& f : files) ASSERT_TRUE(w.Import(f.file, f.record)) << f.file;
  const auto stored = rows();
  EXPECT_TRUE(w.recorder.question.asked.empty());
  ASSERT_EQ(stored.size(), std::size(files) + w.parts->grid.typesList.size());
  EXPECT_EQ(stored[2], (std::vector<std::string>{"PROTOCOL_A", "ЛК-71Р", "01.02", "Деталь"}));
  EXPECT_EQ(stored[3], (std::vector<std::string>{"PROTOCOL_B", "ЛК-36Р", "00.00", "Деталь"}));
  EXPECT_EQ(stored[4], (std::vector<std::string>{"PROTOCOL_VT", "ЛК-54", "01.02", "Деталь"}));

  std::size_t asked = 0;
  for (int language : {2, 3}) {
    SCOPED_TRACE(language);
    chooseLanguage(language);
    // Each file on its own: the question, answered Cancel.
    for (const auto& f : files) ASSERT_TRUE(w.Import(f.file, f.record)) << f.file;
    asked += std::size(files);
    ASSERT_EQ(w.recorder.question.asked.size(), asked);
    if (language == 2) {
      // The question shows the record as this language writes it.
      const auto& q = w.recorder.question.asked;
      EXPECT_NE(q[0].text.find("LK-45R"), std::string::npos) << q[0].text;
      EXPECT_NE(q[0].text.find("7.12"), std::string::npos);
      EXPECT_NE(q[1].text.find("Н12"), std::string::npos);
      EXPECT_NE(q[2].text.find("Part"), std::string::npos) << q[2].text;
      EXPECT_NE(q[5].text.find("Korvan NR58"), std::string::npos);
    }
    // A run of the list: the very same bytes are stored.
    std::string list;
    for (const auto& f : files) list += w.folder.File(f.file) + "\r\n";
    ASSERT_TRUE(platform::WriteFileAtomic(w.folder.File("SaveList.lst"), list));
    w.link->ImportSaveList();
    EXPECT_EQ(w.recorder.question.asked.size(), asked);
    EXPECT_EQ(rows(), stored);
    std::string left;
    platform::ReadFileBytes(w.folder.File("SaveList.lst"), left);
    EXPECT_EQ(left, "");
  }
  // Another operator's record of the same object kind is another record: stored without a
  // question.
  ASSERT_TRUE(w.Import("v12b", ofObjectKind(771, 3, 12, "Сидоров")));
  EXPECT_EQ(w.recorder.question.asked.size(), asked);
  EXPECT_EQ(w.t.Rows("SELECT NAMEOPERA, OBJECT FROM PROTOCOL_VT ORDER BY NUMBER"),
            (std::vector<std::vector<std::string>>{{"Петров", "Деталь"}, {"Сидоров", "Part"}}));

  SetLanguageDictionary({});
  SetCurrentLanguage(0);
  LoadDeviceTypeNames();
}
