// The merge of "SetLodex.cfg" into the installed "Interface.cfg" and "Tables.cfg".
#include <gtest/gtest.h>

#include <filesystem>

#include "config/CfgFile.h"
#include "installer/SetupConfig.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

using namespace installer;

namespace {

// The read's success is not checked, so a missing or unreadable file is caught only by the
// comparison that follows.
CfgLines Lines(const std::string& file) {
  CfgLines lines;
  CfgReadLines(file, lines);
  return lines;
}

// Drops blank lines so a comparison ignores the empty separators that the merge, or a shipped
// file, puts between sections.
CfgLines NonEmpty(const CfgLines& lines) {
  CfgLines out;
  for (const auto& l : lines)
    if (!l.empty()) out.push_back(l);
  return out;
}

// A setup file of the registry-export layout with every kind of line.
const std::vector<std::string> kSetup = {
    "KorvanLodex setup",
    "; a comment",
    "",
    "[Interface]",
    "\"Width\"=dword:00000280",
    "\"Height\"=dword:000001e0",
    "\"Firma\"=\"ООО Контроль\"",
    "\"Extra\"=\"new\"",
    "\"Spaced\" = \"ignored\"",
    "@=\"default\"",
    "",
    "[Tables]",
    "\"TablesCount\"=dword:00000002",
    "[Tables\\Table1]",
    "\"TableName\"=\"PROT\"",
    "\"Mask\"=hex:0a,ff",
    "\"Long\"=\"part one \\",
    "   two \\",
    "   three\"",
    "[Tables\\Table2]",
    "\"TableName\"=\"NEW\"",
    "[Other]",
    "\"Stray\"=\"not merged\"",
};

struct Installed {
  TempDir dir;
  Installed() {
    // Width has a value the merge must keep, Height "0" and Firma "" are values it replaces, and
    // Title is absent from the setup file and must survive.
    WriteFileText(dir.File("Interface.cfg"),
                  CrLf({"[Interface]", "\"Width\"=\"800\"", "\"Height\"=\"0\"",
                        "\"Title\"=\"Мой\"", "\"Firma\"=\"\""}));
    // TableName and Mask already exist here and get overwritten; Width is absent from the setup
    // file and must stay.
    WriteFileText(dir.File("Tables.cfg"),
                  CrLf({"[Tables]", "\"TablesCount\"=\"1\"", "", "[Tables\\Table1]",
                        "\"TableName\"=\"OLD\"", "\"Mask\"=\"01\"", "\"Width\"=\"80\""}));
  }
};

}  // namespace

// Worked values: dword:000001e0 is 480, so Height "0" becomes "480"; dword:00000280 is 640, but
// Width keeps "800"; dword:00000002 gives "2"; hex:0a,ff gives "0AFF".
TEST(SetupConfig, MergesInterfaceWithoutAndTablesWithOverwriting) {
  Installed installed;
  WriteFileText(installed.dir.File("SetLodex.cfg"), CrLf(kSetup));
  MessageLog messages;
  std::string reason;
  ASSERT_TRUE(MergeSetupFiles(installed.dir.File("SetLodex.cfg"), installed.dir.Path(), &reason))
      << reason;
  // Success leaves the message log empty; failures are reported through `reason` instead.
  EXPECT_TRUE(messages.texts.empty());
  // Values kept, 0 and empty replaced in place, a missing one added; lines with blanks
  // around "=" and "@" defaults ignored.
  EXPECT_EQ(Lines(installed.dir.File("Interface.cfg")),
            CfgLines({"[Interface]", "\"Width\"=\"800\"", "\"Height\"=\"480\"",
                      "\"Title\"=\"Мой\"", "\"Firma\"=\"ООО Контроль\"", "\"Extra\"=\"new\""}));
  // dword and hex converted, the bytes in place of the old line, the continued line joined,
  // the new section appended after an empty line, the next group left out.
  EXPECT_EQ(Lines(installed.dir.File("Tables.cfg")),
            CfgLines({"[Tables]", "\"TablesCount\"=\"2\"", "", "[Tables\\Table1]",
                      "\"TableName\"=\"PROT\"", "\"Mask\"=\"0AFF\"", "\"Width\"=\"80\"",
                      "\"Long\"=\"part one two three\"", "", "[Tables\\Table2]",
                      "\"TableName\"=\"NEW\""}));
}

// Without SetLodex.cfg the merge returns false, logs the refusal text, and leaves both installed
// files byte for byte as they were.
TEST(SetupConfig, WithoutTheSetupFileNothingIsTouched) {
  Installed installed;
  const std::string interfaceBefore = ReadFileText(installed.dir.File("Interface.cfg"));
  const std::string tablesBefore = ReadFileText(installed.dir.File("Tables.cfg"));
  MessageLog messages;
  std::string reason;
  EXPECT_FALSE(MergeSetupFiles(installed.dir.File("SetLodex.cfg"), installed.dir.Path(), &reason));
  EXPECT_EQ(messages.texts, std::vector<std::string>({"Отсутствует один из установочных файлов.\n"
                                                      "Установка ПО KorvanLodex будет прекращена..."}));
  EXPECT_EQ(ReadFileText(installed.dir.File("Interface.cfg")), interfaceBefore);
  EXPECT_EQ(ReadFileText(installed.dir.File("Tables.cfg")), tablesBefore);
}

// There is no Interface.cfg, and the setup file has neither an [Interface] nor a [Tables] group:
// Interface.cfg is created with the window defaults (640 by 480 at 0,0), Tables.cfg is kept, and
// one message is logged.
TEST(SetupConfig, MissingGroupsGiveTheWindowDefaultsAndKeepTheTables) {
  TempDir dir;
  WriteFileText(dir.File("Tables.cfg"), CrLf({"[Tables]", "\"TablesCount\"=\"1\""}));
  WriteFileText(dir.File("SetLodex.cfg"), CrLf({"[Other]", "\"A\"=\"1\""}));
  MessageLog messages;
  // The reason argument can be left out here.
  ASSERT_TRUE(MergeSetupFiles(dir.File("SetLodex.cfg"), dir.Path()));
  EXPECT_EQ(NonEmpty(Lines(dir.File("Interface.cfg"))),
            CfgLines({"[Interface]", "\"Width\"=\"640\"", "\"Height\"=\"480\"", "\"Left\"=\"0\"",
                      "\"Top\"=\"0\""}));
  EXPECT_EQ(Lines(dir.File("Tables.cfg")), CfgLines({"[Tables]", "\"TablesCount\"=\"1\""}));
  EXPECT_EQ(messages.texts, std::vector<std::string>({"Не нашел данных по новой версии"}));
}

// The cases are a non-hex digit, an empty item between commas, a non-hex dword digit, an empty
// dword, a nine-digit dword above 32 bits, and a quote inside a quoted value.
TEST(SetupConfig, AValueThatDoesNotConvertFailsAndLeavesTheTargetAsItWas) {
  const struct {
    const char* line;
  } cases[] = {{"\"Mask\"=hex:0a,zz"}, {"\"Mask\"=hex:0a,,ff"}, {"\"Count\"=dword:12g4"},
               {"\"Count\"=dword:"}, {"\"Count\"=dword:1ffffffff"}, {"\"Text\"=\"a\"b\""}};
  for (const auto& c : cases) {
    Installed installed;
    const std::string before = ReadFileText(installed.dir.File("Tables.cfg"));
    WriteFileText(installed.dir.File("SetLodex.cfg"),
                  CrLf({"[Tables]", "\"TablesCount\"=\"3\"", "[Tables\\Table1]", c.line}));
    MessageLog messages;
    std::string reason;
    EXPECT_FALSE(MergeSetupFiles(installed.dir.File("SetLodex.cfg"), installed.dir.Path(),
                                 &reason))
        << c.line;
    // The reason must quote the offending setup line itself.
    EXPECT_NE(reason.find(c.line), std::string::npos) << reason;
    EXPECT_EQ(ReadFileText(installed.dir.File("Tables.cfg")), before) << c.line;
  }
}

// A file the merge cannot read or write is named once, in the words every refusal of the
// installer uses, followed by the one reason.
TEST(SetupConfig, AFileThatCannotBeReadOrWrittenIsNamedOnceWithItsReason) {
  // The reason ending expected for a file that holds a NUL byte.
  const std::string notText = ": не является текстом настроек: байт 0x00 в позиции ";
  const struct {
    const char* what;
    const char* file;  // the file in the way
    bool link;         // a link into a missing folder, else a file holding a NUL byte
    std::string reason;
  } cases[] = {
      {"a damaged installed file", "Interface.cfg", false, "Не удалось прочитать файл "},
      {"a damaged setup file", "SetLodex.cfg", false, "Не удалось прочитать файл "},
      {"an installed file that cannot be written", "Interface.cfg", true,
       "Не удалось создать временный файл для "},
  };
  for (const auto& c : cases) {
    Installed installed;
    WriteFileText(installed.dir.File("SetLodex.cfg"), CrLf(kSetup));
    const std::string path = installed.dir.File(c.file);
    std::filesystem::remove(path);
    // The link leads into the missing folder "gone", so nothing can be written through it.
    if (c.link)
      std::filesystem::create_symlink(installed.dir.File("gone/Interface.cfg"), path);
    else
      WriteFileText(path, std::string("[Interface]\r\n\0", 14));
    MessageLog messages;
    std::string reason;
    EXPECT_FALSE(MergeSetupFiles(installed.dir.File("SetLodex.cfg"), installed.dir.Path(),
                                 &reason))
        << c.what;
    // rfind at position 0 returning 0 means the reason starts with the prefix, the path and the
    // separator that follows it.
    EXPECT_EQ(reason.rfind(c.reason + path + (c.link ? ": " : notText), 0), 0u)
        << c.what << ": " << reason;
    // Looks for a second occurrence of the path after the first one; npos means the file is named
    // exactly once.
    EXPECT_EQ(reason.find(path, reason.find(path) + 1), std::string::npos)
        << c.what << ": " << reason;
  }
}

// As the table shows, a one-digit item is skipped, "1ff" yields the single byte 0xFF, and on
// failure the bytes parsed before the bad item stay in the output.
TEST(SetupConfig, HexListsAndGroups) {
  const struct {
    const char* text;
    bool ok;
    std::vector<std::uint8_t> bytes;
  } lists[] = {{"0a,ff", true, {0x0A, 0xFF}}, {"0a,f", true, {0x0A}}, {"", true, {}},
               {"1ff", true, {0xFF}},          {"0a,zz", false, {0x0A}}};
  for (const auto& c : lists) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ParseHexList(c.text, bytes), c.ok) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
  const CfgLines setup(kSetup.begin(), kSetup.end());
  // With true, the group runs from [Tables] through its subsections, and `last` indexes the first
  // header outside it, [Other].
  const SetupGroup tables = FindCfgSectionGroup(setup, "[Tables]", true);
  EXPECT_TRUE(tables.found);
  EXPECT_EQ(setup[tables.first], "[Tables]");
  EXPECT_EQ(setup[tables.last], "[Other]");
  // With false, the group is the single section, ending at the next header, [Tables\Table1].
  const SetupGroup single = FindCfgSectionGroup(setup, "[Tables]", false);
  EXPECT_EQ(setup[single.last], "[Tables\\Table1]");
  EXPECT_FALSE(FindCfgSectionGroup(setup, "[Missing]", true).found);
}

// The setup file of the build carries the shipped record kinds unchanged: merged into an
// empty folder it gives the shipped "Tables.cfg" and the interface defaults.
TEST(SetupConfig, TheBuiltSetupFileHoldsTheShippedTables) {
  // The merge runs into an empty folder, so both files are created from the built setup file
  // alone.
  TempDir dir;
  std::string reason;
  ASSERT_TRUE(MergeSetupFiles(KL_SETUP_DIR "/SetLodex.cfg", dir.Path(), &reason)) << reason;
  // Blank lines are dropped on both sides, so only the records themselves must match the shipped
  // Tables.cfg.
  EXPECT_EQ(NonEmpty(Lines(dir.File("Tables.cfg"))),
            NonEmpty(Lines(KL_TEST_SOURCE_DIR "/../../dist/Tables.cfg")));
  CfgLines interface = NonEmpty(Lines(dir.File("Interface.cfg")));
  // Only the line count is compared with SetupInterface.cfg; Width 640 and CheckOpera "1" are
  // checked as sample values.
  EXPECT_EQ(interface.size(), NonEmpty(Lines(KL_TEST_SOURCE_DIR "/../SetupInterface.cfg")).size());
  EXPECT_EQ(CfgGetInt(&interface, "Width"), 640);
  EXPECT_EQ(CfgGetString(&interface, "CheckOpera"), "1");
}
