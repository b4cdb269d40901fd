// Feeds arbitrary bytes as a Ruvelo record to the plug-in state behind Halvine's exports,
// in both call orders of the hosts, from a program folder with language texts and a small
// screen resource set; reads back every getter and, for the record types with pictures,
// the picture (twice for a video frame).
#include <cstdint>
#include <vector>

#include "decoders/ruvelo/CRecordRuvelo.h"
#include "decoders/ruvelo/HalvinePlugin.h"
#include "fuzz/DrainDecoder.h"
#include "fuzz/RunFolder.h"
#include "platform/FileIO.h"
#include "runtime/KLResources.h"
#include "testsupport/ScreenResourceSet.h"

namespace {

void ProgramFolder() {
  static fuzzing::RunFolder folder("halvine");
  static bool written = false;
  if (written) return;
  written = true;
  platform::WriteFileAtomic(folder.Path() + "Languages.cfg",
                            "[Languages]\r\n\"Count\"=\"3\"\r\n\"Number\"=\"1\"\r\n");
  std::string texts = "KLRES";
  for (int n = 1; n <= 300; ++n) texts += '\0' + ("L" + std::to_string(n));
  WriteScreenResourceSet(folder.Path(), TestScreenResourceSet());
  platform::WriteFileAtomic(folder.Path() + "RESOURCE/klrestext_RUS_utf8.rsp", texts);
  KLResources::set_folder(folder.Path());
}

bool HasPicture(int type) {
  for (int t : {259, 4355, 771, 1283, 5379, 1539, 8, 1027, 5123, 13827, 30211})
    if (t == type) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ProgramFolder();
  HalvinePlugin& plugin = Halvine();
  for (int headerOnly = 0; headerOnly <= 1; ++headerOnly) {
    if (plugin.InitRecord(data, static_cast<int>(size), 0, 0, headerOnly) != 0) continue;
    plugin.SetYRT(0);
    plugin.DoWork();
    const auto* record = static_cast<const CRecordRuvelo*>(plugin.Record());
    const int type = record ? record->StoredType() : -1;
    DrainDecoder(plugin, HasPicture(type) ? type : 0);
    if (type == 8) {
      std::vector<std::uint8_t> frame(640 * 480 * 4);
      int len = 0;
      plugin.GetDefectImage(8, frame.data(), &len);
    }
    plugin.Free();
  }
  return 0;
}
