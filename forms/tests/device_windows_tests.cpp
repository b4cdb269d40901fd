// The COM link's windows offscreen: the transfer-progress window driven by a transfer,
// the clock window against the simulated instrument, and the port-settings dialog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <filesystem>
#include <fstream>

#include "device/com/ComPorts.h"
#include "device/transport/DeviceWait.h"
#include "device/sim/InstrumentSim.h"
#include "device/transport/SERIAL_PORT.h"
#include "forms/RuvUartConf.h"
#include "forms/RuvUsbMove.h"
#include "forms/RuvUsbTime.h"
#include "gui/Prompts.h"
#include "platform/Prompt.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestPty.h"

namespace {

using device::InstrumentSim;

class SimSession {
 public:
  SimSession() : sim(InstrumentSim::Options{}) {
    old_ = platform::SetMessageHandler([this](const std::string& t) { messages.push_back(t); });
    session.portName = sim.PortName();
    session.link.SetPortTimeout(5000);  // an answer is due: no machine is that slow
  }
  ~SimSession() { platform::SetMessageHandler(std::move(old_)); }
  InstrumentSim sim;
  device::RUV_USB_DEVICE session;
  std::vector<std::string> messages;

 private:
  platform::MessageHandler old_;
};

// The progress window as a transfer sees it; the counter is sampled after each block.
class WatchedMove : public forms::TRuvUSB_Move {
 public:
  void Advance(std::uint64_t moved) override {
    forms::TRuvUSB_Move::Advance(moved);
    counters.push_back(LabelCount->text().toStdString());
    values.push_back(progress->value());
  }
  std::vector<std::string> counters;
  std::vector<int> values;
};

TEST(TRuvUSB_Move, ShowsTheTransfer) {
  SimSession s;
  TempDir dir;
  WatchedMove window;
  s.session.link.SetProgressWindow(&window);
  s.session.localPath = dir.File("empty");
  std::ofstream(s.session.localPath).close();
  s.session.workingPath = "/tmp/data/empty";

  // 0 bytes: an empty gauge (not a busy bar) and "0"; hidden at the end.
  window.Begin("x", 0);
  EXPECT_EQ(window.progress->maximum(), 1);
  EXPECT_EQ(window.progress->value(), 0);
  EXPECT_EQ(window.LabelCount->text(), "0");
  EXPECT_TRUE(window.isVisible());
  window.End();
  ASSERT_TRUE(s.session.RunOperation(&device::RUV_USB_DEVICE::WriteLocalFileToPathOp, false, nullptr));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle().toStdString(), "Запись файла /tmp/data/empty в прибор");

  std::ofstream(s.session.localPath, std::ios::binary) << std::string(10000, 'a');
  ASSERT_TRUE(s.session.RunOperation(&device::RUV_USB_DEVICE::WriteLocalFileToPathOp, false, nullptr));
  ASSERT_GE(window.counters.size(), 2u);
  EXPECT_EQ(window.counters[1], "8192");
  EXPECT_EQ(window.values[1], 8192);
  EXPECT_EQ(window.progress->maximum(), 10000);
  EXPECT_FALSE(window.isVisible());

  // A failed transfer hides the window as well. Only the silent upload meets the short
  // time-out: it is the one command, and the instrument sent nothing for it.
  window.counters.clear();
  s.sim.SetFault(InstrumentSim::Fault::SilentCommand, device::USB_CMD_WRITE_FILE);
  s.sim.ClearTranscript();
  s.session.link.SetPortTimeout(250);
  EXPECT_FALSE(s.session.RunOperation(&device::RUV_USB_DEVICE::WriteLocalFileToPathOp, false, nullptr));
  EXPECT_TRUE(formstest::WaitFor([&] { return !s.sim.Commands().empty(); }));
  EXPECT_EQ(s.sim.Commands(), std::vector<std::uint32_t>{device::USB_CMD_WRITE_FILE});
  for (const auto& piece : s.sim.Transcript()) EXPECT_TRUE(piece.fromPc) << "an answer came";
  EXPECT_TRUE(window.counters.empty());
  EXPECT_FALSE(window.isVisible());
}

TEST(TRuvUSB_Time, SendsAndFetchesTheClock) {
  SimSession s;
  forms::TRuvUSB_Time window;
  window.SetSession(&s.session);
  window.date->setDate(QDate(2031, 2, 3));
  window.time->setTime(QTime(4, 5, 6, 700));
  window.transmit->click();
  const device::DEVICE_TIME set = s.sim.Clock();
  EXPECT_EQ(set.year, 2031u);
  EXPECT_EQ(set.month, 2u);
  EXPECT_EQ(set.day, 3u);
  EXPECT_EQ(set.hour, 4u);
  EXPECT_EQ(set.second, 6u);

  s.sim.SetClock({23, 59, 1, 29, 2, 2028});
  window.receive->click();
  EXPECT_EQ(window.date->date(), QDate(2028, 2, 29));
  EXPECT_EQ(window.time->time(), QTime(23, 59, 1));

  // A clock outside the calendar leaves the pickers as they are.
  s.sim.SetClock({24, 0, 0, 30, 2, 2028});
  window.receive->click();
  EXPECT_EQ(window.received.hour, 24u);
  EXPECT_EQ(window.date->date(), QDate(2028, 2, 29));
  EXPECT_TRUE(s.messages.empty());

  // No instrument: the session's message, the pickers kept.
  s.session.portName = "/dev/kl-no-such-port";
  window.receive->click();
  EXPECT_EQ(s.messages, (std::vector<std::string>{"Нет связи с прибором по USB!"}));
  EXPECT_EQ(window.time->time(), QTime(23, 59, 1));
}

TEST(TRuvUART_Conf, PositionsGiveTheSettings) {
  struct Case {
    int speed, bits, parity, stop;
    std::uint32_t baud, byteSize, parityCode, stopCode;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 110, 5, 2, 0},      {7, 1, 1, 1, 14400, 6, 1, 1},
      {14, 2, 2, 2, 921600, 7, 0, 2},  {11, 3, 3, 0, 115200, 8, 3, 0},
      {-1, -1, 4, -1, 115200, 8, 4, 0}, {15, 4, 5, 3, 115200, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const forms::PortChoice p = forms::PortChoiceOf(c.speed, c.bits, c.parity, c.stop);
    EXPECT_EQ(device::BaudOfCode(p.baudCode), c.baud);
    EXPECT_EQ(p.byteSize, c.byteSize);
    EXPECT_EQ(p.parity, c.parityCode);
    EXPECT_EQ(p.stopBits, c.stopCode);
  }
}

TEST(TRuvUART_Conf, SettingsFiles) {
  TempDir dir;
  std::ofstream(dir.File("bad.cfg")) << "ttyUSB0\n3\n99\nx\n";
  auto read = forms::ReadPortSettings(dir.File("bad.cfg"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->portName, "ttyUSB0");
  EXPECT_EQ(read->speed, 3);
  EXPECT_EQ(read->bits, -1);  // out of the list
  EXPECT_EQ(read->parity, -1);  // unreadable
  EXPECT_EQ(read->stopBits, -1);
  EXPECT_FALSE(forms::ReadPortSettings(dir.File("none.cfg")));

  std::ofstream(dir.File("long.cfg")) << std::string(500, 'x');
  ASSERT_TRUE(forms::WritePortSettings(dir.File("long.cfg"), {"COMX", 11, 3, 2, 0}));
  std::ifstream in(dir.File("long.cfg"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "COMX\r\n11\r\n3\r\n2\r\n0\r\n");
}


TEST(TRuvUART_Conf, DialogListsSavesLoadsAndClears) {
  formstest::ScopedPrompts prompts;
  TempDir dir;
  std::filesystem::create_directories(dir.File("sub.dir"));
  std::ofstream(dir.File("Tables.cfg")) << "x";
  forms::TRuvUART_Conf dialog;
  EXPECT_EQ(dialog.Port().timeout, 1000u);
  EXPECT_EQ(dialog.Port().baudRate, 115200u);
  const std::string folder = dir.Path();
  dialog.SetCurrentFolder(folder);
  dialog.FillConfigList();
  auto items = [&] {
    std::vector<std::string> v;
    for (int i = 0; i < dialog.config_list->count(); ++i)
      v.push_back(dialog.config_list->item(i)->text().toStdString());
    return v;
  };
  EXPECT_EQ(items(), (std::vector<std::string>{"Tables.cfg", "\\..", "\\sub.dir"}));

  // Save: the choices go to the port and the file; the list shows the new file.
  TestPty pty;
  dialog.port_name->setEditText(QString::fromStdString(pty.path));
  dialog.port_speed->setCurrentIndex(7);
  dialog.port_bit->setCurrentIndex(2);
  dialog.port_parity->setCurrentIndex(3);
  dialog.port_stop_bits->setCurrentIndex(1);
  EXPECT_TRUE(dialog.save_btn->isEnabled());
  prompts->fileChoice = gui::FileChoice{dir.File("mine.cfg"), 1};
  dialog.save_btn->click();
  EXPECT_FALSE(dialog.save_btn->isEnabled());
  EXPECT_EQ(dialog.Port().baudRate, 14400u);
  EXPECT_EQ(dialog.Port().parity, 3u);
  EXPECT_EQ(dialog.Port().byteSize, 7u);
  EXPECT_EQ(items(), (std::vector<std::string>{"Tables.cfg", "\\..", "\\sub.dir", "mine.cfg"}));

  // Load by a double click on the file.
  dialog.port_speed->setCurrentIndex(-1);
  dialog.port_name->setEditText("other");
  dialog.config_list->setCurrentRow(3);
  dialog.config_listDblClick();
  EXPECT_EQ(dialog.port_name->currentText().toStdString(), pty.path);
  EXPECT_EQ(dialog.port_speed->currentIndex(), 7);
  EXPECT_EQ(dialog.port_stop_bits->currentIndex(), 1);
  EXPECT_FALSE(dialog.load_btn->isEnabled());

  // Folders: into one with a dot in its name, and back up with "\..".
  dialog.config_list->setCurrentRow(2);
  dialog.config_listDblClick();
  EXPECT_EQ(dialog.CurrentFolder(), folder + "sub.dir/");
  EXPECT_EQ(items(), (std::vector<std::string>{"\\.."}));
  dialog.config_list->setCurrentRow(0);
  dialog.config_listDblClick();
  EXPECT_EQ(dialog.CurrentFolder(), folder);

  // Typing into a list of choices clears it; the arrow keys do not.
  QKeyEvent typed(QEvent::KeyRelease, Qt::Key_5, Qt::NoModifier, "5");
  QCoreApplication::sendEvent(dialog.port_bit->lineEdit(), &typed);
  EXPECT_EQ(dialog.port_bit->currentIndex(), -1);
  EXPECT_TRUE(dialog.port_bit->currentText().isEmpty());
  dialog.port_parity->setCurrentIndex(1);
  QKeyEvent arrow(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog.port_parity, &arrow);
  EXPECT_EQ(dialog.port_parity->currentIndex(), 1);

  // A port that does not open: nothing saved, the dialog still closes on apply.
  dialog.port_name->setEditText("kl-no-such-port");
  prompts->fileChoice = gui::FileChoice{dir.File("never.cfg"), 1};
  dialog.save_btn->click();
  EXPECT_FALSE(std::filesystem::exists(dir.File("never.cfg")));
  dialog.load_btn->click();
  EXPECT_TRUE(dialog.load_btn->isEnabled());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The device session's message box: a caption is the title of the box, the text alone
// its content; without one the box is the program's.
TEST(ShowMessageText, TheCaptionIsTheTitleOfTheBox) {
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();
  device::ShowMessageText("Файл не является пакетом обновления!", "Обновление");
  device::ShowMessageText("Нет связи");
  ASSERT_EQ(prompts->boxes.size(), 2u);
  EXPECT_EQ(prompts->boxes[0].caption, "Обновление");
  EXPECT_EQ(prompts->boxes[0].text, "Файл не является пакетом обновления!");
  EXPECT_EQ(prompts->boxes[1].caption, "KorvanLodex");
  EXPECT_EQ(prompts->boxes[1].text, "Нет связи");
  platform::SetMessageHandler(nullptr);
  platform::SetCaptionedMessageHandler(nullptr);
}

}  // namespace
