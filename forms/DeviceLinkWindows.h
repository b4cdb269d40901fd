#pragma once
// The windows of the COM link, made once with the main window: the transfer progress,
// the device clock and the port-settings dialog. The device connection shows its
// transfers in the first and its clock in the second.
#include <QWidget>

namespace device {
class RUV_USB_DEVICE;
}

namespace forms {

class TRuvUSB_Move;
class TRuvUSB_Time;
class TRuvUART_Conf;

struct DeviceLinkWindows {
  DeviceLinkWindows(device::RUV_USB_DEVICE& connection, QWidget* owner);
  ~DeviceLinkWindows();
  DeviceLinkWindows(const DeviceLinkWindows&) = delete;
  DeviceLinkWindows& operator=(const DeviceLinkWindows&) = delete;

  device::RUV_USB_DEVICE& connection;
  TRuvUSB_Time* RuvUSB_Time;
  TRuvUART_Conf* RuvUART_Conf;
  TRuvUSB_Move* RuvUSB_Move;
};

}  // namespace forms
