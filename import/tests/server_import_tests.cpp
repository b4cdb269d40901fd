// Two workstations import into one database on a Firebird server at the same time: each
// is a process of its own with its own program folder and "SaveList.lst", importing NR58
// records through the built viewer library. Nothing is lost, nothing doubled, and a
// server stopped for a few seconds in the middle is waited out.
#include <gtest/gtest.h>
#include <signal.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "import/ImportSession.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/TrelvoFolder.h"
#include "testsupport/ChildEnd.h"

extern char** environ;

using namespace link_test;

namespace {

constexpr int kRecords = 200;  // on each workstation
const char kFolderVariable[] = "KL_WORKSTATION_FOLDER";
const char kDatabaseVariable[] = "KL_WORKSTATION_DATABASE";
const char kPasswordVariable[] = "KL_WORKSTATION_PASSWORD";
// Set: the workstation imports the files of its list as the import window's file page
// does, and answers a duplicate question with this answer; the number of questions goes
// into "asked" of its folder.
const char kAnswerVariable[] = "KL_WORKSTATION_ANSWER";
// Set: the workstation stops itself (SIGSTOP) as it is about to write its record of this
// number, for the test to take the server away meanwhile.
const char kStopVariable[] = "KL_WORKSTATION_STOP_AT";

// One workstation's start: it imports its "SaveList.lst" into the shared database. A
// duplicate question (unless it has an answer), a problem or a message fails it.
TEST(ServerImport, DISABLED_Workstation) {
  const char* folder = std::getenv(kFolderVariable);
  const char* database = std::getenv(kDatabaseVariable);
  const char* password = std::getenv(kPasswordVariable);
  ASSERT_TRUE(folder && database && password);
  SetLanguageDictionary({});
  platform::SetProgramFolderOverride(folder);
  TrelvoModule trelvo(std::string(folder) + "Trelvo.so");
  records::DatabaseConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(database, "SYSDBA", password, &error)) << error;
  records::FirebirdCatalog catalog(db);
  imports::ImportSessionState state;
  Recorder recorder;
  MessageLog messages;
  records::ViewerLinkHooks hooks = recorder.Hooks();
  if (const char* stopAt = std::getenv(kStopVariable))
    hooks.SetStatusText = [status = hooks.SetStatusText, at = std::atoi(stopAt), writes = 0](
                              int panel, const std::string& text) mutable {
      status(panel, text);
      if (text == "Пишем новую запись" && ++writes == at) ::raise(SIGSTOP);
    };
  // A lost server, once met, is told to the test in the file "waiting".
  hooks.LogTestLine = [&recorder, folder, lost = records::ConnectionLostText(database)](
                          const std::string& line) {
    recorder.trace.push_back(line);
    if (line.find(lost) != std::string::npos)
      platform::WriteFileAtomic(std::string(folder) + "waiting", line);
  };
  LinkParts parts(state.Answers, db, catalog, trelvo.Entry(), hooks);
  LoadTablesConfig(std::string(folder) + "Tables.cfg", parts.grid.typesList, catalog);
  imports::ImportSession session(parts.commands, db, state, hooks);
  session.BatchPause = std::chrono::milliseconds(0);
  if (const char* answer = std::getenv(kAnswerVariable)) {
    recorder.question.answers = {std::atoi(answer)};
    CfgLines files;
    ASSERT_TRUE(CfgReadLines(std::string(folder) + "SaveList.lst", files));
    session.ImportFileList(files);
    // What is left goes back to the list, which the test reads as a run's outcome.
    CfgWriteLines(std::string(folder) + "SaveList.lst", files);
    platform::WriteFileAtomic(std::string(folder) + "asked",
                              std::to_string(recorder.question.asked.size()));
  } else {
    session.ImportSaveList();
    EXPECT_TRUE(recorder.question.asked.empty());
  }
  EXPECT_TRUE(session.LastProblems().empty()) << session.LastProblems()[0].reason;
  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
}

// Starts this test program as a workstation over the program folder; its process id.
// answer: the duplicate answer of a workstation importing from the file page; 0: it imports
// its "SaveList.lst" and asks nothing. stopAt: the record before whose write it stops
// itself; 0: none.
pid_t StartWorkstation(const std::string& folder, const FirebirdServer& server, int answer,
                       int stopAt = 0) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind(std::string(kAnswerVariable) + "=", 0) != 0 &&
        std::string(*e).rfind(std::string(kStopVariable) + "=", 0) != 0)
      env.emplace_back(*e);
  if (answer != 0) env.push_back(std::string(kAnswerVariable) + "=" + std::to_string(answer));
  if (stopAt != 0) env.push_back(std::string(kStopVariable) + "=" + std::to_string(stopAt));
  env.push_back(std::string(kFolderVariable) + "=" + folder);
  env.push_back(std::string(kDatabaseVariable) + "=" + server.Location("shared.gdb"));
  env.push_back(std::string(kPasswordVariable) + "=" + server.Password());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=ServerImport.DISABLED_Workstation";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return child;
}

bool Succeeded(pid_t child) {
  int status = 0;
  return WaitForChild(child, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A shared database with the thickness-report table and two workstations, each with its
// own record files: distinct records on the two, or the same records (sameRecords).
struct TwoWorkstations {
  FirebirdServer server;
  std::unique_ptr<TrelvoFolder> folders[2];
  std::vector<std::string> files[2];
  std::vector<std::string> records;  // of both, sorted, each once

  explicit TwoWorkstations(bool sameRecords = false) {
    EXPECT_TRUE(server.Ok()) << server.Error();
    std::string error;
    EXPECT_TRUE(server.CreateDatabase("shared.gdb", "", &error)) << error;
    records::DatabaseConnection db;
    EXPECT_TRUE(Connect(db));
    QSqlQuery create(db.Db());
    EXPECT_TRUE(create.exec(kReportTable));
    EXPECT_TRUE(records::EnsureRecordIndexes(db, "REPTH", &error)) << error;
    for (int w = 0; w < 2; ++w) {
      folders[w] = std::make_unique<TrelvoFolder>(KL_TEST_DIST_DIR "/");
      for (int i = 1; i <= kRecords; ++i) {
        ReportSpec report;
        report.recordNumber = static_cast<std::uint32_t>((sameRecords ? 0 : w * kRecords) + i);
        const std::string record = NR58Record(report);
        if (w == 0 || !sameRecords) records.push_back(record);
        files[w].push_back(folders[w]->File("rec" + std::to_string(i)));
        platform::WriteFileAtomic(files[w].back(), record);
      }
    }
    std::sort(records.begin(), records.end());
  }

  bool Connect(records::DatabaseConnection& db) {
    std::string error;
    const bool ok = db.Open(server.Location("shared.gdb"), server.User(), server.Password(), &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  // Writes both lists and starts both workstations.
  void Start(pid_t children[2], int answer = 0, int stopAt = 0) {
    for (int w = 0; w < 2; ++w) {
      CfgWriteLines(folders[w]->File("SaveList.lst"), files[w]);
      children[w] = StartWorkstation(folders[w]->Path(), server, answer, stopAt);
    }
  }

  int Count() {
    records::DatabaseConnection db;
    std::string error;
    if (!db.Open(server.Location("shared.gdb"), server.User(), server.Password(), &error))
      return -1;
    QSqlQuery q(db.Db());
    return q.exec("SELECT COUNT(*) FROM REPTH") && q.next() ? q.value(0).toInt() : -1;
  }

  // Both lists are empty and the table holds every record once; the table is emptied.
  void ExpectAllStoredOnce(const std::string& what) {
    for (int w = 0; w < 2; ++w) {
      CfgLines left;
      EXPECT_TRUE(CfgReadLines(folders[w]->File("SaveList.lst"), left));
      EXPECT_TRUE(left.empty()) << what << ": workstation " << w << " kept " << left.size();
    }
    records::DatabaseConnection db;
    ASSERT_TRUE(Connect(db));
    std::vector<std::string> stored;
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("SELECT DATA FROM REPTH"));
    while (q.next()) stored.push_back(q.value(0).toByteArray().toStdString());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored.size(), records.size()) << what;
    EXPECT_TRUE(stored == records) << what << ": the stored records are not those of the files";
    EXPECT_TRUE(q.exec("DELETE FROM REPTH"));
  }
};

TEST(ServerImport, TwoWorkstationsImportingAtOnceStoreEveryRecordOnce) {
  TwoWorkstations t;
  ASSERT_TRUE(t.server.Ok());
  for (int run = 1; run <= 5; ++run) {
    pid_t children[2];
    t.Start(children);
    EXPECT_TRUE(Succeeded(children[0])) << "run " << run;
    EXPECT_TRUE(Succeeded(children[1])) << "run " << run;
    t.ExpectAllStoredOnce("run " + std::to_string(run));
  }
}

// The same files imported on both at once, answering a duplicate question "Да для всех":
// each record meets its duplicate on one of the two, which asks once and replaces it, as one
// workstation importing the files twice would; no record is stored twice.
TEST(ServerImport, TheSameFilesImportedOnBothAtOnceAreStoredOnce) {
  TwoWorkstations t(true);
  ASSERT_TRUE(t.server.Ok());
  for (int run = 1; run <= 3; ++run) {
    pid_t children[2];
    t.Start(children, records::daYesToAll);
    EXPECT_TRUE(Succeeded(children[0])) << "run " << run;
    EXPECT_TRUE(Succeeded(children[1])) << "run " << run;
    int asked = 0;
    for (int w = 0; w < 2; ++w) {
      std::string text;
      EXPECT_TRUE(platform::ReadFileBytes(t.folders[w]->File("asked"), text));
      EXPECT_LE(std::atoi(text.c_str()), 1) << "run " << run << ", workstation " << w;
      asked += std::atoi(text.c_str());
    }
    EXPECT_GE(asked, 1) << "run " << run << ": no record met its duplicate";
    t.ExpectAllStoredOnce("run " + std::to_string(run));
  }
}

// A workstation of this process, over the first program folder of t: its connection to the
// shared database and its import session, whose hooks adjust may change first.
struct OwnWorkstation {
  // The built-in texts and the program folder, for as long as it lives.
  struct Folder {
    explicit Folder(const std::string& path) {
      SetLanguageDictionary({});
      platform::SetProgramFolderOverride(path);
    }
    ~Folder() { platform::SetProgramFolderOverride(""); }
  } folder;
  TrelvoModule trelvo;
  records::DatabaseConnection db;
  std::unique_ptr<records::FirebirdCatalog> catalog;
  imports::ImportSessionState state;
  Recorder recorder;
  records::ViewerLinkHooks hooks = recorder.Hooks();
  std::unique_ptr<LinkParts> parts;
  std::unique_ptr<imports::ImportSession> session;

  OwnWorkstation(TwoWorkstations& t,
                 const std::function<void(records::ViewerLinkHooks&)>& adjust = {})
      : folder(t.folders[0]->Path()), trelvo(t.folders[0]->File("Trelvo.so")) {
    t.Connect(db);
    catalog = std::make_unique<records::FirebirdCatalog>(db);
    if (adjust) adjust(hooks);
    parts = std::make_unique<LinkParts>(state.Answers, db, *catalog, trelvo.Entry(), hooks);
    LoadTablesConfig(t.folders[0]->File("Tables.cfg"), parts->grid.typesList, *catalog);
    session = std::make_unique<imports::ImportSession>(parts->commands, db, state, hooks);
    session->BatchPause = std::chrono::milliseconds(0);
  }
};

// A changed copy of a stored record met while its duplicate question stands. Another
// workstation imports the same copy at the same moment and is asked too, and answers first
// (a child process); or the stored record is deleted and another stored under its number, or
// it is changed, while the question stands. Whatever each answers, the copy is stored once,
// the original is lost only to the copy an operator chose to replace it with, and a record
// that took the original's number is never written over.
TEST(ServerImport, AStandingDuplicateQuestionActsOnlyOnWhatItWasAskedAbout) {
  TwoWorkstations t;
  ASSERT_TRUE(t.server.Ok());
  OwnWorkstation own(t);
  Recorder& recorder = own.recorder;
  records::DatabaseConnection other;
  ASSERT_TRUE(t.Connect(other));
  MessageLog messages;

  ReportSpec report;
  report.recordNumber = 7;
  const std::string original = NR58Record(report);
  report.soundSpeed = 6100.0f;  // the same record's key, other bytes
  const std::string copy = NR58Record(report);
  ASSERT_NE(original, copy);
  const std::string originalFile = t.folders[0]->File("original");
  const std::string copyFile = t.folders[0]->File("copy");
  const std::string otherCopyFile = t.folders[1]->File("copy");
  ASSERT_TRUE(platform::WriteFileAtomic(originalFile, original));
  ASSERT_TRUE(platform::WriteFileAtomic(copyFile, copy));
  ASSERT_TRUE(platform::WriteFileAtomic(otherCopyFile, copy));
  auto exec = [&](const std::string& sql) {
    QSqlQuery q(other.Db());
    EXPECT_TRUE(q.exec(QString::fromStdString(sql))) << records::ErrorText(q.lastError());
  };
  // The stored rows: "original", "copy" or the RECORD of any other, in number order.
  auto stored = [&] {
    std::vector<std::string> rows;
    QSqlQuery q(other.Db());
    EXPECT_TRUE(q.exec("SELECT DATA, RECORD FROM REPTH ORDER BY NUMBER"));
    while (q.next()) {
      const std::string data = q.value(0).toByteArray().toStdString();
      rows.push_back(data == original ? "original" : data == copy ? "copy" : q.value(1).toString().toStdString());
    }
    return rows;
  };
  auto import = [&](const std::string& file) {
    std::vector<std::string> files = {file};
    own.session->ImportFileList(files);
  };
  using V = std::vector<std::string>;
  const struct {
    const char* what;
    std::vector<int> answers;   // of this workstation's questions
    int otherAnswer;            // the other workstation's answer; 0: no other workstation
    V meanwhile;                // what the other workstation's connection does instead
    V rows;
  } cases[] = {
      {"Да / other Да", {records::daYes}, records::daYes, {}, V{"copy"}},
      {"Нет / other Да", {records::daNo}, records::daYes, {}, V{"copy"}},
      {"Отмена / other Да", {records::daCancel}, records::daYes, {}, V{"copy"}},
      {"Да / other Нет", {records::daYes}, records::daNo, {}, V{"original", "copy"}},
      {"Нет / other Нет", {records::daNo}, records::daNo, {}, V{"original", "copy"}},
      {"Нет для всех / other Нет для всех", {records::daNoToAll}, records::daNoToAll, {},
       V{"original", "copy"}},
      {"Да для всех / other Нет для всех", {records::daYesToAll}, records::daNoToAll, {},
       V{"original", "copy"}},
      {"Да / other Отмена", {records::daYes}, records::daCancel, {}, V{"copy"}},
      {"Нет / other Отмена", {records::daNo}, records::daCancel, {}, V{"original", "copy"}},
      {"Отмена / other Отмена", {records::daCancel}, records::daCancel, {}, V{"original"}},
      {"Да, the original deleted and its number taken", {records::daYes}, 0,
       {"DELETE FROM REPTH", "INSERT INTO REPTH (NUMBER, RECORD) VALUES (1, 99)"}, V{"99", "copy"}},
      {"Да, the original changed: asked again, Да", {records::daYes, records::daYes}, 0,
       {"UPDATE REPTH SET OPERNOTE = 'ws2'"}, V{"copy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM REPTH");
    recorder.question.asked.clear();
    recorder.question.answers.clear();
    recorder.question.whileAsked = nullptr;
    import(originalFile);
    ASSERT_EQ(stored(), V{"original"});
    recorder.question.answers = std::deque<int>(c.answers.begin(), c.answers.end());
    bool otherAsked = false;
    bool acted = false;  // at the first question only
    recorder.question.whileAsked = [&] {
      if (std::exchange(acted, true)) return;
      if (c.otherAnswer == 0) {
        for (const std::string& statement : c.meanwhile) exec(statement);
        return;
      }
      CfgWriteLines(t.folders[1]->File("SaveList.lst"), {otherCopyFile});
      EXPECT_TRUE(Succeeded(StartWorkstation(t.folders[1]->Path(), t.server, c.otherAnswer)));
      std::string asked;
      platform::ReadFileBytes(t.folders[1]->File("asked"), asked);
      otherAsked = asked == "1";
    };
    import(copyFile);
    EXPECT_EQ(stored(), c.rows);
    if (c.otherAnswer != 0) {
      EXPECT_TRUE(otherAsked) << "the other workstation was not asked";
    }
    EXPECT_EQ(recorder.question.asked.size(), c.answers.size());
  }
  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
}

// A workstation whose record's save began before others stored a few hundred records under
// the next numbers (it paused in the middle of the record, as one suspended does, while
// the others went on) stores it under a free number, with no box and nothing left listed.
TEST(ServerImport, ARecordWhoseSaveBeganBeforeOthersStoredHundredsTakesAFreeNumber) {
  constexpr int kOthers = 250;
  TwoWorkstations t;
  ASSERT_TRUE(t.server.Ok());
  records::DatabaseConnection others;
  ASSERT_TRUE(t.Connect(others));
  MessageLog messages;
  // The pause: once the record's number is about to be taken, the others store theirs.
  bool paused = false;
  OwnWorkstation own(t, [&](records::ViewerLinkHooks& hooks) {
    hooks.SetStatusText = [&, status = hooks.SetStatusText](int panel, const std::string& text) {
      status(panel, text);
      if (paused || text != "Пишем новую запись") return;
      paused = true;
      QSqlQuery store(others.Db());
      EXPECT_TRUE(store.exec(QString::fromStdString(
          "EXECUTE BLOCK AS DECLARE N INTEGER; DECLARE I INTEGER = 0; BEGIN "
          "SELECT COALESCE(MAX(NUMBER), 0) FROM REPTH INTO :N; WHILE (I < " +
          std::to_string(kOthers) + ") DO BEGIN I = I + 1; "
          "INSERT INTO REPTH (NUMBER, RECORD) VALUES (:N + :I, -:I); END END")))
          << records::ErrorText(store.lastError());
    };
  });
  std::vector<std::string> files = {t.files[0][0]};
  own.session->ImportFileList(files);
  EXPECT_TRUE(paused);
  EXPECT_TRUE(files.empty()) << "the file is still listed";
  EXPECT_TRUE(own.session->LastProblems().empty()) << own.session->LastProblems()[0].reason;
  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
  QSqlQuery q(others.Db());
  ASSERT_TRUE(q.exec("SELECT NUMBER FROM REPTH WHERE RECORD > 0"));
  ASSERT_TRUE(q.next()) << "the record is not stored";
  EXPECT_GT(q.value(0).toInt(), kOthers);
  EXPECT_FALSE(q.next()) << "the record is stored twice";
}

TEST(ServerImport, AServerStoppedForSecondsInTheMiddleIsWaitedOut) {
  TwoWorkstations t;
  ASSERT_TRUE(t.server.Ok());
  pid_t children[2];
  // Each workstation stops itself before the write of its 31st record, with 30 stored; the
  // server goes while both stand still, so both meet the outage with the writes they still
  // have, and it is started again once both wait for it.
  constexpr int kStopAt = 31;
  t.Start(children, 0, kStopAt);
  for (pid_t child : children) {
    int status = 0;
    pid_t r = 0;
    const auto limit = std::chrono::steady_clock::now() + kChildEndsWithin;
    while ((r = ::waitpid(child, &status, WNOHANG | WUNTRACED)) == 0 &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (r != child || !WIFSTOPPED(status)) {
      for (pid_t c : children) {
        ::kill(c, SIGKILL);
        WaitForChild(c);
      }
      FAIL() << "a workstation did not stop at its record";
    }
  }
  t.server.Stop();
  for (pid_t child : children) ::kill(child, SIGCONT);
  const auto waiting = [&] {
    return platform::FileExists(t.folders[0]->File("waiting")) &&
           platform::FileExists(t.folders[1]->File("waiting"));
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!waiting() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(waiting()) << "a workstation did not meet the outage";
  ASSERT_TRUE(t.server.Start()) << t.server.Error();
  EXPECT_TRUE(Succeeded(children[0]));
  EXPECT_TRUE(Succeeded(children[1]));
  t.ExpectAllStoredOnce("after the outage");
}

}  // namespace
