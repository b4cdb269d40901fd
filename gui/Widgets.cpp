#include "gui/Widgets.h"

#include <QHBoxLayout>
#include <QPainter>

namespace gui {

Panel::Panel(QWidget* parent) : QFrame(parent) {}

void Panel::SetCaption(const QString& caption) {
  caption_ = caption;
  updateGeometry();
  update();
}

QSize Panel::sizeHint() const {
  QSize hint = QFrame::sizeHint();
  if (!caption_.isEmpty()) {
    QSize text = fontMetrics().size(0, caption_) + QSize(16, 8);
    hint = hint.expandedTo(text);
  }
  return hint;
}

void Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter painter(this);
  painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

CoolBar::CoolBar(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(4);
}

}  // namespace gui
