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
//
// A record may hold hundreds of zones, a frame 1,228,800 bytes each: the collector keeps
// no pixels. It keeps where each pass found its zones, and draws the frames again, in the
// order the passes drew them, straight into the buffer that takes the frame sequence.
class MultiPassCollector {
 public:
  static constexpr int kPasses = 5;

  explicit MultiPassCollector(std::int32_t recordType);

  // Takes over the record's parameters of one pass (the caller empties its queues).
  void Collect(const ParameterQueue& parameters, const OutedQueue& outed);
  ParameterQueue GatheredParameters() const;
  OutedQueue GatheredOutedParameters() const;
  // Bytes of the frame sequence: for 5123 the overview and one frame a defect zone; 0 when
  // the record type has no frames or no pass was collected.
  std::size_t FramesLength() const;
  // Draws the frame sequence into `frames` (FramesLength() bytes): every defect zone's
  // frame as its pass drew it, then the overview in front of them.
  void WriteFrames(std::uint8_t* frames) const;

  // The defect zones of a scanner, capped at the zone records its store holds; 0 for a
  // scanner outside 0 to 4.
  static int DefectCount(int scanner);

 private:
  struct DefectView {
    ParameterQueue parameters;
    OutedQueue outed;
  };
  struct ChannelPass {
    int defects = 0;
    int scanner = 0;        // the scanner whose zones the views show
    std::uint32_t channel = 0;  // the renderer's current channel while they were made
    ParameterQueue parameters;
    OutedQueue outed;
    std::vector<DefectView> views;
  };

  bool HasFrames() const { return recordType_ == 5123 || recordType_ == 1027; }
  // Selects a defect zone of the pass and draws its frame into the frame buffer; false
  // when the pass draws no frame.
  bool DrawZone(const ChannelPass& pass, int passIndex, int defect) const;
  DefectView MakeDefectView(const ChannelPass& pass, int passIndex, int defect);
  void LoadChannel(int channel) const;
  int ScannerOf(int channel, int unset) const;
  // Draws a frame (pass, defect) into the frame buffer; false without a frame renderer.
  bool Render(int pass, int defect) const;

  std::int32_t recordType_;
  int passIndex_ = 0;
  int currentScanner_ = 0;
  std::vector<ChannelPass> passes_;
};
