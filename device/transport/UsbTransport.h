#pragma once
// The USB side of the bulk link: the device list, one open device with its claimed
// interface, and synchronous bulk transfers. LibusbTransport is its libusb form; tests
// put a simulated instrument in its place.
#include <cstdint>

namespace device {

struct UsbDeviceIds {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

class UsbTransport {
 public:
  virtual ~UsbTransport() = default;
  // Starts the USB library; false when it cannot.
  virtual bool Init() = 0;
  // Takes a fresh device list and returns its length; negative on an error.
  virtual int ListDevices() = 0;
  // The ids of the device descriptor of the listed device; false when it cannot be read.
  virtual bool ReadDescriptor(int index, UsbDeviceIds& ids) = 0;
  // Opens the listed device as the one device of the transport.
  virtual bool OpenDevice(int index) = 0;
  // Drops the device list (an open device stays open).
  virtual void FreeDeviceList() = 0;
  virtual bool ClaimInterface(int number) = 0;
  virtual bool ReleaseInterface(int number) = 0;
  // One bulk transfer on the endpoint (bit 7 set: IN) of the open device: the library's
  // result (0 on success) and the bytes moved in transferred.
  virtual int BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length,
                           int& transferred, unsigned timeoutMs) = 0;
  virtual void CloseDevice() = 0;
  // Ends the USB library.
  virtual void Exit() = 0;
};

// The libusb-1.0 form on its default context. The kernel driver of a claimed interface is
// detached while the interface is claimed.
class LibusbTransport : public UsbTransport {
 public:
  LibusbTransport();
  ~LibusbTransport() override;
  LibusbTransport(const LibusbTransport&) = delete;
  LibusbTransport& operator=(const LibusbTransport&) = delete;

  bool Init() override;
  int ListDevices() override;
  bool ReadDescriptor(int index, UsbDeviceIds& ids) override;
  bool OpenDevice(int index) override;
  void FreeDeviceList() override;
  bool ClaimInterface(int number) override;
  bool ReleaseInterface(int number) override;
  int BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred,
                   unsigned timeoutMs) override;
  void CloseDevice() override;
  void Exit() override;

 private:
  struct State;
  State* state_;
};

}  // namespace device
