#pragma once
// The print preview window: a head line and a grid borrowed from another window.
// What it prints is its own picture on the screen, on one page.
#include <QDialog>
#include <functional>

class QAction;
class QMenuBar;
class QPrinter;
class QVBoxLayout;

namespace gui {
class Panel;
}  // namespace gui

namespace forms {


class TFormPrint : public QDialog {
  Q_OBJECT
 public:
  explicit TFormPrint(QWidget* parent = nullptr);

  // Moves a grid in below the head line; fill: it takes the room below the head (the
  // main record grid), otherwise it keeps its own position and size.
  void Borrow(QWidget* grid, bool fill);
  // Takes the borrowed grid out again (the caller puts it back where it belongs).
  QWidget* GiveBack();
  QWidget* Borrowed() const { return borrowed_; }

  void SetHead(const QString& text);

  void NExitClick();
  void NPrintClick();

  // Draws the window's client area, as the screen shows it, on one page, scaled by the
  // ratio of the printer's to the screen's resolution. False when nothing was printed.
  bool PrintWindow(QPrinter& printer);

  gui::Panel* PanelHead;
  QMenuBar* MainMenu;
  QAction* NExit;
  QAction* NPrint;

 private:
  QWidget* client_;
  QVBoxLayout* clientLayout_;
  QWidget* borrowed_ = nullptr;
  bool filled_ = false;
};

// The record table print: the grid goes in, the window stands at the screen's top left
// corner, is shown, printed and closed, and the grid comes out again. Only after the
// print dialog was confirmed; a cancelled dialog moves nothing and prints nothing.
// restore puts the grid back where it came from. True when a page was printed.
bool PrintGridThroughWindow(TFormPrint& window, QWidget* grid, bool fill, const QString& head,
                            const std::function<void(QWidget*)>& restore);

}  // namespace forms
