// Feeds arbitrary bytes as "SetLodex.cfg" to the setup merge, over an installed
// "Interface.cfg" and "Tables.cfg", and reads the merged files back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/CfgFile.h"
#include "fuzz/RunFolder.h"
#include "installer/SetupConfig.h"
#include "platform/FileIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::RunFolder run("setupcfg");
  const std::string& folder = run.Path();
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
