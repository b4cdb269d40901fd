#pragma once
// The import window's work apart from its widgets: finding the instrument on the COM link
// or the bulk link and telling who it is, the operator login that instruments of device
// type 9 ask, the record kinds and files the instrument offers, the write list of stored
// records, and the runs of the window's pages with their progress, stop and duration.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/com/ComTypes.h"
#include "import/DeviceFiles.h"
#include "import/ImportSession.h"
#include "records/link/LinkHooks.h"

namespace imports {

// Record kinds 0 to 10 are those of instrument file names.
constexpr int kDeviceKindCount = 11;

// The folder of the instrument's record files on the COM link.
inline constexpr const char* kDeviceDataFolder = "/tmp/data";

// The folder put before a file name on the bulk link, by the instrument's device id.
std::string BulkFolderOf(std::uint32_t deviceId);

// Whether the instrument page offers the kind (all of 0 to 10 but 1 and 7).
bool IsOfferedKind(int kind);

// The status bar's text after a run of the given length.
std::string DurationText(std::int64_t seconds);

// A stored record queued for writing to an instrument.
struct TFileToDevice {
  std::string FileName;     // its name on the instrument
  std::int32_t Number = 0;  // its "NUMBER" in the main window's current record table
};
using TWriteList = std::vector<TFileToDevice>;

// The operator login window's answer: the access level (-1 refused) and the chosen
// operator's position in the operator list (-1 none).
struct LoginAnswer {
  int level = -1;
  int position = -1;
};

// What the window's logic asks of the program around it. Empty functions take the
// defaults named.
struct ReadDataServices {
  // The ports to try (default: device::ListComPorts).
  std::function<void(std::vector<std::string>& ports)> ListPorts;
  // The plain waits of the window (default: a sleep of the calling thread).
  std::function<void(int ms)> Wait;
  // The operator login over the operator list (mode 0); none: the login is refused.
  std::function<LoginAnswer()> OperatorLogin;
  // The operator at a position of the operator list; "" when there is none.
  std::function<std::string(int position)> OperatorName;
  // A refused login ends the program: its message is shown and the main window closed.
  std::function<void()> LoginRefused;
  // The database the runs store into: the records of a run share one transaction and its
  // prepared statements, as a file import's do. None: each record commits by itself.
  records::DatabaseConnection* Database = nullptr;
};

// The outcome of a refresh of an instrument page.
struct SearchOutcome {
  bool found = false;       // an instrument answered: the upgrade button is enabled
  bool endProgram = false;  // the operator login was refused: the window closes at once
  std::optional<std::string> label;  // the new text of LabelDir; none: it keeps its text
};

// The progress of one run of the window (a fresh window per run): head, counter caption
// and window caption, the number of items.
struct RunTexts {
  const char* headKey;
  const char* head;
  const char* counterKey;
  const char* counter;
  const char* captionKey;
  const char* caption;
};
extern const RunTexts kReadDbRun;
extern const RunTexts kReadDeviceRun;
extern const RunTexts kWriteDeviceRun;

class ReadDataLogic {
 public:
  ReadDataLogic(DeviceRecordFiles& files, DeviceLinkState& link, ImportSessionState& state,
                records::ViewerLinkHooks hooks = {}, ReadDataServices services = {},
                ImportProgressFactory createProgress = {});

  DeviceRecordFiles& Files() { return files_; }

  // The bare names the instrument listed, in listing order.
  std::vector<std::string> DeviceFileList;
  // The display names of the kinds offered, each once, in order of first appearance.
  std::vector<std::string> OfferedKinds;

  // Refresh of the instrument page: the first answering COM port, else the bulk link;
  // the identity, the login of device type 9, the listing and the kinds offered.
  SearchOutcome SearchInstrument();
  // Refresh of the to-the-instrument page: the first answering COM port becomes the
  // target of the writes, and the link the COM link (no bulk-link identity stays).
  // kindText: the main window's current kind.
  SearchOutcome ConnectInstrument(const std::string& kindText);

  // The bulk link afresh; true when a device was opened.
  bool OpenBulkDevice();
  // The record file names of the bulk-link instrument, bare.
  void ListBulkFiles(std::vector<std::string>& list);
  // "info.dat" of an instrument of device type 7 into the block; 0 or a negative
  // bulk-link result. A file that is not exactly one block is refused.
  int ReadBulkInfo(device::DEVICE_INFO& info);

  // The kind filter: OfferedKinds := the kinds of the device file list that the page
  // offers, each once, in order of first appearance.
  void OfferKinds();
  // The display names of the listed record files of the kinds named, sorted, without "0".
  std::vector<std::string> FilesOfKinds(const std::vector<std::string>& kindNames) const;
  // The path of a listed file on the link in use, from its display name.
  std::string DevicePath(const std::string& displayName) const;

  // The instrument run over the display names, in order.
  void ImportDeviceFiles(const std::vector<std::string>& displayNames);
  // The write run: each selected line of the write list under its own file name. read:
  // the "DATA" bytes of a stored record (empty: none).
  using RecordReader = std::function<std::vector<std::uint8_t>(std::int32_t number)>;
  void WriteDeviceFiles(const TWriteList& list, const std::vector<bool>& selected,
                        const RecordReader& read);
  // The viewing of the selected lines of the write list, each in a window of its own.
  void ViewWriteEntries(const TWriteList& list, const std::vector<bool>& selected,
                        const RecordReader& read);
  // The instrument's screen shot, shown in a viewer window and not stored.
  void ScreenShot();
  // The other-database run over count marked rows: send(i) sends the i-th, then the wait.
  // The duplicate answers hold for all its rows and end with it; a Cancel ends it.
  void ImportRows(int count, const std::function<void(int index)>& send);

 private:
  // The first answering COM port becomes the connection's; false when none answered.
  bool ProbePorts();
  // An answering COM port is the link: the bulk-link flag, id and NR240 number go.
  void UseComLink();
  bool ReadComIdentity(std::string& label);
  SearchOutcome BulkSearch();
  void Wait(int ms) const;
  // A run's progress window; null when there is none.
  std::unique_ptr<ImportProgress> StartRun(const RunTexts& texts, int count);

  DeviceRecordFiles& files_;
  DeviceLinkState& link_;
  ImportSessionState& state_;
  records::ViewerLinkHooks hooks_;
  ReadDataServices services_;
  ImportProgressFactory createProgress_;
  std::array<bool, kDeviceKindCount> seen_{};
  std::vector<std::string> deniedPorts_;  // ports that could not be opened for lack of rights
};

}  // namespace imports
