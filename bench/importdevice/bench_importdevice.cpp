// Imports 200 NR58 thickness reports from the COM instrument simulator into an empty
// database through the import window's instrument run (search, listing, each file read
// over the link, decoded by the built Trelvo.so and Morvask.so and stored), then the same
// records from disk into a second empty database through the file import without its
// pause after each file. Prints both rates and their ratio.
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "device/sim/InstrumentSim.h"
#include "import/DeviceFiles.h"
#include "import/ImportSession.h"
#include "import/ReadData.h"
#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/TrelvoFolder.h"

namespace {

constexpr int kRecords = 200;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// An empty database with the thickness-report table, and the viewer link over it.
struct Target {
  records::DatabaseConnection db;
  std::unique_ptr<records::FirebirdCatalog> catalog;
  imports::ImportSessionState state;
  std::unique_ptr<link_test::LinkParts> parts;
  std::size_t failures = 0;

  bool Make(link_test::TrelvoFolder& folder, const std::string& name) {
    std::string error;
    const std::string path = folder.File(name);
    if (!records::CreateDatabaseFile(path, "SYSDBA", "masterkey", &error) ||
        !db.Open(path, "SYSDBA", "masterkey", &error)) {
      std::fprintf(stderr, "database: %s\n", error.c_str());
      return false;
    }
    QSqlQuery q(db.Db());
    if (!q.exec(link_test::kReportTable) || !records::EnsureRecordIndexes(db, "REPTH", &error)) {
      std::fprintf(stderr, "table: %s\n", error.c_str());
      return false;
    }
    catalog = std::make_unique<records::FirebirdCatalog>(db);
    parts = std::make_unique<link_test::LinkParts>(state.Answers, db, *catalog, folder.Entry(),
                                                   Hooks());
    LoadTablesConfig(folder.File("Tables.cfg"), parts->grid.typesList, *catalog);
    return true;
  }
  records::ViewerLinkHooks Hooks() {
    records::ViewerLinkHooks hooks;
    hooks.SetStatusText = [this](int, const std::string& text) {
      if (text.find("сбой") != std::string::npos) ++failures;
    };
    return hooks;
  }
  int Stored() {
    QSqlQuery q(db.Db());
    return q.exec("SELECT COUNT(*) FROM REPTH") && q.next() ? q.value(0).toInt() : -1;
  }
};

}  // namespace

int main() {
  SetLanguageDictionary({});
  LoadDeviceTypeNames();
  link_test::TrelvoFolder folder(std::string(KL_BENCH_DIST_DIR) + "/");

  // The records, on the instrument and on disk under the same names.
  std::map<std::string, std::string> records;
  std::vector<std::string> paths;
  std::filesystem::create_directory(folder.File("files"));
  for (int i = 0; i < kRecords; ++i) {
    ReportSpec report;
    report.recordNumber = static_cast<std::uint32_t>(i);
    report.measurements.assign(static_cast<std::size_t>(1 + i % 99), MeasurementSpec{});
    char name[16];
    std::snprintf(name, sizeof name, "105%03d", i);
    records[name] = NR58Record(report);
    paths.push_back(folder.File(std::string("files/") + name));
    platform::WriteFileAtomic(paths.back(), records[name]);
  }
  device::InstrumentSim::Options options;
  options.deviceType = 6;
  options.records = records;
  options.keepTranscript = false;
  device::InstrumentSim sim(options);

  // The viewer library answers the link made last: each target is made when its run starts.
  Target fromDevice, fromFiles;
  if (!fromDevice.Make(folder, "device.gdb")) return 1;

  // The instrument run, from the search on, as the window runs it.
  imports::DeviceLinkState link;
  device::RUV_USB_DEVICE connection;
  link.DeviceConnection = &connection;
  imports::DeviceRecordFiles files(fromDevice.parts->commands, fromDevice.state, link);
  imports::ReadDataServices services;
  services.ListPorts = [&](std::vector<std::string>& ports) { ports = {sim.PortName()}; };
  services.Database = &fromDevice.db;
  imports::ReadDataLogic logic(files, link, fromDevice.state, {}, services);
  auto start = std::chrono::steady_clock::now();
  if (!logic.SearchInstrument().found) {
    std::fprintf(stderr, "the simulator did not answer\n");
    return 1;
  }
  logic.ImportDeviceFiles(logic.FilesOfKinds(logic.OfferedKinds));
  const double deviceSeconds = Seconds(start);

  if (!fromFiles.Make(folder, "files.gdb")) return 1;
  imports::ImportSession session(fromFiles.parts->commands, fromFiles.db, fromFiles.state,
                                 fromFiles.Hooks());
  session.BatchPause = std::chrono::milliseconds(0);
  start = std::chrono::steady_clock::now();
  session.ImportFileList(paths);
  const double fileSeconds = Seconds(start);

  if (fromDevice.Stored() != kRecords || fromFiles.Stored() != kRecords ||
      fromDevice.failures + fromFiles.failures != 0) {
    std::fprintf(stderr, "stored %d from the instrument and %d from disk of %d\n",
                 fromDevice.Stored(), fromFiles.Stored(), kRecords);
    return 1;
  }
  const double deviceRate = kRecords / deviceSeconds;
  const double fileRate = kRecords / fileSeconds;
  std::printf("(the file import's pause of 100 ms after each file is left out)\n");
  std::printf("instrument run over the COM link: %d records in %.3f s, %.1f records/s\n",
              kRecords, deviceSeconds, deviceRate);
  std::printf("file import from disk:            %d records in %.3f s, %.1f records/s\n",
              kRecords, fileSeconds, fileRate);
  std::printf("ratio (instrument / files):       %.2f (target 0.70 or more)\n",
              deviceRate / fileRate);
  return 0;
}
