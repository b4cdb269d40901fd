// The NR240 record package built from the files of the simulated instrument over the bulk
// link: which files are read, the package bytes, and what the operator sees on a failure.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/bulk/BulkLink.h"
#include "device/sim/BulkInstrumentSim.h"
#include "import/NR240CommandCreator.h"
#include "testsupport/NR240Fixture.h"
#include "testsupport/SimRecords.h"
#include "testsupport/TestUtil.h"

namespace {

constexpr char kProtocolPath[] = "NR:/PROTOCOLS/10312_045.xml";

// The simulated NR240 on an open bulk link; the messages shown while it lives.
struct NR240World {
  device::BulkInstrumentSim sim{BulkSimOptions(BulkSimKind::NR240)};
  MessageLog messages;
  NR240World() {
    device::bulk_set_transport(&sim);
    EXPECT_EQ(device::bulk_open(), device::BULK_OK);
    sim.ClearLog();
  }
  ~NR240World() {
    device::bulk_close();
    device::bulk_set_transport(nullptr);
  }
  // The files whose reading was asked, in order.
  std::vector<std::string> ReadPaths() const {
    std::vector<std::string> paths;
    for (const auto& e : sim.Transfers())
      if (e.endpoint == 0x02 && e.bytes.size() > 4 &&
          platform::ByteReader(e.bytes).U32() == device::BULK_CMD_READ_FILE)
        paths.emplace_back(e.bytes.c_str() + 4);
    return paths;
  }
  // The package for the code, or none.
  std::optional<std::string> Package(const std::string& path, int code = 0) {
    const auto creator = imports::CreateBulkNR240CommandCreator(path);
    if (!creator) return std::nullopt;
    const void* package = creator->SetCommand(code);
    if (!package) return std::string();
    return std::string(static_cast<const char*>(package), creator->GetSize());
  }
};

NR240RecordSpec ProtocolSpec(const std::string& description, std::uint32_t fileNumber,
                             std::uint16_t appNo, std::string picture = BuildNR240Picture({})) {
  NR240RecordSpec s;
  s.description = description;
  s.fileNumber = fileNumber;
  s.appNo = appNo;
  s.picture = std::move(picture);
  return s;
}

std::string WithAppNo(const std::string& appNo) {
  NR240Fields header = NR240HeaderFields();
  SetNR240Field(header, "app_no", appNo);
  return NR240ProtocolText(header);
}

TEST(NR240Package, GoldenBytesOfAProtocolAndAReport) {
  NR240World w;
  const std::string description = WithAppNo(std::to_string(0x1234));
  w.sim.PutFile(kProtocolPath, description);
  const auto protocol = w.Package(kProtocolPath, 3);
  ASSERT_TRUE(protocol);
  EXPECT_EQ(*protocol, BuildNR240Package(ProtocolSpec(description, 45, 0x1234), 3));
  EXPECT_EQ(protocol->substr(40 + 12, 4), std::string("\x12\x34\x00\x08", 4));

  const std::string report = NR240ReportSpec().description;
  const auto package = w.Package("NR:/REPORTS/10412_003.xml");
  ASSERT_TRUE(package);
  EXPECT_EQ(*package, BuildNR240Package(NR240ReportSpec()));
  EXPECT_EQ(package->size(), report.size() + 208);
  EXPECT_EQ(platform::ByteReader(package->substr(20, 4)).U32(), report.size() + 88);
  EXPECT_TRUE(w.messages.texts.empty());
}

TEST(NR240Package, PathsAndCreators) {
  struct Case {
    const char* path;
    std::vector<std::string> reads;      // the files asked for
    std::optional<NR240RecordSpec> spec;  // none: no creator
  };
  const std::string protocol = NR240ProtocolText();
  const std::string picture = BuildNR240Picture({});
  const Case cases[] = {
      {kProtocolPath,
       {"NR:/PROTOCOLS/10312_045.xml", "NR:/PROTOCOLS/10312_045.bmp"},
       ProtocolSpec(protocol, 45, 1234)},
      {"NR:/PROTOCOLS/10312_045.bmp",  // the package always comes from the description
       {"NR:/PROTOCOLS/10312_045.xml", "NR:/PROTOCOLS/10312_045.bmp"},
       ProtocolSpec(protocol, 45, 1234)},
      {"NR:/REPORTS/10412_003.xml", {"NR:/REPORTS/10412_003.xml"}, NR240ReportSpec()},
      {"NR:/PROTOCOLS/103_70000.xml",
       {"NR:/PROTOCOLS/103_70000.xml", "NR:/PROTOCOLS/103_70000.bmp"},
       ProtocolSpec(protocol, 70000, 1234)},
      {"NR:/PROTOCOLS/103120045.xml",
       {"NR:/PROTOCOLS/103120045.xml", "NR:/PROTOCOLS/103120045.bmp"},
       ProtocolSpec(protocol, 0, 1234)},
      {"NR:/PROTOCOLS/10312_046.xml",  // no picture on the instrument
       {"NR:/PROTOCOLS/10312_046.xml", "NR:/PROTOCOLS/10312_046.bmp"},
       ProtocolSpec(protocol, 46, 1234, "")},
      {"NR:/A.B/10312_045", {}, std::nullopt},
      {"NR:/PROTOCOLS/1031_045.xml", {}, std::nullopt},
      {"NR:/PROTOCOLS/103120_045.xml", {}, std::nullopt},
      {"10312_045.xml", {}, std::nullopt},
      {"", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NR240World w;
    for (const char* name : {"NR:/PROTOCOLS/103_70000", "NR:/PROTOCOLS/103120045"}) {
      w.sim.PutFile(name + std::string(".xml"), protocol);
      w.sim.PutFile(name + std::string(".bmp"), picture);
    }
    w.sim.PutFile("NR:/PROTOCOLS/10312_046.xml", protocol);
    const auto package = w.Package(c.path);
    EXPECT_EQ(w.ReadPaths(), c.reads);
    ASSERT_EQ(package.has_value(), c.spec.has_value());
    if (!package) continue;
    const std::string expected = BuildNR240Package(*c.spec);
    EXPECT_EQ(*package, expected);
    // The whole file number in the data block, its low 16 bits in both headers.
    EXPECT_EQ(platform::ByteReader(package->substr(120, 4)).U32(), c.spec->fileNumber);
  }
}


// Each package carries the instrument number of its own description: one without "app_no"
// carries 0, not the number of the package before it.
TEST(NR240Package, InstrumentNumberBelongsToItsPackage) {
  NR240World w;
  NR240Fields header = NR240HeaderFields();
  RemoveNR240Field(header, "app_no");
  w.sim.PutFile("NR:/PROTOCOLS/10312_046.xml", NR240ProtocolText(header));
  w.sim.PutFile("NR:/PROTOCOLS/10312_047.xml", WithAppNo(""));
  const struct {
    const char* path;
    std::string appNoBytes;
  } cases[] = {{kProtocolPath, "\x04\xD2"},  // 1234
               {"NR:/PROTOCOLS/10312_046.xml", std::string(2, '\0')},
               {kProtocolPath, "\x04\xD2"},
               {"NR:/PROTOCOLS/10312_047.xml", std::string(2, '\0')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto package = w.Package(c.path);
    ASSERT_TRUE(package && !package->empty());
    EXPECT_EQ(package->substr(40 + 12, 2), c.appNoBytes);
  }
}

TEST(NR240Package, CommandCodes) {
  NR240World w;
  const auto creator = imports::CreateBulkNR240CommandCreator(kProtocolPath);
  ASSERT_TRUE(creator);
  EXPECT_EQ(creator->SetCommand(10), nullptr);
  EXPECT_EQ(creator->SetCommand(-1), nullptr);
  ASSERT_NE(creator->SetCommand(3), nullptr);
  const auto* package = static_cast<const unsigned char*>(creator->SetCommand(1));
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package[0], 1);
  EXPECT_EQ(creator->SetCommand(9), package);
  // A later creator of no known kind leaves the kind of this one alone.
  const auto other = imports::CreateBulkNR240CommandCreator("NR:/PROTOCOLS/10512_045.xml");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->SetCommand(3), nullptr);
  EXPECT_EQ(creator->SetCommand(3), package);
}

}  // namespace
