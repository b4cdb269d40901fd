// The program on a small screen (1024x600) of an X server of the test's own, openbox framing
// its windows (the whole test program runs on it): the main window at its first start and at
// a start with the size and place saved on a larger screen, and the windows the operator
// opens from it, each with its frame wholly on the screen.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <functional>
#include <optional>
#include <string>

#include "config/CfgFile.h"
#include "forms/FormNastr.h"
#include "forms/tests/MainWithViewer.h"
#include "forms/tests/MenuChoice.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/OwnDisplayTests.h"
#include "testsupport/WindowFrame.h"

using namespace forms;

namespace {

const char kScreenSize[] = "1024x600";

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// Waits for the window to stand framed wholly on the free area of its screen; a failure
// names where it last stood.
void ExpectWhollyOnTheScreen(const QWidget& window, const std::string& what) {
  std::string last = "not framed";
  const bool on = formstest::WaitFor([&] {
    const std::optional<QRect> frame = owndisplay::FrameOnScreen(window);
    if (!frame || !window.screen()) return false;
    last = Text(*frame) + " on " + Text(window.screen()->availableGeometry());
    return window.screen()->availableGeometry().contains(*frame);
  });
  EXPECT_TRUE(on) << what << " stands off the screen: its frame at " << last;
}

// The top-level window of that name, shown.
QWidget* Shown(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// A program folder with one record imported at the start, its report and login windows
// wired as the program wires them.
struct SmallScreenMain {
  SmallScreenMain() {
    AddDialogServices(main.services, holder);
    const std::string file = main.folder.File("100005");
    EXPECT_TRUE(platform::WriteFileAtomic(file, NR58Record()));
    EXPECT_TRUE(platform::WriteFileAtomic(main.folder.File("SaveList.lst"), file + "\r\n"));
  }
  ~SmallScreenMain() { holder = nullptr; }
  // The program started again, as the operator starts it, with "Interface.cfg" of those
  // lines (none: as the last close wrote it).
  bool Restart(const CfgLines& interface) {
    main.Restart();
    AddDialogServices(main.services, holder);
    if (!interface.empty() && !CfgWriteLines(main.folder.File("Interface.cfg"), interface))
      return false;
    return Start(-1);
  }
  bool Start(int rows) {
    const bool started = main.Start(rows);
    holder = main.window.get();
    return started && formstest::Activate(*main.window);
  }

  formstest::ScopedPrompts prompts;
  formstest::MainWithViewer main{{"Halvine.so"}};
  TFormMain* holder = nullptr;
};

}  // namespace

// The first start (no size saved) on the small screen, then the windows the operator opens
// from the maximized main window by their keys and menus, each for the first time: each
// stands with its frame on the screen.
TEST(SmallScreen, TheFirstStartsWindowsStandWhollyOnTheScreen) {
  formstest::ClearDictionary();
  SmallScreenMain program;
  ASSERT_TRUE(program.Start(1));
  TFormMain& w = *program.main.window;
  ExpectWhollyOnTheScreen(w, "the main window");
  // The operator works with the main window maximized: its frame has no edges but the title
  // bar, while the windows opened over it have theirs.
  w.setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(formstest::WaitFor([&] {
    return owndisplay::FrameOnScreen(w) == w.screen()->availableGeometry();
  })) << "the main window was not maximized";

  const struct Case {
    const char* what;
    const char* window;
    std::function<void()> open;
  } cases[] = {
      {"the control report", "FormOtchet",
       [&] { formstest::OpenControlReport(w); }},
      {"the record's viewer", "FormView", [&] { formstest::ChooseMenuItem(w, "NReadZap"); }},
      {"the print preview of the table", "FormPrint",
       [&] { formstest::ChooseMenuItem(w, "NPreView"); }},
      {"the global search", "FormViborGlobal",
       [&] { formstest::ChooseMenuItem(w, "NGlobalSearch"); }},
      {"the sort page", "FormNastr", [&] { QTest::keyClick(&w, Qt::Key_F7); }},
      {"the import window", "FormReadData",
       [&] { QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(formstest::Activate(w));
    // A modal window runs its own loop: it is judged and closed from there.
    bool judged = false;
    formstest::Poll([&] {
      QWidget* shown = Shown(c.window);
      if (!shown || !owndisplay::FrameOnScreen(*shown)) return false;
      ExpectWhollyOnTheScreen(*shown, c.what);
      shown->close();
      judged = true;
      return true;
    }, c.what);
    c.open();
    ASSERT_TRUE(formstest::WaitFor([&] { return judged; })) << c.what << " did not come";
    ASSERT_TRUE(formstest::WaitFor([&] { return !Shown(c.window); }));
  }
  formstest::ClearDictionary();
}

// A start with the size and place a larger screen saved: the main window is made to fit the
// small one, frame and all; its close saves what fits, which the next start keeps.
TEST(SmallScreen, ASizeSavedOnALargerScreenFitsTheSmallOne) {
  formstest::ClearDictionary();
  SmallScreenMain program;
  ASSERT_TRUE(program.Start(-1));
  const struct {
    const char* what;
    int width, height, left, top;
  } saved[] = {
      {"the first start's size at the top left", 1000, 640, 0, 0},
      {"a screen's width and height", 1280, 1024, 0, 0},
      {"a large window low and to the right", 1200, 900, 300, 400},
  };
  for (const auto& s : saved) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(program.Restart({"[Interface]", "\"Width\"=\"" + std::to_string(s.width) + "\"",
                                 "\"Height\"=\"" + std::to_string(s.height) + "\"",
                                 "\"Left\"=\"" + std::to_string(s.left) + "\"",
                                 "\"Top\"=\"" + std::to_string(s.top) + "\"",
                                 "\"PeriodBackUpBegin\"=\"-1\""}));
    ExpectWhollyOnTheScreen(*program.main.window, "the main window");
    const std::optional<QRect> fitted = owndisplay::FrameOnScreen(*program.main.window);
    ASSERT_TRUE(fitted);
    // What the close saved puts the frame where it stood.
    ASSERT_TRUE(program.Restart({}));
    const QWidget& again = *program.main.window;
    EXPECT_TRUE(formstest::WaitFor([&] { return owndisplay::FrameOnScreen(again) == fitted; }))
        << "the frame moved from " << Text(*fitted) << " to "
        << Text(owndisplay::FrameOnScreen(again).value_or(QRect()));
  }
  formstest::ClearDictionary();
}

int main(int argc, char** argv) {
  return owndisplay::RunAllTestsOnOwnDisplay(argc, argv, kScreenSize);
}
