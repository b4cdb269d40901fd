// Feeds arbitrary bytes to the configuration file reader and the value functions.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/CfgFile.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The file name carries the process id, so fuzzing processes running side by side each write
  // their own file.
  static const std::string path = "/tmp/kl_fuzz_cfgfile_" + std::to_string(getpid()) + ".cfg";
  // Runs once per process: it silences messages and registers removal of the temporary file at
  // exit.
  static bool quiet = [] {
    platform::SetMessageHandler([](const std::string&) {});
    std::atexit([] { std::remove(path.c_str()); });
    return true;
  }();
  (void)quiet;
  platform::WriteFileAtomic(path, std::string(reinterpret_cast<const char*>(data), size));

  CfgLines lines;
  CfgReadLines(path, lines);
  // The empty section name is tried along with the top section and the nested table and field
  // sections.
  for (const char* section : {"Main", "Tables\\Table1", "Tables\\Table1\\Field1", ""}) {
    CfgLines list;
    CfgExtractSection(&lines, section, &list);
    for (const auto& line : list) {
      std::string name = CfgLineName(line);
      (void)CfgGetInt(&list, name);
      std::uint8_t buffer[16];
      // CfgGetBinary gets the buffer together with its full size, 16 bytes.
      int length = sizeof buffer;
      (void)CfgGetBinary(&list, name, buffer, length);
      CfgSetString(&list, name, CfgCleanText(CfgLineValue(line)));
    }
    CfgReplaceSection(&lines, section, &list);
  }
  // The modified lines are saved back to the file the next input overwrites.
  CfgSaveSection(path, "Main", &lines);
  return 0;
}
