// The import window's instrument page end to end: the COM instrument simulator reached
// through KL_SERIAL_PORTS and the simulated bulk instruments, records decoded by the built
// viewer library and plug-ins and stored in the main window's database.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include "forms/tests/ReadDataBench.h"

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
  formstest::Soon([&] {
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.LabelDir->text().toStdString(), "ЛК-54   291");
    EXPECT_EQ(w.CheckListBoxDeviceTypeZap->count(), 1);
    EXPECT_TRUE(w.ButtonUpgrade->isEnabled());
    TickAllKinds(w);
    EXPECT_EQ(w.ListBoxDeviceFiles->count(), 3);
    w.ButtonSelectAllClick();
    // A press of the window's buttons during a progress step is not taken.
    formstest::Soon([&] {
      checked = true;
      buttonsOffDuringRun = !w.ButtonExit->isEnabled() && !w.ButtonSendToBase->isEnabled();
      w.ButtonExit->click();
      w.reject();
    });
    w.ButtonSendToBaseClick();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.ButtonExit->isEnabled());
    EXPECT_EQ(w.StatusBar->currentMessage().toStdString().rfind("Продолжительность - 00:00:", 0),
              0u);
    w.ButtonExit->click();
  });
  b.main.window->NReadFilesDeviceClick();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(buttonsOffDuringRun);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(b.Column("REPORT_NR58", "DATA"), SimReports());
  EXPECT_EQ(b.GridRows(), 3);
  EXPECT_TRUE(b.Boxes().empty()) << b.Boxes().front();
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

TEST(ReadDataWindow, NoInstrumentLeavesTheUpgradeAndScreenShotOff) {
  Bench b;
  ASSERT_TRUE(b.Start());
  TFormReadData& w = b.Open(DevicePage);
  EXPECT_FALSE(w.ButtonUpgrade->isEnabled());
  EXPECT_FALSE(w.ButtonVideo->isEnabled());
  EXPECT_EQ(b.Boxes(), std::vector<std::string>{"Не удалось обнаружить прибор.\nПроверьте что "
                                                "прибор включен и подсоединен к ПК"});
  // Nothing selected: no transfer, no message, the duration.
  w.ButtonSendToBase->setEnabled(true);
  w.ButtonSendToBaseClick();
  EXPECT_EQ(b.Boxes().size(), 1u);
  EXPECT_EQ(w.StatusBar->currentMessage().toStdString(), "Продолжительность - 00:00:00");
  // The update offers the COM link's packages; a new search follows the dialog.
  w.ButtonUpgradeClick();
  ASSERT_FALSE(b.prompts->fileRequests.empty());
  EXPECT_EQ(b.prompts->fileRequests.back().filter,
            "Файлы обновления (*.out)|*.out|Все файлы (*.*)|*.*");
  EXPECT_EQ(b.prompts->fileRequests.back().defaultExtension, "out");
  EXPECT_EQ(b.Boxes().size(), 2u);
  w.FormClose();
}

}  // namespace
