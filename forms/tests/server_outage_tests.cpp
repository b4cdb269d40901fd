// The main window on a database of a Firebird server: the greyed backup items say why,
// and when the server is stopped for a while the
// operator reads that the server cannot be reached, and once it is back the next command
// works again without a restart of the program.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QMenu>
#include <QStatusBar>
#include <QToolTip>
#include <QTest>
#include <algorithm>

#include "config/CfgFile.h"
#include "forms/tests/MainWithViewer.h"
#include "gui/Prompts.h"
#include "platform/FileIO.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/NR58Fixture.h"

using namespace forms;

TEST(ServerWorkstation, GreyedBackupSaysWhyAndCommandsComeBackAfterAnOutage) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  FirebirdServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  {
    formstest::MainWithViewer main;
    std::string error;
    ASSERT_TRUE(server.CreateDatabase("Ruvelo.gdb", main.folder.File("Tables.cfg"), &error))
        << error;
    // The workstation's "Database.cfg" names the database on the server.
    ASSERT_TRUE(CfgWriteLines(main.folder.File("Database.cfg"),
                              {"[Database]", link_test::Line("Path", server.Location("Ruvelo.gdb")),
                               link_test::Line("User", server.User()), link_test::Line("Password", server.Password())}));
    main.location.clear();
    ASSERT_TRUE(main.Start(0));
    TFormMain& w = *main.window;
    RecordModel* model = w.DBGrid->Model();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The greyed backup items say why, as a tip over the item and in the status bar while
    // their menu is open.
    {
      const std::string why =
          "Резервное копирование доступно только для базы данных на этом компьютере";
      auto* menu = w.findChild<QMenu*>("NRezerv");
      QAction* item = w.findChild<QAction*>("NBackUp");
      ASSERT_TRUE(menu && item);
      EXPECT_FALSE(item->isEnabled());
      menu->popup(w.mapToGlobal(QPoint(10, 10)));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
      EXPECT_EQ(w.statusBar()->currentMessage().toStdString(), why);
      const QPoint place = menu->actionGeometry(item).center();
      QHelpEvent help(QEvent::ToolTip, place, menu->mapToGlobal(place));
      QApplication::sendEvent(menu, &help);
      EXPECT_EQ(QToolTip::text().toStdString(), why);
      menu->hide();
      EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    }
    server.Stop();
    prompts->boxes.clear();
    QTest::keyClick(&w, Qt::Key_F5);
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, "Нет связи с сервером базы данных 127.0.0.1");

    // Back: a record added from a file is stored, and the refresh shows it.
    ASSERT_TRUE(server.Start()) << server.Error();
    const std::string file = main.folder.File("100005");
    ASSERT_TRUE(platform::WriteFileAtomic(file, NR58Record()));
    prompts->fileChoice = gui::FileChoice{file, 1};
    prompts->boxes.clear();
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
    model->FetchAll();
    EXPECT_EQ(model->rowCount(), 1);
  }
  formstest::ClearDictionary();
}
