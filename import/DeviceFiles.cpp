// The record files of a connected instrument on either link.
#include "import/DeviceFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "config/Language.h"
#include "config/RecordKinds.h"
#include "device/bulk/BulkLink.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "import/NR240Packages.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"

namespace imports {
namespace {

constexpr const char* kDigits = "0123456789";
// The stem of an NR240 record file may also hold underscores, as in "103ss_nnn.xml", the name that
// DeviceFileName builds for it.
constexpr const char* kNR240Chars = "0123456789_";
// UpgradeNR58Firmware appends the local file's name to this folder to form the instrument path.
constexpr const char* kFirmwareFolder = "NR58:/FIRMWARE/";

bool IsNR58Id(std::uint32_t id) {
  return id == device::BULK_ID_NR58_A || id == device::BULK_ID_NR58_B;
}

// A signed decimal number and nothing else.
bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // strtol skips leading white space itself, so a leading space or tab is refused here. Any
  // character left after the number refuses the whole text. The empty check above keeps "" from
  // passing as 0.
  if (*end != '\0' || text[0] == ' ' || text[0] == '\t') return false;
  out = static_cast<int>(v);
  return true;
}

// With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is kept: "C:/fw/a.bin"
// gives "a.bin", and "a.bin" stays "a.bin".
std::string FileNamePart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Deleter for std::unique_ptr. It skips a null handle, so a failed fopen needs no special case.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool IsNR240Id(std::uint32_t id) {
  return id == device::BULK_ID_NR240_A || id == device::BULK_ID_NR240_B;
}

DeviceRecordFiles::DeviceRecordFiles(records::ViewerCommands& commands, ImportSessionState& state,
                                     DeviceLinkState& link, records::ViewerLinkHooks hooks,
                                     ImportProgressFactory createProgress)
    : commands_(commands),
      state_(state),
      link_(link),
      hooks_(std::move(hooks)),
      createProgress_(std::move(createProgress)) {}

// Allows digits in the stem, plus underscores on an NR240. With no dot the stem is empty and
// passes, so a dotless name is judged only by its length and its leading character.
bool DeviceRecordFiles::IsDeviceRecordFileName(const std::string& name) const {
  const char* allowed = kDigits;
  const std::size_t dot = name.find('.');
  if (IsNR240Id(link_.DeviceId)) {
    allowed = kNR240Chars;
    // The first "." at position 9 or later (counted from 1), followed by ".xml" alone.
    if (name.size() < 9 || dot == std::string::npos || dot + 1 < 9) return false;
    if (name.compare(dot, std::string::npos, ".xml") != 0) return false;
  }
  // An NR58 record file name never holds a dot.
  if (IsNR58Id(link_.DeviceId) && dot != std::string::npos) return false;
  // A COM listing marks its folders with a leading "/": a folder is no record file.
  if (name.size() < 6 || name[0] == '/') return false;
  const std::string stem = dot == std::string::npos ? std::string() : name.substr(0, dot);
  return stem.find_first_not_of(allowed) == std::string::npos;
}

// The kind is the second and third characters. "105123" gives "05", which is 5, and
// "10312_045.xml" gives 3. The name checks above guarantee at least 6 characters, so both
// characters exist. A sign such as "-1" parses to a negative kind, which callers treat like a
// failure.
int DeviceRecordFiles::DeviceFileKind(const std::string& name) const {
  int kind = -1;
  if (!IsDeviceRecordFileName(name) || !ParseInt(name.substr(1, 2), kind)) return -1;
  return kind;
}

// "0" marks a name that is not shown. The three-character number follows the "1kk" prefix, or the
// 6-character "103ss_" prefix on an NR240. For example, "105123" gives RecordKindName(5) + " 123".
std::string DeviceRecordFiles::DeviceFileDisplayName(const std::string& name) const {
  const std::size_t start = IsNR240Id(link_.DeviceId) ? 6 : 3;
  if (!IsDeviceRecordFileName(name)) return "0";
  const int kind = DeviceFileKind(name);
  if (kind < 0 || RecordKindName(kind) == "0") return "0";
  return RecordKindName(kind) + " " + (start < name.size() ? name.substr(start, 3) : "");
}

// The inverse of DeviceFileDisplayName. The last four characters are a space and the
// three-character number, and everything before them must be a known kind name. "0" marks a kind
// with no file, and "" marks an NR240 whose number is not read yet.
std::string DeviceRecordFiles::DeviceFileName(const std::string& displayName) const {
  if (displayName.size() <= 4) return "0";
  const int kind = RecordKindIndex(displayName.substr(0, displayName.size() - 4));
  if (kind < 0) return "0";
  const std::string number = displayName.substr(displayName.size() - 3);
  if (IsNR240Id(link_.DeviceId)) {
    if (link_.DeviceNumber == 0) return "";
    char digits[16];
    // The device number is padded to nine digits and its last two are kept. 1234567 becomes
    // "001234567", then "67", so kind 3 with number "045" gives "PROTOCOLS/10367_045.xml".
    std::snprintf(digits, sizeof digits, "%09u", static_cast<unsigned>(link_.DeviceNumber));
    const std::string ss = std::string(digits).substr(std::string(digits).size() - 2);
    if (kind == 3) return "PROTOCOLS/103" + ss + "_" + number + ".xml";
    if (kind == 4) return "REPORTS/104" + ss + "_" + number + ".xml";
    return "0";
  }
  // Kinds below 10 get a zero pad: kind 5 with "123" gives "105123", and kind 12 gives "112123".
  // This keeps the kind at the second and third characters, where DeviceFileKind reads it.
  return (kind < 10 ? "10" : "1") + std::to_string(kind) + number;
}

std::string DeviceRecordFiles::ListedDisplayName(const std::string& name) const {
  const std::string display = DeviceFileDisplayName(name);
  if (display == "0") return display;
  // A display name keeps only part of the file name, and the file read is the one
  // rebuilt from it.
  const std::string back = DeviceFileName(display);
  // Examples of names that do not come back: "1051234" shows as "… 123" but rebuilds as "105123".
  // An NR240 file ending "99_045.xml" on an instrument whose number ends in 67 rebuilds as
  // "10367_045.xml". An empty rebuild never matches either.
  return back.substr(back.rfind('/') + 1) == name ? display : "0";
}

void DeviceRecordFiles::ImportDeviceFile(const std::string& path, bool showMessages) {
  SendDeviceFile(vcImport, path, showMessages);
}

// Viewing always shows its messages. Importing lets the caller silence them.
void DeviceRecordFiles::ViewDeviceFile(const std::string& path) {
  SendDeviceFile(vcView, path, true);
}

// Looks the message up by key in the operator's language, with the given text as the fallback.
void DeviceRecordFiles::Tell(bool show, const char* key, const char* text) const {
  if (show) platform::ShowMessage(GetLanguageText(key, text));
}

bool DeviceRecordFiles::DeviceFileSize(const std::string& path, std::uint32_t& size) {
  // Bulk-link calls report success as 0. On the COM link, the size comes from the connection's
  // file listing and needs a connection.
  if (link_.BulkLinkInUse) return device::bulk_get_file_size(path.c_str(), &size) == 0;
  return link_.DeviceConnection && link_.DeviceConnection->FindListedFileSize(path, size);
}

// The caller must already have grown the record buffer to size. SendDeviceFile calls this only
// after DeviceFileSize succeeded, which on the COM link needs a connection.
bool DeviceRecordFiles::ReadDeviceFile(const std::string& path, std::uint32_t size) {
  if (link_.BulkLinkInUse)
    return device::bulk_read_file(path.c_str(), state_.RecordBuffer.data(), size) == 0;
  std::uint32_t read = 0;
  // The COM read may fill the whole buffer, which can be larger than this file. RecordBufferSize
  // then becomes the count actually read.
  const bool ok = link_.DeviceConnection->ReadDeviceFileToBuffer(
      path, state_.RecordBuffer.data(), state_.RecordBuffer.size(), read);
  state_.RecordBufferSize = static_cast<std::int32_t>(read);
  return ok;
}

void DeviceRecordFiles::SendDeviceFile(std::uint8_t code, const std::string& path,
                                       bool showMessages) {
  hooks_.Log(path);
  // An NR240 file is not read here. The package built from its path carries the command to the
  // viewer library.
  if (IsNR240Id(link_.DeviceId)) {
    const std::unique_ptr<NR240CommandCreator> builder = CreateNR240CommandCreator(path);
    if (!builder)
      return Tell(showMessages, "MessageNR240Error1", "Ошибка инициации записи для НР240");
    const void* package = builder->SetCommand(code);
    if (!package)
      return Tell(showMessages, "MessageNR240Error2", "Ошибка создания команды для НР240");
    commands_.SendCommandToViewer(package, builder->GetSize());
    return;
  }
  std::uint32_t size = 0;
  if (!DeviceFileSize(path, size))
    return Tell(showMessages, "MessageFileLengthNot", "Не смог определить длинну файла");
  if (size == 0) return Tell(showMessages, "MessageFileLengthZero", "Длина файла нулевая");
  hooks_.Log(GetLanguageText("TextFileLength", "Длина файла") + " = " + std::to_string(size));
  // A file whose command would not fit a signed 32-bit size is refused like one that does
  // not fit in memory; the record buffer keeps its record.
  if (size > kLargestDeviceFile || !GrowRecordBuffer(state_.RecordBuffer, size)) {
    // A size over the limit never reaches GrowRecordBuffer, so the old record and its size stay. A
    // failed growth has emptied the buffer, so its size is cleared.
    if (size <= kLargestDeviceFile) state_.RecordBufferSize = 0;
    return Tell(showMessages, "MessageNoMemory", "Не хватает свободной памяти для буффера");
  }
  // Set before reading because the bulk read does not set it.
  state_.RecordBufferSize = static_cast<std::int32_t>(size);
  if (!ReadDeviceFile(path, size))
    return Tell(showMessages, "MessageTransferDataFailed",
                "Передача данных из файла в буфер не удалась");
  hooks_.Log(GetLanguageText("TextReadFileCompleted", "Передача данных из файла в буфер удалась"));
  // Dumps exactly the record bytes, not the whole buffer, which may be larger than the record.
  commands_.WriteDumpFile(
      "KL_GetFileBuffer.tst",
      std::string_view(reinterpret_cast<const char*>(state_.RecordBuffer.data()),
                       static_cast<std::size_t>(state_.RecordBufferSize)));
  hooks_.Log(GetLanguageText("TextBufferSize", "Размер буффера") + " = " +
             std::to_string(state_.RecordBufferSize));
  commands_.SendRecordToViewer(code, state_.RecordBuffer.data(), state_.RecordBufferSize);
}

void DeviceRecordFiles::WriteDeviceFile(const std::string& name, const void* bytes,
                                        std::uint32_t size) {
  hooks_.Log(GetLanguageText("TextSaveFile", "Сохраняем файл") + " - " + name);
  hooks_.Log(GetLanguageText("TextFileLength", "Длина файла") + " - " + std::to_string(size));
  // Logs only; the operator sees no message either way.
  const bool ok = link_.DeviceConnection &&
                  link_.DeviceConnection->WriteBufferToDeviceFile(name, bytes, size);
  hooks_.Log("PutFileBuff " + (ok ? GetLanguageText("TextSaveFileCompleted", "удался")
                                  : GetLanguageText("TextSaveFileBad", "не удался")));
}

void DeviceRecordFiles::ViewScreenBuffer(const void* bytes, std::int32_t size) {
  commands_.SendRecordToViewer(vcView, bytes, size);
}

void DeviceRecordFiles::ViewRecordBuffer(const void* bytes, std::int32_t size) {
  // A record buffer is shown the same way as a screen image.
  ViewScreenBuffer(bytes, size);
}

bool DeviceRecordFiles::ViewVideoFrame(const void* frame, std::int32_t size) {
  if (!frame || size <= 0) {
    platform::ShowMessage("Некоректные данные инициализации видеокадра");
    return false;
  }
  std::uint32_t type = 0;
  // Only TYPE7 and NR240 instruments take video frames. Any other instrument is refused without a
  // message.
  if (link_.DeviceId == device::BULK_ID_TYPE7_A || link_.DeviceId == device::BULK_ID_TYPE7_B)
    type = 7;
  else if (IsNR240Id(link_.DeviceId))
    type = 8;
  else
    return false;
  // The same limit as a file read, so the command, 40 bytes larger, still fits the int passed to
  // CallViewer.
  if (static_cast<std::uint32_t>(size) > kLargestDeviceFile) return false;
  TRecordHeader header;
  header.RecordType = 8;
  header.DeviceVersion =
      link_.DeviceConnection ? link_.DeviceConnection->GetDeviceInfo()->version : 0;
  header.DeviceType = type;
  SetViewKey(header, "ORIGIN");
  std::string command;
  try {
    command = BuildRecordCommand(vcView, header, frame, static_cast<std::size_t>(size), nullptr, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  commands_.CallViewer(command.data(), static_cast<int>(command.size()));
  return true;
}

void DeviceRecordFiles::UpgradeNR58Firmware(const std::string& path) {
  const std::string target = kFirmwareFolder + FileNamePart(path);
  if (!platform::FileExists(path)) {
    platform::ShowMessage(GetLanguageText("MessageFile", "Файл") + " " + path + " " +
                          GetLanguageText("MessageFileNotFound", "не найден") + ".");
    return;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  struct stat info {};
  // A file that cannot be opened or measured, or one that is empty, ends the upgrade without a
  // message.
  if (!file || ::fstat(::fileno(file.get()), &info) != 0 || info.st_size == 0) return;
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  std::vector<std::uint8_t> firmware;
  try {
    // An oversized file is thrown into the same path as a failed allocation, so both show the
    // no-memory message.
    if (size > kLargestDeviceFile) throw std::bad_alloc();
    firmware.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    platform::ShowMessage(
        GetLanguageText("MessageNoMemory", "Не хватает свободной памяти для буффера"));
    return;
  }
  std::unique_ptr<ImportProgress> progress;
  // The progress window is optional. Without a factory, or when the factory returns none, the
  // upgrade runs without one.
  if (createProgress_) progress = createProgress_();
  if (progress) {
    progress->StartUpload(GetLanguageText("TextNR58Upgrade2", "Обновление ПО"),
                          GetLanguageText("TextNR58Upgrade1", "Проводится обновление ПО прибора"),
                          size);
    progress->ShowFile(path);
  }
  hooks_.Status(0, GetLanguageText("TextStatusBar8", "Открытие файла") + " - " + path + " (" +
                       std::to_string(size) + " " + GetLanguageText("TextByte", "байт") + ")");
  // A short read stops the upgrade before anything is written to the instrument.
  if (std::fread(firmware.data(), 1, firmware.size(), file.get()) != firmware.size()) {
    platform::ShowMessage(GetLanguageText("MessageTransferDataFailed",
                                          "Передача данных из файла в буфер не удалась") +
                          " - " + path);
    return;
  }
  if (device::bulk_write_file(target.c_str(), firmware.data(),
                              static_cast<std::uint32_t>(size)) != 0) {
    platform::ShowMessage(
        GetLanguageText("TextNR58Upgrade7", "Не удалось записать в прибор файл") + " - " + path);
    return;
  }
  hooks_.Log(GetLanguageText("TextNR58Upgrade3", "В прибор записан файл") + " - " + target);
  std::uint32_t result = 0;
  // There are three outcomes: the apply call failed, the instrument returned a nonzero code (shown
  // to the operator), or the firmware was applied.
  if (device::bulk_apply_firmware(target.c_str(), &result) != 0)
    platform::ShowMessage(GetLanguageText("TextNR58Upgrade6", "Не удалось обновить ПО файлом") +
                          " - " + path);
  else if (result != 0)
    platform::ShowMessage(GetLanguageText("TextNR58Upgrade5", "Не удалось обновить ПО. Ошибка") +
                          " = " + std::to_string(result));
  else
    platform::ShowMessage(GetLanguageText("TextNR58Upgrade4", "Обновлено ПО прибора файлом") +
                          " - " + path);
}

}  // namespace imports
