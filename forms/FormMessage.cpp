#include "forms/FormMessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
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
    auto click = def.click;
    connect(button, &QPushButton::clicked, this, [this, click] { gui::Guarded([&] { (this->*click)(); }); });
  }
  buttonYesToAll_ = panelButtons_->findChild<QPushButton*>("ButtonYesToAll");
  buttonNoToAll_ = panelButtons_->findChild<QPushButton*>("ButtonNoToAll");

  Timer.setInterval(500);
  connect(&Timer, &QTimer::timeout, this, [this] { gui::Guarded([this] { TimerTimer(); }); });
}

int TFormMessage::Ask(const std::string& title, const std::string& text, bool showToAll) {
  if (questionOpen_) return mrCancel;
  gui::TranslateForm(this);
  ShowToAllButtons = showToAll;
  setWindowTitle(QString::fromStdString(title));
  labelMessage_->setText(QString::fromStdString(text));
  // A close without a button answers Cancel, never the answer of an earlier question.
  result_ = mrCancel;
  questionOpen_ = true;
  QEventLoop loop;
  connect(this, &TFormMessage::Hidden, &loop, &QEventLoop::quit);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  raise();
  activateWindow();
  if (isVisible()) loop.exec();
  questionOpen_ = false;
  return result_;
}

void TFormMessage::FormShow() {
  buttonYesToAll_->setVisible(ShowToAllButtons);
  buttonNoToAll_->setVisible(ShowToAllButtons);
  Timer.start();
}

void TFormMessage::TimerTimer() {
  raise();
  activateWindow();
}

void TFormMessage::Answer(int result) {
  result_ = result;
  close();
}

void TFormMessage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFormMessage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!isVisible()) {
    Timer.stop();
    emit Hidden();
  }
}

void TFormMessage::closeEvent(QCloseEvent* event) {
  Timer.stop();
  event->accept();
}

}  // namespace forms
