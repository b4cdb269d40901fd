// The viewer library linked into the test: configuration readers, the error state, the
// answer lines of the header-field export, and commands whose viewer window is a test
// window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "decoders/common/DeviceKinds.h"
#include "platform/ByteReader.h"
#include "platform/Prompt.h"
#include "viewer/HeaderFieldExport.h"
#include "viewer/LastError.h"
#include "viewer/LibraryFolder.h"
#include "viewer/Trelvo.h"
#include "viewer/ViewerConfig.h"
#include "viewer/ViewerWindowHost.h"
#include "testsupport/ProgramFolderFiles.h"

using namespace viewer;
using namespace viewer_test;

TEST(ViewerConfig, FindValueWalksSectionsInFileOrder) {
  const CfgLines lines = {
      "[Forms]",       "\"CountTablesX\"=\"9\"", "\"CountTables\"=\"3\"", "\"Empty\"=\"\"",
      "[Forms\\Table1]", "\"TypeOfRecord\"=\"0x00000103\"", "",
      "\"Quoted\"=\"ab\"c\"",
      "[Forms\\Table2]", "\"TypeOfRecord\"=\"0x00001103\"",
      "[Forms\\Table3]", "\"TypeOfRecord\"=\"0x00005205\"",
  };
  std::size_t position = 0;
  std::string result = "keep";
  // The key matches with its quotes, so a longer name is passed over.
  find_cfg_value(lines, position, "[Forms]", "\"CountTables\"", result);
  EXPECT_EQ(result, "3");
  // An empty value leaves the caller's value.
  find_cfg_value(lines, position, "[Forms]", "\"Empty\"", result);
  EXPECT_EQ(result, "3");
  // An empty line does not end the search; a value ends at its next quote.
  find_cfg_value(lines, position, "[Forms\\Table1]", "\"Quoted\"", result);
  EXPECT_EQ(result, "ab");
  // A key of a later section is not found: the "[" line ends the search.
  result = "keep";
  find_cfg_value(lines, position, "[Forms\\Table1]", "\"CountTables\"", result);
  EXPECT_EQ(result, "keep");
  find_cfg_value(lines, position, "[Forms\\Table3]", "\"TypeOfRecord\"", result);
  EXPECT_EQ(result, "0x00005205");
  // Table 2 lies before the position now: never found again.
  result = "keep";
  find_cfg_value(lines, position, "[Forms\\Table2]", "\"TypeOfRecord\"", result);
  EXPECT_EQ(result, "keep");
  EXPECT_EQ(position, lines.size());
  find_cfg_value(lines, position, "[Forms]", "\"CountTables\"", result);
  EXPECT_EQ(result, "keep");
}

TEST(ViewerConfig, SectionCopyAndLookup) {
  TempDir dir;
  CfgWriteLines(dir.File("Interface.cfg"),
                {"[Interface]", "\"Firma\"=\"Завод\"", "\"SizeButtons\"=\"2\"", "",
                 "\"SubFirma\"=\"lost\"", "[Other]", "\"Firma\"=\"no\"", "[Interface]",
                 "\"SubFirma\"=\"Цех 5\""});
  CfgLines section = {"stale"};
  ASSERT_TRUE(read_cfg_section(dir.File("Interface.cfg"), "Interface", section));
  EXPECT_EQ(section, (CfgLines{"[Interface]", "\"Firma\"=\"Завод\"", "\"SizeButtons\"=\"2\"",
                               "[Interface]", "\"SubFirma\"=\"Цех 5\""}));
  EXPECT_EQ(cfg_section_value(section, "Firma"), "Завод");
  EXPECT_EQ(cfg_section_value(section, "SubFirma"), "Цех 5");
  EXPECT_EQ(cfg_section_value(section, ""), "");
  // The section list is emptied also when the file cannot be read.
  EXPECT_FALSE(read_cfg_section(dir.File("missing.cfg"), "Interface", section));
  EXPECT_TRUE(section.empty());
}

TEST(LastError, TextsAndLimits) {
  LastError error;
  EXPECT_EQ(error.last_error_text(), "none a error");
  const std::pair<int, const char*> fixed[] = {
      {1, "dll init error"}, {2, "record reading error"}, {3, "form configuration error"},
      {4, "open file error"}, {5, "file input/output"},  {6, "doc creation error"},
      {7, "undefined error"}, {8, ""},                    {-1, ""}};
  for (const auto& [code, text] : fixed) {
    error.set_last_error(code);
    EXPECT_EQ(error.last_error_text(), text) << code;
  }
  // A long text still sets the code; it is cut to 127 characters, never inside a character.
  const std::string longText(200, 'x');
  error.clear_last_error();
  error.set_last_error_text(longText.c_str());
  EXPECT_EQ(error.get_last_error(), kErrorUndefined);
  EXPECT_EQ(error.last_error_text(), longText.substr(0, 127));
  std::string cyrillic;
  for (int i = 0; i < 130; ++i) cyrillic += "ж";
  error.set_last_error_text(cyrillic.c_str(), kErrorRecordReading);
  EXPECT_EQ(error.get_last_error(), kErrorRecordReading);
  EXPECT_EQ(error.last_error_text().size(), 127u * 2);
  // A null text keeps no own text: the fixed one shows.
  error.set_last_error_text(nullptr, kErrorDllInit);
  EXPECT_EQ(error.last_error_text(), "dll init error");
  error.clear_last_error();
  EXPECT_EQ(error.get_last_error(), 0);
  EXPECT_EQ(error.last_error_text(), "none a error");
}

TEST(HeaderFieldExport, AnswerLines) {
  const std::string a29(29, 'a'), b30(30, 'b'), c19(19, 'c'), d20(20, 'd');
  std::string cyr30;
  for (int i = 0; i < 30; ++i) cyr30 += "Щ";
  auto line = [](const std::string& column, const std::string& value) {
    return "\"" + column + "\"=\"" + value + "\"";
  };
  struct Case {
    std::string key;
    std::string value;
    std::string line;  // empty: no line
  } cases[] = {
      {"pProtocolNumber", "17", line("NUMBER", "17")},
      {"pRecordNumber", "5", line("RECORD", "5")},
      {"pCreationDate", "05.03.2021", line("DATEFORM", "05.03.2021")},
      {"pCreationTime", "14:07", line("TIMEFORM", "14:07")},
      {"pDeviceName", "Толщиномер", line("TYPEDEVICE", "Толщиномер")},
      {"pDeviceNumber", "", line("NUMBERDEVICE", "")},
      {"pDeviceVersion", "1.2", line("VERSDEVICE", "1.2")},
      {"pDeviceVersion", "", line("VERSDEVICE", "00.00")},
      {"pDeviceVersion", "01.02.03", line("VERSDEVICE", "01.02")},
      {"pLastName", a29, line("NAMEOPERA", a29)},
      {"pLastName", b30, line("NAMEOPERA", b30.substr(0, 29))},
      {"pLastName", cyr30, line("NAMEOPERA", cyr30.substr(0, 29 * 2))},
      {"pObjectName", c19, line("OBJECT", c19)},
      {"pObjectName", d20, line("OBJECT", d20.substr(0, 19))},
      {"pObjectNumber", "A-1", line("NUMBEROBJ", "A-1")},
      {"psusTypicalVariantNumber", "3", line("TYPEVAR", "3")},
      {"psusShemePEC", "РС", line("SHEMAPEP", "РС")},
      {"psusFrequency", "2,50", line("FREQUENCY", "2,50")},
      {"psusInputAngle", "65", line("UGOL", "65")},
      {"psvtTypeVTP", "X", line("TYPEVTP", "X")},
      {"psvtTypicalVariantNumber", "4", line("TYPEVAR", "4")},
      {"pTypicalVariantNumber", "6", line("TYPEVAR", "6")},
      {"pNumberWheel", "12", line("NUMBERWHEEL", "12")},
      {"pAutoDefect", "1", line("AUTODEFECT", "1")},
      // CR and LF are taken out, so no other line can be forged; quotes stay as typed.
      {"pObjectNumber", "7\"\r\n\"EDIT\"=\"1", line("NUMBEROBJ", "7\"\"EDIT\"=\"1")},
      {"pDeviceVersion", "\r\n", line("VERSDEVICE", "00.00")},
      {"pDeviceVersion", "\"", line("VERSDEVICE", "\"")},
      {"pLastName", "Ив\"анов", line("NAMEOPERA", "Ив\"анов")},
      {"pObjectName", "Ду 3\"", line("OBJECT", "Ду 3\"")},
      {"pComment", "x", ""},
      {"pControlType", "x", ""},
      {"plastname", "x", ""},
      {"", "x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.value);
    std::string lines = "before\r\n";
    EXPECT_EQ(header_field_line(c.key, c.value, lines), !c.line.empty());
    EXPECT_EQ(lines, "before\r\n" + (c.line.empty() ? "" : c.line + "\r\n"));
  }
}

TEST(HeaderFieldExport, RecordTypesAndPlugIns) {
  const std::pair<std::uint16_t, std::uint16_t> types[] = {
      {5123, 4355}, {1027, 259}, {1024, 256}, {20997, 20997}, {259, 259}, {0xFFFF, 0xFFFF}};
  for (const auto& [received, answered] : types) EXPECT_EQ(answer_record_type(received), answered);
  const std::pair<int, const char*> kinds[] = {
      {0, "Halvine.so"}, {1, "Halvine.so"}, {2, nullptr},       {3, "Halvine.so"},
      {4, "Halvine.so"}, {5, "Halvine.so"}, {6, "Morvask.so"},  {7, "Halvine.so"},
      {8, "Pexlor.so"},  {9, nullptr},      {255, nullptr}};
  for (const auto& [kind, file] : kinds) {
    const char* chosen = DecoderFile(DecoderUse::HeaderExport, static_cast<std::uint8_t>(kind));
    EXPECT_EQ(chosen ? std::string(chosen) : "none", file ? std::string(file) : "none") << kind;
  }
}

namespace {

// What the library handed to the main program's callback.
struct Call {
  int size;
  std::string data;
};
std::vector<Call> g_calls;
void Record(const char* data, int size) {
  g_calls.push_back({size, size == 0 ? std::string(data) : std::string(data, size)});
}

// A viewer window of the tests: it remembers how it was opened and whether its Trelvo
// closed it.
struct TestWindow : ViewerWindow {
  Trelvo* owner = nullptr;
  ViewMode mode;
  std::uint32_t flags = 0;
  std::string command;
  bool closed = false;
  void close_from_trelvo() override {
    closed = true;
    owner = nullptr;
  }
};
std::vector<std::unique_ptr<TestWindow>> g_windows;

ViewerWindow* OpenTestWindow(const std::uint8_t* command, int size, const ViewMode& mode,
                             Trelvo* owner, std::uint32_t flags) {
  auto window = std::make_unique<TestWindow>();
  window->owner = owner;
  window->mode = mode;
  window->flags = flags;
  window->command.assign(reinterpret_cast<const char*>(command), static_cast<std::size_t>(size));
  g_windows.push_back(std::move(window));
  return g_windows.back().get();
}

// A program folder with the companion files, the language texts and "Forms.cfg"; the
// library is pointed at it and its callback stored.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& name : RequiredFiles()) platform::WriteFileAtomic(dir_.File(name), "");
    WriteLanguageFiles(dir_.Path());
    CfgWriteLines(dir_.File("Forms.cfg"), FormsConfig("1", {{"0x00005205"}}));
    SetLibraryFolderOverride(dir_.Path());
    previousHandler_ = platform::SetMessageHandler(
        [this](const std::string& text) { messages_.push_back(text); });
    SetViewerWindowOpener(&OpenTestWindow);
    // The first command stores the callback; an unknown code runs nothing.
    InitTrelvo(Command(2, Header(1, 1), "x").data(), 41, &Record);
    g_calls.clear();
    g_windows.clear();
  }
  void TearDown() override {
    ReloadResource();
    SetViewerWindowOpener(nullptr);
    platform::SetMessageHandler(previousHandler_);
    SetLibraryFolderOverride("");
  }
  Trelvo* Run(const std::string& command) {
    return InitTrelvo(command.data(), static_cast<int>(command.size()), &Record);
  }

  TempDir dir_;
  std::vector<std::string> messages_;
  platform::MessageHandler previousHandler_;
};

}  // namespace

TEST_F(Commands, ViewOpensTheDefaultViewAndStaysRegisteredUntilFreed) {
  TRecordHeader header = Header(20997, 6);
  SetViewKey(header, "STANDART");
  const std::string command = Command(vcView, header, "record", "edit");
  Trelvo* handle = Run(command);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(g_windows.size(), 1u);
  TestWindow& window = *g_windows[0];
  EXPECT_EQ(window.owner, handle);
  EXPECT_EQ(window.command, command);
  EXPECT_EQ(window.flags, 0u);
  EXPECT_EQ(window.mode.entry.viewIndex, 0);
  EXPECT_EQ(window.mode.entry.editable, 0);
  EXPECT_EQ(window.mode.entry.viewKey, "ORIGIN");
  EXPECT_EQ(window.mode.entry.viewTitle, "Исходная");
  EXPECT_TRUE(is_registered(handle));
  EXPECT_TRUE(g_calls.empty());

  FreeTrelvo(handle);
  EXPECT_TRUE(window.closed);
  EXPECT_EQ(registered_count(), 0u);
  FreeTrelvo(handle);  // stale: ignored
  FreeTrelvo(nullptr);
}

TEST_F(Commands, FailedImportLeavesTheAnswersOfOpenWindowsAlone) {
  Trelvo* handle = Run(Command(vcView, Header(20997, 6), "record"));
  ASSERT_NE(handle, nullptr);
  // No plug-in for device kind 9: this import fails, and only this import.
  EXPECT_EQ(Run(Command(vcImport, Header(20997, 9), "record")), nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].size, 0);
  EXPECT_EQ(g_calls[0].data, "dll init error");

  // The open window saves: its answer reaches the main program as built.
  g_calls.clear();
  TRecordHeader header = Header(20997, 6);
  SetRecordNumber(header, 70000);
  ASSERT_TRUE(send_reply(*handle, vaRewriteFields, header, nullptr, 0, "EE", 2));
  ASSERT_EQ(g_calls.size(), 1u);
  const std::string& reply = g_calls[0].data;
  ASSERT_EQ(g_calls[0].size, 8 + 32 + 2);
  platform::ByteReader r(reply);
  EXPECT_EQ(r.U32(), static_cast<std::uint32_t>(vaRewriteFields));
  EXPECT_EQ(r.I32(), 34);
  // Block 1 absent: its length is 0 and block 2 starts at offset 40.
  const TRecordHeader sent = UnpackRecordHeader(reply.data() + 8, 32);
  EXPECT_EQ(sent.Block1Length, 0);
  EXPECT_EQ(sent.Block2Length, 2);
  EXPECT_EQ(sent.FullNumber, 70000u);
  EXPECT_EQ(reply.substr(40), "EE");
  EXPECT_EQ(header.Block2Length, 2);  // the caller's header is changed the same way

  // The command's own error replaces its answers.
  handle->last_error().set_last_error(kErrorRecordReading);
  g_calls.clear();
  EXPECT_FALSE(send_reply(*handle, vaRewriteFields, header, "K", 1, nullptr, 0));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].data, "record reading error");
  EXPECT_TRUE(is_registered(handle));
}

TEST_F(Commands, ReloadClosesEveryOpenWindow) {
  Trelvo* first = Run(Command(vcView, Header(20997, 6), "one"));
  Trelvo* second = Run(Command(vcView, Header(259, 1), "two"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(registered_count(), 2u);
  ReloadResource();
  EXPECT_EQ(registered_count(), 0u);
  ASSERT_EQ(g_windows.size(), 2u);
  EXPECT_TRUE(g_windows[0]->closed);
  EXPECT_TRUE(g_windows[1]->closed);
}

TEST_F(Commands, ViewWithoutWindowAndFormsErrors) {
  SetViewerWindowOpener(nullptr);
  EXPECT_EQ(Run(Command(vcView, Header(20997, 6), "record")), nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].data, kNoViewerWindowText);
  EXPECT_EQ(registered_count(), 0u);

  // A table count of 0 shows the message box, then answers the error.
  g_calls.clear();
  CfgWriteLines(dir_.File("Forms.cfg"), FormsConfig("0", {}));
  EXPECT_EQ(Run(Command(vcImport, Header(20997, 6), "record")), nullptr);
  EXPECT_EQ(messages_,
            std::vector<std::string>{"Ошибка определения количества таблиц. Проверьте файл Forms.cfg"});
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].data, "form configuration error");
}
