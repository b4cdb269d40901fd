#pragma once
// A device session on the simulator's port, with the messages, the pauses and the bytes
// on the line recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "device/transport/DeviceWait.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "device/sim/InstrumentSim.h"
#include "platform/Prompt.h"
#include "testsupport/SimRecords.h"

// The sessions' time-outs: where an answer is due, one that no machine is slow enough to
// reach; where the silence is what a test is about, a short one.
constexpr unsigned kPatientMs = 5000;
constexpr unsigned kSilenceMs = 250;
// The most a test allows for what ends at once or at a time-out: far beyond both, so that a
// loaded machine never fails it, only a wait that did not end. Where an answer is to end
// the wait at once, the time-out is several times longer still: only the answer can end it
// within the limit.
constexpr long kEndsWithinMs = 30000;
constexpr unsigned kBeyondLimitMs = 4 * kEndsWithinMs;

class SimTest : public ::testing::Test {
 public:
  static device::InstrumentSim::Options Defaults() {
    device::InstrumentSim::Options o;
    o.records = SimDataRecords();
    return o;
  }

 protected:
  explicit SimTest(device::InstrumentSim::Options options = Defaults())
      : sim(std::move(options)) {
    oldHandler_ = platform::SetMessageHandler([this](const std::string& t) { messages.push_back(t); });
    oldWait_ = device::SetDeviceWait([this](unsigned ms) { waits.push_back(ms); });
    session.portName = sim.PortName();
    session.link.SetPortTimeout(kPatientMs);
  }
  ~SimTest() override {
    platform::SetMessageHandler(std::move(oldHandler_));
    device::SetDeviceWait(std::move(oldWait_));
  }

  // The core on the simulator's open port.
  device::RUV_USB_CORE& OpenLink() {
    EXPECT_TRUE(session.link.OpenPort(sim.PortName(), false));
    return session.link;
  }

  static std::string Word(std::uint32_t w) {
    return {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
            static_cast<char>(w >> 24)};
  }

  // The lengths of the blocks that followed each block word from the PC.
  std::vector<std::size_t> BlocksAfter(std::uint32_t blockWord) const {
    const auto t = sim.Transcript();
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
      if (t[i].fromPc && t[i].bytes == Word(blockWord)) sizes.push_back(t[i + 1].bytes.size());
    return sizes;
  }

  device::InstrumentSim sim;
  device::RUV_USB_DEVICE session;
  std::vector<std::string> messages;
  std::vector<unsigned> waits;

 private:
  platform::MessageHandler oldHandler_;
  device::DeviceWaitFunction oldWait_;
};

// The instrument gives up a command whose bytes stay away, and what comes after a fault,
// once the line has been quiet for a while: the next command waits for that.
inline void LetSimGiveUp(device::InstrumentSim& sim) {
  EXPECT_TRUE(sim.WaitListening(std::chrono::minutes(1))) << "the instrument did not settle";
}

inline long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}
