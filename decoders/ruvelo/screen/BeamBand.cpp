// The beam-path band in window 1 above the A-scan: a zigzag from the sweep start to the
// sweep end that turns at every multiple of the leg time, with the signal along it
// classified against the gate levels.
#include <algorithm>
#include <cmath>

#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"

namespace {

// Legs beyond this many are not drawn: a leg time far below the sweep's length would
// otherwise turn the path millions of times on a band 320 columns wide.
constexpr int kLegLimit = 4096;

BandState& Band() { return Screen().protocol.band; }
DeviceSettings& Settings() { return Screen().settings; }

std::array<std::int32_t, kSamples> g_classes{};  // of the draw being made

// A background point: the 2 x 2 dot of column c at row offsets r and r + 1.
void BackgroundPoint(int c, int r) {
  const ScreenWindow& w = scr_window(1);
  const int x = w.area.x0 + 2 * c;
  scr_set_fill_colour(scr_window(0).third);
  scr_fill_rect(Rect{x, w.area.y1 - r - 1, x + 1, w.area.y1 - r});
}

// A draw point: column c around row offset r in the colour of its band class.
void DrawPoint(int c, int r) {
  if (c < 0 || c >= kSamples) return;
  const int k = g_classes[static_cast<std::size_t>(c)];
  if (k <= 0 || k > 3) return;
  const ScreenWindow& w = scr_window(1);
  const PenRecord* pen = scr_pen();
  const std::uint32_t colour = pen && pen->colours ? pen->colours[4 - k] : 0;
  const int x = w.area.x0 + 2 * c;
  const int low = std::max(r - 4, 1), high = std::min(r + 6, Band().rows);
  if (low > high) return;
  scr_set_fill_colour(colour);
  scr_fill_rect(Rect{x, w.area.y1 - high, x + 1, w.area.y1 - low});
}

using PointFn = void (*)(int c, int r);

// One point per step from (a, r) over c columns while the row offset changes by w.
void Walk(int a, int r, int c, int w, PointFn point) {
  const int dr = w < 0 ? -1 : 1;
  const int aw = w < 0 ? -w : w;
  if (c >= aw) {
    int error = c;
    for (int step = 0; step < c; ++step) {
      error -= aw;
      if (error < 0) r += dr;
      point(a, r);
      if (error < 0) error += c;
      ++a;
    }
  } else {
    int error = aw;
    for (int step = 0; step < aw; ++step) {
      error -= c;
      if (error < 0) ++a;
      point(a, r);
      if (error < 0) error += aw;
      r += dr;
    }
  }
}

void BeamPath(bool background) {
  const DeviceSettings& s = Settings();
  const BandState& b = Band();
  const int n = b.rows, columns = b.columns;
  const float t0 = s.sweepStart, leg = s.legTime, e = t0 + s.expandedDuration;
  const bool straight = s.inputAngle == 0.0f || s.inputAngle == 90.0f || !(leg > 0) || !std::isfinite(leg);
  if (straight) {
    if (background) {
      scr_window_box(0, n / 2, columns - 1, n / 2, scr_window(0).third);
      return;
    }
    for (int c = 0; c < columns; ++c) DrawPoint(c, n / 2);
    return;
  }
  std::int64_t i = scr_to_int<std::int64_t>(t0 / leg);
  const float f = t0 - static_cast<float>(i) * leg;
  int g0 = scr_to_int(static_cast<float>(n) * f / leg);
  if (!(e > f)) return;
  const ScreenWindow& w1 = scr_window(1);
  int h = 0;
  float boundary = t0 - f + leg;
  for (int legs = 0; legs < kLegLimit; ++legs) {
    const bool last = !(e > boundary);
    int length, u;
    if (!last) {
      int k = scr_expanded_sample(scr_sample_of_time(boundary));
      if (w1.width != w1.fullWidth) k = scr_narrow_column(k);
      length = k - h;
      u = n;
    } else {
      length = columns - h;
      u = scr_to_int((leg - boundary + e) * static_cast<float>(n) / leg);
    }
    const int from = i % 2 == 0 ? n - g0 - 1 : g0;
    const int to = i % 2 == 0 ? n - u - 1 : u;
    if (background) {
      if (length > 0) {
        if (h != 0 && n >= 2)
          for (int r = n - 1; r > 0; r -= 4) BackgroundPoint(h, r);
        Walk(h, from, length, to - from, BackgroundPoint);
      }
    } else {
      Walk(h, from, length, to - from, DrawPoint);
    }
    if (last) return;
    ++i;
    g0 = 0;
    h += length;
    boundary += leg;
  }
}

void BandBackground(int window) {
  if (window != 1) return;
  const ScreenWindow& w = scr_window(1);
  scr_set_fill_colour(w.background);
  scr_fill_rect(w.area);
  if (w.strip.x0 != -1) scr_fill_rect(w.strip);
  BeamPath(true);
}

void BandDraw(int window) {
  if (window != 1) return;
  scr_band_classes(g_classes);
  BeamPath(false);
}

}  // namespace

void scr_setup_band() {
  DeviceSettings& s = Settings();
  BandState& b = Band();
  if (s.probeScheme == 1 || s.thickness == 0 || s.sweepStart < 0) {
    s.flagsA &= ~kFlagBeamPathBand;
    return;
  }
  b.gates = s.bandGates;
  b.level = static_cast<std::int32_t>(std::min<std::uint64_t>(std::uint64_t{s.bandThreshold} * 256 / 100, 255));
  const bool gate1 = b.gates == 1 || b.gates == 3, gate2 = b.gates == 2 || b.gates == 3;
  b.gate1First = gate1 ? s.gate1First : kSamples;
  b.gate1End = gate1 ? s.gate1Last : 0;
  b.gate2First = gate2 ? s.gate2First : kSamples;
  b.gate2End = gate2 ? s.gate2Last : 0;
}

int scr_setup_band_window() {
  ScreenWindow& w1 = scr_window(1);
  Band().rows = w1.height - 1;
  Band().columns = w1.width / 2;
  w1.drawBackground = BandBackground;
  w1.draw = BandDraw;
  return 0;
}

void scr_band_classes(std::span<std::int32_t, 320> out) {
  const DeviceSettings& s = Settings();
  const BandState& b = Band();
  std::array<std::int32_t, kSamples> classes{};
  for (int i = 0; i < kSamples; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const int a = s.trace[at];
    if (b.gates == 0) {
      classes[at] = a >= b.level ? 3 : 0;
      continue;
    }
    const bool inside = (i >= b.gate1First && i <= b.gate1End) || (i >= b.gate2First && i <= b.gate2End);
    if (!inside) continue;
    classes[at] = a >= s.level1[at] ? 3 : a >= s.level2[at] ? 2 : a >= s.level3[at] ? 1 : 0;
  }
  std::array<std::int32_t, kSamples> stretched{};
  scr_stretch_trace(classes, stretched);
  std::fill(out.begin(), out.end(), 0);
  const ScreenWindow& w0 = scr_window(0);
  if (w0.width != w0.fullWidth) {
    std::array<std::int32_t, 213> narrow{};
    scr_compress_trace(narrow, stretched);
    std::copy(narrow.begin(), narrow.end(), out.begin());
  } else {
    std::copy(stretched.begin(), stretched.end(), out.begin());
  }
}
