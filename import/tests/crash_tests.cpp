// An import of "SaveList.lst" killed at any moment loses and doubles nothing: a child
// process imports 300 NR58 records through the built viewer library and is killed, the
// next start completes the list without a question, and the table then holds each record
// once, with the bytes of its file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "import/ImportSession.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TrelvoFolder.h"
#include "testsupport/ChildEnd.h"

extern char** environ;

using namespace link_test;

namespace {

constexpr int kRecords = 300;
const char kFolderVariable[] = "KL_CRASH_FOLDER";
const char kDatabaseVariable[] = "KL_CRASH_DATABASE";
const char kKillVariable[] = "KL_CRASH_KILL_AFTER_SAVE";

// The import of one start, run by the child process: the program folder and database the
// parent made, and, when asked, death by SIGKILL right after the n-th record was committed
// (before "SaveList.lst" is rewritten). A duplicate question fails it.
TEST(ImportCrash, DISABLED_Child) {
  const char* folder = std::getenv(kFolderVariable);
  const char* database = std::getenv(kDatabaseVariable);
  ASSERT_TRUE(folder && database);
  const char* kill = std::getenv(kKillVariable);
  const int killAfter = kill ? std::atoi(kill) : 0;
  SetLanguageDictionary({});
  platform::SetProgramFolderOverride(folder);
  TrelvoModule trelvo(std::string(folder) + "Trelvo.so");
  records::DatabaseConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(database, "SYSDBA", "masterkey", &error)) << error;
  records::FirebirdCatalog catalog(db);
  imports::ImportSessionState state;
  Recorder recorder;
  MessageLog messages;
  records::ViewerLinkHooks hooks = recorder.Hooks();
  int saved = 0;
  hooks.ReloadRecordGrid = [&] {
    // The savers reload the grid right after a record's commit.
    if (++saved == killAfter) ::raise(SIGKILL);
  };
  LinkParts parts(state.Answers, db, catalog, trelvo.Entry(), hooks);
  LoadTablesConfig(std::string(folder) + "Tables.cfg", parts.grid.typesList, catalog);
  imports::ImportSession session(parts.commands, db, state, hooks);
  session.BatchPause = std::chrono::milliseconds(0);
  session.ImportSaveList();
  EXPECT_TRUE(recorder.question.asked.empty());
  EXPECT_TRUE(session.LastProblems().empty()) << session.LastProblems()[0].reason;
  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
}

// Starts this test program as the child; after killAfterMs, when not 0, kills it. Its
// wait status.
int RunChild(const std::string& folder, const std::string& database, int killAfterSave,
             int killAfterMs) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kFolderVariable) + "=" + folder);
  env.push_back(std::string(kDatabaseVariable) + "=" + database);
  if (killAfterSave > 0) env.push_back(std::string(kKillVariable) + "=" + std::to_string(killAfterSave));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=ImportCrash.DISABLED_Child";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (killAfterMs > 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(killAfterMs);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }
  if (!WaitForChild(child, &status)) ADD_FAILURE() << "the import child did not end";
  return status;
}

TEST(ImportCrash, KilledImportIsCompletedByTheNextStart) {
  TrelvoFolder folder(KL_TEST_DIST_DIR "/");
  std::vector<std::string> files, records;
  for (int i = 1; i <= kRecords; ++i) {
    ReportSpec report;
    report.recordNumber = static_cast<std::uint32_t>(i);
    records.push_back(NR58Record(report));
    files.push_back(folder.File("rec" + std::to_string(i)));
    platform::WriteFileAtomic(files.back(), records.back());
  }
  std::sort(records.begin(), records.end());
  TestDatabase t;
  t.Exec(kReportTable);
  t.db.Close();

  // Killed right after the first, a middle, the last but one and the last commit, and at
  // moments of the clock that fall anywhere (starting, importing, rewriting the list).
  const struct {
    int afterSave;
    int afterMs;
  } moments[] = {{1, 0},    {2, 0},    {150, 0},  {299, 0}, {300, 0},
                 {0, 150},  {0, 600},  {0, 1200}, {0, 2000}, {0, 3500}};
  for (const auto& m : moments) {
    const std::string what = std::to_string(m.afterSave) + "/" + std::to_string(m.afterMs);
    CfgWriteLines(folder.File("SaveList.lst"), files);
    const int killed = RunChild(folder.Path(), t.path, m.afterSave, m.afterMs);
    if (m.afterSave > 0) {
      EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << what;
    }
    const int completed = RunChild(folder.Path(), t.path, 0, 0);
    EXPECT_TRUE(WIFEXITED(completed) && WEXITSTATUS(completed) == 0) << what;

    CfgLines left;
    EXPECT_TRUE(CfgReadLines(folder.File("SaveList.lst"), left));
    EXPECT_TRUE(left.empty()) << what;
    std::string error;
    ASSERT_TRUE(t.db.Open(t.path, "SYSDBA", "masterkey", &error)) << error;
    std::vector<std::string> stored;
    for (auto& row : t.Rows("SELECT DATA FROM REPTH")) stored.push_back(row[0]);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored.size(), records.size()) << what;
    EXPECT_TRUE(stored == records) << what << ": the stored records are not those of the files";
    t.Exec("DELETE FROM REPTH");
    t.db.Close();
  }
}

}  // namespace
