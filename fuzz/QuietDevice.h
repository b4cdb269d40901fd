#pragma once
// Link fuzz targets run without message boxes and without the links' waits.
#include "device/transport/DeviceWait.h"
#include "platform/Prompt.h"

inline void QuietDeviceOnce() {
  static const bool quiet = [] {
    platform::SetMessageHandler([](const std::string&) {});
    device::SetDeviceWait([](unsigned) {});
    return true;
  }();
  (void)quiet;
}
