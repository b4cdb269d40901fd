// The installer's file work: the install place, sizes, copies, backups and registration.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLockFile>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui/InstanceLock.h"
#include "installer/InstallFiles.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

using namespace installer;
namespace fs = std::filesystem;

TEST(InstallFiles, InstallPlaceFromArgumentsAndEnvironment) {
  const struct {
    std::vector<std::string> args;
    bool root;
    const char* dataHome;
    const char* home;
    const char* folder;  // null: refused
    const char* applications;
  } cases[] = {
      {{"--prefix", "/tmp/x/"}, false, "/d", "/h", "/tmp/x/", "/d/applications/"},
      {{"--prefix=/tmp/y"}, true, "/d", "/h", "/tmp/y/", "/usr/share/applications/"},
      {{}, false, "/d", "/h", "/d/Korvan/KorvanLodex/", "/d/applications/"},
      {{}, false, nullptr, "/h", "/h/.local/share/Korvan/KorvanLodex/",
       "/h/.local/share/applications/"},
      {{}, true, "/d", "/h", "/opt/Korvan/KorvanLodex/", "/usr/share/applications/"},
      {{"--prefix", ""}, false, "/d", "/h", nullptr, nullptr},
      {{"--prefix", "relative"}, false, "/d", "/h", nullptr, nullptr},
      {{}, false, "relative", "/h", nullptr, nullptr},
      {{}, false, nullptr, nullptr, nullptr, nullptr},
      {{"--other"}, false, "/d", "/h", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    ScopedEnv data("XDG_DATA_HOME", c.dataHome);
    ScopedEnv home("HOME", c.home);
    std::string error;
    const auto place = ResolveInstallPlace(c.args, c.root, &error);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    if (!c.folder) {
      EXPECT_FALSE(place) << label;
      EXPECT_FALSE(error.empty()) << label;
      continue;
    }
    ASSERT_TRUE(place) << label << ": " << error;
    EXPECT_EQ(place->installFolder, c.folder) << label;
    EXPECT_EQ(place->applicationsFolder, c.applications) << label;
    EXPECT_EQ(place->udevRulesFolder.empty(), !c.root) << label;
  }
}

TEST(InstallFiles, FoldersAreFoldersWhateverTheirModeAndCopiesAreWritable) {
  TempDir dir;
  fs::create_directories(dir.File("from/.hidden"));
  WriteFileText(dir.File("from/a.txt"), "12345");
  WriteFileText(dir.File("from/.hidden/b.txt"), "123");
  ::chmod(dir.File("from/a.txt").c_str(), 0444);
  ::chmod(dir.File("from/.hidden").c_str(), 0555);  // a read-only folder
  EXPECT_EQ(FolderTreeSize(dir.File("from")), 8u);
  CopyProgress progress;
  progress.maximum = 8;
  ASSERT_TRUE(CopyFolderTree(dir.File("from"), dir.File("to"), &progress));
  EXPECT_EQ(progress.position, 8u);
  EXPECT_EQ(ReadFileText(dir.File("to/.hidden/b.txt")), "123");
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("to/a.txt").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  ::chmod(dir.File("from/.hidden").c_str(), 0755);
}

TEST(InstallFiles, SizesAreCountedBeyondFourGigabytes) {
  TempDir dir;
  fs::create_directories(dir.File("big/sub"));
  const std::uint64_t size = (5ull << 30) + 7;  // sparse: takes no room
  { std::ofstream(dir.File("big/sub/huge")); }
  fs::resize_file(dir.File("big/sub/huge"), size);
  WriteFileText(dir.File("big/small"), "abc");
  EXPECT_EQ(FolderTreeSize(dir.File("big")), size + 3);
  MessageLog messages;
  EXPECT_EQ(FolderTreeSize(dir.File("missing")), 0u);
  EXPECT_EQ(messages.texts, std::vector<std::string>({"Не могу открыть каталог " +
                                                      dir.File("missing")}));
}

TEST(InstallFiles, BackupsTakeTheNextFreeNameAndWaitForTheMainProgram) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
  fs::create_directories(dir.File("inst/Db"));
  WriteFileText(dir.File("inst/Db/Ruvelo.gdb"), "database bytes");
  const QDate day(2024, 3, 9);
  for (const char* expected : {"Archiv_2024_03_09.gbk", "Archiv_2024_03_09_2.gbk",
                               "Archiv_2024_03_09_3.gbk"}) {
    std::string name, error;
    ASSERT_TRUE(BackupDatabaseFile(dir.File("inst/"), day, &name, &error)) << error;
    EXPECT_EQ(name, dir.File("inst/Db/") + expected);
    EXPECT_EQ(ReadFileText(name), "database bytes");
  }
  // While KorvanLodex runs (it holds its lock) no copy is made.
  QLockFile running(gui::InstanceLockPath(gui::InstanceFolder()));
  ASSERT_TRUE(running.tryLock(0));
  std::string name, error;
  EXPECT_FALSE(BackupDatabaseFile(dir.File("inst/"), day, &name, &error));
  EXPECT_NE(error.find("KorvanLodex"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("inst/Db/Archiv_2024_03_09_4.gbk")));
}

// The device rules come from the program folder's "udev/"; udev reads them again when
// udevadm is there; the operator is told what was done or why not.
TEST(InstallFiles, RegistrationWritesTheDesktopEntryAndTheDeviceRules) {
  TempDir dir;
  fs::create_directories(dir.File("inst $x/udev"));
  WriteFileText(dir.File("inst $x/udev/70-instruments.rules"), "SUBSYSTEM==\"usb\"\n");
  fs::create_directories(dir.File("bin"));
  fs::create_directories(dir.File("nobin"));
  WriteFileText(dir.File("bin/udevadm"),
                "#!/bin/sh\necho \"$@\" >> '" + dir.File("udevadm.log") + "'\n");
  fs::permissions(dir.File("bin/udevadm"), fs::perms::owner_all);
  InstallPlace place{dir.File("inst $x/"), dir.File("apps/"), dir.File("rules/")};
  const std::string installed = "Установлено правило устройств " +
                                dir.File("rules/70-instruments.rules") + ".";
  const struct {
    const char* label;
    const char* path;
    std::vector<std::string> notes;
  } cases[] = {
      {"udevadm", "bin", {installed, "Правила udev перечитаны: подключите прибор заново."}},
      {"no udevadm", "nobin",
       {installed, "Программа udevadm не найдена: правила вступят в силу после перезагрузки "
                   "компьютера."}},
  };
  const mode_t umask = ::umask(077);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dir.File("rules"));
    ScopedEnv path("PATH", dir.File(c.path).c_str());
    EXPECT_EQ(RegisterProgram(place), c.notes);
    EXPECT_EQ(ReadFileText(dir.File("rules/70-instruments.rules")), "SUBSYSTEM==\"usb\"\n");
  }
  ::umask(umask);
  EXPECT_EQ(ReadFileText(dir.File("udevadm.log")), "control --reload\n");
  // The menus of all users read the entry, whatever the umask of the installation.
  EXPECT_EQ(fs::status(dir.File("apps/KorvanLodex.desktop")).permissions(), fs::perms(0644));
  const std::string entry = ReadFileText(dir.File("apps/KorvanLodex.desktop"));
  EXPECT_NE(entry.find("Exec=\"" + dir.File("inst \\\\$x/KorvanLodex") + "\"\n"),
            std::string::npos)
      << entry;
  // The menus show the program's picture and say what it is.
  EXPECT_NE(entry.find("\nIcon=" + dir.File("inst $x/KorvanLodex.png") + "\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nComment=Records of portable non-destructive testing instruments\n"),
            std::string::npos)
      << entry;
  // A user's installation says why the rules are not installed; a folder that cannot
  // take the desktop entry is a note, not a failure.
  WriteFileText(dir.File("blocked"), "");
  place.applicationsFolder = dir.File("blocked/");
  place.udevRulesFolder.clear();
  const std::vector<std::string> notes = RegisterProgram(place);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].rfind("Ярлык программы не создан: ", 0), 0u);
  EXPECT_EQ(notes[1], "Правило устройств для приборов USB не установлено: его устанавливает "
                      "установка от имени root или администратор (" +
                          dir.File("inst $x/udev/*.rules") + " в /etc/udev/rules.d/).");
}
