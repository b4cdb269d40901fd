/*
 * A serial-port settings dialog whose widgets are built in code. It lists the "*.cfg" files and
 * subfolders of a current folder, loads a chosen file into the combo boxes, writes them back, and
 * applies them to its own serial port. The combo positions are what everything passes around:
 * files store positions, and PortChoiceOf turns them into port fields. Any edit enables Save and
 * Apply, while loading a file or saving disables them again. Paths are joined by plain
 * concatenation, so folder_ must keep its trailing "/".
 */
#include "forms/RuvUartConf.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <fstream>
#include <memory>
#include <sstream>

#include "device/com/ComPorts.h"
#include "gui/Application.h"
#include "gui/Prompts.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"

namespace forms {
namespace {

// Item counts of the speed, data-bit, parity and stop-bit combos built in the constructor; they
// must stay equal to those lists' lengths, or valid positions read from files get rejected.
constexpr int kSpeeds = 15, kBits = 4, kParities = 5, kStops = 3;

// Keeps a position inside 0..count-1 and maps anything else to -1 (no choice); for example,
// Position(15, 15) gives -1.
int Position(int value, int count) { return value >= 0 && value < count ? value : -1; }

// Every combo starts with no selection (index -1), so fields stay blank until a file is loaded or
// the user picks a value.
QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, int x, int y,
                     bool editable) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(editable);
  combo->addItems(items);
  combo->setCurrentIndex(-1);
  combo->setGeometry(x, y, 145, 21);
  return combo;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  label->move(x, y);
  return label;
}

}  // namespace

PortChoice PortChoiceOf(int speed, int bits, int parity, int stopBits) {
  // Indexed by the parity list's position, in the combo's order, and gives the port's parity code;
  // for example, position 0 gives 2.
  static const std::uint32_t kParityCodes[kParities] = {2, 1, 0, 3, 4};
  PortChoice c;
  c.baudCode = Position(speed, kSpeeds);
  // Positions 0..3 give 5..8 data bits, so position 3 gives 8; with no choice the port gets 8.
  // With no speed, baudCode stays -1.
  c.byteSize = Position(bits, kBits) < 0 ? 8 : static_cast<std::uint32_t>(5 + bits);
  c.parity = Position(parity, kParities) < 0 ? 0 : kParityCodes[parity];
  // The stop-bit position (0, 1 or 2) is passed on as the code itself, and 0 is used when there is
  // no choice.
  c.stopBits = Position(stopBits, kStops) < 0 ? 0 : static_cast<std::uint32_t>(stopBits);
  return c;
}

// The port name is the first whitespace-delimited token. Then up to four integers follow, in the
// order speed, bits, parity, stop bits.
std::optional<PortSettingsFile> ReadPortSettings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  PortSettingsFile s;
  in >> s.portName;
  const int counts[4] = {kSpeeds, kBits, kParities, kStops};
  int* fields[4] = {&s.speed, &s.bits, &s.parity, &s.stopBits};
  for (int i = 0; i < 4; ++i) {
    long value = -1;
    // The first value that cannot be parsed ends the read, so it and every later field stay -1.
    if (!(in >> value)) break;
    *fields[i] = value >= 0 && value < counts[i] ? static_cast<int>(value) : -1;
  }
  return s;
}

bool WritePortSettings(const std::string& path, const PortSettingsFile& s) {
  std::ostringstream out;
  // Five lines, each ending in CRLF, in the order ReadPortSettings expects. The result is whatever
  // the platform writer reports.
  out << s.portName << "\r\n"
      << s.speed << "\r\n"
      << s.bits << "\r\n"
      << s.parity << "\r\n"
      << s.stopBits << "\r\n";
  return platform::WriteFileAtomic(path, out.str());
}

void ListFilesToListBox(QListWidget& list, const std::string& mask) {
  const auto files = device::ListMatchingFiles(mask);
  if (!files) return;
  // The list is cleared only after the match succeeds, so a failed lookup keeps the old items.
  list.clear();
  for (const std::string& name : *files) list.addItem(QString::fromUtf8(name.c_str()));
}

TRuvUART_Conf::TRuvUART_Conf(QWidget* parent) : QDialog(parent) {
  setObjectName("RuvUART_Conf");
  setWindowTitle(QString::fromUtf8("Конфигурация com-порта"));
  setFixedSize(495, 261);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  LabelConf = MakeLabel(this, "LabelConf", "Конфигурации:", 8, 8);
  config_list = new QListWidget(this);
  config_list->setObjectName("config_list");
  config_list->setGeometry(8, 24, 161, 225);
  config_list->setSortingEnabled(true);
  LabelPortName = MakeLabel(this, "LabelPortName", "Порт:", 184, 8);
  port_name = MakeCombo(this, "port_name", {}, 336, 8, true);
  LabelSpeed = MakeLabel(this, "LabelSpeed", "Скорость порта:", 184, 40);
  port_speed = MakeCombo(this, "port_speed",
                         {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                          "38400", "57600", "115200", "230400", "460800", "921600"},
                         336, 40, true);
  LabelBitCount = MakeLabel(this, "LabelBitCount", "Биты данных:", 184, 72);
  port_bit = MakeCombo(this, "port_bit", {"5", "6", "7", "8"}, 336, 72, true);
  LabelOdd = MakeLabel(this, "LabelOdd", "Четность:", 184, 104);
  port_parity = MakeCombo(this, "port_parity",
                          {QString::fromUtf8("чет"), QString::fromUtf8("нечет"),
                           QString::fromUtf8("нет"), QString::fromUtf8("маркер(1)"),
                           QString::fromUtf8("пробел(0)")},
                          336, 104, true);
  LabelBitStop = MakeLabel(this, "LabelBitStop", "Стоповые биты:", 184, 136);
  port_stop_bits = MakeCombo(this, "port_stop_bits", {"1", "1.5", "2"}, 336, 136, true);
  LabelStream = MakeLabel(this, "LabelStream", "Управление потоком:", 184, 168);
  port_stream_manage = MakeCombo(
      this, "port_stream_manage",
      {"Xon/Xoff", QString::fromUtf8("аппаратное"), QString::fromUtf8("нет")}, 336, 168, true);
  // The flow-control row is built and wired like the others but hidden. Its value is neither saved
  // nor applied.
  LabelStream->hide();
  port_stream_manage->hide();
  save_btn = new QPushButton(QString::fromUtf8("Сохранить"), this);
  save_btn->setObjectName("save_btn");
  save_btn->setGeometry(184, 216, 145, 33);
  load_btn = new QPushButton(QString::fromUtf8("Применить"), this);
  load_btn->setObjectName("load_btn");
  load_btn->setGeometry(336, 216, 145, 33);

  // Programmatic changes fire these too, for example LoadPortSettings setting the combos. That is
  // why callers disable the buttons again after loading.
  for (QComboBox* combo : {port_name, port_speed, port_bit, port_parity, port_stop_bits,
                           port_stream_manage}) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { change_param(); });
    connect(combo, &QComboBox::editTextChanged, this, [this] { change_param(); });
  }
  // port_name and port_speed are left unfiltered, so they accept typed values. lineEdit() is only
  // non-null because MakeCombo made these combos editable; a non-editable combo here would be
  // dereferenced as null.
  for (QComboBox* combo : {port_bit, port_parity, port_stop_bits, port_stream_manage}) {
    combo->installEventFilter(this);
    combo->lineEdit()->installEventFilter(this);  // typed keys reach the edit field
  }
  connect(config_list, &QListWidget::itemDoubleClicked, this,
          [this] { gui::Guarded([this] { config_listDblClick(); }); });
  connect(save_btn, &QPushButton::clicked, this, [this] { gui::Guarded([this] { save_btnClick(); }); });
  connect(load_btn, &QPushButton::clicked, this, [this] { gui::Guarded([this] { load_btnClick(); }); });
  OnCreate();
}

void TRuvUART_Conf::OnCreate() {
  folder_ = platform::ProgramFolder();
  FillConfigList();
}

// Leaves the list as it was when the folder cannot be opened or readdir yields nothing. Otherwise
// it rebuilds the list: the "*.cfg" files, then each subfolder as "\name". The backslash is what
// config_listDblClick uses to tell folders from files.
void TRuvUART_Conf::FillConfigList() {
  struct Closer {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Closer> dir(opendir(folder_.c_str()));
  if (!dir) return;
  std::vector<std::string> folders;
  bool any = false;
  while (const dirent* e = readdir(dir.get())) {
    any = true;
    const std::string name = e->d_name;
    struct stat st {};
    // "." is skipped but ".." is kept, so the list offers a way up to the parent folder.
    if (name != "." && stat((folder_ + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      folders.push_back(name);
  }
  if (!any) return;
  // Clearing here as well matters when no "*.cfg" matches, because ListFilesToListBox would then
  // leave stale entries.
  config_list->clear();
  ListFilesToListBox(*config_list, folder_ + "*.cfg");
  for (const std::string& f : folders) config_list->addItem(QString::fromUtf8(("\\" + f).c_str()));
}

void TRuvUART_Conf::config_listDblClick() {
  QListWidgetItem* item = config_list->currentItem();
  if (!item) return;
  const std::string entry = item->text().toStdString();
  // A folder entry changes folder_ and refills the list; anything else is loaded as a settings
  // file.
  if (entry.find('\\') != std::string::npos) {
    if (entry == "\\..") {
      // Drops the trailing slash, then cuts after the last remaining one. For example, "/a/b/"
      // becomes "/a/b" and then "/a/". "/" stays "/".
      std::string parent = folder_.substr(0, folder_.size() - 1);
      const std::size_t slash = parent.rfind('/');
      folder_ = slash == std::string::npos ? "/" : parent.substr(0, slash + 1);
    } else {
      // Strips the leading backslash, so "\sub" makes folder_ + "sub/".
      folder_ += entry.substr(1) + "/";
    }
    FillConfigList();
    return;
  }
  LoadPortSettings(folder_ + entry);
  // Loading fired change_param through the combos; the buttons are disabled so they show the
  // fields match the file. This also happens when the file could not be read.
  save_btn->setEnabled(false);
  load_btn->setEnabled(false);
}

// An unreadable file leaves every field as it was. A -1 position clears that combo's selection.
void TRuvUART_Conf::LoadPortSettings(const std::string& path) {
  const auto settings = ReadPortSettings(path);
  if (!settings) return;
  port_name->setEditText(QString::fromUtf8(settings->portName.c_str()));
  port_speed->setCurrentIndex(settings->speed);
  port_bit->setCurrentIndex(settings->bits);
  port_parity->setCurrentIndex(settings->parity);
  port_stop_bits->setCurrentIndex(settings->stopBits);
}

// Stores list positions rather than texts for the four list combos, and the typed text for the
// port name.
bool TRuvUART_Conf::SavePortSettings(const std::string& path) {
  PortSettingsFile s;
  s.portName = port_name->currentText().toStdString();
  s.speed = port_speed->currentIndex();
  s.bits = port_bit->currentIndex();
  s.parity = port_parity->currentIndex();
  s.stopBits = port_stop_bits->currentIndex();
  return WritePortSettings(path, s);
}

bool TRuvUART_Conf::ApplyPortSettings() {
  // If the port cannot be opened, none of the settings are pushed.
  if (!port_.OpenSerialPort(port_name->currentText().toStdString())) return false;
  const PortChoice c = PortChoiceOf(port_speed->currentIndex(), port_bit->currentIndex(),
                                    port_parity->currentIndex(), port_stop_bits->currentIndex());
  port_.SetBaudCode(c.baudCode);
  port_.parity = c.parity;
  port_.byteSize = c.byteSize;
  port_.stopBits = c.stopBits;
  return port_.ApplyPortState();
}

void TRuvUART_Conf::change_param() {
  save_btn->setEnabled(true);
  load_btn->setEnabled(true);
}

void TRuvUART_Conf::save_btnClick() {
  gui::FileDialogRequest request;
  request.filter = "*.cfg|*.cfg";
  request.defaultExtension = "cfg";
  request.initialFolder = folder_;
  const auto choice = gui::CurrentPrompts().SaveFile(request);
  // Cancelling the dialog, or failing to apply the settings to the port, means nothing is written
  // and the buttons stay enabled. A configuration is therefore only saved if it applies.
  if (!choice || !ApplyPortSettings()) return;
  SavePortSettings(choice->path);
  FillConfigList();
  save_btn->setEnabled(false);
  load_btn->setEnabled(false);
}

// The dialog closes as Accepted whether or not applying succeeded; only success disables the Apply
// button first.
void TRuvUART_Conf::load_btnClick() {
  if (ApplyPortSettings()) load_btn->setEnabled(false);
  done(QDialog::Accepted);
}

// Watches each filtered combo and its line edit. The line edit's parent is the combo, which is how
// the combo is found. Any key released other than Up or Down clears the selection and text, which
// fires change_param. The event is still passed on to the base class.
bool TRuvUART_Conf::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (!combo && watched->parent()) combo = qobject_cast<QComboBox*>(watched->parent());
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (combo && key != Qt::Key_Up && key != Qt::Key_Down) {
      combo->setCurrentIndex(-1);
      combo->clearEditText();
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace forms
