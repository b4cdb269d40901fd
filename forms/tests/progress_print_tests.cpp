/*
 * Exercises two windows with GoogleTest and Qt. The progress window is driven by a loop helper
 * that sets the gauge range, shows the window and calls ItemDone after each item, stopping once
 * the shared goOn flag turns false. Its tests check Cancel, the gauge count, the missing close
 * button and that each ItemDone leaves the screen matching the widget's own rendering. The print
 * tests build a 40-row table in a window of its own and check that printing or previewing it
 * through TFormPrint leaves the table with its parent and layout, and that the window's Table() is
 * null afterwards.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "testsupport/TempDir.h"
#include "testsupport/QtApp.h"
#include "forms/FormPrint.h"
#include "gui/FormProgress.h"
#include "gui/Widgets.h"

using namespace forms;

namespace {

// A run as the file-list import drives the window: one item at a time, Cancel seen
// between items.
std::vector<int> RunItems(gui::TFormProgress& window, bool& goOn, int count,
                          const std::function<void(int)>& work) {
  std::vector<int> done;
  window.PanelButtons->show();
  // The gauge's maximum is the item count; with 4 items the second test expects the gauge to read
  // 4 after the run.
  window.CGauge->setRange(0, count);
  window.CGauge->setValue(0);
  window.show();
  // The window was built around this flag, and the loop reads it before each item, so a Cancel
  // that clears it lets the current item finish but starts no other.
  goOn = true;
  for (int i = 0; i < count && goOn; ++i) {
    work(i);
    done.push_back(i);
    window.ItemDone();
  }
  return done;
}

TEST(ProgressWindow, CancelDuringAnItemLetsItFinishAndStartsNoOther) {
  bool goOn = false;
  gui::TFormProgress window(goOn);
  std::vector<int> done = RunItems(window, goOn, 3, [&](int i) {
    // The click is scheduled with Soon rather than made directly, so it lands while item 0 is
    // still running; the expected result {0} means items 1 and 2 never start.
    if (i == 0) formstest::Soon([&] { window.ButtonCancel->click(); });
  });
  EXPECT_EQ(done, (std::vector<int>{0}));
  EXPECT_FALSE(goOn);
  EXPECT_FALSE(window.isVisible());
}

TEST(ProgressWindow, RunWithoutCancelAdvancesTheGaugeOncePerItem) {
  bool goOn = false;
  gui::TFormProgress window(goOn);
  std::vector<int> done = RunItems(window, goOn, 4, [](int) {});
  EXPECT_EQ(done.size(), 4u);
  EXPECT_EQ(window.CGauge->value(), 4);
  // Focus is required only when the window is active, since an inactive window need not hold
  // keyboard focus.
  EXPECT_TRUE(window.ButtonCancel->hasFocus() || !window.isActiveWindow());
  // The window itself offers no close button.
  EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(window.LabelFrom->text().isEmpty());
}

// After each item the screen holds the window as it now draws itself: the count, the
// file and the gauge of the item just done.
TEST(ProgressWindow, EachItemIsOnTheScreenWhenItsCallReturns) {
  bool goOn = false;
  gui::TFormProgress window(goOn);
  window.PanelButtons->show();
  window.CGauge->setRange(0, 3);
  window.show();
  // Events are processed before the first grab so the window is mapped and painted on screen.
  QApplication::processEvents();
  goOn = true;
  auto image = [](const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
  };
  for (int i = 1; i <= 3; ++i) {
    window.LabelNum->setText(QString::number(i));
    window.LabelFrom->setText(QString("/home/operator/records/%1").arg(i));
    window.ItemDone();
    const QImage shown = image(window.screen()->grabWindow(window.winId()));
    EXPECT_FALSE(shown.isNull());
    // Both grabs are converted to RGB32 so that a difference in pixel format alone cannot fail the
    // comparison.
    EXPECT_TRUE(shown == image(window.grab())) << i;
  }
}

// A table in a window of its own, its fourth row marked, its second column hidden and
// scrolled to row 20.
TEST(ProgressWindow, LongHeadingIsShownWholeAndTheCounterShowsANumber) {
  bool goOn = false;
  gui::TFormProgress window(goOn);
  // Before any text is set, the counter already shows "0".
  EXPECT_EQ(window.LabelNum->text().toStdString(), "0");
  window.LabelHead->setText(QString::fromUtf8(
      "Проводится создание копии базы данных в файле, что позволяет восстановить данные в "
      "случае сбоя"));
  window.PanelButtons->show();
  window.LabelFrom->setText("/home/operator/records/100005");
  window.show();
  QApplication::processEvents();
  // A label that wraps must be at least heightForWidth tall, and any other label at least its size
  // hint, so no text is clipped.
  for (QLabel* label : {window.LabelHead, window.LabelFrom, window.LabelNum})
    EXPECT_GE(label->height(), label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                          : label->sizeHint().height())
        << label->objectName().toStdString();
}

// The layout is parented to home, and addWidget reparents the grid to home, so destroying home
// frees both.
struct GridHome {
  QWidget home;
  QVBoxLayout* layout = new QVBoxLayout(&home);
  QTableWidget* grid = new QTableWidget(40, 3);
  GridHome() {
    layout->addWidget(grid);
    for (int r = 0; r < 40; ++r) grid->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    grid->setColumnHidden(1, true);
    grid->setColumnWidth(2, 140);
    grid->selectRow(3);
    home.resize(400, 300);
    home.show();
    // The scroll comes after show so the viewport has its size; row 20 at the top is what the
    // preview test reads back at point (0, 0).
    grid->scrollToItem(grid->item(20, 0), QAbstractItemView::PositionAtTop);
  }
};

TEST(PrintWindow, CancelledPrintDialogPrintsNothing) {
  formstest::ScopedPrompts prompts;
  GridHome home;
  TFormPrint window;
  // No printToPdf path is set, and the call is expected to return false after one dialog.
  EXPECT_FALSE(PrintGridThroughWindow(window, home.grid, true, "Kind"));
  EXPECT_EQ(prompts->printDialogs, 1);
  EXPECT_EQ(home.grid->parentWidget(), &home.home);
  EXPECT_EQ(window.Table(), nullptr);
}

TEST(PrintWindow, ConfirmedPrintMakesOnePageAndLeavesTheTableWhereItIs) {
  formstest::ScopedPrompts prompts;
  TempDir dir;
  prompts->printToPdf = dir.File("table.pdf");
  GridHome home;
  TFormPrint window;
  ASSERT_TRUE(PrintGridThroughWindow(window, home.grid, true, "A-scan protocols"));
  EXPECT_EQ(home.grid->parentWidget(), &home.home);
  EXPECT_EQ(home.layout->indexOf(home.grid), 0);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.Table(), nullptr);
  EXPECT_EQ(window.PanelHead->Caption().toStdString(), "A-scan protocols");
  QFile pdf(QString::fromStdString(prompts->printToPdf));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // "/Type /Page" also matches inside every "/Type /Pages", so subtracting that count leaves only
  // page objects; the difference 1 means one page.
  EXPECT_EQ(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), 1);
}

TEST(PrintWindow, PreviewShowsACopyOfTheTableAndTakesNothing) {
  GridHome home;
  TFormPrint window;
  window.ShowTable(home.grid, true);
  window.show();
  QApplication::processEvents();
  QTableView* copy = window.Table();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(home.grid->parentWidget(), &home.home);
  EXPECT_TRUE(home.grid->isVisible());
  // The copy shares the original's model, while its hidden column, column width, selected row and
  // scroll position are checked separately below.
  EXPECT_EQ(copy->model(), home.grid->model());
  EXPECT_TRUE(copy->isColumnHidden(1));
  EXPECT_EQ(copy->columnWidth(2), 140);
  EXPECT_TRUE(copy->selectionModel()->isRowSelected(3, {}));
  EXPECT_EQ(copy->indexAt(QPoint(0, 0)).row(), 20);
  window.close();
  // Once the copy is dropped, selecting a row on the original checks that its own selection model
  // still works.
  window.ClearTable();
  EXPECT_EQ(window.Table(), nullptr);
  EXPECT_EQ(home.grid->parentWidget(), &home.home);
  // The table's marks are its own again: it still works without the copy.
  home.grid->selectRow(5);
  EXPECT_TRUE(home.grid->selectionModel()->isRowSelected(5, {}));
}

TEST(PrintWindow, MenuItemsCarryTheirNames) {
  TFormPrint window;
  EXPECT_EQ(window.NExit->objectName(), "NExit");
  EXPECT_EQ(window.NPrint->objectName(), "NPrint");
  EXPECT_EQ(window.MainMenu->actions().size(), 2);
}

}  // namespace
