// SPS protocol pictures and the parameters of each scan.
#include "decoders/ruvelo/RuveloSPS.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "decoders/ruvelo/screen/ScanWindow.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/NumberFormat.h"

using platform::FormatC;

namespace {

// Caps the renderer's scan count at kScanSlots, so a larger stored count never reaches past the
// scan table; the constructor and every pass of the render loop call it.
int ScansInUse() {
  return static_cast<int>(std::min<std::uint32_t>(Screen().scans.scanCount, kScanSlots));
}

}  // namespace

// The frame count is fixed here, at scanCount_ times kFrameBytes bytes, all zero. If allocation
// throws bad_alloc, frames_ is left empty: RenderSPSFrames still adds every scan's parameters but
// copies no frame.
SPSFrameSequence::SPSFrameSequence() : scanCount_(ScansInUse()) {
  try {
    frames_.assign(static_cast<std::size_t>(scanCount_) * kFrameBytes, 0);
  } catch (const std::bad_alloc&) {
    frames_.clear();
  }
}

// Reads the scan index from the renderer rather than taking it as an argument; an index outside
// 0..kScanSlots-1 adds nothing. Each key ends in the 0-based index, while pDefIndex holds it
// 1-based, so scan 2 gives "pDefIndex2" = "3". The zone value keeps only the low four bits of
// zoneWord.
void AddScanParameters(ParameterQueue& parameters) {
  const ScanScreens& scans = Screen().scans;
  const int n = scans.currentScan;
  if (n < 0 || n >= kScanSlots) return;
  const ScanEntry& scan = scans.table[static_cast<std::size_t>(n)];
  parameters.push_back(CParameter(FormatC("pScanNum%d", n), "ССВК", "",
                                  FormatC("%d", static_cast<int>(scan.configNumber))));
  parameters.push_back(CParameter(FormatC("pZonMax%d", n), "Зона МВТП", "",
                                  FormatC("%d", static_cast<int>(scan.zoneWord & 0xF))));
  parameters.push_back(CParameter(FormatC("pDefIndex%d", n), "", "", FormatC("%d", n + 1)));
}

// The renderer's currentScan itself is the loop counter, so each renderer call acts on the scan
// being drawn. The bound is re-read on every pass, while pDefectsLimit and the frame buffer use
// scanCount_ from construction.
void SPSFrameSequence::RenderSPSFrames(ParameterQueue& parameters) {
  RendererState& s = Screen();
  parameters.push_back(CParameter("pDefectsLimit", "", "", FormatC("%d", scanCount_)));
  std::size_t cursor = 0;
  for (s.scans.currentScan = 0; s.scans.currentScan < ScansInUse(); ++s.scans.currentScan) {
    AddScanParameters(parameters);
    scr_setup_active_probe_window();
    if (s.scans.displayMode <= 2) scr_register_scan_window();
    // Saving and restoring currentScan around scr_select_scan keeps the loop at one scan per pass,
    // whatever the call leaves there.
    const int current = s.scans.currentScan;
    scr_select_scan();
    s.scans.currentScan = current;
    scr_draw_windows();
    // A scan beyond the frames made at the start gets its parameters but no frame.
    if (cursor + kFrameBytes <= frames_.size())
      std::memcpy(frames_.data() + cursor, scr_frame(), kFrameBytes);
    // The cursor advances even when nothing is copied, so scan n's frame always starts at n times
    // kFrameBytes.
    cursor += kFrameBytes;
  }
}
