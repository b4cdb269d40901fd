#pragma once
// The port-settings dialog: port name, speed, data bits, parity and stop bits applied to a
// plain serial port, and named sets of them kept as small "*.cfg" files.
#include <QDialog>
#include <string>

#include "device/transport/SERIAL_PORT.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace forms {

// What the list positions (-1: no choice) give the port.
struct PortChoice {
  int baudCode = -1;        // SetBaudCode's code: the speed list's position
  std::uint32_t byteSize = 8;
  std::uint32_t parity = 0;
  std::uint32_t stopBits = 0;
};
PortChoice PortChoiceOf(int speed, int bits, int parity, int stopBits);

// The five lines of a port-settings file.
struct PortSettingsFile {
  std::string portName;
  int speed = -1, bits = -1, parity = -1, stopBits = -1;
};
// A missing or unreadable value is no choice (-1); so is a position outside its list.
std::optional<PortSettingsFile> ReadPortSettings(const std::string& path);
bool WritePortSettings(const std::string& path, const PortSettingsFile& settings);

// Replaces a list box's items with the files matching the mask; a mask matching nothing
// leaves it as it was.
void ListFilesToListBox(QListWidget& list, const std::string& mask);

class TRuvUART_Conf : public QDialog {
  Q_OBJECT
 public:
  explicit TRuvUART_Conf(QWidget* parent = nullptr);

  void OnCreate();
  void FillConfigList();
  void LoadPortSettings(const std::string& path);
  bool SavePortSettings(const std::string& path);
  bool ApplyPortSettings();
  void config_listDblClick();
  void change_param();
  void save_btnClick();
  void load_btnClick();

  const std::string& CurrentFolder() const { return folder_; }
  void SetCurrentFolder(const std::string& folder) { folder_ = folder; }
  device::SERIAL_PORT& Port() { return port_; }

  QLabel* LabelConf;
  QListWidget* config_list;
  QLabel* LabelPortName;
  QComboBox* port_name;
  QLabel* LabelSpeed;
  QComboBox* port_speed;
  QLabel* LabelBitCount;
  QComboBox* port_bit;
  QLabel* LabelOdd;
  QComboBox* port_parity;
  QLabel* LabelBitStop;
  QComboBox* port_stop_bits;
  QLabel* LabelStream;
  QComboBox* port_stream_manage;
  QPushButton* save_btn;
  QPushButton* load_btn;

 protected:
  // port_speedKeyUp: the lists of choices take no typing.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string folder_;  // ends with "/"
  device::SERIAL_PORT port_;
};

}  // namespace forms
