// The bulk link against the simulated instrument: the session's calls, the requests and
// replies of every command with their endpoints and time-outs, file pieces in both
// directions, and each fault switch of the instrument.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/bulk/BulkLink.h"
#include "device/sim/BulkInstrumentSim.h"
#include "device/transport/DeviceWait.h"
#include "testsupport/SimRecords.h"

namespace {

using namespace device;
using Fault = BulkInstrumentSim::Fault;
using Event = BulkInstrumentSim::Event;

// Four bytes, lowest first, in the same order PutWord uses for a command word.
std::string Word(std::uint32_t w) {
  return {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
          static_cast<char>(w >> 24)};
}

// A path request as SendRequest builds it: the word, the path's characters and one NUL.
std::string PathRequest(std::uint32_t w, const std::string& path) {
  return Word(w) + path + '\0';
}

class BulkTest : public ::testing::Test {
 protected:
  // Installs sim as the session's transport and records every device wait in waits, in place of
  // the previous wait function.
  explicit BulkTest(BulkSimKind kind = BulkSimKind::NR58) : sim(BulkSimOptions(kind)) {
    bulk_set_transport(&sim);
    oldWait_ = SetDeviceWait([this](unsigned ms) { waits.push_back(ms); });
  }
  // bulk_close runs first and goes through sim, so a session a test left open is ended before the
  // libusb transport is restored; on a closed session it only returns BULK_ERR_NOT_OPEN.
  ~BulkTest() override {
    bulk_close();
    bulk_set_transport(nullptr);
    // Restores the wait function saved in the constructor.
    SetDeviceWait(std::move(oldWait_));
  }
  // A failed ASSERT here returns only from this helper. Clearing the log afterwards leaves just
  // the test's own calls, so transfer indices start after the open sequence.
  void Open() {
    ASSERT_EQ(bulk_open(), BULK_OK);
    sim.ClearLog();
  }
  // The calls of the log as "call" or "call endpoint length result".
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const Event& e : sim.Log()) {
      // For example, the session-begin word shows as "transfer 2 4 0": endpoint 2, four bytes,
      // result 0.
      std::string line = e.call;
      if (e.call == "transfer")
        line += " " + std::to_string(e.endpoint) + " " + std::to_string(e.length) + " " +
                std::to_string(e.result);
      out.push_back(line);
    }
    return out;
  }
  // The lengths of the transfers on one endpoint.
  std::vector<int> Lengths(std::uint8_t endpoint) const {
    std::vector<int> out;
    for (const Event& e : sim.Transfers())
      if (e.endpoint == endpoint) out.push_back(e.length);
    return out;
  }
  std::string Read(const std::string& path, int& result) {
    // Asks for the size first and reads into a buffer of exactly that size, so capacity equals the
    // size answer. Its transfers are the size request, size reply, read request and length reply,
    // then the data.
    std::uint32_t size = 0;
    EXPECT_EQ(bulk_get_file_size(path.c_str(), &size), BULK_OK);
    std::string buffer(size, '\0');
    result = bulk_read_file(path.c_str(), buffer.data(), size);
    return buffer;
  }

  // Each test's own instrument; FaultSwitches installs others in turn and puts this one back.
  BulkInstrumentSim sim;
  // The milliseconds of every device wait, in order.
  std::vector<unsigned> waits;

 private:
  DeviceWaitFunction oldWait_;
};

TEST_F(BulkTest, OpenWalksTheDeviceListAndBeginsTheSession) {
  EXPECT_EQ(bulk_is_open(), BULK_ERR_NOT_OPEN);
  ASSERT_EQ(bulk_open(), BULK_OK);
  EXPECT_EQ(bulk_is_open(), BULK_OK);
  // Two descriptors are read because the matching device sits at index 1. The list is freed before
  // the claim, and the begin word is the only transfer.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"init", "list", "descriptor", "descriptor",
                                               "open", "free-list", "claim", "transfer 2 4 0"}));
  EXPECT_EQ(sim.OpenedIndex(), 1);
  EXPECT_EQ(sim.Transfers()[0].bytes, Word(BULK_CMD_SESSION_BEGIN));
  EXPECT_EQ(sim.Transfers()[0].timeoutMs, 1000u);
  // The single 100 ms wait that follows the begin word.
  EXPECT_EQ(waits, std::vector<unsigned>{100});

  sim.ClearLog();
  EXPECT_EQ(bulk_close(), BULK_OK);
  // The end word goes out first, while the handle is held, then release, close and the library's
  // exit.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"transfer 2 4 0", "release", "close", "exit"}));
  EXPECT_EQ(sim.Transfers()[0].bytes, Word(BULK_CMD_SESSION_END));
  EXPECT_EQ(bulk_is_open(), BULK_ERR_NOT_OPEN);
  // A second close is refused.
  EXPECT_EQ(bulk_close(), BULK_ERR_NOT_OPEN);
}

TEST_F(BulkTest, DeviceListFaults) {
  // The first matching instrument of two is opened.
  sim.SetFault(Fault::TwoDevices);
  ASSERT_EQ(bulk_open(), BULK_OK);
  // Index 1 again: the search stopped at the first match.
  EXPECT_EQ(sim.OpenedIndex(), 1);
  bulk_close();

  // A descriptor that cannot be read ends the search: the instrument behind it is not tried
  // and the session stays closed with the library ended.
  sim.SetFault(Fault::BadDescriptor);
  sim.ClearLog();
  EXPECT_EQ(bulk_open(), BULK_ERR_NOT_OPEN);
  // Only one descriptor is read, with no open or claim; the list is freed and the library ended.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"init", "list", "descriptor", "free-list", "exit"}));
  EXPECT_EQ(bulk_is_open(), BULK_ERR_NOT_OPEN);
  EXPECT_FALSE(sim.Initialised());
}

TEST_F(BulkTest, CommandsNeedAHeldHandle) {
  std::uint32_t word = 7;
  BULK_DIR_ENTRY entry;
  char name[40];
  char data[8] = {};
  // Every command function, each with arguments that need no file data; the read has capacity 0
  // and the write has size 0.
  const std::vector<std::pair<const char*, std::function<int()>>> commands = {
      {"send", [] { return bulk_send_command(BULK_CMD_SESSION_END); }},
      {"end", [] { return bulk_end_session(); }},
      {"id", [&] { return bulk_get_device_id(&word); }},
      {"serial", [&] { return bulk_get_serial(&word); }},
      {"first", [&] { return bulk_find_first("NR58:/REPORTS/", &entry); }},
      {"next", [&] { return bulk_find_next(&entry); }},
      {"shot", [&] { return bulk_get_screenshot_name(name); }},
      {"size", [&] { return bulk_get_file_size("NR58:/REPORTS/105001", &word); }},
      {"read", [&] { return bulk_read_file("NR58:/REPORTS/105001", data, 0); }},
      {"write", [&] { return bulk_write_file("NR58:/REPORTS/x", data, 0); }},
      {"firmware", [&] { return bulk_apply_firmware("NR58:/FIRMWARE/f", &word); }},
  };
  auto results = [&] {
    std::vector<int> r;
    // Only a BULK_ERR_NOT_OPEN result counts as refused; any other result, error or not, counts as
    // having reached the device.
    for (const auto& [name, call] : commands) r.push_back(call() == BULK_ERR_NOT_OPEN ? -1 : 0);
    return r;
  };
  const std::vector<int> refused(commands.size(), -1);
  EXPECT_EQ(results(), refused);  // before bulk_open
  // No transfer reaches the instrument while the session is closed.
  EXPECT_TRUE(sim.Transfers().empty());
  ASSERT_EQ(bulk_open(), BULK_OK);
  ASSERT_EQ(bulk_end_session(), BULK_OK);
  EXPECT_NE(results(), refused);  // the handle stays after the session's end
  EXPECT_EQ(word, 0u);            // the firmware result came last
  bulk_close();
  sim.ClearLog();
  EXPECT_EQ(results(), refused);  // after bulk_close
  EXPECT_TRUE(sim.Transfers().empty());
}

TEST_F(BulkTest, RequestsRepliesAndTheirTimeOuts) {
  Open();
  std::uint32_t word = 0;
  char shot[40] = {};
  struct Case {
    const char* name;
    std::function<int()> call;
    std::string request;
    int replyLength;
    unsigned replyTimeout;
  } cases[] = {
      {"id", [&] { return bulk_get_device_id(&word); }, Word(BULK_CMD_GET_ID), 4, 1000},
      {"serial", [&] { return bulk_get_serial(&word); }, Word(BULK_CMD_GET_SERIAL), 4, 1000},
      {"size", [&] { return bulk_get_file_size("NR58:/REPORTS/105002", &word); },
       PathRequest(BULK_CMD_FILE_SIZE, "NR58:/REPORTS/105002"), 4, 1000},
      {"shot", [&] { return bulk_get_screenshot_name(shot); }, Word(BULK_CMD_SCREENSHOT) + '\0',
       32, 5000},
      {"firmware", [&] { return bulk_apply_firmware("NR58:/FIRMWARE/a.frw", &word); },
       PathRequest(BULK_CMD_APPLY_FIRMWARE, "NR58:/FIRMWARE/a.frw"), 4, 5000},
  };
  // Each case is traced from a cleared log so that its two transfers are the only ones seen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ClearLog();
    EXPECT_EQ(c.call(), BULK_OK);
    const auto t = sim.Transfers();
    // Exactly one request and one reply: the request on 0x02 at 1000 ms, the reply with its listed
    // length and wait.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].endpoint, BULK_EP_REQUEST);
    EXPECT_EQ(t[0].bytes, c.request);
    EXPECT_EQ(t[0].timeoutMs, 1000u);
    EXPECT_EQ(t[1].endpoint, BULK_EP_REPLY);
    EXPECT_EQ(t[1].length, c.replyLength);
    EXPECT_EQ(t[1].timeoutMs, c.replyTimeout);
  }
  // shot was zero-filled beyond its 32 bytes, so the string comparison ends even if the reply
  // fills them.
  EXPECT_STREQ(shot, "NR:/SCREEN/SCR00001.BMP");
  ASSERT_EQ(bulk_get_device_id(&word), BULK_OK);
  EXPECT_EQ(word, 0xAC000601u);
  ASSERT_EQ(bulk_get_file_size("NR58:/REPORTS/105002", &word), BULK_OK);
  EXPECT_EQ(word, SimDataRecords().at("105002").size());

  // The length of a file being read is awaited a minute at most.
  sim.ClearLog();
  int r = 0;
  Read("NR58:/REPORTS/105001", r);
  // Index 3 is the read's length reply, after the size request, size reply and read request.
  EXPECT_EQ(sim.Transfers()[3].timeoutMs, 60000u);
}

TEST_F(BulkTest, ListingsEndAtStatusMinusOne) {
  Open();
  struct Case {
    const char* folder;
    std::vector<std::string> names;
  } cases[] = {
      {"NR58:/REPORTS/", {".", "..", "105001", "105002", "105003"}},
      {"NR58:/FIRMWARE/", {}},  // empty
      {"NR58:/NONE/", {}},      // missing
  };
  // Entries are read until a result other than BULK_OK, which must be BULK_ERR_DEVICE; for an
  // empty or missing folder it comes from bulk_find_first itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> names;
    BULK_DIR_ENTRY entry;
    int r = bulk_find_first(c.folder, &entry);
    while (r == BULK_OK) {
      names.push_back(BulkEntryName(entry));  // the name ends at its NUL
      r = bulk_find_next(&entry);
    }
    EXPECT_EQ(r, BULK_ERR_DEVICE);
    EXPECT_EQ(names, c.names);
  }
  // A name that fills the entry ends with it.
  BULK_DIR_ENTRY full;
  std::memset(full.name, 'n', sizeof full.name);
  // With no NUL in the 63 bytes, the name is the whole array.
  EXPECT_EQ(BulkEntryName(full), std::string(63, 'n'));
}

TEST_F(BulkTest, FilesAreReadInPiecesAtTheirOffsets) {
  Open();
  struct Case {
    std::size_t size;
    std::vector<int> pieces;
  } cases[] = {{10000, {4096, 4096, 1808}}, {4096, {4096}}, {100, {100}}, {64, {64}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, '\0');
    // Adding i / 4096 makes pieces differ by position: byte 0 is 0 and byte 4096 is (28672 + 1)
    // mod 256 = 1, so a piece stored at the wrong offset would not compare equal.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    sim.PutFile("NR58:/REPORTS/big", bytes);
    sim.ClearLog();
    int r = -9;
    EXPECT_EQ(Read("NR58:/REPORTS/big", r), bytes);
    EXPECT_EQ(r, BULK_OK);
    // For example, 10000 = 4096 + 4096 + 1808.
    EXPECT_EQ(Lengths(BULK_EP_DATA_IN), c.pieces);
  }
  // An announced length of 0 reads nothing.
  sim.PutFile("NR58:/REPORTS/empty", "");
  sim.ClearLog();
  char byte = 'k';
  // A length of 0 from the instrument gives BULK_ERR_DEVICE, with no data read and byte unchanged.
  EXPECT_EQ(bulk_read_file("NR58:/REPORTS/empty", &byte, 1), BULK_ERR_DEVICE);
  EXPECT_TRUE(Lengths(BULK_EP_DATA_IN).empty());
  EXPECT_EQ(byte, 'k');
}

TEST_F(BulkTest, FilesAreWrittenInPiecesWithZeroLengthPacketsAfterWholePackets) {
  Open();
  struct Case {
    std::size_t size;
    std::vector<int> pieces;  // on endpoint 0x01, zero-length packets included
  } cases[] = {{4096, {4096}}, {4160, {4096, 64, 0}}, {100, {100}}, {0, {}}, {8192, {4096, 4096}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string bytes(c.size, 'w');
    sim.ClearLog();
    EXPECT_EQ(bulk_write_file("NR58:/FIRMWARE/f", bytes.data(), static_cast<std::uint32_t>(c.size)),
              BULK_OK);
    EXPECT_EQ(Lengths(BULK_EP_DATA_OUT), c.pieces);
    // Even with no data, the write opens and ends with the same two commands.
    EXPECT_EQ(sim.Commands(), (std::vector<std::uint32_t>{BULK_CMD_WRITE_FILE, BULK_CMD_WRITE_END}));
    ASSERT_NE(sim.File("NR58:/FIRMWARE/f"), nullptr);
    EXPECT_EQ(*sim.File("NR58:/FIRMWARE/f"), bytes);
  }
}

TEST_F(BulkTest, PathsLongerThanTheirRequestAreRefusedUnsent) {
  Open();
  std::uint32_t size = 0;
  char data[1] = {};
  struct Case {
    const char* name;
    std::size_t length;
    std::function<int(const char*)> call;
    int result;
  } cases[] = {
      {"size 67", 67, [&](const char* p) { return bulk_get_file_size(p, &size); }, BULK_OK},
      {"size 68", 68, [&](const char* p) { return bulk_get_file_size(p, &size); }, BULK_ERR_SEND},
      {"read 260", 260, [&](const char* p) { return bulk_read_file(p, data, 1); }, BULK_ERR_SEND},
      {"write 260", 260, [&](const char* p) { return bulk_write_file(p, data, 1); }, BULK_ERR_SEND},
      {"firmware 260", 260, [&](const char* p) { return bulk_apply_firmware(p, &size); },
       BULK_ERR_SEND},
      {"folder 260", 260, [&](const char* p) { BULK_DIR_ENTRY e; return bulk_find_first(p, &e); },
       BULK_ERR_SEND},
      {"write 259", 259, [&](const char* p) { return bulk_write_file(p, data, 1); }, BULK_OK},
  };
  // 67 characters is the file-size limit and 259 the limit of the other path requests; one
  // character more is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ClearLog();
    // A six-character prefix is padded with 'p' to the case's length; a sent request is that
    // length plus the four-byte word and its NUL.
    const std::string path = "NR58:/" + std::string(c.length - 6, 'p');
    EXPECT_EQ(c.call(path.c_str()), c.result);
    // A refused path sends nothing at all.
    if (c.result == BULK_ERR_SEND) EXPECT_TRUE(sim.Transfers().empty());
    else EXPECT_EQ(sim.Transfers()[0].bytes.size(), c.length + 5);
  }
}

TEST_F(BulkTest, FaultSwitches) {
  // A file of three pieces.
  const std::string file = "NR58:/REPORTS/big";
  const std::string bytes(10000, 'b');
  struct Case {
    const char* name;
    Fault fault;
    std::uint32_t argument;
    std::function<int()> call;
    int result;
    std::vector<std::uint32_t> commands;  // the requests that went out
  };
  std::uint32_t word = 0;
  std::string buffer(bytes.size(), '\0');
  // 4160 bytes make one full piece and one of 64, the case that adds an empty transfer.
  const std::string piece(4160, 'a');
  auto read = [&] { return bulk_read_file(file.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size())); };
  auto write = [&] { return bulk_write_file("NR58:/FIRMWARE/f", piece.data(), 4160); };
  // commands lists the request words that reached the instrument; it is empty when the request
  // itself failed.
  const Case cases[] = {
      {"time-out", Fault::Timeout, BULK_CMD_GET_ID, [&] { return bulk_get_device_id(&word); },
       BULK_ERR_RECEIVE, {BULK_CMD_GET_ID}},
      {"request fails", Fault::RequestFails, 0, [&] { return bulk_get_serial(&word); },
       BULK_ERR_SEND, {}},
      {"short reply", Fault::ShortTransfer, BULK_CMD_GET_SERIAL,
       [&] { return bulk_get_serial(&word); }, BULK_ERR_RECEIVE, {BULK_CMD_GET_SERIAL}},
      {"short piece", Fault::ShortTransfer, BULK_EP_DATA_IN, read, BULK_ERR_RECEIVE,
       {BULK_CMD_READ_FILE}},
      {"wrong acknowledgement", Fault::WrongAck, 0, write, BULK_ERR_SEND, {BULK_CMD_WRITE_FILE}},
      {"write refused", Fault::StatusMinusOne, BULK_CMD_WRITE_FILE, write, BULK_ERR_DEVICE,
       {BULK_CMD_WRITE_FILE}},
      {"listing refused", Fault::StatusMinusOne, BULK_CMD_FIND_FIRST,
       [&] { BULK_DIR_ENTRY e; return bulk_find_first("NR58:/REPORTS/", &e); }, BULK_ERR_DEVICE,
       {BULK_CMD_FIND_FIRST}},
      {"length 0", Fault::LengthZero, 0, read, BULK_ERR_DEVICE, {BULK_CMD_READ_FILE}},
      {"longer than asked", Fault::LongerRead, 100, read, BULK_ERR_DEVICE, {BULK_CMD_READ_FILE}},
      {"disconnect reading", Fault::Disconnect, 1, read, BULK_ERR_RECEIVE, {BULK_CMD_READ_FILE}},
      {"disconnect writing", Fault::Disconnect, 1, write, BULK_ERR_SEND, {BULK_CMD_WRITE_FILE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh instrument for each case, so no fault or file carries into the next one.
    BulkInstrumentSim own(BulkSimOptions(BulkSimKind::NR58));
    own.PutFile(file, bytes);
    bulk_set_transport(&own);
    ASSERT_EQ(bulk_open(), BULK_OK);
    own.ClearLog();
    // The fault is switched on after the open, so the open sequence runs without it.
    own.SetFault(c.fault, c.argument);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(own.Commands(), c.commands);
    bulk_close();
    // Puts the fixture's instrument back for the next case and for the destructor's bulk_close.
    bulk_set_transport(&sim);
  }
}

TEST_F(BulkTest, AReadBeyondTheBufferStoresNothingAndLeavesNoBytesBehind) {
  Open();
  const auto records = SimDataRecords();
  const std::string a = records.at("105001");
  // Filled with dots so that any stored byte would show.
  std::string buffer(a.size(), '.');
  // The instrument announces more than the size query said: refused, drained.
  sim.SetFault(Fault::LongerRead, 5000);
  EXPECT_EQ(bulk_read_file("NR58:/REPORTS/105001", buffer.data(),
                           static_cast<std::uint32_t>(buffer.size())),
            BULK_ERR_DEVICE);
  EXPECT_EQ(buffer, std::string(a.size(), '.'));
  // The drain reads 4096 and then the rest of the announced a.size() + 5000 bytes.
  EXPECT_EQ(Lengths(BULK_EP_DATA_IN), (std::vector<int>{4096, static_cast<int>(a.size() + 5000 - 4096)}));
  // The next file reads whole, with its own bytes.
  sim.SetFault(Fault::None);
  int r = -9;
  // A whole, correct second read shows that no drained bytes were left to be taken as its reply.
  EXPECT_EQ(Read("NR58:/REPORTS/105002", r), records.at("105002"));
  EXPECT_EQ(r, BULK_OK);

  // A capacity below the announced length: the same.
  sim.ClearLog();
  std::string small(10, '.');
  // A capacity of 10, below the announced length, is refused with nothing stored, and the next
  // read of 105001 still matches.
  EXPECT_EQ(bulk_read_file("NR58:/REPORTS/105003", small.data(), 10), BULK_ERR_DEVICE);
  EXPECT_EQ(small, std::string(10, '.'));
  EXPECT_EQ(Read("NR58:/REPORTS/105001", r), a);
}

}  // namespace
