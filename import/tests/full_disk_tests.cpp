// A database that cannot grow (a full disk, here a file size limit the test sets) refuses
// every record of a "SaveList.lst" run: the files stay in the list and are imported by a
// later run; only a record that is itself bad leaves the list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <fstream>
#include <vector>

#include "import/tests/ImportTestSupport.h"
#include "records/Database.h"
#include "testsupport/ChildEnd.h"

extern char** environ;

using namespace link_test;

namespace {

// Runs in a child process: the limit stays with it.
TEST(ImportFullDisk, DISABLED_RefusedRecordsStayInTheList) {
  ImportWorld w;
  std::vector<std::string> files;
  for (int n = 1; n <= 10; ++n)
    files.push_back(w.File("r" + std::to_string(n), RecordFile(259, Fields(n), "rec")));
  CfgWriteLines(w.folder.File("SaveList.lst"), files);

  // No page of the database beyond its first can be written now (the engine keeps free
  // pages in its file, so a limit at the file's size would still take a few records).
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old));
  rlimit limited = old;
  limited.rlim_cur = 8192;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
  w.session.ImportSaveList();
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &old));

  // Every file is stored or still listed, and some were refused.
  const std::vector<std::string> kept = w.SaveList();
  const std::size_t stored = w.Prot().size();
  EXPECT_FALSE(kept.empty()) << "the limit refused no record";
  EXPECT_EQ(stored + kept.size(), files.size()) << "files were dropped from the list";
  // Each refusal names the database's reason after the text, and the file stays listed.
  const std::string failed = "Произошел сбой при сохранении документа в базу данных.";
  for (const auto& problem : w.session.LastProblems()) {
    EXPECT_TRUE(problem.kept) << problem.reason;
    EXPECT_EQ(problem.reason.rfind(failed + " ", 0), 0u) << problem.reason;
    EXPECT_GT(problem.reason.size(), failed.size() + 1) << problem.reason;
  }

  // Once the database can grow, the next run stores the rest.
  w.session.ImportSaveList();
  EXPECT_TRUE(w.SaveList().empty());
  EXPECT_EQ(w.Prot().size(), files.size());
}

// Runs in a child process whose temporary folder is a small file system of its own: the
// database, the program folder and the record files lie on it, and another file takes the
// rest of its room. Each record the full disk refuses is told as a full disk, in the
// operator's language, and stays listed; once there is room again, the next run stores it.
TEST(ImportFullDisk, DISABLED_AFullDiskIsToldAsOne) {
  const char* disk = std::getenv("TMPDIR");
  ASSERT_NE(disk, nullptr);
  ImportWorld w;
  std::vector<std::string> files;
  for (int n = 1; n <= 12; ++n)
    files.push_back(w.File("r" + std::to_string(n),
                           RecordFile(259, Fields(n), std::string(200000, char('a' + n)))));
  // A file that is gone leaves the list: the run rewrites it on the full disk.
  const std::string gone = w.folder.File("gone");
  std::vector<std::string> listed = files;
  listed.insert(listed.begin(), gone);
  CfgWriteLines(w.folder.File("SaveList.lst"), listed);
  const std::string filler = std::string(disk) + "/filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(65536, '\0');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  ASSERT_TRUE(records::DatabaseDiskFull(w.t.path));
  w.session.ImportSaveList();
  EXPECT_FALSE(w.SaveList().empty()) << "the full disk refused no record";
  ASSERT_FALSE(w.session.LastProblems().empty());
  for (const auto& problem : w.session.LastProblems()) {
    if (problem.path == gone) continue;
    EXPECT_TRUE(problem.kept) << problem.reason;
    EXPECT_NE(problem.reason.find(records::DatabaseDiskFullText()), std::string::npos)
        << problem.reason;
  }
  // The list it could not rewrite is told as a full disk too, in the operator's language.
  bool listTold = false;
  for (const std::string& text : w.messages.texts) {
    EXPECT_EQ(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
    listTold = listTold || (text.find("SaveList.lst") != std::string::npos &&
                            text.find("на диске не осталось места: освободите место на диске") !=
                                std::string::npos);
  }
  EXPECT_TRUE(listTold) << "no box told the list was not written";

  std::filesystem::remove(filler);
  EXPECT_FALSE(records::DatabaseDiskFull(w.t.path));
  w.session.ImportSaveList();
  EXPECT_TRUE(w.SaveList().empty());
  EXPECT_EQ(w.Prot().size(), files.size());
}

// Runs the child test of a full disk with a temporary folder on a small file system that
// only the child sees; true when it passed.
bool RunOnASmallDisk() {
  const std::string self = "/proc/self/exe";
  TempDir place;
  const std::string folder = place.File("disk");
  if (::mkdir(folder.c_str(), 0700) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=24m") != 0)
      ::_exit(93);
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::execl(self.c_str(), self.c_str(), "--gtest_filter=ImportFullDisk.DISABLED_AFullDiskIsToldAsOne",
            "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    ::_exit(91);
  }
  int status = 0;
  return WaitForChild(child, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ImportFullDisk, AFullDiskIsToldAsOne) { EXPECT_TRUE(RunOnASmallDisk()); }

// Runs the child test in a process of its own, as the given user (-1: this one); true when
// it passed.
bool RunChild(int user) {
  const std::string self = "/proc/self/exe";
  const pid_t child = ::fork();
  if (child == 0) {
    if (user >= 0) {
      // The engine's lock folder of that user; the temporary folders are its own anyway.
      const std::string lock =
          std::filesystem::temp_directory_path() / ("kl_test_lock_" + std::to_string(::getpid()));
      ::mkdir(lock.c_str(), 0700);
      if (::chown(lock.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)) != 0) ::_exit(92);
      ::setenv("FIREBIRD_LOCK", lock.c_str(), 1);
      if (::setgid(static_cast<gid_t>(user)) != 0 || ::setuid(static_cast<uid_t>(user)) != 0)
        ::_exit(90);
    }
    ::execl(self.c_str(), self.c_str(), "--gtest_filter=ImportFullDisk.DISABLED_RefusedRecordsStayInTheList",
            "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    ::_exit(91);
  }
  int status = 0;
  const bool passed = WaitForChild(child, &status) && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0;
  if (user >= 0) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("kl_test_lock_" + std::to_string(child)),
                                ec);
  }
  return passed;
}

TEST(ImportFullDisk, RecordsRefusedForAFullDiskStayInTheList) {
  EXPECT_TRUE(RunChild(-1));
  // Root too is held by the limit; an ordinary user is tried as well.
  if (::geteuid() == 0) {
    EXPECT_TRUE(RunChild(65534)) << "as nobody";
  }
}

TEST(ImportFullDisk, ARecordTheDatabaseCannotTakeLeavesTheList) {
  ImportWorld w;
  std::vector<std::string> lines = Fields(1);
  for (auto& line : lines)
    if (line.rfind("\"RECORD\"", 0) == 0) line = Line("RECORD", "not a number");
  const std::vector<std::string> files = {w.File("bad", RecordFile(259, lines, "bad")),
                                          w.File("good", RecordFile(259, Fields(2), "good"))};
  CfgWriteLines(w.folder.File("SaveList.lst"), files);
  w.session.ImportSaveList();
  EXPECT_TRUE(w.SaveList().empty());
  EXPECT_EQ(w.Prot().size(), 1u);
  ASSERT_EQ(w.session.LastProblems().size(), 1u);
  EXPECT_EQ(w.session.LastProblems()[0].path, files[0]);
  EXPECT_FALSE(w.session.LastProblems()[0].kept);
}

}  // namespace
