/*
 * Walks a window's widget tree and sets each recognised control's caption from the dictionary,
 * keyed by its object name or by a key kept in a dynamic property. kRules decides by class name
 * which widgets get a text, of what kind, and which are descended into. Layout-only containers are
 * seen through. TranslateForm also retranslates the registered forms and the main menu, then
 * reloads the device type names.
 */
#include "gui/Translate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVariant>
#include <cstring>

#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "gui/Widgets.h"

namespace gui {
namespace {

// Where a matched control's translated text goes; Nothing marks containers that only pass the walk
// on to their children.
enum class SetWhat { Nothing, PanelCaption, Caption, Text, ToolButton };

struct ClassRule {
  const char* qtClass;
  const char* original;
  SetWhat set;
  bool walkInto;
};

// The Qt classes that stand for the original controls, and what a translation does.
const ClassRule kRules[] = {
    {"gui::Panel", "TPanel", SetWhat::PanelCaption, true},
    {"gui::CoolBar", "TCoolBar", SetWhat::Nothing, true},
    {"QToolBar", "TToolBar", SetWhat::Nothing, true},
    {"QTabWidget", "TPageControl", SetWhat::Nothing, true},
    {"gui::TabSheet", "TTabSheet", SetWhat::Nothing, true},
    {"QLabel", "TLabel", SetWhat::Caption, false},
    {"QLineEdit", "TEdit", SetWhat::Text, false},
    {"QPlainTextEdit", "TMemo", SetWhat::Text, false},
    {"QComboBox", "TComboBox", SetWhat::Text, false},
    {"QToolButton", "TToolButton", SetWhat::ToolButton, false},
    {"QGroupBox", "TGroupBox", SetWhat::Caption, true},
    {"QPushButton", "TButton", SetWhat::Caption, false},
    {"QCheckBox", "TCheckBox", SetWhat::Caption, false},
    {"QRadioButton", "TRadioButton", SetWhat::Caption, false},
    {"gui::RadioGroup", "TRadioGroup", SetWhat::Caption, false},
};

const ClassRule* RuleOf(const QObject* widget) {
  if (!widget) return nullptr;
  const char* name = widget->metaObject()->className();
  for (const auto& rule : kRules)
    if (std::strcmp(rule.qtClass, name) == 0) return &rule;
  return nullptr;
}

QString Text(const QString& key) {
  return QString::fromStdString(FindLanguageText(key.toStdString()));
}

constexpr char kCaptionKey[] = "captionKey";

// The dictionary key of a control's caption: its name unless it was given another.
QString CaptionKey(const QWidget* control) {
  const QVariant key = control->property(kCaptionKey);
  return key.isValid() ? key.toString() : control->objectName();
}

void SetText(QWidget* w, SetWhat what, const QString& text) {
  if (what == SetWhat::PanelCaption) {
    static_cast<Panel*>(w)->SetCaption(text);  // always, also to ""
    return;
  }
  // Every control but a panel keeps its current caption when the dictionary text is empty.
  if (text.isEmpty()) return;
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(text);
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(text);
  else if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentText(text);
  else if (auto* box = qobject_cast<QGroupBox*>(w)) box->setTitle(text);
  else if (auto* tool = qobject_cast<QToolButton*>(w)) {
    // QToolButton is tested before the QAbstractButton branch it also belongs to; there it would
    // get only the text, not the tool tip and status tip.
    tool->setText(text);
    tool->setToolTip(text);
    tool->setStatusTip(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
}

// Qt containers that only arrange a window's controls, with no counterpart among the
// original controls: their children count as children of the control that holds them.
bool IsTransparent(const QObject* widget) {
  const char* name = widget->metaObject()->className();
  // Exact names only: a plain QWidget used as a container is seen through, while any class derived
  // from it is not.
  return std::strcmp(name, "QSplitter") == 0 || std::strcmp(name, "QWidget") == 0;
}

QList<QWidget*> ChildControls(QWidget* control) {
  QList<QWidget*> result;
  // A tab widget's pages come from widget(i), since its direct children are its own tab bar and
  // page stack, not the pages.
  if (auto* pages = qobject_cast<QTabWidget*>(control)) {
    for (int i = 0; i < pages->count(); ++i) result.append(pages->widget(i));
    return result;
  }
  for (QObject* child : control->children()) {
    if (!child->isWidgetType()) continue;
    auto* widget = static_cast<QWidget*>(child);
    if (IsTransparent(widget))
      result.append(ChildControls(widget));
    else
      result.append(widget);
  }
  return result;
}

QMap<QString, QPointer<QWidget>>& Registered() {
  // QPointer turns to null when a registered form is destroyed, so lookups then find nothing
  // instead of a dangling pointer.
  static QMap<QString, QPointer<QWidget>> forms;
  return forms;
}

}  // namespace

const char* OriginalClassName(const QObject* widget) {
  const ClassRule* rule = RuleOf(widget);
  return rule ? rule->original : nullptr;
}

void TranslateControls(QWidget* control) {
  if (!control) return;
  for (QWidget* child : ChildControls(control)) {
    const ClassRule* rule = RuleOf(child);
    if (!rule) continue;
    // An unmatched widget is skipped with its whole subtree. A matched panel gets its text even
    // when empty, which clears its caption.
    if (rule->set != SetWhat::Nothing) SetText(child, rule->set, Text(CaptionKey(child)));
    if (rule->walkInto) TranslateControls(child);
  }
}

void TranslateMenu(QWidget* menu) {
  if (!menu) return;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    // Menu items are keyed by their action's object name; an empty text keeps the item's current
    // one.
    QString text = Text(item->objectName());
    if (!text.isEmpty()) item->setText(text);
    if (QMenu* sub = item->menu()) TranslateMenu(sub);
  }
}

void TranslateForm(QWidget* form) {
  if (!form) return;
  QString own = Text(form->objectName());
  if (!own.isEmpty()) {
    // A top-level window takes the text as its title; an embedded form is treated like any matched
    // control.
    if (form->isWindow()) {
      form->setWindowTitle(own);
    } else if (const ClassRule* rule = RuleOf(form)) {
      if (rule->set != SetWhat::Nothing) SetText(form, rule->set, own);
    }
  }
  TranslateControls(form);
  // The form itself is skipped, having just been translated. For example, translating FormNastr
  // then retranslates only FormReadData and FormViborGlobal, whichever still exist.
  for (const char* name : {"FormReadData", "FormNastr", "FormViborGlobal"}) {
    QWidget* other = Registered().value(name);
    if (other && other != form) TranslateControls(other);
  }
  // The menu bar is found by object name at any depth in the global window; without that window no
  // menu is translated.
  if (QWidget* global = Registered().value("FormViborGlobal"))
    TranslateMenu(global->findChild<QMenuBar*>("MainMenu_ViborGlobal"));
  LoadDeviceTypeNames();
}

void SetCaptionKey(QWidget* control, const QString& key) {
  if (control) control->setProperty(kCaptionKey, key);
}

// A second registration under the same name replaces the first; passing null clears the entry.
void RegisterTranslatedForm(const QString& name, QWidget* form) { Registered()[name] = form; }

}  // namespace gui
