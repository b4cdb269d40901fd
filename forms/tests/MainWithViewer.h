#pragma once
// The main window on a new database in a program folder with the built viewer library and
// NR58 decoder (the shipped record kinds), the NR58 thickness reports chosen, and the
// record files of "SaveList.lst" imported once the window is on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "forms/FormMain.h"
#include "forms/RecordGrid.h"
#include "forms/ViewerWiring.h"
#include "forms/tests/MenuChoice.h"
#include "gui/Application.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "platform/FileIO.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/QtApp.h"
#include "testsupport/TrelvoFolder.h"

namespace formstest {

// Answers the next box of a viewer window (the viewer library's own, on the screen) with
// `button` where the box has it, else its default button (its escape button when it has
// none), once it shows, and keeps its text. Expected: looks for it up to a minute,
// then the test fails and the windows waiting for it are closed. Not expected: looks for it
// until the next call, a minute at most; a box that comes all the same, however late, is
// answered, its text kept, and the test fails.
inline void AnswerViewerBox(std::string& text, bool expected = true,
                            QMessageBox::StandardButton button = QMessageBox::NoButton) {
  static int calls = 0;
  const int call = ++calls;
  Poll([&text, expected, call, button] {
    if (!expected && call != calls) return true;  // the next box is another call's
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        text = box->text().toStdString();
        if (!expected) ADD_FAILURE() << "a box of the viewer window came: " << text;
        QAbstractButton* answer = button != QMessageBox::NoButton ? box->button(button) : nullptr;
        if (!answer) answer = box->defaultButton();
        if (!answer) answer = box->escapeButton();
        if (answer)
          QTest::mouseClick(answer, Qt::LeftButton);
        else
          box->reject();
        return true;
      }
    return false;
  }, expected ? "a box of the viewer window" : "");
}

// A viewer window on the screen, or null.
inline QWidget* ViewerWindowShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormView" && w->isVisible()) return w;
  return nullptr;
}

// How many viewer windows are on the screen (the library's own class is not known here).
inline int ViewerWindowsShown() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    n += w->objectName() == "FormView" && w->isVisible();
  return n;
}

class MainWithViewer {
 public:
  // builtPlugins: further plug-ins of the build the folder gets (Pexlor.so, ...).
  explicit MainWithViewer(const std::vector<std::string>& builtPlugins = {})
      : folder(KL_TEST_DIST_DIR "/", true, builtPlugins) {
    std::string error;
    created_ = records::CreateDatabaseFile(dbPath, "SYSDBA", "tulipgate", &error) &&
               records::UpgradeDatabaseSchema(folder.File("Tables.cfg"), dbPath, "SYSDBA",
                                              "tulipgate");
    EXPECT_TRUE(created_) << error;
    forms::AddViewerServices(services, link_, library_);
  }
  // The same with the database on a server, as a workstation of a site has it: made there
  // from the folder's record kinds, and named with its user and password in the folder's
  // "Database.cfg".
  explicit MainWithViewer(FirebirdServer& server,
                          const std::vector<std::string>& builtPlugins = {})
      : folder(KL_TEST_DIST_DIR "/", true, builtPlugins) {
    std::string error;
    dbPath = location = server.Location("Ruvelo.gdb");
    created_ = server.CreateDatabase("Ruvelo.gdb", folder.File("Tables.cfg"), &error) &&
               platform::WriteFileAtomic(folder.File("Database.cfg"),
                                         "[Database]\n\"Path\"=\"" + dbPath + "\"\n\"User\"=\"" +
                                             server.User() + "\"\n\"Password\"=\"" +
                                             server.Password() + "\"\n");
    EXPECT_TRUE(created_) << error;
    forms::AddViewerServices(services, link_, library_);
  }
  ~MainWithViewer() { Close(); }

  // Closes the started window, as the operator ends the program, and makes the services of
  // a new start: Start then starts the program again on the same folder and database.
  void Restart() {
    Close();
    services = {};
    forms::AddViewerServices(services, link_, library_);
  }

  // Starts the window with the services as they are then; true once the grid holds
  // `rows` rows (the imported records). With `rows` below 0 the grid is not waited for (a
  // window without a database).
  bool Start(int rows) {
    if (!created_) return false;
    window = std::make_unique<forms::TFormMain>(std::make_unique<forms::MainDatabase>(location),
                                                std::move(services));
    link_ = std::make_unique<forms::MainViewerLink>(*window, library_.Init);
    gui::Guarded([&] { window->FormCreate(); });
    window->show();
    if (rows < 0) return true;
    // The kind of the records to come chosen, as the operator would; the list is taken
    // from the event loop, once the window is on the screen.
    window->CBType->setCurrentIndex(window->CBType->findText("Отчеты толщиномера NR58"));
    window->CBTypeChange();
    forms::RecordModel* model = window->DBGrid->Model();
    return WaitFor([&] {
      return model->rowCount() == rows;
    });
  }

  // The viewer link of the started window (its import session).
  forms::MainViewerLink& Link() { return *link_; }

  link_test::TrelvoFolder folder;
  std::string dbPath = folder.File("Ruvelo.gdb");
  // What the window opens: the new database; empty: what "Database.cfg" of the folder names.
  std::string location = dbPath;
  forms::MainServices services;  // with the viewer link's; a test may wrap them
  std::unique_ptr<forms::TFormMain> window;

 private:
  void Close() {
    // Viewer windows left by a failed check go before their library is unloaded.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FormView") w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (window) window->close();
    link_.reset();
    window.reset();
  }

  bool created_ = false;
  forms::ViewerLibrary library_{folder.Entry(), {}, folder.TakingEntry()};
  std::unique_ptr<forms::MainViewerLink> link_;
};

}  // namespace formstest
