/*
 * DeviceWait calls the installed wait when one is set and otherwise sleeps the thread;
 * SetDeviceWait swaps in a new wait and hands back the old one.
 */
#include "device/transport/DeviceWait.h"

#include <chrono>
#include <thread>

namespace device {
namespace {
DeviceWaitFunction g_wait;
}

void DeviceWait(unsigned ms) {
  if (g_wait) {
    g_wait(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DeviceWaitFunction SetDeviceWait(DeviceWaitFunction wait) {
  DeviceWaitFunction old = std::move(g_wait);
  g_wait = std::move(wait);
  return old;
}

}  // namespace device
