#pragma once
// A drag with the mouse's left button, as the operator drags a column's title to another
// place; without the test framework, so that a child program of the tests uses it too.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>

namespace formstest {

// A press, moves with the left button held and a release, sent to a widget.
inline void DragOn(QWidget* widget, QPoint from, QPoint to) {
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int step = 1; step <= 4; ++step)
    send(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The title of the model column taken at its middle and dropped on the title of the column shown
// at the visual place `to`, which it takes.
inline void DragColumnTitle(QHeaderView* header, int column, int to) {
  const int y = header->height() / 2;
  const QPoint from(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, y);
  const int target = header->logicalIndex(to);
  // The header puts a title dropped on the near half of another before it, on the far half
  // after it.
  const int quarter = header->sectionSize(target) / 4;
  const bool left = to < header->visualIndex(column);
  const QPoint onto(header->sectionViewportPosition(target) + (left ? quarter : 3 * quarter), y);
  DragOn(header->viewport(), from, onto);
}

}  // namespace formstest
