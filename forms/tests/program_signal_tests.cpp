// The built program, started as the operator starts it (its own main(), a program folder
// of the test's with the built viewer library and NR58 decoder, a runtime folder and a
// home of its own), ended by a shutdown signal sent to the process: idle, and during an
// import run of "SaveList.lst", and while the engine sorts its grid; and by the close box of
// its window during such a run; and such a run ended at its duplicate question.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "config/TablesConfig.h"
#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/TextCodec.h"
#include "records/Database.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/QtApp.h"
#include "testsupport/RunningProgram.h"
#include "testsupport/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A sound close takes well under a second when idle, and a signal during a run finishes the
// record in hand first; a hang lasts for ever. A loaded machine gets a minute.
constexpr auto kEndWithin = std::chrono::seconds(60);

std::size_t ListedFiles(const std::string& list) {
  CfgLines lines;
  if (!CfgReadLines(list, lines)) return std::size_t(-1);
  std::size_t count = 0;
  for (const std::string& line : lines) count += !line.empty();
  return count;
}

// Writes the NR58 report with that number into the folder's "records/" under the name (its
// number when empty); its path. soundSpeed changes bytes that none of its columns shows.
std::string WriteReport(const std::string& folder, std::uint32_t number,
                        const std::string& name = "",
                        float soundSpeed = ReportSpec{}.soundSpeed) {
  ReportSpec report;
  report.recordNumber = number;
  report.soundSpeed = soundSpeed;
  const std::string file = folder + "records/" + (name.empty() ? std::to_string(number) : name);
  EXPECT_TRUE(platform::WriteFileAtomic(file, NR58Record(report)));
  return file;
}

// Writes count NR58 record files, each a record of its own, and lists them in
// "SaveList.lst" as a crash or a second start leaves them.
void ListRecordFiles(const std::string& folder, int count) {
  CfgLines list;
  for (int i = 0; i < count; ++i) list.push_back(WriteReport(folder, std::uint32_t(1000 + i)));
  ASSERT_TRUE(CfgWriteLines(folder + "SaveList.lst", list));
}

// The "DATA" of every stored NR58 report, by number.
std::vector<std::string> StoredReportBytes(const std::string& folder) {
  records::DatabaseConnection connection;
  std::string error;
  EXPECT_TRUE(connection.Open(folder + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate", &error)) << error;
  QSqlQuery rows(connection.Db());
  std::vector<std::string> bytes;
  if (!rows.exec("SELECT DATA FROM REPORT_NR58 ORDER BY NUMBER")) return {"query failed"};
  while (rows.next()) bytes.push_back(rows.value(0).toByteArray().toStdString());
  return bytes;
}

int StoredReports(const std::string& folder) {
  records::DatabaseConnection connection;
  std::string error;
  EXPECT_TRUE(connection.Open(folder + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate", &error)) << error;
  QSqlQuery count(connection.Db());
  if (!count.exec("SELECT COUNT(*) FROM REPORT_NR58") || !count.next()) return -1;
  return count.value(0).toInt();
}

// Waits until done says so while the program runs, until `until` at most: whether it did.
bool WhileRunning(RunningProgram& program, Clock::time_point until,
                  const std::function<bool()>& done) {
  while (!done()) {
    if (Clock::now() >= until || !program.Running()) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits (a minute at most: the first start of a loaded machine is slow) until the child
// stands at its step and has written "ready" into the folder.
bool ReadyBy(RunningProgram& program, const std::string& folder, Clock::time_point until) {
  return WhileRunning(program, until, [&] { return platform::FileExists(folder + "ready"); });
}

// Waits (a minute at most) until the list holds at most `left` files; false when the
// program ended first or never got there.
bool WaitForList(RunningProgram& program, const std::string& list, std::size_t left) {
  return WhileRunning(program, Clock::now() + std::chrono::seconds(60),
                      [&] { return ListedFiles(list) <= left; });
}

void ExpectNormalEnd(RunningProgram& program, const std::string& folder) {
  const std::optional<int> status = program.WaitForEnd(kEndWithin);
  ASSERT_TRUE(status.has_value()) << "the program did not end within a minute";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  std::vector<std::string> ui;
  CfgLoadSection(folder + "Interface.cfg", "Interface", &ui);
  EXPECT_GT(CfgGetInt(&ui, "Width"), 0) << "the window's layout written on closing";
}

// The program started on a new program folder whose list names report 1000: once the run
// has stored it and emptied the list, the window waits for the operator, and the signal
// ends the program.
void StoreOneReportAndEnd(const std::string& folder, int signal) {
  CopyProgramFolder(folder);
  std::filesystem::create_directories(folder + "records");
  ListRecordFiles(folder, 1);
  RunningProgram program(folder);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitForList(program, folder + "SaveList.lst", 0)) << "the window did not open";
  program.Signal(signal);
  ExpectNormalEnd(program, folder);
}

// Idle: the one file of the list stored and the list emptied, the window waits for the
// operator. Each signal ends the program the normal way: its layout written, the database
// closed and sound.
TEST(ProgramSignals, TermIntAndHupEndTheIdleProgramTheNormalWay) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(StoreOneReportAndEnd(dir.Path(), signal));
    EXPECT_EQ(StoredReports(dir.Path()), 1);
  }
}

// A signal during the import of a long "SaveList.lst" cancels the run as its Cancel
// button does: the record in hand is stored whole or not at all, every file not stored
// stays in the list for the next start, and the program ends.
TEST(ProgramSignals, ASignalDuringAnImportRunEndsItAndKeepsTheRestListed) {
  constexpr int kFiles = 400;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    std::filesystem::create_directories(folder + "records");
    ListRecordFiles(folder, kFiles);
    RunningProgram program(folder);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForList(program, folder + "SaveList.lst", kFiles - 3))
        << "the import did not start";
    program.Signal(signal);
    ExpectNormalEnd(program, folder);
    const std::size_t left = ListedFiles(folder + "SaveList.lst");
    const int stored = StoredReports(folder);
    EXPECT_GT(left, 0u) << "the run went on to its end";
    EXPECT_GE(stored, 3);
    EXPECT_EQ(std::size_t(stored) + left, std::size_t(kFiles))
        << "each file stored or listed, once";
  }
}

std::string FileText(const std::string& path) {
  std::string text;
  platform::ReadFileBytes(path, text);
  return text;
}

// Waits (a minute at most) until the file holds the text; false when the program ended
// first or it never came.
bool WaitForText(RunningProgram& program, const std::string& file, const std::string& text) {
  return WhileRunning(program, Clock::now() + std::chrono::seconds(60),
                      [&] { return FileText(file).find(text) != std::string::npos; });
}

// The close box of the main window clicked during the import of a long "SaveList.lst" (the
// window system's close, which Alt+F4 gives too), with no other window and with a record
// viewer opened with F4 during the run, ends the run as a shutdown signal does: the window
// stays until the record in hand is stored, no statement meets a closed database, no box is
// shown, and the program ends. A second start meanwhile does not hand over to the closing
// program: it waits for its end and shows its own window, whose run takes the rest of the
// list. Every file is stored once.
TEST(ProgramSignals, TheCloseBoxDuringAnImportRunEndsItAndASecondStartShowsItsWindow) {
  constexpr int kFiles = 60;
  for (const std::string key : {"", "F4"}) {
    SCOPED_TRACE("key before the close: " + key);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    // The grid shows the NR58 reports the run stores: F4 opens the current one.
    ASSERT_TRUE(CfgWriteLines(folder + "Interface.cfg",
                              {"[Interface]", "\"PeriodBackUp\"=\"0\"",
                               "\"PeriodBackUpBegin\"=\"-1\"", "\"Current\"=\"11\"", ""}));
    std::filesystem::create_directories(folder + "records");
    ListRecordFiles(folder, kFiles);
    // One user: both starts share the runtime folder of the single-instance lock.
    TempDir runtime;
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    auto witnessed = [&](const std::string& name) {
      RunningProgram::Options options;
      options.environment = {"XDG_RUNTIME_DIR=" + runtime.Path(),
                             "QT_PLUGIN_PATH=" KL_TEST_BINARY_DIR "/witness",
                             "QT_STYLE_OVERRIDE=klboxwitness",
                             "KL_BOX_WITNESS=" + folder + name + ".witness",
                             "KL_CLOSE_WINDOW=" + folder + name + ".close"};
      options.output = folder + name + ".out";
      return options;
    };
    RunningProgram first({folder + "KorvanLodex"}, witnessed("first"));
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForList(first, folder + "SaveList.lst", kFiles - 3))
        << "the import did not start";
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "first.close", key));
    ASSERT_TRUE(WaitForText(first, folder + "first.witness", "close FormMain"))
        << FileText(folder + "first.witness");
    if (!key.empty()) {
      EXPECT_NE(FileText(folder + "first.witness").find("window FormView"), std::string::npos)
          << FileText(folder + "first.witness");
    }

    RunningProgram second({folder + "KorvanLodex"}, witnessed("second"));
    ASSERT_TRUE(second.Started());
    ExpectNormalEnd(first, folder);
    const std::string said = FileText(folder + "first.out");
    EXPECT_EQ(said.find("database not open"), std::string::npos) << said;
    EXPECT_EQ(FileText(folder + "first.witness").find("box\n"), std::string::npos)
        << FileText(folder + "first.witness");

    ASSERT_TRUE(WaitForText(second, folder + "second.witness", "window FormMain"))
        << "the second start showed no window";
    // The files the first run left listed are the second start's run.
    ASSERT_TRUE(WaitForText(second, folder + "second.witness", "window FormProgress"))
        << "the first run went on to its end";
    ASSERT_TRUE(WaitForList(second, folder + "SaveList.lst", 0))
        << FileText(folder + "second.out");
    second.Signal(SIGTERM);
    ExpectNormalEnd(second, folder);
    EXPECT_EQ(StoredReports(folder), kFiles) << "each file stored once";
    EXPECT_EQ(FileText(folder + "second.witness").find("box\n"), std::string::npos)
        << FileText(folder + "second.witness");
  }
}

// A changed copy of a stored report, listed in "SaveList.lst" ahead of two new ones, asks
// the duplicate question at the start's run. Every way the run ends there without the
// operator deciding about the record (a shutdown signal, the question's close box, Escape)
// stores nothing and leaves the copy and the files after it listed, the stored row as it
// was; "Отмена" stores nothing either, takes the copy off the list and leaves the files
// after it for the next start, which stores them; "Нет" stores it as a new record and the
// run stores the rest, emptying the list.
TEST(ProgramSignals, ARunEndedAtTheDuplicateQuestionKeepsItsFilesListed) {
  // A database that holds report 1000, stored by a start of its own.
  TempDir first;
  const std::string base = first.Path();
  ASSERT_NO_FATAL_FAILURE(StoreOneReportAndEnd(base, SIGTERM));
  const std::vector<std::string> original = StoredReportBytes(base);
  ASSERT_EQ(original.size(), 1u);

  const struct {
    const char* what;
    int signal;          // sent once the question shows, or 0
    const char* answer;  // else: the question's close box, a key or the button clicked
    bool stored;         // the copy stored as a new record
    bool discarded;      // the copy given up: off the list, unstored
  } cases[] = {
      {"SIGTERM", SIGTERM, "", false, false},
      {"SIGHUP", SIGHUP, "", false, false},
      {"the question's close box", 0, "close", false, false},
      {"Escape", 0, "Escape", false, false},
      {"Отмена", 0, "ButtonCancel", false, true},
      {"Нет", 0, "ButtonNo", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    std::filesystem::copy_file(base + "Db/Ruvelo.gdb", folder + "Db/Ruvelo.gdb",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(folder + "records");
    const CfgLines listed = {WriteReport(folder, 1000, "changed", 5900.0f),
                             WriteReport(folder, 1001), WriteReport(folder, 1002)};
    ASSERT_TRUE(CfgWriteLines(folder + "SaveList.lst", listed));
    RunningProgram::Options options;
    options.environment = {"QT_PLUGIN_PATH=" KL_TEST_BINARY_DIR "/witness",
                           "QT_STYLE_OVERRIDE=klboxwitness",
                           "KL_BOX_WITNESS=" + folder + "witness"};
    if (c.signal == 0) options.environment.push_back(std::string("KL_ANSWER_QUESTION=") + c.answer);
    options.output = folder + "out";
    RunningProgram program({folder + "KorvanLodex"}, options);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForText(program, folder + "witness",
                            c.signal ? "window FormMessage" : "answered"))
        << "the question did not come\n" << FileText(folder + "witness") << FileText(folder + "out");
    if (c.stored) {
      ASSERT_TRUE(WaitForList(program, folder + "SaveList.lst", 0)) << FileText(folder + "out");
    }
    program.Signal(c.signal ? c.signal : SIGTERM);
    ExpectNormalEnd(program, folder);
    CfgLines left;
    ASSERT_TRUE(CfgReadLines(folder + "SaveList.lst", left));
    // The row stored first keeps its bytes.
    std::vector<std::string> expected = original;
    if (c.stored) {
      for (const std::string& file : listed) expected.push_back(FileText(file));
      EXPECT_EQ(ListedFiles(folder + "SaveList.lst"), 0u);
    } else if (c.discarded) {
      EXPECT_EQ(left, CfgLines(listed.begin() + 1, listed.end()));
    } else {
      EXPECT_EQ(left, listed);
    }
    EXPECT_EQ(StoredReportBytes(folder), expected);
    if (!c.discarded) continue;
    // The next start stores the files after the copy given up, and asks nothing.
    RunningProgram next({folder + "KorvanLodex"}, options);
    ASSERT_TRUE(next.Started());
    EXPECT_TRUE(WaitForList(next, folder + "SaveList.lst", 0)) << FileText(folder + "out");
    next.Signal(SIGTERM);
    ExpectNormalEnd(next, folder);
    for (std::size_t i = 1; i < listed.size(); ++i) expected.push_back(FileText(listed[i]));
    EXPECT_EQ(StoredReportBytes(folder), expected);
  }
}

// A file the start's run refuses (an empty one) ahead of a changed copy of a stored report,
// whose duplicate question a shutdown signal ends: the run's summary goes unread, so the
// refused file stays listed with the files after it; the next start's run tells why in its
// summary, and then the file leaves the list.
TEST(ProgramSignals, AFileRefusedInARunASignalEndsIsToldAtTheNextStart) {
  TempDir first;
  const std::string base = first.Path();
  ASSERT_NO_FATAL_FAILURE(StoreOneReportAndEnd(base, SIGTERM));
  TempDir dir;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  std::filesystem::copy_file(base + "Db/Ruvelo.gdb", folder + "Db/Ruvelo.gdb",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::create_directories(folder + "records");
  const std::string refused = folder + "records/empty";
  ASSERT_TRUE(platform::WriteFileAtomic(refused, ""));
  const CfgLines listed = {WriteReport(folder, 1001), refused,
                           WriteReport(folder, 1000, "changed", 5900.0f), WriteReport(folder, 1002)};
  ASSERT_TRUE(CfgWriteLines(folder + "SaveList.lst", listed));
  const auto witnessed = [&](const std::string& name, const std::string& answer) {
    RunningProgram::Options options;
    options.environment = {"QT_PLUGIN_PATH=" KL_TEST_BINARY_DIR "/witness",
                           "QT_STYLE_OVERRIDE=klboxwitness",
                           "KL_BOX_WITNESS=" + folder + name + ".witness"};
    if (!answer.empty()) options.environment.push_back("KL_ANSWER_QUESTION=" + answer);
    options.output = folder + name + ".out";
    return options;
  };
  {
    RunningProgram program({folder + "KorvanLodex"}, witnessed("first", ""));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForText(program, folder + "first.witness", "window FormMessage"))
        << "the question did not come\n" << FileText(folder + "first.out");
    program.Signal(SIGTERM);
    ExpectNormalEnd(program, folder);
  }
  CfgLines left;
  ASSERT_TRUE(CfgReadLines(folder + "SaveList.lst", left));
  EXPECT_EQ(left, CfgLines(listed.begin() + 1, listed.end()));
  // The next start: "Нет" stores the copy as a new record, and the summary names the file.
  RunningProgram next({folder + "KorvanLodex"}, witnessed("next", "ButtonNo"));
  ASSERT_TRUE(next.Started());
  // The file leaves the list once the summary has told it.
  EXPECT_TRUE(WaitForList(next, folder + "SaveList.lst", 0)) << FileText(folder + "next.out");
  EXPECT_NE(FileText(folder + "next.witness").find(refused + " - файл пуст"), std::string::npos)
      << FileText(folder + "next.witness") << FileText(folder + "next.out");
  next.Signal(SIGTERM);
  ExpectNormalEnd(next, folder);
  EXPECT_EQ(StoredReports(folder), 4);
}

// The same in the import window: its files page opened with its key, every record file
// selected and "Принять" clicked (the program's start in a child with the viewer library).
// A signal during the run cancels it as its Cancel button does, the window closes and the
// program ends; the records stored so far stay, the rest is not taken.
TEST(ProgramSignals, ASignalDuringARunOfTheImportWindowEndsIt) {
  constexpr int kFiles = 400;
  TempDir dir;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  std::filesystem::create_directories(folder + "records");
  ListRecordFiles(folder, kFiles);
  std::filesystem::remove(folder + "SaveList.lst");
  RunningProgram program({std::string(KL_TEST_BINARY_DIR) + "/main_signal_child", folder,
                          "import", folder + "records"},
                         true);
  ASSERT_TRUE(program.Started());
  const auto end = Clock::now() + std::chrono::seconds(60);
  ASSERT_TRUE(ReadyBy(program, folder, end)) << "the run did not start";
  program.Signal(SIGTERM);
  ExpectNormalEnd(program, folder);
  const int stored = StoredReports(folder);
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, kFiles) << "the run went on to its end";
}

// The CPU time the process has taken, in seconds; -1 when it cannot be read.
double CpuSeconds(pid_t pid) {
  std::string stat;
  platform::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat", stat);
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos) return -1;
  // After the name: the state, then 10 fields up to utime and stime, in clock ticks.
  std::istringstream fields(stat.substr(name + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1;
  return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

// The program folder's first kind (PROTOCOL_A, shown at the start) holding `rows` records
// whose column NUMBEROBJ the engine computes: the record's number while the table SLOWNESS
// holds 0, and for the older half of the records a count over a join of the catalog with
// itself, a good part of a second a record, once it holds 1. An order by it is no index's,
// and its sort lasts as long as that of a very large kind, minutes; so does a pass over the
// rows of the kind's own order, newest first, once it reaches the older half. The kind's
// saved order is by that column or its own.
void SlowSortKind(const std::string& folder, int rows, bool slow, bool sortedByIt) {
  CopyProgramFolder(folder);
  {
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(folder + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate", &error)) << error;
    for (const std::string& sql :
         {std::string("CREATE TABLE SLOWNESS (SLOW INTEGER)"),
          "INSERT INTO SLOWNESS VALUES (" + std::string(slow ? "1" : "0") + ")",
          std::string("ALTER TABLE PROTOCOL_A DROP NUMBEROBJ"),
          "ALTER TABLE PROTOCOL_A ADD NUMBEROBJ COMPUTED BY (IIF((SELECT SLOW FROM "
          "SLOWNESS) = 0 OR NUMBER > " + std::to_string(rows / 2) + ", NUMBER, (SELECT COUNT(*) "
          "FROM RDB$RELATION_FIELDS A, RDB$RELATION_FIELDS B WHERE A.RDB$FIELD_POSITION + "
          "B.RDB$FIELD_POSITION <> NUMBER)))",
          "EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= " + std::to_string(rows) +
              ") DO BEGIN INSERT INTO PROTOCOL_A (NUMBER, RECORD) VALUES (:N, :N); "
              "N = N + 1; END END"}) {
      QSqlQuery q(db.Db());
      ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << sql << ": "
                                                       << q.lastError().text().toStdString();
    }
    db.Close();
  }
  if (!sortedByIt) return;
  TSortir byIt;
  byIt.FieldName = "NUMBEROBJ";
  byIt.Title = "Номер объекта";
  byIt.FieldIndex = 10;
  byIt.Ascending = true;
  ASSERT_TRUE(SaveSortOrder(folder + "Tables.cfg", {byIt}, 1, false));
}

// A signal while the engine sorts the grid's keys, in an order no index gives, ends the
// program the normal way, without waiting for the sort: at the start (the order saved), at
// F5 and at a click on a column's title; so does one during Ctrl+T's export of every row,
// which writes no file then, and one while the global search window fills its union table.
// Each step lasts minutes; the signal comes once the program has spent a second in it.
TEST(ProgramSignals, ASignalDuringASortOrAnExportOfTheGridEndsTheProgram) {
  constexpr int kRows = 1000;
  const struct {
    const char* step;  // of main_signal_child
    bool slowFromStart, sortedByIt;
  } steps[] = {{"start", true, true},
               {"F5", false, true},
               {"title:NUMBEROBJ", false, false},
               {"export", true, false},
               {"global", true, false}};
  for (const auto& c : steps) {
    SCOPED_TRACE(c.step);
    TempDir dir;
    const std::string folder = dir.Path();
    ASSERT_NO_FATAL_FAILURE(SlowSortKind(folder, kRows, c.slowFromStart, c.sortedByIt));
    // The sort turns slow just before the step.
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "before.sql", "UPDATE SLOWNESS SET SLOW = 1\n"));
    RunningProgram program(
        {std::string(KL_TEST_BINARY_DIR) + "/main_signal_child", folder, c.step}, true);
    ASSERT_TRUE(program.Started());
    const auto end = Clock::now() + std::chrono::seconds(60);
    ASSERT_TRUE(ReadyBy(program, folder, end)) << "the step did not come";
    const double from = CpuSeconds(program.Pid());
    WhileRunning(program, end + std::chrono::seconds(60),
                 [&] { return CpuSeconds(program.Pid()) >= from + 1; });
    ASSERT_TRUE(program.Running()) << "the step ended by itself";
    program.Signal(SIGTERM);
    ExpectNormalEnd(program, folder);
    EXPECT_FALSE(platform::FileExists(folder + "export.txt"));
  }
}

// A full disk at a close that has settings to save (a limit of the file size, which holds
// for root too): the box that tells of the file not written stands when a shutdown signal
// comes (a logout, a system shutdown), and the program ends at once, the box closed and
// its text on standard error, as the reason of a close that a signal asked for goes there.
// So for the main window's close box after a click on a column's title, whichever of the
// three signals comes; for a signal while the global search window is open, whose close
// then cannot write "GlobalTable.cfg"; and for the box of that window's own close box. The
// program ends within seconds; a loaded machine gets half a minute, where the program
// before waited for an answer for ever.
// What a program started with `Path()` as its output writes to its standard output and
// error, taken through a FIFO: a pipe, as a desktop session's journal takes it, which no
// limit of the file size closes.
class PipedOutput {
 public:
  explicit PipedOutput(std::string path) : path_(std::move(path)) {
    // Open for reading and writing: neither this open nor the program's waits for the other.
    if (::mkfifo(path_.c_str(), 0600) == 0)
      fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) reader_ = std::thread([this] {
      while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        ::poll(&ready, 1, 20);
        Drain();
      }
    });
  }
  ~PipedOutput() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  PipedOutput(const PipedOutput&) = delete;
  PipedOutput& operator=(const PipedOutput&) = delete;
  const std::string& Path() const { return path_; }
  // All written so far.
  std::string Text() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  void Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    char buffer[4096];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      text_.append(buffer, static_cast<std::size_t>(n));
  }

  std::string path_;
  int fd_ = -1;
  std::mutex mutex_;
  std::string text_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

TEST(ProgramSignals, ASignalAtTheBoxOfSettingsNotSavedEndsTheProgramAndSaysWhy) {
  const struct {
    const char* step;  // of main_signal_child
    int signal;
    const char* file;  // not written
  } cases[] = {{"close", SIGTERM, "Tables.cfg"},
               {"close", SIGINT, "Tables.cfg"},
               {"close", SIGHUP, "Tables.cfg"},
               {"global-open", SIGTERM, "GlobalTable.cfg"},
               {"global-close", SIGTERM, "GlobalTable.cfg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + ", signal " + std::to_string(c.signal));
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    PipedOutput said(folder + "said");
    RunningProgram::Options options;
    options.engineLocks = true;
    options.output = said.Path();
    RunningProgram program(
        {std::string(KL_TEST_BINARY_DIR) + "/main_signal_child", folder, c.step}, options);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(ReadyBy(program, folder, Clock::now() + std::chrono::seconds(60)))
        << "the step did not come: " << said.Text();
    const auto signalled = Clock::now();
    program.Signal(c.signal);
    const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(30));
    if (!status) {
      ADD_FAILURE() << "the program did not end: " << said.Text();
      continue;
    }
    std::fprintf(stderr, "ended %.0f ms after the signal\n",
                 std::chrono::duration<double, std::milli>(Clock::now() - signalled).count());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string text = said.Text();
    EXPECT_NE(text.find("Настройки программы не сохранены\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Не удалось записать файл " + folder + c.file + ": " +
                        std::strerror(EFBIG) + "\n"),
              std::string::npos)
        << text;
  }
}

// The column sections of the folder's "GlobalTable.cfg": the lines from the first on.
CfgLines GlobalColumnSections(const std::string& folder) {
  CfgLines lines;
  if (!CfgReadLines(folder + "GlobalTable.cfg", lines)) return {"no GlobalTable.cfg"};
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("[Table/Field", 0) == 0;
  });
  return CfgLines(first, lines.end());
}

// The search window over every kind, opened on the program folder as shipped and closed by
// the signal that ends the program, five times: from the second closing on, the columns'
// places, widths and shown flags are those it was opened with. As shipped (the first kind),
// with every kind chosen, and after the first column shown was dragged onto the third.
TEST(ProgramSignals, TheGlobalSearchColumnsStayOverRestartsOfTheProgramAsShipped) {
  const struct {
    const char* name;
    bool everyKind;
    const char* firstStep;  // of main_signal_child
  } cases[] = {{"as shipped", false, "global-shown"},
               {"every kind chosen", true, "global-shown"},
               {"a column dragged", false, "global-drag"}};
  CfgLines shipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    if (c.everyKind) {
      std::string kinds = "0";
      for (int n = 1; n < 64; ++n) kinds += ", " + std::to_string(n);
      ASSERT_TRUE(CfgWriteLines(folder + "GlobalTable.cfg",
                                {"[GlobalTable]", "\"SelectedTypes\"=\"" + kinds + "\""}));
    }
    std::vector<CfgLines> closed;
    for (int start = 1; start <= 5; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      std::filesystem::remove(folder + "ready");
      RunningProgram program({std::string(KL_TEST_BINARY_DIR) + "/main_signal_child", folder,
                              start == 1 ? c.firstStep : "global-shown"},
                             true);
      ASSERT_TRUE(program.Started());
      ASSERT_TRUE(ReadyBy(program, folder, Clock::now() + std::chrono::seconds(60)))
          << "the window was not opened";
      program.Signal(SIGTERM);
      ASSERT_NO_FATAL_FAILURE(ExpectNormalEnd(program, folder));
      closed.push_back(GlobalColumnSections(folder));
      ASSERT_GT(closed.back().size(), 10u) << "no column sections written";
    }
    for (std::size_t n = 2; n < closed.size(); ++n)
      EXPECT_EQ(closed[1], closed[n]) << "closing " << n + 1 << " against the second";
    if (!c.everyKind && std::string(c.firstStep) == "global-shown") shipped = closed[1];
    if (std::string(c.firstStep) == "global-drag")
      EXPECT_NE(shipped, closed[0]) << "the drag moved no column";
  }
}

// The names the folder holds itself.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename());
  return names;
}

// The most bytes a file of the folder itself (not of a folder in it) holds that the process
// has open for writing, named or not; -1 while it has none open.
long long BytesBeingWritten(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  long long most = -1;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    char target[4096];
    const ssize_t n = ::readlink(fd.path().c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string file(target, static_cast<std::size_t>(n));
    if (file.compare(0, folder.size(), folder) != 0 ||
        file.find('/', folder.size()) != std::string::npos)
      continue;
    std::string info;
    platform::ReadFileBytes("/proc/" + std::to_string(pid) + "/fdinfo/" +
                                fd.path().filename().string(), info);
    const std::size_t flags = info.find("flags:");
    if (flags == std::string::npos ||
        (std::strtoul(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE) == O_RDONLY)
      continue;
    struct stat st {};
    if (::stat(fd.path().c_str(), &st) == 0) most = std::max<long long>(most, st.st_size);
  }
  return most;
}

// Ctrl+T's export of every row killed with SIGKILL while it writes its file, a part of the
// rows written and the rest slow to come: the folder holds what it held before, no file of
// the export's, whole or not.
TEST(ProgramSignals, AnExportKilledWhileItWritesLeavesNothingInTheFolder) {
  // The newer half of the rows comes at once, more than a part of the file.
  constexpr int kRows = 10000;
  TempDir dir;
  const std::string folder = dir.Path();
  ASSERT_NO_FATAL_FAILURE(SlowSortKind(folder, kRows, true, false));
  ASSERT_TRUE(platform::WriteFileAtomic(folder + "before.sql", "UPDATE SLOWNESS SET SLOW = 1\n"));
  RunningProgram program(
      {std::string(KL_TEST_BINARY_DIR) + "/main_signal_child", folder, "export"}, true);
  ASSERT_TRUE(program.Started());
  const auto end = Clock::now() + std::chrono::seconds(60);
  ASSERT_TRUE(ReadyBy(program, folder, end)) << "the export did not come";
  const std::set<std::string> before = Entries(folder);
  WhileRunning(program, end + std::chrono::seconds(60),
               [&] { return BytesBeingWritten(program.Pid(), folder) > 0; });
  ASSERT_GT(BytesBeingWritten(program.Pid(), folder), 0) << "the export wrote nothing";
  program.Signal(SIGKILL);
  const std::optional<int> status = program.WaitForEnd(kEndWithin);
  ASSERT_TRUE(status.has_value() && WIFSIGNALED(*status));
  EXPECT_EQ(Entries(folder), before);
}

// Waits (a minute at most) until the program has written a command for the viewer library:
// a file of the run is being imported. False when it ended first or none came.
bool WaitForCommand(RunningProgram& program, const std::string& folder) {
  return WhileRunning(program, Clock::now() + std::chrono::seconds(60),
                      [&] { return platform::FileExists(folder + "KL_Cmd_Buffer.tst"); });
}

// The most memory the process has held (its resident high-water mark), in bytes; 0 when it
// cannot be read.
long long PeakResidentBytes(pid_t pid) {
  std::string status;
  platform::ReadFileBytes("/proc/" + std::to_string(pid) + "/status", status);
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + 6) * 1024LL;
}

// Damaged screen text files of the program folder read by the duplicate probe of an import:
// 250,000 entries, each pointing at one text of 1 MB that never ends; or a pair whose every
// entry of the first file names the records' operator and each of the second a text of its
// own, so that the operator's name stands for 25,000 others. The run stores its records
// within the memory of a sound one, and a signal meanwhile ends the program the normal way,
// each file stored or listed.
TEST(ProgramImport, ADamagedScreenTextFileNeitherSwellsTheImportNorDeafensTheProgram) {
  auto table = [](std::uint32_t entries, const std::function<std::uint32_t(std::uint32_t)>& at) {
    platform::ByteWriter texts;
    texts.Fixed("TEXT", 36).U32(entries);
    for (std::uint32_t n = 0; n < entries; ++n) texts.U32(at(n));
    return texts.Take();
  };
  constexpr std::uint32_t kNames = 25000;
  std::string names;
  std::vector<std::uint32_t> nameAt;
  for (std::uint32_t n = 0; n < kNames; ++n) {
    nameAt.push_back(static_cast<std::uint32_t>(names.size()));
    names += "Operator " + std::to_string(n) + '\0';
  }
  const struct {
    const char* what;
    std::string rus, gbr;  // the files' bytes; the shipped one where empty
  } damages[] = {
      {"one endless text", table(250000, [](std::uint32_t) { return 0u; }) +
                               std::string(std::size_t{1} << 20, 'x'),
       ""},
      {"one name of countless meanings",
       table(kNames, [](std::uint32_t) { return 0u; }) + platform::Utf8ToCp1251("Иванов") + '\0',
       table(kNames, [&](std::uint32_t n) { return nameAt[n]; }) + names},
  };
  for (const auto& damage : damages) {
    for (const bool signalDuringTheRun : {false, true}) {
      SCOPED_TRACE(std::string(damage.what) +
                   (signalDuringTheRun ? ", signalled during the run" : ", the run to its end"));
      TempDir dir;
      const std::string folder = dir.Path();
      CopyProgramFolder(folder);
      ASSERT_TRUE(platform::WriteFileAtomic(folder + "RESOURCE/text_rus.rsp", damage.rus));
      if (!damage.gbr.empty())
        ASSERT_TRUE(platform::WriteFileAtomic(folder + "RESOURCE/text_gbr.rsp", damage.gbr));
      std::filesystem::create_directories(folder + "records");
      ListRecordFiles(folder, 3);
      RunningProgram program(folder);
      ASSERT_TRUE(program.Started());
      if (signalDuringTheRun) {
        // The first file's command written: its record is being stored, the texts read.
        ASSERT_TRUE(WaitForCommand(program, folder)) << "no file was sent";
        program.Signal(SIGTERM);
        ExpectNormalEnd(program, folder);
        const std::size_t left = ListedFiles(folder + "SaveList.lst");
        EXPECT_EQ(std::size_t(StoredReports(folder)) + left, 3u) << "each file stored or listed";
        continue;
      }
      ASSERT_TRUE(WaitForList(program, folder + "SaveList.lst", 0)) << "the records were not stored";
      // A sound run of the sanitized program holds a few hundred megabytes at most; a copy of
      // the text for each entry would take 250 GB.
      EXPECT_LT(PeakResidentBytes(program.Pid()), 1LL << 30);
      program.Signal(SIGTERM);
      ExpectNormalEnd(program, folder);
      EXPECT_EQ(StoredReports(folder), 3);
    }
  }
}

// A record file the program has no memory for stays in "SaveList.lst" for a later start,
// beside the file stored: the memory is short now, the file is not at fault. The program
// runs with an allocator that has no block over 100 MB to give, and the file (sparse) is
// larger.
TEST(ProgramImport, AFileWithoutMemoryForItStaysListed) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the memory is made short through the sanitizer's allocator";
#endif
  TempDir dir;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  std::filesystem::create_directories(folder + "records");
  ListRecordFiles(folder, 1);
  const std::string big = folder + "records/big";
  ASSERT_TRUE(platform::WriteFileAtomic(big, NR58Record(ReportSpec())));
  ASSERT_EQ(::truncate(big.c_str(), std::int64_t{200} << 20), 0);
  const std::string list = folder + "SaveList.lst";
  ASSERT_TRUE(platform::WriteFileAtomic(list, big + "\r\n" + folder + "records/1000\r\n"));
  const char* inherited = std::getenv("ASAN_OPTIONS");
  RunningProgram::Options options;
  options.environment = {std::string("ASAN_OPTIONS=") + (inherited ? inherited : "") +
                         ":allocator_may_return_null=1:max_allocation_size_mb=100"};
  RunningProgram program({folder + "KorvanLodex"}, options);
  ASSERT_TRUE(program.Started());
  // The second file's command written: it is being imported, and the box that names the
  // first comes next. The signal lets that file finish and closes the box.
  ASSERT_TRUE(WaitForCommand(program, folder)) << "the second file was not sent";
  program.Signal(SIGTERM);
  ExpectNormalEnd(program, folder);
  std::string left;
  platform::ReadFileBytes(list, left);
  EXPECT_EQ(left, big + "\r\n");
  EXPECT_EQ(StoredReports(folder), 1);
}

// Runs the statements on a connection of the test's own to the program folder's database.
void RunOnDatabase(const std::string& folder, const std::vector<std::string>& statements) {
  records::DatabaseConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(folder + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate", &error)) << error;
  for (const std::string& sql : statements) {
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << sql << ": "
                                                     << q.lastError().text().toStdString();
  }
  db.Close();
}

// A signal while the global search window fills its union table ends the program without
// the engine undoing the fill: at most a slice of it is undone. The first kind holds many
// records quick to copy, stored first, and a few whose NUMBEROBJ takes the engine a good
// part of a second each, stored last with the lowest numbers; the signal comes once the
// program has had the time to copy all the quick ones. The bound is the time the engine of
// this machine takes to undo a copy of the quick records, measured here first.
TEST(ProgramSignals, ASignalDuringTheGlobalSearchFillIsNotWaitingForItsUndo) {
  constexpr int kQuick = 300000;
  constexpr int kSlow = 200;
  TempDir dir;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  const std::string slowness = "(SELECT COUNT(*) FROM RDB$RELATION_FIELDS A, RDB$RELATION_FIELDS "
                               "B WHERE A.RDB$FIELD_POSITION + B.RDB$FIELD_POSITION <> NUMBER)";
  ASSERT_NO_FATAL_FAILURE(RunOnDatabase(
      folder,
      {"CREATE TABLE SLOWNESS (SLOW INTEGER)", "INSERT INTO SLOWNESS VALUES (0)",
       "ALTER TABLE PROTOCOL_A DROP NUMBEROBJ",
       "ALTER TABLE PROTOCOL_A ADD NUMBEROBJ COMPUTED BY (IIF((SELECT SLOW FROM SLOWNESS) = 0 "
       "OR NUMBER > " + std::to_string(kSlow) + ", NUMBER, " + slowness + "))",
       "EXECUTE BLOCK AS DECLARE N INTEGER = " + std::to_string(kSlow + 1) + "; BEGIN WHILE (N <= " +
           std::to_string(kSlow + kQuick) + ") DO BEGIN INSERT INTO PROTOCOL_A (NUMBER, RECORD) "
           "VALUES (:N, :N); N = N + 1; END N = 1; WHILE (N <= " + std::to_string(kSlow) +
           ") DO BEGIN INSERT INTO PROTOCOL_A (NUMBER, RECORD) VALUES (:N, :N); N = N + 1; END "
           "END"}));
  // What the engine here takes to copy the quick records into the union table, and to undo
  // that copy as it undoes a statement cancelled.
  double copyMs = 0, undoMs = 0;
  {
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(folder + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate", &error)) << error;
    ASSERT_TRUE(db.Begin());
    auto timed = [&](const std::string& sql, double& ms) {
      QSqlQuery q(db.Db());
      const auto from = Clock::now();
      ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << sql << ": "
                                                       << q.lastError().text().toStdString();
      ms = std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    double none = 0;
    ASSERT_NO_FATAL_FAILURE(timed("SAVEPOINT FILL", none));
    ASSERT_NO_FATAL_FAILURE(timed("INSERT INTO GLOBAL_TABLE (NUMBER, NUMBEROBJ, RECORD_TYPE) "
                                  "SELECT NUMBER, NUMBEROBJ, 'x' FROM PROTOCOL_A", copyMs));
    ASSERT_NO_FATAL_FAILURE(timed("ROLLBACK TO SAVEPOINT FILL", undoMs));
    db.Rollback();
    db.Close();
  }
  ASSERT_TRUE(platform::WriteFileAtomic(folder + "before.sql", "UPDATE SLOWNESS SET SLOW = 1\n"));
  RunningProgram program({std::string(KL_TEST_BINARY_DIR) + "/main_signal_child", folder, "global"},
                         true);
  ASSERT_TRUE(program.Started());
  const auto end = Clock::now() + std::chrono::seconds(60);
  ASSERT_TRUE(ReadyBy(program, folder, end)) << "the window was not opened";
  // Twice the copy's time, and a second in the slow records.
  const double from = CpuSeconds(program.Pid());
  const double wait = 2 * copyMs / 1000 + 1;
  WhileRunning(program, end + std::chrono::seconds(120),
               [&] { return CpuSeconds(program.Pid()) >= from + wait; });
  ASSERT_TRUE(program.Running()) << "the fill ended by itself";
  const auto signalled = Clock::now();
  program.Signal(SIGTERM);
  ExpectNormalEnd(program, folder);
  const double endMs = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
  fprintf(stderr, "copy %.0f ms, undo %.0f ms, end %.0f ms\n", copyMs, undoMs, endMs);
  EXPECT_LT(endMs, undoMs) << "the program waited for the fill's undo";
  // The database opens after it, the union table empty.
  records::DatabaseConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(folder + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate", &error)) << error;
  QSqlQuery q(db.Db());
  ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM GLOBAL_TABLE") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
}

}  // namespace
