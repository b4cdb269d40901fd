// The bulk link's PC side with the input as everything the instrument says: each reply
// and data piece takes a control byte (time-out, a short piece of a given length, or the
// whole piece) and then its bytes from the input. The session opens, asks the id and the
// serial number, lists a folder and puts every listed name through the name functions of
// the device record files, reads the first file, takes a screen-shot name, writes a file
// and applies firmware.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/bulk/BulkLink.h"
#include "fuzz/QuietDevice.h"
#include "device/transport/UsbTransport.h"
#include "import/DeviceFiles.h"
#include "import/ReadData.h"

namespace {

class ScriptedTransport : public device::UsbTransport {
 public:
  ScriptedTransport(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Init() override { return true; }
  int ListDevices() override { return 2; }
  bool ReadDescriptor(int index, device::UsbDeviceIds& ids) override {
    ids = index == 0 ? device::UsbDeviceIds{0x1d6b, 2}
                     : device::UsbDeviceIds{device::BULK_VENDOR_ID, device::BULK_PRODUCT_ID};
    return true;
  }
  bool OpenDevice(int) override { return true; }
  void FreeDeviceList() override {}
  bool ClaimInterface(int) override { return true; }
  bool ReleaseInterface(int) override { return true; }
  int BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred,
                   unsigned) override {
    transferred = 0;
    if (!(endpoint & 0x80)) {
      transferred = length;
      return 0;
    }
    if (at_ >= size_) return -7;
    const std::uint8_t control = data_[at_++];
    if (control % 4 == 0) return -7;
    std::size_t n = static_cast<std::size_t>(length);
    if (control % 4 == 1 && length > 0) n = (control >> 2) % static_cast<std::size_t>(length);
    n = std::min(n, size_ - at_);
    if (n) std::memcpy(data, data_ + at_, n);
    at_ += n;
    transferred = static_cast<int>(n);
    return 0;
  }
  void CloseDevice() override {}
  void Exit() override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietDeviceOnce();
  ScriptedTransport transport(data, size);
  device::bulk_set_transport(&transport);
  if (device::bulk_open() != device::BULK_OK) {
    device::bulk_set_transport(nullptr);
    return 0;
  }
  records::InterfaceState ui;
  records::ViewerCommands commands({}, ui);
  imports::ImportSessionState state;
  imports::DeviceLinkState link;
  imports::DeviceRecordFiles files(commands, state, link);
  std::uint32_t word = 0;
  device::bulk_get_device_id(&link.DeviceId);
  device::bulk_get_serial(&link.DeviceNumber);
  // The import window's listing of the instrument, its kind filter and its paths.
  imports::ReadDataLogic logic(files, link, state);
  link.BulkLinkInUse = true;
  std::vector<std::string>& names = logic.DeviceFileList;
  logic.ListBulkFiles(names);
  if (names.size() > 64) names.resize(64);
  for (const std::string& name : names) {
    files.IsDeviceRecordFileName(name);
    files.DeviceFileKind(name);
    files.DeviceFileName(files.DeviceFileDisplayName(name));
  }
  logic.OfferKinds();
  for (const std::string& shown : logic.FilesOfKinds(logic.OfferedKinds)) logic.DevicePath(shown);
  device::DEVICE_INFO info;
  logic.ReadBulkInfo(info);
  const std::string path = "NR58:/REPORTS/" + (names.empty() ? std::string("x") : names.back());
  if (device::bulk_get_file_size(path.c_str(), &word) == device::BULK_OK) {
    std::vector<std::uint8_t> buffer(word < 65536 ? word : 65536);
    device::bulk_read_file(path.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  }
  char shot[device::BULK_SCREENSHOT_NAME_SIZE + 1] = {};
  device::bulk_get_screenshot_name(shot);
  const std::string bytes(4160, 'f');
  device::bulk_write_file("NR58:/FIRMWARE/f.frw", bytes.data(), 4160);
  device::bulk_apply_firmware("NR58:/FIRMWARE/f.frw", &word);
  device::bulk_close();
  device::bulk_set_transport(nullptr);
  return 0;
}
