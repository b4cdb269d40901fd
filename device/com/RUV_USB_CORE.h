#pragma once
// The word protocol of the COM link and the instrument commands built on it. One object
// owns one byte link (the serial port unless a test gives another); every call blocks
// until its bytes have moved or the time-out has passed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/com/ComTypes.h"
#include "device/transport/ByteLink.h"

namespace device {

class TransferProgress;

class RUV_USB_CORE {
 public:
  RUV_USB_CORE();
  explicit RUV_USB_CORE(std::unique_ptr<ByteLink> link);
  ~RUV_USB_CORE();
  RUV_USB_CORE(const RUV_USB_CORE&) = delete;
  RUV_USB_CORE& operator=(const RUV_USB_CORE&) = delete;

  // Port handling. The overlapped flag is kept for the callers' sake; the port always
  // works by deadlines.
  bool OpenPort(const std::string& name, bool overlapped);
  int ClosePort();
  bool IsOpen() const { return link_->IsOpen(); }
  void SetPortTimeout(std::uint32_t ms) { timeout_ = ms; }
  std::uint32_t PortTimeout() const { return timeout_; }

  // Raw transfers: all k bytes within time-out + 5 ms per byte, or false. A read zeroes
  // its destination first.
  bool RawRead(void* dest, std::size_t k);
  bool RawWrite(const void* src, std::size_t k);

  bool SendWord(std::uint32_t w);
  bool ReceiveWord(std::uint32_t& out);
  bool ExpectWord(std::uint32_t w);
  bool SendCommand(std::uint32_t w);
  bool ReadBlock(void* dest, std::size_t n);
  bool WriteBlock(const void* src, std::size_t n);
  bool ReadBuffer(void* dest, std::size_t n);
  bool WriteBuffer(const void* src, std::size_t n);
  bool SendString(const std::string& s);
  bool ReceiveString(std::string& out);

  // Instrument commands.
  bool CmdPing();
  bool CmdListDir(const std::string& path, USB_DIR_LISTING& listing);
  bool CmdReadFile(const std::string& path, void* dest, std::uint32_t size);
  bool CmdWriteFile(const std::string& path, const void* src, std::uint32_t size);
  bool CmdDeleteFile(const std::string& path);
  bool CmdPath4(const std::string& path);
  bool CmdDeleteDir(const std::string& path);
  bool CmdGetTime(DEVICE_TIME& time);
  bool CmdSetTime(const DEVICE_TIME& time);
  bool CmdInstall(const std::string& path);
  bool CmdMakeExecutable(const std::string& path);
  bool CmdGetFrameSize(std::uint32_t& size);
  bool CmdReadFrame(void* dest, std::uint32_t size);
  bool CmdBackup(const std::string& reserveFolder);
  bool CmdRestore(const std::string& reserveFolder);
  bool CmdRestart();
  bool CmdControl4();
  bool RunPathCommand(std::uint32_t word, const std::string& path, unsigned waitMs);

  // The removal walks: files at every depth, or the folder with its contents. A walk
  // deeper than kMaxWalkDepth folders ends with false.
  static constexpr int kMaxWalkDepth = 32;
  bool RemoveFolderFiles(const std::string& path);
  bool RemoveFolderTree(const std::string& path);

  // File transfers shown in the progress window (when one is set).
  bool WriteFileWithProgress(const std::string& devicePath, const std::string& localPath);
  bool ReadFileWithProgress(const std::string& devicePath, std::uint32_t size,
                            const std::string& localPath);
  void SetProgressWindow(TransferProgress* window) { progress_ = window; }

 private:
  using BlockStep = std::function<bool(std::size_t offset, std::size_t length)>;
  // A buffer's framing around its blocks, split as the direction wants.
  bool BufferBy(bool reading, std::size_t n, const BlockStep& block);
  bool SendPathCommand(std::uint32_t word, const std::string& path);
  bool RemoveFolderFilesAt(const std::string& path, int depth);
  unsigned Deadline(std::size_t k) const;

  bool overlapped_ = false;
  std::unique_ptr<ByteLink> link_;
  std::uint32_t timeout_ = 30000;
  TransferProgress* progress_ = nullptr;
  bool walkTooDeep_ = false;
};

}  // namespace device
