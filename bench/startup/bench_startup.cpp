// Starts the program as it starts itself (its own start-up code and wiring, the built
// viewer library and NR58 decoder) on a database made from the shipped "Tables.cfg", in a
// fresh process each time, twice: with the kind shown at the start empty, and with it
// holding many rows, several times each in alternating order. Each start imports the same
// NR58 files left in "SaveList.lst". It measures the time from the process's start to the
// first paint of the grid, the CPU time the start-up run takes a file and the peak memory,
// and prints the median of each kind's starts and the goal: the full kind within 1.3 times
// the empty one.
//
//   bench_startup [rows [files [samples]]]   (default 1000000 rows, 200 files, 3 samples of
//                                             each kind; the targets: 300 ms to the first
//                                             paint, 300 MB, 1.3 times)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/PrintPrompts.h"
#include "config/CfgFile.h"
#include "forms/FormMain.h"
#include "forms/Program.h"
#include "forms/RecordGrid.h"
#include "gui/Prompts.h"
#include "gui/ShutdownSignals.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/EngineLock.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/TrelvoFolder.h"

namespace {

const char* kUser = "SYSDBA";
const char* kPassword = "tulipgate";
const char* kShownTable = "PROTOCOL_A";  // the first kind: the one shown at the start

long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool Exec(records::DatabaseConnection& db, const std::string& sql) {
  QSqlQuery q(db.Db());
  if (q.exec(QString::fromStdString(sql))) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), q.lastError().text().toUtf8().constData());
  return false;
}

// The files of the start-up run, listed in "SaveList.lst" anew.
void ListFiles(const link_test::TrelvoFolder& folder, int files) {
  std::string list;
  for (int i = 0; i < files; ++i) {
    ReportSpec report;
    report.recordNumber = static_cast<std::uint32_t>(500 + i);
    const std::string file = folder.File("files/r" + std::to_string(500 + i));
    platform::WriteFileAtomic(file, NR58Record(report));
    list += file + "\r\n";
  }
  platform::WriteFileAtomic(folder.File("SaveList.lst"), list);
}

// What one start measured.
struct Start {
  double ms = 0;          // process start to the grid's first paint
  double cpuAFile = 0;    // CPU of the start-up run, ms a file
  double peakMb = 0;
};

// The measured start, in a fresh process: the program's own start on the folder; its result
// goes to "result" of the folder.
int Measure(const std::string& folder, int files,
            std::chrono::steady_clock::time_point processStart) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::SetProgramFolderOverride(folder);
  gui::SetPrompts(std::make_unique<PrintPrompts>());
  link_test::TrelvoModule trelvo(folder + "Trelvo.so");
  forms::ViewerLibrary viewer{trelvo.Entry(), {}, trelvo.TakingEntry()};

  // Watches the program's own window once the program has made its application.
  struct Watch : QObject {
    std::string folder;
    int files = 0;
    std::chrono::steady_clock::time_point processStart;
    forms::TFormMain* window = nullptr;
    bool painted = false;
    double paintMs = 0, cpuAtPaint = 0, cpuAFile = -1;
    QTimer poll;
    bool eventFilter(QObject* object, QEvent* event) override {
      if (event->type() != QEvent::Paint || painted) return false;
      if (!window)
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* main = dynamic_cast<forms::TFormMain*>(w)) window = main;
      if (window && object == window->DBGrid->viewport()) {
        painted = true;
        paintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                            processStart)
                      .count();
        cpuAtPaint = CpuSeconds();
        QObject::connect(&poll, &QTimer::timeout, this, [this] { Check(); });
        poll.start(20);
        QTimer::singleShot(600000, [] { QCoreApplication::quit(); });
      }
      return false;
    }
    void Check() {
      // The run is over once the list is empty and the window runs nothing.
      std::string list;
      if (!painted || window->RunGoing() ||
          !platform::ReadFileBytes(folder + "SaveList.lst", list) || !list.empty())
        return;
      cpuAFile = (CpuSeconds() - cpuAtPaint) * 1000 / files;
      poll.stop();
      QCoreApplication::quit();
    }
  };
  static Watch* watch = nullptr;
  Watch own;
  own.folder = folder;
  own.files = files;
  own.processStart = processStart;
  watch = &own;
  qAddPreRoutine([] { qApp->installEventFilter(watch); });
  char name[] = "KorvanLodex";
  char* argv[] = {name, nullptr};
  int argc = 1;
  // As the program's own main starts it.
  gui::BlockShutdownSignals();
  records::UseOwnEngineLockFolder();
  forms::RunMainProgram(argc, argv, viewer);
  if (!own.painted || own.cpuAFile < 0) {
    std::fprintf(stderr, "the grid was never painted, or the start-up run did not end\n");
    return 1;
  }
  std::ofstream(folder + "result") << own.paintMs << ' ' << own.cpuAFile << ' '
                                   << PeakMemoryKb() / 1024.0 << '\n';
  return 0;
}

// One start of the program in a fresh process.
bool StartProgram(const char* self, const link_test::TrelvoFolder& folder, int files,
                  Start& start) {
  ListFiles(folder, files);
  std::remove(folder.File("result").c_str());
  const pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", self, "--measure", folder.Path().c_str(),
          std::to_string(files).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream result(folder.File("result"));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         static_cast<bool>(result >> start.ms >> start.cpuAFile >> start.peakMb);
}

// The median of the samples' figures.
Start Median(std::vector<Start> samples) {
  auto middle = [&](double Start::*figure) {
    std::vector<double> values;
    for (const Start& s : samples) values.push_back(s.*figure);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {middle(&Start::ms), middle(&Start::cpuAFile), middle(&Start::peakMb)};
}

int Run(const char* self, int rows, int files, int samples) {
  int argc = 1;
  char name[] = "bench_startup";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  link_test::TrelvoFolder folder(std::string(KL_BENCH_DIST_DIR) + "/", true);
  std::filesystem::create_directory(folder.File("files"));
  // No backup schedule, a fixed window size, no login, the first kind shown.
  CfgWriteLines(folder.File("Interface.cfg"),
                {"[Interface]", "\"Width\"=\"1000\"", "\"Height\"=\"640\"", "\"Left\"=\"0\"",
                 "\"Top\"=\"0\"", "\"PeriodBackUp\"=\"0\"", "\"PeriodBackUpBegin\"=\"-1\"",
                 "\"Current\"=\"0\"", "\"CheckOpera\"=\"0\"", ""});
  // Two databases of the same schema: the kind shown empty in one, full in the other.
  const char* kNames[] = {"Empty.gdb", "Full.gdb"};
  std::string error;
  for (const char* db : kNames)
    if (!records::CreateDatabaseFile(folder.File(db), kUser, kPassword, &error) ||
        !records::UpgradeDatabaseSchema(folder.File("Tables.cfg"), folder.File(db), kUser,
                                        kPassword)) {
      std::fprintf(stderr, "cannot create the database: %s\n", error.c_str());
      return 1;
    }
  records::DatabaseConnection connection;
  // The kind shown gets its rows through SQL, in one statement.
  if (!connection.Open(folder.File(kNames[1]), kUser, kPassword, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto filling = std::chrono::steady_clock::now();
  {
    connection.Begin();
    QSqlQuery q(connection.Db());
    q.prepare(QString::fromStdString(
        std::string("EXECUTE BLOCK (LAST INTEGER = ?) AS DECLARE I INTEGER = 1; BEGIN WHILE "
                    "(I <= LAST) DO BEGIN INSERT INTO ") +
        kShownTable +
        " (NUMBER, RECORD, DATEFORM, TIMEFORM, NAMEOPERA, OBJECT, DATA) VALUES (:I, "
        "MOD(:I, 1000), DATEADD(MOD(:I, 1500) DAY TO DATE '2020-01-01'), "
        "MOD(:I, 24) || ':' || MOD(:I, 60), 'Operator ' || MOD(:I, 17), "
        "'Object ' || MOD(:I, 331), 'r'); I = I + 1; END END"));
    q.addBindValue(rows);
    if (!q.exec()) {
      std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
      return 1;
    }
    q.finish();
    if (!connection.Commit()) return 1;
  }
  connection.Close();
  std::printf("filled %d rows of %s through SQL in %.1f s\n", rows, kShownTable,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - filling).count());

  // The samples alternate, each kind first as often as the other: empty, full, full, empty...
  std::vector<Start> taken[2];
  for (int i = 0; i < 2 * samples; ++i) {
    const int which = (i % 4 == 0 || i % 4 == 3) ? 0 : 1;
    // The run's records of the sample before go, so that the files are new again.
    if (!connection.Open(folder.File(kNames[which]), kUser, kPassword, &error) ||
        !Exec(connection, "DELETE FROM REPORT_NR58"))
      return 1;
    connection.Close();
    platform::WriteFileAtomic(folder.File("Database.cfg"),
                              std::string("[Database]\n\"Path\"=\"") + kNames[which] +
                                  "\"\n\"User\"=\"" + kUser + "\"\n\"Password\"=\"" +
                                  kPassword + "\"\n");
    Start start;
    if (!StartProgram(self, folder, files, start)) return 1;
    taken[which].push_back(start);
  }
  const Start empty = Median(taken[0]), full = Median(taken[1]);

  auto line = [samples](const char* what, const Start& start) {
    std::printf("%s (median of %d): start to first paint %.0f ms (target 300 ms) %s; start-up "
                "run %.2f ms CPU a file; peak memory %.1f MB (target 300 MB) %s\n",
                what, samples, start.ms, start.ms <= 300 ? "OK" : "SLOW", start.cpuAFile,
                start.peakMb, start.peakMb <= 300 ? "OK" : "HIGH");
  };
  line("empty kind", empty);
  line((std::to_string(rows) + " rows").c_str(), full);
  const double startRatio = full.ms / empty.ms, cpuRatio = full.cpuAFile / empty.cpuAFile;
  std::printf("ratio (full / empty): start %.2f, start-up run's CPU a file %.2f "
              "(target 1.30 or less) %s\n",
              startRatio, cpuRatio, startRatio <= 1.3 && cpuRatio <= 1.3 ? "OK" : "SLOW");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto processStart = std::chrono::steady_clock::now();
  if (argc == 4 && std::string(argv[1]) == "--measure")
    return Measure(argv[2], std::atoi(argv[3]), processStart);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int files = argc > 2 ? std::atoi(argv[2]) : 200;
  const int samples = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  return Run(argv[0], rows, files, samples);
}
