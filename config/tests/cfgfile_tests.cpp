#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config/CfgFile.h"
#include "testsupport/ChildEnd.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"

TEST(CfgFile, SectionEndsAtFirstLineWithoutQuoteAndHeadersMatchExactly) {
  CfgLines file = {"[A]",        "\"x\"=\"1\"", "",        "\"y\"=\"2\"",
                   "[a]",        "\"x\"=\"9\"", "[A ]",    "\"x\"=\"8\"",
                   "[A]",        "\"x\"=\"3\"", "\"z\"=\"4\""};
  CfgLines section;
  CfgExtractSection(&file, "A", &section);
  // Both blocks of the repeated header, each with its header, in file order.
  EXPECT_EQ(section, (CfgLines{"[A]", "\"x\"=\"1\"", "[A]", "\"x\"=\"3\"", "\"z\"=\"4\""}));
  EXPECT_EQ(CfgGetString(&section, "x"), "1");  // first value wins
  EXPECT_EQ(CfgGetString(&section, "y"), "");   // after the empty line: no section
  EXPECT_EQ(CfgGetString(&section, "z"), "4");
}

TEST(CfgFile, LineNamesAndValues) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"\"Name\"=\"Value\"", "Name", "Value"},
      {"\"Name\"=\"Value", "Name", ""},          // no closing quote
      {"\"Name\"=\"Va\"lue\"", "Name", "Va"},    // value up to the next quote
      {"\"\"=\"Value\"", "", "Value"},            // empty name is never found
      {"Name\"=\"Value\"", "", "Value"},          // does not begin with a quote
      {"[Section]", "", ""},
      {"\"a\"b\"=\"c\"", "a\"b", "c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CfgLineName(c.line), c.name) << c.line;
    EXPECT_EQ(CfgLineValue(c.line), c.value) << c.line;
  }
  CfgLines list = {"[S]", "\"\"=\"hidden\""};
  EXPECT_EQ(CfgGetString(&list, ""), "");
}

TEST(CfgFile, IntegerConversion) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"42", true, 42},          {"-7", true, -7},         {"  15", true, 15},
      {"15 ", false, 0},         {"abc", false, 0},        {"", false, 0},
      {"0x80000000", true, INT32_MIN}, {"0xFFFFFFFF", true, -1}, {"$10", true, 16},
      {"x1F", true, 31},         {"0X0A", true, 10},       {"2147483647", true, INT32_MAX},
      {"2147483648", false, 0},  {"-2147483648", true, INT32_MIN}, {"0x100000000", false, 0},
      {"+5", true, 5},           {"-", false, 0},          {"0x", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t v = 12345;
    EXPECT_EQ(CfgParseInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    CfgLines list = {"[S]", std::string("\"v\"=\"") + c.text + "\""};
    EXPECT_EQ(CfgGetInt(&list, "v"), c.ok ? c.value : 0) << c.text;
  }
}

TEST(CfgFile, WritesValueForms) {
  CfgLines list;
  ASSERT_TRUE(CfgAddSection(&list, "Tables\\Table1"));
  CfgAddInt(&list, "Neg", -15);
  CfgAddHex(&list, "Hex", -2);
  CfgAddHex(&list, "Code", 259);
  const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF};
  CfgAddBinary(&list, "Bin", bytes, 3);
  CfgAddString(&list, "Text", "Толщина");
  EXPECT_EQ(list, (CfgLines{"[Tables\\Table1]", "\"Neg\"=\"-15\"", "\"Hex\"=\"0xFFFFFFFE\"",
                            "\"Code\"=\"0x00000103\"", "\"Bin\"=\"000AFF\"",
                            "\"Text\"=\"Толщина\""}));
  EXPECT_EQ(CfgGetInt(&list, "Hex"), -2);
}

TEST(CfgFile, RefusesWhatWouldNotReadBackAndReportsIt) {
  MessageLog log;
  CfgLines list = {"[S]"};
  EXPECT_FALSE(CfgAddString(&list, "Name", "say \"hi\""));
  EXPECT_FALSE(CfgAddString(&list, "Name", "two\r\nlines"));
  EXPECT_FALSE(CfgSetString(&list, "Name", "a\nb"));
  EXPECT_FALSE(CfgAddInt(&list, "", 1));
  EXPECT_FALSE(CfgAddInt(nullptr, "N", 1));
  EXPECT_EQ(list.size(), 1u);
  ASSERT_EQ(log.texts.size(), 5u);
  EXPECT_EQ(log.texts[0], "Не могу сохранить параметр Name");
  EXPECT_EQ(CfgCleanText("say \"hi\"\r\n"), "say hi");
  // Reading functions stay silent; CfgFindValue reports a missing list.
  EXPECT_EQ(CfgGetString(nullptr, "x"), "");
  EXPECT_EQ(CfgFindValue(nullptr, "x"), "");
  EXPECT_EQ(log.texts.back(), "Не могу определить параметр x");
}

TEST(CfgFile, BinaryValues) {
  CfgLines list = {"[S]", "\"B\"=\"0AFF\"", "\"Odd\"=\"ABC\"", "\"Bad\"=\"0G\""};
  std::uint8_t buf[4] = {0, 0, 0, 0};
  int len = 1;
  ASSERT_TRUE(CfgGetBinary(&list, "B", buf, len));
  EXPECT_EQ(len, 1);
  EXPECT_EQ(buf[0], 0x0A);
  EXPECT_EQ(buf[1], 0);
  len = 4;
  ASSERT_TRUE(CfgGetBinary(&list, "B", buf, len));
  EXPECT_EQ(len, 2);
  EXPECT_EQ(buf[1], 0xFF);
  len = 0;
  ASSERT_TRUE(CfgGetBinary(&list, "B", buf, len));
  EXPECT_EQ(len, 2);
  len = 4;
  ASSERT_TRUE(CfgGetBinary(&list, "Odd", buf, len));  // a last single digit stands alone
  EXPECT_EQ(len, 2);
  EXPECT_EQ(buf[0], 0xAB);
  EXPECT_EQ(buf[1], 0x0C);
  len = 4;
  EXPECT_FALSE(CfgGetBinary(&list, "Bad", buf, len));
  EXPECT_EQ(len, 4);
  len = 4;
  ASSERT_TRUE(CfgGetBinary(&list, "Missing", buf, len));
  EXPECT_EQ(len, 0);
}

TEST(CfgFile, SetReplacesFirstOrAppends) {
  CfgLines list = {"[S]", "\"a\"=\"1\"", "\"a\"=\"2\""};
  CfgSetString(&list, "a", "x");
  CfgSetInt(&list, "b", 5);
  EXPECT_EQ(list, (CfgLines{"[S]", "\"a\"=\"x\"", "\"a\"=\"2\"", "\"b\"=\"5\""}));
  CfgLines empty;
  CfgSetHex(&empty, "h", 1);
  EXPECT_EQ(empty, (CfgLines{"\"h\"=\"0x00000001\""}));
}

TEST(CfgFile, SaveSectionChangesOnlyThatSection) {
  TempDir dir;
  const std::string path = dir.File("Interface.cfg");
  const std::string original =
      "[Main]\r\n\"Left\"=\"10\"\r\n\"Top\"=\"20\"\r\n\r\n[Other]\r\n\"K\"=\"V\"\r\n"
      "; comment\r\n";
  ASSERT_TRUE(platform::WriteFileAtomic(path, original));

  CfgLines section;
  CfgLoadSection(path, "Main", &section);
  ASSERT_EQ(section.size(), 3u);
  CfgSetInt(&section, "Top", 25);
  CfgSetInt(&section, "Width", 300);
  ASSERT_TRUE(CfgSaveSection(path, "Main", &section));
  EXPECT_EQ(ReadFileText(path),
            "[Main]\r\n\"Left\"=\"10\"\r\n\"Top\"=\"25\"\r\n\"Width\"=\"300\"\r\n\r\n[Other]\r\n"
            "\"K\"=\"V\"\r\n; comment\r\n");

  CfgLines added = {"[New]", "\"N\"=\"1\""};
  ASSERT_TRUE(CfgSaveSection(path, "New", &added));
  // A section the file lacks follows the file's last line directly.
  EXPECT_EQ(ReadFileText(path),
            "[Main]\r\n\"Left\"=\"10\"\r\n\"Top\"=\"25\"\r\n\"Width\"=\"300\"\r\n\r\n[Other]\r\n"
            "\"K\"=\"V\"\r\n; comment\r\n[New]\r\n\"N\"=\"1\"\r\n");

  const std::string fresh = dir.File("Fresh.cfg");
  ASSERT_TRUE(CfgSaveSection(fresh, "New", &added));
  EXPECT_EQ(ReadFileText(fresh), "[New]\r\n\"N\"=\"1\"\r\n");
}

TEST(CfgFile, ReadsAnyLineEndAndLegacyCodePage) {
  TempDir dir;
  const std::string path = dir.File("Mixed.cfg");
  ASSERT_TRUE(platform::WriteFileAtomic(path, "[A]\n\"a\"=\"1\"\r\"b\"=\"2\"\r\n\"c\"=\"\xCF\xF0\""));
  CfgLines section;
  CfgLoadSection(path, "A", &section);
  EXPECT_EQ(section, (CfgLines{"[A]", "\"a\"=\"1\"", "\"b\"=\"2\"", "\"c\"=\"Пр\""}));
  CfgLoadSection(dir.File("missing.cfg"), "A", &section);
  EXPECT_TRUE(section.empty());
}

namespace {

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The same file, not written since: inode, modification time and mode.
bool Untouched(const struct stat& before, const std::string& path) {
  const struct stat now = StatOf(path);
  return before.st_ino == now.st_ino && before.st_mode == now.st_mode &&
         before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

}  // namespace

TEST(CfgFile, WritesOnlyChangesThroughLinksKeepingTheModeAndNeverOverNonText) {
  TempDir dir;
  // A legacy file: Windows-1251, LF line ends, no line end after the last line, mode 0600.
  const std::string legacy = dir.File("Languages.cfg");
  const std::string legacyBytes = "[Languages]\n\"Count\"=\"1\"\n\"Title\"=\"\xD0\xF3\xF1\"";
  ASSERT_TRUE(platform::WriteFileAtomic(legacy, legacyBytes, 0600));
  const struct stat before = StatOf(legacy);
  CfgLines lines;
  ASSERT_TRUE(CfgReadLines(legacy, lines));
  ASSERT_TRUE(CfgWriteLines(legacy, lines));
  EXPECT_EQ(ReadFileText(legacy), legacyBytes) << "neither re-encoded nor given CR LF";
  EXPECT_TRUE(Untouched(before, legacy));
  lines[1] = "\"Count\"=\"2\"";
  ASSERT_TRUE(CfgWriteLines(legacy, lines));
  EXPECT_EQ(ReadFileText(legacy), CrLf(lines));
  EXPECT_EQ(StatOf(legacy).st_mode & 07777, 0600u);

  // A link is written through to its target and stays a link; a dangling one gets its
  // target made.
  std::filesystem::create_directory(dir.File("real"));
  ASSERT_TRUE(platform::WriteFileAtomic(dir.File("real/Tables.cfg"), "[Tables]\r\n", 0640));
  for (const char* name : {"Tables.cfg", "New.cfg"}) {
    const std::string link = dir.File(name);
    std::filesystem::create_symlink(std::string("real/") + name, link);
    const CfgLines content = {"[Tables]", "\"TablesCount\"=\"0\""};
    ASSERT_TRUE(CfgWriteLines(link, content)) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << name;
    EXPECT_EQ(ReadFileText(dir.File(std::string("real/") + name)), CrLf(content)) << name;
  }
  // Each a file of the installation the link lies in, whatever the target's mode was.
  for (const char* name : {"real/Tables.cfg", "real/New.cfg"})
    EXPECT_EQ(StatOf(dir.File(name)).st_mode & 07777, platform::DataFileMode(dir.Path())) << name;

  // A file that is no configuration text is not read, and nothing writes over it.
  const struct Case {
    const char* what;
    std::string bytes;
    std::size_t line;
  } damaged[] = {
      {"NUL bytes", std::string("[A]\r\n\"x\"=\"1\"\r\n\0\0\0", 17), 3},
      {"a byte Windows-1251 has no letter for", "[A]\n\"x\"=\"\x98\"\n", 2},
      {"a program", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), 1},
  };
  for (const auto& c : damaged) {
    const std::string path = dir.File("Damaged.cfg");
    ASSERT_TRUE(platform::WriteFileAtomic(path, c.bytes));
    const platform::ReadStatus read = CfgReadLines(path, lines);
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_EQ(read.offset, c.line) << c.what;
    EXPECT_NE(read.text.find("не является текстом настроек"), std::string::npos) << c.what;
    std::string error;
    EXPECT_FALSE(CfgWriteLines(path, {"[A]"}, 0644, &error)) << c.what;
    EXPECT_EQ(error.rfind("Файл не заменен " + path + ": не является текстом настроек", 0), 0u)
        << c.what << ": " << error;
    MessageLog messages;
    CfgLines section = {"[A]", "\"x\"=\"2\""};
    EXPECT_FALSE(CfgSaveSection(path, "A", &section)) << c.what;
    EXPECT_EQ(ReadFileText(path), c.bytes) << c.what;
  }
}

// A group's installation: two members take turns at a settings file of a folder of the
// group. Each rewrite succeeds and leaves the file the writer's own, with the group and its
// write access, so the other member writes it next. A file the group may only read stays
// its owner's: another member's rewrite is refused and changes nothing; so is a rewrite
// through a link that the other member made. (Two accounts need
// root: as another user both turns are the user's own.)
TEST(CfgFile, MembersOfAGroupTakeTurnsAtAFileTheGroupMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching between two accounts needs root";
  constexpr uid_t kFirst = 54511, kSecond = 54512;
  constexpr gid_t kGroup = 54510;
  TempDir dir;
  const std::string folder = dir.File("shared");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), kFirst, kGroup), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  // Writes the lines as the member, with the umask of a group's installation; its exit
  // status tells whether the write succeeded.
  auto writeAs = [&](uid_t member, const std::string& file, const CfgLines& lines) {
    const pid_t child = ::fork();
    if (child == 0) {
      const gid_t groups[] = {kGroup};
      if (::setgroups(1, groups) != 0 || ::setgid(member) != 0 || ::setuid(member) != 0)
        ::_exit(90);
      ::umask(002);
      ::_exit(CfgWriteLines(file, lines) ? 0 : 1);
    }
    int status = 0;
    return WaitForChild(child, &status) && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const struct {
    const char* label;
    mode_t mode;
    bool groupWrites;
  } cases[] = {{"the group may write it", 0664, true}, {"the group may only read it", 0644, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = folder + "/Interface.cfg";
    std::filesystem::remove(file);
    ASSERT_EQ(writeAs(kFirst, file, {"[Interface]", "\"Left\"=\"" + std::to_string(kFirst) + "\""}), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    uid_t last = kFirst;
    for (uid_t member : {kSecond, kFirst}) {
      const CfgLines lines{"[Interface]", "\"Left\"=\"" + std::to_string(member) + "\""};
      ASSERT_EQ(writeAs(member, file, lines), c.groupWrites ? 0 : 1) << member;
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      CfgLines read;
      ASSERT_TRUE(CfgReadLines(file, read));
      if (c.groupWrites) last = member;
      EXPECT_EQ(st.st_uid, last) << member;
      EXPECT_EQ(st.st_gid, kGroup) << member;
      // A file written is the installation's (0660 in the group's folder).
      EXPECT_EQ(st.st_mode & 07777, c.groupWrites ? 0660u : c.mode) << member;
      EXPECT_EQ(read.back(), "\"Left\"=\"" + std::to_string(last) + "\"") << member;
      if (!c.groupWrites) break;
    }
  }
  // The other member's link in the file's place, leading to a file of the writer's own
  // outside the folder: the write is refused and that file stays as it was.
  const std::string file = folder + "/Interface.cfg";
  const std::string home = dir.File("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(::chown(home.c_str(), kSecond, kSecond), 0);
  const std::string own = home + "/own.cfg";
  const std::string ownText = "the second member's own file\n";
  ASSERT_TRUE(platform::WriteFileAtomic(own, ownText, 0600));
  ASSERT_EQ(::chown(own.c_str(), kSecond, kSecond), 0);
  std::filesystem::remove(file);
  ASSERT_EQ(::symlink(own.c_str(), file.c_str()), 0);
  ASSERT_EQ(::lchown(file.c_str(), kFirst, kGroup), 0);
  EXPECT_EQ(writeAs(kSecond, file, {"[Interface]", "\"Left\"=\"1\""}), 1);
  EXPECT_EQ(ReadFileText(own), ownText);
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}
