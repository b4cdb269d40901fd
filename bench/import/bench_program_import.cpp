// The program's own import of record files: the main window, shown with the NR58
// thickness reports chosen, takes the files of "SaveList.lst" as it does at its start,
// through the built Trelvo.so and Morvask.so, into a database made from the shipped
// "Tables.cfg", with the prescribed pause after each file (100 ms, which takes no processor
// time but lets the grid's refresh and the window's repaints come as often as in a real
// run). The same files go through the import path alone (the import session and the
// savers, without a window) into databases of their own, without the pause and with it.
// Prints the processor time a file costs in each (every thread of the process, the
// embedded database engine's included) and the program's against the import path's.
#include <QApplication>
#include <QComboBox>
#include <QSqlQuery>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/PrintPrompts.h"
#include "bench/import/BenchImport.h"
#include "config/CfgFile.h"
#include "forms/FormMain.h"
#include "forms/MainDatabase.h"
#include "forms/RecordGrid.h"
#include "forms/ViewerWiring.h"
#include "gui/Application.h"
#include "gui/Prompts.h"
#include "import/ImportSession.h"
#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/TrelvoFolder.h"

namespace {

const char kUser[] = "SYSDBA";
const char kPassword[] = "masterkey";
const char kKind[] = "Отчеты толщиномера NR58";

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool CreateDatabase(const link_test::TrelvoFolder& folder, const std::string& path) {
  std::string error;
  if (records::CreateDatabaseFile(path, kUser, kPassword, &error) &&
      records::UpgradeDatabaseSchema(folder.File("Tables.cfg"), path, kUser, kPassword))
    return true;
  std::fprintf(stderr, "database %s: %s\n", path.c_str(), error.c_str());
  return false;
}

int StoredRows(const std::string& path) {
  records::DatabaseConnection db;
  std::string error;
  if (!db.Open(path, kUser, kPassword, &error)) return -1;
  QSqlQuery q(db.Db());
  return q.exec("SELECT COUNT(*) FROM REPORT_NR58") && q.next() ? q.value(0).toInt() : -1;
}

// The processor seconds of the import path over the files, with the pause after each file
// when `pause` (as the program has it) or without; negative when the database did not open.
double ImportPathCpu(const link_test::TrelvoFolder& folder, const std::string& path,
                     std::vector<std::string> files, bool pause) {
  records::DatabaseConnection db;
  std::string error;
  if (!db.Open(path, kUser, kPassword, &error)) {
    std::fprintf(stderr, "database: %s\n", error.c_str());
    return -1;
  }
  records::FirebirdCatalog catalog(db);
  imports::ImportSessionState state;
  records::ViewerLinkHooks hooks;
  link_test::LinkParts parts(state.Answers, db, catalog, folder.Entry(), hooks);
  LoadTablesConfig(folder.File("Tables.cfg"), parts.grid.typesList, catalog);
  imports::ImportSession session(parts.commands, db, state, hooks);
  if (!pause) session.BatchPause = std::chrono::milliseconds(0);
  const double start = CpuSeconds();
  session.ImportFileList(files);
  return CpuSeconds() - start;
}

// The processor seconds of the program's run over "SaveList.lst"; negative when the run
// did not end in time.
double ProgramCpu(const link_test::TrelvoFolder& folder, const std::string& path) {
  forms::ViewerLibrary library{folder.Entry(), {}, folder.TakingEntry()};
  std::unique_ptr<forms::MainViewerLink> link;
  forms::MainServices services;
  forms::AddViewerServices(services, link, library);
  double cpu = -1;
  // The run itself: the list as the shown window takes it, with the pause after each file.
  services.ImportSaveList = [&cpu, run = services.ImportSaveList] {
    const double start = CpuSeconds();
    run();
    cpu = CpuSeconds() - start;
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  };
  auto window = std::make_unique<forms::TFormMain>(std::make_unique<forms::MainDatabase>(path),
                                                   std::move(services));
  link = std::make_unique<forms::MainViewerLink>(*window, library.Init);
  gui::Guarded([&] { window->FormCreate(); });
  window->show();
  window->CBType->setCurrentIndex(window->CBType->findText(kKind));
  window->CBTypeChange();
  QTimer::singleShot(600000, [] { QCoreApplication::quit(); });
  QApplication::exec();
  window->close();
  link.reset();
  window.reset();
  return cpu;
}

}  // namespace

int RunProgramCase() {
  std::printf("The program's own import of %d NR58 files through SaveList.lst, with the pause "
              "after each file\n",
              kFiles);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "bench_import";
  char* argv[] = {name, nullptr};
  gui::KLApplication app(argc, argv);
  gui::SetPrompts(std::make_unique<PrintPrompts>());
  gui::RouteMessagesToPrompts();
  link_test::TrelvoFolder folder(std::string(KL_BENCH_DIST_DIR) + "/", true);
  // No backup at the start.
  CfgWriteLines(folder.File("Interface.cfg"),
                {"[Interface]", "\"PeriodBackUp\"=\"0\"", "\"PeriodBackUpBegin\"=\"-1\"", ""});

  std::filesystem::create_directory(folder.File("files"));
  std::vector<std::string> files;
  std::string list;
  for (int i = 0; i < kFiles; ++i) {
    files.push_back(folder.File("files/1050" + std::to_string(1000 + i)));
    platform::WriteFileAtomic(files.back(), NR58File(i));
    list += files.back() + "\r\n";
  }
  const std::string pathDb = folder.File("path.gdb"), pausedDb = folder.File("paused.gdb"),
                    programDb = folder.File("program.gdb");
  if (!CreateDatabase(folder, pathDb) || !CreateDatabase(folder, pausedDb) ||
      !CreateDatabase(folder, programDb))
    return 1;

  const double pathCpu = ImportPathCpu(folder, pathDb, files, false);
  const double pausedCpu = ImportPathCpu(folder, pausedDb, files, true);
  platform::WriteFileAtomic(folder.File("SaveList.lst"), list);
  const double programCpu = ProgramCpu(folder, programDb);
  const int pathRows = StoredRows(pathDb), pausedRows = StoredRows(pausedDb),
            programRows = StoredRows(programDb);
  if (pathRows != kFiles || pausedRows != kFiles || programRows != kFiles || programCpu < 0) {
    std::fprintf(stderr, "stored %d and %d (import path) and %d (program) of %d records\n",
                 pathRows, pausedRows, programRows, kFiles);
    return 1;
  }
  auto perFile = [](double seconds) { return seconds * 1000 / kFiles; };
  std::printf("processor time a file, import path without the pause: %.2f ms\n", perFile(pathCpu));
  std::printf("processor time a file, import path with the pause:    %.2f ms\n",
              perFile(pausedCpu));
  std::printf("processor time a file, program (with the pause):      %.2f ms\n",
              perFile(programCpu));
  std::printf("ratio (program / import path without the pause):      %.2f\n",
              programCpu / pathCpu);
  std::printf("ratio (program / import path with the pause):         %.2f (target 1.50 or less)\n",
              programCpu / pausedCpu);
  return 0;
}
