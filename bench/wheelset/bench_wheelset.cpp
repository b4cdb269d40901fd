// Opens wheel-set protocols (5123) of 0, 30 and 495 defect zones of every device kind that
// has wheel-set forms (1, 3, 4, 5 and 7) twice over: through the built Halvine.so alone in
// the viewer's order (load, init, YRT, work, parameters, picture, free), and as the
// operator does, in a viewer window of the built Trelvo.so offscreen in each view of the
// form, painted once (the peak memory is that of an opening without the painting). Each
// window must show the form full: a picture for the overview and one for every zone, none
// of them blank, and the form's parameters; an empty or short form is a failure.
// Prints, for each kind, view and size, the time to open (the best of three), the time each
// defect zone adds to a record without zones (target: 5 ms at most) and the peak memory over
// the frames' own bytes (target: 1.5 at most), also as what the zones add over the record
// without zones, measured in a child process of its own for each size.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// The device kinds with wheel-set forms, and the views each form has: a window opens in
// the first, the operator may choose the other.
constexpr std::uint8_t kKinds[] = {1, 3, 4, 5, 7};
constexpr const char* kViews[] = {"ORIGIN", "STANDART"};

std::string Record(const Size& size, std::uint8_t kind) {
  std::vector<std::uint32_t> numbers, zones;
  for (int c = 0; c < size.channels; ++c) {
    numbers.push_back(static_cast<std::uint32_t>(c) + 1);
    zones.push_back(size.zones);
  }
  return WheelRecordOf(5123, numbers, zones, kind);
}

// One way to open a record: `open` is timed and says false when it did not decode what it
// should; `shown`, run after the timing with the frames the record has, says what the
// opening failed to show (empty when all of it) and closes what it opened.
struct Opener {
  std::function<bool(const std::string& record, std::size_t frameBytes)> open;
  std::function<std::string(int frames)> shown;
};

// One opening as the viewer does it; the picture's bytes.
std::size_t Decode(const std::string& plugin, const std::string& record, std::uint8_t kind) {
  DecoderHost host;
  if (host.Load(plugin) != 0) return 0;
  DecoderRelease release(host);
  host.InitRecord(reinterpret_cast<const std::uint8_t*>(record.data()),
                  static_cast<int>(record.size()), 5123, kind, 0);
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
    open.open(record, frameBytes);
    open.shown(0);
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

// The viewer windows painted once, as the operator sees them (not in a forked child).
void PaintViewerWindows() {
  if (g_forkedChild) return;
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormView" && w->isVisible()) w->repaint();
}

// Chooses that view in the one viewer window open, as the operator does in its list of
// views, and paints the window again; false when there is no such window or view.
bool ChooseView(int view) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() != "FormView" || !w->isVisible()) continue;
    auto* views = w->findChild<QComboBox*>("CBoxFormViews");
    if (!views || views->count() <= view) return false;
    views->setCurrentIndex(view);
    Q_EMIT views->activated(view);
    PaintViewerWindows();
    return true;
  }
  return false;
}

// A picture control of the viewer (its class lives in the library, so it is known by name)
// that shows a single colour, or nothing.
bool Blank(QWidget& picture) {
  const QImage shown = picture.grab().toImage();
  if (shown.isNull()) return true;
  const QRgb first = shown.pixel(0, 0);
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != first) return false;
  return true;
}

// What the one viewer window open failed to show of a record of that many frames (empty
// when it showed the form full); the windows are then closed and deleted. In a forked
// child nothing is painted, so nothing is looked at.
std::string ShownAndClosed(int frames) {
  std::string missing;
  std::vector<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormView" && w->isVisible()) windows.push_back(w);
  if (windows.size() != 1) missing = std::to_string(windows.size()) + " viewer windows open";
  if (!g_forkedChild && windows.size() == 1) {
    QWidget& view = *windows.front();
    int pictures = 0, blank = 0, fields = 0;
    for (QWidget* child : view.findChildren<QWidget*>()) {
      if (child->inherits("viewer::PictureBox")) {
        ++pictures;
        blank += Blank(*child);
      } else if (const QString name = child->objectName();
                 (name.startsWith("le") && child->inherits("QLineEdit")) ||
                 (name.startsWith("st") && child->inherits("QLabel"))) {
        ++fields;  // a parameter, as an edit field or as a text
      }
    }
    if (pictures != frames)
      missing += std::to_string(pictures) + " pictures for " + std::to_string(frames) + " frames; ";
    if (blank > 0) missing += std::to_string(blank) + " blank pictures; ";
    if (fields == 0) missing += "no parameters; ";
  }
  for (QWidget* w : windows) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return missing;
}

void RunCases(const std::string& title, std::uint8_t kind, const Opener& open, int& failures) {
  std::printf("%s\n", title.c_str());
  // 99 zones a channel is the most a form shows: a longer list of zones has no copies of
  // its block in the form.
  const Size sizes[] = {{3, 0}, {3, 10}, {5, 99}};
  double base = 0;
  long long basePeak = 0;
  for (const Size& size : sizes) {
    const std::string record = Record(size, kind);
    const int zones = size.channels * static_cast<int>(size.zones);
    const std::size_t frameBytes = static_cast<std::size_t>(zones + 1) * kFrame;
    double best = 1e9;
    std::string missing;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      if (!open.open(record, frameBytes)) ++failures;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (std::string m = open.shown(zones + 1); !m.empty()) missing = m;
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
    if (!missing.empty()) {
      std::printf("  FAILED: the form was not shown full: %s\n", missing.c_str());
      ++failures;
    }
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
    for (std::uint8_t kind : kKinds)
      RunCases("Halvine.so alone, device kind " + std::to_string(kind), kind,
               {[&, kind](const std::string& record, std::size_t frameBytes) {
                  return Decode(plugin, record, kind) == frameBytes;
                },
                [](int) { return std::string(); }},
               failures);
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
  for (std::uint8_t kind : kKinds)
    for (int view = 0; view < static_cast<int>(std::size(kViews)); ++view)
      RunCases("viewer windows of Trelvo.so, device kind " + std::to_string(kind) + ", view " +
                   kViews[view] + (view > 0 ? " (opened, then chosen in the window)" : ""),
               kind,
               {[&, view](const std::string& record, std::size_t) {
                  TRecordHeader header = HeaderFromRawRecord(record.data(), record.size(), "ORIGIN");
                  const std::string command =
                      BuildRecordCommand(vcView, header, record.data(), record.size(), nullptr, 0);
                  init(command.data(), static_cast<int>(command.size()), &Answer);
                  PaintViewerWindows();
                  return view == 0 || ChooseView(view);
                },
                &ShownAndClosed},
               failures);
  std::error_code ec;
  fs::remove_all(folder, ec);
  failures += g_texts;
  std::printf("%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
