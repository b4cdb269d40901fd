// The instrument commands against the simulator: the listing's bytes on the line, the
// removal walks, the clock, the screen frame, the restart and the transfers with progress.
#include <filesystem>
#include <fstream>

#include "device/com/TransferProgress.h"
#include "device/com/tests/SimFixture.h"
#include "testsupport/TempDir.h"

namespace {

using namespace device;

TEST_F(SimTest, ListDirBytesOnTheLine) {
  // A folder of one 300-byte file with a five-character name, without its dot entries.
  sim.PutFile("/tmp/lst/abcde", std::string(300, 'z'));
  RUV_USB_CORE& link = OpenLink();
  sim.SetFault(InstrumentSim::Fault::None);
  // Dropping what the open put on the line makes the transcript start at the listing command.
  sim.ClearTranscript();
  USB_DIR_LISTING listing;
  ASSERT_TRUE(link.CmdListDir("/tmp/lst", listing));
  const auto t = sim.Transcript();
  const auto W = &SimTest::Word;
  // The PC's five pieces up to the path (8 is the length of "/tmp/lst"), then the instrument's
  // echo of its three words in reverse order and its count, 3: the two dot entries and the file.
  const std::vector<std::pair<bool, std::string>> expected = {
      {true, W(0x55550003)}, {true, W(8)},           {true, W(0x66660000)},
      {true, W(0x66660001)}, {true, "/tmp/lst"},     {false, W(0x66660001)},
      {false, W(0x66660000)}, {false, W(0x55550003)}, {false, W(3)},
  };
  ASSERT_GE(t.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].fromPc, expected[i].first);
    EXPECT_EQ(t[i].bytes, expected[i].second);
  }
  // After "/." and "/.." (two strings and sizes each): the file.
  const std::vector<std::pair<bool, std::string>> file = {
      {false, W(5)},          {true, W(0x55550000)}, {true, W(0x55550001)},
      {false, "abcde"},       {false, W(0x55550001)}, {false, W(0x55550000)},
      {false, W(300)},
  };
  // Each dot entry takes as many pieces as the file, so the line holds 9 + 2 × 7 + 7 = 30 pieces,
  // and the file's pieces start at index 23.
  ASSERT_EQ(t.size(), expected.size() + 2 * file.size() + file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& piece = t[expected.size() + 2 * file.size() + i];
    EXPECT_EQ(piece.fromPc, file[i].first);
    EXPECT_EQ(piece.bytes, file[i].second);
  }
  // The dot entries come first, so the file is the third entry.
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[2].name, "abcde");
  EXPECT_EQ(listing[2].size, 300u);
}

TEST_F(SimTest, ListingFailuresKeepWhatTheyHad) {
  RUV_USB_CORE& link = OpenLink();
  USB_DIR_LISTING listing = {{"old", 1}};
  sim.SetFault(InstrumentSim::Fault::GarbledEcho, USB_CMD_LIST_DIR);
  EXPECT_FALSE(link.CmdListDir("/tmp/data", listing));
  EXPECT_EQ(listing.size(), 1u);  // failed before the count
  link.ClosePort();
  OpenLink();  // the open's purge ends what the instrument made of the fault
  // A folder the instrument lacks still lists successfully, and the old entry is replaced by
  // nothing.
  EXPECT_TRUE(link.CmdListDir("/no/such/folder", listing));
  EXPECT_TRUE(listing.empty());
}

TEST_F(SimTest, RemoveFolderTreeOrder) {
  sim.PutFile("/P/a", "1");
  sim.PutFile("/P/b", "2");
  sim.PutFile("/P/s/c", "3");
  RUV_USB_CORE& link = OpenLink();
  sim.ClearTranscript();
  ASSERT_TRUE(link.RemoveFolderTree("/P"));
  // Each command's path is the block after its first write-block word.
  const auto t = sim.Transcript();
  std::vector<std::pair<std::uint32_t, std::string>> got;
  // The path sits four pieces after its command word: the length and two framing words come
  // between them.
  for (std::size_t i = 0; i + 4 < t.size(); ++i) {
    if (!t[i].fromPc || t[i].bytes.size() != 4) continue;
    // The word is read little-endian; the top byte is widened to 32 bits before its shift of 24,
    // so the result stays unsigned.
    const std::uint32_t w = static_cast<unsigned char>(t[i].bytes[0]) |
                            static_cast<unsigned char>(t[i].bytes[1]) << 8 |
                            static_cast<unsigned char>(t[i].bytes[2]) << 16 |
                            std::uint32_t{static_cast<unsigned char>(t[i].bytes[3])} << 24;
    if (w == USB_CMD_LIST_DIR || w == USB_CMD_DELETE_FILE || w == USB_CMD_DELETE_DIR)
      got.push_back({w, t[i + 4].bytes});
  }
  // The walk goes depth-first in listing order: a folder's files are deleted, then each subfolder
  // is emptied and removed, and the folder itself is removed last.
  const std::vector<std::pair<std::uint32_t, std::string>> expected = {
      {USB_CMD_LIST_DIR, "/P"},         {USB_CMD_DELETE_FILE, "/P/a"},
      {USB_CMD_DELETE_FILE, "/P/b"},    {USB_CMD_LIST_DIR, "/P/s"},
      {USB_CMD_DELETE_FILE, "/P/s/c"},  {USB_CMD_DELETE_DIR, "/P/s"},
      {USB_CMD_DELETE_DIR, "/P"}};
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(sim.File("/P/s/c"));
  EXPECT_FALSE(sim.HasFolder("/P"));
}

TEST_F(SimTest, RemovalWalksStopAtDepth) {
  // The folder lists itself as a subfolder, so only the depth limit can end either walk.
  sim.SetFault(InstrumentSim::Fault::SelfListingFolder);
  RUV_USB_CORE& link = OpenLink();
  EXPECT_FALSE(link.RemoveFolderFiles("/tmp/data/loop"));
  EXPECT_FALSE(link.RemoveFolderTree("/tmp/data/loop"));
  std::size_t listings = 0;
  for (std::uint32_t w : sim.Commands()) listings += w == USB_CMD_LIST_DIR;
  // The bound allows each of the two walks kMaxWalkDepth + 1 listings.
  EXPECT_LE(listings, 2u * RUV_USB_CORE::kMaxWalkDepth + 2);
}

TEST_F(SimTest, ClockAndFrame) {
  RUV_USB_CORE& link = OpenLink();
  DEVICE_TIME t{};
  ASSERT_TRUE(link.CmdGetTime(t));
  EXPECT_EQ(t.year, 2026u);
  EXPECT_EQ(t.hour, 12u);
  // The brace list fills DEVICE_TIME in its member order; the checks read back its third and
  // fourth values.
  ASSERT_TRUE(link.CmdSetTime({23, 59, 58, 31, 12, 2030}));
  EXPECT_EQ(sim.Clock().day, 31u);
  EXPECT_EQ(sim.Clock().second, 58u);
  std::uint32_t size = 0;
  ASSERT_TRUE(link.CmdGetFrameSize(size));
  // A 320 × 240 frame is 76800 bytes, each of them 0x11 from the simulator.
  ASSERT_EQ(size, 320u * 240u);
  std::string frame(size, '\0');
  ASSERT_TRUE(link.CmdReadFrame(frame.data(), size));
  EXPECT_EQ(frame, std::string(size, '\x11'));
}

TEST_F(SimTest, BackupWaitsAndFillsTheReserve) {
  RUV_USB_CORE& link = OpenLink();
  ASSERT_TRUE(link.CmdBackup("/tmp/prog/reserve"));
  EXPECT_EQ(sim.File("/tmp/prog/reserve/SERV"), "SERV");
  ASSERT_TRUE(link.CmdInstall("/tmp/x.out"));
  // The pauses are recorded by the rig's wait hook: 3000 ms for the backup, then 5000 ms for the
  // install.
  EXPECT_EQ(waits, (std::vector<unsigned>{3000, 5000}));
}

TEST_F(SimTest, Restart) {
  RUV_USB_CORE& link = OpenLink();
  EXPECT_TRUE(link.CmdRestart());  // silent until the ping after the pause
  sim.SetFault(InstrumentSim::Fault::SilentCommand, USB_CMD_RESTART);
  // The short time-out lets the silent restart fail quickly, yet it still records its 3000 ms
  // pause before the ping.
  link.SetPortTimeout(kSilenceMs);
  sim.ClearTranscript();
  EXPECT_FALSE(link.CmdRestart());
  EXPECT_EQ(waits, (std::vector<unsigned>{3000, 3000}));
  const auto t = sim.Transcript();
  std::string sent;
  for (const auto& p : t) sent += p.fromPc ? p.bytes : "";
  EXPECT_EQ(sent.substr(0, 8), Word(USB_CMD_RESTART) + Word(1));
}

// Records the window's calls; may act after a block.
class ProgressLog : public TransferProgress {
 public:
  void Begin(const std::string& c, std::uint64_t length) override {
    calls.push_back("begin " + c + " " + std::to_string(length));
  }
  void Advance(std::uint64_t moved) override {
    calls.push_back(std::to_string(moved));
    // This runs inside Advance, between two blocks, so a test can change the local file in the
    // middle of a transfer.
    if (afterBlock) afterBlock();
  }
  void End() override { calls.push_back("end"); }
  std::vector<std::string> calls;
  std::function<void()> afterBlock;
};

TEST_F(SimTest, WriteFileWithProgress) {
  TempDir dir;
  ProgressLog log;
  RUV_USB_CORE& link = OpenLink();
  link.SetProgressWindow(&log);
  std::ofstream(dir.File("empty")).close();
  ASSERT_TRUE(link.WriteFileWithProgress("/tmp/e", dir.File("empty")));
  EXPECT_EQ(sim.File("/tmp/e"), "");
  // An empty file opens and closes the window without a single Advance.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin Запись файла /tmp/e в прибор 0", "end"}));

  const std::string bytes(9000, 'q');
  std::ofstream(dir.File("big"), std::ios::binary) << bytes;
  log.calls.clear();
  ASSERT_TRUE(link.WriteFileWithProgress("/tmp/big", dir.File("big")));
  EXPECT_EQ(sim.File("/tmp/big"), bytes);
  // Blocks of 4096 bytes: 4096, then 8192, then the last 808 bring the total to 9000.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin Запись файла /tmp/big в прибор 9000",
                                                 "4096", "8192", "9000", "end"}));

  // A missing local file, or one of 4 GiB that no size word can carry: the instrument
  // hears nothing.
  std::ofstream(dir.File("huge")).close();
  // 1 << 32 is one more than a 32-bit size word can hold.
  std::filesystem::resize_file(dir.File("huge"), std::uintmax_t{1} << 32);  // sparse
  sim.ClearTranscript();
  EXPECT_FALSE(link.WriteFileWithProgress("/tmp/m", dir.File("missing")));
  EXPECT_FALSE(link.WriteFileWithProgress("/tmp/h", dir.File("huge")));
  EXPECT_TRUE(sim.Transcript().empty());
  std::filesystem::remove(dir.File("huge"));

  // The file shrinks under the transfer: the short read fails the write.
  log.afterBlock = [&] { std::filesystem::resize_file(dir.File("big"), 5000); };
  EXPECT_FALSE(link.WriteFileWithProgress("/tmp/big2", dir.File("big")));
  EXPECT_FALSE(sim.File("/tmp/big2"));
  // End is still called on the failing path.
  EXPECT_EQ(log.calls.back(), "end");
}

TEST_F(SimTest, ReadFileWithProgress) {
  TempDir dir;
  ProgressLog log;
  const std::string bytes(4096 + 128, 'r');
  sim.PutFile("/tmp/data/r", bytes);
  RUV_USB_CORE& link = OpenLink();
  link.SetProgressWindow(&log);
  ASSERT_TRUE(link.ReadFileWithProgress("/tmp/data/r", 4096 + 128, dir.File("r")));
  std::ifstream in(dir.File("r"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  // Of the 128 bytes after the first block, 127 are reported first and the last byte comes alone.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin Чтение файла /tmp/data/r из прибора 4224",
                                                 "4096", "4223", "4224", "end"}));
}

}  // namespace
