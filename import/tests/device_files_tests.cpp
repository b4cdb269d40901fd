// The record files of a connected instrument: names on each kind of instrument, reading a
// file over each link with every failure it can meet, the NR240 packages, writing, video
// frames and the firmware upgrade, against the simulated instruments and the viewer double.
#include <gtest/gtest.h>

#include <optional>

#include "config/Language.h"
#include "device/bulk/BulkLink.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "device/sim/BulkInstrumentSim.h"
#include "device/sim/InstrumentSim.h"
#include "import/DeviceFiles.h"
#include "import/NR240Packages.h"
#include "platform/FileIO.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/NR240Fixture.h"
#include "testsupport/TestUtil.h"
#include "testsupport/SimRecords.h"

using namespace link_test;
using imports::DeviceRecordFiles;
using Fault = device::BulkInstrumentSim::Fault;
using device::BulkInstrumentSim;

namespace {

// Instrument ids as the link state holds them. Cases that leave the id at zero follow the COM
// naming rules, where a record name is six digits with no extension.
constexpr std::uint32_t kNR58 = 0xAC000601;
constexpr std::uint32_t kNR240 = 0xAC000800;
constexpr std::uint32_t kType7 = 0xAC000700;

// The viewer link's command side over the viewer double (no database: nothing here is
// stored), the import session's state and the device record files over them.
struct DeviceWorld {
  ProgramFolderScope folder;
  Recorder recorder;
  FakeViewer viewer;
  MessageLog messages;
  records::InterfaceState ui;
  // Members are initialized in declaration order, so the viewer commands must come after the
  // viewer, the interface state and the recorder whose entry, state and hooks they take.
  records::ViewerCommands commands{viewer.Entry(), ui, recorder.Hooks()};
  imports::ImportSessionState importState;
  imports::DeviceLinkState linkState;
  device::RUV_USB_DEVICE connection;
  // Declared after the commands and both states it is built over, for the same reason of
  // initialization order.
  DeviceRecordFiles files{commands, importState, linkState, recorder.Hooks()};
  DeviceWorld() {
    // An empty dictionary leaves every message in the code's own text, which is what the tests
    // compare against.
    SetLanguageDictionary({});
    // The record files reach the COM connection only through this pointer, so a test sets the
    // connection's port or listing directly.
    linkState.DeviceConnection = &connection;
  }
  // Writes the bytes into the program folder and returns the full path, ready to hand to the code
  // under test.
  std::string File(const std::string& name, const std::string& bytes) {
    WriteFileText(folder.File(name), bytes);
    return folder.File(name);
  }
  // The bulk link to the simulated instrument (which outlives the world), open while the
  // world lives.
  void UseBulk(device::BulkInstrumentSim& sim) {
    // The transport must be set before the link is opened, because opening goes through it.
    device::bulk_set_transport(&sim);
    ASSERT_EQ(device::bulk_open(), device::BULK_OK);
    linkState.BulkLinkInUse = true;
    std::uint32_t id = 0;
    // The id asked of the simulated instrument decides the naming and packaging rules that the
    // record files then follow.
    ASSERT_EQ(device::bulk_get_device_id(&id), device::BULK_OK);
    linkState.DeviceId = id;
  }
  ~DeviceWorld() {
    // Closes the link and clears the transport on every world, so a test must declare its
    // simulated instrument before the world, letting the simulator outlive this close.
    device::bulk_close();
    device::bulk_set_transport(nullptr);
  }
  std::string LastRecordSent() const {
    // Returns an empty string when nothing was sent.
    if (viewer.commands.empty()) return {};
    const std::string& c = viewer.commands.back();
    // The command prefix is skipped before the answer is split, and block 1 of what remains is the
    // record that was sent.
    const SplitAnswer in = SplitViewerAnswer(c.data() + kCommandPrefixSize, c.size() - kCommandPrefixSize);
    return std::string(in.Block1);
  }
};

TEST(DeviceFiles, NamesOnEachInstrument) {
  DeviceWorld w;
  // The language is saved here and restored at the end, so later tests see the same language and
  // an empty dictionary.
  const int language = CurrentLanguage();
  SetCurrentLanguage(1);
  // Only the protocol name is translated. The other kinds therefore display as their dictionary
  // key, as in "NameZap_Aud 021".
  SetLanguageDictionary({"[NameZap_Prot]", "\"1\"=\"Протоколы\""});
  const std::string prot = "Протоколы";
  struct Case {
    const char* name;
    std::uint32_t id;
    std::uint32_t number;
    std::string file;
    bool accepted;
    int kind;
    std::string display;
  } names[] = {
      {"COM", 0, 0, "103005", true, 3, prot + " 005"},
      {"COM, letter in the stem", 0, 0, "1x3005.dat", false, -1, "0"},
      {"COM, no kind", 0, 0, "reserve", true, -1, "0"},
      {"COM, five characters", 0, 0, "10300", false, -1, "0"},
      {"COM, kind 10", 0, 0, "110021", true, 10, "NameZap_Aud 021"},
      {"COM, kind 11", 0, 0, "111021", true, 11, "0"},
      {"NR58", kNR58, 0, "103005", true, 3, prot + " 005"},
      {"NR58, extension", kNR58, 0, "103005.dat", false, -1, "0"},
      {"NR240", kNR240, 712, "10312_005.xml", true, 3, prot + " 005"},
      {"NR240, capitals", kNR240, 712, "10312_005.XML", false, -1, "0"},
      {"NR240, four before the dot", kNR240, 712, "1031.xml", false, -1, "0"},
      {"NR240, no dot", kNR240, 712, "103005", false, -1, "0"},
      {"type 7", kType7, 0, "104005", true, 4, "NameZap_Rep 005"},
  };
  // On COM, "103005" gives kind 3 from its second and third characters and number "005" from its
  // last three, so it displays as the protocol name plus " 005". Kind 11 is accepted but has no
  // display name.
  for (const Case& c : names) {
    SCOPED_TRACE(c.name);
    // The id and the device number are the only link state that naming reads, so each case sets
    // both.
    w.linkState.DeviceId = c.id;
    w.linkState.DeviceNumber = c.number;
    EXPECT_EQ(w.files.IsDeviceRecordFileName(c.file), c.accepted);
    EXPECT_EQ(w.files.DeviceFileKind(c.file), c.kind);
    EXPECT_EQ(w.files.DeviceFileDisplayName(c.file), c.display);
  }
  // The reverse mapping, from a display name back to a file name; "0" stands for a display name
  // that cannot be mapped.
  struct Back {
    const char* name;
    std::uint32_t id;
    std::uint32_t number;
    std::string display;
    std::string file;
  } backs[] = {
      {"COM", 0, 0, prot + " 005", "103005"},
      {"COM, kind 10", 0, 0, "NameZap_Aud 021", "110021"},
      {"COM, unknown kind", 0, 0, "Отчеты 005", "0"},
      {"COM, short", 0, 0, " 005", "0"},
      {"NR240 712", kNR240, 712, prot + " 005", "PROTOCOLS/10312_005.xml"},
      {"NR240 712 report", kNR240, 712, "NameZap_Rep 005", "REPORTS/10412_005.xml"},
      {"NR240 7", kNR240, 7, prot + " 005", "PROTOCOLS/10307_005.xml"},
      {"NR240 0", kNR240, 0, prot + " 005", ""},
      {"NR240 kind 5", kNR240, 712, "NameZap_RepTh 005", "0"},
  };
  // On NR240 the two digits after the kind are the device number padded to two. For 712 the name
  // is "10312" and for 7 it is "10307", placed under the folder of the kind. A device number of 0
  // yields an empty name, and a kind with no NR240 folder yields "0".
  for (const Back& c : backs) {
    SCOPED_TRACE(c.name);
    w.linkState.DeviceId = c.id;
    w.linkState.DeviceNumber = c.number;
    EXPECT_EQ(w.files.DeviceFileName(c.display), c.file);
  }
  // Restores the language state saved at the start of the test.
  SetLanguageDictionary({});
  SetCurrentLanguage(language);
}

TEST(DeviceFiles, ComLinkReadFailures) {
  DeviceWorld w;
  // Five known bytes put back into the record buffer before each case, so the last check can tell
  // whether a refused read disturbed the buffer.
  const std::string kept(5, 'k');
  struct Case {
    const char* name;
    device::USB_DIR_LISTING listing;
    bool show;
    std::vector<std::string> messages;
  } cases[] = {
      {"not listed", {{"103001", 10}}, true, {"Не смог определить длинну файла"}},
      {"empty", {{"103005", 0}}, true, {"Длина файла нулевая"}},
      {"2 GiB - 40", {{"103005", 0x7FFFFFFFu - 39}}, true, {"Не хватает свободной памяти для буффера"}},
      {"no port", {{"103005", 10}}, true,
       {"Нет связи с прибором по USB!", "Передача данных из файла в буфер не удалась"}},
      {"not told", {{"103005", 0}}, false, {}},
  };
  // None of these reads reaches the viewer. The listing holds only what each case names, so a file
  // not in it has no known size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.importState.RecordBuffer.assign(kept.begin(), kept.end());
    w.importState.RecordBufferSize = 5;
    // "no port" fails because the connection has no port name, and that failure brings two
    // messages. "not told" reads an empty file with show false and must stay silent.
    w.connection.listing = c.listing;
    w.messages.texts.clear();
    w.files.ImportDeviceFile("103005", c.show);
    EXPECT_EQ(w.messages.texts, c.messages);
    EXPECT_TRUE(w.viewer.commands.empty());
  }
  // The refused large file left the record in the buffer.
  w.connection.listing = {{"103005", 0x7FFFFFFFu - 39}};
  w.files.ImportDeviceFile("103005", true);
  EXPECT_EQ(std::string(w.importState.RecordBuffer.begin(), w.importState.RecordBuffer.end()), kept);
}

TEST(DeviceFiles, BulkLinkReadsAndItsFailures) {
  // Declared before the world so it outlives the world's destructor, which closes the link through
  // it.
  device::BulkInstrumentSim sim(BulkSimOptions(BulkSimKind::NR58));
  DeviceWorld w;
  // Not open yet: the size cannot be asked.
  w.linkState.BulkLinkInUse = true;
  w.files.ImportDeviceFile("NR58:/REPORTS/105001", true);
  EXPECT_EQ(w.messages.texts, std::vector<std::string>{"Не смог определить длинну файла"});
  w.UseBulk(sim);
  struct Case {
    const char* name;
    Fault fault;
    std::uint32_t argument;
    std::string path;
    std::vector<std::string> messages;
  } cases[] = {
      {"missing", Fault::None, 0, "NR58:/REPORTS/999999", {"Длина файла нулевая"}},
      {"size unanswered", Fault::Timeout, device::BULK_CMD_FILE_SIZE, "NR58:/REPORTS/105001",
       {"Не смог определить длинну файла"}},
      {"read fails", Fault::Timeout, device::BULK_CMD_READ_FILE, "NR58:/REPORTS/105001",
       {"Передача данных из файла в буфер не удалась"}},
      {"read longer than asked", Fault::LongerRead, 10, "NR58:/REPORTS/105001",
       {"Передача данных из файла в буфер не удалась"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault argument selects the bulk command to fail, or, for LongerRead, the extra length. A
    // missing file answers size zero.
    sim.SetFault(c.fault, c.argument);
    w.messages.texts.clear();
    w.files.ImportDeviceFile(c.path, true);
    EXPECT_EQ(w.messages.texts, c.messages);
    EXPECT_TRUE(w.viewer.commands.empty());
  }
  // With the faults cleared, viewing the file sends it as a view command, and the same bytes are
  // dumped to KL_GetFileBuffer.tst.
  sim.SetFault(Fault::None);
  w.messages.texts.clear();
  w.recorder.trace.clear();
  w.files.ViewDeviceFile("NR58:/REPORTS/105002");
  const std::string record = SimDataRecords().at("105002");
  EXPECT_TRUE(w.messages.texts.empty());
  EXPECT_EQ(w.LastRecordSent(), record);
  EXPECT_EQ(ReadCommandPrefix(w.viewer.commands.back().data(), 8).Code, vcView);
  std::string dump;
  ASSERT_TRUE(platform::ReadFileBytes(w.folder.File("KL_GetFileBuffer.tst"), dump));
  EXPECT_EQ(dump, record);
  // Only the first four trace entries are checked: the path, the file length, the read outcome and
  // the buffer size.
  const std::vector<std::string> head(w.recorder.trace.begin(), w.recorder.trace.begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"NR58:/REPORTS/105002",
                                            "Длина файла = " + std::to_string(record.size()),
                                            "Передача данных из файла в буфер удалась",
                                            "Размер буффера = " + std::to_string(record.size())}));
}

// A double of the NR240 package builder.
struct BuilderDouble : imports::NR240CommandCreator {
  std::string package;
  int* codeAsked;
  BuilderDouble(std::string p, int* c) : package(std::move(p)), codeAsked(c) {}
  const void* SetCommand(int code) override {
    *codeAsked = code;
    return package.empty() ? nullptr : package.data();
  }
  int GetSize() const override { return static_cast<int>(package.size()); }
};

TEST(DeviceFiles, NR240RecordsGoAsPackagesOfTheBuilder) {
  DeviceWorld w;
  // Packaging is chosen by the NR240 id alone, so no link is opened here.
  w.linkState.DeviceId = kNR240;  // the link in use does not matter
  std::vector<std::string> paths;
  int code = -1;
  std::optional<std::string> package;  // none: no builder
  // The factory is swapped for the whole test and the old one restored at its end. It is given the
  // import path unchanged, and it returns no builder while package holds none.
  auto old = imports::SetNR240CreatorFactory(
      [&](std::string path) -> std::unique_ptr<imports::NR240CommandCreator> {
        paths.push_back(path);
        if (!package) return nullptr;
        return std::make_unique<BuilderDouble>(*package, &code);
      });
  struct Case {
    const char* name;
    std::optional<std::string> package;
    bool show;
    std::vector<std::string> messages;
    bool sent;
  } cases[] = {
      {"no builder", std::nullopt, true, {"Ошибка инициации записи для НР240"}, false},
      {"no package", std::string(), true, {"Ошибка создания команды для НР240"}, false},
      {"not told", std::nullopt, false, {}, false},
      {"package", std::string("PKG-BYTES"), true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    package = c.package;
    w.messages.texts.clear();
    w.viewer.commands.clear();
    w.files.ImportDeviceFile("NR:/PROTOCOLS/10312_005.xml", c.show);
    EXPECT_EQ(w.messages.texts, c.messages);
    EXPECT_EQ(w.viewer.commands.size(), c.sent ? 1u : 0u);
  }
  // The package bytes are sent as they are, with no prefix added. The last case is the only one
  // that sends, so back() is its command.
  EXPECT_EQ(w.viewer.commands.back(), "PKG-BYTES");
  EXPECT_EQ(code, vcImport);
  EXPECT_EQ(paths.back(), "NR:/PROTOCOLS/10312_005.xml");
  imports::SetNR240CreatorFactory(std::move(old));
}

// The package builder reading the simulated NR240: every way a record fails, with the
// messages in the order the operator sees them.
TEST(DeviceFiles, NR240PackageFailures) {
  static constexpr char kVersion[] = "Некоректная версия прибора!";
  static constexpr char kNoCommand[] = "Ошибка создания команды для НР240";
  static constexpr char kNoBuilder[] = "Ошибка инициации записи для НР240";
  NR240Fields noVersion = NR240HeaderFields(), emptyVersion = NR240HeaderFields();
  RemoveNR240Field(noVersion, "soft_ver");
  SetNR240Field(emptyVersion, "soft_ver", "");
  struct Case {
    const char* what;
    std::string path = "NR:/PROTOCOLS/10312_045.xml";
    std::optional<std::string> description{};  // put on the instrument under the path
    Fault fault = Fault::None;
    std::uint32_t faultArgument = 0;
    bool open = true;
    // Most failures end with the version message followed by the command message. Only the cases
    // that fail before a builder exists, or that fail on kind alone, override it.
    std::vector<std::string> messages = {kVersion, kNoCommand};
  };
  const Case cases[] = {
      {.what = "name of 8 characters", .path = "NR:/PROTOCOLS/1031_045.xml",
       .messages = {kNoBuilder}},
      {.what = "path without separator", .path = "10312_045.xml", .messages = {kNoBuilder}},
      {.what = "description not there", .path = "NR:/PROTOCOLS/10312_047.xml"},
      {.what = "description of size 0", .description = ""},
      {.what = "link not open", .open = false},
      {.what = "size query fails", .fault = Fault::Timeout,
       .faultArgument = device::BULK_CMD_FILE_SIZE},
      {.what = "read fails", .fault = Fault::LengthZero},
      {.what = "read longer than the size", .fault = Fault::LongerRead, .faultArgument = 5},
      {.what = "soft_ver missing", .description = NR240ProtocolText(noVersion)},
      {.what = "soft_ver empty", .description = NR240ProtocolText(emptyVersion)},
      {.what = "third character of no kind", .path = "NR:/PROTOCOLS/10512_045.xml",
       .description = NR240ProtocolText(), .messages = {kNoCommand}},
      {.what = "no kind and no version", .path = "NR:/PROTOCOLS/10512_045.xml",
       .description = NR240ProtocolText(noVersion)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh simulator and world for each case, since closing the link or putting a file changes
    // them. The simulator is declared first so it outlives the world.
    BulkInstrumentSim sim(BulkSimOptions(BulkSimKind::NR240));
    DeviceWorld w;
    w.UseBulk(sim);
    // Closes the link that UseBulk opened, leaving BulkLinkInUse set while the link is shut.
    if (!c.open) device::bulk_close();
    if (c.description) sim.PutFile(c.path, *c.description);
    // LengthZero with no argument makes the read of the description fail. LongerRead with argument
    // 5 makes the read return more than the size.
    sim.SetFault(c.fault, c.faultArgument);
    w.files.ImportDeviceFile(c.path, true);
    EXPECT_EQ(w.messages.texts, c.messages);
    EXPECT_TRUE(w.viewer.commands.empty());
  }
}

TEST(DeviceFiles, WriteDeviceFileTracesItsOutcome) {
  DeviceWorld w;
  device::InstrumentSim sim(device::InstrumentSim::Options{});
  // The COM connection reaches the simulated instrument through its port name. Listing "/tmp/data"
  // sets the folder that the written file lands in.
  w.connection.portName = sim.PortName();
  w.connection.link.SetPortTimeout(5000);
  ASSERT_TRUE(w.connection.ListDeviceDirectory("/tmp/data"));
  w.files.WriteDeviceFile("103005", "12345", 5);
  EXPECT_EQ(sim.File("/tmp/data/103005"), std::optional<std::string>("12345"));
  // Without a port the second write fails. It traces its failure after the same two lines as the
  // first write, and it is the only one to bring a message.
  w.connection.portName.clear();
  w.files.WriteDeviceFile("103006", "1", 1);
  EXPECT_EQ(w.recorder.trace,
            (std::vector<std::string>{"Сохраняем файл - 103005", "Длина файла - 5",
                                      "PutFileBuff удался", "Сохраняем файл - 103006",
                                      "Длина файла - 1", "PutFileBuff не удался"}));
  EXPECT_EQ(w.messages.texts, std::vector<std::string>{"Нет связи с прибором по USB!"});
}

TEST(DeviceFiles, VideoFrames) {
  DeviceWorld w;
  // The version put in each frame's header is taken from the connection's device info.
  w.connection.GetDeviceInfo()->version = 0x00030201;
  const std::string frame(1000, '\x5A');
  struct Case {
    std::uint32_t id;
    const char* bytes;
    int size;
    bool sent;
    std::uint32_t type;
    std::vector<std::string> messages;
  } cases[] = {
      {kNR240, frame.data(), 1000, true, 8, {}},
      {0xAC000801, frame.data(), 1000, true, 8, {}},
      {kType7, frame.data(), 1000, true, 7, {}},
      {0xAC000701, frame.data(), 1000, true, 7, {}},
      {kNR58, frame.data(), 1000, false, 0, {}},
      {kNR240, nullptr, 1000, false, 0, {"Некоректные данные инициализации видеокадра"}},
      {kNR240, frame.data(), 0, false, 0, {"Некоректные данные инициализации видеокадра"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    w.linkState.DeviceId = c.id;
    w.viewer.commands.clear();
    w.messages.texts.clear();
    w.recorder.trace.clear();
    // For the ids sent, the command is 8 prefix bytes, a 32-byte header and the 1000 frame bytes,
    // 1040 in all. The prefix length counts only header and frame: 32 + 1000 = 1032.
    EXPECT_EQ(w.files.ViewVideoFrame(c.bytes, c.size), c.sent);
    EXPECT_EQ(w.messages.texts, c.messages);
    ASSERT_EQ(w.viewer.commands.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const std::string& command = w.viewer.commands[0];
    ASSERT_EQ(command.size(), 1040u);
    const CommandPrefix prefix = ReadCommandPrefix(command.data(), command.size());
    EXPECT_EQ(prefix.Code, vcView);
    EXPECT_EQ(prefix.Length, 1032);
    const TRecordHeader h = UnpackRecordHeader(command.data() + 8, 32);
    EXPECT_EQ(h.RecordType, 8);
    // The device type in the header is 8 for both NR240 ids and 7 for both type-7 ids. The NR58 id
    // sends nothing and brings no message.
    EXPECT_EQ(h.DeviceType, c.type);
    EXPECT_EQ(h.DeviceVersion, 0x00030201u);
    EXPECT_EQ(h.Block1Length, 1000);
    EXPECT_EQ(ViewKeyOf(h), "ORIGIN");
    EXPECT_EQ(command.substr(40), frame);
    EXPECT_TRUE(w.recorder.trace.empty());  // handed over directly
  }
}

TEST(DeviceFiles, FirmwareUpgradeOutcomes) {
  device::BulkInstrumentSim sim(BulkSimOptions(BulkSimKind::NR58));
  DeviceWorld w;
  w.UseBulk(sim);
  const std::string firmware(4160, '\x7E');
  const std::string path = w.File("fw2.frw", firmware);
  w.File("empty.frw", "");
  // Three bytes in the record buffer, checked after all cases to show that upgrades leave it
  // alone.
  w.importState.RecordBuffer.assign(3, 'r');
  // UseBulk opened the link to read the id. It is closed here because each case opens its own
  // simulator.
  device::bulk_close();
  struct Case {
    const char* name;
    std::string path;
    Fault fault;
    std::uint32_t argument;
    std::uint32_t result;
    std::vector<std::string> messages;
    bool uploaded;
  } cases[] = {
      {"missing", w.folder.File("none.frw"), Fault::None, 0, 0,
       {"Файл " + w.folder.File("none.frw") + " не найден."}, false},
      {"empty", w.folder.File("empty.frw"), Fault::None, 0, 0, {}, false},
      {"upload refused", path, Fault::StatusMinusOne, device::BULK_CMD_WRITE_FILE, 0,
       {"Не удалось записать в прибор файл - " + path}, false},
      {"not applied", path, Fault::Timeout, device::BULK_CMD_APPLY_FIRMWARE, 0,
       {"Не удалось обновить ПО файлом - " + path}, true},
      {"instrument error 3", path, Fault::None, 0, 3, {"Не удалось обновить ПО. Ошибка = 3"}, true},
      {"updated", path, Fault::None, 0, 0, {"Обновлено ПО прибора файлом - " + path}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh simulator per case, so the firmware file checked below is only the one this case
    // wrote.
    BulkInstrumentSim own(BulkSimOptions(BulkSimKind::NR58));
    device::bulk_set_transport(&own);
    ASSERT_EQ(device::bulk_open(), device::BULK_OK);
    own.SetFault(c.fault, c.argument);
    // A non-zero firmware result is shown to the operator as the instrument's error number.
    own.SetFirmwareResult(c.result);
    w.messages.texts.clear();
    w.recorder.trace.clear();
    w.files.UpgradeNR58Firmware(c.path);
    EXPECT_EQ(w.messages.texts, c.messages);
    // The upgrade writes the file under the FIRMWARE folder with its own name.
    const std::string* written = own.File("NR58:/FIRMWARE/fw2.frw");
    EXPECT_EQ(written != nullptr, c.uploaded);
    if (written) {
      EXPECT_EQ(*written, firmware);
    }
    EXPECT_EQ(w.recorder.Traced("В прибор записан файл - NR58:/FIRMWARE/fw2.frw"), c.uploaded);
    device::bulk_close();
    // Closing the link and clearing the transport before own leaves scope keeps the link from
    // pointing at a destroyed simulator.
    device::bulk_set_transport(nullptr);
  }
  // The record buffer keeps its record.
  EXPECT_EQ(std::string(w.importState.RecordBuffer.begin(), w.importState.RecordBuffer.end()), "rrr");
}

}  // namespace
