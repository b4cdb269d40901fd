// Port discovery over a made-up tty class folder, the local file helpers, and the whole
// way from the ports list to a record file with instrument-sim running as a process.
#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "device/com/ComPorts.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "device/com/tests/SimFixture.h"
#include "platform/Prompt.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/SimRecords.h"
#include "testsupport/TempDir.h"
#include "testsupport/ChildEnd.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// /sys/class/tty/<name>/device -> a device folder, below a USB bus or not.
void AddTty(const TempDir& root, const std::string& name, const std::string& deviceFolder) {
  const fs::path device = fs::path(root.Path()) / "devices" / deviceFolder;
  fs::create_directories(device);
  const fs::path tty = fs::path(root.Path()) / "class" / name;
  fs::create_directories(tty);
  fs::create_directory_symlink(device, tty / "device");
}

TEST(ListComPorts, EnvironmentFirstThenUsbTtysSorted) {
  TempDir root;
  AddTty(root, "ttyUSB1", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB1");
  AddTty(root, "ttyACM0", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0");
  AddTty(root, "ttyS0", "platform/serial8250");
  fs::create_directories(fs::path(root.Path()) / "class" / "tty0");  // no device at all
  std::vector<std::string> list = {"stale"};
  {
    ScopedEnv env("KL_SERIAL_PORTS", "/dev/pts/7::/dev/pts/9");
    device::ListComPorts(list, root.File("class"));
    EXPECT_EQ(list, (std::vector<std::string>{"/dev/pts/7", "/dev/pts/9", "/dev/ttyACM0",
                                              "/dev/ttyUSB1"}));
  }
  ScopedEnv env("KL_SERIAL_PORTS", nullptr);
  device::ListComPorts(list, root.File("missing"));
  EXPECT_TRUE(list.empty());
}

TEST(LocalFiles, SizeAndMatchingFiles) {
  TempDir dir;
  std::ofstream(dir.File("a.cfg")) << "12345";
  std::ofstream(dir.File("b.txt")) << "x";
  fs::create_directories(dir.File("sub.cfg"));
  EXPECT_EQ(device::GetLocalFileSize(dir.File("a.cfg")), 5);
  EXPECT_EQ(device::GetLocalFileSize(dir.File("none")), -1);
  EXPECT_EQ(device::ListMatchingFiles(dir.Path() + "*.cfg"), (std::vector<std::string>{"a.cfg"}));
  EXPECT_EQ(device::ListMatchingFiles(dir.Path() + "*.none"), std::nullopt);
  EXPECT_EQ(device::ListMatchingFiles(dir.Path() + "sub.*"), std::vector<std::string>{});
}

// instrument-sim as the operator starts it: its first line is the port, and its standard
// error tells how to use it.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args = {"--number", "77"}) {
    int out[2], err[2];
    if (pipe(out) != 0) return;
    if (pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> argv = {const_cast<char*>(KL_INSTRUMENT_SIM)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, KL_INSTRUMENT_SIM, &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    FILE* in = fdopen(out[0], "r");
    char line[256] = {};
    if (in && fgets(line, sizeof line, in)) port = std::string(line, strcspn(line, "\n"));
    if (in) fclose(in);
    FILE* told = fdopen(err[0], "r");
    // Up to the last line of the help.
    while (told && fgets(line, sizeof line, told) &&
           (help += line).find("Ctrl+C stops the simulator.") == std::string::npos) {
    }
    if (told) fclose(told);
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!WaitForChild(pid_, nullptr, std::chrono::seconds(60)))
        ADD_FAILURE() << "the simulator did not end within a minute of SIGTERM";
    }
  }
  std::string port;
  std::string help;  // standard error up to the end of the help

 private:
  pid_t pid_ = -1;
};

// Record files of names the program lists no record for are named, with why, and left out.
TEST(InstrumentSimProcess, RecordFilesOfUnknownNamesAreSkippedAndNamed) {
  TempDir folder;
  for (const char* name : {"105001", "notes.txt", "101001", "1050011"})
    std::ofstream(folder.File(name)) << SimDataRecords().at("105001");
  SimProcess process({"--records", folder.Path()});
  ASSERT_FALSE(process.port.empty()) << process.help;
  const std::string name = "not a record file name (1, the two digits of the record kind and "
                           "the three of the record's number, e.g. 105001)\n";
  for (const std::string& told :
       {"skipped notes.txt: " + name, "skipped 1050011: " + name,
        std::string("skipped 101001: record kind 01 is none the program reads from an "
                    "instrument (00, 02 to 06, 08 to 10)\n")})
    EXPECT_NE(process.help.find("instrument-sim: " + told), std::string::npos)
        << told << process.help;
  EXPECT_EQ(process.help.find("105001:"), std::string::npos) << process.help;
  auto old = platform::SetMessageHandler([](const std::string&) {});
  device::RUV_USB_DEVICE session;
  session.portName = process.port;
  const device::USB_DIR_LISTING* listing = session.ListDeviceDirectory("/tmp/data");
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> names;
  for (const auto& e : *listing) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"/.", "/..", "105001"}));
  platform::SetMessageHandler(std::move(old));
}

TEST(InstrumentSimProcess, ProbeIdentityListingAndRecord) {
  SimProcess process;
  ASSERT_FALSE(process.port.empty());
  EXPECT_NE(process.help.find("number 77) answers on the serial port"), std::string::npos)
      << process.help;
  EXPECT_NE(process.help.find("    KL_SERIAL_PORTS=" + process.port + " ./run\n"),
            std::string::npos)
      << process.help;
  TempDir noTtys;
  ScopedEnv env("KL_SERIAL_PORTS", ("/dev/kl-no-such-port:" + process.port).c_str());
  std::vector<std::string> ports;
  device::ListComPorts(ports, noTtys.File("class"));
  ASSERT_EQ(ports.size(), 2u);

  std::vector<std::string> messages;
  auto old = platform::SetMessageHandler([&](const std::string& t) { messages.push_back(t); });
  device::RUV_USB_DEVICE session;
  std::string answered;
  // The instrument is a process of its own here, which a loaded machine may let answer later
  // than the probe's short time-out: the ports are probed again until one answers, for a
  // minute at most. The port that does not exist never does.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (answered.empty() && std::chrono::steady_clock::now() < until)
    for (const std::string& port : ports)
      if (session.ProbePort(port)) {
        answered = port;
        break;
      }
  EXPECT_EQ(answered, process.port);
  // The probe leaves its short time-out for what follows; the instrument is a process of
  // its own here, which a loaded machine may let answer later than that.
  session.link.SetPortTimeout(kPatientMs);
  ASSERT_TRUE(session.ReadDeviceConfig());
  EXPECT_EQ(session.GetDeviceInfo()->DeviceType(), 1u);
  EXPECT_EQ(session.GetDeviceInfo()->DeviceNumber(), 77u);
  const device::USB_DIR_LISTING* listing = session.ListDeviceDirectory("/tmp/data");
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> names;
  for (const auto& e : *listing) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"/.", "/..", "105001", "105002", "105003"}));
  std::uint32_t size = 0;
  ASSERT_TRUE(session.FindListedFileSize("105001", size));
  std::string record(size, '\0');
  ASSERT_TRUE(session.ReadDeviceFileToBuffer("105001", record.data(), record.size(), size));
  EXPECT_EQ(record, SimDataRecords().at("105001"));
  EXPECT_TRUE(messages.empty());
  platform::SetMessageHandler(std::move(old));
}

}  // namespace
