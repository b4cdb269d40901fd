#pragma once
// The record files of a connected instrument: the names of its record files and the names
// shown for them, reading a file over the link in use into the record buffer and handing
// it to the viewer library (NR240 records as ready packages), writing a record into an
// instrument file, screen images and video frames, and the firmware upgrade of a
// bulk-link instrument.
#include <cstdint>
#include <string>

#include "import/ImportSession.h"
#include "records/link/LinkHooks.h"
#include "records/link/ViewerCommands.h"

namespace device {
class RUV_USB_DEVICE;
}

namespace imports {

// The largest instrument file read: its command (40 bytes more) must fit a signed 32-bit
// size.
constexpr std::uint32_t kLargestDeviceFile = 0x7FFFFFFFu - 40;

// The link state that the import window sets up.
struct DeviceLinkState {
  bool BulkLinkInUse = false;     // false: the COM link's connection serves
  std::uint32_t DeviceId = 0;     // the id the bulk-link instrument reported
  std::uint32_t DeviceNumber = 0;  // the NR240's number; 0 until it is read
  device::RUV_USB_DEVICE* DeviceConnection = nullptr;  // its DEVICE_INFO is DeviceInfo
};

bool IsNR240Id(std::uint32_t id);

class DeviceRecordFiles {
 public:
  // createProgress: the progress window of a firmware upgrade (empty: none).
  DeviceRecordFiles(records::ViewerCommands& commands, ImportSessionState& state,
                    DeviceLinkState& link, records::ViewerLinkHooks hooks = {},
                    ImportProgressFactory createProgress = {});
  DeviceRecordFiles(const DeviceRecordFiles&) = delete;
  DeviceRecordFiles& operator=(const DeviceRecordFiles&) = delete;

  bool IsDeviceRecordFileName(const std::string& name) const;
  int DeviceFileKind(const std::string& name) const;
  std::string DeviceFileDisplayName(const std::string& name) const;
  std::string DeviceFileName(const std::string& displayName) const;
  // The display name of a record file that comes back from it; "0" for a file it does not
  // come back from, which is not listed: a shown name read never reads another file.
  std::string ListedDisplayName(const std::string& name) const;

  void ImportDeviceFile(const std::string& path, bool showMessages);
  void ViewDeviceFile(const std::string& path);
  void SendDeviceFile(std::uint8_t code, const std::string& path, bool showMessages);
  // COM link only.
  void WriteDeviceFile(const std::string& name, const void* bytes, std::uint32_t size);
  void ViewScreenBuffer(const void* bytes, std::int32_t size);
  void ViewRecordBuffer(const void* bytes, std::int32_t size);
  bool ViewVideoFrame(const void* frame, std::int32_t size);
  // Bulk link: uploads the local firmware file to "NR58:/FIRMWARE/" and applies it. The
  // file goes through a buffer of its own; the record buffer keeps its record.
  void UpgradeNR58Firmware(const std::string& path);

 private:
  // The file's size over the link in use; false when it cannot be found out.
  bool DeviceFileSize(const std::string& path, std::uint32_t& size);
  bool ReadDeviceFile(const std::string& path, std::uint32_t size);
  void Tell(bool show, const char* key, const char* text) const;

  records::ViewerCommands& commands_;
  ImportSessionState& state_;
  DeviceLinkState& link_;
  records::ViewerLinkHooks hooks_;
  ImportProgressFactory createProgress_;
};

}  // namespace imports
