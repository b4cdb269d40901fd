#pragma once
#include <cstdint>
#include <vector>

#include "decoders/common/ParameterStream.h"

// The pictures of an SPS protocol: one frame per scan, drawn by the screen renderer, with
// three parameters per scan. The frames are zero-filled when made, so a frame that is not
// drawn stays black; when their memory cannot be had there are none.
class SPSFrameSequence {
 public:
  // Takes the renderer's scan count.
  SPSFrameSequence();

  // Adds "pDefectsLimit" and, for every scan, its parameters, and draws its frame.
  void RenderSPSFrames(ParameterQueue& parameters);
  // The frames, handed over to their one owner (the record).
  std::vector<std::uint8_t> TakeFrames() { return std::move(frames_); }

 private:
  int scanCount_ = 0;
  std::vector<std::uint8_t> frames_;
};

// The three parameters of the renderer's current scan.
void AddScanParameters(ParameterQueue& parameters);
