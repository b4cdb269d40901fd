// Imports 200 NR58 thickness reports from the COM instrument simulator into an empty
// database through the import window's instrument run (search, listing, each file read
// over the link, decoded by the built Trelvo.so and Morvask.so and stored), then the same
// records from disk into a second empty database through the file import without its
// pause after each file. Three rounds of both, in turn, each into empty databases of its
// own: prints the rates and processor time a record of each round, the lowest, median and
// highest rate of each import and the ratio of the medians against its target. The
// instrument run waits on the link for much of its time, so its rate varies with the
// machine's load more than the file import's.
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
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
constexpr int kRounds = 3;

// Wall and processor seconds (every thread of the process) since it was made.
struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = Cpu();
  static double Cpu() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }
  double WallSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  }
  double CpuSeconds() const { return Cpu() - cpu; }
};

// One import's round: records a second, and processor milliseconds a record.
struct Round {
  double rate = 0;
  double cpuMs = 0;
};

Round Measured(const Clock& clock) {
  const double wall = clock.WallSeconds(), cpu = clock.CpuSeconds();
  return {kRecords / wall, cpu * 1000 / kRecords};
}

// The lowest, median and highest rate.
struct Spread {
  double low, median, high;
};

Spread RateSpread(const std::vector<Round>& rounds) {
  std::vector<double> rates;
  for (const Round& r : rounds) rates.push_back(r.rate);
  std::sort(rates.begin(), rates.end());
  return {rates.front(), rates[rates.size() / 2], rates.back()};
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

// The instrument run, from the search on, as the window runs it, into an empty database;
// false when it did not store every record.
bool DeviceRound(link_test::TrelvoFolder& folder, device::InstrumentSim& sim, int round,
                 Round& result) {
  // The viewer library answers the link made last: the target is made when its run starts.
  Target target;
  if (!target.Make(folder, "device" + std::to_string(round) + ".gdb")) return false;
  imports::DeviceLinkState link;
  device::RUV_USB_DEVICE connection;
  link.DeviceConnection = &connection;
  imports::DeviceRecordFiles files(target.parts->commands, target.state, link);
  imports::ReadDataServices services;
  services.ListPorts = [&](std::vector<std::string>& ports) { ports = {sim.PortName()}; };
  services.Database = &target.db;
  imports::ReadDataLogic logic(files, link, target.state, {}, services);
  const Clock clock;
  if (!logic.SearchInstrument().found) {
    std::fprintf(stderr, "the simulator did not answer\n");
    return false;
  }
  logic.ImportDeviceFiles(logic.FilesOfKinds(logic.OfferedKinds));
  result = Measured(clock);
  if (target.Stored() == kRecords && target.failures == 0) return true;
  std::fprintf(stderr, "stored %d of %d from the instrument\n", target.Stored(), kRecords);
  return false;
}

// The same records from disk through the file import, without its pause after each file.
bool FileRound(link_test::TrelvoFolder& folder, std::vector<std::string> paths, int round,
               Round& result) {
  Target target;
  if (!target.Make(folder, "files" + std::to_string(round) + ".gdb")) return false;
  imports::ImportSession session(target.parts->commands, target.db, target.state,
                                 target.Hooks());
  session.BatchPause = std::chrono::milliseconds(0);
  const Clock clock;
  session.ImportFileList(paths);
  result = Measured(clock);
  if (target.Stored() == kRecords && target.failures == 0) return true;
  std::fprintf(stderr, "stored %d of %d from disk\n", target.Stored(), kRecords);
  return false;
}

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

  std::vector<Round> device(kRounds), files(kRounds);
  std::printf("(the file import's pause of 100 ms after each file is left out)\n");
  for (int round = 0; round < kRounds; ++round) {
    if (!DeviceRound(folder, sim, round, device[static_cast<std::size_t>(round)]) ||
        !FileRound(folder, paths, round, files[static_cast<std::size_t>(round)]))
      return 1;
    const Round& d = device[static_cast<std::size_t>(round)];
    const Round& f = files[static_cast<std::size_t>(round)];
    std::printf("round %d: instrument run %.1f records/s (%.2f ms processor time a record), "
                "file import %.1f records/s (%.2f ms), ratio %.2f\n",
                round + 1, d.rate, d.cpuMs, f.rate, f.cpuMs, d.rate / f.rate);
  }
  const Spread d = RateSpread(device), f = RateSpread(files);
  std::printf("instrument run over the COM link, %d records: %.1f / %.1f / %.1f records/s "
              "(lowest / median / highest)\n",
              kRecords, d.low, d.median, d.high);
  std::printf("file import from disk, %d records:           %.1f / %.1f / %.1f records/s\n",
              kRecords, f.low, f.median, f.high);
  std::printf("ratio of the medians (instrument / files):    %.2f (target 0.70 or more)\n",
              d.median / f.median);
  return 0;
}
