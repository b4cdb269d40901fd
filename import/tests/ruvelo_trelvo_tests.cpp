// Ruvelo records imported end to end: record files read by the main program's file import,
// their header fields decoded by the built viewer library and Ruvelo decoder, stored in
// the table of their record kind with the file's bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/tests/TrelvoWorld.h"
#include "platform/TextCodec.h"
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
