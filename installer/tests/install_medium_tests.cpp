// The install medium the build assembled, installed as a user installs it: SetLodex
// started with "--prefix", its window shown on a display of its own (the VNC platform)
// and Return pressed there until it ends. The installed program folder holds every file of
// the built one with the same bytes; the installed program imports a Ruvelo record with
// its device name, and the installed decoder draws the record as the built one does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSqlQuery>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "decoders/common/DecoderHost.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "testsupport/AsAnAccount.h"
#include "testsupport/RuveloFixture.h"
#include "testsupport/RunningProgram.h"
#include "testsupport/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The files of a program folder that the installer writes itself (its configuration
// files and the database it upgrades) and the files a program run leaves there.
bool SetAside(const fs::path& relative) {
  static const std::set<std::string> kInstallerOwn = {
      "Tables.cfg", "Forms.cfg", "Templ.cfg", "Interface.cfg", "UnLodex.dat",
      "Operators.cfg", "GlobalTable.cfg", "SaveList.lst"};
  return kInstallerOwn.count(relative.string()) > 0 || *relative.begin() == "Db" ||
         relative.extension() == ".tst";
}

// A free TCP port of this machine (given up again, for the program to take).
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

// A keyboard on the display of a program started with the VNC platform: the client side
// of the remote frame buffer protocol as far as key presses.
class VncKeyboard {
 public:
  // Connects (the program opens its port once it runs) and completes the handshake.
  bool Connect(int port, Clock::duration within) {
    const auto end = Clock::now() + within;
    while (Clock::now() < end) {
      socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return Handshake();
      ::close(socket_);
      socket_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  ~VncKeyboard() {
    if (socket_ >= 0) ::close(socket_);
  }
  // Presses and releases a key (an X key symbol).
  bool Press(std::uint32_t keysym) {
    for (std::uint8_t down : {1, 0}) {
      const std::uint8_t event[8] = {4, down, 0, 0, std::uint8_t(keysym >> 24),
                                     std::uint8_t(keysym >> 16), std::uint8_t(keysym >> 8),
                                     std::uint8_t(keysym)};
      if (::send(socket_, event, sizeof event, MSG_NOSIGNAL) != sizeof event) return false;
    }
    return true;
  }

 private:
  bool Read(std::string& bytes, std::size_t count) {
    bytes.resize(count);
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::recv(socket_, bytes.data() + got, count - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Write(const std::string& bytes) {
    return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Protocol version 3.3: the server names the security type (1: none); the client asks
  // for a shared session and reads the server's description of its screen.
  bool Handshake() {
    std::string bytes;
    if (!Read(bytes, 12) || bytes.rfind("RFB ", 0) != 0 || !Write("RFB 003.003\n")) return false;
    if (!Read(bytes, 4) || bytes != std::string("\0\0\0\1", 4) || !Write(std::string(1, '\1')))
      return false;
    if (!Read(bytes, 24)) return false;
    const std::size_t nameLength = std::size_t(std::uint8_t(bytes[20])) << 24 |
                                   std::size_t(std::uint8_t(bytes[21])) << 16 |
                                   std::size_t(std::uint8_t(bytes[22])) << 8 |
                                   std::uint8_t(bytes[23]);
    return nameLength < 4096 && Read(bytes, nameLength);
  }

  int socket_ = -1;
};

constexpr std::uint32_t kReturn = 0xFF0D;

// The install medium as an ordinary account reaches it: the build's own, or for root (who
// installs as "nobody", so that nothing of the machine's is touched) a copy in folder.
std::string MediumFor(const TempDir& dir) {
  if (::geteuid() != 0) return KL_SETUP_DIR "/";
  const fs::path medium = dir.File("medium");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(KL_SETUP_DIR)) {
    const fs::path target = medium / fs::relative(entry.path(), KL_SETUP_DIR);
    if (entry.is_directory()) {
      fs::create_directories(target);
      continue;
    }
    fs::create_directories(target.parent_path());
    std::error_code linked;
    fs::create_hard_link(entry.path(), target, linked);
    if (linked) fs::copy_file(entry.path(), target);
  }
  return medium.string() + "/";
}

// Runs SetLodex of the medium with "--prefix", pressing Return on its window until it
// ends: the first press installs, the next one leaves the last page. Its exit status.
int InstallWithSetLodex(const std::string& medium, const std::string& prefix,
                        const std::string& dataHome) {
  const int port = FreePort();
  RunningProgram::Options options;
  options.environment = {"QT_QPA_PLATFORM=vnc:port=" + std::to_string(port) + ":size=800x600",
                         "XDG_DATA_HOME=" + dataHome};
  options.asAnAccount = true;
  RunningProgram setup({medium + "SetLodex", "--prefix", prefix}, options);
  VncKeyboard keyboard;
  if (!setup.Started() || !keyboard.Connect(port, std::chrono::seconds(60))) {
    ADD_FAILURE() << "no display on port " << port;
    return -1;
  }
  const auto end = Clock::now() + std::chrono::seconds(120);
  while (setup.Running() && Clock::now() < end) {
    keyboard.Press(kReturn);
    if (auto status = setup.WaitForEnd(std::chrono::milliseconds(300)))
      return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
  return -1;
}

// The installed program started on a "SaveList.lst" of one record file, ended by a signal
// once the list is empty. The operator has set no backup schedule: the start shows no box.
void ImportWithInstalledProgram(const std::string& folder, const std::string& recordFile) {
  CfgLines ui;
  CfgLoadSection(folder + "Interface.cfg", "Interface", &ui);
  CfgSetInt(&ui, "PeriodBackUp", 0);
  CfgSetInt(&ui, "PeriodBackUpBegin", -1);
  ASSERT_TRUE(CfgSaveSection(folder + "Interface.cfg", "Interface", &ui));
  ASSERT_TRUE(CfgWriteLines(folder + "SaveList.lst", {recordFile}));
  RunningProgram program(folder);
  ASSERT_TRUE(program.Started());
  const auto end = Clock::now() + std::chrono::seconds(60);
  auto listed = [&] {
    CfgLines lines;
    CfgReadLines(folder + "SaveList.lst", lines);
    for (const std::string& line : lines)
      if (!line.empty()) return true;
    return false;
  };
  while (program.Running() && Clock::now() < end && listed())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(listed()) << "the record was not imported";
  program.Signal(SIGTERM);
  const auto status = program.WaitForEnd(std::chrono::seconds(60));
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The picture the Ruvelo decoder of a program folder draws for a record.
std::vector<std::uint8_t> Picture(const std::string& folder, const std::string& record,
                                  int recordType) {
  DecoderHost host;
  EXPECT_EQ(host.Load(folder + "Halvine.so"), 0) << host.LoadError();
  DecoderRelease release(host);
  EXPECT_EQ(host.InitRecord(reinterpret_cast<const std::uint8_t*>(record.data()),
                            static_cast<int>(record.size()), recordType, 4, 0),
            0);
  host.DoWork();
  std::vector<std::uint8_t> picture;
  int length = 0;
  host.GetDefectImage(recordType, picture, &length);
  picture.resize(static_cast<std::size_t>(length));
  return picture;
}

}  // namespace

TEST(InstallMedium, SetLodexInstallsTheWholeProgramFolderThatDrawsAndNamesARuveloRecord) {
  TempDir dir;
  const std::string medium = MediumFor(dir);
  // A folder of the installing account's own, for the installation and its data folder.
  const std::string own = dir.File("account");
  fs::create_directories(own);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
  }
  const std::string installed = own + "/KorvanLodex/";
  ASSERT_EQ(InstallWithSetLodex(medium, installed, own + "/data"), 0);
  ASSERT_TRUE(platform::FileExists(installed + "Forms.cfg")) << "the installation did not end";

  // Every file of the built program folder, byte for byte.
  const fs::path built = KL_TEST_DIST_DIR;
  int compared = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(built)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), built);
    if (SetAside(relative)) continue;
    SCOPED_TRACE(relative.string());
    const std::string copy = installed + relative.string();
    if (!platform::FileExists(copy)) {
      ADD_FAILURE() << "not installed";
      continue;
    }
    std::string builtBytes, installedBytes;
    // The program and its libraries are far larger than a file of the folder's data.
    ASSERT_TRUE(platform::ReadFileBytes(entry.path().string(), builtBytes, nullptr, SIZE_MAX));
    ASSERT_TRUE(platform::ReadFileBytes(copy, installedBytes, nullptr, SIZE_MAX));
    EXPECT_TRUE(builtBytes == installedBytes) << "the bytes differ";
    ++compared;
  }
  EXPECT_GT(compared, 20);
  for (const char* file : {"RESOURCE/resname.rsp", "RESOURCE/font14.fnt", "Db/Ruvelo.gdb"})
    EXPECT_TRUE(platform::FileExists(installed + file)) << file;

  // An A-scan protocol of a kind 4 instrument.
  RuveloRecordSpec spec;
  spec.type = 259;
  spec.kind = 4;
  spec.number = 21;
  spec.layout = 2;
  const std::string record = RuveloRecord(spec);
  const std::string recordFile = dir.File("p259");
  ASSERT_TRUE(platform::WriteFileAtomic(recordFile, record));
  ImportWithInstalledProgram(installed, recordFile);
  {
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(installed + "Db/Ruvelo.gdb", "SYSDBA", "tulipgate", &error)) << error;
    QSqlQuery rows(db.Db());
    ASSERT_TRUE(rows.exec("SELECT TypeDevice FROM PROTOCOL_A"));
    ASSERT_TRUE(rows.next()) << "no record stored";
    EXPECT_EQ(rows.value(0).toString().trimmed().toStdString(), "ЛК-45Р");
    EXPECT_FALSE(rows.next());
    db.Close();
  }

  // The view's picture: the installed decoder with the installed screen resources draws
  // what the built one draws, the instrument's screen and not an empty one.
  const std::vector<std::uint8_t> expected = Picture(built.string() + "/", record, 259);
  ASSERT_GT(expected.size(), 0u);
  EXPECT_GT(std::set<std::uint8_t>(expected.begin(), expected.end()).size(), 2u);
  EXPECT_TRUE(Picture(installed, record, 259) == expected) << "the pictures differ";
}
