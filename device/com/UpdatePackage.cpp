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

// The package file read front to back. Its size is taken once, so that a skip is checked
// against what is left without a seek to the end (which would make the stream read its
// buffer again for every file passed over).
class PackageReader {
 public:
  explicit PackageReader(std::FILE* file) : file_(file) {
    const long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return;
    const long end = std::ftell(file);
    if (std::fseek(file, at, SEEK_SET) != 0 || end < at) return;
    size_ = static_cast<std::uint64_t>(end);
    at_ = static_cast<std::uint64_t>(at);
  }

  bool ReadU32(std::uint32_t& out) {
    unsigned char b[4];
    if (!Read(b, 4)) return false;
    platform::ByteReader r(b, 4);
    out = r.U32();
    return true;
  }
  // n bytes into out; false when fewer are left.
  bool Read(void* out, std::size_t n) {
    const std::size_t got = std::fread(out, 1, n, file_);
    at_ += got;
    return got == n;
  }
  // Moves n bytes forward; false when fewer are left (a seek alone would go past the end).
  // A short way is read through: a seek makes the stream fill its buffer again.
  bool Skip(std::uint64_t n) {
    if (Left() < n) return false;
    if (n > kReadThrough) {
      if (std::fseek(file_, static_cast<long>(n), SEEK_CUR) != 0) return false;
      at_ += n;
      return true;
    }
    unsigned char scratch[kReadThrough];
    return Read(scratch, static_cast<std::size_t>(n));
  }
  std::uint64_t Left() const { return at_ <= size_ ? size_ - at_ : 0; }

 private:
  static constexpr std::size_t kReadThrough = 4096;
  std::FILE* file_;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;
};

// The least a packed file takes: its name length, header and data size.
constexpr std::uint64_t kPackedFileMin = 4 + kFileHeaderSize + 4;

// A name of the package. Absent: the end of the file came first (cut says whether that
// was inside the name). A name over 255 bytes is an error of its own.
enum class NameRead { kOk, kEnd, kCut, kTooLong };

NameRead ReadName(PackageReader& package, std::string& name) {
  std::uint32_t length = 0;
  if (!package.ReadU32(length)) return NameRead::kEnd;
  if (length > kPackageNameMax) return NameRead::kTooLong;
  name.assign(length, '\0');
  if (length != 0 && !package.Read(name.data(), length)) return NameRead::kCut;
  return NameRead::kOk;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// The section "/tmp/prog", positioned at its file count: CONFIG_INFO from its
// "config_info.dat".
bool ReadPackageConfig(PackageReader& package, CONFIG_INFO& config) {
  std::uint32_t count = 0;
  if (!package.ReadU32(count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name;
    const NameRead r = ReadName(package, name);
    if (r == NameRead::kEnd || r == NameRead::kTooLong) return false;
    if (r == NameRead::kCut) continue;
    if (name == kConfigFile) {
      // The file header and the data size are passed over; the 28 bytes must all be there.
      unsigned char bytes[kConfigInfoSize];
      if (!package.Skip(kFileHeaderSize + 4) || !package.Read(bytes, sizeof bytes)) return false;
      platform::ByteReader reader(bytes, sizeof bytes);
      for (std::uint32_t& w : config.words) w = reader.U32();
      return true;
    }
    std::uint32_t size = 0;
    if (!package.Skip(kFileHeaderSize) || !package.ReadU32(size) || !package.Skip(size))
      return false;
  }
  return true;
}

// Any other section, positioned at its file count. A section that declares more files
// than the package has room for is cut, whatever its files hold: refused at once.
bool SkipPackageSection(PackageReader& package) {
  std::uint32_t count = 0;
  if (!package.ReadU32(count) || count > package.Left() / kPackedFileMin) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0, size = 0;
    if (!package.ReadU32(length) || length > kPackageNameMax) return false;
    if (!package.Skip(std::uint64_t{length} + kFileHeaderSize) || !package.ReadU32(size) ||
        !package.Skip(size))
      return false;
  }
  return true;
}

}  // namespace

bool ParseUpdatePackageFile(std::FILE* file, CONFIG_INFO& config) {
  if (!file) return false;
  PackageReader package(file);
  std::uint32_t count = 0;
  if (!package.ReadU32(count)) return false;
  // The sections are read into a copy: a package refused further on leaves the session's
  // update identity as it was.
  CONFIG_INFO read = config;
  bool result = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name;
    const NameRead r = ReadName(package, name);
    if (r == NameRead::kEnd) break;
    if (r == NameRead::kTooLong) return false;
    if (r == NameRead::kCut) continue;
    if (name == kProgFolder) {
      result = ReadPackageConfig(package, read);
      break;
    }
    result = SkipPackageSection(package);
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
