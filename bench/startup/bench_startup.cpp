// Starts the program as it starts itself (its own start-up code and wiring, the built
// viewer library and NR58 decoder) on a database made from the shipped "Tables.cfg", in a
// fresh process each time, several times in each of these cases, in alternating order:
//  - another kind shown (the first, PROTOCOL_A), empty; and holding many rows;
//  - the kind the run stores into shown (REPORT_NR58), empty; holding many rows in its own
//    order (that of the shipped "Tables.cfg"); and holding them in an order no index gives
//    (sorted by OBJECT, as a click on its title saves it in "Tables.cfg").
// Each start imports the same NR58 files left in "SaveList.lst". It measures the time from
// the process's start to the first paint of the grid, the CPU time of the whole process from
// its launch to that paint and to the end of the start-up run, and the peak memory, and
// prints the median of each case's starts and the goals: a full kind within 1.3 times the
// empty one; in the order without an index, the CPU to the first paint above that of the
// kind's own order by at most 1.8 times the CPU of one sort of the kind's keys by the engine
// (SELECT NUMBER ... ORDER BY OBJECT, NUMBER, fetched to the end; its CPU measured here, the
// engine running in this process as in the program's), and the CPU to the run's end within
// 1.5 times that of the kind's own order plus two such sorts (the start's and the run's end).
//
//   bench_startup [rows [files [samples]]]   (default 1000000 rows, 100 files, 3 samples of
//                                             each case; the targets: 300 ms to the first
//                                             paint, 300 MB, 1.3, 1.8 and 1.5 times)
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
const char* kOtherTable = "PROTOCOL_A";  // the first kind, shown unless the run's is
const char* kRunTable = "REPORT_NR58";   // the kind the start-up run stores into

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
  double paintCpuMs = 0;  // CPU of the process from its launch to that paint
  double runCpuMs = 0;    // CPU of the process from its launch to the start-up run's end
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
    double paintMs = 0, cpuAtPaint = 0, cpuAtEnd = -1;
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
      cpuAtEnd = CpuSeconds();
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
  if (!own.painted || own.cpuAtEnd < 0) {
    std::fprintf(stderr, "the grid was never painted, or the start-up run did not end\n");
    return 1;
  }
  // The process's CPU counts from its launch (a fresh process: the fork's child).
  std::ofstream(folder + "result") << own.paintMs << ' ' << own.cpuAtPaint * 1000 << ' '
                                   << own.cpuAtEnd * 1000 << ' ' << PeakMemoryKb() / 1024.0
                                   << '\n';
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
         static_cast<bool>(result >> start.ms >> start.paintCpuMs >> start.runCpuMs >>
                           start.peakMb);
}

// The median of the samples' figures.
Start Median(std::vector<Start> samples) {
  auto middle = [&](double Start::*figure) {
    std::vector<double> values;
    for (const Start& s : samples) values.push_back(s.*figure);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {middle(&Start::ms), middle(&Start::paintCpuMs), middle(&Start::runCpuMs),
          middle(&Start::peakMb)};
}

// The position of a kind among the kinds of "Tables.cfg" (all of them are in the database),
// and its section's number; -1 when it is not there.
int KindPosition(const std::string& tablesFile, const std::string& table, int* section) {
  CfgLines head;
  CfgLoadSection(tablesFile, "Tables", &head);
  const int count = CfgGetInt(&head, "TablesCount");
  for (int k = 1; k <= count; ++k) {
    CfgLines kind;
    CfgLoadSection(tablesFile, "Tables\\Table" + std::to_string(k), &kind);
    if (CfgGetString(&kind, "TableName") != table) continue;
    if (section) *section = k;
    return k - 1;
  }
  return -1;
}

// The kind's saved sort order: one column, ascending, by its position among the kind's fields.
bool SaveSortByField(const std::string& tablesFile, int section, const std::string& field) {
  const std::string path = "Tables\\Table" + std::to_string(section);
  CfgLines kind;
  CfgLoadSection(tablesFile, path, &kind);
  int index = -1;
  for (int f = 1; f <= CfgGetInt(&kind, "FieldsCount") && index < 0; ++f) {
    CfgLines column;
    CfgLoadSection(tablesFile, path + "\\Field" + std::to_string(f), &column);
    if (CfgGetString(&column, "FieldName") == field) index = f - 1;
  }
  if (index < 0) return false;
  CfgLines sort;
  CfgAddSection(&sort, path + "\\Sortir");
  CfgAddInt(&sort, "Count", 1);
  const auto entry = static_cast<std::int32_t>(0x80000000u | std::uint32_t(index));
  CfgAddHex(&sort, "Sortir1", entry);
  if (!CfgSaveSection(tablesFile, path + "\\Sortir", &sort)) return false;
  CfgLines saved;
  CfgLoadSection(tablesFile, path + "\\Sortir", &saved);
  return CfgGetInt(&saved, "Count") == 1 && CfgGetInt(&saved, "Sortir1") == entry;
}

bool FillKind(records::DatabaseConnection& connection, const std::string& table, int rows) {
  connection.Begin();
  QSqlQuery q(connection.Db());
  q.prepare(QString::fromStdString(
      "EXECUTE BLOCK (LAST INTEGER = ?) AS DECLARE I INTEGER = 1; BEGIN WHILE "
      "(I <= LAST) DO BEGIN INSERT INTO " + table +
      " (NUMBER, RECORD, DATEFORM, TIMEFORM, NAMEOPERA, OBJECT, DATA) VALUES (:I, "
      "MOD(:I, 1000), DATEADD(MOD(:I, 1500) DAY TO DATE '2020-01-01'), "
      "MOD(:I, 24) || ':' || MOD(:I, 60), 'Operator ' || MOD(:I, 17), "
      "'Object ' || MOD(:I, 331), 'r'); I = I + 1; END END"));
  q.addBindValue(rows);
  if (!q.exec()) {
    std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
    return false;
  }
  q.finish();
  return connection.Commit();
}

// The CPU of the engine's sort of the kind's keys by OBJECT, read to the end, on a
// connection of its own.
double EngineSortCpuMs(const std::string& database, const std::string& table) {
  records::DatabaseConnection connection;
  std::string error;
  if (!connection.Open(database, kUser, kPassword, &error)) return -1;
  QSqlQuery q(connection.Db());
  q.setForwardOnly(true);
  const double before = CpuSeconds();
  if (!q.exec(QString::fromStdString("SELECT NUMBER FROM " + table + " ORDER BY OBJECT, NUMBER")))
    return -1;
  while (q.next()) q.value(0);
  return (CpuSeconds() - before) * 1000;
}

int Run(const char* self, int rows, int files, int samples) {
  int argc = 1;
  char name[] = "bench_startup";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  link_test::TrelvoFolder folder(std::string(KL_BENCH_DIST_DIR) + "/", true);
  std::filesystem::create_directory(folder.File("files"));
  const std::string tablesFile = folder.File("Tables.cfg");
  int runSection = 0;
  const int otherPosition = KindPosition(tablesFile, kOtherTable, nullptr);
  const int runPosition = KindPosition(tablesFile, kRunTable, &runSection);
  if (otherPosition < 0 || runPosition < 0) {
    std::fprintf(stderr, "the shipped Tables.cfg lacks %s or %s\n", kOtherTable, kRunTable);
    return 1;
  }
  std::string ownOrder;  // the shipped "Tables.cfg", the run's kind in its own order
  std::string byObject;  // the same, the run's kind sorted by OBJECT
  if (!platform::ReadFileBytes(tablesFile, ownOrder) ||
      !SaveSortByField(tablesFile, runSection, "OBJECT") ||
      !platform::ReadFileBytes(tablesFile, byObject) ||
      !platform::WriteFileAtomic(tablesFile, ownOrder)) {
    std::fprintf(stderr, "cannot write the sort order by OBJECT into %s\n", tablesFile.c_str());
    return 1;
  }
  // Two databases of the same schema: every kind empty in one; in the other the first kind
  // and the run's hold the rows.
  const char* kNames[] = {"Empty.gdb", "Full.gdb"};
  std::string error;
  for (const char* db : kNames)
    if (!records::CreateDatabaseFile(folder.File(db), kUser, kPassword, &error) ||
        !records::UpgradeDatabaseSchema(tablesFile, folder.File(db), kUser, kPassword)) {
      std::fprintf(stderr, "cannot create the database: %s\n", error.c_str());
      return 1;
    }
  records::DatabaseConnection connection;
  // The kinds get their rows through SQL, in one statement each, numbered 1 to rows.
  if (!connection.Open(folder.File(kNames[1]), kUser, kPassword, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto filling = std::chrono::steady_clock::now();
  if (!FillKind(connection, kOtherTable, rows) || !FillKind(connection, kRunTable, rows)) return 1;
  connection.Close();
  std::printf("filled %d rows of %s and of %s through SQL in %.1f s\n", rows, kOtherTable,
              kRunTable,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - filling).count());

  struct Case {
    std::string what;
    int database;        // in kNames
    int shown;           // the kind shown at the start
    const std::string* tables;
    std::vector<Start> taken;
  };
  const std::string many = std::to_string(rows) + " rows";
  std::vector<Case> cases = {
      {"another kind shown, empty", 0, otherPosition, &ownOrder, {}},
      {"another kind shown, " + many, 1, otherPosition, &ownOrder, {}},
      {"the run's kind shown, empty", 0, runPosition, &ownOrder, {}},
      {"the run's kind shown, " + many + ", its own order", 1, runPosition, &ownOrder, {}},
      {"the run's kind shown, " + many + ", by OBJECT", 1, runPosition, &byObject, {}},
  };
  // The samples go round the cases, each round in the other direction, so that each case
  // comes early as often as late.
  std::vector<double> sortCpu;
  for (int round = 0; round < samples; ++round)
    for (std::size_t k = 0; k < cases.size(); ++k) {
      Case& c = cases[round % 2 == 0 ? k : cases.size() - 1 - k];
      // The run's records of the sample before go, so that the files are new again.
      if (!connection.Open(folder.File(kNames[c.database]), kUser, kPassword, &error) ||
          !Exec(connection, std::string("DELETE FROM ") + kRunTable + " WHERE NUMBER > " +
                                std::to_string(rows)))
        return 1;
      connection.Close();
      platform::WriteFileAtomic(folder.File("Database.cfg"),
                                std::string("[Database]\n\"Path\"=\"") + kNames[c.database] +
                                    "\"\n\"User\"=\"" + kUser + "\"\n\"Password\"=\"" +
                                    kPassword + "\"\n");
      platform::WriteFileAtomic(tablesFile, *c.tables);
      CfgWriteLines(folder.File("Interface.cfg"),
                    {"[Interface]", "\"Width\"=\"1000\"", "\"Height\"=\"640\"", "\"Left\"=\"0\"",
                     "\"Top\"=\"0\"", "\"PeriodBackUp\"=\"0\"", "\"PeriodBackUpBegin\"=\"-1\"",
                     "\"Current\"=\"" + std::to_string(c.shown) + "\"", "\"CheckOpera\"=\"0\"",
                     ""});
      Start start;
      if (!StartProgram(self, folder, files, start)) return 1;
      c.taken.push_back(start);
    }
  for (int i = 0; i < samples; ++i)
    sortCpu.push_back(EngineSortCpuMs(folder.File(kNames[1]), kRunTable));
  std::sort(sortCpu.begin(), sortCpu.end());
  const double keysSortMs = sortCpu[sortCpu.size() / 2];

  std::vector<Start> median;
  for (const Case& c : cases) {
    median.push_back(Median(c.taken));
    const Start& m = median.back();
    std::printf("%s (median of %d): start to first paint %.0f ms (target 300 ms) %s; the "
                "process's CPU from its launch to the first paint %.0f ms, to the start-up "
                "run's end %.0f ms (%.2f ms a file after the paint); peak memory %.1f MB "
                "(target 300 MB) %s\n",
                c.what.c_str(), samples, m.ms, m.ms <= 300 ? "OK" : "SLOW", m.paintCpuMs,
                m.runCpuMs, (m.runCpuMs - m.paintCpuMs) / files, m.peakMb,
                m.peakMb <= 300 ? "OK" : "HIGH");
  }
  bool met = true;
  auto ratio = [&](const char* what, const Start& full, const Start& empty) {
    const double startRatio = full.ms / empty.ms, cpuRatio = full.runCpuMs / empty.runCpuMs;
    const bool ok = startRatio <= 1.3 && cpuRatio <= 1.3;
    met = met && ok;
    std::printf("ratio (%s): start %.2f, the process's CPU to the start-up run's end %.2f "
                "(target 1.30 or less) %s\n",
                what, startRatio, cpuRatio, ok ? "OK" : "SLOW");
  };
  ratio("another kind shown, full / empty", median[1], median[0]);
  ratio("the run's kind shown in its own order, full / empty", median[3], median[2]);
  std::printf("the engine's sort of the keys of %s by OBJECT: %.0f ms CPU (median of %d)\n",
              kRunTable, keysSortMs, samples);
  // Sorted by OBJECT against the kind's own order: the window shown after one sort of the
  // keys, the whole run after two (the start's and the run's end).
  const Start& own = median[3];
  const Start& sorted = median[4];
  const double paintExcess = (sorted.paintCpuMs - own.paintCpuMs) / keysSortMs;
  const bool paintOk = paintExcess <= 1.8;
  const double runGoal = 1.5 * (own.runCpuMs + 2 * keysSortMs);
  const bool runOk = sorted.runCpuMs <= runGoal;
  met = met && paintOk && runOk;
  std::printf("the run's kind shown by OBJECT: the process's CPU to the first paint %.0f ms "
              "against %.0f ms in its own order, %.2f sorts of the keys more (target 1.80 or "
              "less) %s\n",
              sorted.paintCpuMs, own.paintCpuMs, paintExcess, paintOk ? "OK" : "SLOW");
  std::printf("the run's kind shown by OBJECT: the process's CPU to the start-up run's end "
              "%.0f ms against %.0f ms in its own order plus two sorts of the keys: %.2f times "
              "(target 1.50 or less) %s\n",
              sorted.runCpuMs, own.runCpuMs,
              sorted.runCpuMs / (own.runCpuMs + 2 * keysSortMs), runOk ? "OK" : "SLOW");
  return met ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto processStart = std::chrono::steady_clock::now();
  if (argc == 4 && std::string(argv[1]) == "--measure")
    return Measure(argv[2], std::atoi(argv[3]), processStart);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int files = argc > 2 ? std::atoi(argv[2]) : 100;
  const int samples = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  return Run(argv[0], rows, files, samples);
}
