#pragma once
// The window that asks for an operator and a password: a login over an operator list, a
// password change, or the entry of a new operator without a password check, each with or
// without the position row. It answers OK or Cancel, an access level and the operator.
#include <QDialog>
#include <functional>
#include <string>

#include "config/OperatorsConfig.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gui {
class Panel;
}  // namespace gui

namespace forms {

// Access levels: a lower number is a higher rank.
enum OperatorLevel : int { kServiceLevel = 0, kSeniorLevel = 1, kJuniorLevel = 2 };

// The program's built-in service password (12 characters), built from its scrambled table.
std::string BuildServicePassword();
// The service password in force: "Password" of the section "Service" of "Database.cfg" in
// the program folder, else the built-in one.
std::string ServicePassword();

class TFormPassWord : public QDialog {
  Q_OBJECT
 public:
  explicit TFormPassWord(QWidget* parent = nullptr);

  // Set by the caller before each show. Modes: 0 login with position row, 1 password
  // change, 2 new operator, 3 login, 4 password change, 5 new operator (3 to 5 without
  // the position row).
  int Mode = 3;
  TOperatorList* OperList = nullptr;
  int OperatorIndex = -1;
  // The answer: -1 from each show until OK.
  int AccessLevel = 3;
  // While false, Cancel ends the program instead of closing the window.
  bool OpenedFromProgram = false;
  // Set by the instrument's operator login: OK without a chosen operator asks for one
  // and the window stays open. Every other login refuses it without a word.
  bool AskForOperator = false;
  // How the program is ended (the main window's normal close); quits the application when
  // unset.
  std::function<void()> EndProgram;

  // Shows the window modally (translated first): 1 after OK, 2 after Cancel.
  int ShowModal();
  // The same for the instrument's operator login (AskForOperator for this show).
  int ShowModalAskingForOperator();

  void FormShow();
  void ButtonOKClick();
  void ButtonCanselClick();
  void ComboBoxOperChange();
  // Enter (13) and Esc (27) in the boxes.
  void EditPassWordKeyDown(int key);
  void EditNewPassWordKeyDown(int key);
  void ComboBoxOperKeyDown(int key);
  void ComboBoxDolgKeyDown(int key);
  // A right double click on the password label with Shift, Ctrl and Alt held fills the
  // service password in; any other click does nothing.
  void LabelPassWordMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                              bool doubleClick);

  QGroupBox* GroupBoxOper;
  QLabel* LabelOper;
  QComboBox* ComboBoxOper;
  QLabel* LabelDolg;
  QComboBox* ComboBoxDolg;
  QLabel* LabelPassWord;
  QLineEdit* EditPassWord;
  QLabel* LabelNewPassWord;
  QLineEdit* EditNewPassWord;
  gui::Panel* PanelButton;
  QPushButton* ButtonOK;
  QPushButton* ButtonCansel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FreeEntryMode() const { return Mode == 2 || Mode == 5; }
};

// The login for records of an instrument that asks for its operator (device type 9):
// mode 0 over the list. The access level (0 to 2); nothing after Cancel, a wrong password
// or a level outside 0 to 2, when "TextFormNastrErrorPass" has been shown.
std::optional<int> DeviceOperatorLogin(TFormPassWord& window, TOperatorList& operators);
// The message of a refused login ("TextFormNastrErrorPass").
void ShowLoginRefused();

// The operator code shown on the operators page: the last two characters of a longer
// password, else the whole password.
std::string OperatorCode(const std::string& password);

// The decisions of the operators page, given the window's answer.
// Delete: allowed after OK with a higher rank confirmed, the row's own operator confirmed,
// or the service level.
bool DeleteAllowed(bool ok, int accessLevel, int confirmedIndex, int row, int rowLevel);
// Add: the entry of a new operator is confirmed by a senior or service login.
bool AddAllowed(bool ok, int accessLevel);
// Change: the level stored after a password change; a service login keeps the operator's
// own level.
int ChangedLevel(int accessLevel, int storedLevel);

}  // namespace forms
