// The program's windows placed by a real window manager: an X server of the test's own
// (Xvfb) with openbox managing its windows, the program's start in a child on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QRect>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "config/CfgFile.h"
#include "platform/FileIO.h"
#include "testsupport/OwnDisplay.h"
#include "testsupport/RunningProgram.h"
#include "testsupport/TempDir.h"

namespace {

using namespace owndisplay;

// The lines "<name> x y width height" of a text.
std::map<std::string, QRect> Rects(const std::string& text) {
  std::map<std::string, QRect> rects;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    int x, y, width, height;
    if (fields >> name >> x >> y >> width >> height) rects[name] = QRect(x, y, width, height);
  }
  return rects;
}

// The import window's first opening stands in the middle of the screen, its frame with the
// title bar wholly on it: with the main window in the place the window manager gives it
// and with the main window at the screen's bottom right ("Interface.cfg" puts it there).
TEST(WindowManager, TheImportWindowsFirstOpeningStandsWhollyInTheMiddleOfTheScreen) {
  OwnDisplay display;
  ASSERT_TRUE(display.Started()) << display.Said();
  for (const bool corner : {false, true}) {
    SCOPED_TRACE(corner ? "the main window at the bottom right" : "the main window in its place");
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    if (corner) {
      ASSERT_TRUE(CfgWriteLines(folder + "Interface.cfg",
                                {"[Interface]", "\"PeriodBackUp\"=\"0\"",
                                 "\"PeriodBackUpBegin\"=\"-1\"", "\"Width\"=\"640\"",
                                 "\"Height\"=\"480\"", "\"Left\"=\"630\"", "\"Top\"=\"510\"", ""}));
    }
    RunningProgram::Options options;
    options.environment = {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb"};
    options.output = folder + "program.out";
    RunningProgram program({KL_TEST_BINARY_DIR "/main_signal_child", folder, "place"}, options);
    ASSERT_TRUE(program.Started());
    const std::string ready = folder + "ready";
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return platform::FileExists(ready); }))
        << "the import window was not placed\n" << FileText(folder + "program.out");
    std::map<std::string, QRect> seen = Rects(FileText(ready));
    const QRect frame = seen["frame"], screen = seen["screen"], main = seen["main"];
    ASSERT_EQ(screen, QRect(0, 0, 1280, 1024)) << FileText(ready);
    if (corner) {
      EXPECT_GE(main.right(), screen.right() - 20) << FileText(ready);
      EXPECT_GE(main.bottom(), screen.bottom() - 20) << FileText(ready);
    }
    EXPECT_TRUE(screen.contains(frame)) << FileText(ready);
    // Twice the centres, so that an odd size does not round.
    const QPoint off = (frame.topLeft() * 2 + QPoint(frame.width(), frame.height())) -
                       (screen.topLeft() * 2 + QPoint(screen.width(), screen.height()));
    EXPECT_LE(std::abs(off.x()), 2) << FileText(ready);
    EXPECT_LE(std::abs(off.y()), 2) << FileText(ready);
    EndProgram(program, "the program");
  }
}

}  // namespace
