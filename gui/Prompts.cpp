/*
 * Desktop implementation of the Prompts interface with Qt message boxes and file and print
 * dialogs; CurrentPrompts prefers an implementation installed through SetPrompts. Helpers keep a
 * box as wide as its caption, make a tall text scroll, send the platform's messages to boxes, and
 * turn filters of the form "description|patterns|description|patterns" into Qt name filters.
 */
#include "gui/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

#include "gui/Widgets.h"
#include "platform/Prompt.h"

namespace gui {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Splits at every bar and keeps empty parts: "a||b" gives "a", "", "b"; "a|" gives "a", ""; an
// empty text gives one empty part.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == '|') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

// A closed box or any button but Yes and No is Cancel.
Answer YesNoCancelAnswer(int button) {
  return button == QMessageBox::Yes ? Answer::Yes
         : button == QMessageBox::No ? Answer::No
                                      : Answer::Cancel;
}

class DesktopPrompts : public Prompts {
 public:
  // Only this box gets KeepOnScreen; the question boxes below keep only their caption width.
  void ShowBox(BoxIcon icon, const std::string& caption, const std::string& text) override {
    QMessageBox::Icon i = icon == BoxIcon::Error     ? QMessageBox::Critical
                          : icon == BoxIcon::Warning ? QMessageBox::Warning
                                                     : QMessageBox::Information;
    QMessageBox box(i, Q(caption), Q(text), QMessageBox::Ok, Owner());
    KeepCaptionWhole(box);
    KeepOnScreen(box);
    box.exec();
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    QMessageBox box(QMessageBox::Question, Q(caption), Q(text),
                    QMessageBox::Yes | QMessageBox::No, Owner());
    KeepCaptionWhole(box);
    return box.exec() == QMessageBox::Yes;
  }
  Answer AskYesNoCancel(const std::string& caption, const std::string& text) override {
    // The box gets an owner only while a modal window runs; otherwise it stands alone.
    QMessageBox box(QMessageBox::Question, Q(caption), Q(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QApplication::activeModalWidget() ? Owner() : nullptr);
    // Escape answers Cancel, as a closed box does.
    box.setEscapeButton(QMessageBox::Cancel);
    KeepCaptionWhole(box);
    return YesNoCancelAnswer(box.exec());
  }
  std::optional<FileChoice> OpenFile(const FileDialogRequest& request) override {
    return Run(request, QFileDialog::AcceptOpen);
  }
  std::optional<FileChoice> SaveFile(const FileDialogRequest& request) override {
    return Run(request, QFileDialog::AcceptSave);
  }
  bool ConfirmPrint(QPrinter& printer, QWidget* owner) override {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
  }

 private:
  // The window the operator works in: the active one (during a modal run the modal window
  // or a window over it), else the modal window running.
  static QWidget* Owner() {
    QWidget* active = QApplication::activeWindow();
    return active ? active : OwnerDuringModalRun(nullptr);
  }

  std::optional<FileChoice> Run(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(Owner());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave && !request.confirmOverwrite)
      dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The filter index of the request and of the choice counts from 1 over these parts; an index
    // out of range leaves the dialog's default filter.
    QStringList filters = Q(QtNameFilters(request.filter)).split(";;");
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
      dialog.selectNameFilter(filters[request.filterIndex - 1]);
    if (!request.initialFolder.empty()) dialog.setDirectory(Q(request.initialFolder));
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(Q(request.defaultExtension));
    // A cancelled dialog or an empty selection yields no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return std::nullopt;
    FileChoice choice;
    choice.path = dialog.selectedFiles().first().toStdString();
    // indexOf gives -1 for a filter not in the list, which becomes 0 and is raised to 1.
    choice.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (choice.filterIndex < 1) choice.filterIndex = 1;
    return choice;
  }
};

// Holds the installed implementation; null means the desktop one is used.
std::unique_ptr<Prompts>& Installed() {
  static std::unique_ptr<Prompts> prompts;
  return prompts;
}

}  // namespace

Prompts& CurrentPrompts() {
  static DesktopPrompts desktop;
  if (Installed()) return *Installed();
  return desktop;
}

// Passing null brings back the desktop prompts; the previous implementation is returned so a
// caller can put it back.
std::unique_ptr<Prompts> SetPrompts(std::unique_ptr<Prompts> prompts) {
  std::unique_ptr<Prompts> old = std::move(Installed());
  Installed() = std::move(prompts);
  return old;
}

int TitleBarWidth(const QString& caption) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  // Title bars of desktops draw their captions somewhat larger than the widgets' text.
  font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.25 : 12);
  // 3 * 32 + 48 = 144 pixels added to the caption's text width.
  const int buttons = 3 * 32 + 48;  // close, maximise, minimise, icon and margins
  return QFontMetrics(font).horizontalAdvance(caption) + buttons;
}

void KeepCaptionWhole(QMessageBox& box) {
  // A message box sizes itself from its text; a row of the wanted width below its
  // contents holds it open.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  // The spacer takes a new last row across all columns, so it widens the box without moving its
  // contents.
  grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

void KeepOnScreen(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const QScreen* screen = box.screen();
  if (!label || !grid || !screen) return;
  const QRect room = screen->availableGeometry();
  // The text at the width at which a box wraps it (half the screen, 500 pixels at most); a
  // text that then needs more than half the screen's height scrolls, so that the box with
  // its caption and buttons fits.
  const int width = qMax(1, qMin(room.width() / 2, 500));
  label->setWordWrap(true);
  // heightForWidth can give no answer (0 or less); the label's size hint is used then.
  const int height = label->heightForWidth(width) > 0 ? label->heightForWidth(width)
                                                      : label->sizeHint().height();
  const int most = room.height() / 2;
  // A text up to half the screen's height stays as it is, without a scroll area.
  if (height <= most) return;
  auto* scroll = new QScrollArea(&box);
  scroll->setObjectName("ScrolledText");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // replaceWidget hands back the layout item that held the label, which is deleted; the label
  // itself moves into the scroll area.
  delete grid->replaceWidget(label, scroll);
  scroll->setWidget(label);
  // The scroll bar's width is added so the text keeps wrapping at the same width; the height is
  // half the screen.
  scroll->setFixedSize(width + scroll->verticalScrollBar()->sizeHint().width(), most);
}

void RouteMessagesToPrompts() {
  platform::SetMessageHandler([](const std::string& text) {
    CurrentPrompts().ShowBox(BoxIcon::Information, "KorvanLodex", text);
  });
  platform::SetErrorMessageHandler([](const std::string& text) {
    CurrentPrompts().ShowBox(BoxIcon::Error, "KorvanLodex", text);
  });
  platform::SetCaptionedMessageHandler([](const std::string& caption, const std::string& text) {
    CurrentPrompts().ShowBox(BoxIcon::Information, caption, text);
  });
}

// Patterns separated by ';' become Qt's space-separated list, "*.*" becoming "*": "*.txt;*.*"
// gives "*.txt *". The loop runs one step past the end to flush the last pattern; an empty text
// gives "".
std::string QtFilePatterns(const std::string& patterns) {
  std::string result;
  std::string pattern;
  for (std::size_t i = 0; i <= patterns.size(); ++i) {
    if (i < patterns.size() && patterns[i] != ';') {
      pattern += patterns[i];
      continue;
    }
    if (!result.empty()) result += ' ';
    result += pattern == "*.*" ? "*" : pattern;
    pattern.clear();
  }
  return result;
}

// Takes the parts in pairs; a trailing description without patterns is dropped. "Text
// (*.txt)|*.txt|All|*.*" gives "Text (*.txt);;All (*)".
std::string QtNameFilters(const std::string& filter) {
  std::vector<std::string> parts = SplitBars(filter);
  std::string result;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string description = parts[i];
    std::string pattern = parts[i + 1];
    // A description that ends in its own "(...)" would show the patterns twice.
    auto open = description.rfind('(');
    if (open != std::string::npos && !description.empty() && description.back() == ')')
      description.erase(open);
    while (!description.empty() && description.back() == ' ') description.pop_back();
    if (!result.empty()) result += ";;";
    result += description + " (" + QtFilePatterns(pattern) + ")";
  }
  // With no pair at all the dialog gets one filter that matches every file.
  if (result.empty()) result = "(*)";
  return result;
}

}  // namespace gui
