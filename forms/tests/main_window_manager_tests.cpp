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
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

#include "forms/FormNastr.h"
#include "forms/tests/MainWithViewer.h"
#include "forms/tests/MenuChoice.h"
#include "forms/tests/OtherWorkstation.h"
#include "gui/Prompts.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/OwnDisplay.h"
#include "testsupport/WindowFrame.h"

using namespace forms;

namespace {

// The screen is low, so that the taller windows meet its bottom.
const char kScreenSize[] = "1024x400";

using owndisplay::FrameOnScreen;

bool Framed(const QWidget& window) { return FrameOnScreen(window).has_value(); }

// Whether the window manager manages none but those windows: the frames of the others are
// off the screen.
bool ManagesOnly(const std::vector<WId>& windows) {
  for (WId managed : owndisplay::ManagedWindows())
    if (std::find(windows.begin(), windows.end(), managed) == windows.end()) return false;
  return true;
}

// The delete still waits: its text stands in the status bar and no box has come yet.
bool DeleteWaits(TFormMain& w) {
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (qobject_cast<QMessageBox*>(shown) && shown->isVisible()) return false;
  for (QLabel* label : w.statusBar()->findChildren<QLabel*>())
    if (label->text().toStdString() == formstest::kWaitingText) return true;
  return false;
}

// What another client of the X server sees in that part of the screen, as a screenshot
// tool run beside the program shows it: whatever the program has painted but not yet sent
// to the server is not in it. A null picture when the tool fails.
QImage ScreenShotOfAnotherClient(const QRect& part) {
  const std::string file = QDir::tempPath().toStdString() + "/kl_screen_" +
                           std::to_string(::getpid()) + ".png";
  const std::string command =
      "timeout " + std::to_string(formstest::kExpectMs / 1000) +
      " import -silent -window root -crop " + std::to_string(part.width()) + "x" +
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
  const std::vector<WId> standing = owndisplay::ManagedWindows();
  formstest::StoppedWorkstation stopped(
      server, "UPDATE REPORT_NR58 SET OPERNOTE = 'ws2' WHERE NUMBER = 2");
  std::string why;
  ASSERT_TRUE(stopped.Holding(why)) << why;
  // The window manager takes the question's frame away in its own time: the screen is
  // judged only once it has, and the program has painted after that. A round in which it
  // has not before the delete's wait ends (a stalled window manager) is tried again.
  int judged = 0;
  for (int round = 1; judged < 3; ++round) {
    SCOPED_TRACE("delete " + std::to_string(round));
    ASSERT_LE(round, 8)
        << "the window manager kept the question's frame, or the input, through every wait";
    ASSERT_TRUE(formstest::Activate(w));
    formstest::ClickRecord(w, 2, Qt::NoModifier);
    // The screen as it stands: the window manager has let go of the last round's boxes and
    // the main window is painted over where they stood.
    ASSERT_TRUE(formstest::WaitFor([&] { return ManagesOnly(standing); }))
        << "the window manager kept a closed box";
    w.repaint();
    QCoreApplication::processEvents();
    const QRect screen = w.screen()->geometry();
    const QImage before = ScreenShotOfAnotherClient(screen);
    ASSERT_FALSE(before.isNull()) << "no screenshot could be taken";

    QRect question;
    WId questionId = 0;
    std::string held;
    // The box of the held record, looked for from the answer to the question on.
    auto heldBox = [&] {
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
    };
    formstest::Poll([&] {
      for (QWidget* shown : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (!box || !box->isVisible() || box->icon() != QMessageBox::Question) continue;
        const std::optional<QRect> frame = FrameOnScreen(*box);
        if (!frame || !box->button(QMessageBox::Yes)) return false;
        question = *frame;
        questionId = box->winId();
        heldBox();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        return true;
      }
      return false;
    }, "the question");
    // The last picture of the screen taken while the delete waits, each once a paint of the
    // wait begun after the window manager let go of the question and gave the main window
    // the input again is on the screen (at the wait's next turn of the event loop).
    formstest::StatusPaints watch(w, formstest::kWaitingText);
    std::optional<QImage> during;
    bool questionGone = false;  // at a paint of the wait
    QObject roundScope;
    watch.onPaint = [&] {
      // The main window also takes the input again, as it did before the question: it paints
      // its selection in the colours it had then.
      if (!questionId || !ManagesOnly(standing) || QApplication::activeWindow() != &w) return;
      questionGone = true;
      QTimer::singleShot(0, &roundScope, [&] {
        if (DeleteWaits(w)) during = ScreenShotOfAnotherClient(screen);
      });
    };
    QTest::keyClick(&w, Qt::Key_F8);
    ASSERT_FALSE(question.isNull()) << "the question did not come";
    EXPECT_EQ(held.rfind(formstest::kHeldText, 0), 0u) << held;
    ASSERT_GE(watch.paints, 1) << "the wait was not told";
    ASSERT_TRUE(during || !questionGone)
        << "the wait's paint after the question went did not reach the screen while it waited";
    if (!during) continue;
    ++judged;
    const QRect covered = question.intersected(w.geometry()).intersected(screen);
    ASSERT_FALSE(covered.isEmpty());
    // Where the question stood the screen shows what stood there before it.
    EXPECT_LT(Differing(before.copy(covered), during->copy(covered)), 0.05)
        << "the closed question still stands on the screen during the wait";
  }
  formstest::ClearDictionary();
}

// A note saved in the viewer window over a maximized main window: the viewer stays in front
// of the main window, where the operator goes on working.
TEST(MainUnderWindowManager, AViewerWindowStaysInFrontOfTheMainWindowWhenItsNoteIsSaved) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  formstest::MainWithViewer main({"Halvine.so"});
  std::filesystem::copy(KL_TEST_DIST_DIR "/xml", main.folder.File("xml"),
                        std::filesystem::copy_options::recursive);
  const std::string file = main.folder.File("100005");
  ASSERT_TRUE(platform::WriteFileAtomic(file, NR58Record()));
  ASSERT_TRUE(platform::WriteFileAtomic(main.folder.File("SaveList.lst"), file + "\r\n"));
  ASSERT_TRUE(main.Start(1));
  TFormMain& w = *main.window;
  w.showMaximized();
  ASSERT_TRUE(formstest::Activate(w));
  ASSERT_TRUE(formstest::WaitFor([&] { return Framed(w); })) << "the main window was not framed";
  formstest::ChooseMenuItem(w, "NReadZap");
  QWidget* view = formstest::ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  // Whether the window manager stacks the viewer above the main window.
  auto viewerInFront = [&] {
    const std::vector<WId> stack = owndisplay::ManagedWindows(true);
    const auto viewer = std::find(stack.begin(), stack.end(), view->winId());
    const auto below = std::find(stack.begin(), stack.end(), w.winId());
    return viewer != stack.end() && below != stack.end() && viewer > below;
  };
  ASSERT_TRUE(formstest::WaitFor([&] { return Framed(*view) && viewerInFront(); }))
      << "the viewer did not come in front of the main window";
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(note && save);
  note->setText("Трещина у шва");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_FALSE(save->isVisible()) << "the note was not saved";
  // A window shown after the save: once the window manager has framed it, it has done
  // whatever the program asked of it before.
  QWidget after;
  after.resize(60, 40);
  after.show();
  ASSERT_TRUE(formstest::WaitFor([&] { return Framed(after); }));
  after.close();
  EXPECT_TRUE(viewerInFront()) << "the main window came in front of the viewer";
  view->close();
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

  // Waits for the window to stand framed wholly on the screen, then closes it.
  std::map<std::string, QRect> frames;
  std::string lastSeen;  // how the awaited window last stood, for a failure's message
  auto check = [&](const char* name, const std::string& what) {
    lastSeen = "never made";
    formstest::Poll([&, name, what] {
      for (QWidget* t : QApplication::topLevelWidgets()) {
        if (t->objectName() != name) continue;
        const std::optional<QRect> frame = FrameOnScreen(*t);
        const QRect f = frame.value_or(t->geometry());
        lastSeen = std::string(t->isVisible() ? "shown" : "hidden") +
                   (frame ? ", framed" : ", not framed") + " at " + std::to_string(f.x()) +
                   "," + std::to_string(f.y()) + " " + std::to_string(f.width()) + "x" +
                   std::to_string(f.height()) +
                   (QApplication::activeModalWidget() == t ? ", modal" : "");
        if (!frame || !room.contains(*frame)) continue;
        frames[what] = *frame;
        t->close();
        return true;
      }
      return false;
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
        << c.what << " did not stand with its frame wholly on the screen of " << room.width()
        << "x" << room.height() << "; it last stood " << lastSeen << "; the windows shown:" << [] {
             std::string all;
             for (QWidget* t : QApplication::topLevelWidgets())
               if (t->isVisible())
                 all += " " + t->objectName().toStdString() + (Framed(*t) ? "(framed)" : "");
             return all;
           }();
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
