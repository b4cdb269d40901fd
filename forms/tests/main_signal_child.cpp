// The main program started the way its own main() starts it, on a program folder of the
// test's (argv[1]); the signal test sends it signals. argv[2] says what is open when it
// writes "ready" into the folder: "idle" (the main window), "settings" (the sort page,
// opened with its key on the shown window), "box" (a box of the start, before the
// window is shown: the first start's backup) or "import" (a run of the import window:
// its files page opened with its key, every file of the current folder argv[3] selected
// and "Принять" clicked; built with the viewer library only).
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <unistd.h>

#include "forms/Program.h"
#include "gui/FormProgress.h"
#include "gui/ShutdownSignals.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#ifdef KL_CHILD_VIEWER
#include "viewer/protocol/ViewerProtocol.h"
#endif

namespace {

std::string g_folder;
std::string g_open;
bool g_keySent = false;
bool g_clicked = false;

// The import window's run: the files page with its key, all files, "Принять".
void StartImportRun(QWidget* main, QWidget* modal) {
  if (!modal && !g_keySent) {
    if (QApplication::activeWindow() != main) {
      main->activateWindow();
      return;
    }
    g_keySent = true;
    QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
    return;
  }
  if (!modal || modal->objectName() != "FormReadData" || g_clicked) return;
  auto* all = modal->findChild<QPushButton*>("ButtonSelectAll");
  auto* send = modal->findChild<QPushButton*>("ButtonSendToBase");
  if (!all || !send) return;
  g_clicked = true;
  QTest::mouseClick(all, Qt::LeftButton);
  QTest::mouseClick(send, Qt::LeftButton);  // runs until its end or a signal's cancel
}

QWidget* ShownMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormMain" && w->isVisible()) return w;
  return nullptr;
}

void WaitForWindow() {
  QWidget* main = ShownMainWindow();
  QWidget* modal = QApplication::activeModalWidget();
  const bool ready = g_open == "idle"       ? main && !modal
                     : g_open == "settings" ? main && modal && modal->objectName() == "FormNastr"
                     : g_open == "import"   ? gui::ShownProgress() != nullptr
                                            : !main && qobject_cast<QMessageBox*>(modal);
  if (ready) {
    platform::WriteFileAtomic(g_folder + "ready", g_open);
    return;
  }
  QTimer::singleShot(20, [] { WaitForWindow(); });
  if (main && g_open == "import") return StartImportRun(main, modal);
  if (main && g_open == "settings" && !modal && !g_keySent) {
    // The key of the sort page reaches the active window.
    if (QApplication::activeWindow() != main) {
      main->activateWindow();
      return;
    }
    g_keySent = true;
    QTest::keyClick(main, Qt::Key_F7);  // runs the modal page until a signal ends it
  }
}

void StartWatching() {
  QMetaObject::invokeMethod(qApp, [] { WaitForWindow(); }, Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char** argv) {
  gui::BlockShutdownSignals();
  if (argc < 3) return 2;
  g_folder = argv[1];
  g_open = argv[2];
  platform::SetProgramFolderOverride(g_folder);
  if (argc > 3 && ::chdir(argv[3]) != 0) return 2;
  qAddPreRoutine(StartWatching);
  int count = 1;
  forms::ViewerLibrary viewer;
#ifdef KL_CHILD_VIEWER
  viewer.Init = [](const void* command, int size, ViewerAnswerFunction callback) {
    _InitTrelvoInPlace(command, size, callback);
  };
  viewer.ReloadResource = [] { _ReloadResource(); };
#endif
  return forms::RunMainProgram(count, argv, viewer);
}
