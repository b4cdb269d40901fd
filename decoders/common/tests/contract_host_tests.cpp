// The built plug-ins under a host that knows nothing of this program but the published
// contract: it opens the plug-in by absolute path, reads a record file into a buffer of its
// own, hands it to DllInitRecord and at once overwrites and frees the buffer, then asks the
// getters. Whatever it gets must be what the program's own host gets for the same record,
// and no byte of the freed buffer may be read (the test build runs under AddressSanitizer,
// which stops the program at such a read).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/HalvineHost.h"
#include "testsupport/NR240Fixture.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/TempDir.h"
#include "testsupport/WrittenRecord.h"

namespace {

// The host of the published contract. It names the exports and their heads as the contract
// gives them and releases the buffers handed out with the array release.
class ContractHost {
 public:
  explicit ContractHost(const std::string& path) {
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
      ADD_FAILURE() << dlerror();
      return;
    }
    Bind(initRecord_, "DllInitRecord");
    Bind(setYRT_, "DllSetYRT");
    Bind(doWork_, "DllDoWork");
    Bind(getParameters_, "DllGetParameters");
    Bind(getHeaderFields_, "DllGetRecordHeaderFields");
    Bind(getHeaderFieldsSize_, "DllGetRecordHeaderFieldsSize");
    Bind(getImage_, "DllGetDefectImage");
    Bind(getImageSize_, "DllGetDefectImageSize");
    Bind(getSerialized_, "DllGetSerializedRecord");
    Bind(free_, "DllFree");
  }
  ~ContractHost() {
    if (module_) dlclose(module_);
  }
  ContractHost(const ContractHost&) = delete;
  ContractHost& operator=(const ContractHost&) = delete;
  bool Bound() const { return module_ && initRecord_ && free_; }

  // One record file in the given mode, with the buffer gone before any getter is asked.
  HalvineDecoded Decode(const std::string& file, int recordType, int deviceKind,
                        bool headerOnly) {
    HalvineDecoded d;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
      ADD_FAILURE() << file;
      return d;
    }
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
    const bool read = std::fread(buffer, 1, static_cast<std::size_t>(size), in) ==
                      static_cast<std::size_t>(size);
    std::fclose(in);
    EXPECT_TRUE(read) << file;
    d.init = initRecord_(buffer, static_cast<int>(size), recordType, deviceKind,
                         headerOnly ? 1 : 0);
    std::memset(buffer, 0xA5, static_cast<std::size_t>(size));
    std::free(buffer);
    if (headerOnly) {
      doWork_();
      d.size = getHeaderFieldsSize_();
      void* out = nullptr;
      int len = d.size;
      d.parameters = getHeaderFields_(&out, &len);
      d.list = Take(out, len);
    } else {
      setYRT_(0);
      doWork_();
      void* out = nullptr;
      int len = 0;
      d.parameters = getParameters_(&out, &len);
      d.list = Take(out, len);
      d.pictureSize = getImageSize_();
      d.pictureLength = 0;  // no picture: nothing written
      if (d.pictureSize > 0) {
        d.picture.assign(static_cast<std::size_t>(d.pictureSize), 0);
        d.pictureLength = d.pictureSize;
        getImage_(recordType, d.picture.data(), &d.pictureLength);
      }
      out = nullptr;
      len = 0;
      d.serializedResult = getSerialized_(&out, &len);
      d.serialized = Take(out, len);
    }
    free_();
    return d;
  }

 private:
  template <typename F>
  void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(module_, name));
    EXPECT_NE(f, nullptr) << name;
  }
  static std::string Take(void* buffer, int len) {
    if (!buffer) return {};
    std::string bytes(static_cast<const char*>(buffer), static_cast<std::size_t>(len));
    delete[] static_cast<unsigned char*>(buffer);
    return bytes;
  }

  void* module_ = nullptr;
  int (*initRecord_)(const unsigned char*, int, int, int, int) = nullptr;
  int (*setYRT_)(int) = nullptr;
  int (*doWork_)() = nullptr;
  int (*getParameters_)(void**, int*) = nullptr;
  int (*getHeaderFields_)(void**, int*) = nullptr;
  int (*getHeaderFieldsSize_)() = nullptr;
  int (*getImage_)(int, void*, int*) = nullptr;
  int (*getImageSize_)() = nullptr;
  int (*getSerialized_)(void**, int*) = nullptr;
  int (*free_)() = nullptr;
};

struct RecordCase {
  std::string label;
  std::string bytes;
  int recordType;
  int deviceKind;
};

// Every record type Halvine decodes, each device kind of the family in turn, the tables,
// counts and description lists filled; the wheel-set records with their defect zones and
// a short report.
std::vector<RecordCase> RuveloCases() {
  const std::uint8_t kinds[] = {1, 3, 4, 5, 7};
  std::vector<RecordCase> cases;
  std::size_t n = 0;
  for (std::uint16_t type : kHalvineRecordTypes) {
    const std::uint8_t kind = kinds[n++ % std::size(kinds)];
    std::string bytes =
        type == 1024 || type == 5123
            ? WheelRecord(type, {1, 2, 3}, {0, 2, 1}, kind, 2)
            : WrittenRecord(type, kind, 2,
                            [&](RendererState& s) { FullState(s, type, 2); });
    cases.push_back({"Halvine " + std::to_string(type) + " kind " + std::to_string(kind),
                     std::move(bytes), type, kind});
  }
  cases.push_back({"Halvine short report", ShortReportRecord(4), 4, 4});
  cases.push_back({"Halvine protocol, header fields named", Record(259, 4), 259, 4});
  return cases;
}

// Decodes each record file with both hosts, in the header-field export's order and in the
// viewer's, and compares what they got.
void CompareHosts(const std::string& plugin, const std::vector<RecordCase>& cases) {
  TempDir files;
  ContractHost contract(plugin);
  ASSERT_TRUE(contract.Bound());
  DecoderHost own;
  for (const RecordCase& c : cases) {
    const std::string file = files.File("record");
    platform::WriteFileAtomic(file, c.bytes);
    for (const bool headerOnly : {true, false}) {
      SCOPED_TRACE(c.label + (headerOnly ? ", header fields" : ", full"));
      const HalvineDecoded got = contract.Decode(file, c.recordType, c.deviceKind, headerOnly);
      ASSERT_EQ(own.Load(plugin), 0) << own.LoadError();
      const HalvineDecoded want =
          headerOnly ? DecodeHeader(own, c.bytes, c.recordType)
                     : DecodeFull(own, c.bytes, c.recordType, c.deviceKind, true);
      own.Free();
      EXPECT_EQ(got.init, 0);
      EXPECT_EQ(got.init, want.init);
      EXPECT_EQ(got.parameters, want.parameters);
      EXPECT_FALSE(got.list.empty());
      EXPECT_TRUE(got.list == want.list);
      if (headerOnly) continue;
      EXPECT_EQ(got.serializedResult, want.serializedResult);
      EXPECT_TRUE(got.serialized == want.serialized);
      EXPECT_EQ(got.pictureSize, want.pictureSize);
      EXPECT_EQ(got.pictureLength, want.pictureLength);
      EXPECT_TRUE(got.picture == want.picture);
    }
  }
}

}  // namespace

TEST(ContractHost, HalvineKeepsItsOwnCopyOfEveryRecord) {
  HalvineFolder folder(kDist);
  CompareHosts(folder.Plugin(), RuveloCases());
}

TEST(ContractHost, MorvaskKeepsItsOwnCopyOfEveryRecord) {
  ReportSpec statistics;
  statistics.statisticsMode = 1;
  CompareHosts(kDist + "/Morvask.so", {{"NR58 report", NR58Record(), 20997, 6},
                                       {"NR58 statistics report", NR58Record(statistics), 20997, 6}});
}

TEST(ContractHost, PexlorKeepsItsOwnCopyOfEveryRecord) {
  CompareHosts(kDist + "/Pexlor.so",
               {{"NR240 protocol", BuildNR240Record({}), 771, 8},
                {"NR240 report", BuildNR240Record(NR240ReportSpec(3)), 4, 8}});
}
