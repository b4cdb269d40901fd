#include "decoders/ruvelo/RuveloRenderer.h"

#include "decoders/ruvelo/screen/ChannelStore.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/WheelZones.h"

namespace ruvelo_renderer {

namespace {

constexpr int kChannelItems = 5;

}  // namespace

std::optional<const ScreenItem*> ChannelItem() {
  const std::uint32_t current = Screen().channels.current;
  if (current >= kChannelItems) return std::nullopt;
  return scr_channel_item(static_cast<int>(current));
}
std::optional<const ScreenItem*> ChannelDefectItem() {
  // The defect-number row of the current channel's scanner.
  const ChannelStore& c = Screen().channels;
  const std::uint32_t current = c.current;
  int index = static_cast<int>(current);
  if (current < kChannelLimit && c.channels[current].channelNumber != 0)
    index = static_cast<int>(c.channels[current].channelNumber) - 1;
  if (index < 0 || index >= kChannelItems) return std::nullopt;
  return scr_zone_count_item(index);
}

int EddyDisplayMode() { return static_cast<int>(Screen().eddy.view); }
int EddyMethod() { return static_cast<int>(Screen().eddy.method); }

// The strip options of the live settings: bit 0 is the coordinate mode, in which the
// coordinate sensor is on and the strip is scaled by its coordinate scale.
std::uint32_t SettingsFlagWord() { return Screen().settings.e15; }

}  // namespace ruvelo_renderer
