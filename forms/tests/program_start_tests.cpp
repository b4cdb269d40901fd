// The built program started as the operator starts it, with a "Database.cfg" in its
// program folder that cannot be read: the operator reads which file it is, and the program
// opens no database in the place of the one the file names (not the database of the
// program folder, which it would take for a missing file). The same program on a folder
// whose files others of a shared installation may spoil: what stands in the place of a
// file it reads or locks, and locks taken by other accounts.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QMessageBox>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "config/OperatorsConfig.h"
#include "gui/InstanceLock.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "testsupport/AsAnAccount.h"
#include "testsupport/HostileFiles.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/QtApp.h"
#include "testsupport/RunningProgram.h"
#include "testsupport/TempDir.h"

namespace {

// The boxes the program showed (the witness style's entries "box", text, "--"), each with
// its icon and the texts of its buttons, whether its main window has been shown, and the
// titles of its menu bar then.
struct Witnessed {
  std::vector<std::string> boxes;
  std::vector<int> icons;
  std::vector<std::string> buttons;
  bool mainShown = false;
  std::string menus;
};

Witnessed ReadWitness(const std::string& file) {
  Witnessed seen;
  std::string text;
  platform::ReadFileBytes(file, text);
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 4, "box\n") == 0) {
      const std::size_t end = text.find("\n--\n", at + 4);
      if (end == std::string::npos) break;
      seen.boxes.push_back(text.substr(at + 4, end - at - 4));
      at = end + 4;
      continue;
    }
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    seen.mainShown = seen.mainShown || line == "window FormMain";
    if (line.rfind("icon ", 0) == 0) seen.icons.push_back(std::atoi(line.c_str() + 5));
    if (line.rfind("buttons ", 0) == 0) seen.buttons.push_back(line.substr(8));
    if (line.rfind("menus ", 0) == 0) seen.menus = line.substr(6);
    at = end + 1;
  }
  return seen;
}

// The files the process holds open.
std::vector<std::string> OpenFiles(pid_t pid) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), unreadable);
    if (!unreadable) files.push_back(target.string());
  }
  return files;
}

// Makes the language of that number the operator's, as the language menu does.
void ChooseLanguage(const std::string& folder, int number) {
  CfgLines lines;
  ASSERT_TRUE(CfgReadLines(folder + "Languages.cfg", lines));
  for (std::string& line : lines)
    if (line.rfind("\"Number\"=", 0) == 0) line = "\"Number\"=\"" + std::to_string(number) + "\"";
  ASSERT_TRUE(CfgWriteLines(folder + "Languages.cfg", lines));
}

// The texts of a box, and the title of a menu, in the languages of the shipped dictionary.
struct BoxTexts {
  const char* cannotRead;
  const char* notOpen;
  const char* dataMenu;
};
const BoxTexts kRussian = {"Не удалось прочитать файл ", "База данных не открыта", "&Данные|"};
const BoxTexts kEnglish = {"Could not read the file ", "The database is not open", "&Data|"};

// The options of a start whose boxes and windows the witness style writes down in
// `witness`; with `keepBoxes` its boxes stay open. The witness adds to the file: it begins
// empty, or what an earlier start of the folder wrote there would be taken for this
// start's (a window "shown" before the program has even blocked its signals).
RunningProgram::Options WitnessOptions(const std::string& witness, bool keepBoxes) {
  std::filesystem::remove(witness);
  RunningProgram::Options options;
  options.environment = {"QT_PLUGIN_PATH=" KL_TEST_BINARY_DIR "/witness",
                         "QT_STYLE_OVERRIDE=klboxwitness", "KL_BOX_WITNESS=" + witness};
  if (keepBoxes) options.environment.push_back("KL_BOX_WITNESS_KEEP=1");
  return options;
}

// Starts the program of the folder, with a style that writes down its boxes, and waits
// until its window is shown or it has ended.
struct WitnessedStart {
  std::string witness;
  RunningProgram program;
  explicit WitnessedStart(const std::string& folder)
      : witness(folder + "witness.txt"),
        program({folder + "KorvanLodex"}, WitnessOptions(witness, false)) {}
  Witnessed Wait() {
    // The first start of a loaded machine can take most of a minute.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ReadWitness(witness).mainShown && program.Running() &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadWitness(witness);
  }
};

TEST(ProgramStart, ADatabaseCfgThatCannotBeReadIsNamedAndNoDatabaseOpensInItsPlace) {
  std::string binary;
  for (int i = 0; i < 512; ++i) binary += static_cast<char>(i * 37 % 256);
  const std::string stray =
      "[Database]\r\n\"Path\"=\"dbhost:/srv/Ruvelo.gdb\"\r\n\"User\"=\"SYSDBA\"\r\n"
      "\"Password\"=\"site\"\x01\r\n";
  // content: the file's bytes; none: a link to nothing. The box's middle line tells why
  // in the operator's language.
  const struct {
    const char* label;
    std::optional<std::string> content;
    int language;
    std::string why;
  } cases[] = {
      {"a stray control byte on its last line", stray, 1,
       "не является текстом настроек: байт 0x01 в позиции "},
      {"a stray control byte, in English", stray, 2,
       "is no configuration text: byte 0x01 at position "},
      {"empty", "", 1, "файл пуст"},
      {"empty, in English", "", 2, "the file is empty"},
      {"binary", binary, 1, "не является текстом настроек: байт 0x"},
      {"a link to nothing", std::nullopt, 1, "Не удалось открыть файл: "},
      {"a link to nothing, in English", std::nullopt, 2, "Could not open the file: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string folder = dir.Path();
    const std::string settings = folder + "Database.cfg";
    CopyProgramFolder(folder);
    ChooseLanguage(folder, c.language);
    std::filesystem::remove(settings);
    if (c.content)
      ASSERT_TRUE(platform::WriteFileAtomic(settings, *c.content));
    else
      std::filesystem::create_symlink(folder + "gone/Database.cfg", settings);
    // A record file left in the list: a program with a database would store it.
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "1000", NR58Record()));
    ASSERT_TRUE(CfgWriteLines(folder + "SaveList.lst", {folder + "1000"}));
    WitnessedStart start(folder);
    RunningProgram& program = start.program;
    ASSERT_TRUE(program.Started());
    const Witnessed seen = start.Wait();
    ASSERT_TRUE(seen.mainShown) << "the window did not open";
    ASSERT_EQ(seen.boxes.size(), 1u);
    const BoxTexts& texts = c.language == 2 ? kEnglish : kRussian;
    EXPECT_NE(seen.boxes[0].find(texts.cannotRead + settings + "\n\n" + c.why), std::string::npos)
        << seen.boxes[0];
    // A reason, the reader's own or the file layer's, names no file: the file is named
    // once, first.
    const std::string& box = seen.boxes[0];
    EXPECT_EQ(box.find(settings, box.find(settings) + 1), std::string::npos) << box;
    EXPECT_NE(seen.boxes[0].find("\n\n" + std::string(texts.notOpen)), std::string::npos)
        << seen.boxes[0];
    // The window without a database speaks the operator's language too.
    EXPECT_NE(seen.menus.find(texts.dataMenu), std::string::npos) << seen.menus;
    for (const std::string& file : OpenFiles(program.Pid()))
      EXPECT_EQ(file.find(".gdb"), std::string::npos) << file << " is open";
    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the program did not end within a minute";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // Nothing was imported anywhere: the file is still listed.
    CfgLines listed;
    EXPECT_TRUE(CfgReadLines(folder + "SaveList.lst", listed));
    EXPECT_EQ(listed, CfgLines{folder + "1000"});
  }
}

// The program of a folder started with the witness of its boxes and windows; with
// `keepBoxes` its boxes stay open.
struct WitnessedProgram {
  std::string witness;
  RunningProgram program;
  WitnessedProgram(const std::string& folder, bool keepBoxes = false)
      : witness(folder + "witness.txt"), program({folder + "KorvanLodex"}, Options(witness, keepBoxes)) {}

  static RunningProgram::Options Options(const std::string& witness, bool keepBoxes) {
    return WitnessOptions(witness, keepBoxes);
  }
  // What the witness holds once `done` holds of it or the program has ended; a minute at
  // most (the first start of a loaded machine is slow).
  Witnessed WaitFor(const std::function<bool(const Witnessed&)>& done) {
    Witnessed seen;
    formstest::WaitFor([&] { return done(seen = ReadWitness(witness)) || !program.Running(); },
                       60000);
    return ReadWitness(witness);
  }
  // A shutdown signal ends the program the normal way: at once, where a program that does
  // not serve it never ends; a loaded machine gets a minute.
  void ExpectEndOnSignal(int signal) {
    program.Signal(signal);
    const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the program did not end within a minute of signal " << signal;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
};

// The box that holds `heading` followed by the path and every one of `more`; "" when none.
std::string BoxWith(const Witnessed& seen, const std::string& heading, const std::string& path,
                    const std::vector<std::string>& more = {}) {
  for (const std::string& box : seen.boxes) {
    bool all = box.find(heading + path) != std::string::npos;
    for (const std::string& text : more) all = all && box.find(text) != std::string::npos;
    if (all) return box;
  }
  return "";
}

std::string Boxes(const Witnessed& seen) {
  std::string all;
  for (const std::string& box : seen.boxes) all += box + "\n--\n";
  return all;
}

// "Interface.cfg" that cannot be read (its bytes are no text: the program never writes
// over it) keeps no backup date, and its defaults make the monthly backup due at every
// start: the backup of the day the first start made is the day's backup for the second,
// which makes none.
TEST(ProgramStart, TwoStartsOfADayOverAnUnreadableInterfaceCfgMakeOneBackup) {
  TempDir dir;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  ASSERT_TRUE(platform::WriteFileAtomic(folder + "Interface.cfg", std::string("\x01\0\xff\xfe", 4)));
  const std::string backup = folder + "Db/Archiv_" +
                             QDate::currentDate().toString("yyyy_MM_dd").toStdString() + ".gbk";
  const auto backups = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "Db"))
      if (entry.path().extension() == ".gbk") names.push_back(entry.path().filename().string());
    return names;
  };
  for (const char* start : {"the first start", "the second start"}) {
    SCOPED_TRACE(start);
    WitnessedProgram started(folder);
    ASSERT_TRUE(started.program.Started());
    const Witnessed seen = started.WaitFor([](const Witnessed& w) { return w.mainShown; });
    ASSERT_TRUE(seen.mainShown) << "the window did not open";
    started.ExpectEndOnSignal(SIGTERM);
    EXPECT_EQ(backups(), std::vector<std::string>{std::filesystem::path(backup).filename().string()});
  }
}

// A start in a folder whose program has started and ended before (its settings, lock file
// and database used once) ends the normal way on a shutdown signal once its window shows,
// as the first start does.
TEST(ProgramStart, AStartAfterAnEndedOneEndsTheNormalWayOnASignal) {
  TempDir dir;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  for (const char* start : {"the first start", "the second start"}) {
    SCOPED_TRACE(start);
    WitnessedProgram started(folder);
    ASSERT_TRUE(started.program.Started());
    const Witnessed seen = started.WaitFor([](const Witnessed& w) { return w.mainShown; });
    ASSERT_TRUE(seen.mainShown) << "the window did not open\n" << Boxes(seen);
    started.ExpectEndOnSignal(SIGTERM);
  }
}

// A damaged "Interface.cfg" is told at the start in a box of the operator's language, its
// buttons too, with the icon of a failure: a file that cannot be read, a backup date that
// is no date.
TEST(ProgramStart, ADamagedInterfaceCfgIsToldAsAFailureInTheOperatorsLanguage) {
  const struct {
    const char* what;
    std::string bytes;
    const char* box;
  } cases[] = {
      {"bytes that are no text", std::string("\x01\0\xff\xfe", 4), "No se pudo leer el archivo"},
      {"a backup date that is no date",
       "[Interface]\r\n\"PeriodBackUp\"=\"0\"\r\n\"PeriodBackUpBegin\"=\"-1\"\r\n"
       "\"BackUpDate\"=\"99.99.2024\"\r\n",
       "La fecha de la copia de seguridad no es válida:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    ChooseLanguage(folder, 3);
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "Interface.cfg", c.bytes));
    WitnessedProgram started(folder);
    ASSERT_TRUE(started.program.Started());
    const Witnessed seen = started.WaitFor([](const Witnessed& w) { return w.mainShown; });
    ASSERT_TRUE(seen.mainShown) << "the window did not open\n" << Boxes(seen);
    started.ExpectEndOnSignal(SIGTERM);
    ASSERT_EQ(seen.icons.size(), seen.boxes.size());
    ASSERT_EQ(seen.buttons.size(), seen.boxes.size());
    bool told = false;
    for (std::size_t i = 0; i < seen.boxes.size(); ++i) {
      EXPECT_EQ(seen.buttons[i], "Aceptar|") << seen.boxes[i];
      if (seen.boxes[i].find(c.box) == std::string::npos) continue;
      told = true;
      EXPECT_TRUE(seen.icons[i] == QMessageBox::Warning || seen.icons[i] == QMessageBox::Critical)
          << "icon " << seen.icons[i] << ": " << seen.boxes[i];
    }
    EXPECT_TRUE(told) << Boxes(seen);
  }
}

// The operator's language of the program folder (1 Russian, 2 English).
void UseLanguage(const std::string& folder, int number) {
  CfgLines section;
  CfgLoadSection(folder + "Languages.cfg", "Languages", &section);
  ASSERT_FALSE(section.empty());
  CfgSetInt(&section, "Number", number);
  ASSERT_TRUE(CfgSaveSection(folder + "Languages.cfg", "Languages", &section));
}

// What stands in the place of a file the program reads or locks at its start (a member of
// a shared installation's group can put it there): the program waits on none of it, names
// the file in a box of the operator's language and runs on, with the defaults and without
// the lock; then the installer can no longer see it, which the box says. Closing leaves
// each as it was, and a signal ends the program.
TEST(ProgramStart, WhatStandsInPlaceOfAFileOfTheFolderIsNamedAndNeverWaitedOn) {
  const auto fifo = [](const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; };
  const auto link = [](const char* target) {
    return [target](const std::string& path) { return ::symlink(target, path.c_str()) == 0; };
  };
  const std::vector<std::string> noLockRu = {"Программа установки не увидит, что программа запущена."};
  const struct {
    const char* label;
    const char* name;
    std::function<bool(const std::string&)> make;
    int language;
    const char* heading;  // followed by the file's path
    std::vector<std::string> more;
  } cases[] = {
      {"a FIFO as the lock file", "KorvanLodex.lock", fifo, 2,
       "Could not open the lock file of the installation ",
       {"it is not a regular file", "The installer will not see that the program is running."}},
      {"a link to nothing as the lock file", "KorvanLodex.lock", link("gone.lock"), 1,
       "Не удалось открыть файл блокировки установки ", noLockRu},
      {"a link to itself as the lock file", "KorvanLodex.lock", link("KorvanLodex.lock"), 1,
       "Не удалось открыть файл блокировки установки ", noLockRu},
      {"a FIFO as Interface.cfg", "Interface.cfg", fifo, 1, "Не удалось прочитать файл ",
       {"это не обычный файл"}},
      {"a FIFO as Database.cfg", "Database.cfg", fifo, 2, "Could not read the file ",
       {"it is not a regular file", "The database is not open"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    UseLanguage(folder, c.language);
    const std::string path = folder + c.name;
    std::filesystem::remove(path);
    ASSERT_TRUE(c.make(path));
    const std::filesystem::file_type kind = std::filesystem::symlink_status(path).type();
    WitnessedProgram started(folder);
    ASSERT_TRUE(started.program.Started());
    const Witnessed seen = started.WaitFor([](const Witnessed& w) { return w.mainShown; });
    EXPECT_NE(BoxWith(seen, c.heading, path, c.more), "") << Boxes(seen);
    EXPECT_TRUE(seen.mainShown) << "the window did not open";
    started.ExpectEndOnSignal(SIGTERM);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind) << "replaced on closing";
  }
}

// The lock that keeps every user's program from starting is one only a user who may
// change the installation can take: the installer's, taken alone, which the program says
// before it ends. Another account, which may only run the program, takes every lock its
// access to the file gives it: none where the file is closed to it, or (the test's own
// user, to whom the file is made read-only) a lock of its own alone and the program's
// shared lock, without opening the file for writing: the program starts as though
// nothing were held.
TEST(ProgramStart, OnlyAUserWhoMayChangeTheInstallationKeepsTheProgramFromStarting) {
  for (const bool installer : {true, false}) {
    SCOPED_TRACE(installer ? "the installer's lock" : "the locks of an account that only reads");
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    ASSERT_TRUE(gui::MakeInstallationLockFile(folder));
    const std::string lockFile = gui::InstallationLockPath(folder);
    std::optional<gui::InstallationLock> alone;
    pid_t holder = -1;
    int ready[2], release[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(release));
    if (installer) {
      alone.emplace(folder, gui::InstallationLock::Mode::Exclusive);
      ASSERT_TRUE(alone->Taken());
    } else {
      // Run by an ordinary user, the test itself is the account that may not write it.
      if (::geteuid() != 0) std::filesystem::permissions(lockFile, std::filesystem::perms(0444));
      holder = StartAsAnAccount([&] {
        const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const bool closed = fd < 0 && errno == EACCES;
        struct flock shared {};
        shared.l_type = F_RDLCK;
        shared.l_whence = SEEK_SET;
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                          ::fcntl(fd, F_OFD_SETLK, &shared) == 0;
        const bool writes = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK) >= 0;
        const char outcome = (held || closed) && !writes ? 'y' : 'n';
        char byte = 0;
        return ::write(ready[1], &outcome, 1) == 1 && ::read(release[0], &byte, 1) == 1 ? 0 : 91;
      });
      ASSERT_GT(holder, 0);
      char outcome = 0;
      ASSERT_EQ(1, ::read(ready[0], &outcome, 1));
      ASSERT_EQ('y', outcome) << "the other account did not hold its locks, or could write the file";
    }
    WitnessedProgram started(folder);
    ASSERT_TRUE(started.program.Started());
    const Witnessed seen = started.WaitFor([](const Witnessed& w) { return w.mainShown; });
    if (installer) {
      EXPECT_FALSE(seen.mainShown);
      EXPECT_NE(BoxWith(seen, "Идет установка программы KorvanLodex в папку ", folder), "")
          << Boxes(seen);
      const std::optional<int> status = started.program.WaitForEnd(std::chrono::seconds(60));
      ASSERT_TRUE(status.has_value()) << "the program did not end after its box";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    } else {
      EXPECT_TRUE(seen.mainShown) << "the window did not open";
      EXPECT_TRUE(seen.boxes.empty()) << Boxes(seen);
      started.ExpectEndOnSignal(SIGTERM);
      ASSERT_EQ(1, ::write(release[1], "x", 1));
      int status = 0;
      ASSERT_TRUE(WaitForChild(holder, &status)) << "the lock holder did not end";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  }
}

// A box the start shows before the main window exists (the installer at work, a lock file
// that cannot be used) is closed by a shutdown signal, which ends the program there.
TEST(ProgramStart, ASignalAtABoxBeforeTheWindowEndsTheProgram) {
  const struct {
    const char* label;
    bool installer;  // else a FIFO as the lock file
    int signal;
  } cases[] = {{"the installer at work", true, SIGTERM}, {"a FIFO as the lock file", false, SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    std::optional<gui::InstallationLock> alone;
    if (c.installer) {
      alone.emplace(folder, gui::InstallationLock::Mode::Exclusive);
      ASSERT_TRUE(alone->Taken());
    } else {
      ASSERT_EQ(0, ::mkfifo(gui::InstallationLockPath(folder).c_str(), 0666));
    }
    WitnessedProgram started(folder, true);
    ASSERT_TRUE(started.program.Started());
    const Witnessed seen = started.WaitFor([](const Witnessed& w) { return !w.boxes.empty(); });
    ASSERT_EQ(seen.boxes.size(), 1u) << "no box came";
    started.ExpectEndOnSignal(c.signal);
    EXPECT_FALSE(ReadWitness(started.witness).mainShown);
  }
}

// While the installer works on the folder (it holds the installation's lock alone) a start
// says so in the operator's language, shows no window and ends.
TEST(ProgramStart, AStartDuringAnInstallationIsToldInTheOperatorsLanguage) {
  const struct {
    int language;
    std::string first;
    std::string last;
  } cases[] = {
      {1, "Идет установка программы KorvanLodex в папку ",
       ". Запустите программу после ее окончания."},
      {2, "KorvanLodex is being installed into the folder ",
       ". Start the program once the installation has ended."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    ChooseLanguage(folder, c.language);
    // The installer's lock, held as it holds it.
    ASSERT_TRUE(gui::MakeInstallationLockFile(folder));
    std::optional<gui::InstallationLock> installer;
    installer.emplace(folder, gui::InstallationLock::Mode::Exclusive);
    ASSERT_TRUE(installer->Taken());
    WitnessedStart start(folder);
    ASSERT_TRUE(start.program.Started());
    const std::optional<int> status = start.program.WaitForEnd(std::chrono::seconds(60));
    installer.reset();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    const Witnessed seen = ReadWitness(start.witness);
    EXPECT_FALSE(seen.mainShown);
    ASSERT_EQ(seen.boxes.size(), 1u);
    const std::string& box = seen.boxes[0];
    EXPECT_EQ(box.rfind(c.first, 0), 0u) << box;
    ASSERT_GE(box.size(), c.last.size()) << box;
    EXPECT_EQ(box.substr(box.size() - c.last.size()), c.last) << box;
  }
}

// Gives a folder tree to an account and a group.
void GiveTree(const std::string& folder, uid_t user, gid_t group) {
  ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    ASSERT_EQ(::lchown(entry.path().c_str(), user, group), 0) << entry.path();
}

// Both members' programs at once on the database of their group's folder: the second one's
// engine cannot open the file the first one's holds. Its box says that another program
// holds the database, not that the path in "Database.cfg" were wrong; the window opens
// without it. As root the first member is "nobody"; otherwise both are the test's user.
TEST(ProgramStart, ADatabaseAnotherMembersProgramHoldsIsSaidSo) {
  TempDir dir;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  const bool root = ::geteuid() == 0;
  if (root) GiveTree(folder, kNobody, ::getegid());
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  const std::string database = folder + "Db/Ruvelo.gdb";
  // Its start may close and open the database again (a backup that is due): the database
  // is looked at once its window shows, when the start is over.
  const std::string firstWitness = folder + "first.witness";
  RunningProgram::Options options = WitnessedProgram::Options(firstWitness, false);
  options.asAnAccount = true;
  RunningProgram first({folder + "KorvanLodex"}, options);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(formstest::WaitFor([&] { return ReadWitness(firstWitness).mainShown; }, 60000))
      << "the first member's program did not show its window";
  ASSERT_TRUE(records::DatabaseFileHeld(database))
      << "the first member's program did not open the database";
  WitnessedProgram second(folder);
  ASSERT_TRUE(second.program.Started());
  const Witnessed seen = second.WaitFor([](const Witnessed& w) { return w.mainShown; });
  EXPECT_TRUE(seen.mainShown) << "the window did not open";
  EXPECT_NE(BoxWith(seen, "Не удалось открыть базу данных:\n", database,
                    {"Базу данных держит другая программа: KorvanLodex другого пользователя или "
                     "другой установки. Закройте ее и запустите программу снова"}),
            "")
      << Boxes(seen);
  EXPECT_EQ(Boxes(seen).find("Database.cfg"), std::string::npos) << Boxes(seen);
  second.ExpectEndOnSignal(SIGTERM);
  first.Signal(SIGTERM);
  const std::optional<int> status = first.WaitForEnd(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << "the first member's program did not end";
}

// Files an earlier build left in a group's folder with other modes: the lock file
// read-only to everybody (0444), which keeps every other member's installer from taking
// it alone; the operator list closed to the group (0600), which another member's upgrade
// can neither link nor copy; the database and the settings that hold its password open to
// others (0644, 0664). Their owner's program gives each this build's mode at its start:
// then another member of the group takes the lock alone, as that member's installer does,
// and reads the operator list and the settings, and users outside the group read none.
// As root the owner is "nobody" and the member an account of the group; otherwise both are
// the test's user.
TEST(ProgramStart, TheOwnersStartGivesTheFilesOfAnEarlierBuildTheirModes) {
  TempDir dir;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  const bool root = ::geteuid() == 0;
  const gid_t group = root ? 54500 : ::getegid();
  const std::string lockFile = gui::InstallationLockPath(folder);
  const std::string operators = folder + "Operators.cfg";
  const std::string database = folder + "Db/Ruvelo.gdb";
  const std::string settings = folder + "Database.cfg";
  ASSERT_TRUE(platform::WriteFileAtomic(lockFile, ""));
  ASSERT_TRUE(SaveOperatorsConfig(operators, TOperatorList(1)));
  if (root) GiveTree(folder, kNobody, group);
  for (const std::string& sub : {folder, folder + "Db"})
    ASSERT_EQ(::chmod(sub.c_str(), 02775), 0);
  const std::pair<std::string, mode_t> files[] = {
      {lockFile, 0444}, {operators, 0600}, {database, 0644}, {settings, 0664}};
  for (const auto& [file, mode] : files) ASSERT_EQ(::chmod(file.c_str(), mode), 0) << file;
  const std::string witness = folder + "witness.txt";
  RunningProgram::Options options = WitnessedProgram::Options(witness, false);
  options.asAnAccount = true;
  RunningProgram owner({folder + "KorvanLodex"}, options);
  ASSERT_TRUE(owner.Started());
  ASSERT_TRUE(formstest::WaitFor([&] { return ReadWitness(witness).mainShown; }, 60000))
      << "the owner's program did not show its window";
  owner.Signal(SIGTERM);
  const std::optional<int> status = owner.WaitForEnd(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << "the owner's program did not end";
  for (const auto& [file, mode] : files) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u) << file << " " << std::oct << st.st_mode;
  }
  const pid_t member = ::fork();
  if (member == 0) {
    const gid_t groups[] = {group};
    if (root && (::setgroups(1, groups) != 0 || ::setgid(54502) != 0 || ::setuid(54502) != 0))
      ::_exit(90);
    const gui::InstallationLock alone(folder, gui::InstallationLock::Mode::Exclusive);
    std::string list, read;
    ::_exit(alone.Taken() && platform::ReadFileBytes(operators, list) &&
                    platform::ReadFileBytes(settings, read)
                ? 0
                : 1);
  }
  int result = 0;
  ASSERT_TRUE(WaitForChild(member, &result)) << "the member's lock did not end";
  EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0)
      << "another member could not take the lock alone or read the operator list and the "
         "settings: "
      << result;
}

// What the program writes in its group's installation (02775) under the umask of its
// user, its list of files to import that a member left closed to the group (0600) among it,
// is the group's to read and write and closed to users outside the group: the list, once
// the program has stored what it listed, the settings, the log and the lock file. As root
// the program runs as "nobody", with a member and an outsider of accounts of their own;
// otherwise the modes tell it.
TEST(ProgramStart, WhatTheProgramWritesInAGroupsInstallationIsTheGroupsWhateverTheUmask) {
  const bool root = ::geteuid() == 0;
  const gid_t group = root ? 54500 : ::getegid();
  for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE("umask 0" + std::to_string(mask >> 3) + std::to_string(mask & 7));
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    const std::string list = folder + "SaveList.lst";
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "1000", NR58Record()));
    ASSERT_TRUE(CfgWriteLines(list, {folder + "1000"}, 0600));
    ASSERT_EQ(::chmod(list.c_str(), 0600), 0);
    if (root) GiveTree(folder, kNobody, group);
    for (const std::string& sub : {folder, folder + "Db"})
      ASSERT_EQ(::chmod(sub.c_str(), 02775), 0);
    const mode_t previous = ::umask(mask);
    RunningProgram::Options options = WitnessedProgram::Options(folder + "witness.txt", false);
    options.asAnAccount = true;
    RunningProgram program({folder + "KorvanLodex"}, options);
    ::umask(previous);
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(formstest::WaitFor(
        [&] {
          CfgLines left;
          return CfgReadLines(list, left) && left.empty();
        },
        60000))
        << "the listed record was not stored";
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForEnd(std::chrono::seconds(60)).has_value())
        << "the program did not end within a minute";
    std::vector<std::string> written = {list, gui::InstallationLockPath(folder)};
    for (const char* file : {"Interface.cfg", "KLlog.tst"})
      if (std::filesystem::exists(folder + file)) written.push_back(folder + file);
    for (const std::string& file : written) {
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 07777, 0660u) << file << " " << std::oct << st.st_mode;
      EXPECT_EQ(st.st_gid, group) << file;
    }
    if (!root) continue;
    // A member reads and writes each; an outsider opens none.
    for (const auto& [uid, member] : {std::pair{uid_t{54502}, true}, {uid_t{54503}, false}}) {
      const pid_t child = ::fork();
      if (child == 0) {
        const gid_t groups[] = {member ? group : gid_t{54503}};
        if (::setgroups(1, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(90);
        for (const std::string& file : written) {
          const int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
          if ((fd >= 0) != member || (!member && errno != EACCES)) ::_exit(1);
          if (fd >= 0) ::close(fd);
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_TRUE(WaitForChild(child, &status));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << (member ? "a member could not open a file the program wrote"
                     : "an outsider opened a file the program wrote");
    }
  }
}

// The half copy that a backup killed during its copy left beside the database, and the
// whole new settings file that a writer killed between its two steps left beside the old
// one, go at the next start however soon it comes after the kill; it makes no backup (none
// is due). They are regular files of a temporary's name that no process holds. A link of
// such a name is no copy: it stays, and so does what it leads to.
TEST(ProgramStart, WhatAKilledBackupOrSettingsWriteLeftGoesAtTheNextStart) {
  const struct {
    const char* what;
    const char* name;  // in the program folder
    bool link;
    bool started;  // the program started and ended there before
  } cases[] = {
      {"a backup's half copy", "Db/Archiv_2024_05_06.gbk.tmpK1ll3d", false, false},
      {"a settings file's temporary", "Interface.cfg.tmpK1ll3d", false, true},
      {"the global search window's settings temporary", "GlobalTable.cfg.tmpK1ll3d", false, false},
      {"a link of a backup temporary's name", "Db/Archiv_2024_05_06.gbk.tmpK1ll3d", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    const std::string half = folder + c.name;
    const std::string target = dir.File("elsewhere.gbk");
    if (c.started) {
      // A start and end before: the settings hold what a start keeps, so the next start
      // writes none of them.
      WitnessedProgram earlier(folder);
      ASSERT_TRUE(earlier.program.Started());
      ASSERT_TRUE(earlier.WaitFor([](const Witnessed& seen) { return seen.mainShown; }).mainShown);
      earlier.ExpectEndOnSignal(SIGTERM);
    }
    // Written just now, by a writer killed just now.
    ASSERT_TRUE(platform::WriteFileAtomic(c.link ? target : half, std::string(12 << 10, '\0'),
                                          0600));
    if (c.link) ASSERT_EQ(::symlink(target.c_str(), half.c_str()), 0);
    WitnessedProgram start(folder);
    ASSERT_TRUE(start.program.Started());
    EXPECT_TRUE(start.WaitFor([](const Witnessed& seen) { return seen.mainShown; }).mainShown)
        << "the window did not open";
    if (!c.link) {
      EXPECT_TRUE(formstest::WaitFor([&] { return !platform::PathExists(half); }, 60000))
          << "the leftover stayed";
    }
    start.ExpectEndOnSignal(SIGTERM);
    struct stat st {};
    if (c.link) {
      EXPECT_EQ(::lstat(half.c_str(), &st), 0) << "the link went";
      EXPECT_TRUE(platform::FileExists(target)) << "what the link leads to went";
    }
  }
}

}  // namespace


namespace {

using hostile::Kind;

// The other member of the group who makes the links (the test runs as root) and what the
// link of his leads to: a file of the running user's own, outside the folder.
constexpr uid_t kOtherMember = 54501;
const std::string kUsersOwnText = "the user's own file, not the installation's\n";

// Puts `kind` in the place of the file `path`; `victim` is the user's own file that another
// user's link names; the folder of the user's that another user's link in the place of the
// file's folder names is the victim's folder.
bool Spoil(Kind kind, const std::string& path, const std::string& victim) {
  std::error_code error;
  if (kind == Kind::AnotherUsersFolderLink) {
    // What the folder held, as the user's own files open to others to read.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::filesystem::path own = std::filesystem::path(victim).parent_path() /
                                      folder.filename();
    std::filesystem::copy(folder, own, std::filesystem::copy_options::recursive, error);
    if (error) return false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(own))
      if (entry.is_regular_file() && ::chmod(entry.path().c_str(), 0644) != 0) return false;
    std::filesystem::remove_all(folder, error);
    return !error && ::symlink(own.c_str(), folder.c_str()) == 0 &&
           ::lchown(folder.c_str(), kOtherMember, kOtherMember) == 0;
  }
  std::filesystem::remove_all(path, error);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  if (kind != Kind::AnotherUsersLink) return hostile::MakeInPlace(kind, path);
  return platform::WriteFileAtomic(victim, kUsersOwnText, 0644) &&
         ::symlink(victim.c_str(), path.c_str()) == 0 &&
         ::lchown(path.c_str(), kOtherMember, kOtherMember) == 0;
}

using hostile::Standing;

// Every entry of a tree as it stands, with the bytes of its files.
std::map<std::string, std::string> Standings(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    std::string value = Standing(e.path().string());
    if (e.is_regular_file() && !e.is_symlink()) {
      std::string bytes;
      value += platform::ReadFileBytes(e.path().string(), bytes) ? ":" + bytes : ": unread";
    }
    entries[e.path().string()] = value;
  }
  return entries;
}

}  // namespace

// The files of the program folder that the program reads or writes, each in turn replaced
// by every kind of hostile file another member of a shared installation can put there: the
// program waits on none of them (its window shows, a signal ends it), names in a box each
// one it cannot take, reads no huge file into memory, and writes through no link that
// another user made, in the place of the file or of its folder (the user's own file or
// folder it leads to stays as it was: no database opened there, no backup made there). The files of one
// stage share a start: the settings at a start of their own, the dumps of the exchange
// with the viewer library and the log at a start that imports a record listed in
// "SaveList.lst", the language texts of the libraries at another such start, the database
// at a start of its own. A file added to the folder is covered by a line of the table.
TEST(ProgramStart, NoKindOfHostileFileInThePlaceOfAFileOfTheFolderIsWaitedOnOrWrittenThrough) {
  enum class Stage { Settings, Exchange, Texts, Database };
  const bool root = ::geteuid() == 0;
  const auto always = [](Kind) { return true; };
  const auto never = [](Kind) { return false; };
  const auto notHuge = [](Kind kind) { return kind != Kind::HugeSparseFile; };
  const auto notALink = [](Kind kind) { return kind != Kind::AnotherUsersLink; };
  const auto notAFolderLink = [](Kind kind) { return kind != Kind::AnotherUsersFolderLink; };
  const struct {
    const char* name;
    Stage stage;
    std::function<bool(Kind)> tried;  // the kinds put in its place
    std::function<bool(Kind)> named;  // a box names the file
    std::function<bool(Kind)> kept;   // what stands there stays (a dump is rewritten in place)
  } files[] = {
      {"Languages.cfg", Stage::Settings, always, always, always},
      {"Tables.cfg", Stage::Settings, always, always, always},
      {"Forms.cfg", Stage::Settings, always, always, always},
      {"Interface.cfg", Stage::Settings, always, always, always},
      {"SaveList.lst", Stage::Settings, always, never, always},
      // Locked, never read: a huge one is a lock file like any other, given its mode.
      {"KorvanLodex.lock", Stage::Settings, notHuge, always, always},
      {"KL_Cmd_Buffer.tst", Stage::Exchange, always, notHuge, notHuge},
      {"Answer_DLL.tst", Stage::Exchange, always, notHuge, notHuge},
      {"KL_Data_Buffer.tst", Stage::Exchange, always, notHuge, notHuge},
      {"KLlog.tst", Stage::Exchange, always, never, always},
      // Read whole by the libraries and never written: another user's link is only read.
      {"RESOURCE/klrestext_RUS_utf8.rsp", Stage::Texts, notALink, notAFolderLink, always},
      // A database may be as large as its records make it.
      {"Db/Ruvelo.gdb", Stage::Database, notHuge, always, always},
  };
  for (const Kind kind : hostile::kKinds) {
    // Only root can make a link that is another user's.
    const bool folderLink = kind == Kind::AnotherUsersFolderLink;
    if ((kind == Kind::AnotherUsersLink || folderLink) && !root) continue;
    for (const Stage stage : {Stage::Settings, Stage::Exchange, Stage::Texts, Stage::Database}) {
      TempDir dir, own;
      const std::string folder = dir.Path();
      std::vector<std::string> expected;
      std::map<std::string, std::string> standing;
      std::string spoiled;
      for (const auto& file : files) {
        // The program folder itself is the program's, found without links: the folders in
        // it are what another user can make a link.
        if (file.stage != stage || !file.tried(kind) ||
            (folderLink && std::string(file.name).find('/') == std::string::npos))
          continue;
        if (spoiled.empty()) CopyProgramFolder(folder);
        spoiled += std::string(spoiled.empty() ? "" : ", ") + file.name;
        const std::string path = folder + file.name;
        const std::string victim =
            own.Path() + std::filesystem::path(file.name).filename().string();
        ASSERT_TRUE(Spoil(kind, path, victim)) << file.name;
        // The start gives a file of the user's own the installation's mode: one that has it
        // already shows whether anything else of it changed.
        if (kind == Kind::HugeSparseFile)
          ASSERT_EQ(::chmod(path.c_str(), platform::DataFileModeOfFile(path)), 0) << file.name;
        if (file.kept(kind)) standing[path] = Standing(path);
        if (file.named(kind)) expected.push_back(path);
      }
      if (spoiled.empty()) continue;
      SCOPED_TRACE(std::string(hostile::Label(kind)) + " as " + spoiled);
      const auto ownBefore = Standings(own.Path());
      if (stage == Stage::Exchange || stage == Stage::Texts) {
        std::filesystem::create_directories(folder + "records");
        ASSERT_TRUE(platform::WriteFileAtomic(folder + "records/1000", NR58Record()));
        ASSERT_TRUE(CfgWriteLines(folder + "SaveList.lst", {folder + "records/1000"}));
      }
      WitnessedProgram started(folder);
      ASSERT_TRUE(started.program.Started());
      const auto allNamed = [&](const Witnessed& w) {
        const auto named = [&](const std::string& p) { return BoxWith(w, "", p) != ""; };
        return w.mainShown && std::all_of(expected.begin(), expected.end(), named);
      };
      const Witnessed seen = started.WaitFor(allNamed);
      EXPECT_TRUE(seen.mainShown) << "the window did not open";
      for (const std::string& path : expected)
        EXPECT_NE(BoxWith(seen, "", path), "") << path << " is not named:\n" << Boxes(seen);
      started.ExpectEndOnSignal(SIGTERM);
      for (const auto& [path, before] : standing)
        EXPECT_EQ(Standing(path), before) << path << " was replaced";
      EXPECT_EQ(Standings(own.Path()), ownBefore) << "the user's own files were written";
      for (const auto& entry : std::filesystem::directory_iterator(own.Path())) {
        if (folderLink) break;
        std::string text;
        EXPECT_TRUE(platform::ReadFileBytes(entry.path().string(), text));
        EXPECT_EQ(text, kUsersOwnText) << entry.path() << " written through another's link";
        EXPECT_EQ(Standing(entry.path().string()),
                  "33188 0 " + std::to_string(kUsersOwnText.size()))
            << entry.path();
      }
    }
  }
}

// Without a runtime folder the program keeps its single-instance lock in a folder of the
// user's own under the temporary folder. Another user who made a folder of that name first,
// open to all, with FIFOs under the names of the lock and of its socket, keeps no start
// from showing its window: that folder is not used; a second start still finds the first.
TEST(ProgramStart, AnotherUsersInstanceFolderHoldingFifosIsNotUsed) {
  TempDir dir, temporary;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  const std::string taken = temporary.Path() + "KorvanLodex-" + std::to_string(::getuid());
  ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
  for (const char* name : {"KorvanLodex.lock", "KorvanLodex.lock.rmlock"})
    ASSERT_EQ(::mkfifo((taken + "/" + name).c_str(), 0666), 0) << name;
  // As root the folder and its FIFOs are another account's; otherwise the folder is the
  // user's own but open to others, which is not used either.
  if (::geteuid() == 0) {
    for (const std::string& path :
         {taken, taken + "/KorvanLodex.lock", taken + "/KorvanLodex.lock.rmlock"})
      ASSERT_EQ(::lchown(path.c_str(), kOtherMember, kOtherMember), 0) << path;
  }
  std::filesystem::permissions(temporary.Path(), std::filesystem::perms(01777));
  const std::string witness = folder + "witness.txt";
  RunningProgram::Options options = WitnessedProgram::Options(witness, false);
  options.environment.push_back("XDG_RUNTIME_DIR=");
  options.environment.push_back("TMPDIR=" + temporary.Path());
  RunningProgram program({folder + "KorvanLodex"}, options);
  ASSERT_TRUE(program.Started());
  formstest::WaitFor([&] { return ReadWitness(witness).mainShown || !program.Running(); }, 60000);
  const Witnessed seen = ReadWitness(witness);
  EXPECT_TRUE(seen.mainShown) << "the window did not open:\n" << Boxes(seen);
  // A second start of the same user finds the first and ends.
  RunningProgram second({folder + "KorvanLodex"}, options);
  ASSERT_TRUE(second.Started());
  const std::optional<int> secondEnd = second.WaitForEnd(std::chrono::seconds(60));
  EXPECT_TRUE(secondEnd.has_value()) << "the second start did not end";
  program.Signal(SIGTERM);
  const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << "the program did not end within a minute of SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The one box a start shows in a language.
struct SaidInLanguage {
  int language;
  const char* said;
};

// Starts the program beside its first start once in each language: each start shows only
// the box of its language and ends, without a window of its own.
template <class Options, std::size_t N>
void ExpectSecondStartsSay(const std::string& folder, const Options& options,
                           const SaidInLanguage (&cases)[N]) {
  for (const SaidInLanguage& c : cases) {
    SCOPED_TRACE(c.language);
    UseLanguage(folder, c.language);
    const std::string witness = folder + "second" + std::to_string(c.language) + ".witness";
    RunningProgram second({folder + "KorvanLodex"}, options(witness));
    ASSERT_TRUE(second.Started());
    const std::optional<int> status = second.WaitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the second start did not end within a minute";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const Witnessed seen = ReadWitness(witness);
    EXPECT_EQ(seen.boxes, std::vector<std::string>{c.said});
    EXPECT_FALSE(seen.mainShown) << "the second start showed its window";
  }
}

// A start beside a running program of the same user that does not answer (stopped, as a
// program that hangs is) says so in the operator's language once it has waited for an
// answer, and ends with no window of its own.
TEST(ProgramStart, AStartBesideAProgramThatDoesNotAnswerSaysSo) {
  TempDir dir, runtime;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  // One user: the starts share the runtime folder of the single-instance lock.
  std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const auto options = [&](const std::string& witness) {
    RunningProgram::Options options = WitnessedProgram::Options(witness, false);
    options.environment.push_back("XDG_RUNTIME_DIR=" + runtime.Path());
    return options;
  };
  const std::string firstWitness = folder + "first.witness";
  RunningProgram first({folder + "KorvanLodex"}, options(firstWitness));
  ASSERT_TRUE(first.Started());
  formstest::WaitFor([&] { return ReadWitness(firstWitness).mainShown || !first.Running(); },
                     60000);
  ASSERT_TRUE(ReadWitness(firstWitness).mainShown) << "the first program's window did not show";
  first.Signal(SIGSTOP);
  const SaidInLanguage cases[] = {{1, "KorvanLodex всё ещё работает и не отвечает."},
                                  {2, "KorvanLodex is still running and does not answer."}};
  ExpectSecondStartsSay(folder, options, cases);
  first.Signal(SIGCONT);
  first.Signal(SIGTERM);
  EXPECT_TRUE(first.WaitForEnd(std::chrono::seconds(60)).has_value())
      << "the first program did not end";
}

namespace {

// A server that takes every connection and never answers: a database on it keeps a program
// that opens it in its start for minutes.
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd wait{listener_, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0) continue;
        const int taken = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        taken_.push_back(taken);
      }
    });
  }
  ~SilentServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int taken : taken_) ::close(taken);
    if (listener_ >= 0) ::close(listener_);
  }
  int Port() const { return port_; }
  bool Connected() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !taken_.empty();
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> taken_;
  std::thread thread_;
};

}  // namespace

// A start beside a program of the same user that is still starting (its database on a
// server that never answers keeps it from its event loop) says that it is starting, in the
// operator's language, and ends; it never says that the program hangs.
TEST(ProgramStart, AStartBesideAProgramStillStartingSaysItStarts) {
  TempDir dir, runtime;
  const std::string folder = dir.Path();
  CopyProgramFolder(folder);
  SilentServer server;
  ASSERT_GT(server.Port(), 0);
  ASSERT_TRUE(CfgWriteLines(folder + "Database.cfg",
                            {"[Database]", "\"Path\"=\"127.0.0.1/" + std::to_string(server.Port()) +
                                               ":/nowhere/Ruvelo.gdb\""}));
  std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const auto options = [&](const std::string& witness) {
    RunningProgram::Options options = WitnessedProgram::Options(witness, false);
    options.environment.push_back("XDG_RUNTIME_DIR=" + runtime.Path());
    return options;
  };
  RunningProgram first({folder + "KorvanLodex"}, options(folder + "first.witness"));
  ASSERT_TRUE(first.Started());
  formstest::WaitFor([&] { return server.Connected() || !first.Running(); }, 60000);
  ASSERT_TRUE(server.Connected()) << "the first program did not open its database";
  const SaidInLanguage cases[] = {
      {1, "KorvanLodex ещё запускается. Его окно откроется, когда запуск закончится."},
      {2, "KorvanLodex is still starting. Its window will open once the start has ended."}};
  ExpectSecondStartsSay(folder, options, cases);
  EXPECT_TRUE(first.Running()) << "the first program did not stay in its start";
}
