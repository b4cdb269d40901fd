// An NR58 record file imported through the built viewer library and decoder; the answer
// lines of the header-field export as the savers read them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>

#include "config/Language.h"
#include "records/SchemaUpgrade.h"
#include "records/link/KindLookup.h"
#include "records/link/NameValueList.h"
#include "viewer/HeaderFieldExport.h"
#include "testsupport/NR58Fixture.h"
#include "records/Catalog.h"
#include "import/ImportSession.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/LinkWorld.h"
#include "testsupport/TrelvoFolder.h"
#include "testsupport/TestDatabase.h"
#include "import/tests/TrelvoWorld.h"
#include "testsupport/PeakMemory.h"

using namespace link_test;

TEST(ImportTrelvo, ValuesWithQuotesReachTheSaversAsTyped) {
  // Each value goes through the library's answer line and the main program's parser; a
  // line end in a value is taken out, so the value can forge no other entry.
  struct Case {
    std::string typed;
    std::string read;
  } cases[] = {
      {"Ду 3\"", "Ду 3\""},
      {"Say \"hi\"", "Say \"hi\""},
      {"\"", "\""},
      {"\"\"", "\"\""},
      {"\"Труба\" 1", "\"Труба\" 1"},
      {"a\"=\"b", "a\"=\"b"},
      {"7\"\r\n\"EDIT\"=\"1", "7\"\"EDIT\"=\"1"},
      {"x\r", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string block;
    ASSERT_TRUE(viewer::header_field_line("pObjectName", c.typed, block));
    block += "\"EDIT\"=\"0\"\r\n";
    const records::TextLines lines = records::SplitTextLines(block);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(records::FindParamValue(lines, "OBJECT"), c.read);
    EXPECT_EQ(records::FindParamValue(lines, "EDIT"), "0");
  }
}

TEST(ImportTrelvo, RecordTextsWithQuotesAreStoredAsTyped) {
  TrelvoWorld w;
  ReportSpec report;
  report.operatorName = "Say \"hi\"";
  report.objectName = platform::Utf8ToCp1251("Ду 3\"");
  ASSERT_TRUE(w.Import("100006", NR58Record(report)));
  EXPECT_EQ(w.t.Rows("SELECT NAMEOPERA, OBJECT FROM REPTH"),
            (std::vector<std::vector<std::string>>{{"Say \"hi\"", "Ду 3\""}}));
}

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

// A stored record that the operator has given a note (or any field filled after the
// import) is still the duplicate of the same record imported again: a field the incoming
// record leaves empty is not compared.
// "Да" replaces the record and keeps what the operator filled in: the note and the other
// fields the record leaves empty stay as stored, and the question shows them so.
TEST(ImportTrelvo, AFieldFilledAfterTheImportKeepsTheDuplicateQuestion) {
  TrelvoWorld w;
  const std::string record = NR58Record();
  ASSERT_TRUE(w.Import("100005", record));
  w.t.Exec("UPDATE REPTH SET OPERNOTE = 'checked twice', KODOPERA = 7, DATA = 'old'");
  w.recorder.question.answers = {records::daYes};
  ASSERT_TRUE(w.Import("100005", record));
  ASSERT_EQ(w.recorder.question.asked.size(), 1u);
  EXPECT_NE(w.recorder.question.asked[0].text.find("   OPERNOTE = checked twice\n"),
            std::string::npos)
      << w.recorder.question.asked[0].text;
  EXPECT_EQ(w.t.Rows("SELECT NUMBER, OPERNOTE, KODOPERA FROM REPTH"),
            (Rows{{"1", "checked twice", "7"}}));
  EXPECT_EQ(w.t.Scalar("SELECT DATA FROM REPTH"), record);

  // A record that differs in a field it does carry is no duplicate.
  ReportSpec other;
  other.objectName = "Труба 2";
  ASSERT_TRUE(w.Import("100006", NR58Record(other)));
  EXPECT_EQ(w.recorder.question.asked.size(), 1u);
  EXPECT_EQ(w.t.Scalar("SELECT COUNT(*) FROM REPTH"), "2");
}

// A run of "SaveList.lst" that meets a file whose record is stored already, with the very
// same bytes, among several rows of its key (copies kept with "Нет"): it counts as stored,
// whichever of them holds the bytes, and nothing is asked.
TEST(ImportTrelvo, AStoredCopyAmongSeveralRowsOfItsKeyIsFound) {
  TrelvoWorld w;
  const std::string record = NR58Record();
  ASSERT_TRUE(w.Import("100005", record));
  w.recorder.question.answers = {records::daNo, records::daNo};
  ASSERT_TRUE(w.Import("100005", record));
  ASSERT_TRUE(w.Import("100005", record));
  ASSERT_EQ(w.recorder.question.asked.size(), 2u);
  // Only the last row holds the file's bytes.
  w.t.Exec("UPDATE REPTH SET DATA = 'other' WHERE NUMBER < 3");
  CfgWriteLines(w.folder.File("SaveList.lst"), {w.folder.File("100005")});
  w.link->ImportSaveList();
  EXPECT_EQ(w.recorder.question.asked.size(), 2u) << w.recorder.question.asked.back().text;
  EXPECT_EQ(w.t.Rows("SELECT NUMBER, DATA FROM REPTH ORDER BY NUMBER"),
            (Rows{{"1", "other"}, {"2", "other"}, {"3", record}}));
  CfgLines left;
  EXPECT_TRUE(CfgReadLines(w.folder.File("SaveList.lst"), left));
  EXPECT_TRUE(left.empty());
}

// A record whose header was not decoded is a duplicate only of a stored record with the
// same bytes: other undecoded records are stored without a question, the same one again
// is asked about, and Yes replaces that very row.
TEST(ImportTrelvo, AnUndecodedRecordIsADuplicateOnlyOfTheSameBytes) {
  TrelvoWorld w(true);
  const std::string good = NR58Record();
  const std::string first = good.substr(0, 60), second = good.substr(0, 61);
  ASSERT_TRUE(w.Import("a", first));
  ASSERT_TRUE(w.Import("b", second));
  EXPECT_TRUE(w.recorder.question.asked.empty());
  w.recorder.question.answers = {records::daYes};
  ASSERT_TRUE(w.Import("c", second));
  EXPECT_EQ(w.recorder.question.asked.size(), 1u);
  EXPECT_NE(w.recorder.question.asked.front().text.find("  2\n\n"), std::string::npos)
      << w.recorder.question.asked.front().text;
  EXPECT_EQ(w.t.Rows("SELECT NUMBER, DATA FROM REPORT_NR58 ORDER BY NUMBER"),
            (Rows{{"1", first}, {"2", second}}));
}

// The shipped record kinds whose decoder this build has, one record of each: every header
// column the viewer library exports reaches the row, whatever letter case "Tables.cfg"
// spells the column in.
TEST(ImportTrelvo, ShippedKindsStoreEveryExportedHeaderColumn) {
  TrelvoWorld w(true);
  auto& [folder, t, catalog, state, recorder, messages, parts, link] = w;

  const struct {
    int recordType;
    std::string record;
  } records_[] = {{20997, NR58Record()}};
  for (const auto& r : records_) {
    const int kind = records::FindTableIndexByKind(parts->grid.typesList, r.recordType);
    ASSERT_GE(kind, 0) << r.recordType;
    const std::string table = parts->grid.typesList[static_cast<std::size_t>(kind)].TableName;
    platform::WriteFileAtomic(folder.File("rec"), r.record);
    recorder.trace.clear();
    ASSERT_TRUE(link->ImportRecordFile(folder.File("rec"), true));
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

// A record whose header date the instrument left unset (zero bytes) is stored without a
// date, and found again as a duplicate.
TEST(ImportTrelvo, RecordWithAnUnsetDateIsStoredWithoutADate) {
  TrelvoWorld w(true);
  auto& [folder, t, catalog, state, recorder, messages, parts, link] = w;
  DeviceRecordSpec spec = NR58RecordSpec();
  spec.day = spec.month = spec.year = 0;
  const std::string record = BuildDeviceRecord(spec);
  ASSERT_TRUE(w.Import("zero", record));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  const int kind = records::FindTableIndexByKind(parts->grid.typesList, 20997);
  ASSERT_GE(kind, 0);
  const std::string table = parts->grid.typesList[static_cast<std::size_t>(kind)].TableName;
  EXPECT_EQ(t.Rows("SELECT NUMBER, DATEFORM, TIMEFORM FROM " + table),
            (Rows{{"1", "<null>", "09:07"}}));
  w.state.Answers.IdenticalIsStored = true;
  ASSERT_TRUE(w.Import("again", record));
  EXPECT_EQ(t.Scalar("SELECT COUNT(*) FROM " + table), "1");
}

// Records the decoder cannot read, and one the database refuses: each is reported by the
// file's name at the end of the batch; the undecoded one is still stored with its bytes.
TEST(ImportTrelvo, UnreadableAndRefusedRecordsAreReportedByName) {
  TrelvoWorld w(true);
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
  link->ImportFileList(list);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(recorder.question.asked.empty());
  ASSERT_EQ(messages.texts.size(), 1u);
  const std::string undecoded = " - запись сохранена, но ее заголовок не расшифрован";
  for (const std::string& line : {files[1] + undecoded, files[2] + undecoded,
                                  files[3] + " - " + kSaveFailed + " Значение не подходит"})
    EXPECT_NE(messages.texts[0].find(line), std::string::npos) << line << "\n" << messages.texts[0];
  EXPECT_EQ(messages.texts[0].find(files[0] + " - "), std::string::npos);
  // The undecoded records keep their bytes; the refused one is not stored at all.
  EXPECT_EQ(t.Rows("SELECT DATA FROM REPORT_NR58 ORDER BY NUMBER"),
            (Rows{{good}, {good.substr(0, 60)}, {BuildDeviceRecord(past)}}));
}

namespace {

// A record file of size bytes in the world's folder: a valid record padded with zeros (an
// instrument's record is far smaller). Its path.
std::string LargeRecordFile(TrelvoWorld& w, const std::string& name, std::size_t size) {
  std::string record = NR58Record();
  record.resize(size, '\0');
  platform::WriteFileAtomic(w.folder.File(name), record);
  return w.folder.File(name);
}

}  // namespace

TEST(ImportTrelvo, LargeRecordIsHeldOncePerStage) {
  TrelvoWorld w;
  const std::size_t size = std::size_t{64} << 20;
  const std::string file = LargeRecordFile(w, "100007", size);
  // The file is read straight into the command, which the library reads in place; its
  // answer names the record in the command instead of carrying a copy, and the savers and
  // the statement read it there. So the record is held once, and nothing of it stays when
  // the import is over.
  const long long peak = PeakExtraBytes([&] {
    EXPECT_TRUE(w.link->ImportRecordFile(file, true));
  });
  EXPECT_LT(peak, static_cast<long long>(size + size / 2));
  EXPECT_TRUE(w.state.RecordBuffer.empty());
  EXPECT_TRUE(w.messages.texts.empty()) << w.messages.texts.front();
  EXPECT_EQ(w.t.Scalar("SELECT OCTET_LENGTH(DATA) FROM REPTH"), std::to_string(size));
}

// A view of a large record file: the file is read straight into the command, which the
// library takes for its window instead of copying it, so the record is held once.
TEST(ImportTrelvo, LargeRecordFileIsViewedHeldOnce) {
  static int argc = 1;
  static char name[] = "import_trelvo_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  TrelvoWorld w;
  const std::size_t size = std::size_t{32} << 20;
  const std::string file = LargeRecordFile(w, "100008", size);
  const long long peak = PeakExtraBytes([&] { EXPECT_TRUE(w.link->ViewRecordFile(file)); });
  EXPECT_LT(peak, static_cast<long long>(size + size / 2));
  int windows = 0;
  for (QWidget* window : QApplication::topLevelWidgets())
    windows += window->objectName() == "FormView" && window->isVisible();
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(w.messages.texts.empty()) << w.messages.texts.front();
  // The windows go before the library that made them.
  for (QWidget* window : QApplication::topLevelWidgets()) window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
