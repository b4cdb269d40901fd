// Record files left in "SaveList.lst" are imported when the main window is shown, through
// the built viewer library and NR58 decoder, and appear in the grid.
#include <gtest/gtest.h>

#include <QComboBox>
#include <algorithm>

#include "testsupport/QtApp.h"
#include "config/CfgFile.h"
#include "testsupport/NR58Fixture.h"
#include "gui/Application.h"
#include "gui/Prompts.h"
#include "forms/FormMain.h"
#include "forms/RecordGrid.h"
#include "forms/ViewerWiring.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/TrelvoFolder.h"

using namespace forms;

TEST(SavedListImport, FilesOfTheListAreImportedWhenTheWindowIsShown) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  // The shipped record kinds, whose "Tables.cfg" spells some columns in mixed case.
  link_test::TrelvoFolder folder(KL_TEST_DIST_DIR "/", true);
  const std::string dbPath = folder.File("Ruvelo.gdb");
  std::string error;
  ASSERT_TRUE(records::CreateDatabaseFile(dbPath, "SYSDBA", "tulipgate", &error)) << error;
  ASSERT_TRUE(records::UpgradeDatabaseSchema(folder.File("Tables.cfg"), dbPath, "SYSDBA",
                                             "tulipgate"));

  const std::string record = NR58Record();
  ASSERT_TRUE(platform::WriteFileAtomic(folder.File("100005"), record));
  // The second file is gone by the time the list is read: it is passed over and reported.
  ASSERT_TRUE(platform::WriteFileAtomic(
      folder.File("SaveList.lst"),
      folder.File("100005") + "\r\n" + folder.File("missing") + "\r\n"));

  ViewerLibrary library{folder.Entry(), {}};
  std::unique_ptr<MainViewerLink> link;
  MainServices services;
  AddViewerServices(services, link, library);
  {
    TFormMain window(std::make_unique<MainDatabase>(dbPath), std::move(services));
    link = std::make_unique<MainViewerLink>(window, library.Init);
    gui::Guarded([&] { window.FormCreate(); });
    window.show();

    // The kind of the record to come chosen, as the operator would; the list is taken from
    // the event loop, once the window is on the screen.
    window.CBType->setCurrentIndex(window.CBType->findText("Отчеты толщиномера NR58"));
    window.CBTypeChange();
    RecordModel* model = window.DBGrid->Model();
    ASSERT_TRUE(formstest::WaitFor([&] {
      model->FetchAll();
      return model->rowCount() == 1;
    }, 20000));
    EXPECT_EQ(model->index(0, model->ColumnOf("OBJECT")).data().toString().toStdString(),
              "Труба 1");
    EXPECT_EQ(model->index(0, model->ColumnOf("NUMBEROBJ")).data().toString().toStdString(),
              "A-17");
    // The instrument's name and version.
    EXPECT_FALSE(
        model->index(0, model->ColumnOf("TYPEDEVICE")).data().toString().isEmpty());
    EXPECT_EQ(model->index(0, model->ColumnOf("VERSDEVICE")).data().toString().toStdString(),
              "01.02");
    // The file that was gone is named once, at the end of the run.
    const std::string reported = folder.File("missing") + " - не найден";
    EXPECT_EQ(std::count_if(prompts->boxes.begin(), prompts->boxes.end(),
                            [&](const auto& box) {
                              return box.text.find(reported) != std::string::npos;
                            }),
              1);
    std::string left;
    platform::ReadFileBytes(folder.File("SaveList.lst"), left);
    EXPECT_EQ(left.find("100005"), std::string::npos) << left;
    window.close();
    link.reset();
  }
  formstest::ClearDictionary();
}
