// The import window's logic against the COM instrument simulator and the simulated bulk
// instrument: finding the instrument and its identity, the operator login, the kinds and
// files offered, the runs of the instrument, other-database and to-the-instrument pages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include "config/RecordKinds.h"
#include "device/bulk/BulkLink.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "device/sim/BulkInstrumentSim.h"
#include "device/sim/InstrumentSim.h"
#include "import/ReadData.h"
#include "import/tests/ImportTestSupport.h"
#include "testsupport/AsAnAccount.h"
#include "testsupport/NoUsbInstrument.h"
#include "testsupport/SimRecords.h"
#include "testsupport/TestPty.h"

using namespace link_test;
using device::BulkInstrumentSim;
using device::InstrumentSim;

namespace {

// The only message expected when a search or connect finds nothing; NoInstrument and
// TheWritePageWithoutAnInstrument compare the whole message list against just this text.
const char kNoConnect[] =
    "Не удалось обнаружить прибор.\nПроверьте что прибор включен и подсоединен к ПК";

// The bulk link's transport while the scope lives.
struct BulkScope {
  // Points the bulk link at the given transport for the scope's life; the destructor closes the
  // link while that transport is still set, then clears it, so the next scope starts with no open
  // link.
  explicit BulkScope(device::UsbTransport& transport) { device::bulk_set_transport(&transport); }
  ~BulkScope() {
    device::bulk_close();
    device::bulk_set_transport(nullptr);
  }
};

// Builds COM simulator options: type and number become the identity the search reads, and the map
// gives record file names and contents. ComInstrument(3, 291, {{"103005", "x"}}) yields the label
// "ЛК-54   291" and offered kind 3.
InstrumentSim::Options ComInstrument(std::uint32_t type, std::uint32_t number,
                                     std::map<std::string, std::string> records = {}) {
  InstrumentSim::Options o;
  o.deviceType = type;
  o.deviceNumber = number;
  o.records = std::move(records);
  return o;
}

// Members are built in declaration order: files and logic bind to linkState and importState, so
// they come after them. Members are destroyed in reverse, so bulk goes before noUsb and bulkSim,
// and its bulk_close still reaches a living transport.
struct ReadWorld : ImportWorld {
  imports::DeviceLinkState linkState;
  device::RUV_USB_DEVICE connection;
  // Declared after linkState so the state it is handed already exists.
  imports::DeviceRecordFiles files{link->commands, importState, linkState, recorder.Hooks()};
  std::vector<std::string> ports;
  std::vector<int> waits;
  // Login answers handed out one per request, in order; once empty, a default LoginAnswer is
  // given.
  std::deque<imports::LoginAnswer> logins;
  int loginsAsked = 0;
  int refusals = 0;
  NoUsbInstrument noUsb;
  std::unique_ptr<BulkInstrumentSim> bulkSim;
  std::unique_ptr<BulkScope> bulk;
  // Declared last, since it takes files, linkState and the services built from the fields above.
  imports::ReadDataLogic logic{files,
                               linkState,
                               importState,
                               recorder.Hooks(),
                               Services(),
                               Factory(importState.ImportGoOn)};

  ReadWorld() {
    // The logic reaches the COM connection only through linkState, so the pointer is set before
    // any search.
    linkState.DeviceConnection = &connection;
    // No bulk-link instrument unless a test plugs one in.
    bulk = std::make_unique<BulkScope>(noUsb);
  }
  // Each service records into a field instead of touching hardware or the screen: ListPorts
  // returns the test's ports, Wait only logs its milliseconds (so five rows log five 1000 entries
  // and nothing sleeps), and each login request counts and pops the next queued answer.
  imports::ReadDataServices Services() {
    imports::ReadDataServices s;
    s.ListPorts = [this](std::vector<std::string>& list) { list = ports; };
    s.Wait = [this](int ms) { waits.push_back(ms); };
    s.OperatorLogin = [this] {
      ++loginsAsked;
      imports::LoginAnswer a = logins.empty() ? imports::LoginAnswer{} : logins.front();
      if (!logins.empty()) logins.pop_front();
      return a;
    };
    // Only position 1 has a name: the "service" case {0, 1} shows "Оператор - Петров", while
    // "junior" {2, -1} shows "Оператор - не определен".
    s.OperatorName = [](int position) { return position == 1 ? std::string("Петров") : ""; };
    s.LoginRefused = [this] { ++refusals; };
    return s;
  }
  // Drops the old scope first, so the old link is closed and its transport cleared before the new
  // simulator exists; the reference is returned so a test can set faults on it.
  BulkInstrumentSim& Plug(const BulkInstrumentSim::Options& options) {
    bulk.reset();
    bulkSim = std::make_unique<BulkInstrumentSim>(options);
    bulk = std::make_unique<BulkScope>(*bulkSim);
    return *bulkSim;
  }
};

// Keeps the given order, since offered kinds are compared as ordered vectors.
std::vector<std::string> Names(std::initializer_list<int> kinds) {
  std::vector<std::string> names;
  for (int k : kinds) names.push_back(RecordKindName(k));
  return names;
}

// A type 3 instrument asks no login; a type 9 asks one. In this table a refused answer {-1, -1}
// and a level 3 answer end the program and count one refusal; the other levels continue.
TEST(ReadDataSearch, ComIdentityAndTheLoginOfDeviceType9) {
  struct Case {
    const char* what;
    std::uint32_t type;
    std::optional<imports::LoginAnswer> login;  // none: no login is asked
    bool endProgram;
    std::string label;
    std::vector<std::string> messages;
  };
  const std::string unnamed = DeviceTypeName(9);
  const Case cases[] = {
      {"type 3", 3, std::nullopt, false, "ЛК-54   291", {}},
      {"refused", 9, imports::LoginAnswer{-1, -1}, true, unnamed + "   291", {}},
      {"service", 9, imports::LoginAnswer{0, 1}, false, unnamed + "   291", {"Оператор - Петров"}},
      {"junior", 9, imports::LoginAnswer{2, -1}, false, unnamed + "   291",
       {"Оператор - не определен"}},
      {"level 3", 9, imports::LoginAnswer{3, 1}, true, unnamed + "   291", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadWorld w;
    // One record of kind 3, so a search that goes on offers exactly that kind.
    InstrumentSim sim(ComInstrument(c.type, 291, {{"103005", "x"}}));
    w.ports = {sim.PortName()};
    if (c.login) w.logins.push_back(*c.login);
    const imports::SearchOutcome out = w.logic.SearchInstrument();
    EXPECT_TRUE(out.found);
    EXPECT_EQ(out.endProgram, c.endProgram);
    // value_or("-") lets a missing label fail against any expected label instead of throwing.
    EXPECT_EQ(out.label.value_or("-"), c.label);
    EXPECT_EQ(w.loginsAsked, c.login ? 1 : 0);
    EXPECT_EQ(w.refusals, c.endProgram ? 1 : 0);
    EXPECT_EQ(w.messages.texts, c.messages);
    // A refused login lists nothing: the program ends.
    EXPECT_EQ(w.logic.OfferedKinds, c.endProgram ? Names({}) : Names({3}));
    // A COM search leaves the bulk link marked unused.
    EXPECT_FALSE(w.linkState.BulkLinkInUse);
  }
}

// Each case edits the simulator's options before plugging them in; the NR240 case also removes its
// protocols, so only kind 4 is offered.
TEST(ReadDataSearch, BulkIdentities) {
  struct Case {
    const char* what;
    BulkSimKind kind;
    std::function<void(BulkInstrumentSim::Options&)> change;
    std::string label;
    std::vector<std::string> kinds;
    std::uint32_t deviceNumber;
  };
  const std::string type7 = DeviceTypeName(7);
  const Case cases[] = {
      {"type 7", BulkSimKind::Type7, {}, type7 + "  2345", {}, 0},
      {"type 7 without info.dat", BulkSimKind::Type7,
       [](auto& o) { o.files.erase("NR:/info.dat"); }, type7 + "  ????", {}, 0},
      // A longer "info.dat" is refused, never written past the identity block.
      {"type 7 with a long info.dat", BulkSimKind::Type7,
       [](auto& o) { o.files["NR:/info.dat"] = std::string(20, '\x07'); }, type7 + "  ????", {},
       0},
      {"NR240 without its protocols", BulkSimKind::NR240,
       [](auto& o) {
         o.folders.erase("NR:/PROTOCOLS");
         o.files.erase("NR:/PROTOCOLS/10312_045.xml");
         o.files.erase("NR:/PROTOCOLS/10312_045.bmp");
       },
       DeviceTypeName(8) + "   4512", Names({4}), 4512},
      {"NR58", BulkSimKind::NR58, {}, DeviceTypeName(6) + "   1234", Names({5}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadWorld w;
    BulkInstrumentSim::Options o = BulkSimOptions(c.kind);
    if (c.change) c.change(o);
    w.Plug(o);
    // Preset to 77 to show the search overwrites it: 0 for type 7 and NR58, 4512 for the NR240.
    w.linkState.DeviceNumber = 77;
    const imports::SearchOutcome out = w.logic.SearchInstrument();
    EXPECT_TRUE(out.found);
    EXPECT_EQ(out.label.value_or("-"), c.label);
    EXPECT_TRUE(w.linkState.BulkLinkInUse);
    EXPECT_EQ(w.linkState.DeviceId, o.deviceId);
    EXPECT_EQ(w.linkState.DeviceNumber, c.deviceNumber);
    EXPECT_EQ(w.logic.OfferedKinds, c.kinds);
    EXPECT_TRUE(w.recorder.Traced("USB Open, Ok"));
    EXPECT_TRUE(w.messages.texts.empty());
  }
}

TEST(ReadDataSearch, TheType7IdentityGoesToTheMainWindowsBlock) {
  ReadWorld w;
  w.Plug(BulkSimOptions(BulkSimKind::Type7));
  w.logic.SearchInstrument();
  // The type goes in the top byte and the number in the low bits: (7 << 24) | 2345 = 0x07000929.
  EXPECT_EQ(w.connection.GetDeviceInfo()->identity, (7u << 24) | 2345u);
  EXPECT_EQ(w.connection.GetDeviceInfo()->version, 0x00020001u);
}

// The silent pty gives no COM answer, and the bulk link falls to the empty transport, so the
// search traces a failed USB open and leaves both lists empty.
TEST(ReadDataSearch, NoInstrument) {
  ReadWorld w;
  TestPty silent;  // a port that never answers
  w.ports = {silent.path};
  w.linkState.BulkLinkInUse = true;
  const imports::SearchOutcome out = w.logic.SearchInstrument();
  EXPECT_FALSE(out.found);
  EXPECT_FALSE(out.label);
  EXPECT_EQ(w.messages.texts, std::vector<std::string>{kNoConnect});
  EXPECT_TRUE(w.recorder.Traced("USB Open, Error"));
  EXPECT_TRUE(w.logic.DeviceFileList.empty());
  EXPECT_TRUE(w.logic.OfferedKinds.empty());
}

// The port file has no permissions, so opening it fails and the trace names the port.
TEST(ReadDataSearch, APortWithoutRightsIsTraced) {
  ReadWorld w;
  const std::string port = w.File("ttyDenied", "");
  ::chmod(port.c_str(), 0);
  w.ports = {port};
  EXPECT_TRUE(PassesAsAnAccount([&] {
    return !w.logic.SearchInstrument().found &&
           w.recorder.Traced("Нет прав на открытие порта - " + port);
  }));
}

// The second simulator received no commands, which shows the search stops at the first port that
// answers.
TEST(ReadDataSearch, TheFirstOfTwoAnsweringPortsWins) {
  ReadWorld w;
  InstrumentSim first(ComInstrument(3, 291, {{"103001", "a"}}));
  InstrumentSim second(ComInstrument(4, 292, {{"104001", "b"}}));
  w.ports = {first.PortName(), second.PortName()};
  const imports::SearchOutcome out = w.logic.SearchInstrument();
  EXPECT_EQ(out.label.value_or("-"), "ЛК-54   291");
  EXPECT_EQ(w.connection.portName, first.PortName());
  EXPECT_TRUE(second.Commands().empty());
  EXPECT_EQ(w.logic.OfferedKinds, Names({3}));
}

// The state starts as an NR240 on the bulk link; a COM search resets the id and number to zero,
// and paths become bare names again.
TEST(ReadDataSearch, AComInstrumentAfterAnNR240FollowsItsOwnNames) {
  ReadWorld w;
  InstrumentSim sim(ComInstrument(3, 291, {{"103005", "a"}, {"104006", "b"}}));
  // A folder whose name looks like a record file is none.
  sim.PutFile("/tmp/data/110005/inner", "c");
  w.ports = {sim.PortName()};
  w.linkState = {true, device::BULK_ID_NR240_A, 4512, &w.connection};
  w.logic.SearchInstrument();
  EXPECT_FALSE(w.linkState.BulkLinkInUse);
  EXPECT_EQ(w.linkState.DeviceId, 0u);
  EXPECT_EQ(w.linkState.DeviceNumber, 0u);
  EXPECT_EQ(w.logic.OfferedKinds, Names({3, 4}));
  EXPECT_EQ(w.logic.FilesOfKinds(Names({10})), std::vector<std::string>{});
  EXPECT_EQ(w.logic.DevicePath(RecordKindName(3) + " 005"), "103005");
}

// A name is "1", two kind digits, then the number: "110012" is kind 10. Malformed names
// ("/103005", "12", "1xy005", "/..") offer nothing, and kinds 1 and 7 are not offered though
// listed. Offered order follows first appearance in the list.
TEST(ReadDataKinds, OfferedKindsAndTheirFiles) {
  struct Case {
    std::vector<std::string> listed;
    std::vector<int> offered;
  };
  const Case cases[] = {
      {{"103005", "103006", "110012", "102001", "101005", "107005", "1xy005"}, {3, 10, 2}},
      {{"/103005", "12", "1xy005", "/.."}, {}},
      {{"100001", "106001", "108001", "109001", "104001"}, {0, 6, 8, 9, 4}},
  };
  ReadWorld w;
  for (const Case& c : cases) {
    w.logic.DeviceFileList = c.listed;
    w.logic.OfferKinds();
    std::vector<std::string> expected;
    for (int k : c.offered) expected.push_back(RecordKindName(k));
    EXPECT_EQ(w.logic.OfferedKinds, expected) << c.listed.front();
  }
  // FilesOfKinds returns sorted "kind number" entries, so the order of the kinds asked does not
  // matter.
  w.logic.DeviceFileList = {"103009", "110012", "103002", "102001"};
  const std::string prot = RecordKindName(3), aud = RecordKindName(10);
  std::vector<std::string> both = {prot + " 002", prot + " 009", aud + " 012"};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(w.logic.FilesOfKinds({aud, prot}), both);
  EXPECT_TRUE(w.logic.FilesOfKinds({}).empty());
}

// Only a file whose name comes back from its shown name is listed: reading a shown name
// never reads another file.
TEST(ReadDataKinds, ListedFilesAreTheFilesRead) {
  struct Case {
    const char* what;
    std::uint32_t id;
    std::uint32_t number;
    std::vector<std::string> listed;
    std::vector<std::string> shown;  // numbers of kind 3
  };
  // Seven-character COM names and NR240 names with another instrument part or a longer number are
  // not shown. "1030059" is left out even beside "103005", so the shown "005" can only mean one
  // file.
  const Case cases[] = {
      {"COM, seven characters", 0, 0, {"1030059", "103006", "1030071"}, {"006"}},
      {"COM, same shown name", 0, 0, {"103005", "1030059"}, {"005"}},
      {"NR240, another instrument's number", device::BULK_ID_NR240_A, 4512,
       {"10399_005.xml", "10312_006.xml"}, {"006"}},
      {"NR240, longer number", device::BULK_ID_NR240_A, 4512,
       {"10312_0050.xml", "10312_007.xml"}, {"007"}},
  };
  ReadWorld w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.linkState.BulkLinkInUse = c.id != 0;
    w.linkState.DeviceId = c.id;
    w.linkState.DeviceNumber = c.number;
    w.logic.DeviceFileList = c.listed;
    std::vector<std::string> expected;
    for (const std::string& number : c.shown) expected.push_back(RecordKindName(3) + " " + number);
    const std::vector<std::string> shown = w.logic.FilesOfKinds(Names({3}));
    EXPECT_EQ(shown, expected);
    for (const std::string& name : shown) {
      const std::string path = w.logic.DevicePath(name);
      // A COM path is the bare file name; a bulk path ends with "/" and the listed name.
      EXPECT_NE(std::find_if(c.listed.begin(), c.listed.end(),
                             [&](const std::string& file) { return path.ends_with("/" + file) || path == file; }),
                c.listed.end())
          << path;
    }
  }
}

TEST(ReadDataKinds, DevicePathsByLink) {
  struct Case {
    bool bulk;
    std::uint32_t id;
    std::uint32_t number;
    int kind;
    const char* shown;
    std::string path;
  };
  // With number 4512 an NR240 path carries "12" between the kind and the underscore; kind 3 goes
  // to PROTOCOLS, kind 4 to REPORTS.
  const Case cases[] = {
      {false, 0, 0, 3, "005", "103005"},
      {false, 0, 0, 10, "012", "110012"},
      {true, device::BULK_ID_NR58_B, 0, 5, "001", "NR58:/REPORTS/105001"},
      {true, device::BULK_ID_TYPE7_A, 0, 3, "004", "NR:/USERDATA/103004"},
      {true, device::BULK_ID_NR240_A, 4512, 3, "045", "NR:/PROTOCOLS/10312_045.xml"},
      {true, device::BULK_ID_NR240_B, 4512, 4, "003", "NR:/REPORTS/10412_003.xml"},
  };
  ReadWorld w;
  for (const Case& c : cases) {
    w.linkState.BulkLinkInUse = c.bulk;
    w.linkState.DeviceId = c.id;
    w.linkState.DeviceNumber = c.number;
    EXPECT_EQ(w.logic.DevicePath(RecordKindName(c.kind) + " " + c.shown), c.path);
  }
}

TEST(ReadDataRuns, DurationTexts) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "00:00:00"}, {65, "00:01:05"}, {3600 + 59, "01:00:59"}, {-3, "00:00:00"}};
  for (const auto& [seconds, clock] : cases)
    EXPECT_EQ(imports::DurationText(seconds), std::string("Продолжительность - ") + clock);
}

// Trace lines starting with "NR58:/" are the reads, so their order is the import order; answering
// no-to-all to the duplicate question keeps all three files going to the viewer.
TEST(ReadDataRuns, BulkFilesAreImportedInListOrder) {
  ReadWorld w;
  w.Plug(BulkSimOptions(BulkSimKind::NR58));
  w.logic.SearchInstrument();
  const std::vector<std::string> shown = w.logic.FilesOfKinds(w.logic.OfferedKinds);
  ASSERT_EQ(shown.size(), 3u);
  // The test viewer gives the reports one set of header fields: they are told apart.
  w.recorder.question.answers = {records::daNoToAll};
  w.logic.ImportDeviceFiles(shown);
  std::vector<std::string> read;
  for (const std::string& line : w.recorder.trace)
    if (line.rfind("NR58:/", 0) == 0) read.push_back(line);
  EXPECT_EQ(read, (std::vector<std::string>{"NR58:/REPORTS/105001", "NR58:/REPORTS/105002",
                                            "NR58:/REPORTS/105003"}));
  EXPECT_EQ(w.viewer.commands.size(), 3u);
}

// Names are "10300" plus the index, so only counts up to 9 give six-character names. With
// sameFields every file shares the fields of record 1, so each file after the first is a
// duplicate.
std::map<std::string, std::string> ProtRecords(int count, bool sameFields = false) {
  std::map<std::string, std::string> records;
  for (int i = 1; i <= count; ++i)
    records["10300" + std::to_string(i)] =
        RecordFile(259, Fields(sameFields ? 1 : i), std::to_string(i));
  return records;
}

// The cancel after the second file also clears ImportGoOn, so none of the remaining three are
// stored.
TEST(ReadDataRuns, AStopAfterTheSecondOfFiveLeavesTwo) {
  ReadWorld w;
  InstrumentSim sim(ComInstrument(3, 291, ProtRecords(5)));
  w.ports = {sim.PortName()};
  w.logic.SearchInstrument();
  w.cancelAfter = 2;
  w.logic.ImportDeviceFiles(w.logic.FilesOfKinds(w.logic.OfferedKinds));
  EXPECT_EQ(w.Prot().size(), 2u);
  EXPECT_FALSE(w.importState.ImportGoOn);
}

// The second file raises the duplicate question; cancelling it ends the run with two files viewed
// and only the first stored.
TEST(ReadDataRuns, ACancelledDuplicateQuestionEndsTheRun) {
  ReadWorld w;
  InstrumentSim sim(ComInstrument(3, 291, ProtRecords(4, true)));
  w.ports = {sim.PortName()};
  w.logic.SearchInstrument();
  w.recorder.question.answers = {records::daCancel};
  w.logic.ImportDeviceFiles(w.logic.FilesOfKinds(w.logic.OfferedKinds));
  // The second file asked, was cancelled, and no later file was read.
  EXPECT_EQ(w.recorder.question.asked.size(), 1u);
  EXPECT_TRUE(w.recorder.question.asked[0].showToAll);
  EXPECT_EQ(w.viewer.commands.size(), 2u);
  EXPECT_FALSE(w.recorder.Traced("103003"));
  EXPECT_EQ(w.Prot().size(), 1u);
}

// Each row is sent, then a 1000 ms wait; with cancelAfter 3 only rows 0 to 2 are sent.
TEST(ReadDataRuns, OtherDatabaseRowsWaitASecondEach) {
  ReadWorld w;
  std::vector<int> sent;
  w.logic.ImportRows(5, [&](int i) { sent.push_back(i); });
  EXPECT_EQ(sent, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(w.waits, std::vector<int>(5, 1000));
  w.cancelAfter = 3;
  sent.clear();
  w.logic.ImportRows(5, [&](int i) { sent.push_back(i); });
  EXPECT_EQ(sent.size(), 3u);
}

TEST(ReadDataRuns, TheWritePageWritesSelectedLinesUnderTheirOwnNames) {
  ReadWorld w;
  InstrumentSim sim(ComInstrument(3, 291));
  w.ports = {sim.PortName()};
  // A COM connect for writing labels the page with the target instrument.
  const imports::SearchOutcome out = w.logic.ConnectInstrument("Протоколы");
  EXPECT_EQ(out.label.value_or("-"), "Протоколы  -> в ЛК-54  291");
  // A record numbered 1234 keeps its own name; so does one whose name shows as "0".
  const imports::TWriteList list = {
      {"P001", 10}, {"103123", 1234}, {"P003", 30}, {"P004", 40}, {"P005", 50}};
  const std::vector<bool> selected = {true, true, false, true, true};
  // The data is "r" plus the number's low byte: 10 gives 0x0a, 1234 (0x4D2) gives 0xd2, 50 gives
  // 0x32. Number 40 gives no data, so P004 is not written though selected.
  auto read = [](std::int32_t number) {
    return number == 40 ? std::vector<std::uint8_t>{}
                        : std::vector<std::uint8_t>{'r', static_cast<std::uint8_t>(number)};
  };
  w.logic.WriteDeviceFiles(list, selected, read);
  EXPECT_EQ(sim.File("/tmp/data/P001"), std::string("r\x0a"));
  EXPECT_EQ(sim.File("/tmp/data/103123"), std::string("r\xd2"));
  EXPECT_FALSE(sim.File("/tmp/data/P003"));
  EXPECT_FALSE(sim.File("/tmp/data/P004"));  // no data
  EXPECT_EQ(sim.File("/tmp/data/P005"), std::string("r\x32"));
  EXPECT_FALSE(sim.File("/tmp/data/0"));
  // Viewing opens one window per selected record.
  w.logic.ViewWriteEntries(list, {true, true, true, false, false}, read);
  EXPECT_EQ(w.viewer.commands.size(), 3u);
}

TEST(ReadDataRuns, TheWritePageAsksTheLoginOfDeviceType9) {
  // Level 3 ends the program with one refusal; level 1 continues, with the login asked once either
  // way.
  for (const int level : {3, 1}) {
    ReadWorld w;
    InstrumentSim sim(ComInstrument(9, 17));
    w.ports = {sim.PortName()};
    w.logins.push_back({level, 0});
    const imports::SearchOutcome out = w.logic.ConnectInstrument("Протоколы");
    EXPECT_EQ(w.loginsAsked, 1);
    EXPECT_EQ(out.endProgram, level == 3);
    EXPECT_EQ(w.refusals, level == 3 ? 1 : 0);
  }
}

TEST(ReadDataRuns, TheWritePageWithoutAnInstrument) {
  ReadWorld w;
  // With no ports listed the connect fails at once and leaves the bulk flag as it was.
  w.linkState.BulkLinkInUse = true;
  const imports::SearchOutcome out = w.logic.ConnectInstrument("Протоколы");
  EXPECT_FALSE(out.found);
  EXPECT_EQ(w.messages.texts, std::vector<std::string>{kNoConnect});
  // The bulk link is neither tried nor given up.
  EXPECT_TRUE(w.linkState.BulkLinkInUse);
  EXPECT_FALSE(w.recorder.TraceHas("USB Open"));
}

}  // namespace

namespace {

TEST(ReadDataRuns, ScreenShotsOverTheComLink) {
  ReadWorld w;
  TestPty silent;
  w.connection.portName = silent.path;
  // A 300 ms time-out keeps the silent port's failure quick; the frame-length failure arrives as
  // the second of two messages.
  w.connection.link.SetPortTimeout(300);
  w.logic.ScreenShot();
  ASSERT_EQ(w.messages.texts.size(), 2u);
  EXPECT_EQ(w.messages.texts[1], "Не удалось определить длину видеокадра");
  EXPECT_TRUE(w.viewer.commands.empty());

  // Only the silent port meets the short time-out: the instrument's answers may come late.
  InstrumentSim sim(ComInstrument(3, 291));
  w.messages.texts.clear();
  w.connection.portName = sim.PortName();
  w.connection.link.SetPortTimeout(5000);
  w.logic.ScreenShot();
  EXPECT_TRUE(w.messages.texts.empty());
  ASSERT_EQ(w.viewer.commands.size(), 1u);
  // One viewer command holds the prefix, the record header and a 320 by 240 frame of 76800 bytes.
  EXPECT_EQ(w.viewer.commands[0].size(), kCommandPrefixSize + kRecordHeaderSize + 320 * 240);
}

TEST(ReadDataRuns, ScreenShotsOverTheBulkLink) {
  struct Case {
    const char* what;
    BulkSimKind kind;
    BulkInstrumentSim::Fault fault;
    std::size_t shown;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"type 7", BulkSimKind::Type7, BulkInstrumentSim::Fault::None, 1, {}},
      {"NR240", BulkSimKind::NR240, BulkInstrumentSim::Fault::None, 1, {}},
      // The NR58's screen shot is read and shown nowhere.
      {"NR58", BulkSimKind::NR58, BulkInstrumentSim::Fault::None, 0, {}},
      {"no name", BulkSimKind::Type7, BulkInstrumentSim::Fault::Timeout, 0,
       {"Не удалось получить видеокадр"}},
      {"empty", BulkSimKind::Type7, BulkInstrumentSim::Fault::LengthZero, 0,
       {"Не удалось получить видеокадр"}},
  };
  // The search must succeed before the fault is set. Only a time-out fault names the screen-shot
  // command; the others pass 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadWorld w;
    BulkInstrumentSim& sim = w.Plug(BulkSimOptions(c.kind));
    ASSERT_TRUE(w.logic.SearchInstrument().found);
    sim.SetFault(c.fault,
                 c.fault == BulkInstrumentSim::Fault::Timeout ? device::BULK_CMD_SCREENSHOT : 0);
    w.logic.ScreenShot();
    EXPECT_EQ(w.viewer.commands.size(), c.shown);
    EXPECT_EQ(w.messages.texts, c.messages);
  }
}

}  // namespace
