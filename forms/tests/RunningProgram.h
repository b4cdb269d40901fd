#pragma once
// The built program started by a test as the operator starts it, from a copy of the
// program folder the build assembled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/CfgFile.h"
#include "testsupport/RunningProgram.h"

namespace formstest {

using ::RunningProgram;

// A copy of the program folder the build assembled: the program and its libraries linked
// where the file system allows (the program finds its folder through its own path), the
// rest copied, the empty database included. No backup schedule: the start shows no box.
inline void CopyProgramFolder(const std::string& to) {
  namespace fs = std::filesystem;
  const fs::path dist = KL_TEST_DIST_DIR;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dist)) {
    const fs::path target = fs::path(to) / fs::relative(entry.path(), dist);
    if (entry.is_directory()) {
      fs::create_directories(target);
      continue;
    }
    std::error_code linked;
    const bool program = entry.path().extension() == ".so" ||
                         entry.path().filename() == "KorvanLodex";
    if (program) fs::create_hard_link(entry.path(), target, linked);
    if (!program || linked) fs::copy_file(entry.path(), target);
  }
  ASSERT_TRUE(CfgWriteLines(to + "Interface.cfg", {"[Interface]", "\"PeriodBackUp\"=\"0\"",
                                                   "\"PeriodBackUpBegin\"=\"-1\"", ""}));
}

}  // namespace formstest
