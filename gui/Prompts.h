#pragma once
// Every box and dialog the main program shows to the operator goes through this one small
// interface, so that tests answer them without a modal window.
#include <memory>
#include <optional>
#include <string>

class QMessageBox;
class QPrinter;
class QString;
class QWidget;

namespace gui {

enum class BoxIcon { Information, Warning, Error };

// The answer to a question with Yes, No and Cancel.
enum class Answer { Yes, No, Cancel };

// A file dialog in the program's terms: the filter alternates descriptions and patterns
// separated by "|" ("Text files (*.txt)|*.txt|All files (*.*)|*.*").
struct FileDialogRequest {
  std::string filter;
  int filterIndex = 1;            // 1-based entry chosen at the start
  std::string initialFolder;      // empty: the dialog's own choice
  std::string defaultExtension;   // without the dot; empty for none
  bool confirmOverwrite = false;  // save dialogs that ask before replacing a file
};

struct FileChoice {
  std::string path;
  int filterIndex = 1;  // 1-based entry the operator chose
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  // A box with one OK button.
  virtual void ShowBox(BoxIcon icon, const std::string& caption, const std::string& text) = 0;
  // The confirmation dialog with Yes and No; true only on Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // The question with Yes, No and Cancel and no owner window (but the modal window running,
  // when one runs); closing the box is Cancel.
  virtual Answer AskYesNoCancel(const std::string& caption, const std::string& text) = 0;
  virtual std::optional<FileChoice> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<FileChoice> SaveFile(const FileDialogRequest& request) = 0;
  // The print dialog; true when the operator confirmed it (the printer is set up).
  virtual bool ConfirmPrint(QPrinter& printer, QWidget* owner) = 0;
};

// The prompts in force: the dialogs of the desktop unless a test installed its own.
Prompts& CurrentPrompts();
// Installs prompts (null restores the desktop dialogs) and returns the previous ones.
std::unique_ptr<Prompts> SetPrompts(std::unique_ptr<Prompts> prompts);

// The least width of a window whose title bar shows the caption whole: the caption in a
// title bar's bold font and room for the bar's buttons.
int TitleBarWidth(const QString& caption);
// Keeps a message box at least as wide as its caption needs (the desktop prompts' boxes).
void KeepCaptionWhole(QMessageBox& box);
// Keeps a message box on the screen: a text taller than half the screen scrolls inside
// the box (a long list of files), and the box with its buttons fits (the desktop prompts'
// boxes).
void KeepOnScreen(QMessageBox& box);

// Sends platform::ShowMessage texts to an information box of the current prompts,
// platform::ShowErrorMessage texts to an error box, and platform::ShowCaptionedMessage
// texts to an information box with their caption as its title.
void RouteMessagesToPrompts();

// The patterns of a filter entry ("*.asd;*.ask") in Qt's terms ("*.asd *.ask"). "*.*" is
// every file, as the entry "All files" promises: Qt's "*.*" would leave out the names
// without a dot, the instruments' record files ("105001") among them.
std::string QtFilePatterns(const std::string& patterns);

// "desc|pattern|desc|pattern" -> the name filters of a Qt file dialog.
std::string QtNameFilters(const std::string& filter);

}  // namespace gui
