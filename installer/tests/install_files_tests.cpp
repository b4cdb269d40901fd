// The installer's file work: the install place, sizes, copies, backups and registration.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "gui/InstanceLock.h"
#include "installer/InstallFiles.h"
#include "platform/FileIO.h"
#include "platform/TextCodec.h"
#include "records/Backup.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"
#include "testsupport/ChildEnd.h"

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

// A copied file gets the medium's mode less the umask, as a written one does; a read-only
// one becomes writable for its owner.
TEST(InstallFiles, CopiesFollowTheUmask) {
  TempDir dir;
  fs::create_directories(dir.File("from"));
  const struct {
    const char* name;
    mode_t source;
  } files[] = {{"shared", 0664}, {"program", 0775}, {"readonly", 0444}};
  for (const auto& f : files) {
    WriteFileText(dir.File("from/") + f.name, f.name);
    ::chmod(dir.File("from/").append(f.name).c_str(), f.source);
  }
  const struct {
    mode_t umask;
    mode_t shared, program, readonly;
  } cases[] = {{002, 0664, 0775, 0644}, {022, 0644, 0755, 0644}, {077, 0600, 0700, 0600}};
  const mode_t previous = ::umask(022);
  for (const auto& c : cases) {
    ::umask(c.umask);
    fs::remove_all(dir.File("to"));
    ASSERT_TRUE(CopyFolderTree(dir.File("from"), dir.File("to"), nullptr));
    for (const auto& [name, mode] :
         {std::pair{"shared", c.shared}, {"program", c.program}, {"readonly", c.readonly}}) {
      struct stat st {};
      ASSERT_EQ(::stat(dir.File("to/").append(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << name << " umask " << std::oct << c.umask;
    }
  }
  ::umask(previous);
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

// Every backup is a copy of its own under the next free name of the day, the database
// changed since the day's last backup or not.
TEST(InstallFiles, BackupsTakeTheNextFreeNameAndWaitForTheMainProgram) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
  fs::create_directories(dir.File("inst/Db"));
  const QDate day(2024, 3, 9);
  const struct {
    const char* database;
    const char* expected;
  } steps[] = {
      {"database bytes", "Archiv_2024_03_09.gbk"},
      {"database bytes", "Archiv_2024_03_09_2.gbk"},  // unchanged
      {"database byteZ", "Archiv_2024_03_09_3.gbk"},  // the same size
      {"database bytes, more", "Archiv_2024_03_09_4.gbk"},
  };
  for (const auto& step : steps) {
    WriteFileText(dir.File("inst/Db/Ruvelo.gdb"), step.database);
    std::string name, error;
    ASSERT_TRUE(BackupDatabaseFile(dir.File("inst/"), day, &name, &error)) << error;
    EXPECT_EQ(name, dir.File("inst/Db/") + step.expected);
    EXPECT_EQ(ReadFileText(name), step.database);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("inst/Db")), fs::directory_iterator()),
            5);
  // While KorvanLodex runs (it holds its lock) no copy is made.
  WriteFileText(dir.File("inst/Db/Ruvelo.gdb"), "changed again");
  QLockFile running(gui::InstanceLockPath(gui::InstanceFolder()));
  ASSERT_TRUE(running.tryLock(0));
  std::string name, error;
  EXPECT_FALSE(BackupDatabaseFile(dir.File("inst/"), day, &name, &error));
  EXPECT_NE(error.find("KorvanLodex"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("inst/Db/Archiv_2024_03_09_5.gbk")));
}

// The backup is of the database "Database.cfg" names, in its folder; one on a server is
// not this computer's to copy, and the unused local file is not copied in its place. What
// killed backups of other days left beside it goes.
TEST(InstallFiles, TheBackupIsOfTheDatabaseTheInstallationUses) {
  const struct {
    const char* label;
    const char* path;    // "Path" of "Database.cfg"
    const char* backup;  // the copy made, null: none
  } cases[] = {
      {"a database of another name", "Db/Main.gdb", "Db/Archiv_2024_03_09.gbk"},
      {"a database in another folder", "data/Records.gdb", "data/Archiv_2024_03_09.gbk"},
      {"a database on a server", "server:/srv/Ruvelo.gdb", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
    fs::create_directories(dir.File("inst/Db"));
    fs::create_directories(dir.File("inst/data"));
    WriteFileText(dir.File("inst/Database.cfg"),
                  std::string("[Database]\n\"Path\"=\"") + c.path + "\"\n");
    WriteFileText(dir.File("inst/Db/Ruvelo.gdb"), "the empty database nobody uses");
    WriteFileText(dir.File("inst/Db/Main.gdb"), "records");
    WriteFileText(dir.File("inst/data/Records.gdb"), "records");
    const std::string stale = dir.File("inst/data/Archiv_2024_03_01.gbk.tmpK1lled");
    WriteFileText(stale, "half a copy");
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
    EXPECT_TRUE(OldDatabaseExists(dir.File("inst/")));
    std::string name, error;
    const bool made = BackupDatabaseFile(dir.File("inst/"), QDate(2024, 3, 9), &name, &error);
    if (c.backup) {
      ASSERT_TRUE(made) << error;
      EXPECT_EQ(name, dir.File("inst/") + c.backup);
      EXPECT_EQ(ReadFileText(name), "records");
    } else {
      EXPECT_FALSE(made);
      EXPECT_EQ(name, "");
      EXPECT_EQ(error, std::string(records::kBackupServerOnly) + ": " + c.path);
    }
    for (const char* folder : {"inst/Db", "inst/data"})
      for (const auto& e : fs::directory_iterator(dir.File(folder)))
        if (e.path().extension() == ".gbk" && e.path() != name)
          ADD_FAILURE() << "another copy: " << e.path();
    EXPECT_EQ(fs::exists(stale), !std::string(c.path).starts_with("data/"));
  }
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

namespace {

// An install medium of plain files and an installation with records and the operator's
// files, for the file work alone (no database engine: the database is bytes).
struct Installation {
  Installation() {
    fs::create_directories(dir.File("setup/KorvanLodex/xml"));
    fs::create_directories(dir.File("setup/Db"));
    WriteFileText(dir.File("setup/KorvanLodex/KorvanLodex"), "program 2");
    WriteFileText(dir.File("setup/KorvanLodex/xml/Form.xml"), "<form 2/>");
    WriteFileText(dir.File("setup/KorvanLodex/Database.cfg"), "shipped");
    WriteFileText(dir.File("setup/Db/Ruvelo.gdb"), "empty database");
  }
  // The operator's installation, in `folder` (the install folder or a tree beside it).
  void MakeOld(const std::string& folder) const {
    fs::create_directories(dir.File(folder + "/Db"));
    fs::create_directories(dir.File(folder + "/xml"));
    WriteFileText(dir.File(folder + "/KorvanLodex"), "program 1");
    WriteFileText(dir.File(folder + "/xml/Form.xml"), "<form 1/>");
    WriteFileText(dir.File(folder + "/Db/Ruvelo.gdb"), "four records");
    WriteFileText(dir.File(folder + "/Db/Archiv_2024_01_02.gbk"), "a backup");
    WriteFileText(dir.File(folder + "/Database.cfg"), "operator's");
    WriteFileText(dir.File(folder + "/Own.txt"), "own");
  }
  bool Install(std::vector<std::string>* notes = nullptr,
               const CompleteTree& complete = {}) const {
    return CopyProgramFiles(dir.File("setup"), dir.File("inst/"), nullptr, complete, notes);
  }
  // The installation after an upgrade that kept everything of the operator's.
  void ExpectUpgraded(const std::string& database = "four records") const {
    EXPECT_EQ(ReadFileText(dir.File("inst/KorvanLodex")), "program 2");
    EXPECT_EQ(ReadFileText(dir.File("inst/xml/Form.xml")), "<form 2/>");
    EXPECT_EQ(ReadFileText(dir.File("inst/Db/Ruvelo.gdb")), database);
    EXPECT_EQ(ReadFileText(dir.File("inst/Db/Archiv_2024_01_02.gbk")), "a backup");
    EXPECT_EQ(ReadFileText(dir.File("inst/Database.cfg")), "operator's");
    EXPECT_EQ(ReadFileText(dir.File("inst/Own.txt")), "own");
    EXPECT_FALSE(fs::exists(dir.File(".inst.old")));
    EXPECT_FALSE(fs::exists(dir.File(".inst.setup")));
  }
  TempDir dir;
};

// Writes into a file where it lies, as the database engine does (through every link).
void AppendInPlace(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    files[fs::relative(e.path(), folder).string()] =
        e.is_regular_file() ? ReadFileText(e.path()) : "folder";
  return files;
}

}  // namespace

// What an installation stopped by a power loss left beside the install folder: the old
// tree set aside with no installation in its place; an installation made over such a
// state (an empty database) beside the old tree; the old tree and a new copy that had
// already taken the database. The next installation keeps every record and says so.
TEST(InstallFiles, AStoppedInstallationIsPutRightAndKeepsEveryRecord) {
  const struct {
    const char* label;
    bool aside, installed, stagingHoldsDatabase;
    bool markedReplaced;  // the old tree carries the mark of a tree already replaced
  } cases[] = {
      {"old tree aside, no installation", true, false, false, false},
      {"old tree aside beside an installation", true, true, false, false},
      {"old tree aside, its database in the new copy", true, false, true, false},
      // Put back by hand or by another program after a kill: its records are not in the
      // installation, so it is not thrown away for its mark.
      {"old tree marked as replaced beside another installation", true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Installation medium;
    if (c.aside) medium.MakeOld(".inst.old");
    if (c.markedReplaced) WriteFileText(medium.dir.File(".inst.old/.superseded"), "");
    if (c.installed) {
      fs::create_directories(medium.dir.File("inst/Db"));
      WriteFileText(medium.dir.File("inst/KorvanLodex"), "program 2");
      WriteFileText(medium.dir.File("inst/Database.cfg"), "shipped");
      WriteFileText(medium.dir.File("inst/Db/Ruvelo.gdb"), "empty database, used");
    }
    if (c.stagingHoldsDatabase) {
      // Taken over before the copy was to be renamed into place.
      fs::create_directories(medium.dir.File(".inst.setup"));
      fs::rename(medium.dir.File(".inst.old/Db"), medium.dir.File(".inst.setup/Db"));
      fs::rename(medium.dir.File(".inst.old/Database.cfg"),
                 medium.dir.File(".inst.setup/Database.cfg"));
      WriteFileText(medium.dir.File(".inst.setup/KorvanLodex"), "program 2");
    }
    std::vector<std::string> notes;
    ASSERT_TRUE(medium.Install(&notes));
    medium.ExpectUpgraded();
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find(medium.dir.File("inst")), std::string::npos) << notes.back();
    if (c.installed) {
      // The database the later installation made is kept as a backup copy.
      const std::string kept = medium.dir.File("inst/Db/Archiv_") +
                               QDate::currentDate().toString("yyyy_MM_dd").toStdString() + ".gbk";
      EXPECT_EQ(ReadFileText(kept), "empty database, used");
    }
  }
}

// An installation killed at each step that moves a tree, or failing there: the next one
// keeps every record, those stored after the kill too, and the operator's files, and says
// what of the killed one it put right; a failure leaves the old installation as it was.
// Where the file system cannot exchange two names in one step the old tree goes aside and
// the new one takes its name.
TEST(InstallFiles, AnInstallationKilledOrFailingAtEachStepLosesNothing) {
  const struct {
    const char* label;
    bool exchange;  // the file system exchanges names
    TreeStep at;
    bool kill;  // else the step fails
  } cases[] = {
      {"killed before the exchange", true, TreeStep::Exchange, true},
      {"killed after the exchange", true, TreeStep::RemoveOld, true},
      {"killed before the move aside", false, TreeStep::MoveAside, true},
      {"killed between the moves", false, TreeStep::MoveIntoPlace, true},
      {"killed after the moves", false, TreeStep::RemoveOld, true},
      {"failing move aside", false, TreeStep::MoveAside, false},
      {"failing move into place", false, TreeStep::MoveIntoPlace, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Installation medium;
    medium.MakeOld("inst");
    // The work on the new tree, as the settings merge and the database upgrade do it.
    const CompleteTree complete = [](const std::string& tree) {
      const std::string database = ReadFileText(tree + "Db/Ruvelo.gdb");
      return platform::WriteFileAtomic(tree + "Interface.cfg", "merged") &&
             (database.find("upgraded") != std::string::npos ||
              platform::WriteFileAtomic(tree + "Db/Ruvelo.gdb", database + ", upgraded"));
    };
    const TreeStepHook hook = [&c](TreeStep step) {
      if (step == TreeStep::Exchange && !c.exchange) return false;
      if (step != c.at) return true;
      if (c.kill) ::_exit(0);
      return false;
    };
    if (c.kill) {
      const pid_t child = ::fork();
      ASSERT_NE(child, -1);
      if (child == 0) {
        SetTreeStepHook(hook);
        medium.Install(nullptr, complete);
        ::_exit(1);  // the step was not reached
      }
      int status = 0;
      ASSERT_TRUE(WaitForChild(child, &status)) << "the child did not end";
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      const auto before = Files(medium.dir.File(""));
      SetTreeStepHook(hook);
      MessageLog messages;
      EXPECT_FALSE(medium.Install(nullptr, complete));
      SetTreeStepHook({});
      EXPECT_EQ(Files(medium.dir.File("")), before);
    }
    // The program run meanwhile stores records into the database in its place.
    std::string expected = "four records, upgraded";
    if (fs::exists(medium.dir.File("inst/Db/Ruvelo.gdb"))) {
      expected = ReadFileText(medium.dir.File("inst/Db/Ruvelo.gdb")) + ", two more";
      AppendInPlace(medium.dir.File("inst/Db/Ruvelo.gdb"), ", two more");
      if (expected.find("upgraded") == std::string::npos) expected += ", upgraded";
    }
    std::vector<std::string> notes;
    ASSERT_TRUE(medium.Install(&notes, complete));
    medium.ExpectUpgraded(expected);
    EXPECT_EQ(ReadFileText(medium.dir.File("inst/Interface.cfg")), "merged");
    EXPECT_FALSE(fs::exists(medium.dir.File("inst/.replaces")));
    if (c.kill) {
      EXPECT_FALSE(notes.empty());
      for (const std::string& note : notes)
        EXPECT_NE(note.find(medium.dir.File("inst")), std::string::npos) << note;
    } else {
      EXPECT_TRUE(notes.empty()) << notes.front();
    }
  }
}

namespace {

// A member of a group's installation (as root an account of its own, otherwise the test's
// user) with a umask of its own.
struct Member {
  uid_t uid;
  gid_t gid;
  mode_t umask;
};

// Runs `body` in a child process as the member; its result, or -1 when it did not end.
int RunAs(const Member& member, gid_t group, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0) {
      const gid_t groups[] = {group};
      if (::setgroups(1, groups) != 0 || ::setgid(member.gid) != 0 || ::setuid(member.uid) != 0)
        ::_exit(90);
    }
    ::umask(member.umask);
    ::_exit(body());
  }
  int status = 0;
  if (!WaitForChild(child, &status) || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The files a list names, one a line.
std::vector<std::string> ListLines(const std::string& path) {
  std::string text;
  platform::ReadFileBytes(path, text);
  return platform::SplitLines(text);
}

// Waits (a minute at most) for a file to appear.
bool WaitForFile(const std::string& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

}  // namespace

// A group's installation whose other member keeps a list of files to import closed to the
// group (umask 077). A member's upgrade killed at each of its steps, or finished, while the
// other member's program rewrites its list during the longest step and again after it:
// the next upgrades (the same member's, then, should it be refused for a list it cannot
// read, the other member's) leave every file either list named in the list, each once. A
// refusal names the list that cannot be read and its owner, whose upgrade then finishes
// the job, also where the refused member's folders are closed to the group (umask 022) and
// the list was open to the group when the killed upgrade copied it.
TEST(InstallFiles, AnUpgradeKilledAtAnyStepLosesNoEntryOfAMembersList) {
  const struct {
    const char* label;
    bool exchange;
    std::optional<TreeStep> at;  // killed there; none: while the copy is completed
    bool finished;               // not killed at all
    mode_t upgraderUmask = 002;
    mode_t firstList = 0600;  // the other member's list until its program rewrites it
  } cases[] = {
      {"killed while the copy is completed", true, std::nullopt, false},
      {"killed before the exchange", true, TreeStep::Exchange, false},
      {"killed after the exchange", true, TreeStep::RemoveOld, false},
      {"killed before the move aside", false, TreeStep::MoveAside, false},
      {"killed between the moves", false, TreeStep::MoveIntoPlace, false},
      {"killed after the moves", false, TreeStep::RemoveOld, false},
      {"finished, names exchanged", true, std::nullopt, true},
      {"finished, moved aside", false, std::nullopt, true},
      {"killed while the copy is completed, the list open to the group till then", true,
       std::nullopt, false, 022, 0660},
  };
  const bool root = ::geteuid() == 0;
  const gid_t group = root ? 54500 : ::getegid();
  const Member other{root ? 54502u : ::geteuid(), root ? 54502u : ::getegid(), 077};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Member upgrader{root ? 54501u : ::geteuid(), root ? 54501u : ::getegid(),
                          c.upgraderUmask};
    Installation medium;
    medium.MakeOld("inst");
    const std::string list = medium.dir.File("inst/SaveList.lst");
    // The group's folders; the other member's list, closed to the group.
    for (const auto& e : fs::recursive_directory_iterator(medium.dir.Path())) {
      ASSERT_EQ(::lchown(e.path().c_str(), upgrader.uid, group), 0);
      ASSERT_EQ(::chmod(e.path().c_str(), e.is_directory() ? 02775 : 0664), 0);
    }
    ASSERT_EQ(::chown(medium.dir.Path().c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(medium.dir.Path().c_str(), 02777), 0);
    // The other member's program adds a file to its list (a new list where there is none).
    const auto addToList = [&](const std::string& file, mode_t mode = 0600) {
      return RunAs(other, group, [&] {
        std::vector<std::string> lines = ListLines(list);
        lines.push_back(file);
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return platform::WriteFileAtomic(list, text, mode) ? 0 : 1;
      });
    };
    ASSERT_EQ(addToList("/records/x", c.firstList), 0);
    ASSERT_EQ(addToList("/records/y", c.firstList), 0);
    // The longest step: the other member's program writes its list meanwhile.
    const std::string ready = medium.dir.File("ready"), written = medium.dir.File("written");
    const CompleteTree complete = [&](const std::string& tree) {
      platform::WriteFileAtomic(ready, "", 0666);
      if (!WaitForFile(written)) return false;
      if (!c.at && !c.finished) ::_exit(0);
      return platform::WriteFileAtomic(tree + "Interface.cfg", "merged");
    };
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      if (root) {
        const gid_t groups[] = {group};
        if (::setgroups(1, groups) != 0 || ::setgid(upgrader.gid) != 0 ||
            ::setuid(upgrader.uid) != 0)
          ::_exit(90);
      }
      ::umask(upgrader.umask);
      SetTreeStepHook([&c](TreeStep step) {
        if (step == TreeStep::Exchange && !c.exchange) return false;
        if (c.at && step == *c.at) ::_exit(0);
        return true;
      });
      ::_exit(medium.Install(nullptr, complete) ? 0 : 1);
    }
    const bool came = WaitForFile(ready);
    const int wrote = addToList("/records/z1");
    platform::WriteFileAtomic(written, "", 0666);
    int status = 0;
    ASSERT_TRUE(WaitForChild(child, &status)) << "the upgrade did not end";
    ASSERT_TRUE(came) << "the copy was not completed";
    ASSERT_EQ(wrote, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The other member's program goes on with its list (a new one, where there is none),
    // where there is an installation to run.
    std::vector<std::string> expected = {"/records/x", "/records/y", "/records/z1"};
    if (fs::exists(medium.dir.File("inst"))) {
      ASSERT_EQ(addToList("/records/z2"), 0);
      expected.push_back("/records/z2");
    }
    // The next upgrade: the same member's, then the other member's should it be refused,
    // which it is only for the other member's list, named as that member's.
    const std::string told = medium.dir.File("told");
    const int again = RunAs(upgrader, group, [&] {
      MessageLog messages;
      if (medium.Install()) return 0;
      for (const std::string& text : messages.texts) platform::WriteFileAtomic(told, text, 0666);
      return 1;
    });
    if (again != 0) {
      EXPECT_TRUE(root) << "refused, though both members are the same user";
      // It names the list the member cannot read, and whose it is.
      const std::string text = ReadFileText(told), opening = "Не могу скопировать файл ";
      EXPECT_NE(text.find("оставил пользователь " + std::to_string(other.uid)),
                std::string::npos)
          << text;
      ASSERT_EQ(text.rfind(opening, 0), 0u) << text;
      const std::string named =
          text.substr(opening.size(), text.find(": ", opening.size()) - opening.size());
      struct stat st {};
      EXPECT_TRUE(::lstat(named.c_str(), &st) == 0 && st.st_uid == other.uid) << text;
      EXPECT_EQ(RunAs(upgrader, group, [&] { return ::access(named.c_str(), R_OK) == 0; }), 0)
          << text;
      EXPECT_EQ(RunAs(other, group, [&] { return medium.Install() ? 0 : 1; }), 0);
    }
    medium.ExpectUpgraded();
    std::vector<std::string> listed = ListLines(list);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
  }
}

// The database "Database.cfg" names, whatever its name and wherever in the tree it lies,
// is upgraded as a copy: an upgrade refused after it wrote into the database, or killed
// before the new tree took the old one's place, leaves the live file as it was; the next
// installation upgrades it.
TEST(InstallFiles, ADatabaseOfAnyNameIsUpgradedAsACopy) {
  const struct {
    const char* label;
    const char* file;  // where the database lies in the tree
    bool fullPath;     // "Database.cfg" names it by its full path
  } places[] = {
      {"another name", "Db/Main.gdb", false},
      {"another folder", "data/Records.gdb", false},
      {"a full path into the tree", "Db/Main.gdb", true},
  };
  for (const auto& place : places) {
    for (const bool kill : {false, true}) {
      SCOPED_TRACE(std::string(place.label) + (kill ? ", killed" : ", refused"));
      Installation medium;
      medium.MakeOld("inst");
      const std::string live = medium.dir.File("inst/") + place.file;
      fs::create_directories(fs::path(live).parent_path());
      WriteFileText(live, "custom records");
      WriteFileText(medium.dir.File("inst/Database.cfg"),
                    "[Database]\n\"Path\"=\"" + (place.fullPath ? live : place.file) + "\"\n");
      const std::string install = medium.dir.File("inst/");
      // The upgrade writes into the tree's database where it lies, as the engine does.
      const CompleteTree complete = [&install](const std::string& tree) {
        const std::string database = TreeDatabase(tree, install);
        if (ReadFileText(database).find("upgraded") == std::string::npos)
          AppendInPlace(database, ", upgraded");
        return true;
      };
      const auto before = Files(medium.dir.File(""));
      if (kill) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
          SetTreeStepHook([](TreeStep) -> bool { ::_exit(0); });
          medium.Install(nullptr, complete);
          ::_exit(1);
        }
        int status = 0;
        ASSERT_TRUE(WaitForChild(child, &status)) << "the child did not end";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ReadFileText(live), "custom records");
      } else {
        MessageLog messages;
        EXPECT_FALSE(medium.Install(nullptr, [&](const std::string& tree) {
          complete(tree);
          return false;  // the upgrade refuses after its first change
        }));
        EXPECT_EQ(Files(medium.dir.File("")), before);
      }
      ASSERT_TRUE(medium.Install(nullptr, complete));
      EXPECT_EQ(ReadFileText(live), "custom records, upgraded");
      EXPECT_EQ(ReadFileText(medium.dir.File("inst/Db/Ruvelo.gdb")), "four records");
      EXPECT_FALSE(fs::exists(medium.dir.File(".inst.old")));
      EXPECT_FALSE(fs::exists(medium.dir.File(".inst.setup")));
    }
  }
}

// The installation keeps the mode and group of the install folder and its database
// folder (a folder shared with a group, closed to others).
TEST(InstallFiles, AnUpgradeKeepsTheModeAndGroupOfTheFolders) {
  // A group other than the one new folders get: any group for root, else one of the
  // user's own groups where there is a second one.
  gid_t group = ::getegid();
  if (::geteuid() == 0) {
    group = 54321;
  } else {
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(int(groups.size()), groups.data())));
    for (gid_t g : groups)
      if (g != group) group = g;
  }
  Installation medium;
  medium.MakeOld("inst");
  for (const char* folder : {"inst", "inst/Db"}) {
    ASSERT_EQ(::chown(medium.dir.File(folder).c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(medium.dir.File(folder).c_str(), 02770), 0);
  }
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(medium.Install());
  ::umask(previous);
  medium.ExpectUpgraded();
  for (const char* folder : {"inst", "inst/Db"}) {
    struct stat st {};
    ASSERT_EQ(::stat(medium.dir.File(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u) << folder;
    EXPECT_EQ(st.st_gid, group) << folder;
  }
}

// The install medium's program folder is assembled anew over the one an earlier build
// left: it then holds what this build makes and ships, and nothing else (a stale file
// would stand in for one the build no longer makes).
TEST(InstallFiles, TheInstallMediumHoldsOnlyWhatTheBuildMakes) {
  TempDir dir;
  for (const char* file : {"src/Languages.cfg", "src/xml/Form.xml", "src/Tables.cfg",
                           "src/CMakeLists.txt", "dist/KorvanLodex", "dist/RESOURCE/font.rsp",
                           "setup/KorvanLodex.old", "setup/Gone.so", "setup/xml/Old.xml",
                           "setup/retired/deep/File.rsp", "setup/Tables.cfg"}) {
    fs::create_directories(fs::path(dir.File(file)).parent_path());
    WriteFileText(dir.File(file), file);
  }
  QProcess assemble;
  assemble.setProcessChannelMode(QProcess::MergedChannels);
  assemble.start(KL_CMAKE_COMMAND,
                 {QString::fromStdString("-DSRC=" + dir.File("src")),
                  QString::fromStdString("-DDIST=" + dir.File("dist")),
                  QString::fromStdString("-DDST=" + dir.File("setup")),
                  "-DFILES=KorvanLodex|RESOURCE/font.rsp", "-P",
                  KL_TEST_SOURCE_DIR "/../CopySetup.cmake"});
  ASSERT_TRUE(assemble.waitForFinished(60000)) << "the assembly did not end";
  ASSERT_EQ(assemble.exitCode(), 0) << assemble.readAll().toStdString();
  std::map<std::string, std::string> medium;
  for (const auto& e : fs::recursive_directory_iterator(dir.File("setup")))
    medium[fs::relative(e.path(), dir.File("setup")).string()] =
        e.is_regular_file() ? ReadFileText(e.path()) : "folder";
  EXPECT_EQ(medium, (std::map<std::string, std::string>{{"KorvanLodex", "dist/KorvanLodex"},
                                                        {"Languages.cfg", "src/Languages.cfg"},
                                                        {"RESOURCE", "folder"},
                                                        {"RESOURCE/font.rsp", "dist/RESOURCE/font.rsp"},
                                                        {"xml", "folder"},
                                                        {"xml/Form.xml", "src/xml/Form.xml"}}));
}
