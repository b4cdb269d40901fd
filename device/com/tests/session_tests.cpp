// The device session against the simulator: probing, identity, listings, reads and writes
// by name, the screen frame, and every fault switch of the simulated instrument.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "device/com/tests/SimFixture.h"
#include "testsupport/TestPty.h"

namespace {

using namespace device;
using Fault = InstrumentSim::Fault;

constexpr const char* kNoLink = "Нет связи с прибором по USB!";
constexpr const char* kNoConfig = "Не получена конфигурация прибора!";
constexpr const char* kNoListing = "Невозможно получить список каталога!";
constexpr const char* kNotRead = "Файл из прибора не считан!";
constexpr const char* kNotWritten = "Файл в прибор не записан!";


// A missing port leaves portName and the time-out as they were. A terminal that opens but never
// answers clears portName and sets the 300 ms time-out. Only the simulator's port answers the
// probe and fills reserveFolder, and the probe leaves the link closed afterwards.
TEST_F(SimTest, OnlyTheSecondPortAnswers) {
  TestPty dead;  // nobody answers on it
  // A distinct starting time-out lets the test tell whether the failed probe changed it.
  session.link.SetPortTimeout(30000);
  EXPECT_FALSE(session.ProbePort("/dev/kl-no-such-port"));
  EXPECT_EQ(session.portName, "/dev/kl-no-such-port");  // not opened: kept
  EXPECT_EQ(session.link.PortTimeout(), 30000u);
  // The pseudo-terminal opens but stays silent, so this probe fails on the wait for an answer
  // rather than on the open.
  EXPECT_FALSE(session.ProbePort(dead.path));
  EXPECT_TRUE(session.portName.empty());
  EXPECT_EQ(session.link.PortTimeout(), 300u);
  EXPECT_TRUE(session.reserveFolder.empty());
  EXPECT_TRUE(session.ProbePort(sim.PortName()));
  EXPECT_EQ(session.portName, sim.PortName());
  // The reserve folder comes from the instrument during the probe; it was still empty after the
  // two failed probes.
  EXPECT_EQ(session.reserveFolder, "/tmp/prog/reserve");
  EXPECT_FALSE(session.link.IsOpen());
  EXPECT_TRUE(messages.empty());

  // The link is closed after the probe, so ReadDeviceConfig opens the remembered port on its own.
  ASSERT_TRUE(session.ReadDeviceConfig());
  EXPECT_EQ(session.GetDeviceInfo()->DeviceType(), 1u);
  EXPECT_EQ(session.GetDeviceInfo()->DeviceNumber(), 4321u);
  EXPECT_EQ(session.GetDeviceInfo()->version, 0x00010203u);
  // The 300 ms set by the failed probe is not raised again by the successful probe or the config
  // read.
  EXPECT_EQ(session.link.PortTimeout(), 300u);  // stays for every later operation
}

// An empty Operation still opens the port and pings, and with these arguments the ping is the only
// command sent. Once portName is cleared, the same call fails before any traffic and reports the
// no-link text once.
TEST_F(SimTest, RunOperationWithoutAnOperation) {
  EXPECT_TRUE(session.RunOperation(RUV_USB_DEVICE::Operation{}, true, kNotRead));
  EXPECT_EQ(sim.Commands(), (std::vector<std::uint32_t>{USB_CMD_PING}));
  session.portName.clear();
  EXPECT_FALSE(session.RunOperation(RUV_USB_DEVICE::Operation{}, false, kNotRead));
  EXPECT_EQ(messages, (std::vector<std::string>{kNoLink}));
}

// After a listing, dot entries, a subfolder and a name absent from the listing are refused from
// the listing alone. The size is reset to 0, nothing goes over the line and no message is shown.
TEST_F(SimTest, NamesThatAreNotListedFilesAreRefusedWithoutTraffic) {
  ASSERT_TRUE(session.ListDeviceDirectory("/tmp/data"));
  // The listed folder is kept with a trailing slash, ready for names to be appended.
  EXPECT_EQ(session.currentFolder, "/tmp/data/");
  sim.ClearTranscript();
  char buffer[64];
  for (const char* name : {"/.", "/..", "/sub", "999999"}) {
    SCOPED_TRACE(name);
    // A nonzero start value shows that the refusal writes 0 into size.
    std::uint32_t size = 5;
    EXPECT_FALSE(session.ReadDeviceFileToBuffer(name, buffer, sizeof buffer, size));
    EXPECT_EQ(size, 0u);
  }
  EXPECT_TRUE(sim.Transcript().empty());
  EXPECT_TRUE(messages.empty());
}

// FindListedFileSize takes the size from the last listing. A buffer of exactly that size receives
// the whole record and reports that many bytes.
TEST_F(SimTest, ReadsTakeTheListedSizeIntoABufferThatHoldsIt) {
  const auto records = SimDataRecords();
  ASSERT_TRUE(session.ListDeviceDirectory("/tmp/data"));
  std::uint32_t size = 0;
  ASSERT_TRUE(session.FindListedFileSize("105002", size));
  std::string buffer(size, '\0');
  std::uint32_t got = 0;
  ASSERT_TRUE(session.ReadDeviceFileToBuffer("105002", buffer.data(), buffer.size(), got));
  EXPECT_EQ(got, size);
  EXPECT_EQ(buffer, records.at("105002"));

  // A buffer smaller than the listed size: refused before the port opens.
  sim.ClearTranscript();
  // One byte less than the listed size fails with the not-read text, resets got to 0 and sends
  // nothing.
  EXPECT_FALSE(session.ReadDeviceFileToBuffer("105002", buffer.data(), size - 1, got));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(sim.Transcript().empty());
  EXPECT_EQ(messages, (std::vector<std::string>{kNotRead}));
}

// With every name listed twice by the simulator, the first entry's size wins; the expected value
// is the real record's length.
TEST_F(SimTest, DuplicateNamesTakeTheFirstSize) {
  sim.SetFault(Fault::DuplicateNames);
  ASSERT_TRUE(session.ListDeviceDirectory("/tmp/data"));
  std::uint32_t size = 0;
  ASSERT_TRUE(session.FindListedFileSize("105001", size));
  EXPECT_EQ(size, SimDataRecords().at("105001").size());
}

// Before any listing the name is used as given. After ListDeviceDirectory it is joined to the
// listed folder, so "105009" lands at "/tmp/data/105009".
TEST_F(SimTest, WritesLandInTheListedFolder) {
  const std::string bytes = "record";
  ASSERT_TRUE(session.WriteBufferToDeviceFile("bare", bytes.data(), 6));
  EXPECT_EQ(sim.File("bare"), bytes);  // no listing yet: the bare name
  ASSERT_TRUE(session.ListDeviceDirectory("/tmp/data"));
  ASSERT_TRUE(session.WriteBufferToDeviceFile("105009", bytes.data(), 6));
  EXPECT_EQ(sim.File("/tmp/data/105009"), bytes);
}

// Each case gives info.dat a length or removes it. Lengths 40 and 16 are accepted and yield the
// identity and reserved words; 8, 0 and a missing file fail with the no-config text. The identity
// packs the type above bit 24 and the number below it: (1 << 24) | 4321 gives type 1 and number
// 4321.
TEST_F(SimTest, IdentityFile) {
  struct Case {
    std::optional<std::uint32_t> infoSize;  // none: no "info.dat"
    bool ok;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{40, true}, Case{16, true},
                        Case{8, false}, Case{0, false}}) {
    // 9999 labels the case with no info.dat, which has no size.
    SCOPED_TRACE(c.infoSize.value_or(9999));
    // A fresh simulator and session per case keeps one case's fault or shortened file from
    // reaching the next.
    InstrumentSim local(Defaults());
    RUV_USB_DEVICE s;
    s.portName = local.PortName();
    s.link.SetPortTimeout(kPatientMs);
    if (c.infoSize)
      local.SetFault(Fault::InfoSize, *c.infoSize);
    else
      local.RemoveFile("/tmp/prog/info.dat");
    messages.clear();
    EXPECT_EQ(s.ReadDeviceConfig(), c.ok);
    if (c.ok) {
      EXPECT_EQ(s.GetDeviceInfo()->identity, (1u << 24) | 4321u);
      EXPECT_EQ(s.GetDeviceInfo()->reserved[1], 0x01020304u);
      EXPECT_TRUE(messages.empty());
    } else {
      // After a failed config read the session reports device type 255.
      EXPECT_EQ(s.GetDeviceInfo()->DeviceType(), 255u);
      EXPECT_EQ(messages, (std::vector<std::string>{kNoConfig}));
    }
  }
}

// The changed reserved word survives WriteDeviceInfo, so the session's own deviceInfo is what gets
// written. The instrument's info.dat is then 16 bytes long.
TEST_F(SimTest, WriteDeviceInfoReadsItBack) {
  ASSERT_TRUE(session.ReadDeviceConfig());
  session.deviceInfo.reserved[0] = 77;
  ASSERT_TRUE(session.RunOperation(&RUV_USB_DEVICE::WriteDeviceInfo, true, kNotWritten));
  EXPECT_EQ(session.deviceInfo.reserved[0], 77u);
  EXPECT_EQ(sim.File("/tmp/prog/info.dat")->size(), 16u);
}

// The frame is 320 × 240 = 76800 bytes. The last byte being 0x11 shows the whole frame arrived. A
// buffer one byte short is refused with no traffic and the not-read text.
TEST_F(SimTest, ScreenFrame) {
  std::uint32_t size = 0;
  ASSERT_TRUE(session.GetFrameSize(size));
  ASSERT_EQ(size, 320u * 240u);
  std::string frame(size, '\0');
  ASSERT_TRUE(session.ReadFrame(frame.data(), frame.size(), size));
  EXPECT_EQ(frame[size - 1], '\x11');
  sim.ClearTranscript();
  EXPECT_FALSE(session.ReadFrame(frame.data(), frame.size() - 1, size));
  EXPECT_TRUE(sim.Transcript().empty());
  EXPECT_EQ(messages, (std::vector<std::string>{kNotRead}));
}

// A frame of kMaxFrameSize + 1 bytes makes GetFrameSize fail and set the size to 0. The message
// handler is silenced only for this test and then restored.
TEST(SessionFrame, AFrameAbove16MiBIsRefused) {
  InstrumentSim::Options o;
  o.frame = std::string(kMaxFrameSize + 1, '\0');
  InstrumentSim sim(std::move(o));
  auto old = platform::SetMessageHandler([](const std::string&) {});
  RUV_USB_DEVICE session;
  session.portName = sim.PortName();
  std::uint32_t size = 9;
  EXPECT_FALSE(session.GetFrameSize(size));
  EXPECT_EQ(size, 0u);
  platform::SetMessageHandler(std::move(old));
}

// A session's steps, a wrong echo among them, on a PC that stalls within every kind of step.
TEST(SessionStalls, AStalledPcReadsAndWritesAsAQuickOneDoes) {
  // Each step pushes its success into results. The copy written to 105009 must equal the record
  // read from 105001. The two reads of 105002 follow the garbled-echo fault on READ_FILE, and the
  // clock is set and then read back through RunOperation.
  ExpectStallsChangeNothing([](SimRig& rig, std::vector<bool>& results) {
    RUV_USB_DEVICE& s = rig.session;
    char buffer[64 * 1024];
    std::uint32_t size = 0;
    results.push_back(s.ReadDeviceConfig());
    results.push_back(s.ListDeviceDirectory("/tmp/data") != nullptr);
    results.push_back(s.ReadDeviceFileToBuffer("105001", buffer, sizeof buffer, size));
    results.push_back(s.WriteBufferToDeviceFile("105009", buffer, size));
    results.push_back(rig.sim.File("/tmp/data/105009") == SimDataRecords().at("105001"));
    rig.sim.SetFault(Fault::GarbledEcho, USB_CMD_READ_FILE);
    results.push_back(s.ReadDeviceFileToBuffer("105002", buffer, sizeof buffer, size));
    results.push_back(s.ReadDeviceFileToBuffer("105002", buffer, sizeof buffer, size));
    results.push_back(s.GetFrameSize(size));
    std::string frame(size, '\0');
    results.push_back(s.ReadFrame(frame.data(), frame.size(), size));
    DEVICE_TIME clock{};
    results.push_back(s.RunOperation([&] { return s.link.CmdSetTime({1, 2, 3, 4, 5, 2030}); },
                                     true, kNotWritten));
    results.push_back(s.RunOperation([&] { return s.link.CmdGetTime(clock); }, true, kNotRead));
    // Only the year and the second are compared to show the clock set above came back.
    results.push_back(clock.year == 2030 && clock.second == 3);
  });
}

// Every fault of the simulated instrument: the operation fails with its text, within
// its time-out, and the next operation works again (a pulled cable excepted). A wrong
// answer or a pulled cable ends the operation at once: those cases run with a time-out far
// beyond the limit, so the limit shows the answer ended them, and the limit is far beyond
// what a loaded machine takes. A silence ends it at the short time-out, which only the
// silent command meets: the commands answered before it wait as long as any answer may.
// The instrument keeps no time-out: the next operation's open ends what the fault began.
TEST(SessionFaults, EveryFaultSwitch) {
  // Case pairs a fault and its argument with the operation it should break and the last message
  // expected (null for none). silent selects the short kSilenceMs time-out; otherwise the time-out
  // is kBeyondLimitMs.
  struct Case {
    const char* what;
    Fault fault;
    std::uint32_t arg;
    std::function<bool(RUV_USB_DEVICE&)> run;
    const char* message;  // null: none
    bool silent = false;  // only the time-out ends it
  };
  char buffer[64 * 1024];
  std::uint32_t size = 0;
  // read lists first, so that "105001" resolves to the listed folder and its listed size.
  const auto list = [](RUV_USB_DEVICE& s) { return s.ListDeviceDirectory("/tmp/data") != nullptr; };
  const auto read = [&](RUV_USB_DEVICE& s) {
    return s.ListDeviceDirectory("/tmp/data") &&
           s.ReadDeviceFileToBuffer("105001", buffer, sizeof buffer, size);
  };
  const Case cases[] = {
      {"silent ping", Fault::SilentCommand, USB_CMD_PING,
       [](RUV_USB_DEVICE& s) { return s.ReadDeviceConfig(); }, kNoLink, true},
      {"silent listing", Fault::SilentCommand, USB_CMD_LIST_DIR, list, kNoListing, true},
      {"garbled echo", Fault::GarbledEcho, USB_CMD_READ_FILE, read, kNotRead},
      {"short block", Fault::ShortBlock, USB_CMD_READ_FILE, read, kNotRead, true},
      {"count then silence", Fault::CountThenSilence, USB_CMD_LIST_DIR, list, kNoListing, true},
      {"garbled frame size", Fault::GarbledEcho, USB_CMD_GET_FRAME_SIZE,
       [&](RUV_USB_DEVICE& s) { return s.GetFrameSize(size); }, kNotRead},
      {"silent clock", Fault::SilentCommand, USB_CMD_GET_TIME,
       [](RUV_USB_DEVICE& s) {
         DEVICE_TIME t;
         return s.RunOperation([&] { return s.link.CmdGetTime(t); }, true, kNotRead);
       },
       kNotRead, true},
      {"self-listing folder", Fault::SelfListingFolder, 0,
       [](RUV_USB_DEVICE& s) {
         s.ListDeviceDirectory("/tmp/data");
         s.workingPath = "loop";
         return s.RunOperation(&RUV_USB_DEVICE::RemoveListedTreeOp, false, kNotWritten);
       },
       kNotWritten},
      {"short info.dat", Fault::InfoSize, 8, [](RUV_USB_DEVICE& s) { return s.ReadDeviceConfig(); },
       kNoConfig},
      {"disconnect in a listing", Fault::DisconnectAfter, 30, list, kNoListing},
  };
  // The session's waits are swapped for one that returns at once, so no wait counts toward the
  // measured time. The original is restored after the loop.
  auto old = device::SetDeviceWait([](unsigned) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstrumentSim sim(SimTest::Defaults());
    // Each case gets its own simulator and a session on a SimLink to it, so a pulled cable or a
    // shortened info.dat stays within the case.
    RUV_USB_DEVICE session(std::make_unique<SimLink>(sim));
    session.portName = sim.PortName();
    session.link.SetPortTimeout(c.silent ? kSilenceMs : kBeyondLimitMs);
    std::vector<std::string> messages;
    auto oldHandler =
        platform::SetMessageHandler([&](const std::string& t) { messages.push_back(t); });
    sim.SetFault(c.fault, c.arg);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.run(session));
    // The operation must end before kEndsWithinMs, show the case's text last and leave the link
    // closed.
    EXPECT_LT(MsSince(start), kEndsWithinMs) << "the operation did not end at the fault";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), c.message);
    EXPECT_FALSE(session.link.IsOpen());

    messages.clear();
    // A patient time-out for the recovery check, so only a real fault can fail it.
    session.link.SetPortTimeout(kPatientMs);
    // info.dat is made 16 bytes again. The self-listing fault stays switched on, and the recovery
    // steps below must still succeed with it.
    if (c.fault == Fault::InfoSize)
      sim.SetFault(Fault::InfoSize, 16);  // whole again (its first 8 bytes kept)
    else if (c.fault != Fault::SelfListingFolder)
      sim.SetFault(Fault::None);
    // After the disconnect, a new pseudo-terminal does not get the pulled port's name, and the
    // next config read fails with only the no-link text.
    if (c.fault == Fault::DisconnectAfter) {
      EXPECT_TRUE(sim.Disconnected());
      // The pulled port's name stays away: a terminal made now does not take it over.
      TestPty next;
      EXPECT_NE(next.path, sim.PortName());
      EXPECT_FALSE(session.ReadDeviceConfig());
      EXPECT_EQ(messages, (std::vector<std::string>{kNoLink}));
    } else {
      EXPECT_TRUE(session.ReadDeviceConfig());
      EXPECT_TRUE(read(session));
      EXPECT_TRUE(messages.empty());
    }
    platform::SetMessageHandler(std::move(oldHandler));
  }
  device::SetDeviceWait(std::move(old));
}

}  // namespace
