// The import window's instrument page end to end: the COM instrument simulator reached
// through KL_SERIAL_PORTS and the simulated bulk instruments, records decoded by the built
// viewer library and plug-ins and stored in the main window's database.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "forms/FormPassWord.h"
#include "forms/tests/ReadDataBench.h"
#include "gui/FormProgress.h"
#include "platform/FileIO.h"
#include "testsupport/TempDir.h"

using namespace forms;
using namespace formstest;
using device::BulkInstrumentSim;
using device::InstrumentSim;

namespace {

TEST(ReadDataWindow, ComReportsThroughTheMenuCommand) {
  InstrumentSim::Options options;
  options.deviceType = 3;
  options.deviceNumber = 291;
  options.records = SimDataRecords();
  InstrumentSim sim(options);
  Bench b(sim.PortName());
  ASSERT_TRUE(b.Start());
  TFormReadData& w = b.Window();
  w.Wait = [](int) {};
  bool buttonsOffDuringRun = false;
  bool checked = false;
  bool oneTransaction = false;
  formstest::WhenOpen(w, [&] {
    EXPECT_EQ(w.LabelDir->text().toStdString(), "ЛК-54   291");
    EXPECT_EQ(w.CheckListBoxDeviceTypeZap->count(), 1);
    EXPECT_TRUE(w.ButtonUpgrade->isEnabled());
    TickAllKinds(w);
    EXPECT_EQ(w.ListBoxDeviceFiles->count(), 3);
    QTest::mouseClick(w.ButtonSelectAll, Qt::LeftButton);
    // A press of the window's buttons during a progress step is not taken.
    formstest::Soon([&] {
      checked = true;
      buttonsOffDuringRun = !w.ButtonExit->isEnabled() && !w.ButtonSendToBase->isEnabled();
      // The records of the run share one transaction, as a file import's do.
      oneTransaction = b.main.window->Database().Connection().InRun();
      w.ButtonExit->click();
      w.reject();
    });
    QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.ButtonExit->isEnabled());
    EXPECT_EQ(w.StatusBar->currentMessage().toStdString().rfind("Продолжительность - 00:00:", 0),
              0u);
    w.ButtonExit->click();
  }, "the import window on the instrument page");
  ASSERT_TRUE(Activate(*b.main.window));
  QTest::keyClick(b.main.window.get(), Qt::Key_F9);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(buttonsOffDuringRun);
  EXPECT_TRUE(oneTransaction);
  EXPECT_FALSE(b.main.window->Database().Connection().InRun());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(b.Column("REPORT_NR58", "DATA"), SimReports());
  EXPECT_EQ(b.GridRows(), 3);
  EXPECT_TRUE(b.Boxes().empty()) << b.Boxes().front();
}

// A run of the instrument page tells in the main window's status bar of each record it
// writes; once the run's records are stored the status bar no longer does, though the
// window stays open for another run.
TEST(ReadDataWindow, OnceARunsRecordsAreStoredTheStatusBarNoLongerTellsOfThem) {
  InstrumentSim::Options options;
  options.deviceType = 3;
  options.records = SimDataRecords();
  InstrumentSim sim(options);
  Bench b(sim.PortName());
  ASSERT_TRUE(b.Start());
  TFormMain& main = *b.main.window;
  TFormReadData& w = b.Window();
  w.Wait = [](int) {};
  std::string status, count;
  std::size_t stored = 0;
  formstest::Poll([&] {
    if (!w.isVisible() || w.CheckListBoxDeviceTypeZap->count() == 0) return false;
    TickAllKinds(w);
    QTest::mouseClick(w.ButtonSelectAll, Qt::LeftButton);
    QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);  // the run, to its end
    stored = b.Column("REPORT_NR58", "DATA").size();
    status = main.StatusText(0).toStdString();
    count = main.StatusText(1).toStdString();
    QTest::mouseClick(w.ButtonExit, Qt::LeftButton);
    return true;
  }, "the instrument page with the kinds of its files");
  ASSERT_TRUE(formstest::Activate(main));
  QTest::keyClick(&main, Qt::Key_F9);
  EXPECT_EQ(stored, 3u);
  EXPECT_EQ(status, "");
  EXPECT_EQ(count, "Выделено: 0");
}

// The instrument page, opened with its key on the main window, offers the kinds of the
// files it would list: a file whose name does not come back from its shown name (seven
// digits: its kind "Настройки" and number 005 name the file 100005) is not listed, and its
// kind is not offered either.
TEST(ReadDataWindow, OnlyKindsOfListedFilesAreOffered) {
  InstrumentSim::Options options;
  options.deviceType = 3;
  options.records = SimDataRecords();
  options.records["1000051"] = "settings";
  InstrumentSim sim(options);
  Bench b(sim.PortName());
  ASSERT_TRUE(b.Start());
  TFormReadData& w = b.Window();
  w.Wait = [](int) {};
  std::vector<std::string> kinds;
  int files = -1;
  // Once the page has listed the instrument's files: what it offers, then the window closes.
  auto look = [&] {
    if (!w.isVisible() || w.CheckListBoxDeviceTypeZap->count() == 0) return false;
    for (int i = 0; i < w.CheckListBoxDeviceTypeZap->count(); ++i)
      kinds.push_back(w.CheckListBoxDeviceTypeZap->item(i)->text().toStdString());
    TickAllKinds(w);
    files = w.ListBoxDeviceFiles->count();
    w.reject();
    return true;
  };
  ASSERT_TRUE(formstest::Activate(*b.main.window));
  formstest::Poll(look, "the instrument page with the kinds of its files");
  QTest::keyClick(b.main.window.get(), Qt::Key_F9);
  EXPECT_EQ(kinds, std::vector<std::string>{RecordKindName(5)});
  EXPECT_EQ(files, 3);
}

TEST(ReadDataWindow, BulkNR58ReportsAndViewingOnTheInstrumentPage) {
  Bench b;
  b.Plug(BulkSimKind::NR58);
  ASSERT_TRUE(b.Start());
  TFormReadData& w = b.Open(DevicePage);
  EXPECT_EQ(w.LabelDir->text().toStdString(), DeviceTypeName(6) + "   1234");
  TickAllKinds(w);
  w.ButtonSelectAllClick();
  // Viewing shows the first selected line only.
  w.ButtonViewClick();
  EXPECT_EQ(ViewerWindows(), 1);
  CloseViewerWindows();
  w.ButtonSendToBaseClick();
  w.FormClose();
  EXPECT_EQ(b.Column("REPORT_NR58", "DATA"), SimReports());
  EXPECT_EQ(b.GridRows(), 3);
}

// A firmware upload shows no progress: the window tells the file and its size, with no
// gauge, while it runs.
TEST(ReadDataWindow, TheFirmwareUploadWindowShowsTheFileSizeAndNoGauge) {
  Bench b;
  b.Plug(BulkSimKind::NR58);
  ASSERT_TRUE(b.Start());
  TFormReadData& w = b.Open(DevicePage);
  ASSERT_TRUE(w.ButtonUpgrade->isEnabled());
  TempDir folder;
  const std::string path = folder.File("fw2.frw");
  platform::WriteFileAtomic(path, std::string(3000, 'f'));
  // The result box comes while the progress window is up.
  struct WatchingPrompts : FakePrompts {
    std::function<void()> onBox;
    void ShowBox(gui::BoxIcon icon, const std::string& caption, const std::string& text) override {
      if (onBox) onBox();
      FakePrompts::ShowBox(icon, caption, text);
    }
  };
  auto watching = std::make_unique<WatchingPrompts>();
  WatchingPrompts& prompts = *watching;
  prompts.fileChoice = gui::FileChoice{path, 1};
  std::vector<std::string> shown;
  prompts.onBox = [&] {
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* f = qobject_cast<gui::TFormProgress*>(widget); f && f->isVisible())
        shown.push_back(f->windowTitle().toStdString() + "|" + f->LabelHead->text().toStdString() +
                        "|" + f->LabelFrom->text().toStdString() + "|" +
                        f->LabelNum->text().toStdString() + "|" +
                        (f->CGauge->isHidden() ? "no gauge" : "gauge"));
  };
  std::unique_ptr<gui::Prompts> previous = gui::SetPrompts(std::move(watching));
  w.ButtonUpgrade->click();
  const std::vector<FakePrompts::Box> boxes = prompts.boxes;
  gui::SetPrompts(std::move(previous));
  EXPECT_EQ(shown, std::vector<std::string>{"Обновление ПО|Проводится обновление ПО прибора|" +
                                            path + "|3000|no gauge"});
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, "Обновлено ПО прибора файлом - " + path);
  w.FormClose();
}

TEST(ReadDataWindow, NR240ProtocolAndReport) {
  Bench b;
  b.Plug(BulkSimKind::NR240);
  ASSERT_TRUE(b.Start());
  TFormReadData& w = b.Open(DevicePage);
  EXPECT_EQ(w.LabelDir->text().toStdString(), DeviceTypeName(8) + "   4512");
  EXPECT_EQ(w.CheckListBoxDeviceTypeZap->count(), 2);
  TickAllKinds(w);
  w.ButtonSelectAllClick();
  w.ButtonSendToBaseClick();
  w.FormClose();
  EXPECT_EQ(b.Column("PROTOCOL_VT", "NUMBER").size(), 1u);
  EXPECT_EQ(b.Column("REPORT_SHORT", "NUMBER").size(), 1u);
  EXPECT_TRUE(b.Boxes().empty()) << b.Boxes().front();
}

}  // namespace

namespace {

TEST(ReadDataWindow, ARefusedLoginOfDeviceType9EndsTheProgram) {
  InstrumentSim::Options options;
  options.deviceType = 9;
  InstrumentSim sim(options);
  Bench b(sim.PortName());
  ASSERT_TRUE(b.Start());
  bool asked = false;
  WhenOpen(*b.main.window->FormPassWord, [&] {
    asked = true;
    b.main.window->FormPassWord->ButtonCanselClick();
  }, "the login of the instrument");
  b.main.window->NReadFilesDeviceClick();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(b.Window().isVisible());
  EXPECT_FALSE(b.main.window->isVisible());
  ASSERT_FALSE(b.Boxes().empty());
  EXPECT_EQ(b.Boxes().back().rfind("Вы ввели неправильный пароль", 0), 0u);
}

// The login of an instrument of device type 9 preselects the operator of the previous
// login; OK without an operator asks for one instead of ending the program.
TEST(ReadDataWindow, DeviceType9LoginKeepsThePreviousOperator) {
  InstrumentSim::Options options;
  options.deviceType = 9;
  InstrumentSim sim(options);
  Bench b(sim.PortName());
  ASSERT_TRUE(b.Start());
  TFormMain& main = *b.main.window;
  main.Operators.OperatorList.resize(2);
  const std::pair<const char*, const char*> staff[] = {{"Senior", "s1"}, {"Junior", "j22"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SetOperatorName(main.Operators.OperatorList[i], staff[i].first);
    SetOperatorPassword(main.Operators.OperatorList[i], staff[i].second);
    main.Operators.OperatorList[i].OperatorLevel = int(i) + 1;
  }
  TFormPassWord& login = *main.FormPassWord;
  std::vector<int> preselected;
  bool stayedOpen = false;
  auto answer = [&](bool okWithoutOperator) {
    WhenOpen(login, [&, okWithoutOperator] {
      preselected.push_back(login.ComboBoxOper->currentIndex());
      if (okWithoutOperator) {
        login.ComboBoxOper->setCurrentIndex(-1);
        QTest::mouseClick(login.ButtonOK, Qt::LeftButton);
        stayedOpen = login.isVisible();
      }
      login.ComboBoxOper->setCurrentIndex(1);
      login.EditPassWord->setText("j22");
      QTest::mouseClick(login.ButtonOK, Qt::LeftButton);
      // The import window after the login.
      WhenOpen(b.Window(), [&] { b.Window().reject(); }, "the import window after the login");
    }, "the login of the instrument");
    main.NReadFilesDeviceClick();
  };
  answer(false);
  answer(true);
  EXPECT_EQ(preselected, (std::vector<int>{-1, 1}));
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(main.isVisible());
  const std::vector<std::string> boxes = b.Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Выберите оператора"), boxes.end());
}

}  // namespace
