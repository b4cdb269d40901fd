// The report generator through the exports of the built Quenvo.so, in a program folder of
// its own: the NR58 plug-in Morvask.so, the viewer's test decoder as "Halvine.so" and a
// recording stand-in as "Pagrix.so" that writes down every call it gets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "decoders/common/ParameterStream.h"
#include "platform/FileIO.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/ProgramFolderFiles.h"
#include "testsupport/TempDir.h"
#include "writers/report/QuenvoExports.h"

namespace {

namespace fs = std::filesystem;
// The folder of the built libraries, with a trailing slash so file names can be appended.
const std::string kDist = std::string(KL_TEST_DIST_DIR) + "/";

// A file that cannot be opened gives no lines.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Builds a temporary program folder with copies of the generator, the NR58 plug-in, the test
// decoder as "Halvine.so", optionally the recording writer, and the language files, then loads
// that copy of Quenvo.so; the generator finds its files next to its own library, so every file it
// reads or writes is in this folder.
class ReportFolder {
 public:
  explicit ReportFolder(bool withPagrix = true) {
    fs::copy_file(kDist + "Quenvo.so", dir_.File("Quenvo.so"));
    fs::copy_file(kDist + "Morvask.so", dir_.File("Morvask.so"));
    fs::copy_file(KL_TEST_DECODER, dir_.File("Halvine.so"));
    if (withPagrix) fs::copy_file(KL_RECORDING_PAGRIX, dir_.File("Pagrix.so"));
    viewer_test::WriteLanguageFiles(dir_.Path());
    // Loading the copy by its path ties the generator to this folder; RTLD_NOW makes an unresolved
    // symbol fail at load time.
    module_ = dlopen(dir_.File("Quenvo.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // A load failure aborts the test with the loader's message.
    if (!module_) throw std::runtime_error(dlerror());
    init_ = reinterpret_cast<DllInitDocumentFn>(dlsym(module_, "DllInitDocument"));
    free_ = reinterpret_cast<DllFreeDocumentFn>(dlsym(module_, "DllFree"));
  }
  ~ReportFolder() { dlclose(module_); }

  // Always writes to "out.pdf" in the folder with mode 0, and frees the session after every call,
  // so each run starts without one.
  int Run(const std::string& xml, const std::string& command, int docType = 0) {
    const int result = init_(docType, 0, xml.data(), static_cast<int>(xml.size()),
                             command.data(), static_cast<int>(command.size()),
                             File("out.pdf").c_str());
    free_();
    return result;
  }
  // The writer's calls since the last look, without DllInitDoc's path.
  std::vector<std::string> Calls() {
    // The recording file is read and then removed, so each look sees only the calls made since the
    // last one.
    std::vector<std::string> calls = Lines(File("pagrix_calls.txt"));
    fs::remove(File("pagrix_calls.txt"));
    for (std::string& c : calls)
      if (c.rfind("DllInitDoc ", 0) == 0) c = "DllInitDoc";
    return calls;
  }
  std::vector<std::string> PluginCalls() {
    // Read and removed like the writer's calls, so each look sees only new entries.
    std::vector<std::string> calls = Lines(File("calls.txt"));
    fs::remove(File("calls.txt"));
    return calls;
  }
  // The entries of "KLlog.tst" (text, line feed, zero byte each).
  std::vector<std::string> Log() const {
    std::string bytes;
    platform::ReadFileBytes(File("KLlog.tst"), bytes);
    std::vector<std::string> entries;
    // Splits on each line feed followed by a zero byte; trailing bytes without that pair are not
    // an entry.
    for (std::size_t at = 0, end; (end = bytes.find(std::string("\n\0", 2), at)) != std::string::npos; at = end + 2)
      entries.push_back(bytes.substr(at, end - at));
    return entries;
  }
  std::string LastLog() const {
    const auto log = Log();
    // An empty or missing log gives an empty text.
    return log.empty() ? std::string() : log.back();
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  void* module_ = nullptr;
  DllInitDocumentFn init_ = nullptr;
  DllFreeDocumentFn free_ = nullptr;
};

// A command holding a record header of the given record and device type and the given blocks.
std::string CommandOf(std::uint16_t recordType, std::uint8_t deviceType, const std::string& block1,
                      const std::string& block2 = {}) {
  TRecordHeader header;
  header.RecordType = recordType;
  header.DeviceType = deviceType;
  return viewer_test::Command(3, header, block1, block2);
}

// Record type 20997 and device type 6, with the NR58 block and an optional edit block.
std::string NR58Command(const std::string& edit = {}) {
  return CommandOf(20997, 6, NR58Record(), edit);
}

// Wraps the sections in a "Record" root behind an XML declaration.
std::string Xml(const std::string& sections) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Record>" + sections + "</Record>";
}

// One section with one group holding one "pComment" field, whose value in the NR58 record is
// "Проверка".
const std::string kOneField = Xml("<S><Group><P name=\"pComment\"/></Group></S>");

// The calls between the start and the close of the document.
std::vector<std::string> Inner(std::vector<std::string> calls) {
  // Only a leading DllInitDoc and a trailing DllCloseDoc are removed, so a run that fails in
  // between keeps its calls.
  if (!calls.empty() && calls.front() == "DllInitDoc") calls.erase(calls.begin());
  if (!calls.empty() && calls.back() == "DllCloseDoc") calls.pop_back();
  return calls;
}

// An 8-bit bitmap file of width x height (pixel index = column % 256, palette grey).
std::string Bitmap(int width, int height, std::size_t size = 0) {
  std::string bmp(1078 + static_cast<std::size_t>(width) * height, '\0');
  bmp[0] = 'B', bmp[1] = 'M';
  // Little-endian, low byte first.
  auto put32 = [&bmp](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> 8 * i);
  };
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  for (std::uint32_t i = 0; i < 256; ++i) put32(54 + 4 * i, i * 0x010101);
  for (std::size_t p = 1078; p < bmp.size(); ++p) bmp[p] = static_cast<char>((p - 1078) % 640 % 256);
  // A non-zero size cuts the file to that many bytes, or pads it with zero bytes.
  if (size) bmp.resize(size);
  return bmp;
}

TEST(Quenvo, ExportsExactlyItsTwoFunctions) {
  // Lists the dynamic symbols the library defines; each name is the last space-separated word of a
  // line.
  FILE* pipe = popen(("nm -D --defined-only '" + kDist + "Quenvo.so'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::string name(line);
    name = name.substr(name.find_last_of(' ') + 1);
    name.erase(name.find_last_not_of("\r\n") + 1);
    // rfind at 0 is zero only for a prefix, so startup, finalizer and sanitizer symbols are
    // dropped and only the library's own exports remain, in nm's name order.
    if (name.rfind("_init", 0) && name.rfind("_fini", 0) && name.rfind("__asan", 0) &&
        name.rfind("__odr_asan", 0) && name.rfind("__ubsan", 0) && name.rfind("__sancov", 0))
      names.push_back(name);
  }
  pclose(pipe);
  EXPECT_EQ(names, (std::vector<std::string>{"DllFree", "DllInitDocument"}));
}

TEST(Quenvo, RefusedArgumentsAndUnreadRecordsWriteNoDocument) {
  ReportFolder folder;
  const std::string nr58 = NR58Command();
  std::string shortBlock = nr58;
  shortBlock.resize(nr58.size() - 1);  // block 1 one byte short
  struct Case {
    const char* what;
    int docType;
    std::string xml;
    std::string command;
    const char* reason;
  } cases[] = {
      {"doc type 1", 1, kOneField, nr58, "unknowing doc type"},
      {"no command", 0, kOneField, "", "invalid command data or data_len"},
      {"no template", 0, "", nr58, "xml_data or xml_data_len are not set"},
      {"command of 40 bytes", 0, kOneField, nr58.substr(0, 40), "command data are invalid(too low)"},
      {"block 1 past the command", 0, kOneField, shortBlock, "cmd has not data to extract"},
      {"device type 2", 0, kOneField, CommandOf(517, 2, "x"), "undef device, cannot link library"},
      {"device type 3", 0, kOneField, CommandOf(517, 3, "x"), "undef device, cannot link library"},
      {"device type 9", 0, kOneField, CommandOf(517, 9, "x"), "undef device, cannot link library"},
      {"plug-in refuses", 0, kOneField, CommandOf(517, 0, "F"), "unable to connect dll"},
      {"no serialized record", 0, kOneField, CommandOf(517, 0, "N"), "unconvertTable error!"},
      {"bitmap of 1,000 bytes", 0, kOneField, CommandOf(8, 7, Bitmap(640, 480, 1000)), "read command error"},
      {"bitmap wider than the frame", 0, kOneField, CommandOf(8, 7, Bitmap(641, 479)), "read command error"},
      {"no Record root", 0, "<Report><S/></Report>", nr58, "xml data not containe root node Record"},
      {"not XML", 0, "<Record><S>", nr58, "xml data not containe root node Record"},
      {"no section", 0, Xml(""), nr58, "xml data contain no section"},
  };
  // Every case must answer 1, leave its reason as the last log entry, make at most a started
  // document and write no "out.pdf".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(folder.Run(c.xml, c.command, c.docType), 1);
    EXPECT_EQ(folder.LastLog(), c.reason);
    const auto calls = folder.Calls();
    // The "no section" case fails after the document was started, so a lone DllInitDoc is
    // accepted.
    EXPECT_TRUE(calls.empty() || calls == std::vector<std::string>{"DllInitDoc"});
    EXPECT_FALSE(fs::exists(folder.File("out.pdf")));
  }
  // The refused record's plug-in was released and unloaded all the same.
  const auto pluginCalls = folder.PluginCalls();
  const std::vector<std::string> refused = {"DllInitRecord", "DllFree"};
  // The plug-in's calls must contain DllInitRecord directly followed by DllFree somewhere.
  EXPECT_NE(std::search(pluginCalls.begin(), pluginCalls.end(), refused.begin(), refused.end()),
            pluginCalls.end());
}

TEST(Quenvo, TheWritersFailureIsTheAnswer) {
  // "pagrix_fail.txt" names the calls the recording writer fails: a failed start stops all further
  // calls, while a failed close comes after the whole walk.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"DllInitDoc", {"DllInitDoc"}},
      {"DllCloseDoc",
       {"DllInitDoc", "DllSectionBegin", "DllGroupBegin 0 1", "DllInsertString [] 0 -1 1",
        "DllInsertString [Проверка] 256 1 1", "DllCloseDoc"}},
  };
  for (const auto& [failing, calls] : cases) {
    SCOPED_TRACE(failing);
    // Each case gets a folder and failure file of its own.
    ReportFolder folder;
    platform::WriteFileAtomic(folder.File("pagrix_fail.txt"), failing);
    EXPECT_EQ(folder.Run(kOneField, NR58Command()), 1);
    EXPECT_EQ(folder.Calls(), calls);
    // The writer's own error text becomes the last log entry in both cases.
    EXPECT_EQ(folder.LastLog(), "ERROR: error_no=1017, detail_no=0");
  }
  // Failures of the element calls are left to the writer, whose close decides.
  ReportFolder folder;
  // Both element calls fail, yet the close succeeds, so the answer is 0.
  platform::WriteFileAtomic(folder.File("pagrix_fail.txt"), "DllInsertString DllGroupBegin");
  EXPECT_EQ(folder.Run(kOneField, NR58Command()), 0);
}

TEST(Quenvo, AMissingWriterIsLoggedWithTheLoadersReason) {
  // No "Pagrix.so" in this folder.
  ReportFolder folder(false);
  EXPECT_EQ(folder.Run(kOneField, NR58Command()), 1);
  const auto log = folder.Log();
  ASSERT_GE(log.size(), 3u);
  // The log opens with its "Log by: " entry.
  EXPECT_EQ(log[0].rfind("Log by: ", 0), 0u);
  EXPECT_EQ(log[1].rfind("load \"Pagrix.so\" system error: ", 0), 0u);
  // find and rfind differ only when the name occurs at least twice: once in the fixed prefix and
  // once in the loader's message.
  EXPECT_NE(log[1].find("Pagrix.so"), log[1].rfind("Pagrix.so"));  // dlerror names the path
  // The last entry is the error text that InitDocument logs on failure.
  EXPECT_EQ(log.back(), "load \"Pagrix.so\" system error");
}

TEST(Quenvo, TemplateElementsBecomeWriterCalls) {
  ReportFolder folder;
  // The short text of "pSpeed"; with a real line feed it is 39 bytes, each Cyrillic letter taking
  // two, and the recording writer writes the line feed as a backslash and n.
  const std::string speed = "Скорость звука 5920 м/с\\n";
  // In these cases a field's column of 0 becomes 1, a group's missing rowPos stays 0, and a plain
  // field's length is 256 until a short text sets it.
  struct Case {
    const char* what;
    std::string sections;
    std::vector<std::string> calls;
  } cases[] = {
      {"a raw-value field shows its value alone", "<S><Group><P name=\"pComment\"/></Group></S>",
       {"DllSectionBegin", "DllGroupBegin 0 1", "DllInsertString [] 0 -1 1",
        "DllInsertString [Проверка] 256 1 1"}},
      {"a field shows caption, value and unit",
       "<S><Group rowPos=\"2\" colPos=\"3\" hvisible=\"false\"><P name=\"pSpeed\" rowPos=\"2\" colPos=\"0\"/></Group></S>",
       {"DllSectionBegin", "DllGroupBegin 2 3", "DllInsertString [" + speed + "] 39 2 1"}},
      {"an unknown name shows its value attribute, an empty one a blank",
       "<S><Group header=\"Группа\" hposition=\"hpLeft\"><P name=\"pNone\" value=\"Текст\"/><P name=\"pNone\"/></Group></S>",
       {"DllSectionBegin", "DllGroupBegin 0 1", "DllInsertString [Группа] 0 1 1",
        "DllInsertString [Текст] 256 1 1", "DllInsertString [ ] 256 1 1"}},
      {"edit fields: header only when given and shown",
       "<S><Group hvisible=\"false\"><P type=\"PMT_EditField\" strlength=\"20\"/>"
       "<P type=\"PMT_EditField\" header=\"Имя\" hvisible=\"false\" strlength=\"20\"/>"
       "<P type=\"PMT_EditField\" header=\"Имя\" strlength=\"20\"/>"
       "<P type=\"PMT_MultiLineField\" strlength=\"30\" strcount=\"4\"/></Group></S>",
       {"DllSectionBegin", "DllGroupBegin 0 1", "DllInsertMultiField [ ] 256 20 1 1 1",
        "DllInsertMultiField [ ] 256 20 1 1 1", "DllInsertString [Имя] 6 1 1",
        "DllInsertMultiField [ ] 256 20 1 1 1", "DllInsertMultiField [ ] 256 30 4 1 1"}},
      {"sections: hidden, header not shown, header shown",
       "<S visible=\"false\"><Group/></S><S header=\"Раздел\"/><S header=\"Раздел\" hvisible=\"true\"/>",
       {"DllSectionBegin", "DllSectionBegin", "DllInsertString [Раздел] 0 -1 -1"}},
      {"hidden and unknown children are passed over",
       "<S><Group visible=\"false\"/><Other/><Image visible=\"false\"/></S>", {"DllSectionBegin"}},
      {"the record has no picture: the Image element keeps its header",
       "<S><Image header=\"Рисунок\"/></S>",
       {"DllSectionBegin", "DllGroupBegin 1 1", "DllInsertString [Рисунок] 0 1 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases run in one folder with the same NR58 command.
    EXPECT_EQ(folder.Run(Xml(c.sections), NR58Command()), 0);
    EXPECT_EQ(Inner(folder.Calls()), c.calls);
  }
}

TEST(Quenvo, EditFieldsAndCompanyNamesComeFromTheirMaps) {
  ReportFolder folder;
  // Edit parameters for "pComment" and "pFirma"; the edit "pFirma" hides the company name only for
  // the editable field.
  ParameterQueue edits = {CParameter("pComment", "", "", "Правка"),
                          CParameter("pFirma", "", "", "Своя")};
  const std::string edit = WriteParameterList(edits);
  const std::string xml = Xml(
      "<S><Group hvisible=\"false\"><P name=\"pComment\" editable=\"true\"/>"
      "<P name=\"pFirma\" editable=\"true\"/><P name=\"pFirma\"/><P name=\"pSubFirma\"/></Group></S>");
  struct Case {
    const char* what;
    CfgLines interface;
    std::vector<std::string> calls;
  } cases[] = {
      {"Firma before SubFirma", {"[Interface]", "\"Firma\"=\"Завод\"", "\"SubFirma\"=\"Цех 2\""},
       {"DllInsertString [Правка] 256 1 1", "DllInsertString [ Своя\\n] 10 1 1",
        "DllInsertString [ Завод\\n] 12 1 1", "DllInsertString [ Цех 2\\n] 10 1 1"}},
      {"SubFirma before Firma: only SubFirma", {"[Interface]", "\"SubFirma\"=\"Отдел\"", "\"Firma\"=\"Другой\""},
       {"DllInsertString [Правка] 256 1 1", "DllInsertString [ Своя\\n] 10 1 1",
        "DllInsertString [ Завод\\n] 12 1 1", "DllInsertString [ Отдел\\n] 12 1 1"}},
  };
  // In the second case "Завод" is the first case's Firma: the later "Firma" line is never read,
  // and the name stays from the previous run because the names persist while the library stays
  // loaded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "Interface.cfg" is read again by each session, so rewriting it before every run takes
    // effect.
    CfgWriteLines(folder.File("Interface.cfg"), c.interface);
    EXPECT_EQ(folder.Run(xml, NR58Command(edit)), 0);
    auto calls = Inner(folder.Calls());
    // The first two inner calls, the section and group begins, are not compared.
    calls.erase(calls.begin(), calls.begin() + 2);
    EXPECT_EQ(calls, c.calls);
  }
}

// A serialized record of the test decoder: an empty parameter list and the given tables.
std::string Serialized(const std::vector<std::pair<RecordTableHeader, ParameterQueue>>& tables) {
  // An empty parameter list, then the given tables in order.
  std::string bytes = WriteParameterList({});
  for (const auto& [header, cells] : tables) bytes += WriteTableElement(cells, header);
  return bytes;
}

ParameterQueue Cells(std::initializer_list<const char*> values) {
  ParameterQueue cells;
  // Cells without a name, holding only the given values.
  for (const char* v : values) cells.emplace_back(std::nullopt, "", "", v);
  return cells;
}

TEST(Quenvo, TablesTakeTheRecordsTablesInTurn) {
  ReportFolder folder;
  const RecordTableHeader protocol{74, 1, 2, "t74", 0}, settings{75, 0, 1, "t75", 0};
  const std::string record =
      "S" + Serialized({{protocol, Cells({"a", "b", "1", "2"})}, {settings, Cells({"x"})}});
  const std::string xml = Xml(
      "<S><Table header=\"Т\"><C header=\"Первый\"/></Table><Table hvisible=\"false\"/>"
      "<Table hvisible=\"false\"/></S>");
  EXPECT_EQ(folder.Run(xml, CommandOf(517, 0, record)), 0);
  // 26 bytes are 4 for the counts, 2+12 for "Первый", 2 for the missing second header and 2+1 each
  // for "1" and "2"; the 1x1 table has no header child and no cell past its first row, so 6 bytes;
  // the third Table meets the same 6-byte block.
  EXPECT_EQ(Inner(folder.Calls()),
            (std::vector<std::string>{"DllSectionBegin", "DllGroupBegin 1 1", "DllInsertString [Т] 0 1 1",
                                      "DllInsertTable 26 2x2 [Первый|] [1|2]", "DllGroupBegin 1 1",
                                      "DllInsertTable 6 1x1 [] ]", "DllGroupBegin 1 1",
                                      "DllInsertTable 6 1x1 [] ]"}));
}

TEST(Quenvo, TablesWhoseCountsDoNotFitAreLeftEmpty) {
  ReportFolder folder;
  ParameterQueue many;
  // 32768 cells with empty values.
  for (int i = 0; i < 32768; ++i) many.emplace_back(std::nullopt, "", "", "");
  const struct {
    const char* what;
    RecordTableHeader header;
    ParameterQueue cells;
  } cases[] = {
      {"65535 rows and no cells (a 16-bit count of 0 rows)", {79, 65535, 1, "t", 0}, {}},
      {"32768 rows of one cell", {79, 32767, 1, "t", 0}, many},
      {"cells that are no whole number of rows", {79, 1, 2, "t", 0}, Cells({"a", "b", "c"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(folder.Run(Xml("<S><Table hvisible=\"false\"/></S>"),
                         CommandOf(517, 0, "S" + Serialized({{c.header, c.cells}}))),
              0);
    // Each case ends after its group begin, with no table call.
    EXPECT_EQ(Inner(folder.Calls()), (std::vector<std::string>{"DllSectionBegin", "DllGroupBegin 1 1"}));
  }
}

// Record type 4355 holding type 5123 at byte 20 of block 1: the frames one by one.
TEST(Quenvo, FramesGoOneToAnImageElement) {
  ReportFolder folder;
  // A 22-byte block 1 whose bytes 20 and 21 hold the type 5123, low byte first.
  std::string block(22, '\0');
  block[0] = 'I', block[1] = 3;
  block[20] = static_cast<char>(5123 & 0xFF), block[21] = static_cast<char>(5123 >> 8);
  const std::string images = Xml("<S><Image hvisible=\"false\"/><Image hvisible=\"false\"/>"
                                 "<Image hvisible=\"false\"/><Image hvisible=\"false\"/></S>");
  EXPECT_EQ(folder.Run(images, CommandOf(4355, 0, block)), 0);
  // Three frames go one to each of the first three Image elements; the fourth gets only its group
  // begin.
  EXPECT_EQ(Inner(folder.Calls()),
            (std::vector<std::string>{"DllSectionBegin", "DllGroupBegin 1 1",
                                      "DllInsertImage 1228800 1", "DllGroupBegin 1 1",
                                      "DllInsertImage 1228800 2", "DllGroupBegin 1 1",
                                      "DllInsertImage 1228800 3", "DllGroupBegin 1 1"}));
  // A 4355 whose block 1 ends before byte 22 keeps its type: the whole picture at once.
  block.resize(21);
  EXPECT_EQ(folder.Run(images, CommandOf(4355, 0, block)), 0);
  const auto calls = Inner(folder.Calls());
  // All four Image elements receive the whole picture of 3686400 bytes, three times a frame's
  // 1228800.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DllInsertImage 3686400 1"), 4);
}

TEST(Quenvo, AVideoFrameIsDecodedWithoutPlugin) {
  ReportFolder folder;
  const std::string xml = Xml(
      "<S><Group hvisible=\"false\"><P name=\"pDeviceName\"/><P name=\"pControlType\"/></Group>"
      "<Image hvisible=\"false\"/></S>");
  // The video record carries a full 640x480 bitmap in its first block.
  EXPECT_EQ(folder.Run(xml, CommandOf(8, 7, Bitmap(640, 480))), 0);
  const auto calls = Inner(folder.Calls());
  ASSERT_EQ(calls.size(), 6u);
  // The device name's short text: the leading space and the line feed count one byte each, every
  // Cyrillic letter two.
  EXPECT_EQ(calls[2], "DllInsertString [ Дефектоскоп Текст 55\\n] 38 1 1");
  EXPECT_EQ(calls[3], "DllInsertString [ ультразвукового контроля\\n] 49 1 1");
  EXPECT_EQ(calls[5], "DllInsertImage 1228800 0");
  // The plug-ins left no call record, so none was used for this record.
  EXPECT_TRUE(folder.PluginCalls().empty());
}

}  // namespace
