// The built program started as the operator starts it, with a "Database.cfg" in its
// program folder that cannot be read: the operator reads which file it is, and the program
// opens no database in the place of the one the file names (not the database of the
// program folder, which it would take for a missing file).
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "forms/tests/RunningProgram.h"
#include "platform/FileIO.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/TempDir.h"

namespace {

using formstest::CopyProgramFolder;
using formstest::RunningProgram;

// The boxes the program showed (the witness style's entries "box", text, "--"), and
// whether its main window has been shown.
struct Witnessed {
  std::vector<std::string> boxes;
  bool mainShown = false;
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
    seen.mainShown = seen.mainShown || text.substr(at, end - at) == "window FormMain";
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

// The texts of a box in the languages of the shipped dictionary.
struct BoxTexts {
  const char* cannotRead;
  const char* notOpen;
};
const BoxTexts kRussian = {"Не удалось прочитать файл ", "База данных не открыта"};
const BoxTexts kEnglish = {"Could not read the file ", "The database is not open"};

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
  // in the operator's language: why begins it, the file's path before it where named.
  const struct {
    const char* label;
    std::optional<std::string> content;
    int language;
    bool pathFirst;
    std::string why;
  } cases[] = {
      {"a stray control byte on its last line", stray, 1, true,
       " - не является текстом настроек: байт 0x01 в позиции "},
      {"a stray control byte, in English", stray, 2, true,
       " - is no configuration text: byte 0x01 at position "},
      {"empty", "", 1, false, "файл пуст"},
      {"empty, in English", "", 2, false, "the file is empty"},
      {"binary", binary, 1, true, " - не является текстом настроек: байт 0x"},
      {"a link to nothing", std::nullopt, 1, false, "Не удалось открыть файл "},
      {"a link to nothing, in English", std::nullopt, 2, false, "Could not open the file "},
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
    const std::string why = c.pathFirst ? settings + c.why : c.why;
    EXPECT_NE(seen.boxes[0].find(texts.cannotRead + settings + "\n\n" + why), std::string::npos)
        << seen.boxes[0];
    EXPECT_NE(seen.boxes[0].find("\n\n" + std::string(texts.notOpen)), std::string::npos)
        << seen.boxes[0];
    for (const std::string& file : OpenFiles(program.Pid()))
      EXPECT_EQ(file.find(".gdb"), std::string::npos) << file << " is open";
    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "the program did not end within 5 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // Nothing was imported anywhere: the file is still listed.
    CfgLines listed;
    EXPECT_TRUE(CfgReadLines(folder + "SaveList.lst", listed));
    EXPECT_EQ(listed, CfgLines{folder + "1000"});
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
    const int lock = ::open((folder + "KorvanLodex.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    WitnessedStart start(folder);
    ASSERT_TRUE(start.program.Started());
    const std::optional<int> status = start.program.WaitForEnd(std::chrono::seconds(60));
    ::close(lock);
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
