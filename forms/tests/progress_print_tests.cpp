#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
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
  window.CGauge->setRange(0, count);
  window.CGauge->setValue(0);
  window.show();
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
  EXPECT_TRUE(window.ButtonCancel->hasFocus() || !window.isActiveWindow());
  // The window itself offers no close button.
  EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(window.LabelFrom->text().isEmpty());
}

struct GridHome {
  QWidget home;
  QVBoxLayout* layout = new QVBoxLayout(&home);
  QTableWidget* grid = new QTableWidget(40, 3);
  GridHome() { layout->addWidget(grid); }
  void Restore(QWidget* g) {
    g->setParent(&home);
    layout->addWidget(g);
  }
};

TEST(PrintWindow, CancelledPrintDialogLeavesTheGridAndPrintsNothing) {
  formstest::ScopedPrompts prompts;
  TempDir dir;
  GridHome home;
  TFormPrint window;
  bool printed = PrintGridThroughWindow(window, home.grid, true, "Kind",
                                        [&](QWidget* g) { home.Restore(g); });
  EXPECT_FALSE(printed);
  EXPECT_EQ(prompts->printDialogs, 1);
  EXPECT_EQ(home.grid->parentWidget(), &home.home);
  EXPECT_EQ(window.Borrowed(), nullptr);
}

TEST(PrintWindow, ConfirmedPrintMakesOnePageAndGivesTheGridBack) {
  formstest::ScopedPrompts prompts;
  TempDir dir;
  prompts->printToPdf = dir.File("table.pdf");
  GridHome home;
  TFormPrint window;
  ASSERT_TRUE(PrintGridThroughWindow(window, home.grid, true, "A-scan protocols",
                                     [&](QWidget* g) { home.Restore(g); }));
  EXPECT_EQ(home.grid->parentWidget(), &home.home);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.PanelHead->Caption().toStdString(), "A-scan protocols");
  QFile pdf(QString::fromStdString(prompts->printToPdf));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_EQ(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), 1);
}

TEST(PrintWindow, MenuItemsCarryTheirNames) {
  TFormPrint window;
  EXPECT_EQ(window.NExit->objectName(), "NExit");
  EXPECT_EQ(window.NPrint->objectName(), "NPrint");
  EXPECT_EQ(window.MainMenu->actions().size(), 2);
}

}  // namespace
