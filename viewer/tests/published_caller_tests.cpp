// Trelvo.so under a caller that knows only its published command interface: it opens the
// library of a program folder by absolute path, lays out each import command byte by byte
// (code, three zero bytes, int32 length, the 32-byte record header, block 1) and reads the
// answer the same way (code, int32 length, header, block 1 at offset 40, block 2 behind
// it), taking the header fields from block 2's "KEY"="VALUE" lines.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport/NR240Fixture.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/RuveloFixture.h"
#include "testsupport/TempDir.h"

namespace {

using Fields = std::map<std::string, std::string>;

struct Received {
  int size = 0;
  std::string bytes;  // the answer, or the text of a message (size 0)
};
std::vector<Received> g_received;

void Callback(const char* data, int size) {
  if (!data) return;
  g_received.push_back({size, size == 0 ? std::string(data)
                                        : std::string(data, static_cast<std::size_t>(size))});
}

void PutU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t GetU32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

// An import command of a record: header fields as a sender of a raw record or of an NR240
// package fills them.
std::string ImportCommand(std::uint16_t recordType, std::uint16_t number,
                          std::uint32_t deviceVersion, std::uint32_t deviceType,
                          const std::string& record) {
  std::string header;
  PutU16(header, recordType);
  PutU16(header, number);
  PutU32(header, deviceVersion);
  PutU32(header, deviceType);
  PutU32(header, static_cast<std::uint32_t>(record.size()));
  PutU32(header, 0);
  header += std::string("ORIGIN\0\0", 8);
  PutU32(header, 0);
  std::string command;
  command += '\x03';  // vcImport
  command += std::string(3, '\0');
  PutU32(command, static_cast<std::uint32_t>(header.size() + record.size()));
  return command + header + record;
}

// The command of a raw record: the record type at offset 20, the device version from bytes
// 16 to 19 read big-endian, the device type from byte 15.
std::string RawImportCommand(const std::string& record) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(record.at(at)); };
  const auto type = static_cast<std::uint16_t>(byte(20) | byte(21) << 8);
  const std::uint32_t version = static_cast<std::uint32_t>(byte(16)) << 24 |
                                static_cast<std::uint32_t>(byte(17)) << 16 |
                                static_cast<std::uint32_t>(byte(18)) << 8 | byte(19);
  return ImportCommand(type, 0, version, byte(15), record);
}

// A program folder of the built libraries with the configuration and resources they read.
class ProgramFolder {
 public:
  ProgramFolder() {
    namespace fs = std::filesystem;
    const std::string dist = KL_TEST_DIST_DIR "/";
    for (const char* name : {"Trelvo.so", "Halvine.so", "Morvask.so", "Pexlor.so", "Quenvo.so",
                             "Pagrix.so", "Languages.cfg", "Tables.cfg", "Forms.cfg"})
      fs::copy_file(dist + name, dir_.File(name));
    fs::copy(dist + "RESOURCE", dir_.File("RESOURCE"), fs::copy_options::recursive);
    module_ = dlopen(dir_.File("Trelvo.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module_, nullptr) << dlerror();
    if (module_) init_ = reinterpret_cast<InitFn>(dlsym(module_, "_InitTrelvo"));
    EXPECT_NE(init_, nullptr);
  }
  ~ProgramFolder() {
    if (module_) dlclose(module_);
  }

  // Sends the command; the header fields of its one answer, which must carry the record
  // the command brought.
  Fields Import(const std::string& command) {
    g_received.clear();
    std::vector<char> buffer(command.begin(), command.end());
    init_(buffer.data(), static_cast<int>(buffer.size()), &Callback);
    // The caller's buffer is its own again: nothing of the answer may rely on it.
    std::fill(buffer.begin(), buffer.end(), '\0');
    Fields fields;
    if (g_received.size() != 1 || g_received[0].size == 0) {
      ADD_FAILURE() << (g_received.empty() ? std::string("no answer")
                                           : "answer: " + g_received[0].bytes);
      return fields;
    }
    const std::string& answer = g_received[0].bytes;
    EXPECT_GE(answer.size(), 40u);
    if (answer.size() < 40) return fields;
    EXPECT_EQ(answer[0], '\x04');  // vaSaveRecord
    EXPECT_EQ(answer.substr(1, 3), std::string(3, '\0'));
    EXPECT_EQ(GetU32(answer, 4), answer.size() - 8);
    const std::uint32_t length1 = GetU32(answer, 8 + 12);
    const std::uint32_t length2 = GetU32(answer, 8 + 16);
    EXPECT_EQ(40u + length1 + length2, answer.size());
    if (40u + length1 + length2 > answer.size()) return fields;
    EXPECT_EQ(answer.substr(40, length1), command.substr(40));
    const std::string lines = answer.substr(40 + length1, length2);
    std::size_t at = 0;
    while (at < lines.size()) {
      const std::size_t end = lines.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "a line without CR LF";
      if (end == std::string::npos) break;
      const std::string line = lines.substr(at, end - at);
      const std::size_t equals = line.find("\"=\"");
      EXPECT_TRUE(equals != std::string::npos && line.front() == '"' && line.back() == '"')
          << line;
      if (equals != std::string::npos)
        fields.emplace(line.substr(1, equals - 1),
                       line.substr(equals + 3, line.size() - equals - 4));
      at = end + 2;
    }
    return fields;
  }

 private:
  using InitFn = void* (*)(const void*, int, void (*)(const char*, int));
  TempDir dir_;
  void* module_ = nullptr;
  InitFn init_ = nullptr;
};

}  // namespace

TEST(PublishedCaller, ImportAnswersCarryTheRecordAndItsHeaderFields) {
  ProgramFolder folder;

  const std::string nr58 = NR58Record();
  EXPECT_EQ(folder.Import(RawImportCommand(nr58)),
            (Fields{{"NUMBER", "0"},
                    {"RECORD", "12"},
                    {"DATEFORM", "05.03.2021"},
                    {"TIMEFORM", "09:07"},
                    {"TYPEDEVICE", "Корван НР58"},
                    {"NUMBERDEVICE", "74565"},
                    {"VERSDEVICE", "01.02"},
                    {"NAMEOPERA", "Иванов"},
                    {"OBJECT", "Труба 1"},
                    {"NUMBEROBJ", "A-17"},
                    {"DATA", std::to_string(nr58.size())},
                    {"EDIT", "0"}}));

  const std::string protocol = BuildNR240Record({});
  EXPECT_EQ(folder.Import(ImportCommand(771, 45, 0, 8, protocol)),
            (Fields{{"NUMBER", "0"},
                    {"RECORD", "45"},
                    {"DATEFORM", "12.03.2024"},
                    {"TIMEFORM", "10:15:00"},
                    {"TYPEDEVICE", "Корван НР-240"},
                    {"NUMBERDEVICE", "1234"},
                    {"VERSDEVICE", "В1.02"},
                    {"NAMEOPERA", "Петров"},
                    {"OBJECT", "Колесная пара"},
                    {"NUMBEROBJ", "0417"},
                    {"TYPEVAR", "Т2"},
                    {"DATA", std::to_string(protocol.size())},
                    {"EDIT", "0"}}));

  // A Ruvelo A-scan protocol without a data block: no version item, so the version column
  // gets its empty form; the device name comes from the program folder's screen resources,
  // and only its presence counts here.
  RuveloRecordSpec spec;
  spec.name = platform::Utf8ToCp1251("Петров");
  const std::string ruvelo = RuveloRecord(spec);
  Fields flaw = folder.Import(RawImportCommand(ruvelo));
  EXPECT_NE(flaw["TYPEDEVICE"], "");
  flaw.erase("TYPEDEVICE");
  EXPECT_EQ(flaw, (Fields{{"NUMBER", "0"},
                          {"VERSDEVICE", "00.00"},
                          {"RECORD", "7"},
                          {"DATEFORM", "05.03.19"},
                          {"TIMEFORM", "09:07"},
                          {"NUMBERDEVICE", "00042"},
                          {"NAMEOPERA", "Петров"},
                          {"OBJECT", ""},
                          {"NUMBEROBJ", ""},
                          {"TYPEVAR", ""},
                          {"AUTODEFECT", ""},
                          {"DATA", std::to_string(ruvelo.size())},
                          {"EDIT", "0"}}));
}
