#pragma once
// The program folder of a fuzz run through the viewer library: the NR58 plug-in of the
// fuzz build, empty files of the other plug-ins and the language texts, removed at exit.
// Messages are dropped; the plug-in stays loaded for the whole run, not anew for every
// input.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FileIO.h"
#include "platform/Prompt.h"
#include "testsupport/ProgramFolderFiles.h"
#include "viewer/LibraryFolder.h"

namespace fuzzing {

inline std::string& ViewerFuzzFolder() {
  static std::string folder;
  return folder;
}

// Makes the folder /tmp/kl_fuzz_<name>_<pid>/ and returns it, with a trailing '/'.
inline std::string SetUpViewerFuzzFolder(const std::string& name) {
  std::string& folder = ViewerFuzzFolder();
  folder = "/tmp/kl_fuzz_" + name + "_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(folder);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(ViewerFuzzFolder(), ec);
  });
  std::filesystem::copy_file(KL_FUZZ_DIST_DIR "/Morvask.so", folder + "Morvask.so",
                             std::filesystem::copy_options::overwrite_existing);
  for (const char* file : {"Halvine.so", "Pexlor.so", "Quenvo.so", "Pagrix.so"})
    platform::WriteFileAtomic(folder + file, "");
  viewer_test::WriteLanguageFiles(folder);
  viewer::SetLibraryFolderOverride(folder);
  platform::SetMessageHandler([](const std::string&) {});
  dlopen((folder + "Morvask.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return folder;
}

}  // namespace fuzzing
