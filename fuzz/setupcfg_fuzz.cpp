// Feeds arbitrary bytes as "SetLodex.cfg" to the setup merge, over an installed
// "Interface.cfg" and "Tables.cfg", and reads the merged files back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/CfgFile.h"
#include "installer/SetupConfig.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The folder of the run, removed when the process ends.
  static const struct Folder {
    std::string path = "/tmp/kl_fuzz_setupcfg_" + std::to_string(getpid()) + "/";
    Folder() {
      std::filesystem::create_directories(path);
      platform::SetMessageHandler([](const std::string&) {});
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } run;
  const std::string& folder = run.path;
  platform::WriteFileAtomic(folder + "Interface.cfg",
                            "[Interface]\r\n\"Width\"=\"800\"\r\n\"Height\"=\"0\"\r\n");
  platform::WriteFileAtomic(folder + "Tables.cfg",
                            "[Tables]\r\n\"TablesCount\"=\"1\"\r\n\r\n[Tables\\Table1]\r\n"
                            "\"TableName\"=\"A\"\r\n\"Mask\"=\"01\"\r\n");
  platform::WriteFileAtomic(folder + "SetLodex.cfg",
                            std::string(reinterpret_cast<const char*>(data), size));
  std::string reason;
  const bool merged = installer::MergeSetupFiles(folder + "SetLodex.cfg", folder, &reason);
  if (!merged && reason.empty()) std::abort();  // a failure always says why
  CfgLines lines;
  CfgReadLines(folder + "Interface.cfg", lines);
  CfgReadLines(folder + "Tables.cfg", lines);
  return 0;
}
