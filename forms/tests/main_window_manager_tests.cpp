// The main window and the windows the operator opens from it, on an X server of the test's
// own with openbox managing its windows (the whole test program runs on it): what a wait
// leaves on the screen, and where the windows stand with their frames.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

#include "forms/FormNastr.h"
#include "forms/tests/MainWithViewer.h"
#include "forms/tests/MenuChoice.h"
#include "forms/tests/OtherWorkstation.h"
#include "gui/Prompts.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/OwnDisplay.h"

using namespace forms;

namespace {

// The screen is low, so that the taller windows meet its bottom.
const char kScreenSize[] = "1024x400";

bool Framed(const QWidget& window) { return window.frameGeometry() != window.geometry(); }

// What another client of the X server sees in that part of the screen, as a screenshot
// tool run beside the program shows it: whatever the program has painted but not yet sent
// to the server is not in it. A null picture when the tool fails.
QImage ScreenShotOfAnotherClient(const QRect& part) {
  const std::string file = QDir::tempPath().toStdString() + "/kl_screen_" +
                           std::to_string(::getpid()) + ".png";
  const std::string command =
      "timeout 60 import -silent -window root -crop " + std::to_string(part.width()) + "x" +
      std::to_string(part.height()) + "+" + std::to_string(part.x()) + "+" +
      std::to_string(part.y()) + " +repage " + file + " 2>/dev/null";
  QImage shot;
  if (std::system(command.c_str()) == 0) shot.load(QString::fromStdString(file));
  std::remove(file.c_str());
  return shot.convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels two pictures of one size differ in.
double Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1;
  qint64 differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  return double(differing) / (double(a.width()) * a.height());
}

// A shown top-level window of that object name, framed by the window manager and standing
// where it stands for a few polls in a row; null until then.
QWidget* SettledWindow(const char* name) {
  static std::map<const QWidget*, std::pair<QRect, int>> seen;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() != name || !w->isVisible() || !Framed(*w)) continue;
    auto& [last, same] = seen[w];
    same = w->frameGeometry() == last ? same + 1 : 0;
    last = w->frameGeometry();
    if (same >= 10) {
      seen.erase(w);
      return w;
    }
  }
  return nullptr;
}

}  // namespace

// F8 and a click on "Да" over a record another workstation holds: while the delete waits,
// the screen shows the main window as it was before the question, not the closed question.
// The screen is looked at from outside the program, as the operator sees it.
TEST(MainUnderWindowManager, AHeldDeletesWaitPaintsWhatTheClosedQuestionCovered) {
  formstest::ClearDictionary();
  gui::RouteMessagesToPrompts();  // as the program does
  FirebirdServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  formstest::MainWithViewer main(server);
  formstest::StoreNumbers(server, {1, 2, 3});
  ASSERT_TRUE(main.Start(3));
  TFormMain& w = *main.window;
  ASSERT_TRUE(formstest::Activate(w));
  ASSERT_TRUE(formstest::WaitFor([&] { return Framed(w); })) << "the main window was not framed";
  formstest::StoppedWorkstation stopped(
      server, "UPDATE REPORT_NR58 SET OPERNOTE = 'ws2' WHERE NUMBER = 2");
  std::string why;
  ASSERT_TRUE(stopped.Holding(why)) << why;
  // Whether the window manager takes the question's frame away before or after the program
  // last painted is a matter of moments: the delete is tried a few times over.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("delete " + std::to_string(round));
    ASSERT_TRUE(formstest::Activate(w));
    formstest::ClickRecord(w, 2, Qt::NoModifier);
    formstest::WaitFor([] { return false; }, 500);  // painted as it stands
    const QRect screen = w.screen()->geometry();
    const QImage before = ScreenShotOfAnotherClient(screen);
    ASSERT_FALSE(before.isNull()) << "no screenshot could be taken";

    QRect question;
    formstest::Poll([&] {
      for (QWidget* shown : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (!box || !box->isVisible() || box->icon() != QMessageBox::Question) continue;
        if (!Framed(*box) || !box->button(QMessageBox::Yes)) return false;
        question = box->frameGeometry();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        return true;
      }
      return false;
    }, "the question");
    std::string held;
    formstest::Poll([&] {
      for (QWidget* shown : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (!box || !box->isVisible() || box->icon() == QMessageBox::Question) continue;
        held = box->text().toStdString();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        return true;
      }
      return false;
    }, "the box of the held record");
    // The last picture of the screen taken while the status bar says that the delete waits.
    formstest::StatusPaints watch(w, formstest::kWaitingText);
    std::optional<QImage> during;
    watch.onPaint = [&] { during = ScreenShotOfAnotherClient(screen); };
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_EQ(held.rfind(formstest::kHeldText, 0), 0u) << held;
    ASSERT_GE(watch.paints, 2) << "the wait was not told";
    ASSERT_TRUE(during.has_value());
    ASSERT_FALSE(question.isNull());
    const QRect covered = question.intersected(w.geometry()).intersected(screen);
    ASSERT_FALSE(covered.isEmpty());
    // Where the question stood the screen shows what stood there before it.
    EXPECT_LT(Differing(before.copy(covered), during->copy(covered)), 0.05)
        << "the closed question still stands on the screen during the wait";
  }
  formstest::ClearDictionary();
}

// The windows the operator opens from the main window come on the screen each with its
// frame wholly on it, a window taller than the screen (the report, the print preview, a
// long record's viewer) shortened to it.
TEST(MainUnderWindowManager, EveryWindowStandsWithItsFrameOnTheScreen) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  formstest::MainWithViewer main({"Halvine.so"});
  TFormMain* holder = nullptr;
  AddDialogServices(main.services, holder);  // the report and the developer login
  const std::string file = main.folder.File("100005");
  ASSERT_TRUE(platform::WriteFileAtomic(file, NR58Record()));
  ASSERT_TRUE(platform::WriteFileAtomic(main.folder.File("SaveList.lst"), file + "\r\n"));
  ASSERT_TRUE(main.Start(1));
  TFormMain& w = *main.window;
  holder = &w;
  ASSERT_TRUE(formstest::Activate(w));
  ASSERT_TRUE(formstest::WaitFor([&] { return Framed(w); })) << "the main window was not framed";
  const QRect room = w.screen()->availableGeometry();

  // Checks the window once it has settled, then closes it.
  std::map<std::string, QRect> frames;
  std::string lastSeen;  // how the awaited window last stood, for a failure's message
  auto check = [&](const char* name, const std::string& what) {
    lastSeen = "never made";
    formstest::Poll([&, name, what] {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == name) {
          const QRect f = t->frameGeometry();
          lastSeen = std::string(t->isVisible() ? "shown" : "hidden") +
                     (Framed(*t) ? ", framed" : ", not framed") + " at " +
                     std::to_string(f.x()) + "," + std::to_string(f.y()) + " " +
                     std::to_string(f.width()) + "x" + std::to_string(f.height()) +
                     (QApplication::activeModalWidget() == t ? ", modal" : "");
        }
      QWidget* shown = SettledWindow(name);
      if (!shown) return false;
      frames[what] = shown->frameGeometry();
      shown->close();
      return true;
    }, what);
  };
  const struct Case {
    const char* what;
    const char* window;
    std::function<void()> open;
  } cases[] = {
      {"the record's viewer", "FormView", [&] { formstest::ChooseMenuItem(w, "NReadZap"); }},
      {"the print preview of the table", "FormPrint",
       [&] { formstest::ChooseMenuItem(w, "NPreView"); }},
      {"the global search", "FormViborGlobal",
       [&] { formstest::ChooseMenuItem(w, "NGlobalSearch"); }},
      {"the control report", "FormOtchet",
       [&] {
         formstest::WhenOpen(*w.FormNastr, [&] {
           QTest::mouseClick(w.FormNastr->ButtonOK, Qt::LeftButton);
         }, "the selection page");
         formstest::ChooseMenuItem(w, "NOtchet");
       }},
      {"the developer login", "FormPassWord",
       [&] { QTest::keyClick(&w, Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(formstest::Activate(w));
    check(c.window, c.what);
    c.open();
    ASSERT_TRUE(formstest::WaitFor([&] { return frames.count(c.what) > 0; }))
        << c.what << " did not come; it last stood " << lastSeen << "; the windows shown:" << [] {
             std::string all;
             for (QWidget* t : QApplication::topLevelWidgets())
               if (t->isVisible())
                 all += " " + t->objectName().toStdString() + (Framed(*t) ? "(framed)" : "") +
                        std::to_string(t->frameGeometry().y());
             return all;
           }();
    const QRect& frame = frames[c.what];
    EXPECT_TRUE(room.contains(frame))
        << c.what << ": frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " on a screen of " << room.width() << "x" << room.height();
  }
  holder = nullptr;
  formstest::ClearDictionary();
}

// The whole program runs on a display of its own with a window manager: the application
// object the tests share is made on it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  owndisplay::OwnDisplay display(kScreenSize);
  if (!display.Started()) {
    std::fprintf(stderr, "no display with a window manager:\n%s\n", display.Said().c_str());
    return 1;
  }
  ::setenv("DISPLAY", display.Name().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  return RUN_ALL_TESTS();
}
