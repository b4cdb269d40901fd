// Trelvo.so as the main program sees it: a copy of the built library in a program folder
// of the test, driven through its three exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "decoders/common/ParameterStream.h"
#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/TextCodec.h"
#include "viewer/protocol/ViewerProtocol.h"
#include "viewer/protocol/ViewerProtocol.h"
#include "testsupport/ProgramFolderFiles.h"

using namespace viewer_test;
using platform::ByteWriter;

namespace {

// Every call of a callback: which one, the size, the bytes (a text for size 0).
struct Call {
  char callback;
  int size;
  std::string data;
};
std::vector<Call> g_calls;
void CallbackA(const char* data, int size) {
  g_calls.push_back({'A', size, size == 0 ? std::string(data) : std::string(data, size)});
}
void CallbackB(const char* data, int size) {
  g_calls.push_back({'B', size, size == 0 ? std::string(data) : std::string(data, size)});
}

Call Text(const std::string& text) { return {'A', 0, text}; }
bool operator==(const Call& a, const Call& b) {
  return a.callback == b.callback && a.size == b.size && a.data == b.data;
}
std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << c.callback << "(" << c.size << ", \"" << c.data << "\")";
}

using InitFn = viewer::Trelvo* (*)(const void*, int, ViewerAnswerFunction);
using FreeFn = void (*)(viewer::Trelvo*);
using InitTakingFn = viewer::Trelvo* (*)(void*, int, ViewerAnswerFunction);
using ReloadFn = void (*)();

// A program folder holding a copy of Trelvo.so and Morvask.so, the test decoder under the
// names Halvine.so and Pexlor.so, empty Quenvo.so and Pagrix.so (their presence is all the
// library checks), the language files and "Forms.cfg". Each folder loads its own copy of
// the library, so every test starts from a freshly loaded library.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::set<std::string>& leaveOut = {}) {
    namespace fs = std::filesystem;
    const std::string dist = KL_TEST_DIST_DIR "/";
    fs::copy_file(dist + "Trelvo.so", dir_.File("Trelvo.so"));
    auto place = [&](const std::string& name, const std::string& from) {
      if (leaveOut.count(name)) return;
      if (from.empty())
        platform::WriteFileAtomic(dir_.File(name), "");
      else
        fs::copy_file(from, dir_.File(name));
    };
    place("Morvask.so", dist + "Morvask.so");
    place("Halvine.so", KL_TEST_DECODER);
    place("Pexlor.so", KL_TEST_DECODER);
    place("Quenvo.so", "");
    place("Pagrix.so", "");
    WriteLanguageFiles(dir_.Path());
    Forms(FormsConfig("2", {{"0x00000103"}, {"0x00005205"}}));
    module_ = dlopen(dir_.File("Trelvo.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module_, nullptr) << dlerror();
    init_ = reinterpret_cast<InitFn>(dlsym(module_, "_InitTrelvo"));
    free_ = reinterpret_cast<FreeFn>(dlsym(module_, "_FreeTrelvo"));
    initTaking_ = reinterpret_cast<InitTakingFn>(dlsym(module_, "_InitTrelvoTaking"));
    initInPlace_ = reinterpret_cast<InitFn>(dlsym(module_, "_InitTrelvoInPlace"));
    reload_ = reinterpret_cast<ReloadFn>(dlsym(module_, "_ReloadResource"));
    g_calls.clear();
  }
  ~ProgramFolder() {
    if (module_) dlclose(module_);
  }

  viewer::Trelvo* Init(const void* command, int size, ViewerAnswerFunction callback = &CallbackA) {
    return init_(command, size, callback);
  }
  viewer::Trelvo* Init(const std::string& command, ViewerAnswerFunction callback = &CallbackA) {
    return Init(command.data(), static_cast<int>(command.size()), callback);
  }
  // The main program's own entry.
  viewer::Trelvo* InitInPlace(const std::string& command) {
    return initInPlace_(command.data(), static_cast<int>(command.size()), &CallbackA);
  }
  // The command in a buffer from malloc that the library takes.
  viewer::Trelvo* InitTaking(const std::string& command) {
    void* buffer = std::malloc(command.size());
    std::memcpy(buffer, command.data(), command.size());
    return initTaking_(buffer, static_cast<int>(command.size()), &CallbackA);
  }
  void Free(viewer::Trelvo* handle) { free_(handle); }
  void Reload() { reload_(); }

  void Forms(const CfgLines& lines) { CfgWriteLines(dir_.File("Forms.cfg"), lines); }
  void Remove(const std::string& name) { std::filesystem::remove(dir_.File(name)); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // The calls the test decoder noted since the last look.
  std::string DecoderCalls() {
    std::string calls;
    platform::ReadFileBytes(dir_.File("calls.txt"), calls);
    Remove("calls.txt");
    return calls;
  }

 private:
  TempDir dir_;
  void* module_ = nullptr;
  InitFn init_ = nullptr;
  FreeFn free_ = nullptr;
  InitTakingFn initTaking_ = nullptr;
  InitFn initInPlace_ = nullptr;
  ReloadFn reload_ = nullptr;
};

// An answer the callback received, taken apart.
struct Answer {
  std::uint32_t word = 0;
  std::int32_t length = 0;
  SplitAnswer parts;
};
// An answer that names the command's block 1 reads it in command (without it only its
// header is read).
Answer ReadAnswer(const Call& call, const std::string& command = {}) {
  Answer a;
  EXPECT_GE(call.size, 40);
  CommandPrefix prefix = ReadCommandPrefix(call.data.data(), call.data.size());
  a.word = prefix.Code;
  a.length = prefix.Length;
  EXPECT_EQ(static_cast<std::size_t>(a.length) + 8, call.data.size());
  if (prefix.Flags & kAnswerBlock1OfCommand)
    EXPECT_TRUE(SplitAnswerOfCommandBlock1(call.data.data() + 8, call.data.size() - 8,
                                           CommandBlock1(command.data(), command.size()),
                                           a.parts) ||
                command.empty());
  else
    a.parts = SplitViewerAnswer(call.data.data() + 8, call.data.size() - 8);
  return a;
}

// An NR58 thickness report as the instrument stores it: the 20-byte prefix, the header
// with its comment, and the 1896-byte report block as the data block.
struct Nr58 {
  std::uint32_t recordNumber = 41;  // counted from 0
  std::uint32_t deviceNumber = 74565;
  std::uint8_t version[4] = {1, 2, 3, 4};
  std::uint8_t hour = 14, minute = 7, day = 5, month = 3, year = 21;
  std::string oper = "Ив\"анов";
  std::string object = "Труба\r1";
  std::string objectNumber = "A-17";
  std::string comment = "Участок 3";
};

std::string Nr58Record(const Nr58& r) {
  ByteWriter header;
  header.U16(20997).U16(0).Fixed("NR58", 32);
  header.U8(r.hour).U8(r.minute).U8(0).U8(r.day).U8(r.month).U8(r.year).U32(0);
  header.Bytes(platform::Utf8ToCp1251(r.comment));
  std::string report(1896, '\0');
  auto put = [&](std::size_t offset, const std::string& bytes) {
    report.replace(offset, bytes.size(), bytes);
  };
  put(0, ByteWriter().U32(r.recordNumber).Take());
  put(72, ByteWriter().Fixed(platform::Utf8ToCp1251(r.oper), 16).Take());
  put(88, ByteWriter().Fixed(platform::Utf8ToCp1251(r.object), 16).Take());
  put(104, ByteWriter().Fixed(platform::Utf8ToCp1251(r.objectNumber), 16).Take());
  ByteWriter record;
  record.U32(static_cast<std::uint32_t>(header.Size())).U32(1896).U32(0);
  record.U32((6u << 24) | r.deviceNumber).Bytes(r.version, 4);
  record.Bytes(header.Str()).Bytes(report);
  return record.Take();
}

const char kEmpty[] = "Trelvo get empty data buffer!";

}  // namespace

TEST(TrelvoModule, MalformedCommands) {
  ProgramFolder folder;
  const std::string good = Command(vcImport, Header(20997, 6), "record");
  auto patched = [&](std::size_t offset, std::uint32_t value) {
    std::string c = good;
    for (int i = 0; i < 4; ++i) c[offset + i] = static_cast<char>(value >> (8 * i));
    return c;
  };
  TRecordHeader viewHeader = Header(20997, 6);
  std::string view = Command(vcView, viewHeader, "record", "edit");
  std::string viewPastEnd = view;
  viewPastEnd[8 + 16] = 5;  // block 2 claims 5 bytes, 4 are there
  struct Case {
    const char* what;
    const void* command;
    int size;
    ViewerAnswerFunction callback;
    std::vector<Call> calls;
  } cases[] = {
      {"null command", nullptr, 48, &CallbackA, {}},
      {"size 0", good.data(), 0, &CallbackA, {}},
      {"null callback", good.data(), static_cast<int>(good.size()), nullptr, {}},
      {"39 bytes", good.data(), 39, &CallbackA, {Text(kEmpty)}},
      {"8-byte bare command", good.data(), 8, &CallbackA, {Text(kEmpty)}},
      {"negative size", good.data(), -5, &CallbackA, {Text(kEmpty)}},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    EXPECT_EQ(folder.Init(c.command, c.size, c.callback), nullptr) << c.what;
    EXPECT_EQ(g_calls, c.calls) << c.what;
  }
  const std::string commands[][2] = {
      {"length word 0", patched(4, 0)},
      {"length word negative", patched(4, 0xFFFFFFF0u)},
      {"block 1 length 0", patched(8 + 12, 0)},
      {"block 1 length negative", patched(8 + 12, 0xFFFFFFFFu)},
      {"block 1 past the end", patched(8 + 12, 7)},
      {"block 1 far past the end", patched(8 + 12, 0x7FFFFFFFu)},
      {"view: block 2 past the end", viewPastEnd},
      {"view: block 2 negative", [&] {
         std::string c = view;
         c[8 + 19] = static_cast<char>(0x80);
         return c;
       }()},
  };
  for (const auto& [what, command] : commands) {
    g_calls.clear();
    EXPECT_EQ(folder.Init(command), nullptr) << what;
    EXPECT_EQ(g_calls, std::vector<Call>{Text(kEmpty)}) << what;
  }
  // Codes the library does not act on, and a code byte followed by non-zero bytes: silence.
  std::string codeWithHighByte = good;
  codeWithHighByte[1] = 1;
  for (const std::string& command :
       {Command(2, Header(20997, 6), "record"), Command(vcPrint, Header(20997, 6), "record"),
        Command(vcPreview, Header(20997, 6), "record"), codeWithHighByte}) {
    g_calls.clear();
    EXPECT_EQ(folder.Init(command), nullptr);
    EXPECT_TRUE(g_calls.empty()) << int(command[0]);
  }
  // A view command while no viewer window can be opened.
  g_calls.clear();
  EXPECT_EQ(folder.Init(view), nullptr);
  EXPECT_EQ(g_calls, std::vector<Call>{Text("Record viewer window is not available")});
  // Nothing was registered: freeing and reloading find nothing to do.
  folder.Free(nullptr);
  folder.Reload();
}

TEST(TrelvoModule, FirstCallbackRuleAndCompanionFiles) {
  const std::vector<std::string> companions = {KL_COMPANION_LIBRARIES};
  ASSERT_GE(companions.size(), 2u);
  EXPECT_EQ(companions.front(), "Morvask.so");
  ProgramFolder folder({companions.back()});
  const std::string command = Command(vcImport, Header(20997, 6), Nr58Record({}));
  // A call with a zero argument stores nothing.
  EXPECT_EQ(folder.Init(nullptr, 10, &CallbackB), nullptr);
  EXPECT_TRUE(g_calls.empty());
  // The first full call stores its callback and checks the companion files once.
  EXPECT_EQ(folder.Init(command, &CallbackA), nullptr);
  EXPECT_EQ(g_calls,
            std::vector<Call>{Text("Completation error: Cannot find dll " + companions.back())});
  // Later calls run although the file is still missing, and answer the first callback.
  g_calls.clear();
  EXPECT_EQ(folder.Init(command, &CallbackB), nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].callback, 'A');
  EXPECT_EQ(ReadAnswer(g_calls[0]).word, static_cast<std::uint32_t>(vaSaveRecord));

  // The files are checked in order; the first one missing is named.
  ProgramFolder bare({"Morvask.so", "Halvine.so", "Pexlor.so", "Quenvo.so", "Pagrix.so"});
  EXPECT_EQ(bare.Init(command), nullptr);
  EXPECT_EQ(g_calls, std::vector<Call>{Text("Completation error: Cannot find dll Morvask.so")});
}

TEST(TrelvoModule, ImportOfAnNr58Record) {
  ProgramFolder folder;
  const std::string record = Nr58Record({});
  TRecordHeader header = Header(20997, 6);
  header.DeviceVersion = 0x01020304;
  SetRecordNumber(header, 123456);
  const std::string command = Command(vcImport, header, record);
  // Through _InitTrelvo the answer is a whole CommandBuffer: the record comes back in it.
  EXPECT_EQ(folder.Init(command), nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].data[1], '\0');
  const Answer published = ReadAnswer(g_calls[0]);
  // The main program's own entry gets the record back as the command's own block 1, not as
  // a copy in the answer; otherwise the same answer.
  EXPECT_EQ(folder.InitInPlace(command), nullptr);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].data[1], static_cast<char>(kAnswerBlock1OfCommand));
  EXPECT_LT(g_calls[1].data.size(), 40 + 1000u);
  const Answer inPlace = ReadAnswer(g_calls[1], command);
  EXPECT_EQ(inPlace.parts.Block1, published.parts.Block1);
  EXPECT_EQ(inPlace.parts.Block2, published.parts.Block2);
  EXPECT_EQ(PackRecordHeader(inPlace.parts.Header), PackRecordHeader(published.parts.Header));
  const Answer& answer = published;
  EXPECT_EQ(answer.word, static_cast<std::uint32_t>(vaSaveRecord));
  const TRecordHeader& h = answer.parts.Header;
  EXPECT_EQ(h.RecordType, 20997);
  EXPECT_EQ(h.DeviceType, 6u);
  EXPECT_EQ(h.DeviceVersion, 0x01020304u);
  EXPECT_EQ(h.FullNumber, 123456u);  // the sender's header travels back as given
  EXPECT_EQ(ViewKeyOf(h), "ORIGIN");
  EXPECT_EQ(answer.parts.Block1, record);
  EXPECT_EQ(answer.parts.Block2,
            Lines({"\"NUMBER\"=\"0\"", "\"RECORD\"=\"42\"", "\"DATEFORM\"=\"05.03.2021\"",
                   "\"TIMEFORM\"=\"14:07\"", std::string("\"TYPEDEVICE\"=\"") + kKindSixName + "\"",
                   "\"NUMBERDEVICE\"=\"74565\"", "\"VERSDEVICE\"=\"01.02\"",
                   "\"NAMEOPERA\"=\"Ив\"анов\"", "\"OBJECT\"=\"Труба1\"", "\"NUMBEROBJ\"=\"A-17\"",
                   "\"DATA\"=\"" + std::to_string(record.size()) + "\"", "\"EDIT\"=\"0\""}));
}

// A command given away is the library's to free, whatever becomes of it (the leak check
// of the test run tells a buffer left behind); its answer carries the record, since the
// caller no longer holds it.
TEST(TrelvoModule, ACommandGivenAwayIsFreedByTheLibrary) {
  ProgramFolder folder;
  const std::string record = Nr58Record({});
  const std::string import = Command(vcImport, Header(20997, 6), record);
  EXPECT_EQ(folder.InitTaking(import), nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].data[1], '\0');
  EXPECT_EQ(ReadAnswer(g_calls[0]).parts.Block1, record);
  const std::pair<std::string, std::vector<Call>> others[] = {
      {Command(vcImport, Header(20997, 6), ""), {Text(kEmpty)}},
      {Command(vcPrint, Header(20997, 6), record), {}},
      {Command(vcView, Header(20997, 6), record), {Text("Record viewer window is not available")}},
  };
  for (const auto& [command, calls] : others) {
    g_calls.clear();
    EXPECT_EQ(folder.InitTaking(command), nullptr);
    EXPECT_EQ(g_calls, calls) << int(command[0]);
  }
}

TEST(TrelvoModule, AnswerRecordTypes) {
  ProgramFolder folder;
  const std::string record = Nr58Record({});
  const std::pair<std::uint16_t, std::uint16_t> types[] = {
      {5123, 4355}, {1027, 259}, {1024, 256}, {259, 259}};
  for (const auto& [sent, answered] : types) {
    g_calls.clear();
    folder.Init(Command(vcImport, Header(sent, 6), record));
    ASSERT_EQ(g_calls.size(), 1u) << sent;
    EXPECT_EQ(ReadAnswer(g_calls[0]).parts.Header.RecordType, answered) << sent;
  }
}

TEST(TrelvoModule, FormsConfiguration) {
  ProgramFolder folder;
  // The test decoder as Pexlor.so (device kind 8), handing out no header fields.
  const std::string command = Command(vcImport, Header(20997, 8), "N-record");
  const std::string bare = Lines({"\"NUMBER\"=\"0\"", "\"DATA\"=\"8\"", "\"EDIT\"=\"0\""});
  struct Case {
    const char* what;
    CfgLines forms;  // empty: no file
    bool exported;
  } cases[] = {
      {"no file", {}, false},
      {"table count 0", FormsConfig("0", {}), false},
      {"table count not a number", FormsConfig("zwei", {{"0x00005205"}}), false},
      {"record type listed", FormsConfig("2", {{"0x00000103"}, {"0x00005205"}}), true},
      {"listed twice, decimal", FormsConfig("2", {{"20997"}, {"0x00005205"}}), true},
      {"record type not listed", FormsConfig("1", {{"0x00000103"}}), true},
      {"fewer tables than counted", FormsConfig("3", {{"0x00000103"}}), false},
      {"type not a number", FormsConfig("1", {{"0x5205Z"}}), false},
      {"field count not a number", FormsConfig("1", {{"0x00005205", ""}}), false},
  };
  for (const auto& c : cases) {
    if (c.forms.empty())
      folder.Remove("Forms.cfg");
    else
      folder.Forms(c.forms);
    g_calls.clear();
    EXPECT_EQ(folder.Init(command), nullptr) << c.what;
    ASSERT_EQ(g_calls.size(), 1u) << c.what;
    if (c.exported) {
      EXPECT_EQ(ReadAnswer(g_calls[0], command).parts.Block2, bare) << c.what;
      EXPECT_NE(folder.DecoderCalls(), "") << c.what;
    } else {
      EXPECT_EQ(g_calls[0], Text("form configuration error")) << c.what;
      EXPECT_EQ(folder.DecoderCalls(), "") << c.what;  // no plug-in was loaded
    }
  }
}

// "Forms.cfg" is read again only when it changed: a content changed in place with the
// same size and modification time is not seen, a new modification time is.
TEST(TrelvoModule, FormsConfigurationIsReadAgainOnlyWhenTheFileChanges) {
  ProgramFolder folder;
  const std::string command = Command(vcImport, Header(20997, 8), "N-record");
  const std::string forms = folder.File("Forms.cfg");
  auto exported = [&] {
    g_calls.clear();
    folder.Init(command);
    return g_calls.size() == 1 && g_calls[0] != Text("form configuration error");
  };
  ASSERT_TRUE(exported());
  const auto modified = std::filesystem::last_write_time(forms);
  std::string text;
  ASSERT_TRUE(platform::ReadFileBytes(forms, text));
  const std::size_t count = text.find("\"CountTables\"=\"2\"");
  ASSERT_NE(count, std::string::npos);
  {
    std::fstream file(forms, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(count + 15));
    file.put('0');  // "CountTables"="0": no table, a form configuration error
  }
  std::filesystem::last_write_time(forms, modified);
  EXPECT_TRUE(exported()) << "the file as it was read before";
  std::filesystem::last_write_time(forms, modified + std::chrono::seconds(1));
  EXPECT_FALSE(exported()) << "a changed file is read again";
}

TEST(TrelvoModule, DecoderFailuresAndHeaderFieldStreams) {
  ProgramFolder folder;
  // DllInitRecord fails: the error text, and the plug-in is still freed and unloaded.
  EXPECT_EQ(folder.Init(Command(vcImport, Header(20997, 8), "F")), nullptr);
  EXPECT_EQ(g_calls, std::vector<Call>{Text("record reading error")});
  EXPECT_EQ(folder.DecoderCalls(), "DllInitRecord\nDllFree\n");
  void* stillLoaded = dlopen(folder.File("Pexlor.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(stillLoaded, nullptr);
  if (stillLoaded) dlclose(stillLoaded);

  // No plug-in for the device kind.
  for (std::uint32_t deviceType : {9u, 2u}) {
    g_calls.clear();
    folder.Init(Command(vcImport, Header(20997, deviceType), "P"));
    EXPECT_EQ(g_calls, std::vector<Call>{Text("dll init error")}) << deviceType;
  }
  // A plug-in that cannot be loaded.
  folder.Remove("Halvine.so");
  g_calls.clear();
  folder.Init(Command(vcImport, Header(20997, 1), "P"));
  EXPECT_EQ(g_calls, std::vector<Call>{Text("dll init error")});
  folder.DecoderCalls();

  // Device kind 0 counts as 4 (the test decoder as Halvine.so again); only that byte of
  // the device type changes. The header fields come as the plug-in streamed them.
  std::filesystem::copy_file(KL_TEST_DECODER, folder.File("Halvine.so"));
  ParameterQueue fields = {
      CParameter("pProtocolNumber", "№", "", "17"),
      CParameter("pComment", "Комментарий", "", "x"),
      CParameter(std::nullopt, "", "", "no name"),
      CParameter("pDeviceVersion", "версия", "", ""),
      CParameter("pLastName", "Оператор", "", std::string(31, 'o')),
  };
  const std::string record = "P" + WriteParameterList(fields);
  g_calls.clear();
  const std::string command = Command(vcImport, Header(20997, 0x0300), record);
  folder.Init(command);
  ASSERT_EQ(g_calls.size(), 1u);
  const Answer answer = ReadAnswer(g_calls[0], command);
  EXPECT_EQ(answer.parts.Header.DeviceType, 0x0304u);
  EXPECT_EQ(answer.parts.Block2,
            Lines({"\"NUMBER\"=\"0\"", "\"NUMBER\"=\"17\"", "\"VERSDEVICE\"=\"00.00\"",
                   "\"NAMEOPERA\"=\"" + std::string(29, 'o') + "\"",
                   "\"DATA\"=\"" + std::to_string(record.size()) + "\"", "\"EDIT\"=\"0\""}));
  EXPECT_EQ(folder.DecoderCalls(),
            "DllInitRecord\nDllDoWork\nDllGetRecordHeaderFieldsSize\nDllGetRecordHeaderFields\n"
            "DllFree\n");
}

TEST(TrelvoModule, LanguageTextsMissingAreTriedAgainByTheNextCommand) {
  ProgramFolder folder;
  const std::string texts = "RESOURCE/klrestext_RUS_utf8.rsp";
  std::string kept;
  ASSERT_TRUE(platform::ReadFileBytes(folder.File(texts), kept));
  folder.Remove(texts);
  const std::string command = Command(vcImport, Header(20997, 6), Nr58Record({}));
  EXPECT_EQ(folder.Init(command), nullptr);
  EXPECT_EQ(g_calls, std::vector<Call>{Text("file of configuration or resources wasn't found")});
  // Each command reports the failure of its own attempt.
  g_calls.clear();
  folder.Init(command);
  EXPECT_EQ(g_calls, std::vector<Call>{Text("file of configuration or resources wasn't found")});
  // The file is back: the next command loads it, without a reload.
  platform::WriteFileAtomic(folder.File(texts), kept);
  g_calls.clear();
  folder.Init(command);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(ReadAnswer(g_calls[0]).word, static_cast<std::uint32_t>(vaSaveRecord));
}
