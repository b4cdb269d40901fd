// Drives the built Morvask.so through its exports, in the call orders of the hosts, and
// the NR58 record reading behind them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "decoders/common/DecoderContract.h"
#include "decoders/common/ParameterStream.h"
#include "decoders/nr58/NR58Report.h"
#include "testsupport/DecodedRecord.h"
#include "testsupport/ExportedNames.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/TempDir.h"
#include "testsupport/ThreadCpuClock.h"
#include "platform/FileIO.h"
#include "platform/SharedLibrary.h"
#include "runtime/KLResources.h"

using namespace std::string_literals;

namespace {

// The built plug-in inside the test distribution folder.
const std::string kPlugin = std::string(KL_TEST_DIST_DIR) + "/Morvask.so";

// Loads the plug-in and binds every export it is expected to provide. A load failure is recorded
// as a test failure and leaves every function pointer null.
class Morvask {
 public:
  explicit Morvask(const std::string& plugin = kPlugin) {
    if (!lib_.Open(plugin)) {
      ADD_FAILURE() << lib_.Error();
      return;
    }
    Bind(InitRecord, "DllInitRecord");
    Bind(GetParameters, "DllGetParameters");
    Bind(GetParametersSize, "DllGetParametersSize");
    Bind(InitRecordHeader, "DllInitRecordHeader");
    Bind(GetRecordHeaderFields, "DllGetRecordHeaderFields");
    Bind(GetRecordHeaderFieldsSize, "DllGetRecordHeaderFieldsSize");
    Bind(GetDefectImage, "DllGetDefectImage");
    Bind(GetDefectImageSize, "DllGetDefectImageSize");
    Bind(DoWork, "DllDoWork");
    Bind(SetYRT, "DllSetYRT");
    Bind(Free, "DllFree");
    Bind(GetSerializedRecord, "DllGetSerializedRecord");
  }
  // True only when the last two exports were found; each missing export has already failed its own
  // expectation in Bind.
  bool Bound() const { return Free != nullptr && GetSerializedRecord != nullptr; }

  DllInitRecordFn InitRecord = nullptr;
  DllGetParametersFn GetParameters = nullptr;
  DllGetParametersSizeFn GetParametersSize = nullptr;
  DllInitRecordHeaderFn InitRecordHeader = nullptr;
  DllGetRecordHeaderFieldsFn GetRecordHeaderFields = nullptr;
  DllGetRecordHeaderFieldsSizeFn GetRecordHeaderFieldsSize = nullptr;
  DllGetDefectImageFn GetDefectImage = nullptr;
  DllGetDefectImageSizeFn GetDefectImageSize = nullptr;
  DllDoWorkFn DoWork = nullptr;
  DllSetYRTFn SetYRT = nullptr;
  DllFreeFn Free = nullptr;
  DllGetSerializedRecordFn GetSerializedRecord = nullptr;

 private:
  template <typename F>
  void Bind(F& f, const char* name) {
    f = lib_.Function<F>(name);
    // A missing export fails the test and names the export, but binding continues with the rest.
    EXPECT_NE(f, nullptr) << name;
  }
  platform::SharedLibrary lib_;
};

using Decoded = DecodedRecord;

// The viewer's order: init, YRT, work, parameters, serialized record, free.
Decoded DecodeFull(Morvask& m, const std::string& bytes, int recordType = 20997,
                   int deviceKind = 6, bool free = true) {
  Decoded d;
  d.init = m.InitRecord(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()), recordType, deviceKind, 0);
  // The plug-in has no YRT unit, so SetYRT answers -1.
  EXPECT_EQ(m.SetYRT(1), -1);
  // DoWork answers 0 even for a record whose parse step fails; the failure shows only in the
  // getters.
  EXPECT_EQ(m.DoWork(), 0);
  d.size = m.GetParametersSize();
  void* out = nullptr;
  int len = 0;
  // The parameter count, or -1 when there is no list.
  d.parameters = m.GetParameters(&out, &len);
  d.list = TakeDecoderBuffer(out, len);
  ReadParameterList(d.list, d.params);
  out = nullptr;
  len = 0;
  d.serializedResult = m.GetSerializedRecord(&out, &len);
  d.serialized = TakeDecoderBuffer(out, len);
  // The serialized form is parsed only when the plug-in returned bytes.
  if (!d.serialized.empty()) {
    EXPECT_TRUE(ReadSerializedRecord(d.serialized, d.record));
  }
  // Passing false keeps the record loaded, so the next decode follows it without a Free in
  // between.
  if (free) {
    EXPECT_EQ(m.Free(), 0);
  }
  return d;
}

// The header-field export's order: init header-only, work, size, header fields, free.
Decoded DecodeHeader(Morvask& m, const std::string& bytes, int recordType = 20997) {
  Decoded d;
  // The last argument asks for header fields only.
  d.init = m.InitRecord(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()), recordType, 6, 1);
  EXPECT_EQ(m.DoWork(), 0);
  d.size = m.GetRecordHeaderFieldsSize();
  // In header-only mode, the header-field size and the parameter size describe the same list.
  EXPECT_EQ(d.size, m.GetParametersSize());
  void* out = nullptr;
  int len = d.size;
  d.parameters = m.GetRecordHeaderFields(&out, &len);
  d.list = TakeDecoderBuffer(out, len);
  ReadParameterList(d.list, d.params);
  // A sentinel pointer and length check that, in header-only mode, GetSerializedRecord writes
  // nothing back.
  void* untouched = &d;
  int untouchedLen = 12345;
  d.serializedResult = m.GetSerializedRecord(&untouched, &untouchedLen);
  EXPECT_EQ(untouched, &d);
  EXPECT_EQ(untouchedLen, 12345);
  EXPECT_EQ(m.Free(), 0);
  return d;
}

// The device-kind name as the plug-in finds it in the program folder.
std::string ExpectedDeviceName(int kind) {
  // The test process's own resources are pointed at the distribution folder for this lookup. They
  // are then reset to an empty folder, and the texts are forgotten both times so the next lookup
  // reads them again.
  KLResources::set_folder(KL_TEST_DIST_DIR);
  KLResources::forget_language_texts();
  std::string name = KLResources::instance().device_kind_name(kind);
  KLResources::set_folder("");
  KLResources::forget_language_texts();
  return name;
}

}  // namespace

TEST(Morvask, ExportsTheContractAndTheOwnHostsEntry) {
  std::set<std::string> names;
  ASSERT_TRUE(ExportedNames(kPlugin, names));
  // The exported names must match the contract set exactly, with none missing and none extra.
  EXPECT_EQ(names, kDecoderPluginExports);
}

TEST(Morvask, HeaderOnlyOrderGivesTheHeaderFields) {
  Morvask m;
  ASSERT_TRUE(m.Bound());
  Decoded d = DecodeHeader(m, NR58Record());
  EXPECT_EQ(d.init, 0);
  // Eleven fields: nine header parameters plus the object name and number of a type-20997 report.
  EXPECT_EQ(d.parameters, 11);
  EXPECT_EQ(static_cast<int>(d.list.size()), d.size);
  EXPECT_EQ(d.serializedResult, 0);
  const std::pair<const char*, std::string> expected[] = {
      {"pRecordNumber", "12"},
      {"pControlType", "об измерении толщины"},
      {"pCreationDate", "05.03.2021"},
      {"pCreationTime", "09:07"},
      {"pDeviceName", ExpectedDeviceName(6)},
      {"pDeviceNumber", "74565"},
      {"pDeviceVersion", "01.02.03.04"},
      {"pLastName", "Иванов"},
      {"pComment", "Проверка"},
      {"pObjectName", "Труба 1"},
      {"pObjectNumber", "A-17"},
  };
  ASSERT_EQ(d.params.size(), std::size(expected));
  for (std::size_t i = 0; i < d.params.size(); ++i) {
    EXPECT_EQ(d.params[i].Name(), expected[i].first);
    EXPECT_EQ(d.params[i].Value(), expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(d.params[0].Caption(), "№");
  EXPECT_EQ(d.params[2].Caption(), "от ");
  EXPECT_EQ(d.params[4].Caption(), "Толщиномер");
  EXPECT_FALSE(d.Value("pDeviceName").empty());

  // The host's record type and device kind give way to the record's own.
  std::string bytes = NR58Record();
  // Even though the host passes another value here, the record's own header decides the type, so
  // the result is again the 11 fields of a report.
  ASSERT_EQ(m.InitRecordHeader(reinterpret_cast<unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), 4),
            0);
  EXPECT_EQ(m.DoWork(), 0);
  void* out = nullptr;
  int len = 0;
  EXPECT_EQ(m.GetRecordHeaderFields(&out, &len), 11);
  FreeDecoderBuffer(out);
  EXPECT_EQ(m.Free(), 0);
}

TEST(Morvask, FullOrderGivesParametersTableAndSerializedRecord) {
  Morvask m;
  ASSERT_TRUE(m.Bound());
  Decoded d = DecodeFull(m, NR58Record());
  EXPECT_EQ(d.init, 0);
  const std::vector<std::string> keys = {
      "pRecordNumber", "pControlType", "pCreationDate", "pCreationTime", "pDeviceName",
      "pDeviceNumber", "pDeviceVersion", "pLastName", "pComment", "pObjectName",
      "pObjectNumber", "pMaterial", "pSpeed", "pPECType", "pPECNumber", "pPECScheme",
      "pPECTime", "pFrequency", "pLimitMin", "pLimitMax"};
  EXPECT_EQ(d.Keys(), keys);
  // Twenty parameters: 9 header, 2 object, 7 report and both limits, because the fixture sets
  // limit mode 3.
  EXPECT_EQ(d.parameters, static_cast<int>(keys.size()));
  EXPECT_EQ(d.size, static_cast<int>(d.list.size()));
  const std::pair<const char*, const char*> values[] = {
      {"pMaterial", "Сталь"},  {"pSpeed", "5920"},       {"pPECType", "П112-5"},
      {"pPECNumber", "3456"},  {"pPECScheme", "Совмещенный"}, {"pPECTime", "1,25"},
      {"pFrequency", "5,00"},  {"pLimitMin", "4,50"},    {"pLimitMax", "6,25"}};
  for (auto [key, value] : values) EXPECT_EQ(d.Value(key), value) << key;
  EXPECT_EQ(d.Find("pSpeed")->Unit(), "м/с");
  EXPECT_EQ(d.Find("pFrequency")->Unit(), "МГц");
  EXPECT_EQ(d.Find("pLimitMax")->Caption(), "макс.");

  // SerializedRecord: prefix announcing exactly what follows, the same list, table 79.
  EXPECT_EQ(d.serializedResult, 0);
  ASSERT_TRUE(d.record.hasPrefix);
  // The prefix announces every byte after its own six.
  EXPECT_EQ(d.record.prefixLength, d.serialized.size() - 6);
  EXPECT_EQ(d.serialized.substr(6, d.list.size()), d.list);
  ASSERT_EQ(d.record.tables.size(), 1u);
  const TableElement& table = d.record.tables[0];
  // Table type 79 with 2 rows of 7 columns.
  EXPECT_EQ(table.header, (RecordTableHeader{79, 2, 7, "RecordTableNR58", 1}));
  EXPECT_EQ(d.serialized.size(), 6 + d.list.size() + 6 + 68 + 6 +
                                     WriteParameterList(table.cells).size());
  // Twenty-one cells: the caption row plus two rows of seven.
  ASSERT_EQ(table.cells.size(), 21u);
  const CParameter heads[] = {{"pthNumber", " № ", "", ""},      {"pthData", " Дата ", "", ""},
                              {"pthTime", " Время ", "", ""},    {"pthX", " Х", "мм", ""},
                              {"pthMethod", "Метод", "", ""},    {"pthThick", "Толщина", "мм", ""},
                              {"pthLimit", "Допустимость", "", ""}};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(table.cells[i], heads[i]) << i;
  const CParameter row2[] = {{"pthNumber", "№", "", "  2"},
                             {"pthDate", "Дата", "", "06-04-22"},
                             {"pthTime", "Время", "", "10:30"},
                             {"pthDx", "Х", "мм", "1,00"},
                             {"pthMethod", "Метод", "", "донный 2"},
                             {"pthThick", "Толщина", "мм", "4,00"},
                             {"pthLimit", "Допустимость", "", "Брак"}};
  // Row 2 starts at cell 14. Its X is 2 times the step and its method follows scheme 0.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(table.cells[14 + i], row2[i]) << i;
  // Cell 8 is the first measurement row's date.
  EXPECT_EQ(table.cells[8].Value(), "05-03-21");
  // Cell 13 is the first row's limit cell.
  EXPECT_EQ(table.cells[13].Value(), "Годен");
}

TEST(Morvask, ReportSettingsAndStatisticsCases) {
  struct Case {
    const char* what;
    void (*change)(ReportSpec&);
    std::vector<std::pair<std::string, std::string>> values;  // "<missing>": not there
    int parameterCount;
    std::string lastColumn;
    std::vector<std::string> limits;  // pthLimit values of the rows
  };
  // Each case changes the fixture's report and lists the expected values, the parameter count, the
  // last column's caption and the limit cell of each row.
  const Case cases[] = {
      {"limit mode 1", [](ReportSpec& r) { r.limitMode = 1; },
       {{"pLimitMin", "4,50"}, {"pLimitMax", "<missing>"}}, 19, "Допустимость", {"Годен", "Брак"}},
      {"limit mode 2", [](ReportSpec& r) { r.limitMode = 2; },
       {{"pLimitMin", "<missing>"}, {"pLimitMax", "6,25"}}, 19, "Допустимость", {"Годен", "Брак"}},
      {"no limit mode", [](ReportSpec& r) { r.limitMode = 0; },
       {{"pLimitMin", "<missing>"}, {"pLimitMax", "<missing>"}}, 18, "Допустимость",
       {"Годен", "Брак"}},
      {"limit status 2 and other", [](ReportSpec& r) {
         r.measurements[0].limitStatus = 2;
         r.measurements[1].limitStatus = 7;
       },
       {}, 20, "Допустимость", {"", " - "}},
      {"statistics on", [](ReportSpec& r) {
         r.statisticsMode = 1;
         r.measurements = {{}, {}, {}};
         // The fixture's interval is (4.75, 5.5), and both bounds are excluded, so only the first
         // row gives "Да".
         r.measurements[0].thickness = 5.0f;   // inside (4.75, 5.5)
         r.measurements[1].thickness = 5.5f;   // on the bound
         r.measurements[2].thickness = 4.75f;  // on the bound
       },
       {{"pLimitMin", "<missing>"}, {"pStatisticHeader", "СТАТИСТИЧЕСКИЕ ДАННЫЕ"},
        {"pMedian", "    5,13"}, {"pStandartDeviation", "   0,063"}, {"pdX", "   0,250"},
        {"pIntervalMax", "    5,50"}, {"pIntervalMin", "    4,75"}},
       24, "Достоверность", {"Да", "Нет", "Нет"}},
      {"material, frequency, speed and scheme", [](ReportSpec& r) {
         r.material = 11;
         r.frequencyIndex = 2;
         r.soundSpeed = 0.5f;
         r.schemeIndex = 2;
       },
       {{"pMaterial", ""}, {"pFrequency", "10,0"}, {"pSpeed", "0,50"}, {"pPECScheme", "РС"}},
       20, "Допустимость", {"Годен", "Брак"}},
      {"other tables", [](ReportSpec& r) {
         r.material = 10;
         r.frequencyIndex = 0;
         r.soundSpeed = 12.3f;
         r.schemeIndex = 3;
       },
       {{"pMaterial", "Другой"}, {"pFrequency", "2,50"}, {"pSpeed", " 12,3"}, {"pPECScheme", ""}},
       20, "Допустимость", {"Годен", "Брак"}},
      {"speed edges", [](ReportSpec& r) { r.soundSpeed = -1234.9f; }, {{"pSpeed", "-1234"}}, 20,
       "Допустимость", {"Годен", "Брак"}},
  };
  Morvask m;
  ASSERT_TRUE(m.Bound());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportSpec report;
    c.change(report);
    Decoded d = DecodeFull(m, NR58Record(report));
    for (const auto& [key, value] : c.values) EXPECT_EQ(d.Value(key), value) << key;
    EXPECT_EQ(d.parameters, c.parameterCount);
    ASSERT_EQ(d.record.tables.size(), 1u);
    const ParameterQueue& cells = d.record.tables[0].cells;
    // Seven cells per row, plus the caption row.
    ASSERT_EQ(cells.size(), 7 * (c.limits.size() + 1));
    EXPECT_EQ(cells[6].Caption(), c.lastColumn);
    for (std::size_t row = 0; row < c.limits.size(); ++row) {
      EXPECT_EQ(cells[7 * (row + 1) + 6].Value(), c.limits[row]) << row;
      EXPECT_EQ(cells[7 * (row + 1) + 6].Caption(), c.lastColumn);
    }
    const char* method = report.schemeIndex == 0 ? "донный 2" : report.schemeIndex == 2 ? "донный 1" : "";
    // Cell 11 is the first row's method cell.
    EXPECT_EQ(cells[11].Value(), method);
  }
}

TEST(Morvask, RefusalsAndGettersWithoutARecord) {
  Morvask m;
  ASSERT_TRUE(m.Bound());
  std::string bytes = NR58Record();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // An empty size, a negative size and a null pointer are all refused.
  EXPECT_EQ(m.InitRecord(data, 0, 20997, 6, 0), -1);
  EXPECT_EQ(m.InitRecord(data, -5, 20997, 6, 0), -1);
  EXPECT_EQ(m.InitRecord(nullptr, 10, 20997, 6, 0), -1);
  void* out = &m;
  int len = 777;
  EXPECT_EQ(m.GetParameters(&out, &len), -1);
  // Without any record, the length is left as passed.
  EXPECT_EQ(len, 777);
  EXPECT_EQ(m.GetSerializedRecord(&out, &len), 0);
  EXPECT_EQ(m.GetParametersSize(), 0);
  EXPECT_EQ(m.GetRecordHeaderFieldsSize(), 0);
  // GetDefectImageSize answers -1, because there is no picture.
  EXPECT_EQ(m.GetDefectImageSize(), -1);
  // DoWork without a record still answers 0.
  EXPECT_EQ(m.DoWork(), 0);
  EXPECT_EQ(m.GetParameters(nullptr, nullptr), -1);

  // Before DllDoWork there is no list and no SerializedRecord.
  ASSERT_EQ(m.InitRecord(data, static_cast<int>(bytes.size()), 20997, 6, 0), 0);
  EXPECT_EQ(m.GetParameters(&out, &len), -1);
  // After an init but before DoWork, the length is set to 0, unlike the untouched length before
  // any init.
  EXPECT_EQ(len, 0);
  EXPECT_EQ(m.GetSerializedRecord(&out, &len), 0);
  // There is no SerializedRecord before DoWork, so the pointer keeps its sentinel value.
  EXPECT_EQ(out, &m);
  EXPECT_EQ(m.DoWork(), 0);
  // No picture for any record type, no YRT unit.
  std::string frame(16, 'x');
  for (int type : {20997, 259, 771, 8}) {
    len = 55;
    EXPECT_EQ(m.GetDefectImage(type, frame.data(), &len), -1);
    EXPECT_EQ(len, 0);
  }
  // GetDefectImage never writes into the frame, whatever the record type.
  EXPECT_EQ(frame, std::string(16, 'x'));
  EXPECT_EQ(m.GetDefectImageSize(), -1);
  EXPECT_EQ(m.SetYRT(0), -1);
  // A second DllDoWork gives the same list, not a doubled one.
  int first = m.GetParametersSize();
  EXPECT_EQ(m.DoWork(), 0);
  // Each DoWork clears its earlier results first, so the size stays the same.
  EXPECT_EQ(m.GetParametersSize(), first);
  EXPECT_EQ(m.Free(), 0);
  // After Free, nothing is left to report.
  EXPECT_EQ(m.GetParametersSize(), 0);
}

TEST(Morvask, OtherRecordTypesAndRecordsOneAfterTheOther) {
  Morvask m;
  ASSERT_TRUE(m.Bound());
  // A report first, then a record of type 512 in the same load without DllFree: nothing of
  // the report reaches the second record.
  Decoded report = DecodeFull(m, NR58Record(), 20997, 6, false);
  EXPECT_EQ(report.Value("pLastName"), "Иванов");
  DeviceRecordSpec spec = NR58RecordSpec();
  spec.recordType = 512;
  // Type 512 has no reader, so ReadNR58Record leaves a zero report block, which gives record
  // number "1" and an empty operator name.
  Decoded other = DecodeFull(m, BuildDeviceRecord(spec), 20997, 6, false);
  // Only the nine header parameters, because the object and report parameters belong to type
  // 20997.
  EXPECT_EQ(other.parameters, 9);
  EXPECT_EQ(other.Value("pControlType"), "ультразвуковой толщинометрии");
  EXPECT_EQ(other.Value("pLastName"), "");
  EXPECT_EQ(other.Value("pRecordNumber"), "1");
  // No prefix for another type: the serialized form starts with the list.
  EXPECT_FALSE(other.record.hasPrefix);
  EXPECT_EQ(other.serialized.substr(0, other.list.size()), other.list);
  ASSERT_EQ(other.record.tables.size(), 1u);
  // A zero report block gives no rows, so only the seven caption cells remain.
  EXPECT_EQ(other.record.tables[0].header.rows, 0);
  EXPECT_EQ(other.record.tables[0].cells.size(), 7u);

  // Header-only for another type: nine header parameters only.
  Decoded header = DecodeHeader(m, BuildDeviceRecord(spec));
  EXPECT_EQ(header.parameters, 9);

  // Record type 517 is a thickness control type too; device kind 0 stays 0.
  spec.recordType = 517;
  // With these flags, the test expects device number 66, which is 0x42 in decimal, and the name of
  // device kind 0.
  spec.flags = 0x00000042;
  Decoded kind0 = DecodeFull(m, BuildDeviceRecord(spec));
  EXPECT_EQ(kind0.Value("pControlType"), "об измерении толщины");
  EXPECT_EQ(kind0.Value("pDeviceName"), ExpectedDeviceName(0));
  EXPECT_EQ(kind0.Value("pDeviceNumber"), "66");
}

// A copy of the plug-in in a program folder of its own, whose language files the test
// writes: the plug-in finds them beside itself.
class OwnFolderPlugin {
 public:
  // Creates the RESOURCE folder beside a copy of the plug-in, so the plug-in looks up its texts
  // here.
  OwnFolderPlugin() {
    std::filesystem::create_directories(dir_.File("RESOURCE"));
    std::filesystem::copy_file(kPlugin, dir_.File("Morvask.so"));
  }
  void Languages(int number) {
    // The language number chosen in Languages.cfg.
    Write("Languages.cfg", "[Languages]\r\n\"Number\"=\"" + std::to_string(number) + "\"\r\n");
  }
  // Texts 1 ... count, text n being the code and n ("GBR 54", ...).
  void Texts(const std::string& code, int count) {
    std::string file = "stamp";
    // A leading "stamp" text, then the texts separated by zero bytes; text n reads as the code
    // followed by n.
    for (int n = 1; n <= count; ++n) file += "\0"s + code + " " + std::to_string(n);
    Write("RESOURCE/klrestext_" + code + "_utf8.rsp", file + "\0"s);
  }
  std::string Plugin() const { return dir_.File("Morvask.so"); }

 private:
  void Write(const std::string& name, const std::string& bytes) {
    // A failed write fails the test.
    ASSERT_TRUE(platform::WriteFileAtomic(dir_.File(name), bytes));
  }
  TempDir dir_;
};

// The plug-in keeps its language texts from record to record while their files stay as
// they were: the texts' size costs nothing per record. A changed file is read again at the
// next record.
TEST(Morvask, LanguageTextsAreKeptWhileTheirFilesStay) {
  OwnFolderPlugin folder;
  folder.Languages(1);
  folder.Texts("RUS", 60);
  folder.Texts("GBR", 60);
  Morvask m(folder.Plugin());
  ASSERT_TRUE(m.Bound());
  const std::string record = NR58Record();
  // Text 54 names device kind 6.
  EXPECT_EQ(DecodeFull(m, record).Value("pDeviceName"), "RUS 54");
  folder.Languages(2);
  // A changed Languages.cfg is picked up at the next record.
  EXPECT_EQ(DecodeFull(m, record).Value("pDeviceName"), "GBR 54");
  // With only 53 texts, text 54 is missing and the name is empty.
  folder.Texts("GBR", 53);  // the name falls back to its default text: none
  EXPECT_EQ(DecodeFull(m, record).Value("pDeviceName"), "");

  // The thread CPU time of 20 decodes, taking the fastest of three runs to damp noise.
  auto decodeTime = [&] {
    auto fastest = ThreadCpuClock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto start = ThreadCpuClock::now();
      for (int i = 0; i < 20; ++i) DecodeFull(m, record);
      fastest = std::min(fastest, ThreadCpuClock::now() - start);
    }
    return std::chrono::duration<double>(fastest).count();
  };
  folder.Texts("GBR", 60);
  // One decode after rewriting the file lets it be read again before timing starts.
  DecodeFull(m, record);
  const double small = decodeTime();
  folder.Texts("GBR", 300000);  // about 3 MB
  // The large file is read once at this record.
  EXPECT_EQ(DecodeFull(m, record).Value("pDeviceName"), "GBR 54");
  const double large = decodeTime();
  // With texts of about 3 MB, the time may be at most three times the small-text time plus 10 ms,
  // which holds only if the texts are not read again on every record.
  EXPECT_LT(large, 3 * small + 0.01) << small << " s with small texts";
}

TEST(Morvask, OutsideInputIsBounded) {
  Morvask m;
  ASSERT_TRUE(m.Bound());
  // Texts filling their fields, counts and indexes beyond their tables, odd floats.
  ReportSpec report;
  // Sixteen bytes fill the operator field with no zero byte, and the whole name is kept.
  report.operatorName = platform::Utf8ToCp1251("Константинопольс");  // 16 bytes, no zero
  report.probeType = std::string(20, 'T');
  // Index 40 lies past the 30 probe-number slots.
  report.probeIndex = 40;
  // A count of 200 is clamped to the 99 stored entries.
  report.count = 200;
  report.measurements.assign(99, MeasurementSpec{});
  report.soundSpeed = std::numeric_limits<float>::infinity();
  report.measurements[0].thickness = std::numeric_limits<float>::quiet_NaN();
  DeviceRecordSpec spec = NR58RecordSpec(report);
  spec.extraHeader = std::string(212, 'c') + "tail";  // header of 262 bytes, no zero
  Decoded d = DecodeFull(m, BuildDeviceRecord(spec));
  EXPECT_EQ(d.Value("pLastName"), "Константинопольс");
  EXPECT_EQ(d.Value("pPECType"), std::string(20, 'T'));
  EXPECT_EQ(d.Value("pPECNumber"), "");
  EXPECT_EQ(d.Value("pComment"), std::string(212, 'c'));
  // An infinite speed takes the truncating branch and prints "inf".
  EXPECT_EQ(d.Value("pSpeed"), "inf");
  ASSERT_EQ(d.record.tables.size(), 1u);
  EXPECT_EQ(d.record.tables[0].header.rows, 99);
  // Seven hundred cells: 7 columns for the caption row and 99 rows.
  EXPECT_EQ(d.record.tables[0].cells.size(), 700u);
  // Cell 12 is the first row's thickness, where the NaN prints as "nan".
  EXPECT_EQ(d.record.tables[0].cells[12].Value(), "nan");

  // A data block above 3072 bytes: the record object is made, but nothing is built.
  spec = NR58RecordSpec();
  spec.data.resize(3073);
  Decoded big = DecodeFull(m, BuildDeviceRecord(spec));
  EXPECT_EQ(big.init, 0);
  // The header check refuses a data block longer than 3072 bytes, so no list is built, though init
  // still answers 0.
  EXPECT_EQ(big.parameters, -1);
  EXPECT_EQ(big.serializedResult, 0);

  // A short data block leaves the rest of the report block zero.
  spec = NR58RecordSpec();
  spec.data.resize(100);
  Decoded small = DecodeFull(m, BuildDeviceRecord(spec));
  // The operator name at offsets 72 to 87 lies within the 100 bytes kept.
  EXPECT_EQ(small.Value("pLastName"), "Иванов");
  EXPECT_EQ(small.Value("pFrequency"), "2,50");
  // The count at offset 1740 lies past the short block and reads as zero, so there are no rows.
  EXPECT_EQ(small.record.tables.at(0).header.rows, 0);
}

TEST(Morvask, EveryTruncationFailsCleanly) {
  Morvask m;
  ASSERT_TRUE(m.Bound());
  DeviceRecordSpec spec = NR58RecordSpec();
  // One block is added, so that cuts also fall inside block data.
  spec.blocks = {{0x0101, 8, "\x04" "a" "\x04" "b"s}};
  std::string bytes = BuildDeviceRecord(spec);
  // Every cut shorter than the record must be refused by both call orders, while the whole record
  // gives 20 parameters in full and 11 in header-only mode.
  for (std::size_t n = 1; n <= bytes.size(); ++n) {
    std::string cut = bytes.substr(0, n);
    Decoded full = DecodeFull(m, cut);
    Decoded header = DecodeHeader(m, cut);
    if (n < bytes.size()) {
      ASSERT_EQ(full.parameters, -1) << n;
      ASSERT_EQ(full.serializedResult, 0) << n;
      ASSERT_EQ(header.parameters, -1) << n;
    } else {
      EXPECT_EQ(full.parameters, 20);
      EXPECT_EQ(header.parameters, 11);
    }
  }
}

TEST(NR58Reading, StatusNamesTheNR58Limits) {
  // The record as built: the header (46 bytes, "Проверка" and its zero) ends at byte 74,
  // so the data block starts at 75.
  struct Case {
    const char* what;
    void (*change)(DeviceRecordSpec&);
    std::string record;  // ReadNR58Record: empty when read
    std::string header;  // ReadNR58Header: empty when read
  } cases[] = {
      {"a thickness report", [](DeviceRecordSpec&) {}, "", ""},
      {"data block above 3072 bytes", [](DeviceRecordSpec& s) { s.data.resize(3073); },
       "data block of 3073 bytes is longer than 3072 bytes в позиции 75",
       "data block of 3073 bytes is longer than 3072 bytes в позиции 75"},
      {"another record type", [](DeviceRecordSpec& s) { s.recordType = 512; },
       "no reader for record type 512 в позиции 20", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceRecordSpec spec = NR58RecordSpec();
    c.change(spec);
    const std::string bytes = BuildDeviceRecord(spec);
    NR58RecordReading reading;
    EXPECT_EQ(ReadNR58Record(bytes, reading).Describe(), c.record);
    DeviceRecordParts parts;
    EXPECT_EQ(ReadNR58Header(bytes, parts).Describe(), c.header);
  }
}
