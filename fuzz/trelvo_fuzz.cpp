// Feeds arbitrary command buffers to the viewer library's import path: the command checks,
// "Forms.cfg", the NR58 plug-in and the reading of the header fields it hands out.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/ViewerFuzzFolder.h"
#include "viewer/Trelvo.h"

namespace {

void Answer(const char* data, int size) {
  if (size > 0) {
    // What the main program does with an answer.
    (void)SplitViewerAnswer(data + 8, static_cast<std::size_t>(size) - 8);
  }
}

// A program folder of its own whose "Forms.cfg" lists the NR58 report.
void SetUpProgramFolder() {
  const std::string folder = fuzzing::SetUpViewerFuzzFolder("trelvo");
  CfgWriteLines(folder + "Forms.cfg", viewer_test::FormsConfig("1", {{"0x00005205"}}));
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
