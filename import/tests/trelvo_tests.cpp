// An NR58 record file imported through the built viewer library and decoder.
#include <gtest/gtest.h>

#include <chrono>

#include "config/Language.h"
#include "records/SchemaUpgrade.h"
#include "records/link/KindLookup.h"
#include "records/link/NameValueList.h"
#include "testsupport/NR58Fixture.h"
#include "records/Catalog.h"
#include "import/ImportSession.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/LinkWorld.h"
#include "testsupport/TrelvoFolder.h"
#include "testsupport/TestDatabase.h"

using namespace link_test;

TEST(ImportTrelvo, ImportedNr58RecordIsStoredWithItsHeaderFields) {
  SetLanguageDictionary({});
  TrelvoFolder folder(KL_TEST_DIST_DIR "/");
  TestDatabase t;
  t.Exec(kReportTable);
  records::FirebirdCatalog catalog(t.db);
  imports::ImportSessionState state;
  Recorder recorder;
  MessageLog messages;
  LinkParts parts(state.Answers, t.db, catalog, folder.Entry(), recorder.Hooks());
  LoadTablesConfig(folder.File("Tables.cfg"), parts.grid.typesList, catalog);
  ASSERT_EQ(parts.grid.typesList.size(), 1u);
  imports::ImportSession link(parts.commands, t.db, state, recorder.Hooks());

  const std::string record = NR58Record();
  platform::WriteFileAtomic(folder.File("100005"), record);
  ASSERT_TRUE(link.ImportRecordFile(folder.File("100005"), true));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  auto rows = t.Rows(std::string("SELECT ") + kReportColumns + " FROM REPTH");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0][12] == record) << "DATA holds other bytes than the file";
  rows[0].erase(rows[0].begin() + 12);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "12", "05.03.2021", "09:07",
                                               viewer_test::kKindSixName, "74565", "01.02",
                                               "Иванов", "Труба 1", "A-17", "", "<null>", "0"}));
  EXPECT_TRUE(recorder.question.asked.empty());

  // The same file again is a duplicate; No stores it under the next number.
  recorder.question.answers = {records::daNo};
  ASSERT_TRUE(link.ImportRecordFile(folder.File("100005"), true));
  EXPECT_EQ(recorder.question.asked.size(), 1u);
  EXPECT_EQ(t.Scalar("SELECT MAX(NUMBER) FROM REPTH"), "2");
}

// The shipped "Tables.cfg" of every record kind, a database made from it, and the link
// with the built viewer library.
struct ShippedWorld {
  TrelvoFolder folder{KL_TEST_DIST_DIR "/", true};
  TestDatabase t;
  records::FirebirdCatalog catalog{t.db};
  imports::ImportSessionState state;
  Recorder recorder;
  MessageLog messages;
  LinkParts parts{state.Answers, t.db, catalog, folder.Entry(), recorder.Hooks()};
  imports::ImportSession link{parts.commands, t.db, state, recorder.Hooks()};
  ShippedWorld() {
    SetLanguageDictionary({});
    if (!records::UpgradeDatabaseSchema(folder.File("Tables.cfg"), t.db))
      throw std::runtime_error("no database made from the shipped Tables.cfg");
    LoadTablesConfig(folder.File("Tables.cfg"), parts.grid.typesList, catalog);
    link.BatchPause = std::chrono::milliseconds(0);
  }
};

// The shipped record kinds whose decoder this build has, one record of each: every header
// column the viewer library exports reaches the row, whatever letter case "Tables.cfg"
// spells the column in.
TEST(ImportTrelvo, ShippedKindsStoreEveryExportedHeaderColumn) {
  ShippedWorld w;
  auto& [folder, t, catalog, state, recorder, messages, parts, link] = w;

  const struct {
    int recordType;
    std::string record;
  } records_[] = {{20997, NR58Record()}};
  for (const auto& r : records_) {
    const int kind = records::FindTableIndexByKind(parts.grid.typesList, r.recordType);
    ASSERT_GE(kind, 0) << r.recordType;
    const std::string table = parts.grid.typesList[static_cast<std::size_t>(kind)].TableName;
    platform::WriteFileAtomic(folder.File("rec"), r.record);
    recorder.trace.clear();
    ASSERT_TRUE(link.ImportRecordFile(folder.File("rec"), true));
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    // The exported lines, as the saver traced them.
    std::vector<std::pair<std::string, std::string>> exported;
    for (const auto& line : recorder.trace) {
      const std::string name = records::GetLineName(line);
      if (!name.empty() && name != "NUMBER" && name != "DATA" && name != "EDIT")
        exported.emplace_back(name, records::GetLineValue(line));
    }
    EXPECT_GE(exported.size(), 5u) << table;
    for (const auto& [name, value] : exported) {
      if (value.empty()) continue;
      const std::string stored =
          t.Scalar("SELECT " + name + " FROM " + table + " ORDER BY NUMBER DESC ROWS 1");
      EXPECT_FALSE(stored.empty() || stored == "<null>") << table << "." << name;
    }
    EXPECT_EQ(t.Scalar("SELECT VERSDEVICE FROM " + table), "01.02");
    EXPECT_FALSE(t.Scalar("SELECT TYPEDEVICE FROM " + table).empty());
  }
}

// Records the decoder cannot read, and one the database refuses: each is reported by the
// file's name at the end of the batch; the undecoded one is still stored with its bytes.
TEST(ImportTrelvo, UnreadableAndRefusedRecordsAreReportedByName) {
  ShippedWorld w;
  auto& [folder, t, catalog, state, recorder, messages, parts, link] = w;

  // Records of other numbers, so that none is a duplicate of another.
  auto numbered = [](std::uint32_t number) {
    ReportSpec report;
    report.recordNumber = number;
    return NR58RecordSpec(report);
  };
  const std::string good = BuildDeviceRecord(numbered(1));
  DeviceRecordSpec past = numbered(2);
  past.dataLength = 100000;  // lengths past the end of the file
  DeviceRecordSpec badDate = numbered(3);
  badDate.day = badDate.month = badDate.year = 255;
  std::vector<std::string> files;
  for (const auto& [name, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"good", good},
                                                        {"cut", good.substr(0, 60)},
                                                        {"past", BuildDeviceRecord(past)},
                                                        {"date", BuildDeviceRecord(badDate)}}) {
    platform::WriteFileAtomic(folder.File(name), bytes);
    files.push_back(folder.File(name));
  }
  std::vector<std::string> list = files;
  // Two undecoded records have the same (empty) header fields: the second is a duplicate.
  recorder.question.answers = {records::daNo, records::daNo};
  link.ImportFileList(list);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(messages.texts.size(), 1u);
  const std::string undecoded = " - запись сохранена, но ее заголовок не расшифрован";
  for (const std::string& line : {files[1] + undecoded, files[2] + undecoded,
                                  files[3] + " - " + kSaveFailed + " conversion error from string \"255.255.2255\""})
    EXPECT_NE(messages.texts[0].find(line), std::string::npos) << line;
  EXPECT_EQ(messages.texts[0].find(files[0] + " - "), std::string::npos);
  // The undecoded records keep their bytes; the refused one is not stored at all.
  EXPECT_EQ(t.Rows("SELECT DATA FROM REPORT_NR58 ORDER BY NUMBER"),
            (Rows{{good}, {good.substr(0, 60)}, {BuildDeviceRecord(past)}}));
}
