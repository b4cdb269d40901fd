// The main window and the windows the operator opens from it, on an X server of the test's
// own with openbox managing its windows (the whole test program runs on it): what a wait
// leaves on the screen, and where the windows stand with their frames.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QExposeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

#include "forms/FormNastr.h"
#include "forms/tests/MainWithViewer.h"
#include "forms/tests/MenuChoice.h"
#include "forms/tests/OtherWorkstation.h"
#include "testsupport/OwnDisplayTests.h"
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

// How the X server holds the window, whether the window manager runs, and what the X
// server and the window manager said: a failure's record of the display.
std::string DisplayRecord(const QWidget& window) {
  owndisplay::OwnDisplay* display = owndisplay::TheDisplay();
  return "the " + window.objectName().toStdString() + " window: " +
         owndisplay::HowItStands(window) + "; the window manager " +
         (!display                    ? "is unknown"
          : display->ManagerRunning() ? "runs"
                                      : display->ManagerEnd()) +
         "; the X server and the window manager said:\n" + (display ? display->Said() : "");
}

// Waits until the window stands framed on the screen, or the window manager has ended; a
// failure tells the display's record.
::testing::AssertionResult FramedInTime(const QWidget& window) {
  owndisplay::OwnDisplay* display = owndisplay::TheDisplay();
  formstest::WaitFor([&] { return Framed(window) || (display && !display->ManagerRunning()); });
  if (Framed(window)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not framed; " << DisplayRecord(window);
}

// The windows mapped on the root: the frames that stand on the screen.
std::vector<WId> Shown() {
  std::vector<WId> shown;
  for (const owndisplay::OnRoot& held : owndisplay::StackingOrder())
    if (held.mapped) shown.push_back(held.id);
  return shown;
}

// Whether that window on the root stands on the screen no longer.
bool OffScreen(WId held) {
  const std::vector<WId> shown = Shown();
  return std::find(shown.begin(), shown.end(), held) == shown.end();
}

// Whether the window stands, framed, above the other on the screen: both frames are mapped
// and the X server stacks its frame higher.
bool StandsAbove(const QWidget& upper, const QWidget& lower) {
  const std::vector<WId> shown = Shown();
  const auto above = std::find(shown.begin(), shown.end(), owndisplay::HolderOnRoot(upper));
  const auto below = std::find(shown.begin(), shown.end(), owndisplay::HolderOnRoot(lower));
  return above != shown.end() && below != shown.end() && above > below;
}

// The windows on the screen, the highest first, as a failure tells them.
std::string ScreenStands(const QWidget& main, WId question) {
  std::string text;
  const std::vector<owndisplay::OnRoot> order = owndisplay::StackingOrder();
  const WId mainFrame = owndisplay::HolderOnRoot(main);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (!it->mapped) continue;
    const QRect& p = it->place;
    text += std::string(" [") +
            (it->id == mainFrame ? "main window" : it->id == question ? "question" : "other") +
            " at " + std::to_string(p.x()) + "," + std::to_string(p.y()) + " " +
            std::to_string(p.width()) + "x" + std::to_string(p.height()) + "]";
  }
  return text;
}

// The delete still waits: its text stands in the status bar and no box has come yet.
bool DeleteWaits(TFormMain& w) {
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (qobject_cast<QMessageBox*>(shown) && shown->isVisible()) return false;
  for (QLabel* label : w.statusBar()->findChildren<QLabel*>())
    if (label->text().toStdString() == formstest::kWaitingText) return true;
  return false;
}

// What the program was told to show again of a window once another window no longer stood
// on the screen (the X server's exposures of it that the program took in after that), in
// screen coordinates.
struct Uncovered : QObject {
  Uncovered(QWidget& window, const WId& gone) : window_(window), gone_(gone) {
    window.windowHandle()->installEventFilter(this);
  }
  QRegion region;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Expose && gone_ && OffScreen(gone_)) {
      // The window's own handling of the event puts that part of it on the screen again;
      // the event tells the part only through an accessor kept for such filters.
      QT_WARNING_PUSH
      QT_WARNING_DISABLE_DEPRECATED
      region += static_cast<QExposeEvent*>(event)->region().translated(
          window_.mapToGlobal(QPoint(0, 0)));
      QT_WARNING_POP
    }
    return false;
  }

 private:
  QWidget& window_;
  const WId& gone_;
};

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

// F8 and a click on "Да" over a record another workstation holds: the question stands above
// the main window, and while the delete waits the screen shows the main window as it was
// before the question, not the closed question. The screen is looked at from outside the
// program, as the operator sees it.
TEST(MainUnderWindowManager, AHeldDeletesWaitPaintsWhatTheClosedQuestionCovered) {
  formstest::ClearDictionary();
  gui::RouteMessagesToPrompts();  // as the program does
  FirebirdServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  formstest::MainWithViewer main(server);
  formstest::StoreNumbers(server, {1, 2, 3});
  ASSERT_TRUE(main.Start(3));
  TFormMain& w = *main.window;
  ASSERT_TRUE(formstest::Activate(w)) << "not active; " << DisplayRecord(w);
  ASSERT_TRUE(FramedInTime(w));
  const std::vector<WId> alone = Shown();
  // The window manager takes the question's frame away in its own time: the screen is
  // judged only once it has, and the program has taken in what the frame uncovered and
  // painted after that. A round in which it has not before the delete's wait ends (a
  // stalled window manager) is tried again.
  int judged = 0;
  std::string lastPaint;  // how the screen stood at the last paint of the last wait
  for (int round = 1; judged < 3; ++round) {
    SCOPED_TRACE("delete " + std::to_string(round));
    ASSERT_LE(round, 8) << "no wait was painted once the program had taken in what the "
                           "question's frame uncovered, with the input on the main window; at "
                           "the last wait's last paint "
                        << lastPaint;
    // Another workstation holds the record through this round's delete, however long the
    // rounds before took.
    formstest::StoppedWorkstation stopped(
        server, "UPDATE REPORT_NR58 SET OPERNOTE = 'ws2' WHERE NUMBER = 2");
    std::string why;
    ASSERT_TRUE(stopped.Holding(why)) << why;
    ASSERT_TRUE(formstest::Activate(w));
    formstest::ClickRecord(w, 2, Qt::NoModifier);
    // The screen as it stands: the window manager has taken the last round's boxes off it,
    // and the main window, painted after that, is on it.
    ASSERT_TRUE(formstest::WaitFor([&] { return Shown() == alone; }))
        << "a closed box stayed on the screen:" << ScreenStands(w, 0);
    w.repaint();
    owndisplay::Sync();
    const QRect screen = w.screen()->geometry();
    const QImage before = ScreenShotOfAnotherClient(screen);
    ASSERT_FALSE(before.isNull()) << "no screenshot could be taken";

    QRect question, covered;
    WId questionFrame = 0;
    std::string held, stood, answered;
    const auto roundGoes = std::make_shared<int>();  // a give-up's closing outlives the round
    // The box of the held record, looked for from the answer to the question on. Should it
    // not come, the failure tells what stood on the screen instead.
    auto heldBox = [&] {
      formstest::Poll(
          [&] {
            for (QWidget* shown : QApplication::topLevelWidgets()) {
              auto* box = qobject_cast<QMessageBox*>(shown);
              if (!box || !box->isVisible() || box->icon() == QMessageBox::Question) continue;
              held = box->text().toStdString();
              box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
              return true;
            }
            return false;
          },
          "the box of the held record", formstest::kExpectMs, 20,
          [&, round = std::weak_ptr<int>(roundGoes)] {
            if (!round.expired() && held.empty())
              held = "none; the question " + answered + "; the delete " +
                     (DeleteWaits(w) ? "waits" : "does not wait") + "; the other workstation " +
                     (stopped.StillHolding() ? "holds the record" : "let it go") +
                     "; the screen stood:" + ScreenStands(w, questionFrame);
            formstest::CloseModalWindows();
          });
    };
    // The question is answered once it stands framed above the main window and has the
    // input, as the operator sees it and clicks on it.
    formstest::Poll([&] {
      for (QWidget* shown : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (!box || !box->isVisible() || box->icon() != QMessageBox::Question) continue;
        const std::optional<QRect> frame = FrameOnScreen(*box);
        stood = ScreenStands(w, owndisplay::HolderOnRoot(*box));
        if (!frame || !box->button(QMessageBox::Yes) || !StandsAbove(*box, w) ||
            QApplication::activeWindow() != box)
          return false;
        question = *frame;
        covered = question.intersected(w.geometry()).intersected(screen);
        questionFrame = owndisplay::HolderOnRoot(*box);
        heldBox();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        answered = box->isVisible() ? "stood on after the click on \"Да\"" : "went at the click";
        return true;
      }
      return false;
    }, "the question above the main window");
    // The last picture of the screen taken while the delete waits, each once a paint of the
    // wait begun after the program took in all that the question's frame uncovered as it left
    // the screen, with the input back on the main window (at the wait's next turn of the
    // event loop, once the X server has done what the program sent it).
    Uncovered uncovered(w, questionFrame);
    formstest::StatusPaints watch(w, formstest::kWaitingText);
    std::optional<QImage> during;
    bool questionGone = false;  // at a paint of the wait
    QObject roundScope;
    watch.onPaint = [&] {
      // The main window also takes the input again, as it did before the question: it paints
      // its selection in the colours it had then.
      const bool takenIn = !covered.isEmpty() && (QRegion(covered) - uncovered.region).isEmpty();
      const bool input = QApplication::activeWindow() == &w;
      lastPaint = std::string("the question's frame ") +
                  (OffScreen(questionFrame) ? "had left the screen" : "stood on it") +
                  ", what it uncovered was " + (takenIn ? "" : "not ") + "taken in, the input " +
                  (input ? "was" : "was not") + " on the main window";
      if (!takenIn || !input) return;
      questionGone = true;
      QTimer::singleShot(0, &roundScope, [&] {
        owndisplay::Sync();
        if (!DeleteWaits(w)) return;
        stood = ScreenStands(w, questionFrame);
        during = ScreenShotOfAnotherClient(screen);
      });
    };
    QTest::keyClick(&w, Qt::Key_F8);
    ASSERT_FALSE(question.isNull())
        << "the question did not come above the main window; the screen stood:" << stood;
    EXPECT_EQ(held.rfind(formstest::kHeldText, 0), 0u) << held;
    ASSERT_GE(watch.paints, 1) << "the wait was not told";
    ASSERT_TRUE(during || !questionGone)
        << "the wait's paint after the question went did not reach the screen while it waited";
    if (!during) continue;
    ++judged;
    // Where the question stood the screen shows what stood there before it.
    EXPECT_LT(Differing(before.copy(covered), during->copy(covered)), 0.05)
        << "the closed question still stands on the screen during the wait; the screen "
           "stood:"
        << stood;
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
  ASSERT_TRUE(formstest::Activate(w)) << "not active; " << DisplayRecord(w);
  ASSERT_TRUE(FramedInTime(w));
  formstest::ChooseMenuItem(w, "NReadZap");
  QWidget* view = formstest::ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  // Whether the window manager stacks the viewer above the main window.
  auto viewerInFront = [&] {
    const std::vector<owndisplay::OnRoot> stack = owndisplay::StackingOrder();
    auto at = [&](const QWidget& window) {
      const WId holder = owndisplay::HolderOnRoot(window);
      return std::find_if(stack.begin(), stack.end(),
                          [&](const owndisplay::OnRoot& one) { return one.id == holder; });
    };
    const auto viewer = at(*view);
    const auto below = at(w);
    return viewer != stack.end() && below != stack.end() && viewer->mapped && viewer > below;
  };
  ASSERT_TRUE(formstest::WaitFor([&] { return Framed(*view) && viewerInFront(); }))
      << "the viewer did not come in front of the main window";
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(note && save);
  note->setText("Трещина у шва");
  // The operator's click in the viewer gives it the input (a click sent to the button alone
  // does not): the window manager may still have left it with the main window.
  ASSERT_TRUE(formstest::Activate(*view)) << "the viewer did not take the input";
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
  ASSERT_TRUE(formstest::Activate(w)) << "not active; " << DisplayRecord(w);
  ASSERT_TRUE(FramedInTime(w));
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
       [&] { formstest::OpenControlReport(w); }},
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
  return owndisplay::RunAllTestsOnOwnDisplay(argc, argv, kScreenSize);
}
