/*
 * Runs each instrument operation as one session: open the port named by portName, optionally ping,
 * call the operation, show a text on failure, close. Operations take their inputs from public
 * fields (workingPath, currentFolder, buffer, bufferCapacity, size, localPath) and leave results
 * in size, listing, deviceInfo or errorText. A caller therefore sets those fields and passes an
 * ...Op member to RunOperation. ProbePort fills portName, and ListDeviceDirectory fills listing
 * and currentFolder, which the buffer reads and the listed-file operations then use.
 */
#include "device/com/RUV_USB_DEVICE.h"

#include <algorithm>

#include "device/com/ComPorts.h"
#include "device/com/SessionTexts.h"

namespace device {

RUV_USB_DEVICE::RUV_USB_DEVICE() = default;

RUV_USB_DEVICE::RUV_USB_DEVICE(std::unique_ptr<ByteLink> port) : link(std::move(port)) {}

// An empty portName fails without touching the link.
bool RUV_USB_DEVICE::OpenSession() { return !portName.empty() && link.OpenPort(portName, false); }

int RUV_USB_DEVICE::CloseSession() { return link.ClosePort(); }

bool RUV_USB_DEVICE::PingSession() { return link.CmdPing(); }

// If the open or the ping fails, kNoLink is shown and the operation is not called. A null
// failureText shows nothing, and a null operation returns the open and ping result. The port is
// closed on every path.
bool RUV_USB_DEVICE::RunOperation(const std::function<bool()>& operation, bool pingFirst,
                                  const char* failureText) {
  bool r = OpenSession();
  if (r && pingFirst) r = PingSession();
  if (!r) {
    ShowMessageText(kNoLink);
  } else if (operation) {
    r = operation();
    if (!r && failureText) ShowMessageText(failureText);
  }
  CloseSession();
  return r;
}

bool RUV_USB_DEVICE::RunOperation(Operation operation, bool pingFirst, const char* failureText) {
  std::function<bool()> step;
  // A null member pointer leaves step empty, and the other overload then skips the operation.
  if (operation) step = [this, operation] { return (this->*operation)(); };
  return RunOperation(step, pingFirst, failureText);
}

// On an answer, portName stays and reserveFolder is set; otherwise portName is cleared, so later
// sessions fail to open. The 300 ms time-out stays on the link after the probe.
bool RUV_USB_DEVICE::ProbePort(const std::string& name) {
  portName = name;
  if (!OpenSession()) {
    CloseSession();
    return false;
  }
  link.SetPortTimeout(300);
  const bool answered = PingSession();
  if (answered)
    reserveFolder = "/tmp/prog/reserve";
  else
    portName.clear();
  CloseSession();
  return answered;
}

bool RUV_USB_DEVICE::ReadDeviceConfig() {
  return RunOperation(&RUV_USB_DEVICE::ReadDeviceInfo, true, kNoConfig);
}

// The identity is set to kUnreadIdentity first, so a failed read leaves that value. This opens no
// session of its own and needs an open link.
bool RUV_USB_DEVICE::ReadDeviceInfo() {
  workingPath = kProgFolder;
  buffer = &deviceInfo;
  bufferCapacity = kDeviceInfoSize;
  deviceInfo.identity = kUnreadIdentity;
  return ReadInfoFileOp();
}

// Listing workingPath replaces the listing of the current folder. If buffer is not deviceInfo, the
// 16 raw bytes go to the caller's buffer instead.
bool RUV_USB_DEVICE::ReadInfoFileOp() {
  if (!link.CmdListDir(workingPath, listing)) return false;
  std::uint32_t listed = 0;
  if (!FindListedFileSize(kInfoFile, listed)) return false;
  // The identity block is whole or not taken; a longer file gives its first 16 bytes.
  if (listed < kDeviceInfoSize || bufferCapacity < kDeviceInfoSize) return false;
  unsigned char block[kDeviceInfoSize];
  if (!link.CmdReadFile(workingPath + "/" + kInfoFile, block, kDeviceInfoSize)) return false;
  if (buffer == &deviceInfo)
    deviceInfo = UnpackDeviceInfo(block);
  else
    std::copy(block, block + kDeviceInfoSize, static_cast<unsigned char*>(buffer));
  return true;
}

// The block is read back after writing, so deviceInfo ends as the instrument's copy, or
// kUnreadIdentity if the read fails. This needs an open link.
bool RUV_USB_DEVICE::WriteDeviceInfo() {
  unsigned char block[kDeviceInfoSize];
  PackDeviceInfo(deviceInfo, block);
  if (!link.CmdWriteFile(std::string(kProgFolder) + "/" + kInfoFile, block, kDeviceInfoSize))
    return false;
  return ReadDeviceInfo();
}

// currentFolder changes only on success and gains a trailing "/": "/tmp/prog" becomes
// "/tmp/prog/". The pointer is into this object's listing, which the next listing overwrites.
const USB_DIR_LISTING* RUV_USB_DEVICE::ListDeviceDirectory(const std::string& folder) {
  workingPath = folder;
  if (!RunOperation(&RUV_USB_DEVICE::ListPathOp, false, kNoListing)) return nullptr;
  currentFolder = folder + "/";
  return &listing;
}

// The name must match exactly, folders included with their "/", and the first match wins.
bool RUV_USB_DEVICE::FindListedFileSize(const std::string& name, std::uint32_t& out) const {
  const auto it = std::find_if(listing.begin(), listing.end(),
                               [&](const USB_DIR_ENTRY& e) { return e.name == name; });
  if (it == listing.end()) return false;
  out = it->size;
  return true;
}

// Dot entries, folders and names missing from the listing return false with size 0 and no message.
// A listed size above capacity shows kNotRead and opens no session.
bool RUV_USB_DEVICE::ReadDeviceFileToBuffer(const std::string& name, void* dest,
                                            std::size_t capacity, std::uint32_t& outSize) {
  workingPath = currentFolder + name;
  size = 0;
  buffer = dest;
  bufferCapacity = capacity;
  bool r = false;
  if (!IsDotEntry(name) && !IsFolderEntry(name) && FindListedFileSize(name, size)) {
    if (size > capacity) {
      ShowMessageText(kNotRead);
      size = 0;
    } else {
      r = RunOperation(&RUV_USB_DEVICE::ReadPathToBufferOp, false, kNotRead);
    }
  }
  outSize = size;
  return r;
}

// The const_cast only stores the pointer; WriteBufferToPathOp passes it on as const data.
bool RUV_USB_DEVICE::WriteBufferToDeviceFile(const std::string& name, const void* data,
                                             std::uint32_t length) {
  workingPath = currentFolder + name;
  size = length;
  buffer = const_cast<void*>(data);
  bufferCapacity = length;
  return RunOperation(&RUV_USB_DEVICE::WriteBufferToPathOp, false, kNotWritten);
}

// Out is 0 unless GetFrameSizeOp succeeded, and a frame over kMaxFrameSize (16 MiB) is refused.
bool RUV_USB_DEVICE::GetFrameSize(std::uint32_t& out) {
  size = 0;
  const bool r = RunOperation(&RUV_USB_DEVICE::GetFrameSizeOp, false, kNotRead);
  out = size;
  return r;
}

// A length beyond capacity is refused before the port is opened.
bool RUV_USB_DEVICE::ReadFrame(void* dest, std::size_t capacity, std::uint32_t length) {
  if (length > capacity) {
    ShowMessageText(kNotRead);
    return false;
  }
  size = length;
  buffer = dest;
  bufferCapacity = capacity;
  return RunOperation(&RUV_USB_DEVICE::ReadFrameOp, false, kNotRead);
}

void RUV_USB_DEVICE::ShowDeviceClock() {
  if (clockWindow_) clockWindow_->ShowFor(*this);
}

bool RUV_USB_DEVICE::ListPathOp() { return link.CmdListDir(workingPath, listing); }

bool RUV_USB_DEVICE::ReadPathToBufferOp() {
  return size <= bufferCapacity && link.CmdReadFile(workingPath, buffer, size);
}

bool RUV_USB_DEVICE::WriteBufferToPathOp() {
  return size <= bufferCapacity && link.CmdWriteFile(workingPath, buffer, size);
}

bool RUV_USB_DEVICE::GetFrameSizeOp() {
  std::uint32_t frame = 0;
  if (!link.CmdGetFrameSize(frame) || frame > kMaxFrameSize) return false;
  size = frame;
  return true;
}

bool RUV_USB_DEVICE::ReadFrameOp() {
  return size <= bufferCapacity && link.CmdReadFrame(buffer, size);
}

// Here workingPath holds a listed name, not a path, and is joined to currentFolder. A dot entry
// counts as done.
bool RUV_USB_DEVICE::DeleteListedFileOp() {
  if (IsDotEntry(workingPath)) return true;
  return link.CmdDeleteFile(currentFolder + workingPath);
}

bool RUV_USB_DEVICE::Path4Op() { return link.CmdPath4(workingPath); }

bool RUV_USB_DEVICE::RemoveListedTreeOp() {
  return link.RemoveFolderTree(currentFolder + workingPath);
}

bool RUV_USB_DEVICE::ReadPathToLocalFileOp() {
  return link.ReadFileWithProgress(workingPath, size, localPath);
}

bool RUV_USB_DEVICE::WriteLocalFileToPathOp() {
  return link.WriteFileWithProgress(workingPath, localPath);
}

// The earlier file is deleted first, and that result is ignored, so a missing file does not stop
// the install. Failures leave their text in errorText. For "ruvelo_run" the instrument is
// restarted, which means a 3000 ms wait and a ping, and then its identity is read again.
bool RUV_USB_DEVICE::InstallExecutableOp() {
  DeleteListedFileOp();
  const std::string target = currentFolder + workingPath;
  if (!link.WriteFileWithProgress(target, localPath)) {
    StoreError(kNotWritten);
    return false;
  }
  if (!link.CmdMakeExecutable(target)) {
    StoreError(kNotExecutable);
    return false;
  }
  if (workingPath == "ruvelo_run") return link.CmdRestart() && ReadDeviceInfo();
  return true;
}

// Only the first 255 bytes are kept.
void RUV_USB_DEVICE::StoreError(const char* text) {
  errorText = std::string(text).substr(0, 255);
}

}  // namespace device
