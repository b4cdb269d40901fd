#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "testsupport/AsAnAccount.h"
#include "testsupport/TempDir.h"
#include "platform/FileIO.h"
#include "runtime/KLLog.h"

using kllog::Log;
using kllog::Module;

namespace {

std::string Entry(const std::string& text) { return text + std::string("\n\0", 2); }

std::string Read(const std::string& path) {
  std::string bytes;
  platform::ReadFileBytes(path, bytes);
  return bytes;
}

std::string EntriesFile(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += Entry("line " + std::to_string(i));
  return bytes;
}

}  // namespace

TEST(KLLog, EntriesEndWithLineFeedAndZeroAndHigherLevelsAreDropped) {
  TempDir dir;
  Log log(dir.File("KLlog.tst"));
  struct Case {
    int level;
    std::string text;
    bool written;
  } cases[] = {{0, "zero", true},      {3, "three", true}, {4, "four", false},
               {-1, "negative", true}, {1, "", false},     {2, "two\nlines", true}};
  std::string expected;
  for (const Case& c : cases) {
    log.WriteLogLine(c.level, c.text);
    if (c.written) {
      expected += Entry(c.text);
    }
  }
  log.CloseLog();
  EXPECT_EQ(Read(log.Path()), expected);
  // A closed log opens again for the next entry and appends.
  log.WriteLogLine(1, "again");
  EXPECT_EQ(Read(log.Path()), expected + Entry("again"));
}

TEST(KLLog, OpeningCutsAFileOf150LineFeedsToWhatFollowsThe51st) {
  for (int entries : {0, 1, 149, 150, 400}) {
    SCOPED_TRACE(entries);
    TempDir dir;
    const std::string path = dir.File("KLlog.tst");
    const std::string original = EntriesFile(entries);
    if (entries) {
      ASSERT_TRUE(platform::WriteFileAtomic(path, original));
    }
    Log log(path);
    log.OpenLog();
    EXPECT_EQ(log.IsOpen(), entries > 0);  // an empty file does not count as open
    EXPECT_FALSE(log.HasFailed());
    log.WriteLogLine(0, "new");
    log.CloseLog();
    std::string kept = original;
    if (entries >= 150) {
      // What follows the 51st line feed: the zero byte of entry 51, then entry 52 on.
      kept = std::string("\0", 1) + original.substr(original.find(Entry("line 52")));
    }
    EXPECT_EQ(Read(path), kept + Entry("new"));
  }
}

TEST(KLLog, HeaderCarriesTheLocalDateWithTheMonthFromOne) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  EXPECT_EQ(kllog::HeaderText(t), "Log by: 2024-01-05 07:03");
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  EXPECT_EQ(kllog::HeaderText(t), "Log by: 2024-12-31 23:59");
}

TEST(KLLog, EachLoadWritesOneHeaderBeforeItsMessages) {
  TempDir dir;
  for (int load = 0; load < 2; ++load) {
    Module module(dir.Path());
    module.LogMessage("first");
    module.LogMessage("second");
    EXPECT_FALSE(module.LogInstance().IsOpen());  // every direct use closes the log again
  }
  const std::string bytes = Read(dir.File("KLlog.tst"));
  const std::regex header("Log by: (\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d)");
  std::string expected_shape = Entry("H") + Entry("first") + Entry("second");
  std::string shape = std::regex_replace(bytes, header, "H");
  EXPECT_EQ(shape, expected_shape + expected_shape);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(bytes, m, header));
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(std::stoi(m[1]), local.tm_year + 1900);
  EXPECT_EQ(std::stoi(m[2]), local.tm_mon + 1);
}

TEST(KLLog, ErrorTextKeeps255CharactersAndLogsOnlyWhileTheLogIsOpen) {
  TempDir dir;
  Module module(dir.Path());
  EXPECT_STREQ(module.ErrorText(), "");
  EXPECT_EQ(module.HasErrorFlag(), 0);

  // No log yet: text and flag are kept, the file is not written.
  module.SetErrorText(std::string(300, 'x'));
  EXPECT_EQ(std::string(module.ErrorText()), std::string(255, 'x'));
  EXPECT_EQ(module.HasErrorFlag(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("KLlog.tst")));
  module.ClearErrorFlag();
  EXPECT_EQ(module.HasErrorFlag(), 0);

  // Characters, not bytes, and never half a character.
  std::string cyrillic;
  for (int i = 0; i < 300; ++i) cyrillic += "Ж";
  module.SetErrorText(cyrillic);
  EXPECT_EQ(std::string(module.ErrorText()), cyrillic.substr(0, 255 * 2));

  // A log made on an empty file is not open: the error text does not reach it.
  module.LogInstance();
  module.SetErrorText("not logged");
  module.LogInstance().CloseLog();
  // Reopened on a non-empty file the log is open, and error texts are written at level 0.
  module.LogInstance().OpenLog();
  ASSERT_TRUE(module.LogInstance().IsOpen());
  module.SetErrorText("logged");
  module.SetErrorText("");
  module.LogInstance().CloseLog();
  module.SetErrorText("closed again");

  const std::string bytes = Read(dir.File("KLlog.tst"));
  EXPECT_EQ(bytes.find("not logged"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - Entry("logged").size()), Entry("logged"));
  EXPECT_STREQ(module.ErrorText(), "closed again");
}

TEST(KLLog, AnUnwritableLogIsGivenUpSilently) {
  struct Setup {
    const char* name;
    bool readOnlyFile;  // else a folder stands where the file should be
  } setups[] = {{"folder", false}, {"read-only file", true}};
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    TempDir dir;
    const std::string path = dir.File("KLlog.tst");
    if (s.readOnlyFile) {
      ASSERT_TRUE(platform::WriteFileAtomic(path, Entry("old"), 0444));
    } else {
      std::filesystem::create_directory(path);
    }
    // The file's mode binds root too: as root the log runs under an ordinary account.
    EXPECT_TRUE(PassesAsAnAccount([&] {
      Module module(dir.Path());
      module.LogMessage("lost");
      bool ok = module.LogInstance().HasFailed();
      module.SetErrorText("kept");
      module.LogMessage("lost too");
      ok = ok && std::string(module.ErrorText()) == "kept";
      return ok && (!s.readOnlyFile || Read(path) == Entry("old"));
    }));
  }
}

// The log tells of the operators' work: whatever the umask, it is its writer's alone in a
// private folder and its group's too in a folder the group may write (a group's
// installation); one an earlier build left open to all is closed when it is opened.
TEST(KLLog, TheLogIsClosedToOthersWhateverTheUmask) {
  const mode_t previous = ::umask(0);
  for (const bool shared : {false, true}) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(shared ? "a group's folder" : "a private folder") +
                   (earlier ? ", a log open to all" : ""));
      TempDir dir;
      ASSERT_EQ(::chmod(dir.Path().c_str(), shared ? 02775 : 0755), 0);
      const std::string path = dir.File("KLlog.tst");
      if (earlier) {
        ASSERT_TRUE(platform::WriteFileAtomic(path, Entry("before")));
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
      }
      Log log(path);
      log.WriteLogLine(0, "entry");
      log.CloseLog();
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, shared ? 0660u : 0600u) << std::oct << st.st_mode;
    }
  }
  ::umask(previous);
}
