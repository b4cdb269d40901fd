// Fills a database made from the shipped "Tables.cfg" with rows of the first record kind,
// then starts the main window on it in a fresh process and measures the time from the
// process's start to the first paint of the grid, and the peak memory of that process.
//
//   bench_startup [rows]          (default 100000; the targets: 1 s and 300 MB)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/CfgFile.h"
#include "gui/Application.h"
#include "forms/FormMain.h"
#include "forms/GridModel.h"
#include "bench/PrintPrompts.h"
#include "gui/Prompts.h"
#include "forms/RecordGrid.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"

namespace {

const char* kUser = "SYSDBA";
const char* kPassword = "tulipgate";

long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int Fill(const std::string& folder, int rows) {
  int argc = 1;
  char name[] = "bench_startup";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  namespace fs = std::filesystem;
  fs::copy_file(std::string(KL_BENCH_DIST_DIR) + "/Tables.cfg", folder + "Tables.cfg",
                fs::copy_options::overwrite_existing);
  // No backup schedule and a fixed window size.
  CfgWriteLines(folder + "Interface.cfg",
                {"[Interface]", "\"Width\"=\"1000\"", "\"Height\"=\"640\"", "\"Left\"=\"0\"",
                 "\"Top\"=\"0\"", "\"PeriodBackUp\"=\"0\"", "\"PeriodBackUpBegin\"=\"-1\"",
                 "\"Current\"=\"0\"", "\"CheckOpera\"=\"0\"", ""});
  const std::string db = folder + "Ruvelo.gdb";
  std::string error;
  if (!records::CreateDatabaseFile(db, kUser, kPassword, &error) ||
      !records::UpgradeDatabaseSchema(folder + "Tables.cfg", db, kUser, kPassword)) {
    std::fprintf(stderr, "cannot create the database: %s\n", error.c_str());
    return 1;
  }
  records::DatabaseConnection connection;
  if (!connection.Open(db, kUser, kPassword, &error)) return 1;
  auto start = std::chrono::steady_clock::now();
  const QByteArray record(2048, 'r');
  const QString insert =
      "INSERT INTO PROTOCOL_A (NUMBER, RECORD, DATEFORM, TIMEFORM, NAMEOPERA, OBJECT, DATA) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)";
  for (int first = 1; first <= rows; first += 20000) {
  // A prepared statement belongs to its transaction: one per batch.
  connection.Begin();
  QSqlQuery q(connection.Db());
  q.prepare(insert);
  for (int i = first; i <= rows && i < first + 20000; ++i) {
    q.bindValue(0, i);
    q.bindValue(1, i % 1000);
    q.bindValue(2, QDate(2020, 1, 1).addDays(i % 1500));
    q.bindValue(3, QString("%1:%2").arg(i % 24).arg(i % 60));
    q.bindValue(4, QString("Operator %1").arg(i % 17));
    q.bindValue(5, QString("Object %1").arg(i % 331));
    q.bindValue(6, record);
    if (!q.exec()) {
      std::fprintf(stderr, "insert: %s\n", q.lastError().text().toUtf8().constData());
      return 1;
    }
  }
  q.finish();
  connection.Commit();
  }
  connection.Close();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("filled %d rows of PROTOCOL_A in %.1f s\n", rows, seconds);
  return 0;
}

// The measured start: everything from the process's start to the grid's first paint.
int Measure(const std::string& folder, std::chrono::steady_clock::time_point processStart) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "bench_startup";
  char* argv[] = {name, nullptr};
  gui::KLApplication app(argc, argv);
  platform::SetProgramFolderOverride(folder);
  gui::SetPrompts(std::make_unique<PrintPrompts>());
  forms::TFormMain window(std::make_unique<forms::MainDatabase>(folder + "Ruvelo.gdb"));

  struct FirstPaint : QObject {
    forms::RecordModel* model = nullptr;
    std::chrono::steady_clock::time_point at{};
    bool seen = false;
    int rows = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      // The first paint that shows rows of the grid.
      if (event->type() == QEvent::Paint && !seen && model->rowCount() > 0) {
        seen = true;
        rows = model->rowCount();
        QTimer::singleShot(0, [this] {
          at = std::chrono::steady_clock::now();
          QCoreApplication::quit();
        });
      }
      return false;
    }
  } paint;
  paint.model = window.DBGrid->Model();
  window.DBGrid->viewport()->installEventFilter(&paint);
  gui::Guarded([&] { window.FormCreate(); });
  window.show();
  QTimer::singleShot(30000, [] { QCoreApplication::quit(); });
  app.exec();
  if (!paint.seen) {
    std::printf("the grid was never painted\n");
    return 1;
  }
  double ms = std::chrono::duration<double, std::milli>(paint.at - processStart).count();
  long peakKb = PeakMemoryKb();
  const int rowsShown = paint.rows;
  std::printf("start to first paint: %.0f ms (target 1000 ms) %s\n", ms,
              ms <= 1000 ? "OK" : "SLOW");
  std::printf("peak memory: %.1f MB (target 300 MB) %s\n", peakKb / 1024.0,
              peakKb >= 0 && peakKb <= 300 * 1024 ? "OK" : "HIGH");
  std::printf("rows fetched for the first screen: %d; statement: %s\n", rowsShown,
              window.Grid().Sql().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto processStart = std::chrono::steady_clock::now();
  if (argc == 3 && std::string(argv[1]) == "--measure") return Measure(argv[2], processStart);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kl_bench_startup_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string path = folder.string() + "/";
  int result = Fill(path, rows);
  if (result == 0) {
    // A fresh process, as the program starts.
    pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", argv[0], "--measure", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    result = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  fs::remove_all(folder);
  return result;
}
