#pragma once
// What the operator does to the shown main window's grid with the mouse and the keys: a
// search of a field between two values (F3 and its page), the scroll bar's thumb dragged,
// a column's border dragged; the window's idle timer, whose interval tells when it was
// started last; the numbers a table export wrote.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "forms/FormMain.h"
#include "forms/FormNastr.h"
#include "forms/RecordGrid.h"
#include "forms/tests/HeaderDrag.h"
#include "testsupport/QtApp.h"

namespace formstest {

// F3, the field chosen on the search page with the range from..to, and OK; then the main
// window active again.
inline void SearchBetween(forms::TFormMain& window, const char* field, const char* from,
                          const char* to) {
  forms::TFormNastr& page = *window.FormNastr;
  WhenOpen(page, [&] {
    page.ComboBoxSearch->setCurrentText(QString::fromUtf8(field));
    page.RadioButtonSearchFromTo->setChecked(true);
    page.ComboBoxSearchFrom->setCurrentText(from);
    page.ComboBoxSearchTo->setCurrentText(to);
    page.ButtonOKClick();
  }, "the search page");
  QTest::keyClick(&window, Qt::Key_F3);
  // The window the page returns to takes the keys again.
  EXPECT_TRUE(Activate(window));
}

// The scroll bar's thumb taken at its middle and moved along the bar by `by` pixels (down
// a vertical bar, to the right on a horizontal one).
inline void DragThumb(QScrollBar* bar, int by) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  const QPoint thumb = bar->style()
                           ->subControlRect(QStyle::CC_ScrollBar, &option,
                                            QStyle::SC_ScrollBarSlider, bar)
                           .center();
  DragOn(bar, thumb,
         thumb + (bar->orientation() == Qt::Horizontal ? QPoint(by, 0) : QPoint(0, by)));
}

// The right border of the model column's title dragged by dx pixels.
inline void DragColumnBorder(QHeaderView* header, int column, int dx) {
  const QPoint border(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                      header->height() / 2);
  DragOn(header->viewport(), border, border + QPoint(dx, 0));
}

// A click on the middle of the title of a field's column.
inline void ClickTitle(forms::RecordGridView* grid, const char* field) {
  QHeaderView* header = grid->horizontalHeader();
  const int column = grid->Model()->ColumnOf(field);
  const QPoint p(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                 header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

// The window's timer of the idle grid.
inline QTimer* IdleTimer(forms::TFormMain& window) {
  return window.findChild<QTimer*>("GridIdleTimer");
}

// The numbers of the rows a table export wrote (the first column), its title line left out.
inline std::vector<qint64> ExportedNumbers(const std::string& exported) {
  std::vector<qint64> numbers;
  for (std::size_t at = exported.find("\r\n"); at != std::string::npos && at + 2 < exported.size();) {
    const std::size_t end = exported.find("\r\n", at + 2);
    const std::string line = exported.substr(at + 2, end - at - 2);
    numbers.push_back(std::stoll(line.substr(0, line.find('\t'))));
    at = end;
  }
  return numbers;
}

}  // namespace formstest
