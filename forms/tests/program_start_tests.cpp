// The built program started as the operator starts it, with a "Database.cfg" in its
// program folder that cannot be read: the operator reads which file it is, and the program
// opens no database in the place of the one the file names (not the database of the
// program folder, which it would take for a missing file). The same program on a folder
// whose files others of a shared installation may spoil: what stands in the place of a
// file it reads or locks, and locks taken by other accounts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "forms/tests/RunningProgram.h"
#include "gui/InstanceLock.h"
#include "platform/FileIO.h"
#include "testsupport/AsAnAccount.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"

namespace {

using formstest::CopyProgramFolder;
using formstest::RunningProgram;

// The boxes the program showed (the witness style's entries "box", text, "--"), whether
// its main window has been shown, and the titles of its menu bar then.
struct Witnessed {
  std::vector<std::string> boxes;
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

// Starts the program of the folder, with a style that writes down its boxes, and waits
// until its window is shown or it has ended.
struct WitnessedStart {
  std::string witness;
  RunningProgram program;
  explicit WitnessedStart(const std::string& folder)
      : witness(folder + "witness.txt"),
        program({folder + "KorvanLodex"}, Options(witness)) {}
  static RunningProgram::Options Options(const std::string& witness) {
    RunningProgram::Options options;
    options.environment = {"QT_PLUGIN_PATH=" KL_TEST_BINARY_DIR "/witness",
                           "QT_STYLE_OVERRIDE=klboxwitness", "KL_BOX_WITNESS=" + witness};
    return options;
  }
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
    RunningProgram::Options options;
    options.environment = {"QT_PLUGIN_PATH=" KL_TEST_BINARY_DIR "/witness",
                           "QT_STYLE_OVERRIDE=klboxwitness", "KL_BOX_WITNESS=" + witness};
    if (keepBoxes) options.environment.push_back("KL_BOX_WITNESS_KEEP=1");
    return options;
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
// access to the file gives it (a lock of its own alone, the program's shared lock) and
// cannot open the file for writing: the program starts as though nothing were held.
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
        struct flock shared {};
        shared.l_type = F_RDLCK;
        shared.l_whence = SEEK_SET;
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                          ::fcntl(fd, F_OFD_SETLK, &shared) == 0;
        const bool writes = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK) >= 0;
        const char outcome = held && !writes ? 'y' : 'n';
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

}  // namespace

