// The built program started as the operator starts it, with a "Database.cfg" in its
// program folder that cannot be read: the operator reads which file it is, and the program
// opens no database in the place of the one the file names (not the database of the
// program folder, which it would take for a missing file).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

TEST(ProgramStart, ADatabaseCfgThatCannotBeReadIsNamedAndNoDatabaseOpensInItsPlace) {
  std::string binary;
  for (int i = 0; i < 512; ++i) binary += static_cast<char>(i * 37 % 256);
  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"a stray control byte on its last line",
       "[Database]\r\n\"Path\"=\"dbhost:/srv/Ruvelo.gdb\"\r\n\"User\"=\"SYSDBA\"\r\n"
       "\"Password\"=\"site\"\x01\r\n"},
      {"empty", ""},
      {"binary", binary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string folder = dir.Path();
    CopyProgramFolder(folder);
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "Database.cfg", c.content));
    // A record file left in the list: a program with a database would store it.
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "1000", NR58Record()));
    ASSERT_TRUE(CfgWriteLines(folder + "SaveList.lst", {folder + "1000"}));
    const std::string witness = folder + "witness.txt";
    RunningProgram::Options options;
    options.environment = {"QT_PLUGIN_PATH=" KL_TEST_BINARY_DIR "/witness",
                           "QT_STYLE_OVERRIDE=klboxwitness", "KL_BOX_WITNESS=" + witness};
    RunningProgram program({folder + "KorvanLodex"}, options);
    ASSERT_TRUE(program.Started());
    // The first start of a loaded machine can take most of a minute.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ReadWitness(witness).mainShown && program.Running() &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Witnessed seen = ReadWitness(witness);
    ASSERT_TRUE(seen.mainShown) << "the window did not open";
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_NE(seen.boxes[0].find("Не удалось прочитать файл " + folder + "Database.cfg"),
              std::string::npos)
        << seen.boxes[0];
    EXPECT_NE(seen.boxes[0].find("База данных не открыта"), std::string::npos) << seen.boxes[0];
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

}  // namespace
