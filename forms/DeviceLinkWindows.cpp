#include "forms/DeviceLinkWindows.h"

#include "device/com/RUV_USB_DEVICE.h"
#include "forms/RuvUartConf.h"
#include "forms/RuvUsbMove.h"
#include "forms/RuvUsbTime.h"

namespace forms {

DeviceLinkWindows::DeviceLinkWindows(device::RUV_USB_DEVICE& c, QWidget* owner)
    : connection(c),
      RuvUSB_Time(new TRuvUSB_Time(owner)),
      RuvUART_Conf(new TRuvUART_Conf(owner)),
      RuvUSB_Move(new TRuvUSB_Move(owner)) {
  connection.link.SetProgressWindow(RuvUSB_Move);
  connection.SetClockWindow(RuvUSB_Time);
}

DeviceLinkWindows::~DeviceLinkWindows() {
  // The windows go with their owner; the connection no longer reaches them.
  connection.link.SetProgressWindow(nullptr);
  connection.SetClockWindow(nullptr);
}

}  // namespace forms
