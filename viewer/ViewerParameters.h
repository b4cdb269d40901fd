#pragma once
// Parameters in the viewer library. Parameter lists, tables and edit blocks are read and
// written with the decoder framework's stream code (decoders/common/ParameterStream.h),
// which takes every text with its real length; this file adds the edit-mode companion of
// a shown record.
#include <cstdint>
#include <string>
#include <vector>

#include "decoders/common/ParameterStream.h"
#include "viewer/ViewerWindowHost.h"

namespace viewer {

// Kept by a viewer window opened in an editable view, from opening to closing.
class CEditData {
 public:
  // The edit block is copied only when it is given and not empty.
  CEditData(const std::uint8_t* editBlock, std::int32_t editBlockLength, const ViewMode& mode);

  const std::vector<std::uint8_t>& editBlock() const { return editBlock_; }
  std::int32_t editBlockLength() const { return static_cast<std::int32_t>(editBlock_.size()); }
  const std::string& viewKey() const { return viewMode_.viewKey; }
  const ViewListEntry& viewMode() const { return viewMode_; }
  ParameterQueue& editParameters() { return editParameters_; }

 private:
  std::vector<std::uint8_t> editBlock_;
  ViewListEntry viewMode_;
  ParameterQueue editParameters_;
};

}  // namespace viewer
