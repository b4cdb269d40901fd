// The five passes of the multi-channel records.
#include "decoders/ruvelo/RuveloMultiPass.h"

#include <algorithm>
#include <cstring>
#include <new>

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
constexpr DefectItem kDefectItems[] = {
    {"pasDefectDepthY", 0x90000002},      {"pasDistanceToDefectX", 0x90000003},
    {"pasDistanceByRayR", 0x90000004},    {"pasThresholdExcessM", 0x90000005},
    {"pasN", 0x90000006},                 {"pasDefectPresence", 0x90000001},
};

}  // namespace

MultiPassCollector::MultiPassCollector(std::int32_t recordType) : recordType_(recordType) {
  currentScanner_ = ScannerOf(0, 0);
  LoadChannel(0);
  if (recordType_ == 5123 || recordType_ == 1027) scr_init_wheel_view();
}

int MultiPassCollector::ScannerOf(int channel, int unset) const {
  const ChannelStore& c = Screen().channels;
  if (channel < 0 || channel >= kChannelLimit) return unset;
  const std::uint32_t number = c.channels[static_cast<std::size_t>(channel)].channelNumber;
  return number == 0 ? unset : static_cast<int>(number) - 1;
}

void MultiPassCollector::LoadChannel(int channel) {
  RendererState& s = Screen();
  if (channel < 0 || channel >= kChannelLimit) return;
  s.channels.current = static_cast<std::uint32_t>(channel);
  s.settings = s.channels.channels[static_cast<std::size_t>(channel)];
  scr_recalc_settings();
}

int MultiPassCollector::DefectCount(int scanner) {
  if (scanner < 0 || scanner >= kChannelLimit) return 0;
  const ChannelStore& c = Screen().channels;
  const std::size_t store = c.zoneStores[static_cast<std::size_t>(scanner)].size();
  const std::size_t records =
      std::min<std::size_t>(store > kZoneMapBytes ? (store - kZoneMapBytes) / kZoneRecordBytes : 0,
                            kWheelZoneRecords);
  return static_cast<int>(std::min<std::size_t>(c.zoneCounts[static_cast<std::size_t>(scanner)], records));
}

bool MultiPassCollector::Render(int pass, int defect) const {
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

MultiPassCollector::DefectView MultiPassCollector::MakeDefectView(int pass, int defect) {
  DefectView view;
  scr_load_zone_trace(currentScanner_, defect);
  LoadChannel(static_cast<int>(Screen().channels.current));
  scr_update_gate_results();
  if (pass < kPasses && Render(pass, defect)) {
    view.frame.assign(kFrameBytes, 0);
    std::memcpy(view.frame.data(), scr_frame(), kFrameBytes);
  }
  view.parameters.push_back(
      CParameter(FormatC("pFi%1d%d", pass, defect), "Fi", "", ScreenUtf8(scr_format_fi())));
  view.parameters.push_back(
      CParameter(FormatC("pL%1d%d", pass, defect), "L", "", ScreenUtf8(scr_format_l())));
  for (const DefectItem& item : kDefectItems) {
    CParamoutedParameter p(FormatC("%s%1d%d", item.key, pass, defect), scr_find_item(item.code).item);
    p.Format();
    view.outed.push_back(p);
  }
  return view;
}

void MultiPassCollector::Collect(const ParameterQueue& parameters, const OutedQueue& outed) {
  ChannelPass pass;
  pass.defects = DefectCount(currentScanner_);
  if (pass.defects > 0 && (recordType_ == 5123 || recordType_ == 1027))
    for (int d = 0; d < pass.defects; ++d) pass.views.push_back(MakeDefectView(passIndex_, d));
  const std::string digit = FormatC("%01d", passIndex_);
  for (const CParameter& p : parameters) {
    pass.parameters.push_back(p);
    pass.parameters.back().SetName(p.Name() + digit);
  }
  for (const CParamoutedParameter& p : outed) {
    pass.outed.push_back(p);
    pass.outed.back().SetName(p.Name() + digit);
  }
  passes_.push_back(std::move(pass));
  ++passIndex_;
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
    for (const DefectView& view : pass.views) all.insert(all.end(), view.outed.begin(), view.outed.end());
  }
  return all;
}

std::vector<std::uint8_t> MultiPassCollector::BuildFrames() {
  if (recordType_ != 5123 && recordType_ != 1027) return {};
  // The wheel-set protocol always has its overview, with or without defect zones.
  const bool overview = recordType_ == 5123;
  std::size_t length = overview ? kFrameBytes : 0;
  for (const ChannelPass& pass : passes_)
    for (const DefectView& view : pass.views) length += view.frame.size();
  if (length == 0) return {};
  std::vector<std::uint8_t> frames;
  try {
    frames.assign(length, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::size_t at = 0;
  if (overview) {
    Render(-1, 0);
    std::memcpy(frames.data(), scr_frame(), kFrameBytes);
    at = kFrameBytes;
  }
  for (const ChannelPass& pass : passes_)
    for (const DefectView& view : pass.views) {
      std::copy(view.frame.begin(), view.frame.end(), frames.begin() + static_cast<long>(at));
      at += view.frame.size();
    }
  return frames;
}
