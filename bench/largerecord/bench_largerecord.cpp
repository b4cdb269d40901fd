// A record far larger than an instrument's, through the main program's paths: imported
// from "SaveList.lst" into an empty database (file, command, the built Trelvo.so and
// Morvask.so, the answer, the row and its blob), and shown in a viewer window offscreen.
// Each run goes in a child process of its own, which prints the growth of its peak
// resident size over the record's size (target: below 1.5) and the time it took.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileIO.h"
#include "import/tests/TrelvoWorld.h"
#include "testsupport/NR58Fixture.h"

namespace {

long long StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::string(key).size());
  return 0;
}

// Imports or views the record file; prints what it took; the count of failures.
int Run(bool view, const std::string& file, long long size) {
  link_test::TrelvoWorld w;
  imports::ImportSession& link = *w.link;
  platform::WriteFileAtomic(w.folder.File("SaveList.lst"), file + "\r\n");

  // The peak starts from here, not from the parent's peak the child inherited.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long long before = StatusKilobytes("VmRSS:") * 1024;
  const auto start = std::chrono::steady_clock::now();
  int failures = 0;
  if (view) {
    failures += !link.ViewRecordFile(file);
    int windows = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
      windows += window->objectName() == "FormView" && window->isVisible();
    failures += windows != 1;
  } else {
    link.ImportSaveList();
    failures += !link.LastProblems().empty();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long long peak = StatusKilobytes("VmHWM:") * 1024 - before;
  failures += !w.messages.texts.empty();
  std::printf("%s of %lld MB: %.2f s, peak %.1f MB over the start, %.2f x the record "
              "(target below 1.5)%s\n",
              view ? "view" : "import through SaveList.lst", size >> 20, seconds, peak / 1e6,
              static_cast<double>(peak) / static_cast<double>(size),
              failures ? " FAILED" : "");
  // The windows go before the library that made them.
  for (QWidget* window : QApplication::topLevelWidgets()) window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kl_bench_large_" + std::to_string(getpid()));
  fs::create_directories(folder);
  int failures = 0;
  for (const long long size : {64LL << 20, 256LL << 20}) {
    // A valid thickness report padded with zeros (the file is sparse past the report).
    const std::string file = (folder / ("1000" + std::to_string(size >> 20))).string();
    platform::WriteFileAtomic(file, NR58Record());
    fs::resize_file(file, static_cast<std::uintmax_t>(size));
    for (const bool view : {false, true}) {
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const int failed = Run(view, file, size);
        std::fflush(stdout);
        _exit(failed);
      }
      int status = 0;
      waitpid(child, &status, 0);
      failures += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
  }
  fs::remove_all(folder);
  std::printf("%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
