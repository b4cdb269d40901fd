/*
 * A progress window behind the TransferProgress interface. Begin sets the caption, picks a scale
 * so the byte length fits the bar's int range, and shows the window. Advance moves the bar and the
 * byte counter, and End hides the window. Begin must come before Advance so that scale_ matches
 * the length.
 */
#include "forms/RuvUsbMove.h"

#include <QLabel>
#include <QProgressBar>
#include <climits>

namespace forms {

TRuvUSB_Move::TRuvUSB_Move(QWidget* parent) : QDialog(parent) {
  setObjectName("RuvUSB_Move");
  setFixedSize(435, 72);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  LabelCount = new QLabel("0", this);
  LabelCount->setObjectName("LabelCount");
  LabelCount->move(176, 8);
  progress = new QProgressBar(this);
  progress->setObjectName("progress");
  progress->setGeometry(16, 24, 401, 33);
  progress->setStyleSheet("QProgressBar::chunk { background-color: green; }");
  progress->setRange(0, 1);
  progress->setValue(0);
}

void TRuvUSB_Move::Begin(const std::string& caption, std::uint64_t length) {
  setWindowTitle(QString::fromUtf8(caption.c_str()));
  // For example, a length of 5,000,000,000 exceeds INT_MAX (2147483647). 5e9 / INT_MAX is 2, plus
  // 1 gives a scale of 3, so the range maximum is 1,666,666,666.
  scale_ = length > INT_MAX ? length / INT_MAX + 1 : 1;
  // A range of 0..0 would turn the gauge into a busy bar: nothing to move is an empty gauge.
  progress->setRange(0, length == 0 ? 1 : static_cast<int>(length / scale_));
  progress->setValue(0);
  LabelCount->setText("0");
  LabelCount->adjustSize();
  show();
  repaint();
}

void TRuvUSB_Move::Advance(std::uint64_t moved) {
  // Divided by the same scale, so the bar reaches its maximum exactly when moved equals the
  // length.
  progress->setValue(static_cast<int>(moved / scale_));
  LabelCount->setText(QString::number(moved));
  LabelCount->adjustSize();
  repaint();
}

void TRuvUSB_Move::End() { hide(); }

}  // namespace forms
