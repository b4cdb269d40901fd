/*
 * Wraps libusb's default context behind UsbTransport: Init starts it, ListDevices takes a fresh
 * device list whose indices ReadDescriptor and OpenDevice then use, and the one opened handle
 * serves ClaimInterface, BulkTransfer and ReleaseInterface until CloseDevice. The list and the
 * handle live in a private State, which keeps libusb types out of the header. Exit drops the list
 * before ending the library.
 */
#include <libusb.h>

#include "device/transport/UsbTransport.h"

namespace device {

struct LibusbTransport::State {
  libusb_device** list = nullptr;
  ssize_t count = 0;
  libusb_device_handle* handle = nullptr;
};

LibusbTransport::LibusbTransport() : state_(new State) {}

LibusbTransport::~LibusbTransport() {
  FreeDeviceList();
  delete state_;
}

bool LibusbTransport::Init() { return libusb_init(nullptr) == 0; }

int LibusbTransport::ListDevices() {
  // A new list replaces any older one, and the older one's devices are unreferenced first.
  FreeDeviceList();
  const ssize_t n = libusb_get_device_list(nullptr, &state_->list);
  if (n < 0) {
    state_->list = nullptr;
    return -1;
  }
  state_->count = n;
  return static_cast<int>(n);
}

bool LibusbTransport::ReadDescriptor(int index, UsbDeviceIds& ids) {
  if (!state_->list || index < 0 || index >= state_->count) return false;
  libusb_device_descriptor d{};
  if (libusb_get_device_descriptor(state_->list[index], &d) != 0) return false;
  ids.vendor = d.idVendor;
  ids.product = d.idProduct;
  return true;
}

bool LibusbTransport::OpenDevice(int index) {
  // A second open fails while a handle is still held, so the transport keeps to its one device.
  if (!state_->list || index < 0 || index >= state_->count || state_->handle) return false;
  return libusb_open(state_->list[index], &state_->handle) == 0;
}

void LibusbTransport::FreeDeviceList() {
  if (state_->list) libusb_free_device_list(state_->list, 1);
  state_->list = nullptr;
  state_->count = 0;
}

bool LibusbTransport::ClaimInterface(int number) {
  if (!state_->handle) return false;
  // Auto-detach lets libusb unbind a kernel driver from the interface while it is claimed and bind
  // it again on release.
  libusb_set_auto_detach_kernel_driver(state_->handle, 1);
  return libusb_claim_interface(state_->handle, number) == 0;
}

bool LibusbTransport::ReleaseInterface(int number) {
  return state_->handle && libusb_release_interface(state_->handle, number) == 0;
}

int LibusbTransport::BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length,
                                  int& transferred, unsigned timeoutMs) {
  transferred = 0;
  if (!state_->handle) return LIBUSB_ERROR_NO_DEVICE;
  return libusb_bulk_transfer(state_->handle, endpoint, data, length, &transferred, timeoutMs);
}

void LibusbTransport::CloseDevice() {
  if (state_->handle) libusb_close(state_->handle);
  state_->handle = nullptr;
}

void LibusbTransport::Exit() {
  FreeDeviceList();
  libusb_exit(nullptr);
}

}  // namespace device
