// Renders a B-scan strip page (type 4355), an SVK scan window (type 1539) and a wheel
// overview (type 5123) with the shipped screen resources, and in the same run fills and
// copies a frame; prints each screen's cost in fill-and-copies (the target is 30 at most).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoders/ruvelo/screen/ScanWindow.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/StripScreen.h"
#include "decoders/ruvelo/screen/WheelZones.h"
#include "runtime/KLResources.h"

namespace {

using Clock = std::chrono::steady_clock;

// The shortest of the runs: the machine's other work only ever adds to a run.
template <typename F>
double SecondsPerRun(int runs, F f) {
  // Any real run is shorter than this start value, so the first run always sets best.
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// The destination of every copy, shared by all cases so each case pays the same copy.
std::vector<std::uint32_t> out(kFramePixels);

void FillAndCopy() {
  DrawState& d = Screen().draw;
  // The fill colour goes through the draw state directly before the whole frame is filled.
  d.fillColour = 0x00FFFFFF;
  scr_fill_rect(Rect{0, 0, kFrameWidth - 1, kFrameHeight - 1});
  std::memcpy(out.data(), scr_frame(), kFrameBytes);
}

void StripPage() {
  RendererState& s = Screen();
  ScreenWindow& w0 = s.windows[0];
  w0.fullHeight = 360;
  w0.shortHeight = 256;
  s.settings.sweepLength = 10;
  s.settings.e15 = 0;
  s.strip.levelColours = {0, scr_color(4), scr_color(5), scr_color(16), 0};
  // 290 columns, the number of entries main writes into the strip store.
  scr_set_strip_columns(290);
  scr_setup_strip_screen(true, true);
  // The page flag and the full redraw are set again on every run after the setup, so each timed
  // run draws the whole page.
  s.settings.flagsC |= kFlagStripPage;
  s.strip.redraw = kStripAll;
  scr_draw_windows();
  std::memcpy(out.data(), scr_frame(), kFrameBytes);
}

void ScanWindow() {
  RendererState& s = Screen();
  // (7i) mod 260 gives a sawtooth from 0 to 259 over the 320 points; i = 40 gives 20.
  for (int i = 0; i < 320; ++i) s.scans.trace[static_cast<std::size_t>(i)] = (i * 7) % 260;
  scr_render_svk();
  std::memcpy(out.data(), scr_frame(), kFrameBytes);
}

void WheelRecord() {
  // Runs once from main, so the timed overview reuses the same stored channels and zones.
  ChannelStore& c = Screen().channels;
  c.stored = 2;
  c.channels[0].channelNumber = 1;
  c.channels[1].channelNumber = 4;
  for (int k = 0; k < kWheelScanners; ++k) {
    c.shown[static_cast<std::size_t>(k)] = 1;
    // Each scanner's zone store is filled with its own byte, 0x55 + k.
    c.zoneStores[static_cast<std::size_t>(k)].assign(kZoneStoreBytes, static_cast<std::uint8_t>(0x55 + k));
  }
  c.extra.fill(0xFF);
}

void WheelOverview() {
  scr_pick_wheel_colors();
  // The overview includes a full fill and copy, so its cost is at least one unit beyond the
  // drawing.
  FillAndCopy();
  scr_draw_wheel_zones();
  scr_draw_scanner_markers();
  scr_draw_scanner_labels();
  std::memcpy(out.data(), scr_frame(), kFrameBytes);
}

}  // namespace

int main() {
  KLResources::set_folder(KL_BENCH_DIST_DIR);
  if (!scr_init(0)) {
    std::fprintf(stderr, "the screen resources of %s do not load (error %d)\n", KL_BENCH_DIST_DIR,
                 scr_error_code());
    return 1;
  }
  // A page of 290 columns, each with a rising echo and every tenth marked.
  auto& store = Screen().strip.store;
  // Each entry holds 320 16-bit values in its first 640 bytes and a 32-bit coordinate at byte 640;
  // entries are kStripEntryBytes apart.
  for (int a = 0; a < 290; ++a) {
    std::uint8_t* e = store.data() + static_cast<std::size_t>(a) * kStripEntryBytes;
    for (int j = 0; j < 320; ++j) {
      // Column a starts at a and rises by 1 a sample, wrapping at 256: column 0 runs 0 to 255,
      // then 0 to 63.
      const std::int16_t v = static_cast<std::int16_t>((a + j) % 256);
      std::memcpy(e + 2 * j, &v, 2);
    }
    // The high bit is set on columns 0, 10, ..., 280, 29 columns in all.
    const std::uint32_t coordinate = a % 10 == 0 ? 0x80000000u : 0;
    std::memcpy(e + 640, &coordinate, 4);
  }
  WheelRecord();
  // The reference takes the best of 200 fill and copies, the same best-of rule as the screens.
  const double frame = SecondsPerRun(200, FillAndCopy);
  struct Case {
    const char* name;
    void (*render)();
    // How many runs each case gets; the wheel overview takes 30, the other screens 100.
    int runs;
  } screens[] = {{"4355 strip page", StripPage, 100},
                 {"1539 scan window", ScanWindow, 100},
                 {"5123 wheel overview", WheelOverview, 30}};
  int over = 0;
  std::printf("fill and copy of a frame: %.3f ms\n", frame * 1000);
  for (const Case& s : screens) {
    const double seconds = SecondsPerRun(s.runs, s.render);
    const double cost = seconds / frame;
    std::printf("%-20s %8.3f ms  %6.1f fill-and-copies%s\n", s.name, seconds * 1000, cost,
                cost > 30 ? "  (over the target of 30)" : "");
    // Each case over 30 is counted, and any count makes the exit status 1.
    over += cost > 30;
  }
  return over == 0 ? 0 : 1;
}
