#pragma once
// A program of the system started as the operator starts it: a process of its own with
// the offscreen platform, a runtime folder and a home of its own, ended by the test
// with a signal (or killed when the test leaves it running); and the copy of the program
// folder the build assembled that it starts from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "testsupport/AsAnAccount.h"
#include "testsupport/TempDir.h"

extern char** environ;

class RunningProgram {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    // The database engine gets its lock folder in the runtime folder (for a program that
    // does not choose one itself).
    bool engineLocks = false;
    // More variables ("NAME=value"), set after the program's own; one of the same name
    // as theirs takes its place.
    std::vector<std::string> environment;
    // Run by root, the program runs as the ordinary account "nobody".
    bool asAnAccount = false;
    // The program's standard output and error go to this file (created), when one is named.
    std::string output;
  };

  // Starts the program of folder (its "KorvanLodex").
  explicit RunningProgram(const std::string& folder)
      : RunningProgram(std::vector<std::string>{folder + "KorvanLodex"}, false) {}
  RunningProgram(std::vector<std::string> args, bool engineLocks)
      : RunningProgram(std::move(args), Options{engineLocks, {}, false, {}}) {}
  RunningProgram(std::vector<std::string> args, const Options& options) {
    const bool switchAccount = options.asAnAccount && ::geteuid() == 0;
    std::vector<std::string> own = {"XDG_RUNTIME_DIR=" + runtime_.Path(), "HOME=" + home_.Path(),
                                    "QT_QPA_PLATFORM=offscreen"};
    if (options.engineLocks) own.push_back("FIREBIRD_LOCK=" + runtime_.Path());
    for (const std::string& variable : options.environment) {
      const std::string name = variable.substr(0, variable.find('=') + 1);
      std::erase_if(own, [&](const std::string& o) { return o.rfind(name, 0) == 0; });
      own.push_back(variable);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string item = *e;
      bool replaced = false;
      for (const char* name : {"XDG_RUNTIME_DIR=", "FIREBIRD_LOCK=", "HOME=", "XDG_CACHE_HOME=",
                               "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "QT_QPA_PLATFORM="})
        replaced = replaced || item.rfind(name, 0) == 0;
      for (const std::string& o : own)
        replaced = replaced || item.rfind(o.substr(0, o.find('=') + 1), 0) == 0;
      if (!replaced) env.push_back(item);
    }
    env.insert(env.end(), own.begin(), own.end());
    for (const TempDir* folder : {&runtime_, &home_}) {
      std::filesystem::permissions(folder->Path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      if (switchAccount && ::chown(folder->Path().c_str(), kNobody, kNobody) != 0) return;
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!switchAccount) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      if (!options.output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
      }
      started_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
      posix_spawn_file_actions_destroy(&actions);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!options.output.empty()) {
        const int out = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(92);
      }
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(90);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(91);
    }
    started_ = pid_ > 0;
  }
  ~RunningProgram() {
    if (!started_ || ended_) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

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
  // The wait status once the process has ended within the time; nothing while it runs.
  std::optional<int> WaitForEnd(Clock::duration within) {
    const auto end = Clock::now() + within;
    while (Running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
  // As the build leaves its settings (a copy serves as a release too).
  ASSERT_TRUE(CfgWriteLines(to + "Interface.cfg",
                            {"[Interface]", "\"PeriodBackUp\"=\"0\"", "\"PeriodBackUpBegin\"=\"-1\"", ""},
                            0666));
}
