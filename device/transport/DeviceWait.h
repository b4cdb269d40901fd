#pragma once
// The instruments' pauses (on the COM link 3000 ms after backup, restore and restart,
// 5000 ms after an install; on the bulk link 100 ms after the session begins) are plain
// sleeps; tests put a function of their own in their place.
#include <functional>

namespace device {

using DeviceWaitFunction = std::function<void(unsigned ms)>;

void DeviceWait(unsigned ms);
// Installs a wait (null: the plain sleep) and returns the previous one.
DeviceWaitFunction SetDeviceWait(DeviceWaitFunction wait);

}  // namespace device
