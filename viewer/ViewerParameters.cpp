/*
 * Builds the edit-mode companion from a copied edit block and the view entry the window opened
 * with.
 */
#include "viewer/ViewerParameters.h"

namespace viewer {

CEditData::CEditData(const std::uint8_t* editBlock, std::int32_t editBlockLength,
                     const ViewMode& mode)
    : viewMode_(mode.entry) {
  if (editBlock && editBlockLength > 0) editBlock_.assign(editBlock, editBlock + editBlockLength);
}

}  // namespace viewer
