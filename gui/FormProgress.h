#pragma once
// The progress window of long runs (file lists, instrument records, firmware uploads).
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace gui {

class Panel;

class TFormProgress : public QWidget {
  Q_OBJECT
 public:
  // goOn: the flag of the run (the main window's ImportGoOn); Cancel clears it. parent:
  // the window the run belongs to; the progress window stands over its middle and in
  // front of it.
  explicit TFormProgress(bool& goOn, QWidget* parent = nullptr);

  void ButtonCancelClick();

  // One item done: advances the gauge, gives Cancel the focus and lets the application
  // process its pending messages, in which the widgets that changed are painted (not the
  // whole window) and a Cancel click is seen. Nothing happens once the window has been
  // hidden by Cancel. The window comes to the front. counted false: an item that is not done
  // (kept for a later run) leaves the gauge where it is and does all the rest.
  void ItemDone(bool counted = true);

  // Makes the window tall enough for its texts at its width (a long, wrapped heading);
  // done on every show, and by runs that change the texts of a shown window.
  void FitToTexts();

  // The run waits (for another workstation, for the server): the window says why in the
  // place of the file, wide enough for it, and the windows are painted meanwhile
  // (PaintWhileWaiting), a Cancel click taken.
  void ShowWaiting(const QString& text);

  Panel* PanelMain;
  QLabel* LabelHead;
  QLabel* Image;
  QLabel* LabelText;
  QLabel* LabelNum;
  QLabel* LabelByte;
  QLabel* LabelFrom;
  QProgressBar* CGauge;
  Panel* PanelButtons;
  QPushButton* ButtonCancel;

 protected:
  void showEvent(QShowEvent* event) override;
  // The close box of a window that offers Cancel is its Cancel: the run ends as Cancel
  // ends it, never goes on without its window.
  void closeEvent(QCloseEvent* event) override;

 private:
  bool& goOn_;
};

// The progress window of the run that is going, when one is on the screen: the main
// window's own or one a run opened over its window. Null when none shows.
TFormProgress* ShownProgress();

}  // namespace gui
