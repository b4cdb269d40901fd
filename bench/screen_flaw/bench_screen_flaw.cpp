// Renders A-scan protocol screens (plain, with the beam-path band, radio-frequency) and
// eddy-current screens (plane, sweep) with the shipped screen resources, and in the same
// run fills and copies a whole frame; prints each screen's cost in fill-and-copies.
// Target: at most 30 each.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "decoders/ruvelo/screen/EddyCurrent.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "runtime/KLResources.h"

namespace {

// Each timing is the mean over this many runs, after one untimed run.
constexpr int kRounds = 400;

double SecondsPer(const std::function<void()>& run) {
  run();  // warmed up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) run();
  // The total is divided by kRounds only, so the warm-up run is not in the mean.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void AScan(std::uint32_t flags) {
  DeviceSettings& s = Screen().settings;
  // The TCG and envelope flags are always added to whatever flags the case passes.
  s.flagsA = flags | kFlagTcgOn | kFlagEnvelope;
  s.tcgType = 1;
  s.inputAngle = 45;
  s.thickness = 20;
  s.bandThreshold = 30;
  s.bandGates = 3;
  for (int i = 0; i < kSamples; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // A damped sine around 128: 128 at i = 0, its amplitude of 120 shrinking by a factor of e
    // every 200 samples, so the trace stays within 8 to 248; the envelope sits 20 above it, capped
    // at 255.
    s.trace[at] = static_cast<std::int32_t>(128 + 120 * std::sin(i * 0.2) * std::exp(-i / 200.0));
    s.envelope[at] = std::min(255, s.trace[at] + 20);
  }
  // The recalculation runs between the two groups of assignments: those before it are its input,
  // and the gates, levels and gain-control range after it are set on top of its result.
  scr_recalc_settings();
  s.gate1First = 40, s.gate1Last = 120, s.gate1Word = 0x60000080u;
  s.gate2First = 150, s.gate2Last = 260, s.gate2Word = 0x80;
  s.level1.fill(150), s.level2.fill(120), s.level3.fill(90);
  s.gainControlFirst = 20, s.gainControlLast = 60;
  // Only the band case sets up the band; main's printout recognizes it by window 0 having a height
  // of 256.
  if (flags & kFlagBeamPathBand) scr_setup_band();
}

void EddySamples(std::uint32_t view) {
  EddySettings& e = Screen().eddy;
  e.view = view;
  e.trail = 1;
  e.pointLimit = 321;
  e.signal.sampleCount = 320;
  e.signal.writeIndex = 17;
  for (int i = 0; i < kEddySamples; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // The points trace a closed curve of cosine and sine at different rates; the polar pairs have
    // a first part from 0.1 to 0.5 and a second that steps from -3.0 to 2.9 in tenths, repeating
    // every 60 samples.
    e.signal.samples[at] = {static_cast<std::int32_t>(12000 * std::cos(i * 0.05)),
                            static_cast<std::int32_t>(9000 * std::sin(i * 0.07))};
    e.signal.polar[at] = {0.3f + 0.2f * static_cast<float>(std::sin(i * 0.1)), static_cast<float>(i % 60) * 0.1f - 3.0f};
  }
}

}  // namespace

int main() {
  KLResources::set_folder(KL_BENCH_DIST_DIR);
  if (!scr_init(0)) {
    std::printf("the screen resources did not load (error %d)\n", scr_error_code());
    return 1;
  }
  std::vector<std::uint32_t> copy(kFramePixels);
  // The reference unit: a full-frame fill plus a memcpy of the frame. Each screen's time is
  // divided by it to give its cost.
  const double fillAndCopy = SecondsPer([&copy] {
    scr_set_fill_colour(0x123456);
    scr_fill_rect(Rect{0, 0, kFrameWidth - 1, kFrameHeight - 1});
    std::memcpy(copy.data(), scr_frame(), kFrameBytes);
  });
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> render;
  } screens[] = {
      {"259 plain", [] { AScan(0); }, scr_render_protocol_frame},
      {"259 band", [] { AScan(kFlagBeamPathBand); }, scr_render_protocol_frame},
      {"259 radio-frequency", [] { AScan(kFlagRadioSignal); }, scr_render_protocol_frame},
      {"771 plane", [] { EddySamples(1); }, scr_render_eddy},
      {"771 sweep", [] { EddySamples(0); }, scr_render_eddy},
  };
  std::printf("fill and copy of a frame: %.1f us\n", fillAndCopy * 1e6);
  bool within = true;
  for (const Case& s : screens) {
    // prepare runs once, outside the timing, and every round renders from the same prepared state.
    s.prepare();
    const double seconds = SecondsPer(s.render);
    // A 300 us screen against a 12 us fill and copy costs 25, within the target.
    const double cost = seconds / fillAndCopy;
    // within stays false once any screen exceeds 30, and then the exit status is 1.
    within = within && cost <= 30;
    std::printf("%-22s %8.1f us  %5.1f fill-and-copies%s\n", s.name, seconds * 1e6, cost,
                scr_window(0).height == 256 ? " (with the band)" : "");
  }
  std::printf(within ? "every screen within 30 fill-and-copies\n" : "a screen costs more than 30 fill-and-copies\n");
  return within ? 0 : 1;
}
