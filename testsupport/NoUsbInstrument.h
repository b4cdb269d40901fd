#pragma once
// A USB bus without the bulk-link instrument: the device list is empty.
#include "device/transport/UsbTransport.h"

struct NoUsbInstrument : device::UsbTransport {
  bool Init() override { return true; }
  int ListDevices() override { return 0; }
  bool ReadDescriptor(int, device::UsbDeviceIds&) override { return false; }
  bool OpenDevice(int) override { return false; }
  void FreeDeviceList() override {}
  bool ClaimInterface(int) override { return false; }
  bool ReleaseInterface(int) override { return false; }
  int BulkTransfer(std::uint8_t, std::uint8_t*, int, int&, unsigned) override { return -1; }
  void CloseDevice() override {}
  void Exit() override {}
};
