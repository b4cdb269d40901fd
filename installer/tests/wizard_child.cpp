// The install wizard's upgrade in a process of its own, for a test that runs it as an
// ordinary account: argv[1] the installation folder, argv[2] the folder of the desktop
// entry, argv[3] the install medium, argv[4] the file that gets the wizard's memo. The
// steps are the test's: "Далее", no backup, "Далее". Boxes go to recording prompts.
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <string>

#include "installer/Mainform.h"
#include "gui/Prompts.h"
#include "platform/FileIO.h"
#include "records/EngineLock.h"
#include "testsupport/QtApp.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  records::UseOwnEngineLockFolder();
  int count = 1;
  QApplication app(count, argv);
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();
  installer::TFormMain form({argv[1], argv[2], ""}, argv[3]);
  form.ButtonNextClick();
  form.CheckBoxBackUp->setChecked(false);
  form.ButtonNextClick();
  return platform::WriteFileAtomic(argv[4], form.Memo->toPlainText().toStdString()) ? 0 : 3;
}
