/*
 * Asks a question with up to five answer buttons and returns the answer code. Ask fills in the
 * title and text, lays out the buttons, shows the window and runs a local event loop until the
 * window is hidden. A button stores its code through Answer and closes the window. Closing it any
 * other way leaves mrNone. While it is shown, a half-second timer raises it again and again.
 * During another window's modal run it is asked over that window, application-modal, and then goes
 * back to its own owner.
 */
#include "forms/FormMessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <QVBoxLayout>

#include "gui/Application.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"

namespace forms {

TFormMessage::TFormMessage(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FormMessage");
  setWindowTitle(QString::fromUtf8("Заголовок"));
  resize(447, 424);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  panelText_ = new gui::Panel(this);
  panelText_->setObjectName("PanelText");
  auto* textLayout = new QVBoxLayout(panelText_);
  textLayout->setContentsMargins(20, 20, 20, 20);
  labelMessage_ = new QLabel(QString::fromUtf8("Текст Сообщения"), panelText_);
  labelMessage_->setObjectName("LabelMessage");
  labelMessage_->setWordWrap(true);
  labelMessage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  textLayout->addWidget(labelMessage_);
  layout->addWidget(panelText_, 1);

  panelButtons_ = new gui::Panel(this);
  panelButtons_->setObjectName("PanelButtons");
  panelButtons_->setFixedHeight(53);
  layout->addWidget(panelButtons_);

  struct ButtonDef {
    const char* name;
    const char* caption;
    int x;
    void (TFormMessage::*click)();
  };
  // These captions and x positions are only starting values: Ask translates the form and
  // LayOutButtons places the buttons again by their caption widths.
  const ButtonDef defs[] = {
      {"ButtonYes", "Sí", 15, &TFormMessage::ButtonYesClick},
      {"ButtonNo", "No", 100, &TFormMessage::ButtonNoClick},
      {"ButtonCancel", "Cancelar", 185, &TFormMessage::ButtonCancelClick},
      {"ButtonYesToAll", "Sí para todos", 270, &TFormMessage::ButtonYesToAllClick},
      {"ButtonNoToAll", "No para todos", 355, &TFormMessage::ButtonNoToAllClick},
  };
  for (const auto& def : defs) {
    auto* button = new QPushButton(QString::fromUtf8(def.caption), panelButtons_);
    button->setObjectName(def.name);
    button->setGeometry(def.x, 10, 75, 25);
    // Enter and Space answer with the button that has the focus.
    button->setAutoDefault(true);
    buttons_.push_back(button);
    auto click = def.click;
    // The member pointer is copied into the lambda, so each button calls its own handler, run
    // under gui::Guarded.
    connect(button, &QPushButton::clicked, this, [this, click] { gui::Guarded([&] { (this->*click)(); }); });
  }
  // The two to-all buttons are kept by name because each show sets their visibility from
  // ShowToAllButtons.
  buttonYesToAll_ = panelButtons_->findChild<QPushButton*>("ButtonYesToAll");
  buttonNoToAll_ = panelButtons_->findChild<QPushButton*>("ButtonNoToAll");

  Timer.setInterval(500);
  connect(&Timer, &QTimer::timeout, this, [this] { gui::Guarded([this] { TimerTimer(); }); });
}

int TFormMessage::Ask(const std::string& title, const std::string& text, bool showToAll) {
  // A second Ask while a question is open returns mrNone at once without showing anything.
  if (questionOpen_) return mrNone;
  gui::TranslateForm(this);
  ShowToAllButtons = showToAll;
  setWindowTitle(QString::fromStdString(title));
  labelMessage_->setText(QString::fromStdString(text));
  LayOutButtons();
  // During a modal run (the import window) only the modal window takes input: the
  // question is asked modally over it, and goes back to its owner afterwards.
  QWidget* const owner = parentWidget();
  QWidget* const over = gui::OwnerDuringModalRun(owner);
  if (over != owner) {
    setParent(over, windowFlags());
    setWindowModality(Qt::ApplicationModal);
  }
  gui::CentreOverOwner(this);
  // A close without a button decides nothing, and is never the answer of an earlier
  // question.
  result_ = mrNone;
  questionOpen_ = true;
  QEventLoop loop;
  connect(this, &TFormMessage::Hidden, &loop, &QEventLoop::quit);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  raise();
  activateWindow();
  // The loop runs only when the window really became visible; Hidden from hideEvent ends it.
  if (isVisible()) loop.exec();
  if (over != owner) {
    hide();
    setWindowModality(Qt::NonModal);
    setParent(owner, windowFlags());
  }
  questionOpen_ = false;
  return result_;
}

void TFormMessage::LayOutButtons() {
  // A button is 75 pixels wide unless its caption needs more; the buttons keep their
  // order and their 10-pixel gaps, and the window grows to hold them all.
  int x = 15;
  // Example: five 75-pixel buttons end with x = 15 + 5 × 85 = 440, so needed = 440 − 10 + 15 =
  // 445. A caption 100 pixels wide makes its button 116.
  for (QPushButton* button : buttons_) {
    const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
    const int width = std::max(75, textWidth + 16);
    button->setGeometry(x, 10, width, 25);
    x += width + 10;
  }
  const int needed = x - 10 + 15;
  setMinimumWidth(needed);
  if (width() < needed) resize(needed, height());
  // The layout is activated so that the panels take the new width at once.
  if (layout()) layout()->activate();
}

void TFormMessage::FormShow() {
  // Once more now that the window has its frame.
  gui::CentreOverOwner(this);
  buttonYesToAll_->setVisible(ShowToAllButtons);
  buttonNoToAll_->setVisible(ShowToAllButtons);
  buttons_.front()->setFocus();
  // The timer keeps raising and activating the window every 500 ms until it is hidden or closed.
  Timer.start();
}

void TFormMessage::TimerTimer() {
  raise();
  activateWindow();
}

void TFormMessage::Answer(int result) {
  // The result is stored before close, so it is already set when the hide ends Ask's loop.
  result_ = result;
  close();
}

void TFormMessage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFormMessage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hidden is emitted only once the window is really not visible, which ends Ask's loop.
  if (!isVisible()) {
    Timer.stop();
    emit Hidden();
  }
}

void TFormMessage::closeEvent(QCloseEvent* event) {
  Timer.stop();
  event->accept();
}

void TFormMessage::keyPressEvent(QKeyEvent* event) {
  // Escape without modifiers closes the window like the close box, so Ask returns mrNone.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace forms
