#pragma once
// What the decoder reads of the screen renderer's state beyond its items and texts: the
// multi-channel indexes, the eddy-current display mode and method, and the settings flag
// word. One place, so that every builder reads them the same way.
#include <cstdint>
#include <optional>

#include "decoders/ruvelo/screen/ScreenItems.h"

namespace ruvelo_renderer {

// The channel item (caption 1592) and the channel defect-number item (caption 651) that
// the current channel and defect-list indexes select; nothing when an index lies outside
// the five items.
std::optional<const ScreenItem*> ChannelItem();
std::optional<const ScreenItem*> ChannelDefectItem();

// The eddy-current display mode (0 time sweep, 1 complex plane) and method.
int EddyDisplayMode();
int EddyMethod();

// The settings flag word of the live settings block (bit 0: the coordinate mode).
std::uint32_t SettingsFlagWord();

}  // namespace ruvelo_renderer
