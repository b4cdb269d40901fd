#include "decoders/ruvelo/screen/ScreenFrame.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"

namespace {

std::unique_ptr<RendererState>& State() {
  static std::unique_ptr<RendererState> state = std::make_unique<RendererState>();
  return state;
}

// The instrument state at start-up, step by step in this order: the protocol screen's
// window binding (the windows are set up once per loaded plug-in), the style and colours
// of the windows with the protocol pen's colours, its colour table, the device defaults,
// the thickness screen's window binding, the style, colours and pen colours again, the
// windows, then the eddy-current colours and defaults.
using StartupStep = void (*)();
constexpr StartupStep kStartupSteps[] = {
    scr_bind_protocol_windows,
    scr_apply_style_and_colours,
    scr_protocol_pen_colours,
    scr_protocol_colour_table,
    scr_reset_device_settings,
    scr_init_windows,
    scr_apply_style_and_colours,
    scr_protocol_pen_colours,
    scr_init_windows,
    scr_eddy_colours,
    scr_eddy_defaults,
};

}  // namespace

RendererState& Screen() { return *State(); }

void scr_reset_state() {
  // Assigned from a fresh state, so that the frame buffer's memory is kept.
  static const RendererState fresh;
  *State() = fresh;
}

int scr_read_error() { return Screen().readError; }
int scr_error_code() { return Screen().errorCode; }

int scr_init(int languageFlag) {
  RendererState& s = Screen();
  if (!scr_open_resources()) return 0;
  if (scr_load_resource_set(0, kKindColor) < 0) return 0;
  if (scr_load_resource_set(languageFlag ? 1 : 0, kKindLanguage) < 0) return 0;
  s.slots[kKindStyle].loaded = -1;
  if (scr_load_resource_set(0, kKindStyle) < 0) return 0;

  for (StartupStep step : kStartupSteps) step();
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
