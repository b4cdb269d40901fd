// Feeds arbitrary command buffers to the viewer library's import path: the command checks,
// "Forms.cfg", the NR58 plug-in and the reading of the header fields it hands out.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileIO.h"
#include "platform/Prompt.h"
#include "viewer/LibraryFolder.h"
#include "viewer/Trelvo.h"
#include "testsupport/ProgramFolderFiles.h"

namespace {

std::string g_folder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

void Answer(const char* data, int size) {
  if (size > 0) {
    // What the main program does with an answer.
    (void)SplitViewerAnswer(data + 8, static_cast<std::size_t>(size) - 8);
  }
}

// A program folder of its own: the NR58 plug-in, empty companion files, the language
// texts and a "Forms.cfg" that lists the NR58 report.
void SetUpProgramFolder() {
  g_folder = "/tmp/kl_fuzz_trelvo_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(g_folder);
  std::atexit(&RemoveFolder);
  std::filesystem::copy_file(KL_FUZZ_DIST_DIR "/Morvask.so", g_folder + "Morvask.so",
                             std::filesystem::copy_options::overwrite_existing);
  for (const char* name : {"Halvine.so", "Pexlor.so", "Quenvo.so", "Pagrix.so"})
    platform::WriteFileAtomic(g_folder + name, "");
  viewer_test::WriteLanguageFiles(g_folder);
  CfgWriteLines(g_folder + "Forms.cfg", viewer_test::FormsConfig("1", {{"0x00005205"}}));
  viewer::SetLibraryFolderOverride(g_folder);
  platform::SetMessageHandler([](const std::string&) {});
  // Held for the whole run: the plug-in is loaded once, not anew for every input.
  dlopen((g_folder + "Morvask.so").c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    SetUpProgramFolder();
    return true;
  }();
  (void)ready;
  std::vector<std::uint8_t> command(data, data + size);
  if (command.size() >= 4) {
    command[0] = vcImport;
    command[1] = command[2] = command[3] = 0;
  }
  viewer::InitTrelvo(command.data(), static_cast<int>(command.size()), &Answer);
  return 0;
}
