// The import window's search, listings and runs.
#include "import/ReadData.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "config/RecordKinds.h"
#include "device/bulk/BulkLink.h"
#include "device/com/ComPorts.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "platform/Prompt.h"
#include "records/Database.h"

namespace imports {
namespace {

// A listing longer than this is taken as a link that repeats itself.
constexpr int kMostBulkEntries = 100000;

std::string NoConnectText() {
  return GetLanguageText("TextFormReadDataNoConnect",
                         "Не удалось обнаружить прибор.\nПроверьте что прибор включен и "
                         "подсоединен к ПК");
}

// The two bulk-link ids that BulkSearch labels with device type name 7. Both are listed from
// "NR:/USERDATA/" and read their identity from info.dat.
bool IsType7Id(std::uint32_t id) {
  return id == device::BULK_ID_TYPE7_A || id == device::BULK_ID_TYPE7_B;
}

// Drops at most one trailing slash before a folder goes to bulk_find_first: "NR:/USERDATA/"
// becomes "NR:/USERDATA", and "NR:/" becomes "NR:".
std::string StripOneSlash(std::string folder) {
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

// Three language keys, each with its default text, for a run's progress window. StartRun looks
// each one up through GetLanguageText.
const RunTexts kReadDbRun = {
    "TextFormReadDataReadDb",     "Проводится загрузка данных из списка файлов",
    "TextFormReadDataCountIn",    "Принято",
    "TextFormReadDataReadFromDb", "Чтение данных из базы данных"};
const RunTexts kReadDeviceRun = {
    "TextFormReadDataReadDevice",     "Проводится загрузка данных из прибора",
    "TextFormReadDataCountIn",        "Принято",
    "TextFormReadDataReadFromDevice", "Чтение данных из прибора"};
const RunTexts kWriteDeviceRun = {
    "TextFormReadDataWriteDevice",   "Проводится загрузка данных в прибор",
    "TextFormReadDataCountOut",      "Передано",
    "TextFormReadDataWriteToDevice", "Запись данных в прибор"};

// Type-7 ids are tested before NR240 ones. Any id that is neither, including 0, gets the NR58
// reports folder.
std::string BulkFolderOf(std::uint32_t deviceId) {
  if (IsType7Id(deviceId)) return "NR:/USERDATA/";
  if (IsNR240Id(deviceId)) return "NR:/";
  return "NR58:/REPORTS/";
}

// Kinds 1 and 7 are never offered, nor any kind outside 0 to kDeviceKindCount-1. OfferKinds relies
// on that range to index seen_.
bool IsOfferedKind(int kind) { return kind >= 0 && kind < kDeviceKindCount && kind != 1 && kind != 7; }

// A negative count is shown as 0. For example, 3725 gives "01:02:05", and hours are not wrapped,
// so 90000 gives "25:00:00".
std::string DurationText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return GetLanguageText("TextFormReadDataDuration", "Продолжительность") + " - " + clock;
}

ReadDataLogic::ReadDataLogic(DeviceRecordFiles& files, DeviceLinkState& link,
                             ImportSessionState& state, records::ViewerLinkHooks hooks,
                             ReadDataServices services, ImportProgressFactory createProgress)
    : files_(files),
      link_(link),
      state_(state),
      hooks_(std::move(hooks)),
      services_(std::move(services)),
      createProgress_(std::move(createProgress)) {}

// An installed Wait service takes the place of the sleep; without one the calling thread blocks
// for ms milliseconds.
void ReadDataLogic::Wait(int ms) const {
  if (services_.Wait)
    services_.Wait(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Probes the listed ports in order and stops at the first that answers. deniedPorts_ is cleared
// first, so it holds only this search's ports the process may not open for reading and writing.
// Without a connection object nothing is probed and false is returned.
bool ReadDataLogic::ProbePorts() {
  std::vector<std::string> ports;
  if (services_.ListPorts)
    services_.ListPorts(ports);
  else
    device::ListComPorts(ports);
  deniedPorts_.clear();
  device::RUV_USB_DEVICE* connection = link_.DeviceConnection;
  if (!connection) return false;
  for (const std::string& port : ports) {
    if (connection->ProbePort(port)) return true;
    // Only EACCES is recorded: a port that is missing or fails for another reason is passed over
    // silently.
    if (::access(port.c_str(), R_OK | W_OK) != 0 && errno == EACCES) deniedPorts_.push_back(port);
  }
  return false;
}

void ReadDataLogic::UseComLink() {
  // The COM instrument is no bulk-link one: its names and packages follow its own rules,
  // whatever bulk-link instrument was reached before.
  link_.BulkLinkInUse = false;
  link_.DeviceId = 0;
  link_.DeviceNumber = 0;
}

// Called only after ProbePorts succeeded, so the connection exists. The configuration is read
// first because the device info is taken from it. For example, type name, three spaces, then
// "1234". On false the label is left as it was.
bool ReadDataLogic::ReadComIdentity(std::string& label) {
  device::RUV_USB_DEVICE& connection = *link_.DeviceConnection;
  if (!connection.ReadDeviceConfig()) return false;
  const device::DEVICE_INFO& info = *connection.GetDeviceInfo();
  label = DeviceTypeName(static_cast<int>(info.DeviceType())) + "   " +
          std::to_string(info.DeviceNumber());
  return true;
}

// COM ports are tried first; the bulk link only when none answers. The offered kinds and the file
// list are cleared at the start, so a failed search leaves both empty.
SearchOutcome ReadDataLogic::SearchInstrument() {
  SearchOutcome out;
  OfferedKinds.clear();
  DeviceFileList.clear();
  if (ProbePorts()) {
    UseComLink();
    out.found = true;
    std::string label;
    if (ReadComIdentity(label)) {
      out.label = label;
      // The operator login is asked only when the identity was read. A COM instrument of device
      // type 9 needs a login level from 0 to 2; any other level ends the search with endProgram
      // set and no file list.
      if (link_.DeviceConnection->GetDeviceInfo()->DeviceType() == 9) {
        const LoginAnswer login = services_.OperatorLogin ? services_.OperatorLogin() : LoginAnswer{};
        if (login.level < 0 || login.level > 2) {
          if (services_.LoginRefused) services_.LoginRefused();
          out.endProgram = true;
          return out;
        }
        std::string name =
            services_.OperatorName ? services_.OperatorName(login.position) : std::string();
        // A negative position or an empty name shows the "not determined" text as the operator.
        if (login.position < 0 || name.empty())
          name = GetLanguageText("TextFormReadDataNoOper", "не определен");
        platform::ShowMessage(GetLanguageText("TextFormReadDataOper", "Оператор") + " - " + name);
      }
    }
    device::RUV_USB_DEVICE& connection = *link_.DeviceConnection;
    // When the listing fails, the entries the connection already holds are used in its place.
    const device::USB_DIR_LISTING* listing = connection.ListDeviceDirectory(kDeviceDataFolder);
    // A failed listing leaves what the connection holds.
    for (const device::USB_DIR_ENTRY& entry : listing ? *listing : connection.listing)
      DeviceFileList.push_back(entry.name);
  } else {
    out = BulkSearch();
    // Denied ports are logged only when the bulk link failed too, since they may be why no COM
    // instrument answered.
    if (!out.found && !deniedPorts_.empty())
      for (const std::string& port : deniedPorts_)
        hooks_.Log(GetLanguageText("TextFormReadDataPortDenied",
                                   "Нет прав на открытие порта") +
                   " - " + port);
  }
  // Runs on every path that reaches it, so the offered kinds always match the file list just
  // built.
  OfferKinds();
  return out;
}

// BulkLinkInUse is set as soon as the link opens, before the id is read. Either failure shows the
// no-connect message and returns not found.
SearchOutcome ReadDataLogic::BulkSearch() {
  SearchOutcome out;
  if (!OpenBulkDevice()) {
    platform::ShowMessage(NoConnectText());
    return out;
  }
  link_.BulkLinkInUse = true;
  link_.DeviceNumber = 0;
  std::uint32_t id = 0;
  if (device::bulk_get_device_id(&id) != device::BULK_OK) {
    link_.DeviceId = 0;
    platform::ShowMessage(NoConnectText());
    return out;
  }
  link_.DeviceId = id;
  out.found = true;
  if (IsType7Id(id)) {
    device::DEVICE_INFO* info =
        link_.DeviceConnection ? link_.DeviceConnection->GetDeviceInfo() : nullptr;
    device::DEVICE_INFO read;
    const bool ok = ReadBulkInfo(read) == device::BULK_OK;
    // The connection's device info is overwritten only when info.dat was read and a connection
    // object exists.
    if (ok && info) *info = read;
    out.label = DeviceTypeName(7) + "  " + (ok ? std::to_string(read.DeviceNumber()) : "????");
  } else {
    const bool nr240 = IsNR240Id(id);
    std::uint32_t serial = 0;
    const bool ok = device::bulk_get_serial(&serial) == device::BULK_OK;
    if (nr240) link_.DeviceNumber = ok ? serial : 0;
    // NR240 instruments take type name 8, any other non-type-7 id takes 6.
    out.label =
        DeviceTypeName(nr240 ? 8 : 6) + "   " + (ok ? std::to_string(serial) : "????");
  }
  ListBulkFiles(DeviceFileList);
  for (const std::string& name : DeviceFileList) hooks_.Log(name);
  return out;
}

// Used before writing to an instrument: only COM ports are probed and the bulk link is never
// tried. When the configuration cannot be read, the result is still found, with an empty label and
// no login asked.
SearchOutcome ReadDataLogic::ConnectInstrument(const std::string& kindText) {
  SearchOutcome out;
  DeviceFileList.clear();
  if (!ProbePorts()) {
    platform::ShowMessage(NoConnectText());
    return out;
  }
  out.found = true;
  UseComLink();
  device::RUV_USB_DEVICE& connection = *link_.DeviceConnection;
  if (connection.ReadDeviceConfig()) {
    const device::DEVICE_INFO& info = *connection.GetDeviceInfo();
    out.label = kindText + "  -> в " + DeviceTypeName(static_cast<int>(info.DeviceType())) +
                "  " + std::to_string(info.DeviceNumber());
    // Writing to an instrument of device type 9 needs its operator as much as reading.
    if (info.DeviceType() == 9) {
      const LoginAnswer login =
          services_.OperatorLogin ? services_.OperatorLogin() : LoginAnswer{};
      if (login.level < 0 || login.level > 2) {
        if (services_.LoginRefused) services_.LoginRefused();
        out.endProgram = true;
        return out;
      }
    }
  }
  // The listing makes the data folder the writes' current folder.
  connection.ListDeviceDirectory(kDeviceDataFolder);
  return out;
}

// When bulk_is_open returns 0 the link is closed first, so the open always starts from a closed
// link. The result is logged either way.
bool ReadDataLogic::OpenBulkDevice() {
  if (device::bulk_is_open() == 0) device::bulk_close();
  const bool ok = device::bulk_open() == device::BULK_OK;
  hooks_.Log(ok ? "USB Open, Ok" : "USB Open, Error");
  return ok;
}

// Names are stored without their folder, so a name present in both NR240 folders appears twice. A
// folder whose search fails is skipped, not treated as an error.
void ReadDataLogic::ListBulkFiles(std::vector<std::string>& list) {
  list.clear();
  std::vector<std::string> folders;
  if (IsType7Id(link_.DeviceId))
    folders = {"NR:/USERDATA/"};
  else if (IsNR240Id(link_.DeviceId))
    folders = {"NR:/PROTOCOLS/", "NR:/REPORTS/"};
  else
    folders = {"NR58:/REPORTS/"};
  for (const std::string& folder : folders) {
    device::BULK_DIR_ENTRY entry;
    if (device::bulk_find_first(StripOneSlash(folder).c_str(), &entry) != device::BULK_OK)
      continue;
    int entries = 0;
    do {
      const std::string name = device::BulkEntryName(entry);
      if (name != "." && name != "..") list.push_back(name);
    } while (++entries < kMostBulkEntries && device::bulk_find_next(&entry) == device::BULK_OK);
  }
}

// Only type-7 instruments have info.dat. Other ids, a failed root search or a missing file give
// BULK_ERR_DEVICE, and info is changed only on a successful read.
int ReadDataLogic::ReadBulkInfo(device::DEVICE_INFO& info) {
  if (!IsType7Id(link_.DeviceId)) return device::BULK_ERR_DEVICE;
  device::BULK_DIR_ENTRY entry;
  if (device::bulk_find_first(StripOneSlash("NR:/").c_str(), &entry) != device::BULK_OK)
    return device::BULK_ERR_DEVICE;
  int entries = 0;
  do {
    // In a do-while, continue jumps to the condition, so skipped entries still advance the count
    // and the search.
    if (device::BulkEntryName(entry) != "info.dat") continue;
    // The block holds 16 bytes: a longer file is refused by the read, nothing stored.
    unsigned char block[device::kDeviceInfoSize] = {};
    const int result = device::bulk_read_file("info.dat", block, sizeof block);
    if (result == device::BULK_OK) info = device::UnpackDeviceInfo(block);
    return result;
  } while (++entries < kMostBulkEntries && device::bulk_find_next(&entry) == device::BULK_OK);
  return device::BULK_ERR_DEVICE;
}

// seen_ makes each kind offered once, in the order of its first listed file. A display name of "0"
// marks a file that is not listed, and it offers nothing.
void ReadDataLogic::OfferKinds() {
  seen_.fill(false);
  OfferedKinds.clear();
  for (const std::string& name : DeviceFileList) {
    // A kind is offered for the files that would be listed under it.
    if (files_.ListedDisplayName(name) == "0") continue;
    const int kind = files_.DeviceFileKind(name);
    if (!IsOfferedKind(kind) || seen_[static_cast<std::size_t>(kind)]) continue;
    seen_[static_cast<std::size_t>(kind)] = true;
    OfferedKinds.push_back(RecordKindName(kind));
  }
}

// Unknown kind names are skipped. The names of all chosen kinds are merged and then sorted
// together, so they are not grouped by kind; a kind named twice lists its files twice.
std::vector<std::string> ReadDataLogic::FilesOfKinds(
    const std::vector<std::string>& kindNames) const {
  std::vector<std::string> shown;
  for (const std::string& kindName : kindNames) {
    const int kind = RecordKindIndex(kindName);
    if (kind < 0) continue;
    for (const std::string& name : DeviceFileList) {
      if (files_.DeviceFileKind(name) != kind) continue;
      const std::string display = files_.ListedDisplayName(name);
      if (display != "0") shown.push_back(display);
    }
  }
  std::sort(shown.begin(), shown.end());
  return shown;
}

// Over the bulk link the instrument's folder is prefixed; over COM the bare name is used, relative
// to the data folder that the listing made current.
std::string ReadDataLogic::DevicePath(const std::string& displayName) const {
  const std::string name = files_.DeviceFileName(displayName);
  return link_.BulkLinkInUse ? BulkFolderOf(link_.DeviceId) + name : name;
}

// ImportGoOn is set whether or not a window was made. A run without one stops only at its end, or
// by the duplicate question's Cancel where the run checks it.
std::unique_ptr<ImportProgress> ReadDataLogic::StartRun(const RunTexts& texts, int count) {
  std::unique_ptr<ImportProgress> progress;
  if (createProgress_) progress = createProgress_();
  if (progress)
    progress->StartCounted(GetLanguageText(texts.captionKey, texts.caption),
                           GetLanguageText(texts.headKey, texts.head),
                           GetLanguageText(texts.counterKey, texts.counter), count);
  state_.ImportGoOn = true;
  return progress;
}

void ReadDataLogic::ImportDeviceFiles(const std::vector<std::string>& displayNames) {
  if (displayNames.empty()) return;
  const std::unique_ptr<ImportProgress> progress =
      StartRun(kReadDeviceRun, static_cast<int>(displayNames.size()));
  const std::size_t count = displayNames.size();
  // A connection lost earlier is opened again once the server is back; each record is a
  // transaction of its own that sees what other workstations stored.
  if (services_.Database) services_.Database->Recover();
  records::DatabaseRun run(services_.Database);
  // A Cancel of the duplicate question ends the run: nothing later would be stored.
  for (std::size_t i = 0; i < count && state_.ImportGoOn && !state_.Answers.ImportCancelled;
       ++i) {
    // The answers see how many files follow the current one: for 3 files, 2, then 1, then 0. It is
    // set back to 0 after the loop, even after a Cancel.
    state_.Answers.ImportFilesLeft = static_cast<std::int32_t>(count - i - 1);
    files_.ImportDeviceFile(DevicePath(displayNames[i]), true);
    if (progress) progress->ItemDone();
  }
  state_.Answers.ImportFilesLeft = 0;
}

// The gauge counts the selected entries. Entries past the shorter of list and selected are
// ignored, and an entry whose read gives no bytes is skipped but still counted as done.
void ReadDataLogic::WriteDeviceFiles(const TWriteList& list, const std::vector<bool>& selected,
                                     const RecordReader& read) {
  const int count = static_cast<int>(std::count(selected.begin(), selected.end(), true));
  if (count == 0) return;
  const std::unique_ptr<ImportProgress> progress = StartRun(kWriteDeviceRun, count);
  for (std::size_t k = 0; k < list.size() && k < selected.size() && state_.ImportGoOn; ++k) {
    if (!selected[k]) continue;
    // Only ImportGoOn stops this run; the duplicate answers play no part in writing.
    const std::vector<std::uint8_t> data = read(list[k].Number);
    if (!data.empty())
      files_.WriteDeviceFile(list[k].FileName, data.data(),
                             static_cast<std::uint32_t>(data.size()));
    if (progress) progress->ItemDone();
  }
}

// Shows the selected records one after another, with no window and no Cancel. An empty record, or
// one larger than kLargestDeviceFile, is skipped.
void ReadDataLogic::ViewWriteEntries(const TWriteList& list, const std::vector<bool>& selected,
                                     const RecordReader& read) {
  for (std::size_t k = 0; k < list.size() && k < selected.size(); ++k) {
    if (!selected[k]) continue;
    const std::vector<std::uint8_t> data = read(list[k].Number);
    if (!data.empty() && data.size() <= kLargestDeviceFile)
      files_.ViewRecordBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  }
}

void ReadDataLogic::ScreenShot() {
  const std::string noVideo = GetLanguageText("TextFormReadDataNoVideo", "Не удалось получить видеокадр");
  std::vector<std::uint8_t> frame;
  // Sizes the frame buffer; when memory runs out it shows the no-memory message itself, so callers
  // just return.
  auto take = [&](std::uint32_t size) {
    try {
      frame.resize(size);
      return true;
    } catch (const std::bad_alloc&) {
      platform::ShowMessage(
          GetLanguageText("MessageNoMemory", "Не хватает свободной памяти для буффера"));
      return false;
    }
  };
  if (link_.BulkLinkInUse) {
    char name[256] = {};
    std::uint32_t size = 0;
    // Over the bulk link the frame is a file on the instrument. A missing name, unknown or zero
    // size, or a size above kLargestDeviceFile all give the same no-video message.
    if (device::bulk_get_screenshot_name(name) != device::BULK_OK || name[0] == '\0' ||
        device::bulk_get_file_size(name, &size) != device::BULK_OK || size == 0 ||
        size > kLargestDeviceFile)
      return platform::ShowMessage(noVideo);
    if (!take(size)) return;
    if (device::bulk_read_file(name, frame.data(), size) != device::BULK_OK)
      return platform::ShowMessage(noVideo);
    files_.ViewVideoFrame(frame.data(), static_cast<std::int32_t>(size));
    return;
  }
  device::RUV_USB_DEVICE* connection = link_.DeviceConnection;
  std::uint32_t size = 0;
  if (!connection || !connection->GetFrameSize(size))
    return platform::ShowMessage(GetLanguageText("TextFormReadDataNoVideoLen",
                                                 "Не удалось определить длину видеокадра"));
  // Over COM, a size that was read but is 0 or above kMaxFrameSize gives the no-video message, not
  // the length message.
  if (size == 0 || size > device::kMaxFrameSize) return platform::ShowMessage(noVideo);
  if (!take(size)) return;
  if (!connection->ReadFrame(frame.data(), frame.size(), size))
    return platform::ShowMessage(noVideo);
  files_.ViewScreenBuffer(frame.data(), static_cast<std::int32_t>(size));
}

// Sends rows 0 to count-1 through send, pausing one second after each, the last included: 5 rows
// take at least 5 seconds.
void ReadDataLogic::ImportRows(int count, const std::function<void(int index)>& send) {
  if (count <= 0) return;
  const std::unique_ptr<ImportProgress> progress = StartRun(kReadDbRun, count);
  if (services_.Database) services_.Database->Recover();
  records::DatabaseRun run(services_.Database);
  // The operator's answers hold for all the rows of the transfer, as for a run of files,
  // and end with it; a Cancel of the duplicate question ends it.
  struct Transfer {
    records::DuplicateAnswers& answers;
    explicit Transfer(records::DuplicateAnswers& a) : answers(a) { answers.TransferGoing = true; }
    ~Transfer() { answers.Reset(); }
  } transfer(state_.Answers);
  for (int i = 0; i < count && state_.ImportGoOn && !state_.Answers.ImportCancelled; ++i) {
    state_.Answers.ImportFilesLeft = count - i - 1;
    send(i);
    Wait(1000);
    if (progress) progress->ItemDone();
  }
}

}  // namespace imports
