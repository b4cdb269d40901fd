// The install medium the build assembled, installed into a temporary folder by the wizard;
// the main window on the installed program folder imports an NR58 record file through the
// installed libraries; a second run over it (an upgrade with one more record kind) keeps the
// record and the operator's settings.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <cstdlib>
#include <filesystem>

#include "config/CfgFile.h"
#include "forms/FormMain.h"
#include "forms/RecordGrid.h"
#include "forms/ViewerWiring.h"
#include "gui/Application.h"
#include "installer/Mainform.h"
#include "platform/ProgramFolder.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"
#include "testsupport/TrelvoFolder.h"

namespace fs = std::filesystem;

namespace {

// The wizard's log text, which callers search for the completion and registration lines.
std::string Memo(const installer::TFormMain& form) {
  return form.Memo->toPlainText().toStdString();
}

// Clicks "Далее" until the installation step has run, with the backup ticked.
std::string RunWizard(const installer::InstallPlace& place, const std::string& source) {
  installer::TFormMain form(place, source);
  // At most four clicks, stopping once step 3 is reached, so a wizard that stops advancing cannot
  // loop forever; the caller then finds no completion line in the log.
  for (int i = 0; i < 4 && form.CurrentStep() < 3; ++i) form.ButtonNextClick();
  return Memo(form);
}

// The main window of the installed program folder imports the files of "SaveList.lst";
// the number of rows of the NR58 kind once they are there.
int ImportWithInstalledProgram(const std::string& folder, const std::string& recordFile) {
  // Points the program folder at the installed one for the window's lookups; it is cleared only
  // after the inner block has destroyed everything.
  platform::SetProgramFolderOverride(folder);
  int rows = 0;
  {
    // Loads the installed Trelvo.so, so the import goes through the libraries the installation
    // copied; folder ends in a slash.
    link_test::TrelvoModule module(folder + "Trelvo.so");
    forms::ViewerLibrary library{module.Entry(), {}, module.TakingEntry()};
    forms::MainServices services;
    std::unique_ptr<forms::MainViewerLink> link;
    // Fills services and ties them to link, which is created only after the window exists because
    // it takes the window.
    forms::AddViewerServices(services, link, library);
    // The list names the one record file, ending with CRLF.
    WriteFileText(folder + "SaveList.lst", recordFile + "\r\n");
    auto window = std::make_unique<forms::TFormMain>(
        std::make_unique<forms::MainDatabase>(folder + "Db/Ruvelo.gdb"), std::move(services));
    link = std::make_unique<forms::MainViewerLink>(*window, library.Init);
    gui::Guarded([&] { window->FormCreate(); });
    window->show();
    window->CBType->setCurrentIndex(window->CBType->findText("Отчеты толщиномера NR58"));
    window->CBTypeChange();
    forms::RecordModel* model = window->DBGrid->Model();
    // Waits up to kExpectMs for one row. The count is read afterwards either way, so a timeout
    // shows in the caller's assertion as a count other than 1.
    formstest::WaitFor([&] {
      return model->rowCount() == 1;
    }, formstest::kExpectMs);
    rows = model->rowCount();
    window->close();
    // The link refers to the window, so it is reset first; the module, declared first, is
    // destroyed last at the block's end.
    link.reset();
    window.reset();
  }
  platform::SetProgramFolderOverride("");
  return rows;
}

}  // namespace

TEST(InstallEndToEnd, InstallImportAndUpgrade) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();
  TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  // Installed as root installs: with a rules folder, and a udevadm that notes its call.
  const installer::InstallPlace place{dir.File("Korvan/KorvanLodex/"), dir.File("apps/"),
                                      dir.File("rules/")};
  const std::string installed = place.installFolder;
  fs::create_directories(dir.File("bin"));
  WriteFileText(dir.File("bin/udevadm"),
                "#!/bin/sh\necho \"$@\" >> '" + dir.File("udevadm.log") + "'\n");
  fs::permissions(dir.File("bin/udevadm"), fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.File("bin") + ":" + path).c_str(), 1);
  const std::string first = RunWizard(place, KL_SETUP_DIR);
  ASSERT_NE(first.find("Установка завершена."), std::string::npos) << first;
  // The device rule of the install medium is in place and udev has read it.
  EXPECT_EQ(ReadFileText(dir.File("rules/60-korvanlodex.rules")),
            ReadFileText(KL_SETUP_DIR "/KorvanLodex/udev/60-korvanlodex.rules"));
  EXPECT_NE(ReadFileText(dir.File("rules/60-korvanlodex.rules")).find("TAG+=\"uaccess\""),
            std::string::npos);
  // Exactly one call, with the reload arguments.
  EXPECT_EQ(ReadFileText(dir.File("udevadm.log")), "control --reload\n");
  EXPECT_NE(first.find("Установлено правило устройств " + dir.File("rules/60-korvanlodex.rules")),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("Правила udev перечитаны"), std::string::npos) << first;
  for (const char* file : {"KorvanLodex", "Trelvo.so", "Morvask.so", "Forms.cfg", "Templ.cfg",
                           "Interface.cfg", "Tables.cfg", "UnLodex.dat", "Db/Ruvelo.gdb",
                           "KorvanLodex.png"})
    EXPECT_TRUE(platform::FileExists(installed + file)) << file;
  EXPECT_NE(fs::status(installed + "KorvanLodex").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_TRUE(platform::FileExists(dir.File("apps/KorvanLodex.desktop")));

  WriteFileText(dir.File("100005"), NR58Record());
  // On failure the text of the last prompt box is shown, if there is one.
  ASSERT_EQ(ImportWithInstalledProgram(installed, dir.File("100005")), 1)
      << (prompts->boxes.empty() ? "" : prompts->boxes.back().text);

  // The operator's settings, and a release with one more record kind.
  CfgLines interface;
  CfgLoadSection(installed + "Interface.cfg", "Interface", &interface);
  // Interface.cfg is merged without overwriting, so a nonzero number and a non-empty text set here
  // must both survive the second run.
  CfgSetInt(&interface, "Width", 1234);
  CfgSetString(&interface, "Firma", "Лаборатория");
  ASSERT_TRUE(CfgSaveSection(installed + "Interface.cfg", "Interface", &interface));
  fs::create_directories(dir.File("release2"));
  // The second medium reuses the first one's program and database folders through links; only its
  // SetLodex.cfg differs.
  fs::create_directory_symlink(KL_SETUP_DIR "/KorvanLodex", dir.File("release2/KorvanLodex"));
  fs::create_directory_symlink(KL_SETUP_DIR "/Db", dir.File("release2/Db"));
  std::string setup = ReadFileText(KL_SETUP_DIR "/SetLodex.cfg");
  const std::string count = "\"TablesCount\"=\"22\"";
  // Asserted first so the replace below works on a found position.
  ASSERT_NE(setup.find(count), std::string::npos);
  setup.replace(setup.find(count), count.size(), "\"TablesCount\"=\"23\"");
  // "\\" is one backslash in the file, so "[Tables\Table23]" begins with "[Tables" and, in group
  // mode, stays in the Tables group, which is merged with overwriting.
  setup += CrLf({"", "[Tables\\Table23]", "\"TableName\"=\"NEW_KIND\"",
                 "\"TableTitle\"=\"Новые\"", "\"KodType\"=\"0x00009999\"",
                 "\"FieldsCount\"=\"2\"", "[Tables\\Table23\\Field1]", "\"FieldName\"=\"NUMBER\"",
                 "\"TypeField\"=\"65\"", "[Tables\\Table23\\Field2]", "\"FieldName\"=\"DATA\"",
                 "\"TypeField\"=\"11\""});
  WriteFileText(dir.File("release2/SetLodex.cfg"), setup);

  const std::string memo = RunWizard(place, dir.File("release2"));
  ASSERT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
  CfgLoadSection(installed + "Interface.cfg", "Interface", &interface);
  EXPECT_EQ(CfgGetInt(&interface, "Width"), 1234);
  EXPECT_EQ(CfgGetString(&interface, "Firma"), "Лаборатория");
  // The backup the second run made of the database, named by today's date.
  const std::string backup = installed + "Db/Archiv_" +
                             QDate::currentDate().toString("yyyy_MM_dd").toStdString() + ".gbk";
  EXPECT_TRUE(platform::FileExists(backup));

  records::DatabaseConnection db;
  // NEW_KIND comes from the upgraded schema, and REPORT_NR58 must still hold the one imported
  // record.
  ASSERT_TRUE(db.Open(installed + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate"));
  const auto tables = records::ListUserTables(db);
  EXPECT_NE(std::find(tables.begin(), tables.end(), "NEW_KIND"), tables.end());
  QSqlQuery rows(db.Db());
  ASSERT_TRUE(rows.exec("SELECT COUNT(*) FROM REPORT_NR58"));
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.value(0).toInt(), 1);
  db.Close();
  CfgLines forms;
  CfgLoadSection(installed + "Forms.cfg", "Forms", &forms);
  // The forms configuration must count the 23 table kinds of the second release.
  EXPECT_EQ(CfgGetInt(&forms, "CountTables"), 23);
  // Restores PATH and clears the dictionary so later tests run as before.
  setenv("PATH", path.c_str(), 1);
  formstest::ClearDictionary();
}
