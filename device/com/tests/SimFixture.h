#pragma once
// A device session on the simulator's port, with the messages, the pauses and the bytes
// on the line recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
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
// How long past its time-out a read on the simulator's port waits for an answer that is on
// its way: a test fails, not hangs, when none comes.
constexpr std::chrono::minutes kAnswerLimit(1);

// The serial port to the simulator, on which only the silence of the instrument meets the
// session's time-out: a read ends at the time-out once a fault keeps the instrument silent
// and it has taken every byte the PC sent; otherwise it waits for the answer however late a
// loaded machine lets the instrument give it. An open first waits until the instrument has
// taken what the PC sent before, so that the purge drops nothing still on its way. Another
// port is a plain serial port.
class SimLink : public device::ByteLink {
 public:
  explicit SimLink(const device::InstrumentSim& sim) : sim_(sim) {}
  bool Open(const std::string& name) override {
    onSim_ = name == sim_.PortName();
    WaitSimTookAll();
    return port_.Open(name);
  }
  int Close() override { return port_.Close(); }
  bool IsOpen() const override { return port_.IsOpen(); }
  void Purge() override {
    WaitSimTookAll();
    port_.Purge();
  }
  std::size_t Write(const void* src, std::size_t n, unsigned timeoutMs) override {
    if (stall_.count() > 0) StallBefore(static_cast<const unsigned char*>(src), n);
    const std::size_t sent = port_.Write(src, n, timeoutMs);
    if (onSim_) written_ += sent;
    return sent;
  }
  std::size_t Read(void* dest, std::size_t n, unsigned timeoutMs) override {
    if (!onSim_) return port_.Read(dest, n, timeoutMs);
    using std::chrono::milliseconds;
    constexpr unsigned kSliceMs = 20;
    const auto due = Clock::now() + milliseconds(timeoutMs);
    char* out = static_cast<char*>(dest);
    std::size_t got = 0;
    for (;;) {
      got += port_.Read(out + got, n - got, kSliceMs);
      if (got == n || !port_.IsOpen()) return got;
      if (sim_.Disconnected()) return got + port_.Read(out + got, n - got, 0);
      const auto now = Clock::now();
      if (now >= due && sim_.SilentHavingTaken(written_)) return got;
      if (now >= due + kAnswerLimit) {
        ADD_FAILURE() << "no answer came within a minute past the time-out";
        return got;
      }
    }
  }

  // From now on the PC stalls before a write within a command, as a loaded machine stalls
  // a process between two writes: the first time each kind of write (a framing word, another
  // word, a block) comes in each command.
  void StallWithinCommands(std::chrono::milliseconds stall) { stall_ = stall; }

 private:
  using Clock = std::chrono::steady_clock;
  void WaitSimTookAll() const {
    if (!onSim_) return;
    EXPECT_TRUE(sim_.WaitTaken(written_, kAnswerLimit)) << "the instrument took not all the PC sent";
  }
  void StallBefore(const unsigned char* bytes, std::size_t n) {
    using namespace device;
    static const std::set<std::uint32_t> commands = {
        USB_CMD_PING,        USB_CMD_READ_FILE,      USB_CMD_LIST_DIR,       USB_CMD_PATH_4,
        USB_CMD_GET_TIME,    USB_CMD_INSTALL,        USB_CMD_GET_FRAME_SIZE, USB_CMD_READ_FRAME,
        USB_CMD_WRITE_FILE,  USB_CMD_DELETE_FILE,    USB_CMD_DELETE_DIR,     USB_CMD_SET_TIME,
        USB_CMD_MAKE_EXECUTABLE, USB_CMD_BACKUP,     USB_CMD_RESTORE,        USB_CMD_RESTART,
        USB_CMD_CONTROL_4};
    static const std::set<std::uint32_t> framing = {USB_CMD_READ_BUFFER, USB_CMD_READ_BLOCK,
                                                    USB_CMD_WRITE_BUFFER, USB_CMD_WRITE_BLOCK};
    const std::uint32_t word =
        n == 4 ? bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24 : 0;
    if (n == 4 && commands.count(word)) {
      command_ = word;  // a command begins: no stall within one yet
      return;
    }
    const std::uint32_t kind = n != 4 ? 1 : framing.count(word) ? word : 0;
    if (stalled_.insert({command_, kind}).second) std::this_thread::sleep_for(stall_);
  }

  const device::InstrumentSim& sim_;
  device::SerialPort port_;
  bool onSim_ = false;         // the port open is the simulator's
  std::uint64_t written_ = 0;  // to the simulator since the link was made
  std::chrono::milliseconds stall_{0};
  std::uint32_t command_ = 0;
  std::set<std::pair<std::uint32_t, std::uint32_t>> stalled_;
};

// A device session on a simulated instrument of its own, with the session's messages and
// pauses recorded while it lives.
class SimRig {
 public:
  static device::InstrumentSim::Options Defaults() {
    device::InstrumentSim::Options o;
    o.records = SimDataRecords();
    return o;
  }

  explicit SimRig(device::InstrumentSim::Options options = Defaults())
      : sim(std::move(options)), session(MakeLink()) {
    oldHandler_ = platform::SetMessageHandler([this](const std::string& t) { messages.push_back(t); });
    oldWait_ = device::SetDeviceWait([this](unsigned ms) { waits.push_back(ms); });
    session.portName = sim.PortName();
    session.link.SetPortTimeout(kPatientMs);
  }
  ~SimRig() {
    platform::SetMessageHandler(std::move(oldHandler_));
    device::SetDeviceWait(std::move(oldWait_));
  }
  SimRig(const SimRig&) = delete;
  SimRig& operator=(const SimRig&) = delete;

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
  SimLink* line = nullptr;  // the session's link
  device::RUV_USB_DEVICE session;
  std::vector<std::string> messages;
  std::vector<unsigned> waits;

 private:
  std::unique_ptr<device::ByteLink> MakeLink() {
    auto link = std::make_unique<SimLink>(sim);
    line = link.get();
    return link;
  }

  platform::MessageHandler oldHandler_;
  device::DeviceWaitFunction oldWait_;
};

class SimTest : public ::testing::Test, public SimRig {
 protected:
  explicit SimTest(device::InstrumentSim::Options options = Defaults())
      : SimRig(std::move(options)) {}
};

// What a run on a simulated instrument came to: the results of its steps, the messages
// and pauses of the session, and every byte that crossed the line, in its pieces.
struct SimOutcome {
  std::vector<bool> results;
  std::vector<std::string> messages;
  std::vector<unsigned> waits;
  std::vector<std::pair<bool, std::string>> transcript;
  bool operator==(const SimOutcome&) const = default;
};

// Runs the steps on a rig of their own, once as quick as the machine allows, once with the
// PC stalled far beyond any wait the instrument might keep (kStallMs) before every kind of
// write within every command, and expects both to end alike.
constexpr std::chrono::milliseconds kStallMs(400);
inline void ExpectStallsChangeNothing(const std::function<void(SimRig&, std::vector<bool>&)>& steps) {
  SimOutcome outcomes[2];
  for (int stalled = 0; stalled < 2; ++stalled) {
    SimRig rig;
    if (stalled) rig.line->StallWithinCommands(kStallMs);
    SimOutcome& o = outcomes[stalled];
    steps(rig, o.results);
    o.messages = rig.messages;
    o.waits = rig.waits;
    for (const auto& piece : rig.sim.Transcript()) o.transcript.emplace_back(piece.fromPc, piece.bytes);
  }
  EXPECT_EQ(outcomes[1].results, outcomes[0].results);
  EXPECT_EQ(outcomes[1].messages, outcomes[0].messages);
  EXPECT_EQ(outcomes[1].waits, outcomes[0].waits);
  EXPECT_TRUE(outcomes[1].transcript == outcomes[0].transcript)
      << "the stalled run's line differs from piece "
      << std::mismatch(outcomes[0].transcript.begin(), outcomes[0].transcript.end(),
                       outcomes[1].transcript.begin(), outcomes[1].transcript.end())
                 .first - outcomes[0].transcript.begin()
      << " of " << outcomes[0].transcript.size();
}

inline long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}
