#pragma once
// Puts the texts of the current language into windows and menus, by the names of their
// controls: a control's name is the key of its caption in the dictionary.
#include <QString>

class QObject;
class QWidget;

namespace gui {

// The original control class a Qt widget stands for, matched by the widget's exact
// class (a derived class is not matched); nullptr for a widget that is not translated.
const char* OriginalClassName(const QObject* widget);

// Walks the children of a control by the class table.
void TranslateControls(QWidget* control);

// A control whose caption follows another key than its name (a button whose task changes
// with the page): every later translation takes its caption from that key.
void SetCaptionKey(QWidget* control, const QString& key);

// Sets the captions of all items below a menu bar or menu, at any depth.
void TranslateMenu(QWidget* menu);

// Translates a window (its own caption and its controls), with it the other windows
// that keep translated texts, and refills the device-type names.
void TranslateForm(QWidget* form);

// Windows that TranslateForm translates along with any form, while they exist:
// "FormReadData", "FormNastr", "FormViborGlobal" (the last with its "MainMenu_ViborGlobal").
void RegisterTranslatedForm(const QString& name, QWidget* form);

}  // namespace gui
