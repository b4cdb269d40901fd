#pragma once
// The print preview window: a head line and a copy of another window's table.
// What it prints is its own picture on the screen, on one page.
#include <QDialog>
#include <QPersistentModelIndex>

class QAction;
class QMenuBar;
class QPrinter;
class QTableView;
class QVBoxLayout;

namespace gui {
class Panel;
}  // namespace gui

namespace forms {


class TFormPrint : public QDialog {
  Q_OBJECT
 public:
  explicit TFormPrint(QWidget* parent = nullptr);

  // Shows a copy of a table below the head line: a view of the same rows and marks, with
  // the table's columns, widths and first visible row. The table itself stays where it
  // is. fill: the copy takes the room below the head (the main record grid); otherwise it
  // stands at the table's own position and size.
  void ShowTable(QTableView* table, bool fill);
  // Drops the copy: between uses the window holds no table.
  void ClearTable();
  QTableView* Table() const { return table_; }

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

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The copy's first visible row and column those of the table.
  void ScrollLikeTheTable();

  QWidget* client_;
  QVBoxLayout* clientLayout_;
  QTableView* table_ = nullptr;
  QPersistentModelIndex topLeft_;
};

// Draws a widget as the screen shows it on one page, scaled by the ratio of the
// printer's to the screen's resolution. False when the printer cannot be drawn on.
bool PrintWidgetPicture(QWidget* widget, QPrinter& printer);

// The record table print: a copy of the table goes in, the window stands at the screen's
// top left corner, is shown, printed and closed. Only after the print dialog was
// confirmed; a cancelled dialog prints nothing. True when a page was printed.
bool PrintGridThroughWindow(TFormPrint& window, QTableView* table, bool fill, const QString& head);

}  // namespace forms
