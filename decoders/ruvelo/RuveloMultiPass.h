#pragma once
#include <cstdint>
#include <vector>

#include "decoders/common/ParameterStream.h"
#include "decoders/ruvelo/CParamoutedParameter.h"

// The passes of a multi-channel record (SettingsUSK 1024, ProtocolB_USK 5123): one pass a
// channel. Each pass's parameters get the pass digit appended to their keys; every defect
// zone of the channel's scanner adds a defect view with its own parameters and, for 5123,
// a rendered protocol frame. At the end the record takes all parameters and the frames
// (for 5123 the overview of all scanners first).
class MultiPassCollector {
 public:
  static constexpr int kPasses = 5;

  explicit MultiPassCollector(std::int32_t recordType);

  // Takes over the record's parameters of one pass (the caller empties its queues).
  void Collect(const ParameterQueue& parameters, const OutedQueue& outed);
  ParameterQueue GatheredParameters() const;
  OutedQueue GatheredOutedParameters() const;
  // The frames, zero-filled before drawing; none when their memory cannot be had.
  std::vector<std::uint8_t> BuildFrames();

  // The defect zones of a scanner, capped at the zone records its store holds; 0 for a
  // scanner outside 0 to 4.
  static int DefectCount(int scanner);

 private:
  struct DefectView {
    std::vector<std::uint8_t> frame;
    ParameterQueue parameters;
    OutedQueue outed;
  };
  struct ChannelPass {
    int defects = 0;
    ParameterQueue parameters;
    OutedQueue outed;
    std::vector<DefectView> views;
  };

  DefectView MakeDefectView(int pass, int defect);
  void LoadChannel(int channel);
  int ScannerOf(int channel, int unset) const;
  // Draws a frame (pass, defect) into the frame buffer; false without a frame renderer.
  bool Render(int pass, int defect) const;

  std::int32_t recordType_;
  int passIndex_ = 0;
  int currentScanner_ = 0;
  std::vector<ChannelPass> passes_;
};
