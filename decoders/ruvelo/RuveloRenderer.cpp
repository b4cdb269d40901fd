#include "decoders/ruvelo/RuveloRenderer.h"

#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/WheelZones.h"

namespace ruvelo_renderer {

namespace {

constexpr int kChannelItems = 5;

// The item of a five-entry table by index; nothing outside it. The renderer keeps one row
// for each caption (none yet for these two), whatever the index.
std::optional<const ScreenItem*> FiveItemTable(int index, int caption) {
  if (index < 0 || index >= kChannelItems) return std::nullopt;
  return scr_settings_item(ItemFamily::Settings, caption);
}

}  // namespace

std::optional<const ScreenItem*> ChannelItem() {
  return FiveItemTable(static_cast<int>(Screen().channels.current), 1592);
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
