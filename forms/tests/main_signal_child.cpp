// The main program started the way its own main() starts it, on a program folder of the
// test's (argv[1]); the signal test sends it signals. argv[2] says what is open when it
// writes "ready" into the folder: "idle" (the main window), "settings" (the sort page,
// opened with its key on the shown window) or "box" (a box of the start, before the
// window is shown: the first start's backup).
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <string>

#include "forms/Program.h"
#include "gui/ShutdownSignals.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"

namespace {

std::string g_folder;
std::string g_open;
bool g_keySent = false;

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
                                            : !main && qobject_cast<QMessageBox*>(modal);
  if (ready) {
    platform::WriteFileAtomic(g_folder + "ready", g_open);
    return;
  }
  QTimer::singleShot(20, [] { WaitForWindow(); });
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
  qAddPreRoutine(StartWatching);
  int count = 1;
  return forms::RunMainProgram(count, argv);
}
