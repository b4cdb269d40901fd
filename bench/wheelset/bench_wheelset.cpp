// Opens wheel-set protocols (5123) of 0, 30 and 500 defect zones twice over: through the
// built Halvine.so alone in the viewer's order (load, init, YRT, work, parameters, picture,
// free), and as the operator does, in a viewer window of the built Trelvo.so offscreen,
// painted once (the peak memory is that of an opening without the painting).
// Prints, for each size, the time to open (the best of three), the time each defect zone
// adds to a record without zones (target: 5 ms at most) and the peak memory over the
// frames' own bytes (target: 1.5 at most), also as what the zones add over the record
// without zones, measured in a child process of its own for each size.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "testsupport/WrittenRecord.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace {

struct Size {
  int channels;
  std::uint32_t zones;  // a channel
};

std::string Record(const Size& size) {
  std::vector<std::uint32_t> numbers, zones;
  for (int c = 0; c < size.channels; ++c) {
    numbers.push_back(static_cast<std::uint32_t>(c) + 1);
    zones.push_back(size.zones);
  }
  return WheelRecordOf(5123, numbers, zones);
}

// One opening; false when it did not show what it should.
using Opener = std::function<bool(const std::string& record, std::size_t frameBytes)>;

// One opening as the viewer does it; the picture's bytes.
std::size_t Decode(const std::string& plugin, const std::string& record) {
  DecoderHost host;
  if (host.Load(plugin) != 0) return 0;
  DecoderRelease release(host);
  host.InitRecord(reinterpret_cast<const std::uint8_t*>(record.data()),
                  static_cast<int>(record.size()), 5123, 4, 0);
  host.SetYRT(0);
  host.DoWork();
  void* parameters = nullptr;
  int length = host.GetParametersSize();
  host.GetParameters(&parameters, &length);
  DecoderBuffer owned(parameters);
  std::vector<std::uint8_t> picture;
  int pictureLength = 0;
  host.GetDefectImage(5123, picture, &pictureLength);
  return static_cast<std::size_t>(std::max(pictureLength, 0));
}

long long StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::string(key).size());
  return 0;
}

// Set in the child that measures a peak: a forked child has none of the parent's threads,
// and Qt's painting hands work to a pool of them, so it paints nothing there.
bool g_forkedChild = false;

// The growth of the peak resident size while one opening runs, in a child of its own.
long long PeakBytes(const Opener& open, const std::string& record, std::size_t frameBytes) {
  int pipe[2];
  if (::pipe(pipe) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    g_forkedChild = true;
    ::close(pipe[0]);
    // The peak starts from here, not from the parent's peak the child inherited.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long before = StatusKilobytes("VmRSS:");
    open(record, frameBytes);
    const long long peak = (StatusKilobytes("VmHWM:") - before) * 1024;
    (void)!::write(pipe[1], &peak, sizeof peak);
    ::_exit(0);
  }
  ::close(pipe[1]);
  long long peak = -1;
  if (::read(pipe[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = -1;
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return peak;
}

// Texts of the viewer library are failures of the run.
int g_texts = 0;
void Answer(const char* text, int size) {
  if (size != 0) return;
  if (++g_texts <= 3) std::fprintf(stderr, "%s\n", text);
}

// The viewer windows painted once, as the operator sees them, then closed and deleted; how
// many were open.
int CloseViewerWindows() {
  if (!g_forkedChild) QCoreApplication::processEvents();
  int closed = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormView" && w->isVisible()) {
      if (!g_forkedChild) w->repaint();
      closed += w->close();
    }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return closed;
}

void RunCases(const char* title, const Opener& open, int& failures) {
  std::printf("%s\n", title);
  const Size sizes[] = {{3, 0}, {3, 10}, {5, 100}};
  double base = 0;
  long long basePeak = 0;
  for (const Size& size : sizes) {
    const std::string record = Record(size);
    const int zones = size.channels * static_cast<int>(size.zones);
    const std::size_t frameBytes = static_cast<std::size_t>(zones + 1) * kFrame;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      if (!open(record, frameBytes)) ++failures;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const long long peak = PeakBytes(open, record, frameBytes);
    if (zones == 0) {
      base = best;
      basePeak = peak;
    }
    std::printf("  %d channels x %u zones: %d frames, opened in %.1f ms", size.channels,
                size.zones, zones + 1, best * 1000);
    if (zones > 0)
      std::printf(", %.2f ms a zone over the record without zones (target 5)",
                  (best - base) * 1000 / zones);
    std::printf("; peak %.1f MB, %.2f x the frames' %.1f MB (target 1.5)", peak / 1e6,
                static_cast<double>(peak) / static_cast<double>(frameBytes), frameBytes / 1e6);
    if (zones > 0)
      std::printf(", the zones' frames %.2f x their bytes over the record without zones",
                  static_cast<double>(peak - basePeak) / (static_cast<double>(zones) * kFrame));
    std::printf("\n");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int failures = 0;
  {
    HalvineFolder folder(KL_TEST_DIST_DIR);
    const std::string plugin = folder.Plugin();
    RunCases("Halvine.so alone", [&](const std::string& record, std::size_t frameBytes) {
      return Decode(plugin, record) == frameBytes;
    }, failures);
  }

  // A program folder of the built libraries, the shipped forms and resources.
  namespace fs = std::filesystem;
  const std::string dist = std::string(KL_TEST_DIST_DIR) + "/";
  const std::string folder =
      (fs::temp_directory_path() / ("kl_bench_wheelset_" + std::to_string(getpid()))).string() + "/";
  fs::create_directories(folder);
  for (const char* name : {"Trelvo.so", "Halvine.so", "Languages.cfg"})
    fs::copy_file(dist + name, folder + name);
  for (const char* name : {"Morvask.so", "Pexlor.so", "Quenvo.so", "Pagrix.so"})
    platform::WriteFileAtomic(folder + name, "");
  fs::copy(dist + "xml", folder + "xml", fs::copy_options::recursive);
  fs::copy(dist + "RESOURCE", folder + "RESOURCE", fs::copy_options::recursive);
  platform::WriteFileAtomic(folder + "Interface.cfg", "[Interface]\r\n\"Firma\"=\"Лаборатория\"\r\n");
  using InitFn = void* (*)(const void*, int, ViewerAnswerFunction);
  void* module = dlopen((folder + "Trelvo.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto init = module ? reinterpret_cast<InitFn>(dlsym(module, "_InitTrelvo")) : nullptr;
  if (!init) {
    std::fprintf(stderr, "%s\n", module ? "Trelvo.so exports no _InitTrelvo" : dlerror());
    return 1;
  }
  RunCases("viewer windows of Trelvo.so", [&](const std::string& record, std::size_t) {
    TRecordHeader header = HeaderFromRawRecord(record.data(), record.size(), "ORIGIN");
    const std::string command =
        BuildRecordCommand(vcView, header, record.data(), record.size(), nullptr, 0);
    init(command.data(), static_cast<int>(command.size()), &Answer);
    return CloseViewerWindows() == 1;
  }, failures);
  std::error_code ec;
  fs::remove_all(folder, ec);
  failures += g_texts;
  std::printf("%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
