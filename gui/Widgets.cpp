#include "gui/Widgets.h"

#include <QApplication>
#include <QScreen>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>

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

RadioGroup::RadioGroup(QWidget* parent)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(8, 4, 8, 4);
  layout_->setSpacing(2);
  buttons_->setExclusive(true);
  connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) { emit Clicked(id); });
}

void RadioGroup::SetItems(const QStringList& items) {
  for (QAbstractButton* button : buttons_->buttons()) {
    buttons_->removeButton(button);
    delete button;
  }
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    buttons_->addButton(button, i);
    layout_->addWidget(button);
  }
}

int RadioGroup::Count() const { return int(buttons_->buttons().size()); }

QString RadioGroup::Item(int index) const {
  QAbstractButton* button = buttons_->button(index);
  return button ? button->text() : QString();
}

int RadioGroup::ItemIndex() const { return buttons_->checkedId(); }

void RadioGroup::SetItemIndex(int index) {
  QAbstractButton* button = buttons_->button(index);
  if (button) {
    button->setChecked(true);
  } else if (QAbstractButton* checked = buttons_->checkedButton()) {
    buttons_->setExclusive(false);
    checked->setChecked(false);
    buttons_->setExclusive(true);
  }
}

QWidget* OwnerDuringModalRun(QWidget* owner) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal ? modal : owner;
}

void StandOverModalRun(QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || modal == window || !window->isWindow()) return;
  // Input reaches a window of a modal run's window, and the window manager keeps it in
  // front of that window.
  window->winId();
  modal->winId();
  window->windowHandle()->setTransientParent(modal->windowHandle());
}

namespace {

// The edges of a window's frame around its client area as the widget has them recorded:
// renewed only at a move or resize reported, which a framing that leaves the client area
// where it was does not bring.
QMargins RecordedFrameEdges(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                  frame.right() - client.right(), frame.bottom() - client.bottom());
}

// The edges of a window's frame around its client area; none before the window manager has
// framed the window. Of a window on the screen they are the platform window's, which asks
// the window manager for them again after every change it reports, the framing included.
QMargins FrameEdges(const QWidget* window) {
  if (const QWindow* handle = window->windowHandle(); handle && handle->isExposed())
    return handle->frameMargins();
  return RecordedFrameEdges(window);
}

// The edges of the frame a window has, or gets at its next showing. The window manager
// frames a window only once it shows it: until then its frame is taken to be as wide as
// its owner's, or another shown window's, which the same window manager framed.
QMargins FrameEdgesOrLikely(QWidget* window) {
  // A window grows to what its controls need when it is shown: it does so now.
  window->ensurePolished();
  if (QLayout* layout = window->layout()) layout->activate();
  QMargins edges = FrameEdges(window);
  if (edges.isNull()) {
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) edges = FrameEdges(owner);
    for (const QWidget* other : QApplication::topLevelWidgets()) {
      if (!edges.isNull()) break;
      if (other != window && other->isVisible() && other->windowType() != Qt::Popup)
        edges = FrameEdges(other);
    }
  }
  return edges;
}

// The size of the frame a window has, or gets at its next showing.
QSize FrameSize(QWidget* window) {
  return QRect(QPoint(), window->size()).marginsAdded(FrameEdgesOrLikely(window)).size();
}

}  // namespace

void CentreOverOwner(QWidget* window) {
  QWidget* owner = window->parentWidget();
  QRect area = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
  if (area.isNull())
    if (QScreen* screen = QApplication::primaryScreen()) area = screen->availableGeometry();
  if (area.isNull()) return;
  QRect frame(QPoint(), FrameSize(window));
  frame.moveCenter(area.center());
  window->move(frame.topLeft());
}

void CentreOnScreen(QWidget* window) {
  const QWidget* owner = window->parentWidget();
  const QScreen* screen = owner ? owner->screen() : window->screen();
  if (!screen) return;
  const QRect shown = screen->availableGeometry();
  QRect frame(QPoint(), FrameSize(window));
  frame.moveCenter(shown.center());
  // A frame larger than the screen sticks out at the right and the bottom.
  if (frame.left() < shown.left()) frame.moveLeft(shown.left());
  if (frame.top() < shown.top()) frame.moveTop(shown.top());
  window->move(frame.topLeft());
}

void FitOnScreen(QWidget* window) {
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  const QWidget* owner = window->parentWidget();
  const bool framed = !FrameEdges(window).isNull();
  const QScreen* screen = framed || !owner ? window->screen() : owner->window()->screen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  const QMargins edges = FrameEdgesOrLikely(window);
  const QSize most = room.marginsRemoved(edges).size();
  if (window->width() > most.width() || window->height() > most.height())
    window->resize(window->size().boundedTo(most));
  // A window never framed nor placed is left where the window manager puts it, which is
  // on the screen. One whose platform window is made already may have been placed by its
  // frame or by its client area, which cannot be told apart before the window manager frames
  // it: it is placed once it has (FitAsShown).
  if (!framed &&
      (!window->testAttribute(Qt::WA_Moved) || window->testAttribute(Qt::WA_WState_Created)))
    return;
  // The widget tells where its frame stands by the edges it has recorded (also while a place
  // given by the frame is yet to be taken); a window placed before it is made stands with
  // its frame where it was put.
  const QPoint client(edges.left(), edges.top());
  const QMargins recorded = RecordedFrameEdges(window);
  const QPoint at =
      framed ? window->pos() + QPoint(recorded.left(), recorded.top()) - client : window->pos();
  QRect frame(at, QRect(QPoint(), window->size()).marginsAdded(edges).size());
  if (frame.right() > room.right()) frame.moveRight(room.right());
  if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
  if (frame.left() < room.left()) frame.moveLeft(room.left());
  if (frame.top() < room.top()) frame.moveTop(room.top());
  if (frame.topLeft() == at) return;
  // A framed window's client area is placed: the widget's record of the frame may be an old
  // one.
  if (framed)
    window->setGeometry(QRect(frame.topLeft() + client, window->size()));
  else
    window->move(frame.topLeft());
}

namespace {
// Set on a window shown before the window manager framed it: it is fitted again once it is.
const char kFitWhenFramed[] = "klFitWhenFramed";
}  // namespace

void FitAsShown(QObject* receiver, const QEvent& event) {
  const QEvent::Type type = event.type();
  if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize &&
      type != QEvent::Expose && type != QEvent::Hide)
    return;
  QWidget* window = nullptr;
  if (type == QEvent::Expose) {
    // Told to the platform window, which the window manager has framed by its first showing.
    auto* handle = qobject_cast<QWindow*>(receiver);
    if (!handle || !handle->handle()) return;
    window = QWidget::find(handle->winId());
  } else if (receiver->isWidgetType()) {
    window = static_cast<QWidget*>(receiver);
  }
  if (!window || !window->isWindow() ||
      (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
    return;
  switch (type) {
    case QEvent::Show:
      // A window the window system shows again (no longer minimized) stays where it was.
      if (event.spontaneous()) return;
      FitOnScreen(window);
      window->setProperty(kFitWhenFramed, FrameEdges(window).isNull());
      return;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
      if (!window->property(kFitWhenFramed).toBool() || FrameEdges(window).isNull()) return;
      window->setProperty(kFitWhenFramed, false);
      FitOnScreen(window);
      return;
    case QEvent::Hide:
      window->setProperty(kFitWhenFramed, false);
      return;
    default:
      return;
  }
}

void PaintWhileWaiting(QWidget& window, bool takeInput) {
  window.repaint();
  QCoreApplication::processEvents(takeInput ? QEventLoop::AllEvents
                                            : QEventLoop::ExcludeUserInputEvents);
}

void DropLater(QWidget* widget) {
  widget->hide();
  // Out of its parent, its layout and every lookup of the parent's children.
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace gui

