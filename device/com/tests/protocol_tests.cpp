// The word protocol against the simulated instrument: how buffers split into blocks, how
// strings are cut, and how long a missing answer is waited for.
#include <chrono>

#include "device/com/tests/SimFixture.h"

namespace {

using namespace device;

TEST_F(SimTest, ReadBuffersSplitTheirRemainder) {
  struct Case {
    std::uint32_t size;
    std::vector<std::size_t> blocks;
  };
  const Case cases[] = {{8320, {4096, 4096, 127, 1}},
                        {8200, {4096, 4096, 8}},
                        {4096, {4096}},
                        {64, {63, 1}},
                        {0, {}}};
  RUV_USB_CORE& link = OpenLink();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    sim.PutFile("/tmp/data/f", bytes);
    sim.ClearTranscript();
    std::string got(c.size, '\x55');
    ASSERT_TRUE(link.CmdReadFile("/tmp/data/f", got.data(), c.size));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(BlocksAfter(USB_CMD_READ_BLOCK), c.blocks);
    const auto t = sim.Transcript();
    EXPECT_EQ(t.back().bytes, Word(USB_CMD_READ_BUFFER));  // the closing echo
  }
}

TEST_F(SimTest, WriteBuffersSendTheirRemainderWhole) {
  RUV_USB_CORE& link = OpenLink();
  const std::string bytes(8320, 'w');
  sim.ClearTranscript();
  ASSERT_TRUE(link.CmdWriteFile("/tmp/data/w", bytes.data(), 8320));
  // The path string is one block of 11 bytes before the file's blocks.
  EXPECT_EQ(BlocksAfter(USB_CMD_WRITE_BLOCK), (std::vector<std::size_t>{11, 4096, 4096, 128}));
  EXPECT_EQ(sim.File("/tmp/data/w"), bytes);
}

TEST_F(SimTest, StringsAreCutAt1024) {
  RUV_USB_CORE& link = OpenLink();
  sim.ClearTranscript();
  ASSERT_TRUE(link.CmdDeleteFile(std::string(1500, 'p')));
  EXPECT_EQ(sim.Transcript()[1].bytes, Word(1024));
  EXPECT_EQ(BlocksAfter(USB_CMD_WRITE_BLOCK), (std::vector<std::size_t>{1024}));

  const std::string longName(5000, 'n');
  sim.PutFile("/tmp/data/" + longName, "x");
  USB_DIR_LISTING listing;
  ASSERT_TRUE(link.CmdListDir("/tmp/data", listing));
  bool found = false;
  for (const auto& e : listing) found |= e.name == longName.substr(0, 1024);
  EXPECT_TRUE(found);
}

// The line from the instrument since the transcript was cleared.
std::string FromInstrument(const InstrumentSim& sim) {
  std::string bytes;
  for (const auto& piece : sim.Transcript())
    if (!piece.fromPc) bytes += piece.bytes;
  return bytes;
}

TEST_F(SimTest, AMissingEchoFailsWithinTheTimeOut) {
  RUV_USB_CORE& link = OpenLink();
  link.SetPortTimeout(kSilenceMs);
  sim.SetFault(InstrumentSim::Fault::SilentCommand);
  sim.ClearTranscript();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.CmdPing());
  EXPECT_GE(MsSince(start), kSilenceMs);
  EXPECT_LT(MsSince(start), kEndsWithinMs) << "the ping waited on past its time-out";
  // It was the ping's echo that timed out: the ping went, and nothing came back.
  EXPECT_EQ(sim.Commands(), std::vector<std::uint32_t>{USB_CMD_PING});
  EXPECT_EQ(FromInstrument(sim), "");
}

TEST_F(SimTest, AShortReadFailsInsteadOfReadingZeros) {
  // Only the echo and a count of two arrive: the listing must not take two empty names.
  RUV_USB_CORE& link = OpenLink();
  link.SetPortTimeout(kSilenceMs);
  sim.SetFault(InstrumentSim::Fault::CountThenSilence);
  sim.ClearTranscript();
  USB_DIR_LISTING listing = {{"old", 1}};
  EXPECT_FALSE(link.CmdListDir("/tmp/data", listing));
  EXPECT_TRUE(listing.empty());
  // The wait that timed out was the first name's: the line ends with the echo and the count
  // of the two dot entries and the records.
  const std::string answered = FromInstrument(sim);
  ASSERT_GE(answered.size(), 8u);
  EXPECT_EQ(answered.substr(answered.size() - 8),
            Word(USB_CMD_LIST_DIR) + Word(static_cast<std::uint32_t>(2 + SimDataRecords().size())));
  // A silent clock would read as all zeros and count as answered.
  DEVICE_TIME time{1, 2, 3, 4, 5, 2001};
  sim.SetFault(InstrumentSim::Fault::SilentCommand, USB_CMD_GET_TIME);
  sim.ClearTranscript();
  EXPECT_FALSE(link.CmdGetTime(time));
  EXPECT_EQ(time.year, 2001u);
  EXPECT_EQ(sim.Commands(), std::vector<std::uint32_t>{USB_CMD_GET_TIME});
  EXPECT_EQ(FromInstrument(sim), "");
}

TEST(RuvUsbCore, ClosedPort) {
  RUV_USB_CORE link;
  EXPECT_FALSE(link.OpenPort("/dev/kl-no-such-port", false));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.CmdPing());
  EXPECT_EQ(link.ClosePort(), -1);
}

}  // namespace
