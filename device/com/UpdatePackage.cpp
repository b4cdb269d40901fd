// Update packages: the parser on the PC and the install on the instrument.
#include "device/com/UpdatePackage.h"

#include <cstring>
#include <memory>

#include "device/com/ComPorts.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "device/com/SessionTexts.h"
#include "platform/ByteReader.h"

namespace device {
namespace {

constexpr const char* kServFolder = "/tmp/prog/SERV";
constexpr const char* kConfigFile = "config_info.dat";
constexpr std::size_t kFileHeaderSize = 24;

bool ReadU32(std::FILE* file, std::uint32_t& out) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, file) != 4) return false;
  platform::ByteReader r(b, 4);
  out = r.U32();
  return true;
}

// Moves n bytes forward; false when fewer are left (a seek alone would go past the end).
bool SkipBytes(std::FILE* file, std::uint32_t n) {
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < at || static_cast<unsigned long>(end - at) < n) return false;
  return std::fseek(file, at + static_cast<long>(n), SEEK_SET) == 0;
}

// A name of the package. Absent: the end of the file came first (cut says whether that
// was inside the name). A name over 255 bytes is an error of its own.
enum class NameRead { kOk, kEnd, kCut, kTooLong };

NameRead ReadName(std::FILE* file, std::string& name) {
  std::uint32_t length = 0;
  if (!ReadU32(file, length)) return NameRead::kEnd;
  if (length > kPackageNameMax) return NameRead::kTooLong;
  name.assign(length, '\0');
  if (length != 0 && std::fread(name.data(), 1, length, file) != length) return NameRead::kCut;
  return NameRead::kOk;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool ReadPackageConfig(std::FILE* file, CONFIG_INFO& config) {
  std::uint32_t count = 0;
  if (!ReadU32(file, count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name;
    const NameRead r = ReadName(file, name);
    if (r == NameRead::kEnd || r == NameRead::kTooLong) return false;
    if (r == NameRead::kCut) continue;
    if (name == kConfigFile) {
      // The file header and the data size are passed over; the 28 bytes must all be there.
      unsigned char bytes[kConfigInfoSize];
      if (!SkipBytes(file, kFileHeaderSize + 4) ||
          std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return false;
      platform::ByteReader reader(bytes, sizeof bytes);
      for (std::uint32_t& w : config.words) w = reader.U32();
      return true;
    }
    std::uint32_t size = 0;
    if (!SkipBytes(file, kFileHeaderSize) || !ReadU32(file, size) || !SkipBytes(file, size))
      return false;
  }
  return true;
}

bool SkipPackageSection(std::FILE* file) {
  std::uint32_t count = 0;
  if (!ReadU32(file, count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0, size = 0;
    if (!ReadU32(file, length) || length > kPackageNameMax) return false;
    if (!SkipBytes(file, length + static_cast<std::uint32_t>(kFileHeaderSize)) ||
        !ReadU32(file, size) || !SkipBytes(file, size))
      return false;
  }
  return true;
}

bool ParseUpdatePackageFile(std::FILE* file, CONFIG_INFO& config) {
  std::uint32_t count = 0;
  if (!file || !ReadU32(file, count)) return false;
  // The sections are read into a copy: a package refused further on leaves the session's
  // update identity as it was.
  CONFIG_INFO read = config;
  bool result = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name;
    const NameRead r = ReadName(file, name);
    if (r == NameRead::kEnd) break;
    if (r == NameRead::kTooLong) return false;
    if (r == NameRead::kCut) continue;
    if (name == kProgFolder) {
      result = ReadPackageConfig(file, read);
      break;
    }
    result = SkipPackageSection(file);
    if (!result) break;
  }
  if (result) config = read;
  return result;
}

bool ParseUpdatePackage(const std::string& path, CONFIG_INFO& config) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  return ParseUpdatePackageFile(file.get(), config);
}

bool RUV_USB_DEVICE::UpdateFromPackage(const std::string& path) {
  if (!ParseUpdatePackage(path, configInfo)) {
    ShowMessageText(kNotPackage);
    return false;
  }
  updatePackagePath = path;
  errorText.clear();
  return RunOperation(
      [this] {
        const bool r = InstallUpdatePackage();
        if (!r) ShowMessageText(errorText);
        return r;
      },
      false, nullptr);
}

bool RUV_USB_DEVICE::InstallUpdatePackage() {
  const std::string name = updatePackagePath.substr(updatePackagePath.rfind('/') + 1);
  const std::string upload = std::string(kServFolder) + "/" + name;
  deviceInfo.version = configInfo.words[1];
  if (!link.WriteFileWithProgress(upload, updatePackagePath)) return Failed(kNotWritten);
  if (reserveCopy) {
    // The reserve's identity goes to a scratch block of its own, never to DEVICE_INFO.
    unsigned char scratch[kDeviceInfoSize];
    buffer = scratch;
    bufferCapacity = sizeof scratch;
    const bool exists = ReserveExists();
    buffer = nullptr;
    bufferCapacity = 0;
    if (exists) DeleteReserve();
    if (!MakeReserve()) return Failed(kNoReserve);
  }
  if (!link.CmdInstall(upload)) return Failed(kNotInstalled);
  if (!link.CmdDeleteFile(upload) ||
      !link.CmdDeleteFile(std::string(kProgFolder) + "/" + kConfigFile))
    return Failed(kNotDeleted);
  link.CmdDeleteFile(std::string(kServFolder) + "/context.dat");
  // An identity that was never read is not written over the instrument's own.
  if (deviceInfo.identity == kUnreadIdentity || !WriteDeviceInfo()) return Failed(kNoConfig);
  if (!RestartDevice()) return Failed(kNoRestart);
  return true;
}

bool RUV_USB_DEVICE::RestartDevice() { return link.CmdRestart() && ReadDeviceInfo(); }

bool RUV_USB_DEVICE::ReserveExists() {
  workingPath = reserveFolder;
  return ReadInfoFileOp();
}

bool RUV_USB_DEVICE::DeleteReserve() { return link.RemoveFolderTree(reserveFolder); }

bool RUV_USB_DEVICE::MakeReserve() { return link.CmdBackup(reserveFolder); }

bool RUV_USB_DEVICE::RestoreFromReserve() {
  if (!link.CmdRestore(reserveFolder)) return false;
  workingPath = "context.dat";
  DeleteListedFileOp();
  return RestartDevice();
}

bool RUV_USB_DEVICE::MakeFileExecutable() {
  return link.CmdMakeExecutable(currentFolder + workingPath);
}

bool RUV_USB_DEVICE::SendServiceWord() { return link.CmdControl4(); }

bool RUV_USB_DEVICE::Failed(const char* text) {
  StoreError(text);
  return false;
}

}  // namespace device
