// Feeds arbitrary view commands to the record loading of the viewer window without its
// controls: the header checks, the blocks, the NR58 plug-in, the earlier edits and the
// operator note, the walk over the tables of the serialized record and the caption; the
// same bytes go through the bitmap decoder of video frames of both kinds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/VideoFrame.h"
#include "fuzz/ViewerFuzzFolder.h"
#include "runtime/KLResources.h"
#include "viewer/window/RecordView.h"

namespace {

void SetUpProgramFolder() {
  const std::string folder = fuzzing::SetUpViewerFuzzFolder("viewerload");
  KLResources::set_folder(folder);
  KLResources::instance().reload_language_texts();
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
    command[0] = vcView;
    command[1] = command[2] = command[3] = 0;
  }
  viewer::RecordData record;
  record.command = command;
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
