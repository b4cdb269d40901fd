#pragma once
// An X server of the test's own (Xvfb) with a real window manager (openbox) managing its
// windows, for what only a window manager shows: frames, placement, what a closed window
// leaves on the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileIO.h"
#include "testsupport/RunningProgram.h"
#include "testsupport/TempDir.h"

namespace owndisplay {

using Clock = std::chrono::steady_clock;

inline std::string FileText(const std::string& path) {
  std::string text;
  platform::ReadFileBytes(path, text);
  return text;
}

// The program of that name on the search path; the name itself when there is none (its
// start then fails).
inline std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  return name;
}

// Waits (a minute at most) until `done` holds or the program has ended.
template <class Pred>
inline bool WaitWhileRunning(RunningProgram& program, Pred done) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!done() && program.Running() && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

inline void EndProgram(RunningProgram& program, const char* what) {
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.WaitForEnd(std::chrono::seconds(60)).has_value()) << what << " did not end";
}

// An X server with a screen of that size ("1280x1024") on a display that is free on this
// machine, with openbox managing its windows; both end with the object.
class OwnDisplay {
 public:
  explicit OwnDisplay(const std::string& size = "1280x1024")
      : server_({OnPath("Xvfb"), "-displayfd", "1", "-screen", "0", size + "x24", "-nolisten",
                 "tcp"},
                Output(dir_.Path() + "server.out")) {
    // The server writes the number of its display on a line of its own once it takes
    // clients.
    WaitWhileRunning(server_, [&] { return !Number().empty(); });
    if (Number().empty()) return;
    RunningProgram::Options options = Output(dir_.Path() + "manager.out");
    options.environment.push_back("DISPLAY=" + Name());
    // openbox runs its start-up command once it manages the screen: the windows mapped
    // before are framed by then, and every window mapped after is handed to it.
    manager_.emplace(std::vector<std::string>{OnPath("openbox"), "--sm-disable", "--startup",
                                              "touch '" + Managing() + "'"},
                     options);
    WaitWhileRunning(*manager_, [&] { return platform::FileExists(Managing()); });
  }
  ~OwnDisplay() {
    if (manager_) EndProgram(*manager_, "the window manager");
    EndProgram(server_, "the X server");
  }
  // The X server takes clients and the window manager manages its screen.
  bool Started() const {
    return !Number().empty() && manager_ && manager_->Started() &&
           platform::FileExists(Managing());
  }
  std::string Name() const { return ":" + Number(); }
  // Whether the window manager still runs.
  bool ManagerRunning() { return manager_ && manager_->Running(); }
  // How the window manager ended, for a failure's message: "" while it runs.
  std::string ManagerEnd() {
    if (!manager_) return "never started";
    const std::optional<int> status = manager_->WaitForEnd(std::chrono::seconds(0));
    if (!status) return "";
    return WIFSIGNALED(*status) ? "ended by signal " + std::to_string(WTERMSIG(*status))
                                : "ended with status " + std::to_string(WEXITSTATUS(*status));
  }
  std::string Said() const {
    return FileText(dir_.Path() + "server.out") + FileText(dir_.Path() + "manager.out");
  }

 private:
  static RunningProgram::Options Output(const std::string& file) {
    RunningProgram::Options options;
    options.output = file;
    return options;
  }
  std::string Managing() const { return dir_.Path() + "managing"; }
  std::string Number() const {
    std::istringstream lines(FileText(dir_.Path() + "server.out"));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
    return "";
  }

  TempDir dir_;
  RunningProgram server_;
  std::optional<RunningProgram> manager_;
};

}  // namespace owndisplay
