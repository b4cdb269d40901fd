/*
 * Builds the progress window of a long run: a raised panel with a heading, an icon, a count, a
 * file line, a gauge and a Stop panel that starts hidden. A run calls ItemDone after each item and
 * ShowWaiting while it is blocked; Stop, or the close box while the Stop panel shows, clears the
 * run's shared goOn flag and hides the window, after which ItemDone does nothing. On every show
 * the window grows to fit its texts.
 */
#include "gui/FormProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/Application.h"
#include "gui/Widgets.h"

namespace gui {

// goOn is kept by reference, so the caller's flag must outlive this window.
TFormProgress::TFormProgress(bool& goOn, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), goOn_(goOn) {
  setObjectName("FormProgress");
  setWindowTitle(QString::fromUtf8("Recepción de datos"));
  setMinimumSize(339, 157);
  resize(339, 157);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(3, 3, 3, 3);
  PanelMain = new Panel(this);
  PanelMain->setObjectName("PanelMain");
  PanelMain->setFrameShape(QFrame::Panel);
  PanelMain->setFrameShadow(QFrame::Raised);
  PanelMain->setLineWidth(2);
  outer->addWidget(PanelMain);

  auto* layout = new QGridLayout(PanelMain);
  layout->setContentsMargins(18, 18, 18, 18);
  QFont bold = font();
  bold.setBold(true);

  LabelHead = new QLabel(QString::fromUtf8("Se realiza carga de datos del instrumento"), PanelMain);
  LabelHead->setObjectName("LabelHead");
  LabelHead->setFont(bold);
  LabelHead->setAlignment(Qt::AlignCenter);
  LabelHead->setWordWrap(true);
  layout->addWidget(LabelHead, 0, 0, 1, 4);

  Image = new QLabel(PanelMain);
  Image->setObjectName("Image");
  Image->setFixedSize(54, 46);
  Image->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(40, 40));
  layout->addWidget(Image, 1, 0, 2, 1);

  LabelText = new QLabel(QString::fromUtf8("Принято"), PanelMain);
  LabelText->setObjectName("LabelText");
  LabelText->setFont(bold);
  layout->addWidget(LabelText, 1, 1);

  // The count of a run; runs that count nothing hide it.
  LabelNum = new QLabel("0", PanelMain);
  LabelNum->setObjectName("LabelNum");
  LabelNum->setFont(bold);
  LabelNum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette red = LabelNum->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  LabelNum->setPalette(red);
  layout->addWidget(LabelNum, 1, 2);

  LabelByte = new QLabel(PanelMain);
  LabelByte->setObjectName("LabelByte");
  LabelByte->setFont(bold);
  layout->addWidget(LabelByte, 1, 3);

  LabelFrom = new QLabel(PanelMain);  // emptied at construction
  LabelFrom->setObjectName("LabelFrom");
  layout->addWidget(LabelFrom, 2, 1, 1, 3);

  CGauge = new QProgressBar(PanelMain);
  CGauge->setObjectName("CGauge");
  CGauge->setFixedHeight(20);
  // ItemDone clamps at this maximum, so the gauge stops there instead of overflowing.
  CGauge->setRange(0, 131072);
  CGauge->setValue(0);
  CGauge->setTextVisible(true);
  QPalette green = CGauge->palette();
  green.setColor(QPalette::Highlight, QColor(0, 160, 0));
  CGauge->setPalette(green);
  layout->addWidget(CGauge, 3, 0, 1, 4);

  PanelButtons = new Panel(PanelMain);
  PanelButtons->setObjectName("PanelButtons");
  PanelButtons->setFixedHeight(29);
  auto* buttons = new QHBoxLayout(PanelButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  ButtonCancel = new QPushButton("Stop", PanelButtons);
  ButtonCancel->setObjectName("ButtonCancel");
  ButtonCancel->setFixedSize(79, 22);
  buttons->addStretch();
  buttons->addWidget(ButtonCancel);
  buttons->addStretch();
  layout->addWidget(PanelButtons, 4, 0, 1, 4);
  // Runs that offer Stop show this panel; while it is hidden, closeEvent does not treat the close
  // box as Cancel.
  PanelButtons->hide();

  // Guarded sends any exception of the click to the sink instead of through Qt's frames.
  connect(ButtonCancel, &QPushButton::clicked, this,
          [this] { Guarded([this] { ButtonCancelClick(); }); });

  // Over the middle of the window it reports to, else of the screen.
  CentreOverOwner(this);
}

// Only grows: the layout is activated first so the size reflects the current texts. At width 339,
// a heading wrapped onto more lines can need more than 157 pixels and the window is made taller; a
// smaller need leaves the height as it is.
void TFormProgress::FitToTexts() {
  const int w = std::max(width(), minimumWidth());
  if (layout()) layout()->activate();
  const int needed = hasHeightForWidth() ? heightForWidth(w) : sizeHint().height();
  if (needed > height()) resize(w, needed);
}

void TFormProgress::showEvent(QShowEvent* event) {
  FitToTexts();
  QWidget::showEvent(event);
}

void TFormProgress::closeEvent(QCloseEvent* event) {
  // Without a visible Stop panel the window just closes and goOn keeps its value.
  if (!PanelButtons->isHidden()) ButtonCancelClick();
  QWidget::closeEvent(event);
}

void TFormProgress::ButtonCancelClick() {
  goOn_ = false;
  hide();
}

void TFormProgress::ItemDone(bool counted) {
  // Cancel hides the window, so after it no gauge step, no raise and no event processing happen
  // here.
  if (!isVisible()) return;
  if (counted) CGauge->setValue(std::min(CGauge->value() + 1, CGauge->maximum()));
  // The item may have brought another window forward; the run's progress stays in view.
  raise();
  if (!ButtonCancel->hasFocus()) ButtonCancel->setFocus();
  // Only the widgets whose texts or value changed are painted, here, with the pending
  // messages (a Cancel click is seen here).
  QApplication::processEvents();
}

void TFormProgress::ShowWaiting(const QString& text) {
  LabelFrom->setText(text);
  // Widens only; the height is kept.
  if (sizeHint().width() > width()) resize(sizeHint().width(), height());
  PaintWhileWaiting(*this, true);
}

// The first visible progress window in the order of the application's top-level list.
TFormProgress* ShownProgress() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* progress = qobject_cast<TFormProgress*>(window); progress && progress->isVisible())
      return progress;
  return nullptr;
}

}  // namespace gui
