#pragma once
// The program's own question window: a title, a question and up to five answers.
// It is not modal: Ask keeps the application running until the window is hidden. Asked
// while a modal window runs, it is modal over that window.
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace gui {
class Panel;
}  // namespace gui

namespace forms {


// The answers, as the window's result holds them.
enum MessageResult {
  mrNone = 0,  // closed without an answer: nothing decided
  mrCancel = 2,
  mrYes = 6,
  mrNo = 7,
  mrNoToAll = 13,
  mrYesToAll = 14,
};

class TFormMessage : public QWidget {
  Q_OBJECT
 public:
  // parent: the window the question is about; the question opens over its middle and
  // stays in front of it.
  explicit TFormMessage(QWidget* parent = nullptr);

  // Asks one question and returns the answer. Closing the window without a button (its
  // close box, Escape, a shutdown signal) answers mrNone: the operator decided nothing. A
  // question asked while another one is open answers mrNone at once.
  int Ask(const std::string& title, const std::string& text, bool showToAll);

  // True while a question waits for its answer.
  bool QuestionOpen() const { return questionOpen_; }

  bool ShowToAllButtons = false;
  int Result() const { return result_; }

  // Handlers bound to the controls.
  void ButtonYesClick() { Answer(mrYes); }
  void ButtonNoClick() { Answer(mrNo); }
  void ButtonCancelClick() { Answer(mrCancel); }
  void ButtonYesToAllClick() { Answer(mrYesToAll); }
  void ButtonNoToAllClick() { Answer(mrNoToAll); }
  void FormShow();
  void TimerTimer();

  QTimer Timer;

 signals:
  void Hidden();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape answers as the close box does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Answer(int result);
  // Sizes the buttons from their captions (after translation).
  void LayOutButtons();

  int result_ = 0;
  bool questionOpen_ = false;
  gui::Panel* panelText_;
  QLabel* labelMessage_;
  gui::Panel* panelButtons_;
  std::vector<QPushButton*> buttons_;  // Yes, No, Cancel, Yes to all, No to all
  QPushButton* buttonYesToAll_;
  QPushButton* buttonNoToAll_;
};

}  // namespace forms
