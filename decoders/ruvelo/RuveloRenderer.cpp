#include "decoders/ruvelo/RuveloRenderer.h"

#include "decoders/ruvelo/screen/ScreenState.h"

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
  return FiveItemTable(static_cast<int>(Screen().channels.current), 651);
}

int EddyDisplayMode() { return static_cast<int>(Screen().eddy.view); }
int EddyMethod() { return static_cast<int>(Screen().eddy.method); }

std::uint32_t SettingsFlagWord() { return 0; }

}  // namespace ruvelo_renderer
