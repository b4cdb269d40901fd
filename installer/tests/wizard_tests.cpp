// The install wizard, offscreen, on a small install medium of its own: a payload folder,
// an empty database and a setup file with one record kind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QProcess>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "config/CfgFile.h"
#include "config/OperatorsConfig.h"
#include "config/TemplatesConfig.h"
#include "gui/InstanceLock.h"
#include "gui/ShutdownSignals.h"
#include "installer/Mainform.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Backup.h"
#include "records/Database.h"
#include "testsupport/AsAnAccount.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/HostileFiles.h"
#include "testsupport/QtApp.h"
#include "testsupport/RunningProgram.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

using namespace installer;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kSetup = {
    "[Interface]", "\"Width\"=dword:00000280", "",
    "[Tables]", "\"TablesCount\"=\"1\"",
    "[Tables\\Table1]", "\"TableName\"=\"REPTH\"", "\"TableTitle\"=\"Отчеты\"",
    "\"KodType\"=\"20997\"", "\"FieldsCount\"=\"2\"",
    "[Tables\\Table1\\Field1]", "\"FieldName\"=\"NUMBER\"", "\"TypeField\"=\"65\"",
    "[Tables\\Table1\\Field2]", "\"FieldName\"=\"DATA\"", "\"TypeField\"=\"11\""};

// The install medium and the folders the wizard installs into, with the lock of the main
// program in a runtime folder of the test's own.
class Medium {
 public:
  Medium() {
    fs::create_directories(dir.File("setup/KorvanLodex/xml"));
    fs::create_directories(dir.File("setup/Db"));
    WriteFileText(dir.File("setup/KorvanLodex/KorvanLodex"), "program 2");
    WriteFileText(dir.File("setup/KorvanLodex/xml/Form.xml"), "<form/>");
    fs::create_directories(dir.File("setup/KorvanLodex/udev"));
    WriteFileText(dir.File("setup/KorvanLodex/udev/60-test.rules"), "SUBSYSTEM==\"usb\"\n");
    WriteFileText(dir.File("setup/SetLodex.cfg"), CrLf(kSetup));
    std::string error;
    EXPECT_TRUE(records::CreateDatabaseFile(dir.File("setup/Db/Ruvelo.gdb"), "SYSDBA",
                                            "tulipgate", &error))
        << error;
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    gui::RouteMessagesToPrompts();
  }
  InstallPlace Place() const { return {dir.File("inst/"), dir.File("apps/"), ""}; }
  std::string Source() const { return dir.File("setup"); }
  std::string Installed(const std::string& name) const { return dir.File("inst/" + name); }
  // The release becomes the built program, without a database of its own; its folder.
  std::string UseBuiltProgram() {
    const std::string release = dir.File("setup/KorvanLodex/");
    fs::remove_all(release);
    fs::create_directory(release);
    CopyProgramFolder(release);
    fs::remove_all(release + "Db");
    return release;
  }

  TempDir dir;
};

std::vector<std::string> MemoLines(QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  for (const QString& l : memo->toPlainText().split('\n')) lines.push_back(l.toStdString());
  return lines;
}

bool Holds(QPlainTextEdit* memo, const std::string& line) {
  const auto lines = MemoLines(memo);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// After the installation step: only "Выход" can be pressed.
void ExpectOnlyExit(const TFormMain& form, int step = 3) {
  EXPECT_EQ(form.CurrentStep(), step);
  EXPECT_FALSE(form.ButtonNext->isEnabled());
  EXPECT_FALSE(form.ButtonBack->isEnabled());
  EXPECT_TRUE(form.ButtonExit->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// An account a test runs wizard_child as (when it runs as root; otherwise as itself): its
// user and group, a group it is a member of besides (none: 0), its umask and a folder of
// its own for its home and runtime files.
struct Account {
  uid_t uid;
  gid_t gid;
  gid_t member = 0;
  mode_t umask = 022;
  std::string home;
};

// Two members of one group (umask 002), each with a home of his own, and the medium's
// folder the group may write (02775), where their installation is made. As root the two
// members are accounts of their own; otherwise both are the test's user.
void MakeGroupOfTwo(Medium& medium, Account& first, Account& second) {
  const bool root = ::geteuid() == 0;
  const gid_t group = root ? 54500 : ::getegid();
  first = {root ? 54501u : ::geteuid(), root ? 54501u : ::getegid(), group, 002,
           medium.dir.File("home1/")};
  second = {root ? 54502u : ::geteuid(), root ? 54502u : ::getegid(), group, 002,
            medium.dir.File("home2/")};
  for (const Account* a : {&first, &second}) {
    fs::create_directories(a->home);
    ASSERT_EQ(::chown(a->home.c_str(), a->uid, a->gid), 0);
    ASSERT_EQ(::chmod(a->home.c_str(), 0700), 0);
  }
  ASSERT_EQ(::chown(medium.dir.Path().c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(::chmod(medium.dir.Path().c_str(), 02775), 0);
}

// In a forked child: becomes the account (as root; otherwise stays the test's user) with its
// umask, its home as its home and runtime folder; ends the child with 90 when it cannot.
void BecomeAccount(const Account& account) {
  if (::geteuid() == 0) {
    const gid_t groups[] = {account.member ? account.member : account.gid};
    if (::setgroups(1, groups) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
      ::_exit(90);
  }
  ::umask(account.umask);
  ::unsetenv("FIREBIRD_LOCK");
  ::setenv("HOME", account.home.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", account.home.c_str(), 1);
}

// wizard_child with the arguments, as the account: its exit status and what it wrote on
// standard error; -1 when it did not end within a minute (then it is killed).
std::pair<int, std::string> RunChildAs(const Account& account,
                                       const std::vector<std::string>& arguments) {
  const std::string child = std::string(KL_TEST_BINARY_DIR) + "/wizard_child";
  int out[2];
  if (::pipe(out) != 0) return {-1, "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 2);
    ::close(out[0]);
    BecomeAccount(account);
    std::vector<char*> argv{const_cast<char*>(child.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(child.c_str(), argv.data());
    ::_exit(91);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return {-1, "no process"};
  }
  // Its standard error is read until the process closes it by ending.
  std::string text;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{out[0], POLLIN, 0};
    if (::poll(&readable, 1, 200) <= 0) continue;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ended = true;
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return {-1, text + "\nwizard_child " + arguments[0] + " did not end within a minute"};
  }
  int status = 0;
  if (!WaitForChild(pid, &status) || !WIFEXITED(status)) return {-1, text};
  return {WEXITSTATUS(status), text};
}

// The installed program of the folder started by the account under its umask, as the
// operator starts it (offscreen, its home its runtime folder), until `done` holds, a minute
// at most; then a signal ends it (at a box too). Why that failed, or "".
std::string RunProgramAs(const Account& account, const std::string& folder,
                         const std::function<bool()>& done) {
  const std::string program = folder + "KorvanLodex";
  const pid_t pid = ::fork();
  if (pid == 0) {
    BecomeAccount(account);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(91);
  }
  if (pid < 0) return "no process";
  const bool came = formstest::WaitFor(
                        [&] {
                          siginfo_t ended{};
                          return done() ||
                                 (::waitid(P_PID, static_cast<id_t>(pid), &ended,
                                           WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                  ended.si_pid == pid);
                        },
                        60000) &&
                    done();
  ::kill(pid, SIGTERM);
  int status = 0;
  if (!WaitForChild(pid, &status, std::chrono::seconds(60)))
    return "the program did not end within a minute of a signal";
  if (!came) return "the program ended or ran a minute without it (status " + std::to_string(status) + ")";
  return "";
}

// The wizard run by the account on the install place with the desktop entry folder
// `apps`: its memo, or why there is none.
std::string InstallAs(const Account& account, const Medium& medium, const std::string& apps) {
  const std::string memo = account.home + "memo.txt";
  const auto [status, errors] = RunChildAs(
      account, {"install", medium.Place().installFolder, apps, medium.Source(), memo});
  if (status != 0)
    return "the wizard's process failed: " + std::to_string(status) + " " + errors;
  std::string text;
  platform::ReadFileBytes(memo, text);
  fs::remove(memo);
  return text;
}

// The upgrade's steps ("Далее", no backup, "Далее") as the account "nobody" meets them:
// the medium and the installation become its own and wizard_child runs them under it.
// The wizard's memo.
std::string UpgradeAsNobody(const Medium& medium) {
  for (const auto& e : fs::recursive_directory_iterator(medium.dir.Path()))
    if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) return "chown failed";
  if (::chown(medium.dir.Path().c_str(), kNobody, kNobody) != 0) return "chown failed";
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return InstallAs({kNobody, kNobody, 0, mask, medium.dir.Path()}, medium,
                   medium.Place().applicationsFolder);
}

void Install(const Medium& medium) {
  TFormMain form(medium.Place(), medium.Source());
  form.ButtonNextClick();
  if (form.CurrentStep() == 1) {
    form.CheckBoxBackUp->setChecked(false);
    form.ButtonNextClick();
  }
  ASSERT_TRUE(Holds(form.Memo, "Установка завершена.")) << form.Memo->toPlainText().toStdString();
}

// Stores a record of that number into the database file of the installation.
void StoreRecord(const Medium& medium, const std::string& database, int number) {
  records::DatabaseConnection db;
  ASSERT_TRUE(db.Open(medium.Installed(database), "SYSDBA", "tulipgate"));
  ASSERT_TRUE(QSqlQuery(db.Db()).exec("INSERT INTO REPTH (NUMBER) VALUES (" +
                                       QString::number(number) + ")"));
  db.Close();
}

// The wizard shown, "Далее" clicked on its welcome: the notice of an old database.
void ShowTheNotice(TFormMain& form) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, formstest::kExpectMs))
      << "the wizard did not show";
  QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
  ASSERT_EQ(form.CurrentStep(), 1);
}

}  // namespace

TEST(Wizard, WithoutAnOldDatabaseTheWelcomeLeadsStraightToTheInstallation) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  TFormMain form(medium.Place(), medium.Source());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, formstest::kExpectMs))
      << "the wizard did not show";
  EXPECT_EQ(MemoLines(form.Memo),
            std::vector<std::string>(
                {"", "Сейчас будет произведена установка и настройка программы KorvanLodex.", ""}));
  EXPECT_FALSE(form.ButtonBack->isEnabled());
  // The hint under the memo while the gauge moves: no button leads on then.
  std::vector<std::string> hints;
  QObject::connect(form.CGauge, &QProgressBar::valueChanged,
                   [&] { hints.push_back(form.MemoText->toPlainText().toStdString()); });
  QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
  ASSERT_FALSE(hints.empty());
  for (const std::string& hint : hints) EXPECT_EQ(hint, "");
  // A user's installation tells why the device rule is not installed.
  EXPECT_EQ(MemoLines(form.Memo),
            std::vector<std::string>(
                {"", "Установка завершена.", "",
                 "Правило устройств для приборов USB не установлено: его устанавливает "
                 "установка от имени root или администратор (" +
                     medium.Installed("udev/*.rules") + " в /etc/udev/rules.d/)."}));
  ExpectOnlyExit(form);
  EXPECT_EQ(form.Progress().position, form.Progress().maximum);
  EXPECT_EQ(form.CGauge->value(), form.CGauge->maximum());
  EXPECT_EQ(ReadFileText(medium.Installed("KorvanLodex")), "program 2");
  EXPECT_EQ(ReadFileText(medium.Installed("xml/Form.xml")), "<form/>");
  EXPECT_EQ(ReadFileText(medium.Installed("UnLodex.dat")), "");
  EXPECT_TRUE(platform::FileExists(medium.Installed("Db/Ruvelo.gdb")));
  EXPECT_TRUE(platform::FileExists(medium.dir.File("apps/KorvanLodex.desktop")));
  CfgLines forms;
  CfgLoadSection(medium.Installed("Forms.cfg"), "Forms\\Table1", &forms);
  EXPECT_EQ(CfgGetString(&forms, "TypeOfRecord"), "0x5205");
  TTemplateList templates;
  LoadTemplatesConfig(medium.Installed("Templ.cfg"), templates);
  ASSERT_EQ(templates.size(), 2u);
  EXPECT_EQ(templates[0].Name, "ORIGIN");
  EXPECT_EQ(templates[1].Name, "STANDART");
  EXPECT_TRUE(prompts->boxes.empty());
}

TEST(Wizard, AnOldDatabaseIsBackedUpUnderFreeNamesAndNeverOverwritten) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Install(medium);
  StoreRecord(medium, "Db/Ruvelo.gdb", 7);
  TFormMain form(medium.Place(), medium.Source());
  form.ButtonNextClick();
  EXPECT_EQ(form.CurrentStep(), 1);
  EXPECT_TRUE(Holds(form.Memo, "Обнаружена база данных установленная ранее."));
  EXPECT_FALSE(form.PanelBackUp->isHidden());
  const std::string prefix = medium.Installed("Db/Archiv_") +
                             QDate::currentDate().toString("yyyy_MM_dd").toStdString();
  // Back and on again: every visit of the step makes a copy of its own under the next free
  // name, the database changed since the last one or not.
  const struct {
    std::string name;
    int recordBefore;  // stored before the backup (0: none)
  } backups[] = {{prefix + ".gbk", 0}, {prefix + "_2.gbk", 0}, {prefix + "_3.gbk", 8},
                 {prefix + "_4.gbk", 9}};
  for (const auto& [name, record] : backups) {
    if (record) StoreRecord(medium, "Db/Ruvelo.gdb", record);
    if (form.CurrentStep() == 2) form.ButtonBackClick();
    form.ButtonNextClick();
    EXPECT_EQ(form.CurrentStep(), 2);
    EXPECT_EQ(MemoLines(form.Memo),
              std::vector<std::string>({"Резервное копирование базы данных",
                                        "успешно завершено !!!", "",
                                        "При желании старую базу можно восстановить из файла -",
                                        "\"" + name + "\""}));
    EXPECT_TRUE(platform::FileExists(name));
    EXPECT_FALSE(form.ButtonNext->isHidden());
    EXPECT_EQ(form.ButtonExit->text().toStdString(), "&Выход");
  }
  form.ButtonNextClick();
  ASSERT_TRUE(Holds(form.Memo, "Установка завершена.")) << form.Memo->toPlainText().toStdString();
  // The gauge counted the database folder it did not copy.
  EXPECT_EQ(form.Progress().position, form.Progress().maximum);
  EXPECT_EQ(form.CGauge->value(), form.CGauge->maximum());
  EXPECT_FALSE(fs::exists(prefix + "_5.gbk"));
  records::DatabaseConnection db;
  ASSERT_TRUE(db.Open(medium.Installed("Db/Ruvelo.gdb"), "SYSDBA", "tulipgate"));
  QSqlQuery rows(db.Db());
  ASSERT_TRUE(rows.exec("SELECT COUNT(*) FROM REPTH"));
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.value(0).toInt(), 3);
}

// The backup step takes the database "Database.cfg" names: one of another name is the
// file copied. One on a server is not this computer's to copy: the notice says who backs
// it up and offers no box, and "Далее" goes on to the installation with no backup step
// and no copy (the unused local file is not copied in its place). The buttons are pressed
// on the shown window.
TEST(Wizard, TheBackupIsOfTheDatabaseTheInstallationUses) {
  const struct {
    const char* label;
    const char* path;
  } cases[] = {{"another name", "Db/Main.gdb"}, {"a server", "dbhost:/srv/kl/Ruvelo.gdb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    formstest::ScopedPrompts prompts;
    Medium medium;
    Install(medium);
    const bool server = records::IsServerDatabasePath(c.path);
    if (!server) {
      fs::copy_file(medium.Installed("Db/Ruvelo.gdb"), medium.Installed(c.path));
      StoreRecord(medium, c.path, 7);
    }
    WriteFileText(medium.Installed("Database.cfg"),
                  std::string("[Database]\r\n\"Path\"=\"") + c.path + "\"\r\n");
    TFormMain form(medium.Place(), medium.Source());
    ASSERT_NO_FATAL_FAILURE(ShowTheNotice(form));
    const std::vector<std::string> notice = {"Обнаружена база данных установленная ранее.",
                                             "Рекомендуется перед установкой программы провести",
                                             "резервное копирование текущей базы данных.", ""};
    const std::string copy = medium.Installed("Db/Archiv_") +
                             QDate::currentDate().toString("yyyy_MM_dd").toStdString() + ".gbk";
    if (server) {
      std::vector<std::string> lines = notice;
      lines.push_back("Резервную копию базы данных на сервере делает администратор сервера:");
      lines.push_back(std::string("\"") + c.path + "\"");
      EXPECT_EQ(MemoLines(form.Memo), lines);
      EXPECT_FALSE(form.CheckBoxBackUp->isVisible()) << "a box that offers no copy";
      QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
      EXPECT_EQ(form.CurrentStep(), 3) << "a backup step for a database on a server";
      EXPECT_FALSE(Holds(form.Memo, records::kBackupServerOnly));
      EXPECT_FALSE(fs::exists(copy));
      continue;
    }
    EXPECT_TRUE(Holds(form.Memo, "Укажите надо или нет создавать резервную копию базы."));
    EXPECT_TRUE(form.CheckBoxBackUp->isVisible());
    EXPECT_TRUE(form.CheckBoxBackUp->isChecked());
    QTest::mouseClick(form.CheckBoxBackUp, Qt::LeftButton);
    EXPECT_EQ(form.CheckBoxBackUp->isChecked(), false);
    QTest::mouseClick(form.CheckBoxBackUp, Qt::LeftButton);
    QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(form.CurrentStep(), 2);
    EXPECT_TRUE(Holds(form.Memo, "успешно завершено !!!"));
    EXPECT_TRUE(Holds(form.Memo, "\"" + copy + "\""));
    EXPECT_EQ(ReadFileText(copy), ReadFileText(medium.Installed(c.path)));
    EXPECT_TRUE(form.ButtonNext->isEnabled());
  }
}

// A backup that meets a full disk (here a limit of the file size the test sets while the
// step runs) says why in the wizard's words, in its memo and in a box, and leaves no copy.
TEST(Wizard, ABackupOnAFullDiskSaysWhy) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Install(medium);
  StoreRecord(medium, "Db/Ruvelo.gdb", 7);
  TFormMain form(medium.Place(), medium.Source());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, formstest::kExpectMs))
      << "the wizard did not show";
  QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
  ASSERT_EQ(form.CurrentStep(), 1);
  {
    const FileSizeLimit full(4096);  // far below the size of a database
    ASSERT_TRUE(full.Set());
    QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
  }
  ASSERT_EQ(form.CurrentStep(), 2);
  const std::string copy = medium.Installed("Db/Archiv_") +
                           QDate::currentDate().toString("yyyy_MM_dd").toStdString() + ".gbk";
  const std::string why = "Не удалось записать файл " + copy + ": ";
  const std::vector<std::string> lines = MemoLines(form.Memo);
  ASSERT_EQ(lines.size(), 4u) << form.Memo->toPlainText().toStdString();
  EXPECT_EQ(lines[1], "завершено с сообщением об ошибке времени ожидания ???");
  EXPECT_EQ(lines[3].rfind(why, 0), 0u) << lines[3];
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_EQ(prompts->boxes[0].text, lines[3]);
  EXPECT_FALSE(fs::exists(copy));
}

TEST(Wizard, AnUntickedBackupGoesFromTheNoticeToTheInstallation) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Install(medium);
  TFormMain form(medium.Place(), medium.Source());
  form.ButtonNextClick();
  form.CheckBoxBackUp->setChecked(false);
  form.ButtonNextClick();
  EXPECT_EQ(form.CurrentStep(), 3);
  EXPECT_TRUE(Holds(form.Memo, "Установка завершена."));
  EXPECT_FALSE(fs::exists(medium.Installed("Db/Archiv_") +
                          QDate::currentDate().toString("yyyy_MM_dd").toStdString() + ".gbk"));
}

TEST(Wizard, ABackupIsRefusedWhileTheMainProgramRuns) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Install(medium);
  QLockFile running(gui::InstanceLockPath(gui::InstanceFolder()));
  ASSERT_TRUE(running.tryLock(0));
  TFormMain form(medium.Place(), medium.Source());
  form.ButtonNextClick();
  form.ButtonNextClick();
  EXPECT_EQ(form.CurrentStep(), 2);
  EXPECT_TRUE(Holds(form.Memo, "завершено с сообщением об ошибке времени ожидания ???"));
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_NE(prompts->boxes[0].text.find("KorvanLodex"), std::string::npos);
  EXPECT_TRUE(form.ButtonNext->isEnabled());
}

// Every entry below a folder: its mode and, for a file, its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string value = std::to_string(st.st_mode) + ":";
    if (e.is_regular_file()) value += ReadFileText(e.path());
    entries[fs::relative(e.path(), folder).string()] = value;
  }
  return entries;
}

// A failing installation ends with the reason and only "Выход"; the installation before
// it, its database included, stays as it was to the byte, with nothing left beside it:
// a file that cannot be copied, a value of the setup file that does not convert, an
// upgrade the database refuses after a first change, KorvanLodex running, a FIFO in the
// place of the installation's lock file (not waited on: without the lock the wizard cannot
// tell whether the program runs).
TEST(Wizard, AFailedInstallationLeavesThePreviousOneAsItWas) {
  std::vector<std::string> failingUpgrade = kSetup;
  failingUpgrade[4] = "\"TablesCount\"=\"2\"";
  failingUpgrade[9] = "\"FieldsCount\"=\"3\"";
  // The lock of the main program held by this test, a program of another folder.
  const std::string ownProgram =
      "Программа KorvanLodex запущена вами из другой папки: " +
      fs::read_symlink("/proc/self/exe").parent_path().string() + " (процесс " +
      std::to_string(::getpid()) + "). Закройте ее и повторите установку.";
  for (const char* line : {"[Tables\\Table1\\Field3]", "\"FieldName\"=\"PLACE\"",
                           "\"TypeField\"=\"65\"", "[Tables\\Table2]",
                           "\"TableName\"=\"BAD-NAME\"", "\"KodType\"=\"20998\"",
                           "\"FieldsCount\"=\"0\""})
    failingUpgrade.push_back(line);
  std::vector<std::string> badHex = kSetup;
  badHex.push_back("\"Mask\"=hex:0a,zz");
  const struct {
    const char* label;
    bool brokenFile;  // a source file that cannot be read
    std::vector<std::string> setup;
    bool running;  // KorvanLodex holds its lock
    const char* reason;
    const char* detail;  // in the lines after the reason
    const char* database = "Db/Ruvelo.gdb";  // "Path" of "Database.cfg"
    bool fifoLock = false;  // the reason names the lock file in place of "%s"
    bool templLink = false;  // "Templ.cfg" is a link into a missing folder
  } cases[] = {
      {"unreadable file", true, kSetup, false, "Не удалось скопировать необходимые файлы.",
       "Не могу скопировать файл "},
      {"bad hex", false, badHex, false, "Не удалось прописать новое ПО в системе",
       "\"Mask\"=hex:0a,zz"},
      {"failing upgrade", false, failingUpgrade, false, "Не удалось прописать новое ПО в системе",
       "BAD-NAME"},
      {"failing upgrade of a database of another name", false, failingUpgrade, false,
       "Не удалось прописать новое ПО в системе", "BAD-NAME", "Db/Main.gdb"},
      {"program running", false, kSetup, true, ownProgram.c_str(), nullptr},
      {"a FIFO as the lock file", false, kSetup, false,
       "Не удалось заблокировать файл %s (это не обычный файл): без него нельзя проверить, что "
       "программа KorvanLodex не запущена.",
       nullptr, "Db/Ruvelo.gdb", true},
      {"a Templ.cfg that cannot be written", false, kSetup, false,
       "Не удалось прописать новое ПО в системе",
       "Templ.cfg: No such file or directory", "Db/Ruvelo.gdb", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    formstest::ScopedPrompts prompts;
    Medium medium;
    Install(medium);
    if (!fs::exists(medium.Installed(c.database))) {
      fs::copy_file(medium.Installed("Db/Ruvelo.gdb"), medium.Installed(c.database));
      WriteFileText(medium.Installed("Database.cfg"),
                    std::string("[Database]\r\n\"Path\"=\"") + c.database + "\"\r\n");
    }
    StoreRecord(medium, c.database, 7);
    // The next release.
    WriteFileText(medium.dir.File("setup/KorvanLodex/KorvanLodex"), "program 3");
    if (c.brokenFile)
      fs::create_symlink(medium.dir.File("gone"), medium.dir.File("setup/KorvanLodex/Broken.so"));
    WriteFileText(medium.dir.File("setup/SetLodex.cfg"), CrLf(c.setup));
    QLockFile running(gui::InstanceLockPath(gui::InstanceFolder()));
    if (c.running) {
      ASSERT_TRUE(running.tryLock(0));
    }
    std::string reason = c.reason;
    if (c.fifoLock) {
      const std::string lockFile = gui::InstallationLockPath(medium.Installed(""));
      fs::remove(lockFile);
      ASSERT_EQ(0, ::mkfifo(lockFile.c_str(), 0666));
      reason.replace(reason.find("%s"), 2, lockFile);
    }
    if (c.templLink) {
      fs::remove(medium.Installed("Templ.cfg"));
      fs::create_symlink(medium.dir.File("gone/Templ.cfg"), medium.Installed("Templ.cfg"));
    }
    const auto before = Snapshot(medium.dir.File(""));
    {
      TFormMain form(medium.Place(), medium.Source());
      form.ButtonNextClick();
      form.CheckBoxBackUp->setChecked(false);
      form.ButtonNextClick();
      const auto lines = MemoLines(form.Memo);
      ASSERT_GE(lines.size(), 5u);
      EXPECT_EQ(lines[0], "ОШИБКА !!!");
      EXPECT_EQ(lines[2], reason);
      EXPECT_EQ(lines[lines.size() - 2], "Установка прекращена.");
      if (c.detail) {
        EXPECT_NE(form.Memo->toPlainText().toStdString().find(c.detail), std::string::npos)
            << form.Memo->toPlainText().toStdString();
        EXPECT_EQ(lines[3], "") << "the reason runs on into what explains it";
      }
      // The boxes of the failed work are errors.
      for (const auto& box : prompts->boxes)
        EXPECT_EQ(box.icon, gui::BoxIcon::Error) << box.text;
      ExpectOnlyExit(form);
    }
    EXPECT_EQ(Snapshot(medium.dir.File("")), before);
  }
}

// A "Database.cfg" of the installation that cannot be read names no database, and its
// defaults name one the workstation does not use: the wizard refuses on the page after the
// welcome, as KorvanLodex refuses it at its start, naming the file and why, with only
// "Выход" left; no database is backed up, checked or upgraded, and the medium and the
// installation stay as they were to the byte. "Далее" is clicked on the shown window as long
// as it can be.
TEST(Wizard, ADatabaseCfgThatCannotBeReadIsRefusedAndNoDatabaseIsTouched) {
  const struct {
    const char* label;
    const char* why;  // in the line after the file's name; nullptr: the system's words
    std::function<void(const std::string& file)> make;
  } cases[] = {
      {"a write cut short", "файл пуст",
       [](const std::string& file) { WriteFileText(file, "\r\n  \r\n"); }},
      {"no configuration text", "не является текстом настроек",
       [](const std::string& file) {
         static const char kBytes[] = "[Database]\r\n\"Path\"=\"\0\x01\x02\"\r\n";
         WriteFileText(file, std::string(kBytes, sizeof kBytes - 1));
       }},
      {"a folder", nullptr, [](const std::string& file) { fs::create_directory(file); }},
      {"a link to nothing", nullptr,
       [](const std::string& file) { fs::create_symlink(file + ".gone", file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    formstest::ScopedPrompts prompts;
    Medium medium;
    Install(medium);
    StoreRecord(medium, "Db/Ruvelo.gdb", 7);
    const std::string settings = medium.Installed("Database.cfg");
    c.make(settings);
    // The next release.
    WriteFileText(medium.dir.File("setup/KorvanLodex/KorvanLodex"), "program 3");
    const auto before = Snapshot(medium.dir.File(""));
    {
      TFormMain form(medium.Place(), medium.Source());
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, formstest::kExpectMs));
      for (int click = 0; click < 3 && form.ButtonNext->isEnabled(); ++click)
        QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
      const auto lines = MemoLines(form.Memo);
      ASSERT_GE(lines.size(), 6u) << form.Memo->toPlainText().toStdString();
      EXPECT_EQ(lines[0], "ОШИБКА !!!");
      EXPECT_EQ(lines[2], "Не удалось прочитать файл " + settings);
      // The reason follows, set off by an empty line.
      EXPECT_TRUE(lines[3].empty());
      EXPECT_FALSE(lines[4].empty());
      if (c.why) {
        EXPECT_NE(lines[4].find(c.why), std::string::npos) << lines[4];
      }
      EXPECT_EQ(lines[lines.size() - 2], "Установка прекращена.");
      ExpectOnlyExit(form, 1);
      QTest::mouseClick(form.ButtonExit, Qt::LeftButton);
      EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(Snapshot(medium.dir.File("")), before);
  }
}

// An upgrade replaces the release as a whole and keeps what is the operator's: where the
// database is, the languages, files of the operator's own, also in a read-only folder of
// the old installation, and whatever stands where the operator's settings are.
TEST(Wizard, AnUpgradeReplacesTheReleaseWholeAndKeepsTheOperatorsFiles) {
  const struct {
    const char* label;
    bool readOnlyFolder;   // "xml/" of the installation read-only (as root: run as nobody)
    bool ownFileInFolder;  // an operator's file in "xml/"
    bool settingsFolder;   // a folder stands where the operator's "Languages.cfg" is
  } cases[] = {
      {"upgrade", false, false, false},
      {"read-only folder", true, false, false},
      {"operator's file in a read-only folder", true, true, false},
      {"a folder where the operator's language settings are", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    formstest::ScopedPrompts prompts;
    Medium medium;
    WriteFileText(medium.dir.File("setup/KorvanLodex/Database.cfg"), "[Database]\r\n");
    WriteFileText(medium.dir.File("setup/KorvanLodex/Languages.cfg"), "[Languages]\r\n");
    WriteFileText(medium.dir.File("setup/KorvanLodex/Trelvo.so"), "viewer 2");
    Install(medium);
    WriteFileText(medium.Installed("Database.cfg"), "\"Path\"=\"server:/db/Ruvelo.gdb\"");
    if (c.settingsFolder) {
      fs::remove(medium.Installed("Languages.cfg"));
      fs::create_directory(medium.Installed("Languages.cfg"));
      WriteFileText(medium.Installed("Languages.cfg/Language"), "\"Language\"=\"2\"");
    } else {
      WriteFileText(medium.Installed("Languages.cfg"), "\"Language\"=\"2\"");
    }
    WriteFileText(medium.Installed("Own.txt"), "own");
    if (c.ownFileInFolder) WriteFileText(medium.Installed("xml/Own.xml"), "<own/>");
    if (c.readOnlyFolder)
      fs::permissions(medium.Installed("xml"), fs::perms::owner_read | fs::perms::owner_exec);
    // The next release.
    for (const char* file : {"KorvanLodex", "Trelvo.so", "xml/Form.xml", "Database.cfg"})
      WriteFileText(medium.dir.File("setup/KorvanLodex/") + file, "release 3");
    const auto installed = [&] {
      std::map<std::string, std::string> files;
      for (const auto& e : fs::recursive_directory_iterator(medium.Installed("")))
        if (e.is_regular_file() && e.path().filename() != "Ruvelo.gdb")
          files[fs::relative(e.path(), medium.Installed("")).string()] = ReadFileText(e.path());
      return files;
    };
    const std::map<std::string, std::string> before = installed();
    if (c.readOnlyFolder && ::geteuid() == 0) {
      // File modes do not bind root: the upgrade runs as an ordinary account.
      const std::string memo = UpgradeAsNobody(medium);
      EXPECT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
    } else {
      TFormMain form(medium.Place(), medium.Source());
      form.ButtonNextClick();
      form.CheckBoxBackUp->setChecked(false);
      form.ButtonNextClick();
      EXPECT_TRUE(Holds(form.Memo, "Установка завершена."))
          << form.Memo->toPlainText().toStdString();
    }
    const std::map<std::string, std::string> after = installed();
    for (const char* file : {"KorvanLodex", "Trelvo.so", "xml/Form.xml"})
      EXPECT_EQ(after.at(file), "release 3") << file;
    EXPECT_EQ(after.at("Database.cfg"), "\"Path\"=\"server:/db/Ruvelo.gdb\"");
    EXPECT_EQ(after.at(c.settingsFolder ? "Languages.cfg/Language" : "Languages.cfg"),
              "\"Language\"=\"2\"");
    EXPECT_EQ(after.at("Own.txt"), "own");
    if (c.ownFileInFolder) {
      EXPECT_EQ(after.at("xml/Own.xml"), "<own/>");
    }
    EXPECT_EQ(after.at("Interface.cfg"), before.at("Interface.cfg"));
    EXPECT_TRUE(platform::FileExists(medium.Installed("Db/Ruvelo.gdb")));
    EXPECT_FALSE(fs::exists(medium.dir.File(".inst.old")));
    EXPECT_FALSE(fs::exists(medium.dir.File(".inst.setup")));
    fs::permissions(medium.Installed("xml"), fs::perms::owner_all, fs::perm_options::add);
  }
}

// SIGTERM, SIGINT and SIGHUP close the wizard, also on its last page, after the database
// engine has attached the installed database (and put handlers of its own on them).
TEST(Wizard, ASignalClosesTheWizardOnItsLastPage) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  gui::BlockShutdownSignals();  // as main() does before any thread starts: here this thread alone
  {
    TFormMain form(medium.Place(), medium.Source());
    gui::ShutdownSignals closeOnSignal([&form](int) { form.close(); });
    ASSERT_TRUE(closeOnSignal.Installed());
    form.show();
    form.ButtonNextClick();
    ASSERT_TRUE(Holds(form.Memo, "Установка завершена."));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      form.show();
      ASSERT_EQ(pthread_kill(pthread_self(), signal), 0);
      EXPECT_TRUE(formstest::WaitFor([&] { return !form.isVisible(); }, formstest::kExpectMs))
          << "the wizard stayed on the screen after signal " << signal;
    }
  }
  // Nothing is left pending when the mask is put back.
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
  const timespec now{0, 0};
  while (sigtimedwait(&set, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// An exception inside a step (here from the message box of a refused backup) ends the
// step like a failure: the reason and only "Выход", the normal cursor back.
TEST(Wizard, AnExceptionInAStepEndsItWithTheReasonAndExit) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Install(medium);
  struct ThrowingPrompts : formstest::FakePrompts {
    void ShowBox(gui::BoxIcon, const std::string&, const std::string&) override {
      throw std::runtime_error("box failed");
    }
  };
  std::unique_ptr<gui::Prompts> previous = gui::SetPrompts(std::make_unique<ThrowingPrompts>());
  QLockFile running(gui::InstanceLockPath(gui::InstanceFolder()));
  ASSERT_TRUE(running.tryLock(0));
  {
    TFormMain form(medium.Place(), medium.Source());
    form.ButtonNextClick();
    form.ButtonNextClick();
    EXPECT_EQ(MemoLines(form.Memo),
              std::vector<std::string>({"ОШИБКА !!!", "", "box failed", "Установка прекращена.",
                                        "За помощью обратитесь в фирму-разработчик."}));
    ExpectOnlyExit(form, 2);
    EXPECT_FALSE(form.ButtonNext->isHidden());
  }
  gui::SetPrompts(std::move(previous));
}

// Return presses the button that has the focus, on every page; the last page shows its
// notes on the device rules whole, without scrolling.
TEST(Wizard, ReturnPressesTheFocusedButtonAndTheLastPageNeedsNoScrolling) {
  const struct {
    const char* label;
    bool rulesFolder;  // as root: the rules are installed, udevadm is not found
  } cases[] = {{"user", false}, {"root", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    formstest::ScopedPrompts prompts;
    Medium medium;
    InstallPlace place = medium.Place();
    if (c.rulesFolder) place.udevRulesFolder = medium.dir.File("a folder of rules with a long name/");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", medium.dir.File("nobin").c_str(), 1);
    TFormMain form(place, medium.Source());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, formstest::kExpectMs))
        << "the wizard did not show";
    ASSERT_TRUE(formstest::Activate(form)) << "the wizard did not become the active window";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(Holds(form.Memo, "Установка завершена.")) << form.Memo->toPlainText().toStdString();
    EXPECT_GE(MemoLines(form.Memo).size(), c.rulesFolder ? 5u : 4u);  // with the notes
    QApplication::processEvents();
    EXPECT_EQ(form.Memo->verticalScrollBar()->maximum(), 0) << form.Memo->toPlainText().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), form.ButtonExit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
  }
}

// SetLodex with an install folder it refuses shows why; a signal ends it while it does.
TEST(Wizard, SetLodexEndsOnASignalWhileItsErrorIsShown) {
  TempDir dir;
  QProcess setup;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.Path()));
  setup.setProcessEnvironment(env);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    setup.start(KL_SETUP_DIR "/SetLodex", {"--prefix", "relative"});
    ASSERT_TRUE(setup.waitForStarted(formstest::kExpectMs)) << "SetLodex did not start";
    // Once the signals are blocked (as they are for the whole run) the program is past its
    // first lines; it reads them from then on.
    const std::string status = "/proc/" + std::to_string(setup.processId()) + "/status";
    const auto blocked = [&] {
      const std::string text = ReadFileText(status);
      const std::size_t at = text.find("SigBlk:");
      return at != std::string::npos &&
             (std::stoull(text.substr(at + 7), nullptr, 16) & (1ull << (SIGTERM - 1)));
    };
    ASSERT_TRUE(formstest::WaitFor(blocked, formstest::kExpectMs))
        << "SetLodex did not block the signals";
    ::kill(static_cast<pid_t>(setup.processId()), signal);
    const bool ended = setup.waitForFinished(formstest::kExpectMs);
    EXPECT_TRUE(ended) << "SetLodex did not end on signal " << signal;
    if (!ended) {
      setup.kill();
      setup.waitForFinished();
    }
  }
}

namespace {

// KorvanLodex of another account on the installation: a process of its own (as "nobody"
// when the test runs as root) that takes the installation's lock as the program does at
// start and holds it until the test writes to `release`.
pid_t RunAsAnotherAccount(const std::string& programFolder, int ready[2], int release[2]) {
  return StartAsAnAccount([&] {
    const gui::InstallationLock lock(programFolder, gui::InstallationLock::Mode::Shared);
    const char taken = lock.Taken() ? 1 : 0;
    if (::write(ready[1], &taken, 1) != 1) return 91;
    char byte = 0;
    return ::read(release[0], &byte, 1) < 0 ? 92 : 0;
  });
}

}  // namespace

// A shared installation (a folder of a group) whose program another account runs is not
// replaced: the installer refuses as it does for its own user's program, and nothing
// changes. Once that program has ended, its lock file blocks nothing.
TEST(Wizard, AnInstallationAnotherAccountRunsIsNotReplaced) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Install(medium);
  fs::permissions(medium.dir.File(""), fs::perms(0777), fs::perm_options::replace);
  fs::permissions(medium.Installed(""), fs::perms(02777), fs::perm_options::replace);
  const std::string lockFile = gui::InstallationLockPath(medium.Installed(""));
  ASSERT_TRUE(fs::exists(lockFile));
  fs::permissions(lockFile, fs::perms(0666), fs::perm_options::replace);
  WriteFileText(medium.dir.File("setup/KorvanLodex/KorvanLodex"), "program 3");
  int ready[2], release[2];
  ASSERT_EQ(0, ::pipe(ready));
  ASSERT_EQ(0, ::pipe(release));
  const pid_t program = RunAsAnotherAccount(medium.Installed(""), ready, release);
  ASSERT_GT(program, 0);
  char taken = 0;
  ASSERT_EQ(1, ::read(ready[0], &taken, 1));
  EXPECT_EQ(1, taken) << "the other account could not take the lock";
  const auto before = Snapshot(medium.dir.File("inst"));
  {
    TFormMain form(medium.Place(), medium.Source());
    form.ButtonNextClick();
    form.CheckBoxBackUp->setChecked(false);
    form.ButtonNextClick();
    const auto lines = MemoLines(form.Memo);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "Программа KorvanLodex запущена из этой папки. Закройте ее и повторите установку.");
  }
  // Nothing changes but the mode of the lock file, which an earlier build left open to
  // others: the installer gives it the installation's, on a file the program holds open.
  auto unchanged = before;
  std::string& lock = unchanged[fs::relative(lockFile, medium.dir.File("inst")).string()];
  lock = std::to_string(S_IFREG | platform::DataFileMode(medium.Installed(""))) +
         lock.substr(lock.find(':'));
  EXPECT_EQ(Snapshot(medium.dir.File("inst")), unchanged);
  ASSERT_EQ(1, ::write(release[1], "x", 1));
  int status = 0;
  ASSERT_TRUE(WaitForChild(program, &status)) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);

  TFormMain form(medium.Place(), medium.Source());
  form.ButtonNextClick();
  form.CheckBoxBackUp->setChecked(false);
  form.ButtonNextClick();
  EXPECT_TRUE(Holds(form.Memo, "Установка завершена.")) << form.Memo->toPlainText().toStdString();
  EXPECT_EQ("program 3", ReadFileText(medium.Installed("KorvanLodex")));
}

// A program folder shared by a group (02775; its members' umask 002), installed by one
// member: the program of each member stores into its database, and each member upgrades
// it in turn, after the other's program has left its private dumps there and saved the
// operator list, and the other member's settings of the database lie there open to others
// (as an earlier build left them). The files the wizard writes become the upgrading
// member's, with their mode and group, the database included; the operator list stays the
// group's, the settings become the group's alone, and both members' programs go on storing
// and saving operators. As root the two members are
// accounts of their own; otherwise both are the test's user.
TEST(Wizard, AGroupInstallationIsRunAndUpgradedByEachMember) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Account first, second;
  ASSERT_NO_FATAL_FAILURE(MakeGroupOfTwo(medium, first, second));
  const gid_t group = first.member;
  const std::string database = medium.Installed("Db/Ruvelo.gdb");
  int number = 0;
  const auto store = [&](const Account& account, const char* who) {
    const auto [status, errors] = RunChildAs(account, {"store", database, std::to_string(++number)});
    EXPECT_EQ(status, 0) << who << " could not store into the database: " << errors;
  };
  // The operator list saved by the member's program, and what it then holds.
  const std::string operators = medium.Installed("Operators.cfg");
  const auto saveOperators = [&](const Account& account, const std::string& name) {
    const auto [status, errors] = RunChildAs(account, {"operators", medium.Installed(""), name});
    EXPECT_EQ(status, 0) << name << ": the operator list was not saved " << errors;
  };
  const auto savedOperator = [&] {
    TOperatorList list;
    LoadOperatorsConfig(operators, list);
    return list.size() == 1 ? OperatorNameText(list[0]) : std::string("no one operator");
  };

  ASSERT_NE(InstallAs(first, medium, first.home + "apps/").find("Установка завершена."),
            std::string::npos);
  store(first, "the installing member");
  store(second, "the other member");

  const struct {
    const char* label;
    const Account& upgrader;
    const Account& other;
  } upgrades[] = {{"upgraded by the other member", second, first},
                  {"upgraded again by the installing member", first, second}};
  int release = 3;
  for (const auto& u : upgrades) {
    SCOPED_TRACE(u.label);
    // What the other member's program of an older build leaves in the folder: its dumps,
    // for it alone.
    const char* dumps[] = {"Answer_DLL.tst", "KL_Cmd_Buffer.tst", "KL_Data_Buffer.tst"};
    for (const char* dump : dumps) {
      WriteFileText(medium.Installed(dump), "record bytes");
      ASSERT_EQ(::chown(medium.Installed(dump).c_str(), u.other.uid, group), 0);
      ASSERT_EQ(::chmod(medium.Installed(dump).c_str(), 0600), 0);
    }
    const std::string saver = "operator of " + std::to_string(u.other.uid);
    saveOperators(u.other, saver);
    const std::string settings = medium.Installed("Database.cfg");
    const std::string settingsText = "[Database]\r\n\"User\"=\"SYSDBA\"\r\n";
    fs::remove(settings);
    WriteFileText(settings, settingsText);
    ASSERT_EQ(::chown(settings.c_str(), u.other.uid, group), 0);
    ASSERT_EQ(::chmod(settings.c_str(), 0664), 0);
    const std::string program = "program " + std::to_string(release++);
    WriteFileText(medium.dir.File("setup/KorvanLodex/KorvanLodex"), program);
    const std::string memo = InstallAs(u.upgrader, medium, u.upgrader.home + "apps/");
    EXPECT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
    EXPECT_EQ(ReadFileText(medium.Installed("KorvanLodex")), program);
    for (const char* dump : dumps) EXPECT_FALSE(fs::exists(medium.Installed(dump))) << dump;
    for (const char* written : {"Interface.cfg", "Tables.cfg", "Forms.cfg", "Templ.cfg",
                                "UnLodex.dat", "Db/Ruvelo.gdb"}) {
      struct stat st {};
      ASSERT_EQ(::stat(medium.Installed(written).c_str(), &st), 0) << written;
      EXPECT_EQ(st.st_uid, u.upgrader.uid) << written;
      EXPECT_EQ(st.st_gid, group) << written;
      EXPECT_EQ(st.st_mode & 0660, 0660u) << written << " " << std::oct << st.st_mode;
    }
    // The operator list the other member saved, for the group alone.
    EXPECT_EQ(savedOperator(), saver);
    struct stat list {};
    ASSERT_EQ(::stat(operators.c_str(), &list), 0);
    EXPECT_EQ(list.st_gid, group);
    EXPECT_EQ(list.st_mode & 0777, 0660u) << std::oct << list.st_mode;
    struct stat kept {};
    ASSERT_EQ(::lstat(settings.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_gid, group);
    EXPECT_EQ(kept.st_mode & 0777, 0660u) << std::oct << kept.st_mode;
    EXPECT_EQ(ReadFileText(settings), settingsText);
    store(u.upgrader, "the upgrading member");
    store(u.other, "the other member");
    saveOperators(u.upgrader, "operator of the upgrader");
    EXPECT_EQ(savedOperator(), "operator of the upgrader");
  }
  records::DatabaseConnection db;
  ASSERT_TRUE(db.Open(database, "SYSDBA", "tulipgate"));
  QSqlQuery rows(db.Db());
  ASSERT_TRUE(rows.exec("SELECT COUNT(*) FROM REPTH"));
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.value(0).toInt(), number);
}

// A member's start of the installed program makes the day's backup under that member's
// umask (077 here): in a group's installation it is the group's to read and write (0660,
// the installation's group), so the other member's upgrade, which carries it into the new
// installation, takes the installation's place; in a private installation it is its
// owner's alone (0600) under a umask that would give the group more (002). As root the
// members are accounts of their own; otherwise both are the test's user.
TEST(Wizard, TheDaysBackupOfAMembersStartIsTheGroupsWhateverItsUmask) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "a group's installation" : "a private installation");
    formstest::ScopedPrompts prompts;
    Medium medium;
    // The release is the built program, whose monthly backup, never made, is due.
    const std::string release = medium.UseBuiltProgram();
    ASSERT_TRUE(CfgWriteLines(release + "Interface.cfg",
                              {"[Interface]", "\"PeriodBackUp\"=\"0\"", "\"PeriodBackUpBegin\"=\"0\"", ""},
                              0666));
    Account first, second;
    ASSERT_NO_FATAL_FAILURE(MakeGroupOfTwo(medium, first, second));
    if (!shared) {
      ASSERT_EQ(::chown(medium.dir.Path().c_str(), first.uid, first.gid), 0);
      ASSERT_EQ(::chmod(medium.dir.Path().c_str(), 0755), 0);
      first.umask = 022;
    }
    Account starter = first;
    starter.umask = shared ? 077 : 002;
    const Account& upgrader = shared ? second : first;
    ASSERT_NE(InstallAs(first, medium, first.home + "apps/").find("Установка завершена."),
              std::string::npos);

    const std::string backup = medium.Installed(
        "Db/Archiv_" + QDate::currentDate().toString("yyyy_MM_dd").toStdString() + ".gbk");
    EXPECT_EQ(RunProgramAs(starter, medium.Installed(""),
                           [&] { return platform::FileExists(backup); }),
              "");
    WriteFileText(medium.dir.File("setup/KorvanLodex/release.txt"), "the upgrade");
    const std::string memo = InstallAs(upgrader, medium, upgrader.home + "apps/");
    EXPECT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
    EXPECT_EQ(ReadFileText(medium.Installed("release.txt")), "the upgrade");
    struct stat st {};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, starter.uid);
    EXPECT_EQ(st.st_mode & 07777, shared ? 0660u : 0600u) << std::oct << st.st_mode;
    if (shared) {
      EXPECT_EQ(st.st_gid, first.member);
    }
  }
}

// True when the ordinary account of PassesAsAnAccount may open none of the files.
bool NoneOpensAsAnAccount(const std::vector<std::string>& files) {
  return PassesAsAnAccount([&] {
    for (const std::string& file : files) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0 || errno != EACCES) return false;
    }
    return true;
  });
}

// What the account does in a process of its own (as BecomeAccount makes it), told by its
// result: true when `body` is.
bool DoneAs(const Account& account, const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    BecomeAccount(account);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && WaitForChild(pid, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A group's installation (made in the group's folder, 02775) installed by one member and
// upgraded by the other under the umask of the row, the built program its release: the
// other member runs the installed program after each, and the upgrade takes over the list
// of files to import that one member left closed to the group (0600). Every folder of the
// installation passes its group on and is the group's; every file is the group's to use as
// its owner may (the program and its libraries to run); the files the programs write and
// lock are the group's to read and write and closed to a user outside the group, who can
// neither open nor lock the lock file. As root the members and the outsider ("nobody") are
// accounts of their own; otherwise both members are the test's user.
TEST(Wizard, EveryFileOfAGroupsInstallationIsTheGroupsWhateverTheMembersUmask) {
  const bool root = ::geteuid() == 0;
  for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE("umask 0" + std::to_string(mask >> 3) + std::to_string(mask & 7));
    formstest::ScopedPrompts prompts;
    Medium medium;
    const std::string release = medium.UseBuiltProgram();
    Account first, second;
    ASSERT_NO_FATAL_FAILURE(MakeGroupOfTwo(medium, first, second));
    first.umask = second.umask = mask;
    const gid_t group = first.member;
    const std::string folder = medium.Installed("");
    const std::string lockFile = gui::InstallationLockPath(folder);
    const auto runs = [&](const Account& account) {
      return RunProgramAs(account, folder, [&] {
        for (const auto& holder : gui::InstallationLockHolders(folder))
          if (holder.kind == gui::InstallationLockHolder::Kind::Program) return true;
        return false;
      });
    };
    // The files of the installation's users: those its programs write, and its lock file.
    const auto usersFile = [&](const fs::path& path) {
      const fs::path relative = path.lexically_relative(folder);
      if (*relative.begin() == "Db" || relative == "KorvanLodex.lock") return true;
      for (const char* name : platform::kInstallationFiles)
        if (relative == name) return true;
      return false;
    };
    const auto checkTree = [&] {
      std::vector<std::string> usersFiles;
      for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
        EXPECT_EQ(st.st_gid, group) << e.path();
        const mode_t mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode)) {
          EXPECT_EQ(mode & 02070, 02070u) << e.path() << " " << std::oct << mode;
        } else if (usersFile(e.path())) {
          EXPECT_EQ(mode, 0660u) << e.path() << " " << std::oct << mode;
          usersFiles.push_back(e.path().string());
        } else {
          EXPECT_EQ((mode & 070) >> 3, (mode & 0700) >> 6) << e.path() << " " << std::oct << mode;
        }
      }
      EXPECT_NE(std::find(usersFiles.begin(), usersFiles.end(), lockFile), usersFiles.end());
      if (root) {
        EXPECT_TRUE(NoneOpensAsAnAccount(usersFiles))
            << "the outsider opened a file of the installation's users";
      }
    };
    const std::string installed = InstallAs(first, medium, first.home + "apps/");
    ASSERT_NE(installed.find("Установка завершена."), std::string::npos) << installed;
    EXPECT_EQ(runs(second), "") << "the other member could not run the installed program";
    ASSERT_NO_FATAL_FAILURE(checkTree());

    // The list one member left closed to the others, as a hand or an older build does.
    const std::string list = medium.Installed("SaveList.lst");
    const std::string listed = medium.dir.File("records/1000") + "\r\n";
    EXPECT_TRUE(DoneAs(first, [&] {
      ::umask(077);
      return platform::WriteFileAtomic(list, listed, 0600);
    }));
    WriteFileText(medium.dir.File("setup/KorvanLodex/release.txt"), "the upgrade");
    const std::string memo = InstallAs(second, medium, second.home + "apps/");
    EXPECT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
    EXPECT_EQ(ReadFileText(medium.Installed("release.txt")), "the upgrade");
    EXPECT_EQ(ReadFileText(list), listed);
    // The list's owner starts the program, which gives it the installation's mode.
    EXPECT_EQ(runs(first), "") << "the installing member could not run the upgraded program";
    EXPECT_EQ(runs(second), "") << "the upgrading member could not run the upgraded program";
    ASSERT_NO_FATAL_FAILURE(checkTree());
    EXPECT_TRUE(DoneAs(second, [&] {
      std::string bytes;
      return platform::ReadFileBytes(list, bytes) &&
             platform::WriteFileAtomic(list, bytes, 0660, nullptr, platform::ForeignOwner::Take);
    })) << "the other member could not rewrite the list";
  }
}

// The records of an installation made under umask 022 are for its users alone: a user
// outside its group can neither read nor lock its database, read any file of its database
// folder, its operator list or the settings that hold the database's password (shipped
// readable to all, and left so by an earlier build before the upgrade), nor take the
// installation's lock, whether the installation is one member's own or its group's (a
// folder the group may write, made ready for it), once installed and once upgraded over
// records and operators. As root the member and the outsider ("nobody") are accounts of
// their own; otherwise the modes tell it.
TEST(Wizard, AUserOutsideAnInstallationCanNeitherReadNorLockItsRecords) {
  const bool root = ::geteuid() == 0;
  const gid_t group = root ? 54500 : ::getegid();
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "a group's installation" : "a private installation");
    formstest::ScopedPrompts prompts;
    Medium medium;
    const std::string shipped = medium.dir.File("setup/KorvanLodex/Database.cfg");
    WriteFileText(shipped, "[Database]\r\n\"Path\"=\"Db/Ruvelo.gdb\"\r\n");
    ASSERT_EQ(::chmod(shipped.c_str(), 0644), 0);
    const Account member{root ? 54501u : ::geteuid(), root ? 54501u : ::getegid(), group, 022,
                         medium.dir.File("home/")};
    fs::create_directories(member.home);
    ASSERT_EQ(::chown(member.home.c_str(), member.uid, member.gid), 0);
    ASSERT_EQ(::chmod(member.home.c_str(), 0700), 0);
    ASSERT_EQ(::chown(medium.dir.Path().c_str(), member.uid, shared ? group : member.gid), 0);
    ASSERT_EQ(::chmod(medium.dir.Path().c_str(), shared ? 02775 : 0755), 0);
    if (shared) {
      fs::create_directory(medium.Installed(""));
      ASSERT_EQ(::chown(medium.Installed("").c_str(), member.uid, group), 0);
      ASSERT_EQ(::chmod(medium.Installed("").c_str(), 02775), 0);
    }
    const std::string apps = member.home + "apps/";
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run == 0 ? "installed" : "upgraded");
      if (run == 1) {
        ASSERT_EQ(::chmod(medium.Installed("Database.cfg").c_str(), 0664), 0);
      }
      const std::string memo = InstallAs(member, medium, apps);
      ASSERT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
      const auto [stored, errors] =
          RunChildAs(member, {"store", medium.Installed("Db/Ruvelo.gdb"), std::to_string(run + 1)});
      EXPECT_EQ(stored, 0) << errors;
      const auto [saved, why] =
          RunChildAs(member, {"operators", medium.Installed(""), "operator"});
      EXPECT_EQ(saved, 0) << why;
      std::vector<std::string> records = {medium.Installed("Operators.cfg"),
                                          medium.Installed("Database.cfg")};
      for (const auto& entry : fs::recursive_directory_iterator(medium.Installed("Db")))
        if (entry.is_regular_file()) records.push_back(entry.path().string());
      for (const std::string& file : records) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0077, shared ? 0060u : 0u) << file << " " << std::oct << st.st_mode;
      }
      if (root) {
        EXPECT_TRUE(NoneOpensAsAnAccount(records))
            << "the outsider opened a file of the installation's records";
      }
    }
  }
}

// A user who may only read an installation (root's, its folder 0755) and holds its lock
// file as "flock -s" does, with no program of it running, keeps root's upgrade, clicked on
// the shown wizard, from replacing the installation, as a program of that user would: the
// wizard names the process that holds the file and its user, not a program, and the
// installation stays as it was. Where the test runs as an ordinary user, that user holds it.
TEST(Wizard, ALockHeldWithoutAProgramIsNamedAsItIs) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Install(medium);
  const std::string lockFile = gui::InstallationLockPath(medium.Installed(""));
  int ready[2], release[2];
  ASSERT_EQ(0, ::pipe(ready));
  ASSERT_EQ(0, ::pipe(release));
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const char held = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 'y' : 'n';
    char byte = 0;
    ::_exit(::write(ready[1], &held, 1) == 1 && ::read(release[0], &byte, 1) == 1 ? 0 : 91);
  }
  ASSERT_GT(holder, 0);
  char held = 0;
  ASSERT_EQ(1, ::read(ready[0], &held, 1));
  EXPECT_EQ(held, 'y') << "the installation's user could not lock its file";
  WriteFileText(medium.dir.File("setup/KorvanLodex/KorvanLodex"), "program 3");
  const auto before = Snapshot(medium.Installed(""));
  {
    TFormMain form(medium.Place(), medium.Source());
    ASSERT_NO_FATAL_FAILURE(ShowTheNotice(form));
    QTest::mouseClick(form.CheckBoxBackUp, Qt::LeftButton);
    QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
    std::string name = ReadFileText("/proc/" + std::to_string(holder) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const auto lines = MemoLines(form.Memo);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Файл блокировки " + lockFile + " занят процессом " +
                            std::to_string(holder) + " (" + name + ", пользователь " +
                            user->pw_name + "). Завершите его и повторите установку.");
  }
  EXPECT_EQ(Snapshot(medium.Installed("")), before);
  ASSERT_EQ(1, ::write(release[1], "x", 1));
  int status = 0;
  ASSERT_TRUE(WaitForChild(holder, &status)) << "the lock holder did not end";
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// KorvanLodex that the same user runs from another installation holds the user's own
// lock: the wizard, clicked on the shown window, names that program's folder and process,
// and the installation stays as it was.
TEST(Wizard, KorvanLodexOfAnotherInstallationIsNamed) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  Install(medium);
  const std::string other = medium.dir.File("other");
  fs::create_directory(other);
  CopyProgramFolder(other + "/");
  RunningProgram::Options options;
  options.environment = {"XDG_RUNTIME_DIR=" + medium.dir.Path()};
  RunningProgram program({other + "/KorvanLodex"}, options);
  ASSERT_TRUE(program.Started());
  QLockFile running(gui::InstanceLockPath(gui::InstanceFolder()));
  ASSERT_TRUE(formstest::WaitFor(
      [&] {
        qint64 pid = 0;
        QString host, application;
        return running.getLockInfo(&pid, &host, &application) && pid == program.Pid();
      },
      60000))
      << "the program of the other installation did not take the user's lock";
  WriteFileText(medium.dir.File("setup/KorvanLodex/KorvanLodex"), "program 3");
  const auto before = Snapshot(medium.Installed(""));
  {
    TFormMain form(medium.Place(), medium.Source());
    ASSERT_NO_FATAL_FAILURE(ShowTheNotice(form));
    QTest::mouseClick(form.CheckBoxBackUp, Qt::LeftButton);
    QTest::mouseClick(form.ButtonNext, Qt::LeftButton);
    const auto lines = MemoLines(form.Memo);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Программа KorvanLodex запущена вами из другой папки: " + other +
                            " (процесс " + std::to_string(program.Pid()) +
                            "). Закройте ее и повторите установку.");
  }
  EXPECT_EQ(Snapshot(medium.Installed("")), before);
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.WaitForEnd(std::chrono::seconds(60)).has_value()) << "the program did not end";
}

namespace {

using hostile::Kind;

const std::string kUpgradersOwnText = "the upgrading member's own file\n";

// Puts `kind` in the place of `path` as the account `maker` makes it; `victim` is the
// upgrader's own file that the link leads to. The link in the place of a folder (`path`
// names the folder) leads to the upgrader's own folder `victim`, which then holds what the
// folder held.
bool Spoil(Kind kind, const std::string& path, const Account& maker, const Account& upgrader,
           const std::string& victim) {
  std::error_code error;
  if (kind == Kind::AnotherUsersFolderLink) {
    fs::copy(path, victim, fs::copy_options::recursive, error);
    if (error || ::chown(victim.c_str(), upgrader.uid, upgrader.gid) != 0) return false;
    for (const auto& entry : fs::recursive_directory_iterator(victim))
      if (::lchown(entry.path().c_str(), upgrader.uid, upgrader.gid) != 0) return false;
  }
  fs::remove_all(path, error);
  bool made = false;
  if (kind == Kind::AnotherUsersLink) {
    WriteFileText(victim, kUpgradersOwnText);
    made = ::chown(victim.c_str(), upgrader.uid, upgrader.gid) == 0 &&
           ::chmod(victim.c_str(), 0600) == 0 && ::symlink(victim.c_str(), path.c_str()) == 0;
  } else if (kind == Kind::AnotherUsersFolderLink) {
    made = ::symlink(victim.c_str(), path.c_str()) == 0;
  } else {
    made = hostile::MakeInPlace(kind, path);
  }
  return made && ::lchown(path.c_str(), maker.uid, maker.gid) == 0;
}

using hostile::Standing;

// Every entry of a tree as it stands, with the bytes of its small files.
std::map<std::string, std::string> Standings(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string value = Standing(e.path());
    if (e.is_regular_file() && !e.is_symlink() && e.file_size() < (1u << 20))
      value += ":" + ReadFileText(e.path());
    entries[fs::relative(e.path(), folder).string()] = value;
  }
  return entries;
}

}  // namespace

// Each file of a group's installation that the wizard reads or writes, in turn replaced by
// every kind of hostile file the other member can put there: the upgrading member's wizard
// waits on none of them, refuses the upgrade on a page that names the file, leaves the
// installation and the file as they were, and writes through no link of the other
// member's, in the place of the file or of its folder (the upgrader's own file or folder
// it leads to stays as it was). A folder the release ships whole is replaced, link or not,
// and nothing is written through the link. The installation is upgraded in the end all the
// same. A file added to the folder is covered by a line of the table.
TEST(Wizard, NoKindOfHostileFileInAGroupInstallationIsWaitedOnOrWrittenThrough) {
  formstest::ScopedPrompts prompts;
  Medium medium;
  const bool root = ::geteuid() == 0;
  Account first, second;
  ASSERT_NO_FATAL_FAILURE(MakeGroupOfTwo(medium, first, second));
  ASSERT_NE(InstallAs(first, medium, first.home + "apps/").find("Установка завершена."),
            std::string::npos);
  const auto all = [](Kind) { return true; };
  const auto notHuge = [](Kind kind) { return kind != Kind::HugeSparseFile; };
  const auto folderLink = [](Kind kind) { return kind == Kind::AnotherUsersFolderLink; };
  const struct {
    const char* name;
    std::function<bool(Kind)> tried;
    bool namedByDatabaseCfg = false;  // the database that "Database.cfg" names
    bool replaced = false;  // the upgrade replaces it and goes on
  } files[] = {
      {"Interface.cfg", all}, {"Tables.cfg", all}, {"Forms.cfg", all}, {"Templ.cfg", all},
      {"UnLodex.dat", all},
      // Locked, never read: a huge one is a lock file like any other.
      {"KorvanLodex.lock", notHuge},
      // A database may be as large as its records make it; its folder may be a link.
      {"Db/Ruvelo.gdb", notHuge}, {"Db/Named.gdb", notHuge, true},
      // A folder of the release (the screen resources' of the real one): only its link is
      // tried.
      {"xml/Form.xml", folderLink, false, true},
  };
  for (const auto& file : files) {
    for (const Kind kind : hostile::kKinds) {
      // Only root can make a link that is another user's. The installation's own folder is
      // found without links: the folders in it are what another member can make a link.
      const bool inFolder = kind == Kind::AnotherUsersFolderLink;
      if (!file.tried(kind) || ((kind == Kind::AnotherUsersLink || inFolder) && !root) ||
          (inFolder && std::string(file.name).find('/') == std::string::npos))
        continue;
      SCOPED_TRACE(std::string(file.name) + " as " + hostile::Label(kind));
      const std::string path = medium.Installed(file.name);
      const std::string spoiled = inFolder ? fs::path(path).parent_path().string() : path;
      const std::string kept = medium.dir.File("kept");
      fs::remove_all(kept);
      // A folder is kept as it is, with its owners, and a copy takes its place to be spoiled.
      if (inFolder) {
        fs::rename(spoiled, kept);
        fs::copy(kept, spoiled, fs::copy_options::recursive);
      } else if (fs::exists(path)) {
        fs::copy(path, kept);
      }
      const std::string settings = medium.Installed("Database.cfg");
      if (file.namedByDatabaseCfg)
        WriteFileText(settings, "[Database]\r\n\"Path\"=\"" + path + "\"\r\n");
      const std::string victim = second.home + (inFolder ? "own" : "own.txt");
      fs::remove_all(victim);
      ASSERT_TRUE(Spoil(kind, spoiled, first, second, victim));
      const std::string standing = Standing(path);
      const auto before = Standings(medium.dir.File("inst"));
      const auto victimBefore = inFolder ? Standings(victim) : decltype(before){};
      const std::string memo = InstallAs(second, medium, second.home + "apps/");
      if (file.replaced) {
        EXPECT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(spoiled))) << spoiled << " is no folder";
      } else {
        EXPECT_NE(memo.find("Установка прекращена."), std::string::npos) << memo;
        EXPECT_NE(memo.find(path), std::string::npos) << memo;
        EXPECT_EQ(Standing(path), standing);
        EXPECT_EQ(Standings(medium.dir.File("inst")), before);
      }
      if (kind == Kind::AnotherUsersLink) {
        EXPECT_EQ(ReadFileText(victim), kUpgradersOwnText) << "written through the link";
        EXPECT_EQ(Standing(victim), std::to_string(0100600) + " " + std::to_string(second.uid) +
                                        " " + std::to_string(kUpgradersOwnText.size()));
      }
      if (inFolder) {
        EXPECT_EQ(Standings(victim), victimBefore) << "written through the link";
      }
      fs::remove_all(spoiled);
      if (fs::exists(kept)) fs::rename(kept, spoiled);
      if (file.namedByDatabaseCfg) fs::remove(settings);
    }
  }
  const std::string memo = InstallAs(second, medium, second.home + "apps/");
  EXPECT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
}

namespace {

// A process of the account `planter` (the test runs as root) that makes what `prepare`
// makes, tells so on `ready`, and then, where `links` are given, keeps making a link at each
// of them (a name that is there already stays as it is) to the file of the same number of
// `targets`, until a byte comes on `stop` or a minute has passed.
pid_t StartPlanter(const Account& planter, const std::function<bool()>& prepare,
                   const std::vector<std::string>& links, const std::vector<std::string>& targets,
                   int ready, int stop) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const gid_t groups[] = {planter.member};
  if (::setgroups(1, groups) != 0 || ::setgid(planter.gid) != 0 || ::setuid(planter.uid) != 0)
    ::_exit(90);
  ::umask(planter.umask);
  const char made = prepare() ? 'y' : 'n';
  if (::write(ready, &made, 1) != 1) ::_exit(91);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  pollfd stopped{stop, POLLIN, 0};
  while (!links.empty() && ::poll(&stopped, 1, 0) == 0 && std::chrono::steady_clock::now() < end) {
    for (std::size_t i = 0; i < links.size(); ++i)
      (void)!::symlink(targets[i].c_str(), links[i].c_str());
    ::sched_yield();
  }
  ::_exit(0);
}

}  // namespace

// Another member of a group's installation plants links in the names of the new copy that
// a member's upgrade fills beside the installation, named as the medium's files and as the
// files the upgrade carries over and writes, each leading to a file of the planter's own
// that the group may write: all the while the upgrade runs, or before it, as a link in the
// copy's own place to a folder of the planter's, or as a folder of the planter's in that
// place that holds such links. The upgrade ends as usual and changes nothing outside the
// installation: the planter's files and folder keep their bytes and modes, and the new
// installation holds the medium's files, not links.
TEST(Wizard, LinksAnotherMemberPlantsInTheUpgradesNewCopyLeadNowhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "another member's links need a second account (root)";
  formstest::ScopedPrompts prompts;
  Medium medium;
  // A release of many files, as the real one is.
  std::vector<std::string> release = {"KorvanLodex", "xml/Form.xml", "udev/60-test.rules"};
  fs::create_directories(medium.dir.File("setup/KorvanLodex/lib"));
  for (int i = 0; i < 40; ++i) {
    release.push_back("lib/lib" + std::to_string(i) + ".so");
    WriteFileText(medium.dir.File("setup/KorvanLodex/") + release.back(),
                  "library " + release.back());
  }
  std::vector<std::string> names = release;
  for (const char* written : {"Interface.cfg", "Tables.cfg", "Forms.cfg", "Templ.cfg",
                              "UnLodex.dat", "KorvanLodex.lock", "Db/Ruvelo.gdb"})
    names.push_back(written);
  Account first, second;
  ASSERT_NO_FATAL_FAILURE(MakeGroupOfTwo(medium, first, second));
  const gid_t group = first.member;
  ASSERT_NE(InstallAs(first, medium, first.home + "apps/").find("Установка завершена."),
            std::string::npos);
  // The planter's own files, in a folder of his the group may write.
  const std::string planted = medium.dir.File("planted");
  const std::string staging = medium.dir.File(".inst.setup");
  std::vector<std::string> links, targets;
  fs::create_directories(planted + "/Db");
  for (const std::string& name : names) {
    links.push_back(staging + "/" + name);
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '_');
    targets.push_back(planted + "/" + flat);
    WriteFileText(targets.back(), "the planter's own " + flat + "\n");
  }
  WriteFileText(planted + "/Db/Own.gdb", "the planter's own records\n");
  for (const auto& e : fs::recursive_directory_iterator(planted))
    ASSERT_EQ(::chmod(e.path().c_str(), e.is_directory() ? 02775 : 0664), 0) << e.path();
  ASSERT_EQ(::chmod(planted.c_str(), 02775), 0);
  for (const auto& e : fs::recursive_directory_iterator(planted))
    ASSERT_EQ(::chown(e.path().c_str(), first.uid, group), 0) << e.path();
  ASSERT_EQ(::chown(planted.c_str(), first.uid, group), 0);
  const auto plantersFiles = Standings(planted);
  const std::string plantersFolder = Standing(planted);

  const auto linkedFolder = [&] { return ::symlink(planted.c_str(), staging.c_str()) == 0; };
  const auto ownFolder = [&] {
    if (::mkdir(staging.c_str(), 02775) != 0) return false;
    for (const char* sub : {"/xml", "/udev", "/lib", "/Db"})
      if (::mkdir((staging + sub).c_str(), 02775) != 0) return false;
    for (std::size_t i = 0; i < links.size(); ++i)
      if (::symlink(targets[i].c_str(), links[i].c_str()) != 0) return false;
    return true;
  };
  const struct {
    const char* label;
    std::function<bool()> prepare;
    bool during;  // links are planted all the while the upgrade runs
  } cases[] = {
      {"links planted while the upgrade runs", [] { return true; }, true},
      {"a link to the planter's folder in the copy's place", linkedFolder, false},
      {"the planter's folder of links in the copy's place", ownFolder, false},
  };
  int releaseNumber = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(staging);
    const std::string program = "program " + std::to_string(releaseNumber++);
    WriteFileText(medium.dir.File("setup/KorvanLodex/KorvanLodex"), program);
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t planter =
        StartPlanter(first, c.prepare, c.during ? links : std::vector<std::string>{}, targets,
                     ready[1], stop[0]);
    ASSERT_GT(planter, 0);
    ::close(ready[1]);
    char made = 0;
    EXPECT_EQ(::read(ready[0], &made, 1), 1);
    EXPECT_EQ(made, 'y') << "the planter could not make what he plants";
    const std::string memo = InstallAs(second, medium, second.home + "apps/");
    EXPECT_EQ(::write(stop[1], "x", 1), 1);
    int status = 0;
    EXPECT_TRUE(WaitForChild(planter, &status)) << "the planter did not end";
    for (int fd : {ready[0], stop[0], stop[1]}) ::close(fd);
    EXPECT_NE(memo.find("Установка завершена."), std::string::npos) << memo;
    EXPECT_EQ(Standings(planted), plantersFiles) << "a file of the planter's was changed";
    EXPECT_EQ(Standing(planted), plantersFolder);
    for (const std::string& name : names) {
      struct stat st {};
      ASSERT_EQ(::lstat(medium.Installed(name).c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is no regular file";
    }
    EXPECT_EQ(ReadFileText(medium.Installed("KorvanLodex")), program);
    for (std::size_t i = 1; i < release.size(); ++i)
      EXPECT_EQ(ReadFileText(medium.Installed(release[i])),
                ReadFileText(medium.dir.File("setup/KorvanLodex/") + release[i]))
          << release[i];
  }
}
