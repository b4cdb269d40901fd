// Pictures of the login window (modes 0, 1, 2), the operators page and the control
// report in Russian and English:  login_shots <Languages.txt> <output folder>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QTimer>

#include "config/Language.h"
#include "forms/FormNastr.h"
#include "forms/tests/FakeNastrOwner.h"
#include "forms/FormOtchet.h"
#include "forms/FormPassWord.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"

using namespace forms;

namespace {

// Shot shows the widget, lets pending events paint it, saves it and hides it, so that each picture
// holds one window.
void Shot(QWidget* w, const QString& file) {
  w->show();
  QApplication::processEvents();
  w->grab().save(file);
  w->hide();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> folder = formstest::StartPictureProgram(argc, argv);
  if (!folder) return 2;
  const QString out = *folder;
  platform::SetProgramFolderOverride(out.toStdString());
  // Two operators with different levels are saved to Operators.cfg in the output folder.
  TOperatorRecord a, b;
  SetOperatorName(a, "Ivanov I.I.");
  SetOperatorPassword(a, "1234");
  a.OperatorLevel = 1;
  SetOperatorName(b, "Petrov P.P.");
  SetOperatorPassword(b, "77");
  b.OperatorLevel = 2;
  SaveOperatorsConfig(platform::ProgramFile("Operators.cfg"), {a, b});
  for (int language : {1, 2}) {
    SetCurrentLanguage(language);
    const QString suffix = language == 1 ? "rus" : "eng";
    // login keeps a pointer to list, so list is declared before it in the same loop body.
    TOperatorList list = {a, b};
    TFormPassWord login;
    login.OpenedFromProgram = true;
    login.OperList = &list;
    // The same login window is pictured in modes 0, 1 and 2 with the second operator chosen and
    // "xx" typed as the password.
    for (int mode : {0, 1, 2}) {
      login.Mode = mode;
      login.OperatorIndex = 1;
      gui::TranslateForm(&login);
      login.FormShow();
      login.EditPassWord->setText("xx");
      Shot(&login, out + QString("/login_mode%1_%2.png").arg(mode).arg(suffix));
    }
    records::InterfaceState ui;
    TTypeList kinds;
    formstest::FakeNastrOwner owner;
    TFormNastr nastr(ui, kinds, owner);
    // The settings form is given the login window before it opens on the operators page.
    nastr.SetPassWordForm(&login);
    gui::TranslateForm(&nastr);
    nastr.Prepare(nastr.TabSheetOpera);
    Shot(&nastr, out + "/operators_" + suffix + ".png");
    nastr.FormClose();
    TFormOtchet report("");
    gui::TranslateForm(&report);
    gui::TranslateMenu(report.MainMenu);
    // The report fields get sample text so that the picture shows them filled.
    report.EditOtctet->setText("17");
    report.EditOper->setText("Ivanov I.I.");
    report.MemoComment->setPlainText("Rail weld inspection");
    report.MemoItog->setPlainText("No defects found");
    Shot(&report, out + "/report_" + suffix + ".png");
  }
  return 0;
}
