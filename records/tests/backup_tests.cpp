#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/FileIO.h"
#include "records/Backup.h"
#include "records/Database.h"
#include "testsupport/ChildEnd.h"
#include "testsupport/RenameHook.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/WriterAtWork.h"

extern char** environ;

using records::DatabaseBackup;

namespace {

TEST(BackupScheduleTest, NextBackupDateIsTheFirstDayOfTheNextPeriod) {
  struct Case {
    int kind;
    QDate date;
    QDate expected;
  } cases[] = {
      {0, QDate(2023, 12, 31), QDate(2024, 1, 1)}, {1, QDate(2024, 2, 15), QDate(2024, 4, 1)},
      {1, QDate(2024, 11, 10), QDate(2025, 1, 1)}, {1, QDate(2024, 1, 1), QDate(2024, 4, 1)},
      {2, QDate(2023, 6, 5), QDate(2024, 1, 1)},   {7, QDate(2024, 6, 20), QDate(2024, 6, 1)},
      {0, QDate(), QDate(1900, 1, 1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, records::NextBackupDate(c.kind, c.date))
        << c.kind << " " << c.date.toString().toStdString();
}

// A live database "Ruvelo.gdb" with one table, and the backup commands over it.
class BackupTest : public ::testing::Test {
 protected:
  BackupTest() : t("Ruvelo.gdb") {
    t.Exec("CREATE TABLE R (N INTEGER)");
    Insert(1);
  }

  void Insert(int n) { t.Exec("INSERT INTO R VALUES (" + std::to_string(n) + ")"); }

  std::string Numbers() {
    std::string s;
    for (const auto& row : t.Rows("SELECT N FROM R ORDER BY N")) s += row[0] + " ";
    return s;
  }

  DatabaseBackup Backup(std::optional<std::string> chosen = std::nullopt,
                        std::string database = {}, std::string folder = {}) {
    records::BackupHooks hooks;
    hooks.CloseDatabase = [this] {
      ++closes;
      t.db.Close();
    };
    hooks.ReopenDatabase = [this] {
      std::string error;
      if (failReopens > 0) {
        --failReopens;
        error = "the test refuses to open it";
      } else if (t.db.Reopen(&error)) {
        return;
      }
      throw std::runtime_error(error);
    };
    hooks.CheckDatabase = [](const std::string& path, std::string* error) {
      return records::CheckDatabaseFile(path, "SYSDBA", "masterkey", error);
    };
    hooks.ChooseBackupFile = [chosen, this](const std::string& filter, const std::string& folder) {
      dialog = filter + "|" + folder;
      return chosen;
    };
    hooks.HideRestoreNotice = [this] {
      if (noticeHidden) noticeHidden();
    };
    return DatabaseBackup(database.empty() ? t.path : database,
                          folder.empty() ? t.dir.Path() : folder, hooks);
  }

  TestDatabase t;
  MessageLog messages;
  int closes = 0;
  int failReopens = 0;  // so many reopens fail
  std::string dialog;
  // Called when the notice of a restore's undo copy goes: the copy is made, the database is
  // not yet replaced.
  std::function<void()> noticeHidden;
};

TEST_F(BackupTest, BackupsOfOneDayTakeTheNextFreeNameAndRestoreAndUndoRoundTrip) {
  DatabaseBackup backup = Backup();
  const QDate today(2024, 3, 5);
  QDate backUpDate(2024, 1, 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(backup.NBackUpClick(today, backUpDate));
  EXPECT_EQ(today, backUpDate);
  EXPECT_EQ((std::vector<std::string>{
                "Создана резервная копия базы данных - Archiv_2024_03_05.gbk",
                "Создана резервная копия базы данных - Archiv_2024_03_05_2.gbk",
                "Создана резервная копия базы данных - Archiv_2024_03_05_3.gbk"}),
            messages.texts);
  EXPECT_EQ("1 ", Numbers()) << "the connection is open again";

  Insert(2);
  DatabaseBackup restore = Backup(t.dir.File("Archiv_2024_03_05.gbk"));
  messages.texts.clear();
  restore.NRestoreClick();
  EXPECT_EQ("Резервные файлы (*.gbk)|*.gbk|Все файлы (*.*)|*.*|" + t.dir.Path(), dialog);
  EXPECT_EQ(std::vector<std::string>{"Восстановление из резервной копии завершено УСПЕШНО"},
            messages.texts);
  EXPECT_EQ("1 ", Numbers());
  EXPECT_TRUE(restore.UndoVisible());
  EXPECT_EQ(t.dir.File("Ruvelo.~gdb"), restore.UndoCopyPath());

  EXPECT_TRUE(restore.NUnBackUpClick());
  EXPECT_EQ("1 2 ", Numbers());
  EXPECT_TRUE(restore.UndoVisible()) << "the same undo copy can be put back again";

  // The undo copy itself chosen as the source: it is restored, then the new undo copy
  // holds the database it replaced.
  Insert(3);
  DatabaseBackup fromUndo = Backup(restore.UndoCopyPath());
  fromUndo.NRestoreClick();
  EXPECT_EQ("1 2 ", Numbers());
  EXPECT_TRUE(fromUndo.NUnBackUpClick());
  EXPECT_EQ("1 2 3 ", Numbers());

  ASSERT_TRUE(restore.NBackUpClick(today, backUpDate));
  EXPECT_FALSE(restore.UndoVisible()) << "a backup withdraws the undo";
  EXPECT_FALSE(restore.NUnBackUpClick());
}

TEST_F(BackupTest, RefusedRestoresLeaveTheLiveDatabaseAsItWas) {
  const std::string bad = "Восстановление из резервной копии завершено ПЛОХО, с кодом ошибки:";
  const std::string undo = t.dir.File("Ruvelo.~gdb");
  struct Case {
    const char* what;
    std::optional<std::string> chosen;
    bool undoBlocked;
    std::string message;
  } cases[] = {
      {"dialog cancelled", std::nullopt, false, ""},
      {"missing file", t.dir.File("none.gbk"), false, bad + " 2"},
      {"the live database itself", t.path, false,
       "Выбранный файл является текущей базой данных. Замена отменена."},
      {"no undo copy possible", t.dir.File("other.gbk"), true,
       "Не удалось сохранить копию текущей базы данных. Замена отменена."},
      {"random bytes", t.dir.File("random.gbk"), false,
       "Выбранный файл не является базой данных. Замена отменена."},
      {"empty file", t.dir.File("empty.gbk"), false,
       "Выбранный файл не является базой данных. Замена отменена."},
      {"the database with its end cut off", t.dir.File("cut.gbk"), false,
       "Выбранный файл не является базой данных. Замена отменена."},
  };
  std::string other;
  ASSERT_TRUE(platform::ReadFileBytes(t.path, other));
  ASSERT_TRUE(platform::WriteFileAtomic(t.dir.File("other.gbk"), other));
  std::string random(64 * 1024, '\0');
  std::mt19937 bytes(7);
  for (char& c : random) c = static_cast<char>(bytes());
  ASSERT_TRUE(platform::WriteFileAtomic(t.dir.File("random.gbk"), random));
  ASSERT_TRUE(platform::WriteFileAtomic(t.dir.File("empty.gbk"), ""));
  ASSERT_TRUE(platform::WriteFileAtomic(t.dir.File("cut.gbk"), other.substr(0, 1024)));
  Insert(2);
  for (const auto& c : cases) {
    std::filesystem::remove_all(undo);
    if (c.undoBlocked) std::filesystem::create_directory(undo);
    messages.texts.clear();
    DatabaseBackup restore = Backup(c.chosen);
    restore.NRestoreClick();
    ASSERT_EQ(c.message.empty() ? 0u : 1u, messages.texts.size()) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(c.message, messages.texts[0].substr(0, c.message.size())) << c.what;
    }
    EXPECT_FALSE(restore.UndoVisible()) << c.what;
    EXPECT_EQ("1 2 ", Numbers()) << c.what;
  }
  std::filesystem::remove_all(undo);
  for (const auto& entry : std::filesystem::directory_iterator(t.dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".restore"), std::string::npos)
        << "the copy a restore checks is removed";

  // A database on a server cannot be copied as a file.
  messages.texts.clear();
  DatabaseBackup remote = Backup(t.dir.File("other.gbk"), "dbhost:/srv/Ruvelo.gdb");
  QDate date;
  EXPECT_FALSE(remote.NBackUpClick(QDate(2024, 3, 5), date));
  remote.NRestoreClick();
  EXPECT_EQ((std::vector<std::string>{"Не удалось создать резервную копию базы данных",
                                      bad + " " + std::to_string(EOPNOTSUPP)}),
            messages.texts);
  EXPECT_FALSE(date.isValid());
  EXPECT_EQ("1 2 ", Numbers());
}

// The database's folder reached through a link that another user made (the program
// folder's "Db" replaced by another member of its group): neither a backup nor a restore
// writes into the folder it leads to, and the restore says why. Only root can make a link
// that is another user's.
TEST_F(BackupTest, NothingIsWrittenThroughAFolderLinkAnotherUserMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link that is another user's";
  std::string database;
  ASSERT_TRUE(platform::ReadFileBytes(t.path, database));
  ASSERT_TRUE(platform::WriteFileAtomic(t.dir.File("Archiv_2024_03_04.gbk"), database));
  TempDir other;
  const std::string link = other.File("Db");
  ASSERT_EQ(::symlink(t.dir.Path().c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 54501, 54501), 0);
  const auto standing = [this] {
    std::string entries;
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.Path()))
      entries += entry.path().filename().string() + " " +
                 std::to_string(std::filesystem::file_size(entry.path())) + "\n";
    return entries;
  };
  const std::string before = standing();
  DatabaseBackup backup =
      Backup(link + "/Archiv_2024_03_04.gbk", link + "/Ruvelo.gdb", link + "/");
  QDate date;
  EXPECT_FALSE(backup.NBackUpClick(QDate(2024, 3, 5), date));
  backup.NRestoreClick();
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0].find("Не удалось создать резервную копию базы данных\n"), 0u)
      << messages.texts[0];
  EXPECT_NE(messages.texts[0].find(platform::AnotherUsersLinkText()), std::string::npos)
      << messages.texts[0];
  EXPECT_EQ(messages.texts[1].find("Восстановление из резервной копии завершено ПЛОХО"), 0u)
      << messages.texts[1];
  EXPECT_NE(messages.texts[1].find(platform::AnotherUsersLinkText()), std::string::npos)
      << messages.texts[1];
  EXPECT_FALSE(backup.UndoVisible());
  EXPECT_EQ(standing(), before);
  EXPECT_EQ("1 ", Numbers());
}

// The database's folder, or a folder on its way, swapped for a link by another member of
// the group between the restore's undo copy and the replacement, with a file of the staged
// copy's name planted where the link leads: the checked copy takes the place of the
// database in the folder it was made in (moved aside), and the folder the link leads to
// keeps what it held.
TEST_F(BackupTest, AFolderSwappedForALinkDuringARestoreKeepsTheRestoreWhereItBegan) {
  namespace fs = std::filesystem;
  const fs::path dir = t.dir.Path();
  std::string chosen;
  ASSERT_TRUE(platform::ReadFileBytes(t.path, chosen));
  ASSERT_TRUE(platform::WriteFileAtomic((dir / "chosen.gbk").string(), chosen));
  for (const std::string swapped : {"grp/Db", "grp"}) {
    SCOPED_TRACE(swapped);
    fs::remove_all(dir / "grp");
    fs::remove_all(dir / "grp.old");
    fs::remove_all(dir / "home");
    fs::create_directories(dir / "grp" / "Db");
    fs::create_directories(dir / "home" / "Db");
    for (const char* own : {"Ruvelo.gdb", "Db/Ruvelo.gdb"})
      ASSERT_TRUE(platform::WriteFileAtomic((dir / "home" / own).string(), "the member's own"));
    const std::string database = (dir / "grp" / "Db" / "Ruvelo.gdb").string();
    ASSERT_TRUE(platform::WriteFileAtomic(database, "the operator's database"));
    std::string planted;
    noticeHidden = [&] {
      for (const auto& entry : fs::directory_iterator(dir / "grp" / "Db"))
        if (entry.path().filename().string().rfind("Ruvelo.gdb.tmp", 0) == 0)
          planted = entry.path().filename().string();
      fs::rename(dir / swapped, dir / (swapped + ".old"));
      fs::create_directory_symlink(dir / "home", dir / swapped);
      ASSERT_FALSE(planted.empty()) << "the staged copy is beside the database";
      ASSERT_TRUE(platform::WriteFileAtomic((dir / "grp" / "Db" / planted).string(), "planted"));
    };
    messages.texts.clear();
    DatabaseBackup restore = Backup((dir / "chosen.gbk").string(), database);
    restore.NRestoreClick();
    EXPECT_EQ(std::vector<std::string>{"Восстановление из резервной копии завершено УСПЕШНО"},
              messages.texts);
    const fs::path moved = dir / (swapped + ".old") / (swapped == "grp" ? "Db" : "");
    std::string text, error;
    EXPECT_TRUE(
        records::CheckDatabaseFile((moved / "Ruvelo.gdb").string(), "SYSDBA", "masterkey", &error))
        << "the database in the folder moved aside is the chosen one: " << error;
    EXPECT_TRUE(platform::ReadFileBytes((moved / "Ruvelo.~gdb").string(), text));
    EXPECT_EQ(text, "the operator's database");
    for (const char* own : {"Ruvelo.gdb", "Db/Ruvelo.gdb"}) {
      ASSERT_TRUE(platform::ReadFileBytes((dir / "home" / own).string(), text));
      EXPECT_EQ(text, "the member's own") << own;
    }
    EXPECT_TRUE(fs::exists(dir / "grp" / "Db" / planted)) << "nothing is taken from there either";
  }
}

TEST_F(BackupTest, ADatabaseThatDoesNotOpenAfterTheReplacementIsPutBack) {
  QDate date;
  ASSERT_TRUE(Backup().NBackUpClick(QDate(2024, 3, 5), date));
  Insert(2);
  DatabaseBackup restore = Backup(t.dir.File("Archiv_2024_03_05.gbk"));
  messages.texts.clear();
  failReopens = 1;
  restore.NRestoreClick();
  ASSERT_EQ(1u, messages.texts.size());
  const std::string bad = "Восстановление из резервной копии завершено ПЛОХО, с кодом ошибки: " +
                          std::to_string(EIO) + "\nthe test refuses to open it";
  EXPECT_EQ(bad, messages.texts[0].substr(0, bad.size()));
  EXPECT_EQ("1 2 ", Numbers());
  EXPECT_TRUE(restore.UndoVisible()) << "the undo copy is there";
  EXPECT_TRUE(restore.NUnBackUpClick());
  EXPECT_EQ("1 2 ", Numbers());
}

// A new database gets what the umask leaves of 0666 (the engine itself makes 0660). A
// copy of a database holds the records: whatever the umask and the database's mode, it is
// its owner's alone, and its folder's group's too where that group may write the folder
// (a group's installation, whose every member reads and writes it); closed to others.
TEST(DatabaseFileModes, NewDatabasesFollowTheUmaskAndCopiesAreTheInstallationsAlone) {
  TempDir dir;
  const std::string group = dir.File("group/");
  std::filesystem::create_directory(group);
  ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
  const mode_t previous = ::umask(022);
  const struct {
    mode_t umask, database;
  } cases[] = {{077, 0600}, {022, 0644}, {002, 0664}};
  for (const auto& c : cases) {
    ::umask(c.umask);
    const std::string database = dir.File("db" + std::to_string(c.umask) + ".gdb");
    std::string error;
    ASSERT_TRUE(records::CreateDatabaseFile(database, "SYSDBA", "masterkey", &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(database.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.database) << std::oct << c.umask;
    // A database open to all (made by an earlier build), or its owner's alone.
    for (const mode_t source : {0666, 0600}) {
      ASSERT_EQ(::chmod(database.c_str(), source), 0);
      for (const auto& [folder, mode] : {std::pair{dir.Path(), 0600u}, {group, 0660u}}) {
        const std::string copy = records::BackupFilePath(folder, QDate(2024, 3, 5));
        ASSERT_TRUE(records::CopyDatabaseFile(copy, database, &error)) << error;
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode)
            << folder << " umask " << std::oct << c.umask << " source " << source;
      }
    }
  }
  ::umask(previous);
}

TEST_F(BackupTest, CopyKeepsTheTargetUntilACompleteCopyExists) {
  const std::string target = t.dir.File("target.gbk");
  ASSERT_TRUE(platform::WriteFileAtomic(target, "old"));
  std::string error;
  EXPECT_FALSE(records::CopyDatabaseFile(target, t.dir.File("missing.gdb"), &error));
  EXPECT_FALSE(records::CopyDatabaseFile(target, target, &error));
  EXPECT_FALSE(records::CopyDatabaseFile("", target, &error));
  std::string text;
  ASSERT_TRUE(platform::ReadFileBytes(target, text));
  EXPECT_EQ("old", text);
  EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(t.dir.Path()),
                             std::filesystem::directory_iterator()))
      << "the database and the target, no temporary file";
}

// The copy of a backup, of a restore's undo copy and of an undo's put-back stays open and
// locked until it has its name: a start (the same user's or root's) whose sweep of what
// killed copies left runs in the moment the copy takes its name leaves it, and the command
// succeeds. Each command is met by such a start at each of its renames, after the same
// commands without it.
TEST_F(BackupTest, AStartAsACopyTakesItsNameLeavesIt) {
  std::vector<std::string> renamed;  // what took a name while a start came
  const auto startsMeet = [&](const std::function<void()>& command) {
    renamehook::Before = [&](const char* from, const char*) {
      renamed.push_back(from);
      Backup();  // the start's sweep
    };
    command();
    renamehook::Before = nullptr;
  };
  const QDate today(2024, 3, 5);
  QDate backUpDate;
  ASSERT_TRUE(Backup().NBackUpClick(today, backUpDate));
  messages.texts.clear();
  startsMeet([&] { EXPECT_TRUE(Backup().NBackUpClick(today, backUpDate)); });
  EXPECT_EQ(std::vector<std::string>{"Создана резервная копия базы данных - Archiv_2024_03_05_2.gbk"},
            messages.texts);

  Insert(2);
  messages.texts.clear();
  startsMeet([&] { Backup(t.dir.File("Archiv_2024_03_05.gbk")).NRestoreClick(); });
  EXPECT_EQ(std::vector<std::string>{"Восстановление из резервной копии завершено УСПЕШНО"},
            messages.texts);
  EXPECT_EQ("1 ", Numbers());

  Insert(3);
  DatabaseBackup restore = Backup(t.dir.File("Archiv_2024_03_05.gbk"));
  restore.NRestoreClick();
  ASSERT_EQ("1 ", Numbers());
  startsMeet([&] { EXPECT_TRUE(restore.NUnBackUpClick()); });
  EXPECT_EQ("1 3 ", Numbers());

  // The backup's copy, the undo copy, the checked copy that replaces the database, the
  // put-back.
  ASSERT_EQ(renamed.size(), 4u);
  EXPECT_EQ(renamed[0].rfind("Archiv_2024_03_05_2.gbk.tmp", 0), 0u) << renamed[0];
  EXPECT_EQ(renamed[1].rfind("Ruvelo.~gdb.tmp", 0), 0u) << renamed[1];
  EXPECT_EQ(renamed[3].rfind("Ruvelo.gdb.tmp", 0), 0u) << renamed[3];
  EXPECT_EQ(4, std::distance(std::filesystem::directory_iterator(t.dir.Path()),
                             std::filesystem::directory_iterator()))
      << "the database, its two backups and its undo copy, no temporary file";
}

// A copy that was killed left its temporary file: the next copy to that name removes it.
TEST_F(BackupTest, ACopyRemovesTheTemporaryAKilledCopyLeft) {
  const std::string target = t.dir.File("target.gbk");
  const std::string stale = target + ".tmpK1lled";
  ASSERT_TRUE(platform::WriteFileAtomic(stale, "half a copy"));
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
  ASSERT_TRUE(platform::WriteFileAtomic(t.dir.File("source.gdb"), "database"));
  std::string error;
  ASSERT_TRUE(records::CopyDatabaseFile(target, t.dir.File("source.gdb"), &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(stale));
}

// A backup killed on another day left its temporary file under a name no later backup
// takes: the next backup removes it, and no temporary of another file or of a copy at work.
TEST_F(BackupTest, ABackupRemovesWhatKilledBackupsOfOtherDaysLeft) {
  // All unchanged for an hour.
  const struct {
    const char* name;
    bool held;  // by a backup at work
    bool removed;
  } temporaries[] = {
      {"Archiv_2024_03_04.gbk.tmpK1lled", false, true},
      {"Archiv_2024_02_28_3.gbk.tmpK2lled", false, true},
      {"Archiv_2024_03_04_2.gbk.tmpAtWork", true, false},
      {"Other.gdb.restoreK1lled", false, false},
      {"Other.gbk.tmpK1lled", false, false},
  };
  std::vector<std::unique_ptr<WriterAtWork>> atWork;
  for (const auto& f : temporaries) {
    const std::string path = t.dir.File(f.name);
    ASSERT_TRUE(platform::WriteFileAtomic(path, "half a copy"));
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    if (f.held) {
      atWork.push_back(std::make_unique<WriterAtWork>(path));
      ASSERT_TRUE(atWork.back()->Holds());
    }
  }
  DatabaseBackup backup = Backup();
  QDate last;
  ASSERT_TRUE(backup.NBackUpClick(QDate(2024, 3, 5), last));
  for (const auto& f : temporaries)
    EXPECT_EQ(std::filesystem::exists(t.dir.File(f.name)), !f.removed) << f.name;
}

// ------------------------------------------------------- a restore or undo killed

const char kKilledDatabase[] = "KL_KILLED_RESTORE_DATABASE";
const char kKilledChosen[] = "KL_KILLED_RESTORE_CHOSEN";
const char kKilledMoment[] = "KL_KILLED_RESTORE_MOMENT";
const char kPausedMark[] = "paused";

// The moments a restore of the child process, or its undo, ends at by kill -9: in the middle
// of the copy of the chosen file, the check of that copy, the undo copy, just before the
// checked copy takes the database's place, in the middle of putting the database back
// after the replacement did not open, in the middle of the undo; or paused just before the
// replacement, until the test's mark is gone.
enum Moment { kChosenCopy, kCheck, kUndoCopy, kReplacement, kPutBack, kUndo, kPaused };

// From now on a write beyond the first 64 KiB of a file kills the process as kill -9 does:
// a copy of a database (a megabyte at least) ends in its middle.
void KillAtTheNextCopy() {
  struct sigaction action {};
  action.sa_handler = [](int) { ::raise(SIGKILL); };
  ::sigaction(SIGXFSZ, &action, nullptr);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = 64 << 10;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The child process: the restore of the chosen file over the database, as the main window
// runs it, and for kUndo its undo, killed at its moment.
TEST(KilledRestore, DISABLED_Child) {
  const char* database = std::getenv(kKilledDatabase);
  const char* chosen = std::getenv(kKilledChosen);
  const char* at = std::getenv(kKilledMoment);
  ASSERT_TRUE(database && chosen && at);
  const Moment moment = static_cast<Moment>(std::atoi(at));
  const std::string folder = std::filesystem::path(database).parent_path().string() + "/";
  records::DatabaseConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(database, "SYSDBA", "masterkey", &error)) << error;
  MessageLog messages;
  int closes = 0;
  records::BackupHooks hooks;
  hooks.ChooseBackupFile = [&](const std::string&, const std::string&) {
    if (moment == kChosenCopy) {
      db.Close();
      KillAtTheNextCopy();
    }
    return std::optional<std::string>(chosen);
  };
  hooks.CheckDatabase = [&](const std::string& path, std::string* why) {
    const bool opens = records::CheckDatabaseFile(path, "SYSDBA", "masterkey", why);
    if (moment == kCheck) ::raise(SIGKILL);
    return opens;
  };
  hooks.CloseDatabase = [&] {
    db.Close();
    ++closes;
    // The restore closes the database once before its undo copy; then once more before
    // putting the database back, or the undo before its copy.
    if ((moment == kUndoCopy && closes == 1) ||
        ((moment == kPutBack || moment == kUndo) && closes == 2))
      KillAtTheNextCopy();
  };
  hooks.ReopenDatabase = [&] {
    if (moment == kPutBack && closes == 1)
      throw std::runtime_error("the replacement does not open");
    std::string why;
    if (!db.Reopen(&why)) throw std::runtime_error(why);
  };
  hooks.HideRestoreNotice = [&] {
    if (moment == kReplacement) ::raise(SIGKILL);
    if (moment != kPaused) return;
    const std::string mark = folder + kPausedMark;
    ASSERT_TRUE(platform::WriteFileAtomic(mark, ""));
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (platform::FileExists(mark) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  DatabaseBackup backup(database, folder, hooks);
  backup.NRestoreClick();
  if (moment == kUndo) backup.NUnBackUpClick();
  EXPECT_EQ(moment, kPaused) << "not killed";
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Восстановление из резервной копии завершено УСПЕШНО"});
}

// Starts the child of that moment.
pid_t StartKilledRestore(const std::string& database, const std::string& chosen, Moment moment) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("GTEST_OUTPUT=", 0) != 0) env.emplace_back(*e);
  env.push_back(std::string(kKilledDatabase) + "=" + database);
  env.push_back(std::string(kKilledChosen) + "=" + chosen);
  env.push_back(std::string(kKilledMoment) + "=" + std::to_string(moment));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=KilledRestore.DISABLED_Child";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return child;
}

std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A restore or its undo killed at any of its copies leaves copies of a database's size
// beside it: the next start removes them, and nothing else; the database opens, as it was
// before the restore or after it, and the undo copy stays once it was made, however soon
// after the kill that start comes. The next start of another process (of the same user)
// while a restore is at work removes none of its files.
TEST(KilledRestore, TheNextStartRemovesWhatAKilledRestoreOrUndoLeft) {
  const struct {
    Moment moment;
    const char* what;
    const char* numbers;  // of the database afterwards
    bool undoCopy;        // "Ruvelo.~gdb" is there afterwards
  } cases[] = {
      {kChosenCopy, "the copy of the chosen file", "1 2 ", false},
      {kCheck, "the check of that copy", "1 2 ", false},
      {kUndoCopy, "the undo copy", "1 2 ", false},
      {kReplacement, "just before the replacement", "1 2 ", true},
      {kPutBack, "putting the database back", "1 ", true},
      {kUndo, "the undo", "1 ", true},
      {kPaused, "a restore at work", "1 ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase t("Ruvelo.gdb");
    t.Exec("CREATE TABLE R (N INTEGER)");
    t.Exec("INSERT INTO R VALUES (1)");
    t.db.Close();
    const std::string chosen = t.dir.File("Archiv_2024_03_05.gbk");
    ASSERT_TRUE(records::CopyDatabaseFile(chosen, t.path));
    std::string error;
    ASSERT_TRUE(t.db.Reopen(&error)) << error;
    t.Exec("INSERT INTO R VALUES (2)");
    t.db.Close();
    // What is not the restore's: another database's temporary, a writer's at work, a file
    // of another name, a link of a temporary's name and the file it leads to; and what is
    // the restore's of an earlier build.
    TempDir elsewhere;
    const std::string target = elsewhere.File("Ruvelo.~gdb");
    const std::set<std::string> others = {"Other.gdb.tmpK1lled", "Ruvelo.gdb.tmpAtWork",
                                          "Ruvelo.gdb.notes", "Ruvelo.~gdb.tmpL1nk3d"};
    const std::set<std::string> earlier = {"Ruvelo.gdb.restoreK1lled",
                                           "Ruvelo.gdb.restoreK1lled.tmpK2lled"};
    for (const char* name : {"Other.gdb.tmpK1lled", "Ruvelo.gdb.tmpAtWork",
                                    "Ruvelo.gdb.notes", "Ruvelo.gdb.restoreK1lled",
                                    "Ruvelo.gdb.restoreK1lled.tmpK2lled"})
      ASSERT_TRUE(platform::WriteFileAtomic(t.dir.File(name), "half a copy"));
    // The earlier ones are held until the kill, as by writers that end then: the child's
    // own start, however late a loaded machine runs it, leaves them for the start after.
    std::vector<std::unique_ptr<WriterAtWork>> untilTheKill;
    for (const std::string& name : earlier) {
      untilTheKill.push_back(std::make_unique<WriterAtWork>(t.dir.File(name)));
      ASSERT_TRUE(untilTheKill.back()->Holds());
    }
    ASSERT_TRUE(platform::WriteFileAtomic(target, "the user's own file"));
    ASSERT_EQ(::symlink(target.c_str(), t.dir.File("Ruvelo.~gdb.tmpL1nk3d").c_str()), 0);
    const WriterAtWork atWork(t.dir.File("Ruvelo.gdb.tmpAtWork"));
    ASSERT_TRUE(atWork.Holds());

    const pid_t child = StartKilledRestore(t.path, chosen, c.moment);
    ASSERT_GT(child, 0);
    int status = 0;
    if (c.moment == kPaused) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!platform::FileExists(t.dir.File(kPausedMark)) &&
             ::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(platform::FileExists(t.dir.File(kPausedMark))) << "the restore did not pause";
    } else {
      ASSERT_TRUE(WaitForChild(child, &status));
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    // The start comes at once, whatever the age of what is left.
    untilTheKill.clear();
    const std::set<std::string> left = FolderNames(t.dir.Path());
    std::set<std::string> kept = others;
    kept.insert({"Ruvelo.gdb", "Archiv_2024_03_05.gbk"});
    if (c.undoCopy) kept.insert("Ruvelo.~gdb");
    std::set<std::string> expected = kept;
    if (c.moment == kPaused) {
      // All of the restore's stays: its checked copy too.
      for (const std::string& name : left)
        if (!earlier.count(name)) expected.insert(name);
      EXPECT_GT(expected.size(), kept.size() + 1) << "the restore at work has no copy of its own";
    } else {
      EXPECT_GT(left.size(), kept.size() + earlier.size()) << "the kill left nothing";
    }
    { DatabaseBackup start(t.path, t.dir.Path(), {}); }
    if (c.moment == kPaused) {
      EXPECT_EQ(FolderNames(t.dir.Path()), expected);
      ::unlink(t.dir.File(kPausedMark).c_str());
      ASSERT_TRUE(WaitForChild(child, &status));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      expected = kept;
    }
    EXPECT_EQ(FolderNames(t.dir.Path()), expected);
    EXPECT_TRUE(platform::FileExists(target));
    ASSERT_TRUE(t.db.Reopen(&error)) << error;
    std::string numbers;
    for (const auto& row : t.Rows("SELECT N FROM R ORDER BY N")) numbers += row[0] + " ";
    EXPECT_EQ(numbers, c.numbers);
  }
}

TEST_F(BackupTest, ScheduleRunsTheBackupsThatAreDue) {
  const QDate today(2024, 3, 5);
  struct Case {
    const char* what;
    int period;
    int begin;
    QDate last;
    int backups;
  } cases[] = {
      {"period of 7 days, last 8 days ago", 7, -1, today.addDays(-8), 1},
      {"period of 7 days, last 3 days ago", 7, -1, today.addDays(-3), 0},
      {"never backed up, monthly", 0, 0, QDate(), 1},
      {"monthly, last in the previous month", 0, 0, QDate(2024, 2, 28), 1},
      {"monthly, last this month", 0, 0, QDate(2024, 3, 1), 0},
      {"both due: the first backup satisfies the second rule", 7, 1, QDate(2023, 1, 1), 1},
  };
  for (const auto& c : cases) {
    DatabaseBackup backup = Backup();
    QDate last = c.last;
    EXPECT_EQ(c.backups, backup.RunBackupSchedule(today, c.period, c.begin, last)) << c.what;
    EXPECT_EQ(c.backups ? today : c.last, last) << c.what;
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.Path()))
      if (entry.path().extension() == ".gbk") std::filesystem::remove(entry.path());
  }
}

// A whole backup of the day beside the database is the day's backup, whatever date the
// schedule was told (a start whose date could not be kept, a start killed before it kept
// it): the schedule makes none and takes the day as the last backup's. Whole is a file of
// its own under a backup name of the day holding whole database pages; a link, a copy at
// work under its temporary name, an empty or cut file, another day's backup is not.
TEST_F(BackupTest, AWholeBackupOfTheDayFoundBesideTheDatabaseIsTheDaysBackup) {
  const QDate today(2024, 3, 5);
  std::string database;
  ASSERT_TRUE(platform::ReadFileBytes(t.path, database));
  ASSERT_EQ(database.size() % records::kSmallestDatabasePage, 0u);
  TempDir elsewhere;
  const std::string linked = elsewhere.File("Archiv_2024_03_05.gbk");
  ASSERT_TRUE(platform::WriteFileAtomic(linked, database));
  const struct {
    const char* what;
    const char* name;
    std::string content;  // "" with `link`: a link to a whole copy elsewhere
    bool link;
    bool counts;
  } cases[] = {
      {"a whole copy", "Archiv_2024_03_05.gbk", database, false, true},
      {"a whole copy under a later name of the day", "Archiv_2024_03_05_3.gbk", database, false,
       true},
      {"whole pages of another size", "Archiv_2024_03_05_2.gbk", std::string(4096 * 3, 'p'), false,
       true},
      {"a link to a whole copy", "Archiv_2024_03_05.gbk", "", true, false},
      {"a copy at work", "Archiv_2024_03_05.gbk.tmpAtWork", database, false, false},
      {"an empty file", "Archiv_2024_03_05.gbk", "", false, false},
      {"a cut copy", "Archiv_2024_03_05.gbk", database.substr(0, database.size() - 100), false,
       false},
      {"yesterday's backup", "Archiv_2024_03_04.gbk", database, false, false},
      {"another name", "Archiv_2024_03_05_old.gbk", database, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = t.dir.File(c.name);
    if (c.link)
      ASSERT_EQ(::symlink(linked.c_str(), path.c_str()), 0);
    else
      ASSERT_TRUE(platform::WriteFileAtomic(path, c.content));
    DatabaseBackup backup = Backup();
    QDate last;  // never backed up: monthly, due
    EXPECT_EQ(backup.RunBackupSchedule(today, 0, 0, last), c.counts ? 0 : 1);
    EXPECT_EQ(last, today);
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.Path()))
      if (entry.path().filename().string().rfind("Archiv_", 0) == 0)
        std::filesystem::remove(entry.path());
  }
}

}  // namespace
