#pragma once
// A device session on the simulator's port, with the messages, the pauses and the bytes
// on the line recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "device/transport/DeviceWait.h"
#include "device/transport/SerialPort.h"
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

// The serial port to the simulator, on which only a command the instrument stays silent on
// meets the short time-out: a read ends once it has waited kSilenceMs and the instrument
// has given up the command the PC last sent; every other read waits as long as the
// session's time-out says, however late a loaded machine lets the instrument answer.
class SimLink : public device::ByteLink {
 public:
  explicit SimLink(const device::InstrumentSim& sim) : sim_(sim) {}
  bool Open(const std::string& name) override { return port_.Open(name); }
  int Close() override { return port_.Close(); }
  bool IsOpen() const override { return port_.IsOpen(); }
  void Purge() override { port_.Purge(); }
  std::size_t Write(const void* src, std::size_t n, unsigned timeoutMs) override {
    lastWrite_ = Clock::now();
    return port_.Write(src, n, timeoutMs);
  }
  std::size_t Read(void* dest, std::size_t n, unsigned timeoutMs) override {
    using std::chrono::milliseconds;
    constexpr milliseconds kSlice(20);
    const auto begin = Clock::now();
    const auto deadline = begin + milliseconds(timeoutMs);
    char* out = static_cast<char*>(dest);
    std::size_t got = 0;
    for (;;) {
      const auto start = Clock::now();
      const auto slice = std::clamp(std::chrono::duration_cast<milliseconds>(deadline - start),
                                    milliseconds(0), kSlice);
      got += port_.Read(out + got, n - got, static_cast<unsigned>(slice.count()));
      if (got == n || slice < kSlice) return got;
      // Ended well before its slice: the line hung up or failed.
      if (Clock::now() - start < kSlice / 2) return got;
      if (Clock::now() - begin >= milliseconds(kSilenceMs) &&
          sim_.GaveUpSilentCommandSince(lastWrite_))
        return got;
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  const device::InstrumentSim& sim_;
  device::SerialPort port_;
  Clock::time_point lastWrite_ = Clock::now();
};

class SimTest : public ::testing::Test {
 public:
  static device::InstrumentSim::Options Defaults() {
    device::InstrumentSim::Options o;
    o.records = SimDataRecords();
    return o;
  }

 protected:
  explicit SimTest(device::InstrumentSim::Options options = Defaults())
      : sim(std::move(options)), session(std::make_unique<SimLink>(sim)) {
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
