// Update packages: the parser on packages built from their layout, and the install on the
// simulated instrument with its transcript, the identity written back and each failing
// step's text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "device/com/UpdatePackage.h"
#include "device/com/tests/SimFixture.h"
#include "testsupport/Growth.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

namespace {

using namespace device;
using Fault = InstrumentSim::Fault;

// Packs a word little-endian, low byte first: 0x01020304 becomes bytes 04 03 02 01.
std::string U32(std::uint32_t w) {
  return {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
          static_cast<char>(w >> 24)};
}

struct PackedFile {
  std::string name;
  std::string data;
};
struct Section {
  std::string name;
  std::vector<PackedFile> files;
};

// Lays out a package as the parser reads it. First comes the section count. Each section then
// holds its name length, its name and its file count. Each file holds its name length, its name,
// 24 filler bytes, its data length and its data. Package({}) is four zero bytes, a count of 0.
std::string Package(const std::vector<Section>& sections) {
  std::string out = U32(static_cast<std::uint32_t>(sections.size()));
  for (const Section& s : sections) {
    out += U32(static_cast<std::uint32_t>(s.name.size())) + s.name +
           U32(static_cast<std::uint32_t>(s.files.size()));
    for (const PackedFile& f : s.files)
      out += U32(static_cast<std::uint32_t>(f.name.size())) + f.name + std::string(24, 'h') +
             U32(static_cast<std::uint32_t>(f.data.size())) + f.data;
  }
  return out;
}

// Seven words with the version as word 1; the leading 0x01001234 stands in the identity's
// position.
std::string ConfigData(std::uint32_t version) {
  std::string out;
  for (std::uint32_t w : {0x01001234u, version, 3u, 4u, 5u, 6u, 7u}) out += U32(w);
  return out;
}

// The parser copies this file's version into CONFIG_INFO word 1 only when the file sits in the
// /tmp/prog section.
const PackedFile kConfig{"config_info.dat", ConfigData(0x00050607)};
const Section kBoot{"/tmp/boot", {{"boot.bin", "BOOT"}}};
const Section kProg{"/tmp/prog", {{"ruvelo_run", "RUN"}, kConfig}};

TEST(UpdatePackage, ParserCases) {
  const std::string longName(300, 'n');
  std::string cut = Package({kBoot, kProg});
  // 4 + 4 + 5 keeps the section count, the name-length word and 5 of the 9 bytes of "/tmp/boot".
  cut.resize(4 + 4 + 5);  // inside the first section's name
  // A file whose data size reaches past the end of the package.
  std::string pastEnd = Package({{"/tmp/boot", {{"a", "ddddd"}}}});
  // The package ends with the data length U32(5) and "ddddd", so the length word starts 9 bytes
  // from the end; it now claims 1000 bytes.
  pastEnd.replace(pastEnd.size() - 9, 4, U32(1000));
  std::string configCut = Package({kProg});
  // Dropping the last byte cuts config_info.dat's data, the final bytes of the package.
  configCut.resize(configCut.size() - 1);
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
    // 99 is preset before parsing, so the value left afterwards shows whether the parser wrote
    // word 1.
    std::uint32_t version;  // word 1 of CONFIG_INFO afterwards; it starts as 99
  } cases[] = {
      {"valid", Package({kBoot, kProg}), true, 0x00050607},
      {"no config_info.dat", Package({kBoot, {"/tmp/prog", {{"ruvelo_run", "RUN"}}}}), true, 99},
      {"no section /tmp/prog", Package({kBoot, {"/tmp/prog2", {kConfig}}}), true, 99},
      {"count 0", Package({}), false, 99},
      {"cut name", cut, false, 99},
      {"300-byte section name", Package({{longName, {}}, kProg}), false, 99},
      {"300-byte file name", Package({{"/tmp/prog", {{longName, "x"}, kConfig}}}), false, 99},
      {"300-byte file name elsewhere", Package({{"/tmp/boot", {{longName, "x"}}}, kProg}), false, 99},
      {"255-byte names", Package({{std::string(255, 's'), {{std::string(255, 'f'), "x"}}}, kProg}),
       true, 0x00050607},
      {"cut config_info.dat", configCut, false, 99},
      {"data past the end", pastEnd, false, 99},
  };
  // Each case is written to the same p.out, so the file on disk always holds the case being
  // parsed.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(dir.File("p.out"), c.bytes);
    CONFIG_INFO config;
    config.words[1] = 99;
    EXPECT_EQ(ParseUpdatePackage(dir.File("p.out"), config), c.accepted);
    EXPECT_EQ(config.words[1], c.version);
  }
  CONFIG_INFO config;
  // A path that does not exist is rejected.
  EXPECT_FALSE(ParseUpdatePackage(dir.File("missing.out"), config));
}

// A package in memory, held by the caller, behind a stream that counts the bytes it hands
// to the reader.
struct CountedPackage {
  // Wraps the bytes in a stdio stream through fopencookie. read copies at most what remains and
  // adds it to read, so with 10 bytes, at = 8 and n = 4 it returns 2. seek clamps the target into
  // [0, size] and reports the new position. The bytes must outlive the object.
  explicit CountedPackage(std::string_view bytes) : bytes(bytes) {
    cookie_io_functions_t io{};
    io.read = [](void* c, char* out, std::size_t n) -> ssize_t {
      auto* self = static_cast<CountedPackage*>(c);
      const std::size_t got = std::min(n, self->bytes.size() - self->at);
      std::memcpy(out, self->bytes.data() + self->at, got);
      self->at += got;
      self->read += got;
      return static_cast<ssize_t>(got);
    };
    io.seek = [](void* c, off64_t* offset, int whence) {
      auto* self = static_cast<CountedPackage*>(c);
      // The base is 0 for SEEK_SET, the current position for SEEK_CUR and the end for anything
      // else.
      const off64_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<off64_t>(self->at)
                                                : static_cast<off64_t>(self->bytes.size());
      self->at = static_cast<std::size_t>(std::clamp<off64_t>(
          base + *offset, 0, static_cast<off64_t>(self->bytes.size())));
      *offset = static_cast<off64_t>(self->at);
      return 0;
    };
    file = fopencookie(this, "rb", io);
  }
  ~CountedPackage() { std::fclose(file); }
  std::string_view bytes;
  std::size_t at = 0, read = 0;
  std::FILE* file = nullptr;
};

// Packages that declare far more sections or files than they hold, padded with zeros (each
// empty section or file read in turn): every byte is read about once, and the reading
// grows linearly with the package.
TEST(UpdatePackage, ReadingGrowsLinearly) {
  // Each head declares 0xFFFFFFFF sections, or that many files, and the zeros after it read as
  // empty sections or files. The huge section count is accepted, and both file cases are rejected.
  struct Case {
    const char* what;
    std::string head;  // before the zeros
    bool accepted;
  } cases[] = {
      {"0xFFFFFFFF sections", U32(0xFFFFFFFF), true},
      {"0xFFFFFFFF files of one section", U32(1) + U32(9) + "/tmp/boot" + U32(0xFFFFFFFF), false},
      {"0xFFFFFFFF files of /tmp/prog", U32(1) + U32(9) + "/tmp/prog" + U32(0xFFFFFFFF), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each size is built once, so that only the reading is timed.
    std::map<std::size_t, std::string> packages;
    const double growth = GrowthAtFourTimes(
        [&c, &packages](std::size_t n) {
          auto built = packages.find(n);
          if (built == packages.end())
            built = packages.emplace(n, c.head + std::string(n, '\0')).first;
          CountedPackage package(built->second);
          CONFIG_INFO config;
          EXPECT_EQ(ParseUpdatePackageFile(package.file, config), c.accepted);
          // Bytes handed to the reader must stay under twice the package plus 64 KiB. This shows
          // the parser does not reread the stream.
          EXPECT_LT(package.read, 2 * package.bytes.size() + 65536);
        },
        std::size_t{1} << 18);
    // The growth measured from 1 << 18 = 262144 zeros upward must stay below kLinearGrowthBound.
    EXPECT_LT(growth, kLinearGrowthBound);
  }
}

// The fixture writes a boot-and-prog package to pkg.out. It then probes, sets the patient time-out
// and reads the identity, and clears the transcript so each test sees only its update's traffic.
class UpdateTest : public SimTest {
 protected:
  UpdateTest() {
    WriteFileText(dir.File("pkg.out"), Package({kBoot, kProg}));
    // As the import window finds the instrument: the probe, then its identity.
    EXPECT_TRUE(session.ProbePort(sim.PortName()));
    session.link.SetPortTimeout(kPatientMs);
    EXPECT_TRUE(session.ReadDeviceConfig());
    sim.ClearTranscript();
  }
  // Unpacks the simulator's info.dat. A missing file reads as empty, and the size check flags it.
  DEVICE_INFO InstrumentInfo() const {
    const std::string bytes = sim.File("/tmp/prog/info.dat").value_or("");
    EXPECT_EQ(bytes.size(), kDeviceInfoSize);
    return UnpackDeviceInfo(reinterpret_cast<const unsigned char*>(bytes.data()));
  }
  TempDir dir;
};

TEST_F(UpdateTest, InstallRunsItsStepsAndWritesTheNewVersion) {
  sim.PutFile("/tmp/prog/SERV/context.dat", "ctx");
  sim.PutFile("/tmp/prog/config_info.dat", ConfigData(0x00050607));
  ASSERT_TRUE(session.UpdateFromPackage(dir.File("pkg.out")));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(sim.Commands(),
            (std::vector<std::uint32_t>{USB_CMD_WRITE_FILE, USB_CMD_INSTALL, USB_CMD_DELETE_FILE,
                                        USB_CMD_DELETE_FILE, USB_CMD_DELETE_FILE,
                                        USB_CMD_WRITE_FILE, USB_CMD_LIST_DIR, USB_CMD_READ_FILE,
                                        USB_CMD_RESTART, USB_CMD_PING, USB_CMD_LIST_DIR,
                                        USB_CMD_READ_FILE}));
  EXPECT_EQ(waits, (std::vector<unsigned>{5000, 3000}));
  for (const char* gone : {"/tmp/prog/SERV/pkg.out", "/tmp/prog/config_info.dat",
                           "/tmp/prog/SERV/context.dat"})
    EXPECT_FALSE(sim.File(gone)) << gone;
  const DEVICE_INFO info = InstrumentInfo();
  EXPECT_EQ(info.version, 0x00050607u);
  EXPECT_EQ(info.DeviceType(), 1u);
  EXPECT_EQ(info.DeviceNumber(), 4321u);
  EXPECT_EQ(info.reserved[0], 0x0A0B0C0Du);
  EXPECT_EQ(session.GetDeviceInfo()->version, 0x00050607u);
}

// With reserveCopy the update opens with a write, a list and a read. It makes one DELETE_DIR and
// one BACKUP, and adds a 3000 ms wait first. The old reserve file is gone afterwards, and the
// instrument keeps its own identity, not the reserve's.
TEST_F(UpdateTest, ReserveCopyKeepsTheInstrumentsOwnIdentity) {
  session.reserveCopy = true;
  // A reserve whose identity is another instrument's: it is read, but not taken.
  DEVICE_INFO other;
  other.identity = (9u << 24) | 1u;
  unsigned char block[kDeviceInfoSize];
  PackDeviceInfo(other, block);
  // Only the first 16 bytes of the packed block go into the reserve's info.dat.
  sim.PutFile("/tmp/prog/reserve/info.dat", std::string(reinterpret_cast<char*>(block), 16));
  sim.PutFile("/tmp/prog/reserve/old.bin", "old");
  ASSERT_TRUE(session.UpdateFromPackage(dir.File("pkg.out")));
  EXPECT_TRUE(messages.empty());
  const auto commands = sim.Commands();
  ASSERT_GE(commands.size(), 8u);
  EXPECT_EQ(std::vector<std::uint32_t>(commands.begin(), commands.begin() + 3),
            (std::vector<std::uint32_t>{USB_CMD_WRITE_FILE, USB_CMD_LIST_DIR, USB_CMD_READ_FILE}));
  EXPECT_EQ(std::count(commands.begin(), commands.end(), USB_CMD_DELETE_DIR), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), USB_CMD_BACKUP), 1);
  EXPECT_EQ(waits, (std::vector<unsigned>{3000, 5000, 3000}));
  EXPECT_FALSE(sim.File("/tmp/prog/reserve/old.bin"));
  const DEVICE_INFO info = InstrumentInfo();
  EXPECT_EQ(info.DeviceType(), 1u);
  EXPECT_EQ(info.DeviceNumber(), 4321u);
  EXPECT_EQ(info.version, 0x00050607u);
  // The reserve made anew holds the instrument's files.
  EXPECT_TRUE(sim.File("/tmp/prog/reserve/info.dat"));

  // Without the flag no reserve command goes out.
  session.reserveCopy = false;
  sim.ClearTranscript();
  ASSERT_TRUE(session.UpdateFromPackage(dir.File("pkg.out")));
  for (std::uint32_t w : sim.Commands()) EXPECT_NE(w, USB_CMD_BACKUP);
  // Without the reserve the install follows straight after the upload.
  EXPECT_EQ(sim.Commands()[1], USB_CMD_INSTALL);
}

// Each step's silence fails the update with that step's text. Only the silent command
// meets the short time-out: the upload before it is answered late, as a loaded machine
// lets the instrument answer, and still counts as answered.
TEST_F(UpdateTest, EachFailingStepShowsItsText) {
  // Each case silences one command. after selects which occurrence: DELETE_FILE with after 0, 1
  // and 2 hits the upload, config_info.dat and context.dat removals. Silence on the context.dat
  // removal still lets the update succeed, ending on a READ_FILE. WRITE_FILE with after 1 is the
  // identity write.
  constexpr std::chrono::milliseconds kLate(1000);  // far beyond kSilenceMs
  struct Case {
    const char* name;
    Fault fault;
    std::uint32_t word;
    unsigned after;
    bool reserve;
    std::optional<std::string> text;  // none: the update succeeds
    std::uint32_t lastCommand;
  } cases[] = {
      {"upload", Fault::SilentCommand, USB_CMD_WRITE_FILE, 0, false, "Файл в прибор не записан!",
       USB_CMD_WRITE_FILE},
      {"reserve", Fault::SilentCommand, USB_CMD_BACKUP, 0, true,
       "Не удалось создать резервную копию!", USB_CMD_BACKUP},
      {"install", Fault::SilentCommand, USB_CMD_INSTALL, 0, false,
       "Не удалось установить пакет обновления!", USB_CMD_INSTALL},
      {"upload removal", Fault::SilentCommand, USB_CMD_DELETE_FILE, 0, false,
       "Не удалось удалить файлы установки!", USB_CMD_DELETE_FILE},
      {"config removal", Fault::SilentCommand, USB_CMD_DELETE_FILE, 1, false,
       "Не удалось удалить файлы установки!", USB_CMD_DELETE_FILE},
      {"context.dat removal", Fault::SilentCommand, USB_CMD_DELETE_FILE, 2, false, std::nullopt,
       USB_CMD_READ_FILE},
      {"identity", Fault::SilentCommand, USB_CMD_WRITE_FILE, 1, false,
       "Не получена конфигурация прибора!", USB_CMD_WRITE_FILE},
      {"restart", Fault::SilentCommand, USB_CMD_PING, 0, false,
       "Прибор не ответил после перезапуска!", USB_CMD_PING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.reserveCopy = c.reserve;
    sim.ClearTranscript();
    messages.clear();
    sim.SetFault(c.fault, c.word, c.after);
    // Uploads answer 1000 ms late, well past kSilenceMs, yet the update treats them as answered,
    // as the restart and identity cases show.
    sim.AnswerLate(USB_CMD_WRITE_FILE, kLate);
    session.link.SetPortTimeout(kSilenceMs);
    EXPECT_EQ(session.UpdateFromPackage(dir.File("pkg.out")), !c.text);
    EXPECT_EQ(messages, c.text ? std::vector<std::string>{*c.text} : std::vector<std::string>{});
    ASSERT_FALSE(sim.Commands().empty());
    EXPECT_EQ(sim.Commands().back(), c.lastCommand);
    // The fault is cleared so the next case starts from an instrument that answers.
    sim.SetFault(Fault::None);
  }
}

// An update with its reserve copy, found as the import window finds the instrument, on a
// PC that stalls within every kind of step.
TEST(UpdateStalls, AStalledPcUpdatesAsAQuickOneDoes) {
  TempDir dir;
  WriteFileText(dir.File("pkg.out"), Package({kBoot, kProg}));
  // The rig's simulator starts with an old reserve file and a context.dat. Results record the
  // probe, the config read, the update with a reserve, and whether info.dat exists and context.dat
  // is gone.
  ExpectStallsChangeNothing([&](SimRig& rig, std::vector<bool>& results) {
    rig.sim.PutFile("/tmp/prog/reserve/old.bin", "old");
    rig.sim.PutFile("/tmp/prog/SERV/context.dat", "ctx");
    results.push_back(rig.session.ProbePort(rig.sim.PortName()));
    rig.session.link.SetPortTimeout(kPatientMs);
    results.push_back(rig.session.ReadDeviceConfig());
    rig.session.reserveCopy = true;
    results.push_back(rig.session.UpdateFromPackage(dir.File("pkg.out")));
    results.push_back(rig.sim.File("/tmp/prog/info.dat") != std::nullopt &&
                      !rig.sim.File("/tmp/prog/SERV/context.dat"));
  });
}

// A non-package and a missing port fail with no command sent. An identity never read lets the
// upload, install and three deletes go out, then stops before writing info.dat. The instrument's
// number is still 4321 at the end.
TEST_F(UpdateTest, RefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::string package;
    std::string port;
    std::uint32_t identity;
    std::string text;
    std::vector<std::uint32_t> commands;
  } cases[] = {
      {"not a package", Package({}), sim.PortName(), 0x01001234, "Файл не является пакетом обновления!", {}},
      {"no port", Package({kProg}), "/dev/kl-no-such-port", 0x01001234, "Нет связи с прибором по USB!", {}},
      // The identity was never read: the instrument's own is not overwritten.
      {"unread identity", Package({kProg}), sim.PortName(), kUnreadIdentity,
       "Не получена конфигурация прибора!",
       {USB_CMD_WRITE_FILE, USB_CMD_INSTALL, USB_CMD_DELETE_FILE, USB_CMD_DELETE_FILE,
        USB_CMD_DELETE_FILE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(dir.File("c.out"), c.package);
    session.portName = c.port;
    // kUnreadIdentity marks the identity as never read from the instrument.
    session.deviceInfo.identity = c.identity;
    sim.ClearTranscript();
    messages.clear();
    EXPECT_FALSE(session.UpdateFromPackage(dir.File("c.out")));
    EXPECT_EQ(messages, std::vector<std::string>{c.text});
    EXPECT_EQ(sim.Commands(), c.commands);
  }
  EXPECT_EQ(InstrumentInfo().DeviceNumber(), 4321u);
}

}  // namespace
