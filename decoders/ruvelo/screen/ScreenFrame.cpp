#include "decoders/ruvelo/screen/ScreenFrame.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"

namespace {

std::unique_ptr<RendererState>& State() {
  static std::unique_ptr<RendererState> state = std::make_unique<RendererState>();
  return state;
}

std::vector<StartupStep>& StartupSteps() {
  static std::vector<StartupStep> steps;
  return steps;
}

}  // namespace

RendererState& Screen() { return *State(); }

void scr_reset_state() {
  // Assigned from a fresh state, so that the frame buffer's memory is kept.
  static const RendererState fresh;
  *State() = fresh;
}

int scr_read_error() { return Screen().readError; }
int scr_error_code() { return Screen().errorCode; }

void scr_add_startup_step(StartupStep step) { StartupSteps().push_back(step); }

int scr_init(int languageFlag) {
  RendererState& s = Screen();
  if (!scr_open_resources()) return 0;
  if (scr_load_resource_set(0, kKindColor) < 0) return 0;
  if (scr_load_resource_set(languageFlag ? 1 : 0, kKindLanguage) < 0) return 0;
  s.slots[kKindStyle].loaded = -1;
  if (scr_load_resource_set(0, kKindStyle) < 0) return 0;

  // The instrument state, in the start-up order: the windows once per loaded plug-in,
  // the style and colours of the windows, then what the screens add.
  scr_init_windows();
  scr_apply_style_and_colours();
  scr_reset_device_settings();
  for (StartupStep step : StartupSteps()) step();
  return 1;
}

float scr_fabs(float value) { return std::fabs(value); }

float scr_sqrt(float value) { return static_cast<float>(std::sqrt(static_cast<double>(value))); }

int scr_attenuate(int a, int g) {
  const double v = a / std::exp(g * 0.1151292546497);
  // Truncated; a value no int can hold saturates instead of overflowing.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int>(v);
}
