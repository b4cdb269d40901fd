// The main program started the way its own main() starts it, on a program folder of the
// test's (argv[1]); the signal test sends it signals. argv[2] says what is open when it
// writes "ready" into the folder: "idle" (the main window), "settings" (the sort page,
// opened with its key on the shown window), "box" (a box of the start, before the
// window is shown: the first start's backup), "import" (a run of the import window:
// its files page opened with its key, every file of the current folder argv[3] selected
// and "Принять" clicked; built with the viewer library only), "delete" (every row of the
// grid marked with Ctrl+A, F8 and "Да" clicked in its question: ready once the status bar
// counts the records the delete took) or "place" (on a display with
// a window manager: the import window's files page opened with its key once the main
// window is framed; "ready" holds where the window manager has put the import window's
// frame, as the line "frame", then the lines "screen" (the screen's free area) and "main"
// (the main window's frame), each followed by x, y, width and height). Three more name
// the step of the grid a signal is to meet: "start" writes "ready" as the main window is
// about to show (before the window's own steps of its show); "F5" and "title:FIELD", once
// the main window waits for the operator, run the statements of the folder's "before.sql"
// (one a line, if there is the file) on a connection of their own to the program's
// database, write "ready" and then press F5 on the grid or click the title of the field's
// column, or click "Поиск по всем таблицам" in its menu ("global"); "export" runs the
// statements, presses Ctrl+T and writes "ready" as it names "export.txt" of the folder in its
// file dialog. Three more meet a full disk (a limit of the file size, which holds for root
// too) with settings to save: "close" clicks the title of NUMBEROBJ, limits the files to
// 1 KiB ("Tables.cfg" is larger) and closes the main window from the window system (its
// close box); "global-open" opens "Поиск по всем таблицам" from its menu, makes its window
// wider once it shows and limits the files to 64 bytes ("GlobalTable.cfg" is larger), and
// writes "ready" then; "global-close" goes on to close that window from the window system.
// "close" and "global-close" write "ready" once the box that tells of the file not written
// stands, the limit lifted. "global-shown" opens "Поиск по всем таблицам" from its menu and
// writes "ready" once its grid shows its columns; "global-drag" drags the title of the
// first column shown there onto the third first.
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "config/CfgFile.h"
#include "forms/Program.h"
#include "forms/RecordGrid.h"
#include "forms/tests/HeaderDrag.h"
#include "gui/FormProgress.h"
#include "gui/ShutdownSignals.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/WindowFrame.h"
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

// Whether the window's status bar counts the records of a delete.
bool Deleting(QWidget* main) {
  for (QStatusBar* bar : main->findChildren<QStatusBar*>())
    for (QLabel* label : bar->findChildren<QLabel*>())
      if (label->text().startsWith(QString::fromUtf8("Удаление записей: "))) return true;
  return false;
}

// Every row marked with Ctrl+A, F8, and "Да" clicked in the question it asks.
void DeleteEveryRow(QWidget* main, QWidget* modal) {
  if (!modal && !g_keySent) {
    if (QApplication::activeWindow() != main) {
      main->activateWindow();
      return;
    }
    g_keySent = true;
    QTest::keyClick(main, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(main, Qt::Key_F8);  // asks, then deletes until its end or a signal
    return;
  }
  auto* question = qobject_cast<QMessageBox*>(modal);
  if (!question || g_clicked || !question->button(QMessageBox::Yes)) return;
  g_clicked = true;
  QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
}

// Whether the window manager has put its frame around the window (the X server asked: the
// toolkit's own record of a frame may stay empty for good of a window framed late).
bool Framed(const QWidget* window) { return owndisplay::FrameOnScreen(*window).has_value(); }

std::string Line(const char* name, const QRect& r) {
  return std::string(name) + " " + std::to_string(r.x()) + " " + std::to_string(r.y()) + " " +
         std::to_string(r.width()) + " " + std::to_string(r.height()) + "\n";
}

// The import window's frame as the window manager placed it, once it has stayed where it is
// for a while; empty until then.
std::string ImportWindowPlace(QWidget* main, QWidget* modal) {
  static QRect last;
  static int same = 0;
  if (!main || !modal || modal->objectName() != "FormReadData" || !Framed(modal)) return "";
  const QRect frame = owndisplay::FrameOnScreen(*modal).value_or(QRect());
  same = frame == last ? same + 1 : 0;
  last = frame;
  if (same < 10) return "";
  return Line("frame", frame) + Line("screen", main->screen()->availableGeometry()) +
         Line("main", owndisplay::FrameOnScreen(*main).value_or(main->frameGeometry()));
}

// The files page with its key, once the window manager has framed the main window.
void OpenImportWindow(QWidget* main, QWidget* modal) {
  if (modal || g_keySent || !Framed(main)) return;
  if (QApplication::activeWindow() != main) {
    main->activateWindow();
    return;
  }
  g_keySent = true;
  QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);  // runs the modal window
}

// The statements of the folder's "before.sql" on a connection of their own, committed.
void RunBeforeStatements() {
  CfgLines statements;
  if (!CfgReadLines(g_folder + "before.sql", statements)) return;
  records::DatabaseConnection connection;
  if (!connection.Open(g_folder + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate")) return;
  for (const std::string& statement : statements)
    if (!statement.empty()) QSqlQuery(connection.Db()).exec(QString::fromStdString(statement));
  connection.Close();
}

// "Поиск по всем таблицам" clicked in its menu: its window fills the union table.
void OpenGlobalSearch(QWidget* main) {
  auto* bar = main->findChild<QMenuBar*>("MainMenu");
  auto* menu = main->findChild<QMenu*>("NTable");
  QAction* item = main->findChild<QAction*>("NGlobalSearch");
  if (!bar || !menu || !item) return;
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                    bar->actionGeometry(menu->menuAction()).center());
  QTimer::singleShot(0, [menu, item] {
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  });
}

// A click on the title of the field's column.
void ClickTitle(forms::RecordGridView* grid, const std::string& field) {
  const int column = grid->Model()->ColumnOf(QString::fromStdString(field));
  QHeaderView* header = grid->horizontalHeader();
  grid->scrollTo(grid->Model()->index(0, column));
  const QPoint p(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                 header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

// The grid's step ("F5" or "title:FIELD") on the main window waiting for the operator.
void StartGridStep(QWidget* main) {
  if (QApplication::activeWindow() != main) {
    main->activateWindow();
    return;
  }
  auto* grid = main->findChild<forms::RecordGridView*>("DBGrid");
  if (!grid || grid->Model()->columnCount() == 0) return;
  g_keySent = true;
  RunBeforeStatements();
  // The export is ready once its file is named.
  if (g_open != "export") platform::WriteFileAtomic(g_folder + "ready", g_open);
  if (g_open == "F5") {
    QTest::keyClick(grid, Qt::Key_F5);
    return;
  }
  if (g_open == "export") {
    QTest::keyClick(main, Qt::Key_T, Qt::ControlModifier);  // runs the file dialog
    return;
  }
  if (g_open == "global") {
    OpenGlobalSearch(main);
    return;
  }
  ClickTitle(grid, g_open.substr(6));
}

// "Поиск по всем таблицам" clicked once in the main window's menu; its window's grid once it
// shows its columns, else null.
forms::RecordGridView* OpenedGlobalGrid(QWidget* main, QWidget* modal) {
  if (main && !modal && !g_keySent) {
    g_keySent = true;
    OpenGlobalSearch(main);
    return nullptr;
  }
  auto* grid = modal ? modal->findChild<forms::RecordGridView*>() : nullptr;
  if (!modal || modal->objectName() != "FormViborGlobal" || !modal->isVisible() || !grid ||
      grid->Model()->columnCount() == 0)
    return nullptr;
  return grid;
}

// The settings a close cannot write for a full disk ("close", "global-open",
// "global-close"); true once the step stands where "ready" is written.
bool SettingsNotWritten(QWidget* main, QWidget* modal) {
  const std::size_t bytes = g_open == "close" ? 1024 : 64;
  static std::unique_ptr<FileSizeLimit> limit;
  static bool closing = false;
  if (qobject_cast<QMessageBox*>(modal) && closing) {
    limit.reset();
    return true;
  }
  if (!main || closing) return false;
  auto* shown = main->findChild<forms::RecordGridView*>("DBGrid");
  // The main window waits for the operator once its grid shows its columns.
  if (!modal && !g_keySent) {
    if (!shown || shown->Model()->columnCount() == 0) return false;
    if (QApplication::activeWindow() != main) {
      main->activateWindow();
      return false;
    }
  }
  if (g_open == "close") {
    if (modal) return false;
    ClickTitle(shown, "NUMBEROBJ");
    limit = std::make_unique<FileSizeLimit>(bytes);
    closing = true;
    // The close box: its box runs until it is answered.
    QTimer::singleShot(0, main, [main] { main->windowHandle()->close(); });
    return false;
  }
  if (!OpenedGlobalGrid(main, modal)) return false;
  if (!limit) {
    modal->resize(modal->width() + 40, modal->height());
    limit = std::make_unique<FileSizeLimit>(bytes);
  }
  if (g_open == "global-open") return true;
  closing = true;
  QTimer::singleShot(0, modal, [modal] { modal->windowHandle()->close(); });
  return false;
}

// The global search window opened from the main window's menu ("global-shown",
// "global-drag"); true once it shows its columns, the drag done.
bool GlobalWindowShown(QWidget* main, QWidget* modal) {
  if (main && !modal && !g_keySent && QApplication::activeWindow() != main) {
    main->activateWindow();
    return false;
  }
  forms::RecordGridView* grid = OpenedGlobalGrid(main, modal);
  if (!grid) return false;
  if (g_open == "global-drag") {
    QHeaderView* header = grid->horizontalHeader();
    std::vector<int> shown;  // visual places
    for (int v = 0; v < header->count() && shown.size() < 3; ++v)
      if (!header->isSectionHidden(header->logicalIndex(v))) shown.push_back(v);
    if (shown.size() == 3)
      formstest::DragColumnTitle(header, header->logicalIndex(shown[0]), shown[2]);
  }
  return true;
}

// Writes "ready" as the main window is about to show ("start").
struct ShowWatch : QObject {
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == "FormMain" && !g_keySent) {
      g_keySent = true;
      platform::WriteFileAtomic(g_folder + "ready", g_open);
    }
    return false;
  }
};

QWidget* ShownMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormMain" && w->isVisible()) return w;
  return nullptr;
}

void WaitForWindow() {
  QWidget* main = ShownMainWindow();
  QWidget* modal = QApplication::activeModalWidget();
  if (g_open == "place") {
    const std::string place = ImportWindowPlace(main, modal);
    if (!place.empty()) {
      platform::WriteFileAtomic(g_folder + "ready", place);
      return;
    }
    QTimer::singleShot(20, [] { WaitForWindow(); });
    if (main) OpenImportWindow(main, modal);
    return;
  }
  if (g_open == "start") return;
  if (g_open == "global-shown" || g_open == "global-drag") {
    if (GlobalWindowShown(main, modal)) {
      platform::WriteFileAtomic(g_folder + "ready", g_open);
      return;
    }
    QTimer::singleShot(20, [] { WaitForWindow(); });
    return;
  }
  if (g_open == "close" || g_open == "global-open" || g_open == "global-close") {
    if (SettingsNotWritten(main, modal)) {
      platform::WriteFileAtomic(g_folder + "ready", g_open);
      return;
    }
    QTimer::singleShot(20, [] { WaitForWindow(); });
    return;
  }
  if (g_open == "F5" || g_open == "export" || g_open == "global" ||
      g_open.rfind("title:", 0) == 0) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && g_keySent) {
      dialog->selectFile(QString::fromStdString(g_folder + "export.txt"));
      QMetaObject::invokeMethod(dialog, "accept");  // the export goes on from the dialog's end
      platform::WriteFileAtomic(g_folder + "ready", g_open);
      return;
    }
    if (g_keySent && g_open != "export") return;
    QTimer::singleShot(20, [] { WaitForWindow(); });
    if (main && !modal && !g_keySent) StartGridStep(main);
    return;
  }
  const bool ready = g_open == "idle"       ? main && !modal
                     : g_open == "settings" ? main && modal && modal->objectName() == "FormNastr"
                     : g_open == "import"   ? gui::ShownProgress() != nullptr
                     : g_open == "delete"   ? main && Deleting(main)
                                            : !main && qobject_cast<QMessageBox*>(modal);
  if (ready) {
    platform::WriteFileAtomic(g_folder + "ready", g_open);
    return;
  }
  QTimer::singleShot(20, [] { WaitForWindow(); });
  if (main && g_open == "import") return StartImportRun(main, modal);
  if (main && g_open == "delete") return DeleteEveryRow(main, modal);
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
  if (g_open == "start") qApp->installEventFilter(new ShowWatch);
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
    return static_cast<void*>(_InitTrelvoInPlace(command, size, callback));
  };
  viewer.ReloadResource = [] { _ReloadResource(); };
#endif
  return forms::RunMainProgram(count, argv, viewer);
}

