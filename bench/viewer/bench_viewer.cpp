// Opens and closes 200 viewer windows of an NR58 report of 99 measurements offscreen
// through _InitTrelvo of the built Trelvo.so, then decodes the same record 200 times
// through the exports of Morvask.so alone, and prints both times and their ratio.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/PluginDecoder.h"
#include "platform/FileIO.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/ProgramFolderFiles.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace {

// The same count sets both the windows opened and the records decoded, so the per-item times are
// comparable.
constexpr int kRounds = 200;
using InitFn = void* (*)(const void*, int, ViewerAnswerFunction);

// Texts of the library are failures of the run.
int g_texts = 0;
// The library calls this; only calls with size 0 count as texts, and only the first three are
// printed.
void Answer(const char* text, int size) {
  if (size != 0) return;
  if (++g_texts <= 3) std::fprintf(stderr, "%s\n", text);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Closes every visible top-level FormView and counts those whose close() succeeded, then processes
// pending deferred deletions, since no event loop runs here.
int CloseViewerWindows() {
  int closed = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormView" && w->isVisible()) closed += w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  namespace fs = std::filesystem;
  const std::string dist = std::string(KL_BENCH_DIST_DIR) + "/";
  const std::string folder =
      (fs::temp_directory_path() / ("kl_bench_viewer_" + std::to_string(getpid()))).string() + "/";
  fs::create_directories(folder);
  // The libraries and forms are copied into a fresh per-process folder, where copy_file would
  // throw if a target already existed.
  fs::copy_file(dist + "Trelvo.so", folder + "Trelvo.so");
  fs::copy_file(dist + "Morvask.so", folder + "Morvask.so");
  fs::copy(dist + "xml", folder + "xml", fs::copy_options::recursive);
  // These four names are written as empty files so that they are present in the folder.
  for (const char* name : {"Halvine.so", "Pexlor.so", "Quenvo.so", "Pagrix.so"})
    platform::WriteFileAtomic(folder + name, "");
  platform::WriteFileAtomic(folder + "Interface.cfg",
                            "[Interface]\r\n\"Firma\"=\"Лаборатория\"\r\n");
  viewer_test::WriteLanguageFiles(folder);

  ReportSpec report;
  // The 99 measurements get thicknesses 4.00, 4.01 and so on up to 4.98, so each one differs.
  report.measurements.assign(99, MeasurementSpec{});
  for (std::size_t m = 0; m < report.measurements.size(); ++m)
    report.measurements[m].thickness = 4.0f + 0.01f * static_cast<float>(m);
  const std::string record = NR58Record(report);
  TRecordHeader header = HeaderFromRawRecord(record.data(), record.size(), "ORIGIN");
  header.Number = 11;
  // The view command wraps the header and the raw record, and the same bytes go to every init
  // call.
  const std::string command =
      BuildRecordCommand(vcView, header, record.data(), record.size(), nullptr, 0);

  int failures = 0;
  double windowSeconds = 0;
  {
    void* module = dlopen((folder + "Trelvo.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto init = module ? reinterpret_cast<InitFn>(dlsym(module, "_InitTrelvo")) : nullptr;
    if (!init) {
      std::fprintf(stderr, "%s\n", module ? "Trelvo.so exports no _InitTrelvo" : dlerror());
      return 1;
    }
    // One window before the clock starts: the forms and fonts are read once.
    init(command.data(), static_cast<int>(command.size()), &Answer);
    // The warm-up round counts as a failure unless exactly one window was closed.
    failures += CloseViewerWindows() != 1;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kRounds; ++n) {
      // A null return from init, or any count other than one closed window, adds a failure.
      if (!init(command.data(), static_cast<int>(command.size()), &Answer)) ++failures;
      if (CloseViewerWindows() != 1) ++failures;
    }
    windowSeconds = Seconds(start);
  }

  double decodeSeconds = 0;
  {
    PluginDecoder decoder;
    if (!decoder.Open(folder + "Morvask.so")) return 1;
    std::size_t bytesOut = 0;
    const auto start = std::chrono::steady_clock::now();
    // The decoder gets the same record every round, with failures passed to it.
    for (int n = 0; n < kRounds; ++n) decoder.Decode(record, bytesOut, failures);
    decodeSeconds = Seconds(start);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);

  const double perWindow = windowSeconds * 1000 / kRounds;
  const double perDecode = decodeSeconds * 1000 / kRounds;
  std::printf("viewer windows: %d opened and closed in %.3f s, %.2f ms a window\n", kRounds,
              windowSeconds, perWindow);
  std::printf("Morvask.so alone: %d records decoded in %.3f s, %.3f ms a record\n", kRounds,
              decodeSeconds, perDecode);
  // Texts from the library are added to the failures; the exit status depends only on failures,
  // not on the 150 ms target.
  failures += g_texts;
  std::printf("ratio window / decoding: %.1f (%d failures; target: a window in 150 ms or less)\n",
              perDecode > 0 ? perWindow / perDecode : 0.0, failures);
  return failures == 0 ? 0 : 1;
}
