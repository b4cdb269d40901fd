/*
 * Tests the translation walk. TranslateForm looks up controls by object name in the dictionary and
 * treats each one according to its class as reported by OriginalClassName; TranslateMenu does the
 * same for menu actions. A sample window holds controls the walk translates and some it must leave
 * alone, and it is walked once with a filled dictionary and once with an empty one. Separate tests
 * check that UseQtLanguage picks Qt's own texts from a language id, and that KeepCaptionWhole
 * widens a message box until its title fits.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "testsupport/QtApp.h"
#include "config/DeviceTypes.h"
#include "gui/Prompts.h"
#include "gui/QtTranslations.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"

using namespace gui;

namespace {

// Creates a named child, the name being its dictionary key; only labels and buttons have setText,
// and if constexpr keeps the call out of other types, which ignore the text.
template <class T>
T* Make(QWidget* parent, const char* name, const char* text = "") {
  T* w = new T(parent);
  w->setObjectName(name);
  if constexpr (std::is_same_v<T, QLabel> || std::is_base_of_v<QAbstractButton, T>)
    w->setText(QString::fromUtf8(text));
  return w;
}

// A window with one control of each kind the walk knows and some it must leave alone.
struct Window {
  QWidget form;
  gui::Panel* panel;
  QLabel* labelInPanel;
  QTabWidget* pages;
  gui::TabSheet* sheet;
  QPushButton* buttonOnSheet;
  QScrollArea* scroll;
  QLabel* labelInScroll;
  QGroupBox* group;
  QCheckBox* checkInGroup;
  QToolBar* bar;
  QToolButton* tool;
  gui::RadioGroup* radioGroup;
  QMenuBar* menu;
  QLabel* labelInArranger;  // in a plain widget that only arranges its children

  // Each control gets a dictionary name; some have no entry, and some sit where the walk must not
  // look.
  Window() {
    form.setObjectName("FormTest");
    form.setWindowTitle("Design");
    panel = Make<gui::Panel>(&form, "PanelTop");
    panel->SetCaption("Design caption");
    labelInPanel = Make<QLabel>(panel, "LabelType", "Вид записи");
    pages = Make<QTabWidget>(&form, "PageControl");
    // Made without a parent: addTab reparents the sheet into the tab widget, and the button is
    // placed on the sheet afterwards.
    sheet = new gui::TabSheet;
    sheet->setObjectName("TabSheetTest");
    pages->addTab(sheet, "Тест");
    buttonOnSheet = Make<QPushButton>(sheet, "ButtonHTML", "HTML");
    scroll = Make<QScrollArea>(&form, "ScrollBox");
    // A direct child of the scroll box, not set as its widget, so it checks that the walk does not
    // descend into a scroll box at all.
    labelInScroll = Make<QLabel>(scroll, "LabelScroll", "unchanged");
    group = Make<QGroupBox>(&form, "GroupBoxOpera");
    checkInGroup = Make<QCheckBox>(group, "CheckBoxKodOpera", "Запрашивать");
    bar = Make<QToolBar>(&form, "ToolBarMain");
    tool = Make<QToolButton>(bar, "ToolButtonLoad");
    bar->addWidget(tool);
    radioGroup = Make<gui::RadioGroup>(&form, "RadioGroupDefaultTypes");
    radioGroup->setTitle(QString::fromUtf8("Наборы типов"));
    // A single item, so the test can check that item texts stay untranslated.
    radioGroup->SetItems({QString::fromUtf8("Все")});
    // ClientTest is a plain QWidget with no entry; the label inside it checks that the walk still
    // descends through it.
    labelInArranger = Make<QLabel>(Make<QWidget>(&form, "ClientTest"), "LabelComment", "Комментарий:");
    menu = new QMenuBar(&form);
    QMenu* data = menu->addMenu("&Данные");
    // The submenu is found by its menu action's name, so the name goes on menuAction() and not on
    // the QMenu.
    data->menuAction()->setObjectName("NOperation");
    QAction* exit = data->addAction("&Выход");
    exit->setObjectName("NExit");
    // NKeep has no entry, so its text must stay as designed.
    QAction* other = data->addAction("Keep");
    other->setObjectName("NKeep");
  }
};

TEST(Translation, WalkFollowsTheClassTable) {
  // The TYPEDEVICE_Enum6 entry checks that translating also refills the device type names.
  formstest::UseDictionary({{"FormTest", "Test window"},
                            {"LabelType", "Record kind"},
                            {"TabSheetTest", "Test page"},
                            {"ButtonHTML", "Open HTML"},
                            {"LabelScroll", "changed"},
                            {"GroupBoxOpera", "Operators"},
                            {"CheckBoxKodOpera", "Ask for the operator code"},
                            {"ToolButtonLoad", "Add from file"},
                            {"NOperation", "&Data"},
                            {"NExit", "E&xit"},
                            {"RadioGroupDefaultTypes", "Type sets"},
                            {"LabelComment", "Comment:"},
                            {"TYPEDEVICE_Enum6", "Korvan NR58"}},
                           2);
  Window w;
  // The menu bar is translated by its own call, after the form.
  gui::TranslateForm(&w.form);
  gui::TranslateMenu(w.menu);
  EXPECT_EQ(w.form.windowTitle(), "Test window");
  // PanelTop has no entry, yet the caption ends up empty in both this test and the next: a panel's
  // caption is replaced rather than kept when no text is found.
  EXPECT_EQ(w.panel->Caption(), "");  // a panel takes its text even when there is none
  EXPECT_EQ(w.labelInPanel->text(), "Record kind");
  EXPECT_EQ(w.pages->tabText(0), QString::fromUtf8("Тест"));  // tab captions stay
  EXPECT_EQ(w.buttonOnSheet->text(), "Open HTML");
  EXPECT_EQ(w.labelInScroll->text(), "unchanged");  // a scroll box is not walked into
  EXPECT_EQ(w.labelInArranger->text(), "Comment:");  // a plain arranging widget is
  EXPECT_EQ(w.group->title(), "Operators");
  EXPECT_EQ(w.checkInGroup->text(), "Ask for the operator code");
  EXPECT_EQ(w.tool->text(), "Add from file");
  // A tool button takes the translated text as its tooltip too.
  EXPECT_EQ(w.tool->toolTip(), "Add from file");
  // A radio group takes its caption; its items are not walked into.
  EXPECT_EQ(w.radioGroup->title(), "Type sets");
  EXPECT_EQ(w.radioGroup->Item(0), QString::fromUtf8("Все"));
  EXPECT_STREQ(gui::OriginalClassName(w.radioGroup), "TRadioGroup");
  EXPECT_EQ(w.menu->actions()[0]->text(), "&Data");
  EXPECT_EQ(w.menu->actions()[0]->menu()->actions()[0]->text(), "E&xit");
  EXPECT_EQ(w.menu->actions()[0]->menu()->actions()[1]->text(), "Keep");
  // DeviceTypeName now returns the dictionary text for index 6; with an empty dictionary the next
  // test expects the built-in name back.
  EXPECT_EQ(DeviceTypeName(6), "Korvan NR58");  // the device names are refilled
  formstest::ClearDictionary();
}

TEST(Translation, MissingTextsKeepTheDesignTexts) {
  formstest::ClearDictionary();
  Window w;
  gui::TranslateForm(&w.form);
  EXPECT_EQ(w.form.windowTitle(), "Design");
  EXPECT_EQ(w.labelInPanel->text(), QString::fromUtf8("Вид записи"));
  EXPECT_EQ(w.panel->Caption(), "");
  EXPECT_EQ(DeviceTypeName(6), "Корван НР58");
}

// OriginalClassName returns nullptr for a class without a table entry, even when it derives from
// one that has an entry.
TEST(Translation, ClassTableMatchesExactClassesOnly) {
  gui::Panel panel;
  QLabel label;
  QFrame frame;
  EXPECT_STREQ(gui::OriginalClassName(&panel), "TPanel");
  EXPECT_STREQ(gui::OriginalClassName(&label), "TLabel");
  EXPECT_EQ(gui::OriginalClassName(&frame), nullptr);
  // A panel is a frame, but a plain frame is no panel; a class of its own is matched by
  // its own name only.
  gui::CoolBar bar;
  EXPECT_STREQ(gui::OriginalClassName(&bar), "TCoolBar");
}

}  // namespace

namespace {

// The id is matched regardless of case ("rus"), and an unknown id still returns true and gives
// English texts.
TEST(QtTranslation, QtTextsFollowTheLanguageId) {
  const struct {
    const char* id;
    const char* cancel;
  } cases[] = {{"RUS", "Отмена"}, {"ESP", "Cancelar"}, {"GBR", "Cancel"}, {"XYZ", "Cancel"},
               {"rus", "Отмена"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(gui::UseQtLanguage(c.id)) << c.id;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.cancel)
        << c.id;
  }
  // Set back to English, so later tests see Qt's English texts.
  gui::UseQtLanguage("GBR");
}

}  // namespace

namespace {

// Each caption is shown in two boxes, one widened and one plain, so any extra width is shown to
// come from KeepCaptionWhole.
TEST(MessageBoxCaption, BoxIsWideEnoughForItsCaption) {
  for (const char* caption : {"KorvanLodex", "Повторите ввод", "Резервирование базы данных"}) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(caption), "OK?",
                    QMessageBox::Yes | QMessageBox::No);
    QMessageBox plain(QMessageBox::Information, QString::fromUtf8(caption), "OK?",
                      QMessageBox::Yes | QMessageBox::No);
    gui::KeepCaptionWhole(box);
    box.show();
    plain.show();
    // Lets both shown boxes lay themselves out before their widths are read.
    QApplication::processEvents();
    // Left to itself the box is as narrow as its text and buttons.
    EXPECT_LT(plain.width(), gui::TitleBarWidth(box.windowTitle())) << caption;
    EXPECT_GE(box.width(), gui::TitleBarWidth(box.windowTitle())) << caption;
    // The title bar width needed is more than the caption text's advance alone.
    EXPECT_GT(gui::TitleBarWidth(box.windowTitle()),
              box.fontMetrics().horizontalAdvance(box.windowTitle()))
        << caption;
    box.hide();
    plain.hide();
  }
}

}  // namespace
