#include "decoders/ruvelo/HalvinePlugin.h"

#include <cstring>

#include "decoders/ruvelo/CRecordRuvelo.h"
#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/EddyCurrent.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScanWindow.h"
#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/VideoFrame.h"
#include "runtime/KLResources.h"

namespace {

bool FromFrameSequence(int recordType) {
  return recordType == 1027 || recordType == 5123 || recordType == 13827 || recordType == 30211;
}

}  // namespace

int HalvinePlugin::PrepareRecord(std::span<const std::uint8_t> input) {
  // The language texts of the record are those of the files as they are now. A failed
  // load answers -2 for this record; the next record tries again.
  KLResources::forget_changed_language_texts();
  KLResources& texts = KLResources::instance();
  if (!texts.resources_loaded()) {
    KLResources::forget_language_texts();
    return kDecoderNoTexts;
  }
  input_ = input;
  // The renderer's state is megabytes: it is returned to its fresh form when a record has
  // used it, before the next record is read into it (after a fresh load it is fresh).
  if (rendererUsed_) scr_reset_state();
  rendererUsed_ = true;
  // The renderer reads the record into its own state, from the plug-in's bytes of it; its
  // results are not used: a record it cannot read still gets a record object, whose parse step
  // then fails.
  scr_init(texts.language_index() != 0 ? 1 : 0);
  scr_load_record_blocks(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  scr_recalc_settings();
  scr_update_gate_results();
  return kDecoderOk;
}

std::unique_ptr<CRecord> HalvinePlugin::CreateRecord(int recordType, int deviceKind,
                                                     bool headerOnly) {
  return std::make_unique<CRecordRuvelo>(recordType, deviceKind, input_, headerOnly);
}

void HalvinePlugin::ResetState() {
  input_ = {};
}

int HalvinePlugin::SetYRT(int mode) {
  if (mode < kYrtY || mode > kYrtT) mode = kYrtY;
  if (mode == kYrtY && Screen().settings.inputAngle == 90.0f) mode = kYrtR;
  Screen().yrt = mode;
  return mode;
}

int HalvinePlugin::GetDefectImageSize() {
  const auto* record = static_cast<const CRecordRuvelo*>(Record());
  if (record && record->FrameSequenceLength() > 0)
    return static_cast<int>(record->FrameSequenceLength());
  return kDefectImageFrameSize;
}

int HalvinePlugin::GetDefectImage(int recordType, void* dst, int* len) {
  if (!len) return kDecoderOk;
  // Draws the record type's screen into the frame buffer.
  switch (recordType) {
    case 1283:
    case 5379: Screen().settings.displayState |= kDisplayTofd; [[fallthrough]];
    case 259:
    case 4355:
    case 1027:
      scr_setup_protocol_screen();
      scr_redraw_protocol_screen();
      break;
    case 771: scr_render_eddy(); break;
    case 1539: scr_render_svk(); break;
    default: break;
  }
  *len = kDefectImageFrameSize;
  if (!dst) {
    *len = 0;
    return kDecoderOk;
  }
  if (recordType == 8) {
    // The screenshot is handed out once; a second request gets nothing.
    const std::vector<std::uint32_t> screenshot = scr_take_screenshot();
    if (screenshot.size() != kFramePixels) {
      *len = 0;
      return kDecoderOk;
    }
    std::memcpy(dst, screenshot.data(), kFrameBytes);
    return kDecoderOk;
  }
  if (FromFrameSequence(recordType)) {
    const auto* record = static_cast<const CRecordRuvelo*>(Record());
    if (!record) return kDecoderOk;
    *len = static_cast<int>(record->FrameSequenceLength());
    record->WriteFrameSequence(static_cast<std::uint8_t*>(dst));
    return kDecoderOk;
  }
  std::memcpy(dst, scr_frame(), kFrameBytes);
  return kDecoderOk;
}

HalvinePlugin& Halvine() {
  static HalvinePlugin plugin;
  return plugin;
}
