#pragma once
// The built program started by a test as the operator starts it: a copy of the program
// folder the build assembled, a runtime folder and a home of its own, the offscreen
// platform.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "testsupport/TempDir.h"

extern char** environ;

namespace formstest {

// A copy of the program folder the build assembled: the program and its libraries linked
// where the file system allows (the program finds its folder through its own path), the
// rest copied, the empty database included. No backup schedule: the start shows no box.
inline void CopyProgramFolder(const std::string& to) {
  namespace fs = std::filesystem;
  const fs::path dist = KL_TEST_DIST_DIR;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dist)) {
    const fs::path target = fs::path(to) / fs::relative(entry.path(), dist);
    if (entry.is_directory()) {
      fs::create_directories(target);
      continue;
    }
    std::error_code linked;
    const bool program = entry.path().extension() == ".so" ||
                         entry.path().filename() == "KorvanLodex";
    if (program) fs::create_hard_link(entry.path(), target, linked);
    if (!program || linked) fs::copy_file(entry.path(), target);
  }
  ASSERT_TRUE(CfgWriteLines(to + "Interface.cfg", {"[Interface]", "\"PeriodBackUp\"=\"0\"",
                                                   "\"PeriodBackUpBegin\"=\"-1\"", ""}));
}

class RunningProgram {
 public:
  // Starts the program of folder with the offscreen platform, in a runtime folder and a
  // home of its own.
  explicit RunningProgram(const std::string& folder)
      : RunningProgram(std::vector<std::string>{folder + "KorvanLodex"}, false) {}
  // Starts a program with its arguments the same way; with engineLocks, the database
  // engine gets its lock folder in the runtime folder (a program that does not choose one
  // itself). extra: further variables ("NAME=value") in place of those of the test.
  RunningProgram(std::vector<std::string> args, bool engineLocks,
                 const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string item = *e;
      bool own = false;
      for (const char* name : {"XDG_RUNTIME_DIR=", "FIREBIRD_LOCK=", "HOME=", "XDG_CACHE_HOME=",
                               "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "QT_QPA_PLATFORM="})
        own = own || item.rfind(name, 0) == 0;
      for (const std::string& variable : extra)
        own = own || item.rfind(variable.substr(0, variable.find('=') + 1), 0) == 0;
      if (!own) env.push_back(item);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::filesystem::permissions(runtime_.Path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    env.push_back("XDG_RUNTIME_DIR=" + runtime_.Path());
    env.push_back("HOME=" + home_.Path());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    if (engineLocks) env.push_back("FIREBIRD_LOCK=" + runtime_.Path());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    started_ =
        posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
  }
  ~RunningProgram() {
    if (!started_ || ended_) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  bool Started() const { return started_; }
  pid_t Pid() const { return pid_; }
  bool Running() {
    if (ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    ended_ = true;
    status_ = status;
    return false;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // The exit status once the process has ended within the time; nothing while it runs.
  std::optional<int> WaitForEnd(std::chrono::steady_clock::duration within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (Running() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended_) return std::nullopt;
    return status_;
  }

 private:
  TempDir runtime_, home_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace formstest
