// The five passes of the multi-channel records.
#include "decoders/ruvelo/RuveloMultiPass.h"

#include <algorithm>
#include <cstring>

#include "decoders/ruvelo/screen/ChannelStore.h"
#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/WheelZones.h"
#include "platform/NumberFormat.h"

using platform::FormatC;

namespace {

// The frame's 0x9 items by the screen text of their caption.
struct DefectItem {
  const char* key;
  ItemCode code;
};
// Each defect view binds these six items under keys with the pass digit and the defect number
// appended. For example, pasN in pass 2, defect 11 becomes "pasN211".
constexpr DefectItem kDefectItems[] = {
    {"pasDefectDepthY", 0x90000002},      {"pasDistanceToDefectX", 0x90000003},
    {"pasDistanceByRayR", 0x90000004},    {"pasThresholdExcessM", 0x90000005},
    {"pasN", 0x90000006},                 {"pasDefectPresence", 0x90000001},
};

}  // namespace

MultiPassCollector::MultiPassCollector(std::int32_t recordType) : recordType_(recordType) {
  // The first pass's scanner comes from channel 0's number, and an unset number gives scanner 0.
  // LoadChannel(0) then puts channel 0's settings in place before anything is collected.
  currentScanner_ = ScannerOf(0, 0);
  LoadChannel(0);
  // Only the record types that draw frames (see HasFrames) prepare the wheel view, and they do so
  // before any pass.
  if (recordType_ == 5123 || recordType_ == 1027) scr_init_wheel_view();
}

int MultiPassCollector::ScannerOf(int channel, int unset) const {
  const ChannelStore& c = Screen().channels;
  if (channel < 0 || channel >= kChannelLimit) return unset;
  const std::uint32_t number = c.channels[static_cast<std::size_t>(channel)].channelNumber;
  // Channel numbers are stored one-based, with 0 meaning unset: number 3 gives scanner 2, and
  // number 0 gives `unset`.
  return number == 0 ? unset : static_cast<int>(number) - 1;
}

void MultiPassCollector::LoadChannel(int channel) const {
  RendererState& s = Screen();
  if (channel < 0 || channel >= kChannelLimit) return;
  s.channels.current = static_cast<std::uint32_t>(channel);
  // The channel's stored settings replace the live ones and are recalculated, so later drawing and
  // formatting work on that channel. An out-of-range channel changes nothing.
  s.settings = s.channels.channels[static_cast<std::size_t>(channel)];
  scr_recalc_settings();
}

int MultiPassCollector::DefectCount(int scanner) {
  if (scanner < 0 || scanner >= kChannelLimit) return 0;
  const ChannelStore& c = Screen().channels;
  const std::size_t store = c.zoneStores[static_cast<std::size_t>(scanner)].size();
  // This is the number of zone records the store can hold: the bytes past the zone map divided by
  // the record size, capped at kWheelZoneRecords. A store no longer than the map holds none, and
  // the stored count is then capped by this number.
  const std::size_t records =
      std::min<std::size_t>(store > kZoneMapBytes ? (store - kZoneMapBytes) / kZoneRecordBytes : 0,
                            kWheelZoneRecords);
  return static_cast<int>(std::min<std::size_t>(c.zoneCounts[static_cast<std::size_t>(scanner)], records));
}

bool MultiPassCollector::Render(int pass, int defect) const {
  // For 5123 this draws the wheel pass for (pass, defect); WriteFrames passes -1 to get the
  // overview. For 1027 it draws the channel pass and ignores both arguments.
  if (recordType_ == 5123) {
    scr_wheel_pass(pass, defect);
    return true;
  }
  if (recordType_ == 1027) {
    scr_channel_pass();
    return true;
  }
  return false;
}

bool MultiPassCollector::DrawZone(const ChannelPass& pass, int passIndex, int defect) const {
  // The pass's channel is made current before its zone trace is loaded. LoadChannel then loads the
  // settings of whatever channel is current after that load, so a redraw sees the state the pass
  // first drew with.
  Screen().channels.current = pass.channel;
  scr_load_zone_trace(pass.scanner, defect);
  LoadChannel(static_cast<int>(Screen().channels.current));
  scr_update_gate_results();
  // A pass index of kPasses or more still loads the zone but draws nothing and returns false.
  return passIndex < kPasses && Render(passIndex, defect);
}

MultiPassCollector::DefectView MultiPassCollector::MakeDefectView(const ChannelPass& pass,
                                                                  int passIndex, int defect) {
  DefectView view;
  // The frame is drawn here too: drawing leaves the renderer as the parameters and the
  // later passes expect it. Its pixels are drawn again when the frames are handed out.
  DrawZone(pass, passIndex, defect);
  // Fi and L are formatted from the renderer as DrawZone left it. Their keys take the pass digit
  // and the defect number: pass 1, defect 0 gives "pFi10".
  view.parameters.push_back(
      CParameter(FormatC("pFi%1d%d", passIndex, defect), "Fi", "", ScreenUtf8(scr_format_fi())));
  view.parameters.push_back(
      CParameter(FormatC("pL%1d%d", passIndex, defect), "L", "", ScreenUtf8(scr_format_l())));
  for (const DefectItem& item : kDefectItems) {
    CParamoutedParameter p(FormatC("%s%1d%d", item.key, passIndex, defect),
                           scr_find_item(item.code).item);
    // Formatting happens now, while this zone's state is live in the renderer.
    p.Format();
    view.outed.push_back(p);
  }
  return view;
}

void MultiPassCollector::Collect(const ParameterQueue& parameters, const OutedQueue& outed) {
  // Every pass's queues are moved into place once: growing the list would copy them all.
  if (passes_.empty()) passes_.reserve(kPasses);
  ChannelPass& pass = passes_.emplace_back();
  // The count and the scanner come from currentScanner_, which the constructor or the previous
  // pass set. The channel is whichever one the renderer has current.
  pass.defects = DefectCount(currentScanner_);
  pass.scanner = currentScanner_;
  pass.channel = Screen().channels.current;
  // Only frame-drawing record types make defect views; other types keep the count but make no
  // views.
  if (pass.defects > 0 && HasFrames()) {
    pass.views.reserve(static_cast<std::size_t>(pass.defects));
    for (int d = 0; d < pass.defects; ++d) pass.views.push_back(MakeDefectView(pass, passIndex_, d));
  }
  // One digit for pass indexes 0 to 9: in pass 3 a key "pX" becomes "pX3".
  const std::string digit = FormatC("%01d", passIndex_);
  for (const CParameter& p : parameters) {
    pass.parameters.push_back(p);
    pass.parameters.back().SetName(p.Name() + digit);
  }
  for (const CParamoutedParameter& p : outed) {
    pass.outed.push_back(p);
    pass.outed.back().SetName(p.Name() + digit);
  }
  ++passIndex_;
  // The next pass's scanner is the next channel's, or the pass index itself when that channel is
  // unset or out of range. The next channel is loaded only while its index is below the renderer's
  // channel count.
  currentScanner_ = ScannerOf(passIndex_, passIndex_);
  if (passIndex_ < static_cast<int>(Screen().channels.count)) LoadChannel(passIndex_);
}

ParameterQueue MultiPassCollector::GatheredParameters() const {
  ParameterQueue all;
  for (const ChannelPass& pass : passes_) {
    all.insert(all.end(), pass.parameters.begin(), pass.parameters.end());
    for (const DefectView& view : pass.views)
      all.insert(all.end(), view.parameters.begin(), view.parameters.end());
  }
  // After every pass's parameters and view parameters come the stored channel count and one defect
  // count per collected pass, keyed pDefectsLimit0, pDefectsLimit1 and so on.
  all.push_back(CParameter("pChannelsLimit", "", "",
                           FormatC("%d", static_cast<int>(Screen().channels.stored))));
  for (std::size_t i = 0; i < passes_.size(); ++i)
    all.push_back(CParameter(FormatC("pDefectsLimit%d", static_cast<int>(i)), "", "",
                             FormatC("%d", passes_[i].defects)));
  return all;
}

OutedQueue MultiPassCollector::GatheredOutedParameters() const {
  OutedQueue all;
  for (const ChannelPass& pass : passes_) {
    all.insert(all.end(), pass.outed.begin(), pass.outed.end());
    // Follows the same order as GatheredParameters, without the limit entries.
    for (const DefectView& view : pass.views) all.insert(all.end(), view.outed.begin(), view.outed.end());
  }
  return all;
}

std::size_t MultiPassCollector::FramesLength() const {
  // No passes (the header-only mode): no frames.
  if (!HasFrames() || passes_.empty()) return 0;
  std::size_t frames = 0;
  for (const ChannelPass& pass : passes_) frames += pass.views.size();
  // The wheel-set protocol always has its overview, with or without defect zones.
  if (recordType_ == 5123) ++frames;
  // For 5123, two passes with 3 and 1 views give 5 frames.
  return frames * kFrameBytes;
}

void MultiPassCollector::WriteFrames(std::uint8_t* frames) const {
  if (FramesLength() == 0) return;
  const bool overview = recordType_ == 5123;
  // The zone frames start one frame in. The overview is drawn after every zone and copied into the
  // slot left at the front.
  std::uint8_t* at = frames + (overview ? kFrameBytes : 0);
  for (std::size_t i = 0; i < passes_.size(); ++i) {
    const ChannelPass& pass = passes_[i];
    for (int d = 0; d < static_cast<int>(pass.views.size()); ++d)
      if (DrawZone(pass, static_cast<int>(i), d)) {
        std::memcpy(at, scr_frame(), kFrameBytes);
        at += kFrameBytes;
      }
  }
  if (overview) {
    Render(-1, 0);
    std::memcpy(frames, scr_frame(), kFrameBytes);
  }
}
