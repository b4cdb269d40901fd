// The instrument commands of the COM link, built from the word protocol's primitives.
#include <cstdio>
#include <memory>

#include "device/transport/DeviceWait.h"
#include "device/com/RUV_USB_CORE.h"
#include "device/com/TransferProgress.h"

namespace device {
namespace {

// Closing happens when the unique_ptr goes, so every early return in the transfers below closes
// the local file.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// The echo of the command word is checked only after the whole path string has gone out.
bool RUV_USB_CORE::SendPathCommand(std::uint32_t word, const std::string& path) {
  return SendWord(word) && SendString(path) && ExpectWord(word);
}

// Unlike SendPathCommand, it pauses between the path and the echo: 5000 ms for install, 3000 ms
// for backup and restore, and 0 skips the pause.
bool RUV_USB_CORE::RunPathCommand(std::uint32_t word, const std::string& path, unsigned waitMs) {
  if (!SendWord(word) || !SendString(path)) return false;
  if (waitMs != 0) DeviceWait(waitMs);
  return ExpectWord(word);
}

// With the port closed it returns false without sending anything; otherwise the PING word must
// come back unchanged.
bool RUV_USB_CORE::CmdPing() { return IsOpen() && SendCommand(USB_CMD_PING); }

// After the echo come a count word and then, per entry, a name string and a size word. The listing
// is cleared only once the count has arrived, so a failure part way leaves the entries read so
// far.
bool RUV_USB_CORE::CmdListDir(const std::string& path, USB_DIR_LISTING& listing) {
  if (!SendPathCommand(USB_CMD_LIST_DIR, path)) return false;
  std::uint32_t count = 0;
  if (!ReceiveWord(count)) return false;
  listing.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    USB_DIR_ENTRY entry;
    if (!ReceiveString(entry.name) || !ReceiveWord(entry.size)) return false;
    listing.push_back(std::move(entry));
  }
  return true;
}

// The size word tells the instrument how many bytes to send, and dest must hold size bytes.
bool RUV_USB_CORE::CmdReadFile(const std::string& path, void* dest, std::uint32_t size) {
  return SendPathCommand(USB_CMD_READ_FILE, path) && SendWord(size) && ReadBuffer(dest, size);
}

bool RUV_USB_CORE::CmdWriteFile(const std::string& path, const void* src, std::uint32_t size) {
  return SendPathCommand(USB_CMD_WRITE_FILE, path) && SendWord(size) && WriteBuffer(src, size);
}

bool RUV_USB_CORE::CmdDeleteFile(const std::string& path) {
  return RunPathCommand(USB_CMD_DELETE_FILE, path, 0);
}

bool RUV_USB_CORE::CmdPath4(const std::string& path) {
  return RunPathCommand(USB_CMD_PATH_4, path, 0);
}

bool RUV_USB_CORE::CmdDeleteDir(const std::string& path) {
  return RunPathCommand(USB_CMD_DELETE_DIR, path, 0);
}

bool RUV_USB_CORE::CmdMakeExecutable(const std::string& path) {
  return RunPathCommand(USB_CMD_MAKE_EXECUTABLE, path, 0);
}

bool RUV_USB_CORE::CmdInstall(const std::string& path) {
  return RunPathCommand(USB_CMD_INSTALL, path, 5000);
}

bool RUV_USB_CORE::CmdBackup(const std::string& reserveFolder) {
  return RunPathCommand(USB_CMD_BACKUP, reserveFolder, 3000);
}

bool RUV_USB_CORE::CmdRestore(const std::string& reserveFolder) {
  return RunPathCommand(USB_CMD_RESTORE, reserveFolder, 3000);
}

// The 24 clock bytes follow the command word directly, with no echo first. The trailing word is
// read, but its failure does not change the result.
bool RUV_USB_CORE::CmdGetTime(DEVICE_TIME& time) {
  unsigned char bytes[kDeviceTimeSize];
  if (!SendWord(USB_CMD_GET_TIME) || !RawRead(bytes, sizeof bytes)) return false;
  time = UnpackDeviceTime(bytes);
  std::uint32_t echo = 0;
  ReceiveWord(echo);  // read, not compared
  return true;
}

// As with the read, no echo precedes the 24 bytes, and the trailing word's result is ignored.
bool RUV_USB_CORE::CmdSetTime(const DEVICE_TIME& time) {
  unsigned char bytes[kDeviceTimeSize];
  PackDeviceTime(time, bytes);
  if (!SendWord(USB_CMD_SET_TIME) || !RawWrite(bytes, sizeof bytes)) return false;
  std::uint32_t echo = 0;
  ReceiveWord(echo);
  return true;
}

bool RUV_USB_CORE::CmdGetFrameSize(std::uint32_t& size) {
  return SendWord(USB_CMD_GET_FRAME_SIZE) && ReceiveWord(size) &&
         ExpectWord(USB_CMD_GET_FRAME_SIZE);
}

bool RUV_USB_CORE::CmdReadFrame(void* dest, std::uint32_t size) {
  return SendCommand(USB_CMD_READ_FRAME) && SendWord(size) && ReadBuffer(dest, size);
}

// The word 1 is sent even when the restart word failed. Success means the instrument answers a
// ping after a 3000 ms wait.
bool RUV_USB_CORE::CmdRestart() {
  const bool sent = SendWord(USB_CMD_RESTART);
  SendWord(1);
  if (!sent) return false;
  DeviceWait(3000);
  return CmdPing();
}

bool RUV_USB_CORE::CmdControl4() { return SendWord(USB_CMD_CONTROL_4); }

// Folder names already begin with "/", so they are appended as they are, while files get a "/"
// inserted: in "/a", folder "/b" gives "/a/b" and file "c" gives "/a/c". Only files are deleted
// here, the first failure stops the walk, and reaching depth 32 sets walkTooDeep_ and fails.
bool RUV_USB_CORE::RemoveFolderFilesAt(const std::string& path, int depth) {
  if (depth >= kMaxWalkDepth) {
    walkTooDeep_ = true;
    return false;
  }
  USB_DIR_LISTING listing;
  bool r = CmdListDir(path, listing);
  for (std::size_t i = 0; r && i < listing.size(); ++i) {
    const std::string& name = listing[i].name;
    if (IsDotEntry(name)) continue;
    r = IsFolderEntry(name) ? RemoveFolderFilesAt(path + name, depth + 1)
                            : CmdDeleteFile(path + "/" + name);
  }
  return r;
}

// The flag is reset so a previous walk's depth failure does not carry over.
bool RUV_USB_CORE::RemoveFolderFiles(const std::string& path) {
  walkTooDeep_ = false;
  return RemoveFolderFilesAt(path, 0);
}

// Only the direct subfolders and the folder itself get a delete-folder command. Folders further
// down are only emptied of their files, and the walk below starts at depth 1.
bool RUV_USB_CORE::RemoveFolderTree(const std::string& path) {
  walkTooDeep_ = false;
  USB_DIR_LISTING listing;
  bool r = CmdListDir(path, listing);
  for (std::size_t i = 0; r && i < listing.size(); ++i) {
    const std::string& name = listing[i].name;
    if (IsDotEntry(name)) continue;
    if (IsFolderEntry(name)) {
      r = RemoveFolderFilesAt(path + name, 1);
      if (r) r = CmdDeleteDir(path + name);
    } else {
      r = CmdDeleteFile(path + "/" + name);
    }
  }
  // The folder itself is deleted after a stop too; a walk cut off by its depth still
  // fails, whatever the instrument made of that.
  const bool deleted = CmdDeleteDir(path);
  return deleted && !walkTooDeep_;
}

// The function fails before any word is sent if the file cannot be opened or measured, or if it is
// longer than a u32 can hold. Blocks come from BufferBlocks and are at most 4096 bytes, so the one
// block vector holds each one. The window is told each length after its block is written.
bool RUV_USB_CORE::WriteFileWithProgress(const std::string& devicePath,
                                         const std::string& localPath) {
  // The local file is opened and measured before the instrument hears of the transfer.
  File file(std::fopen(localPath.c_str(), "rb"));
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file.get());
  if (length < 0 || static_cast<unsigned long long>(length) > 0xFFFFFFFFull) return false;
  std::rewind(file.get());
  const auto size = static_cast<std::uint32_t>(length);
  move_call_back window(progress_, "Запись файла " + devicePath + " в прибор", size);
  if (!SendPathCommand(USB_CMD_WRITE_FILE, devicePath) || !SendWord(size)) return false;
  std::vector<char> block(kUsbBlockSize);
  return BufferBy(false, size, [&](std::size_t, std::size_t len) {
    if (std::fread(block.data(), 1, len, file.get()) != len) return false;
    if (!WriteBlock(block.data(), len)) return false;
    window.Add(len);
    return true;
  });
}

// The path command is sent before the local file is opened; "wb+" creates or empties that file.
// When the remainder is a multiple of 64 it comes as r - 1 and 1 bytes, in two ReadBlock
// exchanges.
bool RUV_USB_CORE::ReadFileWithProgress(const std::string& devicePath, std::uint32_t size,
                                        const std::string& localPath) {
  move_call_back window(progress_, "Чтение файла " + devicePath + " из прибора", size);
  if (!SendPathCommand(USB_CMD_READ_FILE, devicePath)) return false;
  File file(std::fopen(localPath.c_str(), "wb+"));
  if (!file || !SendWord(size)) return false;
  std::vector<char> block(kUsbBlockSize);
  return BufferBy(true, size, [&](std::size_t, std::size_t len) {
    if (!ReadBlock(block.data(), len)) return false;
    if (std::fwrite(block.data(), 1, len, file.get()) != len) return false;
    window.Add(len);
    return true;
  });
}

}  // namespace device
