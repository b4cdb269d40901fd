/*
 * Tests the password window and the operators page of the settings window. TFormPassWord is set up
 * through its public fields (Mode, OperList, OperatorIndex), laid out by FormShow and answered
 * through its boxes and buttons, either directly or by callbacks that run once a modal window is
 * shown. The operators page's rules are checked as plain functions first, then through a
 * TFormNastr whose logins are answered from a queue. ScopedPrompts captures message boxes, and a
 * temporary program folder override feeds the configuration files.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "config/CfgFile.h"
#include "config/OperatorsConfig.h"
#include "forms/FormNastr.h"
#include "forms/FormPassWord.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"

using namespace forms;

namespace {

// Builds a record through the setter helpers. The level is stored as given, so the out-of-range
// levels 0 and 3 used below reach the window unchanged.
TOperatorRecord Operator(const char* name, const char* password, int level) {
  TOperatorRecord r;
  SetOperatorName(r, name);
  SetOperatorPassword(r, password);
  r.OperatorLevel = level;
  return r;
}

// The window answered by a test: shown (FormShow), then the password typed and OK.
struct Login {
  TFormPassWord window;
  // With OpenedFromProgram left false, Cancel calls EndProgram (see the cancel test), so every
  // helper login sets it.
  Login() { window.OpenedFromProgram = true; }
  // The order matters: Mode, OperList and OperatorIndex are read by FormShow, and the boxes are
  // filled after it, so OK reads the values typed here. The result is 1 when the login is accepted
  // and 2 when it is refused.
  int Run(int mode, TOperatorList& list, int index, const std::string& password,
          const std::string& newPassword = "") {
    window.Mode = mode;
    window.OperList = &list;
    window.OperatorIndex = index;
    window.FormShow();
    window.EditPassWord->setText(QString::fromStdString(password));
    window.EditNewPassWord->setText(QString::fromStdString(newPassword));
    window.ButtonOKClick();
    return window.result();
  }
};

// Reading the table: modes 1 and 4 add the new-password row and grow the height from 210 to 240,
// disable the operator box and focus the password. Modes 3 to 5 hide the position row. Only modes
// 2 and 5 make the operator box editable, and only mode 2 enables the position box.
TEST(FormPassWord, ModeTable) {
  formstest::ClearDictionary();
  TOperatorList list = {Operator("Ivanov", "111", 1)};
  struct Case {
    int mode;
    bool positionRow, newPasswordRow;
    int height;
    bool operatorEnabled, operatorEditable, positionEnabled;
    const char* focus;
  };
  const Case cases[] = {
      {0, true, false, 210, true, false, false, "ComboBoxOper"},
      {1, true, true, 240, false, false, false, "EditPassWord"},
      {2, true, false, 210, true, true, true, "ComboBoxOper"},
      {3, false, false, 210, true, false, false, "ComboBoxOper"},
      {4, false, true, 240, false, false, false, "EditPassWord"},
      {5, false, false, 210, true, true, false, "ComboBoxOper"},
  };
  // One window serves every mode, so each FormShow must redo the whole layout. A row shown for
  // mode 1 has to hide again for mode 2. The window is shown first so that visibility and focus
  // are real.
  TFormPassWord w;
  w.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    w.Mode = c.mode;
    w.OperList = &list;
    w.OperatorIndex = 0;
    w.FormShow();
    // Lets the pending focus change land before focusWidget is read.
    QCoreApplication::processEvents();
    // -1 means no login has been accepted yet; FormShow itself grants no level.
    EXPECT_EQ(w.AccessLevel, -1);
    EXPECT_EQ(w.ComboBoxDolg->isVisible(), c.positionRow);
    EXPECT_EQ(w.EditNewPassWord->isVisible(), c.newPasswordRow);
    EXPECT_EQ(w.height(), c.height);
    EXPECT_EQ(w.width(), 323);
    EXPECT_EQ(w.ComboBoxOper->isEnabled(), c.operatorEnabled);
    EXPECT_EQ(w.ComboBoxOper->isEditable(), c.operatorEditable);
    EXPECT_EQ(w.ComboBoxDolg->isEnabled(), c.positionEnabled);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focus);
  }
  w.hide();
}

TEST(FormPassWord, OkTable) {
  formstest::ScopedPrompts prompts;
  formstest::ClearDictionary();
  // Built at run time; only its length of 12 is checked, never its text.
  const std::string service = BuildServicePassword();
  ASSERT_EQ(service.size(), 12u);
  struct Case {
    const char* name;
    TOperatorList list;
    int index;
    std::string password;
    int result;
    int level;
    std::size_t boxes;
    const char* passwordBox;  // what the box shows afterwards; null: not checked
    // Compared only in cases that expect a box.
    const char* box = "Вы ввели неправильный пароль.";
  };
  const TOperatorList staff = {Operator("Senior", "s1", 1), Operator("Junior", "j22", 2),
                               Operator("Zero", "z", 0), Operator("Three", "t", 3)};
  // Example: "stored level 0 logs in as junior" picks index 2, password "z" matches, so the result
  // is 1 and AccessLevel is 2. A stored level outside 1–2 is granted as 2. After the service
  // password the password box shows "0".
  const std::vector<Case> cases = {
      {"empty list gives the default operator", {}, 0, "Movri", 1, 1, 0, nullptr},
      {"junior", staff, 1, "j22", 1, 2, 0, nullptr},
      {"service password over a junior", staff, 1, service, 1, 0, 0, "0"},
      {"wrong password", staff, 0, "nope", 2, -1, 1, nullptr},
      {"stored level 0 logs in as junior", staff, 2, "z", 1, 2, 0, nullptr},
      {"stored level 3 logs in as junior", staff, 3, "t", 1, 2, 0, nullptr},
      // Refused without a word: only the instrument's login asks for an operator.
      {"no operator chosen", staff, -1, "s1", 2, -1, 0, nullptr},
  };
  // Modes 0 and 3 must give the same outcome in every case.
  for (int mode : {0, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      prompts->boxes.clear();
      // A copy, because the empty-list case adds the default operator into the list it is given.
      TOperatorList list = c.list;
      Login login;
      // An index below the count selects; -1 selects nothing.
      const int result = login.Run(mode, list, c.index, c.password);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(login.window.AccessLevel, c.level);
      ASSERT_EQ(prompts->boxes.size(), c.boxes);
      if (c.boxes) {
        EXPECT_EQ(prompts->boxes[0].text, c.box);
      }
      if (c.passwordBox) {
        EXPECT_EQ(login.window.EditPassWord->text().toStdString(), c.passwordBox);
      }
    }
  }
  // The default operator is added in memory, once.
  TOperatorList empty;
  Login login;
  login.Run(3, empty, 0, "Movri");
  // One run over an empty list leaves exactly one entry: the default operator with the name shown
  // in the operator box.
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(OperatorNameText(empty[0]), "Korvan");
  EXPECT_EQ(login.window.ComboBoxOper->currentText().toStdString(), "Korvan");
}

// OK clicked on the shown window without a chosen operator: the instrument's login asks
// for one and stays open; the program's login and the settings window's confirmation
// refuse it without a word.
TEST(FormPassWord, OnlyTheInstrumentLoginAsksForAnOperator) {
  formstest::ScopedPrompts prompts;
  formstest::ClearDictionary();
  TOperatorList staff = {Operator("Senior", "s1", 1), Operator("Junior", "j22", 2)};
  for (bool instrument : {false, true}) {
    for (int mode : {0, 3}) {
      SCOPED_TRACE(std::string(instrument ? "instrument" : "other") + " mode " +
                   std::to_string(mode));
      prompts->boxes.clear();
      TFormPassWord w;
      w.OpenedFromProgram = true;
      w.Mode = mode;
      w.OperList = &staff;
      // -1 leaves the operator box with nothing selected.
      w.OperatorIndex = -1;
      bool stayedOpen = false;
      // ShowModal blocks, so the clicks run from this callback once the window is up. It cancels a
      // window that stayed open, so the modal loop ends either way.
      formstest::WhenOpen(w, [&] {
        w.EditPassWord->setText("s1");
        QTest::mouseClick(w.ButtonOK, Qt::LeftButton);
        stayedOpen = w.isVisible();
        if (w.isVisible()) QTest::mouseClick(w.ButtonCansel, Qt::LeftButton);
      }, "the login window");
      // 2 both ways: the program's login refuses, and the instrument's login is cancelled by the
      // callback.
      const int result = instrument ? w.ShowModalAskingForOperator() : w.ShowModal();
      EXPECT_EQ(result, 2);
      EXPECT_EQ(w.AccessLevel, -1);
      EXPECT_EQ(stayedOpen, instrument);
      ASSERT_EQ(prompts->boxes.size(), instrument ? 1u : 0u);
      if (instrument) {
        EXPECT_EQ(prompts->boxes[0].text, "Выберите оператора");
      }
      // The flag is cleared after the asking call returns, so a later ShowModal on the same window
      // does not ask.
      EXPECT_FALSE(w.AskForOperator);
    }
  }
}

// A right double click on the password label with Shift, Ctrl and Alt held fills the
// service password in: the built-in one, or the one "Database.cfg" sets, which is then
// the one OK takes. Any other click leaves the box alone.
TEST(FormPassWord, TheFillGestureFillsTheServicePasswordInForce) {
  formstest::ScopedPrompts prompts;
  formstest::ClearDictionary();
  TempDir dir;
  // Makes the window look for Database.cfg in the temporary folder; it is reset at the end of the
  // test.
  platform::SetProgramFolderOverride(dir.Path());
  const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
  const struct {
    const char* what;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    bool doubleClick;
    bool fills;
  } clicks[] = {
      {"right double click with the three keys", Qt::RightButton, all, true, true},
      {"left double click", Qt::LeftButton, all, true, false},
      {"right click", Qt::RightButton, all, false, false},
      {"without Alt", Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, true, false},
  };
  // The empty setting writes no file, so the built-in password is expected. The second value is
  // written into a Service section and must win.
  for (const char* setting : {"", "Werk-2026"}) {
    SCOPED_TRACE(setting);
    if (*setting) {
      ASSERT_TRUE(CfgWriteLines(dir.File("Database.cfg"),
                                {"[Database]", "\"Path\"=\"Db/Ruvelo.gdb\"", "", "[Service]",
                                 std::string("\"Password\"=\"") + setting + "\"", ""}));
    }
    const std::string expected = *setting ? setting : BuildServicePassword();
    TOperatorList list = {Operator("Ivanov", "111", 2)};
    TFormPassWord w;
    w.OpenedFromProgram = true;
    w.Mode = 3;
    w.OperList = &list;
    w.OperatorIndex = 0;
    w.FormShow();
    // Shown after FormShow so the simulated clicks reach the label.
    w.show();
    for (const auto& c : clicks) {
      SCOPED_TRACE(c.what);
      // Cleared before each click so a fill left by the previous gesture cannot pass the next
      // check.
      w.EditPassWord->clear();
      if (c.doubleClick)
        QTest::mouseDClick(w.LabelPassWord, c.button, c.modifiers);
      else
        QTest::mouseClick(w.LabelPassWord, c.button, c.modifiers);
      EXPECT_EQ(w.EditPassWord->text().toStdString(), c.fills ? expected : "");
    }
    // The gesture followed by OK proves that the filled password, built-in or configured, is the
    // one OK accepts at kServiceLevel.
    QTest::mouseDClick(w.LabelPassWord, Qt::RightButton, all);
    QTest::mouseClick(w.ButtonOK, Qt::LeftButton);
    EXPECT_EQ(w.result(), 1);
    EXPECT_EQ(w.AccessLevel, kServiceLevel);
    w.hide();
  }
  platform::SetProgramFolderOverride("");
}

TEST(FormPassWord, EnterInThePasswordBoxOfAChangeGoesToTheNewPassword) {
  formstest::ScopedPrompts prompts;
  TOperatorList list = {Operator("Ivanov", "111", 1)};
  for (int mode : {1, 4}) {
    TFormPassWord w;
    w.OpenedFromProgram = true;
    w.Mode = mode;
    w.OperList = &list;
    w.OperatorIndex = 0;
    w.show();
    w.FormShow();
    w.EditPassWord->setText("111");
    // 13 is the Enter key code. In change modes it moves on to the new-password box instead of
    // accepting, so the result stays 0.
    w.EditPassWordKeyDown(13);
    // Nothing was accepted: the window still waits for the new password.
    EXPECT_EQ(w.result(), 0) << mode;
    EXPECT_EQ(w.AccessLevel, -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.EditNewPassWord);
    w.hide();
  }
}

// Before the program is shown, Cancel ends it through EndProgram, once. With OpenedFromProgram set
// it only closes with result 2, and the counter does not move.
TEST(FormPassWord, CancelBeforeTheProgramIsShownEndsIt) {
  TFormPassWord w;
  int ended = 0;
  w.EndProgram = [&] { ++ended; };
  w.ButtonCanselClick();
  EXPECT_EQ(ended, 1);
  w.OpenedFromProgram = true;
  w.ButtonCanselClick();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(w.result(), 2);
}

TEST(OperatorsPage, DeleteRuleTable) {
  struct Case {
    const char* name;
    bool ok;
    int access, confirmed, row, rowLevel;
    bool allowed;
  };
  const Case cases[] = {
      {"senior deletes a junior", true, 1, 0, 1, 2, true},
      {"junior may not delete a senior", true, 2, 1, 0, 1, false},
      {"junior deletes himself", true, 2, 1, 1, 2, true},
      {"senior deletes himself", true, 1, 0, 0, 1, true},
      {"equal rank, another operator", true, 2, 2, 1, 2, false},
      {"service level", true, 0, 1, 0, 1, true},
      {"cancelled", false, 1, 0, 1, 2, false},
      {"wrong password", false, -1, 0, 0, 1, false},
  };
  // Arguments: login ok, granted level, confirmed operator index, selected row and that row's
  // level. Example: a junior (2) confirmed as operator 1 on row 1 deletes himself. The same rank
  // on another row is refused. Level 0 may delete anyone, and a refused login allows nothing.
  for (const Case& c : cases)
    EXPECT_EQ(DeleteAllowed(c.ok, c.access, c.confirmed, c.row, c.rowLevel), c.allowed) << c.name;
  // Levels 0 and 1 may add an operator; level 2 and any refused login may not.
  EXPECT_TRUE(AddAllowed(true, 0));
  EXPECT_TRUE(AddAllowed(true, 1));
  EXPECT_FALSE(AddAllowed(true, 2));
  EXPECT_FALSE(AddAllowed(false, 1));
  // A service login (0) keeps the stored level 2, while a real level is kept as it is.
  EXPECT_EQ(ChangedLevel(0, 2), 2);
  EXPECT_EQ(ChangedLevel(1, 1), 1);
  // Keeps the last two characters. Shorter strings, including the empty one, come back unchanged.
  EXPECT_EQ(OperatorCode("12345"), "45");
  EXPECT_EQ(OperatorCode("12"), "12");
  EXPECT_EQ(OperatorCode(""), "");
}

// A settings window over an empty main owner, with the operators page and the login
// window answered by the test.
class OperatorsPageTest : public ::testing::Test, public NastrOwner {
 protected:
  // Backs the program folder, so Operators.cfg is read and written here.
  TempDir dir;
  formstest::ScopedPrompts prompts;
  records::InterfaceState ui;
  TTypeList kinds;
  TFieldList fields;
  TSortList sort;
  TSearchParams search;
  // The owner hands the window the fixture's empty lists. SaveSortOrder reports success without
  // storing anything.
  TFieldList& FieldList() override { return fields; }
  TSortList& SortList() override { return sort; }
  TSearchParams& SearchParams() override { return search; }
  std::string ConfigFile() const override { return ""; }
  std::string Title() const override { return ""; }
  bool SaveSortOrder(const TSortList&) override { return true; }

  // The override is undone in TearDown so later tests use the real program folder.
  void SetUp() override {
    formstest::ClearDictionary();
    platform::SetProgramFolderOverride(dir.Path());
  }
  void TearDown() override { platform::SetProgramFolderOverride(""); }

  // Answers the next logins of the window, in order: mode expected, password, new
  // name (mode 2) or new password (mode 1).
  struct Answer {
    int mode;
    std::string password;
    std::string extra;
    int operatorIndex = -2;  // -2: leave the preselection
    // Clicks Cancel instead of OK for this answer.
    bool cancel = false;
  };
  void AnswerLogins(TFormPassWord& login, std::vector<Answer> answers) {
    // Shared, because the polling callback outlives this call. Each time the login window is
    // visible, one answer is taken in order.
    auto queue = std::make_shared<std::vector<Answer>>(std::move(answers));
    formstest::Poll([&login, queue] {
      if (queue->empty()) return true;
      // Returning false keeps polling until the window appears.
      if (!login.isVisible()) return false;
      Answer a = queue->front();
      queue->erase(queue->begin());
      EXPECT_EQ(login.Mode, a.mode);
      if (a.operatorIndex != -2) login.ComboBoxOper->setCurrentIndex(a.operatorIndex);
      login.EditPassWord->setText(QString::fromStdString(a.password));
      // In mode 2 the editable operator box carries the new operator's name; in mode 1 the
      // new-password box carries the new password.
      if (a.mode == 2) login.ComboBoxOper->setEditText(QString::fromStdString(a.extra));
      if (a.mode == 1) login.EditNewPassWord->setText(QString::fromStdString(a.extra));
      if (a.cancel)
        login.ButtonCanselClick();
      else
        login.ButtonOKClick();
      // Polling stops once the last answer has been given.
      return queue->empty();
    }, "the logins of the operators page", formstest::kExpectMs, 5);
  }
};

TEST_F(OperatorsPageTest, AddDeleteChangeAndSave) {
  // Saved before Prepare, which loads the list from this file.
  ASSERT_TRUE(SaveOperatorsConfig(dir.File("Operators.cfg"),
                                  {Operator("Senior", "s1", 1), Operator("Junior", "j22", 2)}));
  TFormPassWord login;
  login.OpenedFromProgram = true;
  TFormNastr window(ui, kinds, *this);
  window.SetPassWordForm(&login);
  ui.Interface.CheckOpera = true;
  window.Prepare(window.TabSheetOpera);
  ASSERT_EQ(window.OperaList.size(), 2u);
  EXPECT_TRUE(window.CheckBoxKodOpera->isChecked());
  ASSERT_EQ(window.StringGridOpera->rowCount(), 2);
  // The code column shows OperatorCode of the password: "j22" becomes "22".
  EXPECT_EQ(window.StringGridOpera->item(1, 1)->text().toStdString(), "22");
  EXPECT_EQ(window.StringGridOpera->item(0, 2)->text().toStdString(), "Senior");
  // Outside developer mode the password column is hidden.
  EXPECT_EQ(window.HeaderControlOpera->sectionSize(3), 0);
  // Column 0 is one pixel narrower than its header section.
  EXPECT_EQ(window.StringGridOpera->columnWidth(0), window.HeaderControlOpera->sectionSize(0) - 1);

  // A junior may not add an operator; a senior may.
  AnswerLogins(login, {{0, "j22", "", 1}});
  window.ButtonAddClick();
  EXPECT_EQ(window.OperaList.size(), 2u);
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_NE(prompts->boxes[0].text.find("уровень"), std::string::npos);
  // The senior's login, then a mode 2 login that names the new operator. New operators get level
  // 2.
  AnswerLogins(login, {{0, "s1", "", 0}, {2, "pw3", "Newman"}});
  window.ButtonAddClick();
  ASSERT_EQ(window.OperaList.size(), 3u);
  EXPECT_EQ(OperatorNameText(window.OperaList[2]), "Newman");
  EXPECT_EQ(OperatorPasswordText(window.OperaList[2]), "pw3");
  EXPECT_EQ(window.OperaList[2].OperatorLevel, 2);

  // A junior cannot delete the senior.
  prompts->boxes.clear();
  window.StringGridOpera->setCurrentCell(0, 0);
  AnswerLogins(login, {{0, "j22", "", 1}});
  window.ButtonDelClick();
  EXPECT_EQ(window.OperaList.size(), 3u);
  EXPECT_EQ(prompts->boxes.size(), 1u);

  // A password change by the service login keeps the operator's own level.
  window.StringGridOpera->setCurrentCell(0, 0);
  // The service login changes the password, and ChangedLevel keeps the senior's level 1.
  AnswerLogins(login, {{1, BuildServicePassword(), "s9"}});
  window.ButtonEditClick();
  EXPECT_EQ(OperatorPasswordText(window.OperaList[0]), "s9");
  EXPECT_EQ(window.OperaList[0].OperatorLevel, 1);

  // The junior deletes himself.
  window.StringGridOpera->setCurrentCell(1, 0);
  AnswerLogins(login, {{0, "j22", ""}});
  window.ButtonDelClick();
  ASSERT_EQ(window.OperaList.size(), 2u);
  EXPECT_EQ(OperatorNameText(window.OperaList[1]), "Newman");

  // Unticking and then OK clears CheckOpera and writes Operators.cfg, which stored then reads
  // back.
  window.CheckBoxKodOpera->setChecked(false);
  window.ButtonOKClick();
  EXPECT_FALSE(ui.Interface.CheckOpera);
  TOperatorList stored;
  ASSERT_TRUE(LoadOperatorsConfig(dir.File("Operators.cfg"), stored).ok);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(OperatorPasswordText(stored[0]), "s9");
  // Closing the window empties its in-memory list.
  window.FormClose();
  EXPECT_TRUE(window.OperaList.empty());
}

}  // namespace
