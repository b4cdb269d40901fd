// Feeds arbitrary view commands to the record loading of the viewer window without its
// controls: the header checks, the blocks, the NR58 plug-in, the earlier edits and the
// operator note, the walk over the tables of the serialized record and the caption; the
// same bytes go through the bitmap decoder of video frames of both kinds.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/VideoFrame.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"
#include "runtime/KLResources.h"
#include "testsupport/ProgramFolderFiles.h"
#include "viewer/LibraryFolder.h"
#include "viewer/window/RecordView.h"

namespace {

std::string g_folder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

// A program folder of its own: the NR58 plug-in, empty companion files and the language
// texts.
void SetUpProgramFolder() {
  g_folder = "/tmp/kl_fuzz_viewerload_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(g_folder);
  std::atexit(&RemoveFolder);
  std::filesystem::copy_file(KL_FUZZ_DIST_DIR "/Morvask.so", g_folder + "Morvask.so",
                             std::filesystem::copy_options::overwrite_existing);
  for (const char* name : {"Halvine.so", "Pexlor.so", "Quenvo.so", "Pagrix.so"})
    platform::WriteFileAtomic(g_folder + name, "");
  viewer_test::WriteLanguageFiles(g_folder);
  viewer::SetLibraryFolderOverride(g_folder);
  KLResources::set_folder(g_folder);
  KLResources::instance().reload_language_texts();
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
  viewer::RecordData record;
  record.command.assign(data, data + size);
  if (record.command.size() >= 4) {
    record.command[0] = vcView;
    record.command[1] = record.command[2] = record.command[3] = 0;
  }
  viewer::HeaderControls controls;
  DecoderHost decoder;
  viewer::LastError error;
  const viewer::ViewMode mode;
  const auto ignore = [](const std::string&) {};
  if (viewer::load_record_view(record, controls, decoder, error, mode, ignore)) {
    for (const char* name : {"pRecordNumber", "pCreationDate", "pLastName", "pComment"}) {
      ElementValues values;
      values.name = name;
      CParameterModel shown(values, "", "", false, false, PMT_Parameter, 0, 0);
      viewer::fill_parameter_element(record, shown, nullptr, ignore);
      CParameterModel edited(values, "", "", true, false, PMT_EditField, 0, 0);
      viewer::fill_parameter_element(record, edited, nullptr, ignore);
    }
    TableElement table;
    while (viewer::next_serialized_table(record, table)) table = {};
    (void)viewer::window_caption(record);
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)DecodeVideoFrame(bytes, 7);
  (void)DecodeVideoFrame(bytes, 8);
  return 0;
}
