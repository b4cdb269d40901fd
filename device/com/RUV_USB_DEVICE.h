#pragma once
// The main program's connection to a Ruvelo-family instrument on the COM link: the port
// the instrument answered on, its identity block and last folder listing, and every
// operation run as one cycle of open, optional ping, operation, failure text, close.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/com/ComTypes.h"
#include "device/com/RUV_USB_CORE.h"

namespace device {

class RUV_USB_DEVICE;

// The device clock window as the session shows it.
class DeviceClockWindow {
 public:
  virtual ~DeviceClockWindow() = default;
  virtual void ShowFor(RUV_USB_DEVICE& session) = 0;
};

class RUV_USB_DEVICE {
 public:
  using Operation = bool (RUV_USB_DEVICE::*)();

  RUV_USB_DEVICE();
  explicit RUV_USB_DEVICE(std::unique_ptr<ByteLink> link);

  bool RunOperation(Operation operation, bool pingFirst, const char* failureText);
  // The same cycle around any step on the open link.
  bool RunOperation(const std::function<bool()>& operation, bool pingFirst,
                    const char* failureText);

  bool ProbePort(const std::string& name);
  bool ReadDeviceConfig();
  DEVICE_INFO* GetDeviceInfo() { return &deviceInfo; }
  bool ReadDeviceInfo();
  bool WriteDeviceInfo();
  const USB_DIR_LISTING* ListDeviceDirectory(const std::string& folder);
  bool FindListedFileSize(const std::string& name, std::uint32_t& size) const;
  // The buffer holds capacity bytes; a listed or given size beyond it is refused.
  bool ReadDeviceFileToBuffer(const std::string& name, void* buffer, std::size_t capacity,
                              std::uint32_t& size);
  bool WriteBufferToDeviceFile(const std::string& name, const void* data, std::uint32_t length);
  bool GetFrameSize(std::uint32_t& size);
  bool ReadFrame(void* buffer, std::size_t capacity, std::uint32_t length);
  void ShowDeviceClock();
  void SetClockWindow(DeviceClockWindow* window) { clockWindow_ = window; }

  RUV_USB_CORE& Link() { return link; }

  // Operations (inputs and outputs in the fields below).
  bool ListPathOp();
  bool ReadInfoFileOp();
  bool ReadPathToBufferOp();
  bool WriteBufferToPathOp();
  bool GetFrameSizeOp();
  bool ReadFrameOp();
  bool DeleteListedFileOp();
  bool Path4Op();
  bool RemoveListedTreeOp();
  bool ReadPathToLocalFileOp();
  bool WriteLocalFileToPathOp();
  bool InstallExecutableOp();

  // Update packages: parses the package and installs it in one session on the port,
  // showing the failing step's text.
  bool UpdateFromPackage(const std::string& path);
  bool InstallUpdatePackage();
  bool RestartDevice();
  // Reserve-copy and service operations.
  bool ReserveExists();
  bool DeleteReserve();
  bool MakeReserve();
  bool RestoreFromReserve();
  bool MakeFileExecutable();
  bool SendServiceWord();

  bool OpenSession();
  int CloseSession();
  bool PingSession();

  std::string portName;
  RUV_USB_CORE link;
  DEVICE_INFO deviceInfo;
  CONFIG_INFO configInfo;
  USB_DIR_LISTING listing;
  std::string currentFolder;
  std::string localFolder;
  std::string reserveFolder;
  std::uint32_t size = 0;
  bool reserveCopy = false;
  std::string updatePackagePath;
  std::string workingPath;
  std::string localPath;
  std::string errorText;  // at most 255 bytes
  void* buffer = nullptr;
  std::size_t bufferCapacity = 0;

 private:
  void StoreError(const char* text);
  // Keeps the text as the error text; false.
  bool Failed(const char* text);
  DeviceClockWindow* clockWindow_ = nullptr;
};

}  // namespace device
