// What a test has an ordinary account do, in a process of its own:
//   wizard_child install FOLDER APPS MEDIUM MEMO: the install wizard on the installation
//     folder FOLDER (its desktop entry into APPS) from the install medium MEDIUM, its buttons
//     pressed on the shown window: "Далее" until the installation has run, the backup box
//     unticked where it is offered. MEMO gets the wizard's memo. Boxes go to recording prompts.
//   wizard_child store DATABASE NUMBER: opens DATABASE as the program does and stores the
//     report NUMBER (table REPTH); exit status 0 when it is stored, else the database's text
//     on standard error.
//   wizard_child operators FOLDER NAME: saves the operator list of the program folder FOLDER
//     with the one operator NAME, as the settings window's OK does; exit status 0 when saved.
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>
#include <string>

#include "config/OperatorsConfig.h"
#include "gui/Prompts.h"
#include "installer/Mainform.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/EngineLock.h"
#include "testsupport/QtApp.h"

namespace {

int Install(char** argv) {
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();
  installer::TFormMain form({argv[2], argv[3], ""}, argv[4]);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form, 60000)) return 4;
  for (int clicks = 0; form.CurrentStep() < 3 && clicks < 4; ++clicks) {
    if (form.CheckBoxBackUp->isVisible() && form.CheckBoxBackUp->isChecked())
      QTest::mouseClick(form.CheckBoxBackUp, Qt::LeftButton);
    QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
  }
  return platform::WriteFileAtomic(argv[5], form.Memo->toPlainText().toStdString()) ? 0 : 3;
}

int Store(char** argv) {
  records::DatabaseConnection db;
  std::string error;
  if (!db.Open(argv[2], "SYSDBA", "tulipgate", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 5;
  }
  QSqlQuery insert(db.Db());
  if (!insert.exec(QString("INSERT INTO REPTH (NUMBER) VALUES (%1)").arg(argv[3]))) {
    std::fprintf(stderr, "%s\n", insert.lastError().text().toStdString().c_str());
    return 6;
  }
  db.Close();
  return 0;
}

int SaveOperators(char** argv) {
  TOperatorRecord record;
  SetOperatorName(record, argv[3]);
  return SaveOperatorsConfig(platform::JoinPath(argv[2], "Operators.cfg"), {record}) ? 0 : 7;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (!(what == "install" && argc == 6) && !(what == "store" && argc == 4) &&
      !(what == "operators" && argc == 4))
    return 2;
  if (what == "operators") return SaveOperators(argv);
  records::UseOwnEngineLockFolder();
  int count = 1;
  QApplication app(count, argv);
  return what == "install" ? Install(argv) : Store(argv);
}
