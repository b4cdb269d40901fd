// Starts the program as it starts itself (its own start-up code and wiring, the built
// viewer library and NR58 decoder) on a database made from the shipped "Tables.cfg", in a
// fresh process each time, twice: with the kind shown at the start empty, and with it
// holding many rows. Each start imports the same NR58 files left in "SaveList.lst". It
// measures the time from the process's start to the first paint of the grid, the CPU time
// the start-up run takes a file and the peak memory, and prints both starts and the goal:
// the full kind within 1.3 times the empty one.
//
//   bench_startup [rows [files]]   (default 1000000 rows, 200 files; the targets: 1 s,
//                                   300 MB, 1.3 times)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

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

int Run(const char* self, int rows, int files) {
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
  const std::string db = folder.File("Ruvelo.gdb");
  platform::WriteFileAtomic(folder.File("Database.cfg"),
                            "[Database]\n\"Path\"=\"Ruvelo.gdb\"\n\"User\"=\"" +
                                std::string(kUser) + "\"\n\"Password\"=\"" + kPassword + "\"\n");
  std::string error;
  if (!records::CreateDatabaseFile(db, kUser, kPassword, &error) ||
      !records::UpgradeDatabaseSchema(folder.File("Tables.cfg"), db, kUser, kPassword)) {
    std::fprintf(stderr, "cannot create the database: %s\n", error.c_str());
    return 1;
  }
  Start empty, full;
  if (!StartProgram(self, folder, files, empty)) return 1;

  // The kind shown gets its rows through SQL, in one statement; the run's records go, so that
  // the files are new again.
  records::DatabaseConnection connection;
  if (!connection.Open(db, kUser, kPassword, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto filling = std::chrono::steady_clock::now();
  if (!Exec(connection, "DELETE FROM REPORT_NR58") ||
      !Exec(connection,
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(rows) +
                ") DO BEGIN INSERT INTO " + kShownTable +
                " (NUMBER, RECORD, DATEFORM, TIMEFORM, NAMEOPERA, OBJECT, DATA) VALUES (:I, "
                "MOD(:I, 1000), DATEADD(MOD(:I, 1500) DAY TO DATE '2020-01-01'), "
                "MOD(:I, 24) || ':' || MOD(:I, 60), 'Operator ' || MOD(:I, 17), "
                "'Object ' || MOD(:I, 331), 'r'); I = I + 1; END END"))
    return 1;
  connection.Close();
  std::printf("filled %d rows of %s through SQL in %.1f s\n", rows, kShownTable,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - filling).count());
  if (!StartProgram(self, folder, files, full)) return 1;

  auto line = [](const char* what, const Start& start) {
    std::printf("%s: start to first paint %.0f ms (target 1000 ms) %s; start-up run %.2f ms CPU "
                "a file; peak memory %.1f MB (target 300 MB) %s\n",
                what, start.ms, start.ms <= 1000 ? "OK" : "SLOW", start.cpuAFile, start.peakMb,
                start.peakMb <= 300 ? "OK" : "HIGH");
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
  return Run(argv[0], rows, files);
}
