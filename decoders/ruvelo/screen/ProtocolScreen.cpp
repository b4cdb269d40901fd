/*
 * Sets up and draws the protocol screen. Window 0 shows the stored A-scan with its grid, gates,
 * TCG curve and markers, and a readout line above it gives the screen's start, width and end.
 * scr_setup_protocol_screen lays out windows 0 and 1, lets AScanLayout pick the strip,
 * radio-frequency or normal callbacks, and paints each window's background.
 * scr_redraw_protocol_screen then draws the windows and runs the pen callbacks once each, as the
 * request bits in the window flags ask. All drawing reads the shared renderer state, mainly the
 * device settings and window 0's width. A sample reaches its screen column through the
 * expanded-sweep ratio first and then, in a narrow window, the 426/640 scale.
 */
#include "decoders/ruvelo/screen/ProtocolScreen.h"

#include <algorithm>
#include <cmath>

#include "decoders/ruvelo/screen/CurvedSurface.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/StripScreen.h"

namespace {

// Bit of flagsC that gives window 0 to the scan strip instead of the A-scan.
constexpr std::uint32_t kFlagsCStrip = 0x200;
constexpr float kNarrowRatio = 0.665625f;  // 426 / 640
constexpr int kNarrowColumns = 213;
using Trace = std::array<std::int32_t, kSamples>;

ProtocolScreenState& Protocol() { return Screen().protocol; }
DeviceSettings& Settings() { return Screen().settings; }

// Window 0 counts as narrow whenever its width is anything other than its full width.
bool Narrow() {
  const ScreenWindow& w = scr_window(0);
  return w.width != w.fullWidth;
}
bool RadioFrequency() {
  const DeviceSettings& s = Settings();
  return (s.flagsA & kFlagRadioSignal) || s.detection == 1;
}
bool Tofd() { return (Settings().displayState & kDisplayTofd) != 0; }

// Gives 0 when no pen is set or the pen has no colour table.
std::uint32_t PenColour(int entry) {
  const PenRecord* pen = scr_pen();
  return pen && pen->colours ? pen->colours[entry] : 0;
}

// A trace as window 0 shows it: stretched for an expanded sweep, then 213 columns in a
// narrow window.
std::vector<std::int32_t> Shown(const Trace& trace) {
  Trace stretched{};
  scr_stretch_trace(trace, stretched);
  if (!Narrow()) return {stretched.begin(), stretched.end()};
  std::array<std::int32_t, kNarrowColumns> narrow{};
  scr_compress_trace(narrow, stretched);
  return {narrow.begin(), narrow.end()};
}

void Marker(int sample, unsigned char c) {
  // Character 161 takes the first marker width; every other character takes the second.
  const int width = Screen().markerWidths[c == 161 ? 0 : 1];
  scr_window_strip_char(scr_sample_column(sample), c, width);
}

// ---------------------------------------------------------------- background parts

void RangeMarker() {
  const DeviceSettings& s = Settings();
  // The range runs from sample w1 over w2 samples. Both ends are clamped to int range before
  // mapping, so a large w1 + w2 cannot overflow.
  const auto first = static_cast<std::int64_t>(s.w1);
  scr_window_mark_span(scr_sample_column(static_cast<int>(std::min<std::int64_t>(first, INT32_MAX))),
                       scr_sample_column(static_cast<int>(
                           std::clamp<std::int64_t>(first + s.w2 - 1, INT32_MIN, INT32_MAX))));
}

bool InTrace(int i) { return i >= 0 && i < std::min(Settings().sampleCount, kSamples); }

void TcgCurve() {
  const DeviceSettings& s = Settings();
  // Drawn only when bit 0 of the TCG type is set.
  if (!(s.tcgType & 0x1)) return;
  if (s.curveFirst < s.curveLast) {
    // At each curve end, dots one level above and below the curve value mark where the curve
    // starts and stops; ends outside the trace are skipped.
    for (int end : {s.curveFirst, s.curveLast}) {
      const int i = scr_expanded_sample(end);
      if (!InTrace(i)) continue;
      const int v = s.tcgDisplay[static_cast<std::size_t>(i)];
      const int column = scr_narrow_column(i);
      if (v - 1 >= 0 && v - 1 <= 255) scr_window_dot(column, v - 1, Protocol().pen.tcgColour);
      if (v + 1 < 256) scr_window_dot(column, v + 1, Protocol().pen.tcgColour);
    }
  }
  // The display curve is stretched already: a narrow window only compresses it.
  if (!Narrow()) {
    scr_window_trace(s.tcgDisplay, Protocol().pen.tcgColour);
    return;
  }
  std::array<std::int32_t, kNarrowColumns> narrow{};
  scr_compress_trace(narrow, s.tcgDisplay);
  scr_window_trace(narrow, Protocol().pen.tcgColour);
}

void GainZone(int a, int b) {
  const DeviceSettings& s = Settings();
  if (!(a < b)) return;
  a = scr_expanded_sample(a);
  b = scr_expanded_sample(b);
  // A zone that starts past the last sample draws nothing.
  if (a >= s.sampleCount) return;
  // m is the middle level scaled to the window: with 256 levels it is 255 * 128 / 255 = 128. Each
  // end gets a vertical tick from m - 2 to m + 4, and a bar from m to m + 2 joins the ends.
  const int m = (scr_window(0).levels - 1) * 128 / 255;
  const std::uint32_t colour = PenColour(kPenGainZone);
  a = scr_narrow_column(a);
  // No tick when the zone starts at column 0.
  if (a != 0) scr_window_box_px(a, m + 4, a, m - 2, colour);
  if (b < s.sampleCount) {
    b = scr_narrow_column(b);
    scr_window_box_px(b, m + 4, b, m - 2, colour);
  } else {
    // An end past the trace is clamped to the last sample's column and gets no tick.
    b = scr_narrow_column(s.sampleCount - 1);
  }
  if (a < b) scr_window_box_px(a, m + 2, b, m, colour);
}

void Dot(int sample, int level, std::uint32_t colour) {
  if (!InTrace(sample) || level < 0 || level > 255) return;
  scr_window_dot(scr_narrow_column(sample), level, colour);
}

// Four dots pointing toward lower (direction -1) or higher samples from sample j.
void Tick(int j, int v, int direction, std::uint32_t colour) {
  for (int d = 1; d <= 2; ++d) {
    Dot(j + direction * d, v - d, colour);
    Dot(j + direction * d, v + d, colour);
  }
}

void Gate(std::uint32_t word, int first, int end) {
  const DeviceSettings& s = Settings();
  // end is exclusive, so the last drawn sample is end - 1. Both ends go through the expanded-sweep
  // mapping, and an empty range draws nothing.
  int last = end - 1;
  first = scr_expanded_sample(first);
  last = scr_expanded_sample(last);
  if (last < first) return;
  struct Line {
    std::uint32_t bit;
    const Trace* table;
    int entry;
  } lines[] = {{1u << 29, &s.level3, kPenLevel3}, {1u << 30, &s.level2, kPenLevel2}, {0, &s.level1, kPenLevel1}};
  // Bit 31 flips the end ticks: they normally point into the gate, and with the bit set they point
  // outward.
  const bool outward = (word & 0x80000000u) != 0;
  for (const Line& line : lines) {
    if (line.bit && !(word & line.bit)) continue;
    Trace table{};
    scr_stretch_trace(*line.table, table);
    const std::uint32_t colour = PenColour(line.entry);
    for (int i = std::max(first, 0); i <= std::min(last, kSamples - 1); ++i)
      Dot(i, table[static_cast<std::size_t>(i)], colour);
    // No tick at sample 0 or at the last sample, where the gate meets the trace's ends.
    if (first != 0 && first >= 0 && first < kSamples)
      Tick(first, table[static_cast<std::size_t>(first)], outward ? -1 : 1, colour);
    if (last != s.sampleCount - 1 && last >= 0 && last < kSamples)
      Tick(last, table[static_cast<std::size_t>(last)], outward ? 1 : -1, colour);
  }
}

// ---------------------------------------------------------------- window callbacks

void NormalBackground(int window) {
  // Only window 0 has a background here. The clear comes first so that every later part draws over
  // the grid.
  if (window != 0) return;
  const DeviceSettings& s = Settings();
  scr_clear_window_with_grid(0);
  RangeMarker();
  TcgCurve();
  GainZone(s.gainControlFirst, s.gainControlLast);
  Gate(s.gate1Word, s.gate1First, s.gate1Last);
  if (!(s.flagsA & kFlagSingleGate)) Gate(s.gate2Word, s.gate2First, s.gate2Last);
}

// The third and fourth traces are kept as stored samples.
Trace Signed(const std::array<std::uint32_t, kSamples>& trace) {
  Trace out{};
  // Values above 0xFFFF are capped, so the signed result stays non-negative: 70000 becomes 65535.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int32_t>(std::min<std::uint32_t>(trace[i], 0xFFFF));
  return out;
}

Trace Rejected(const Trace& trace) {
  Trace out = trace;
  // Samples below the reject level are zeroed; a sample equal to it is kept.
  for (std::int32_t& v : out)
    if (v < Settings().rejectLevel) v = 0;
  return out;
}

void NormalDraw(int window) {
  if (window != 0) return;
  const DeviceSettings& s = Settings();
  const ScreenWindow& w = scr_window(0);
  // With the envelope on, the envelope is drawn first as bars, and the trace switches to its own
  // pen colour so it shows over them.
  std::uint32_t traceColour = w.third;
  if (s.flagsA & kFlagEnvelope) {
    scr_window_bars(Shown(Rejected(s.envelope)), PenColour(kPenEnvelope));
    traceColour = PenColour(kPenTraceWithEnvelope);
  }
  scr_window_trace(Shown(Rejected(s.trace)), traceColour);
  if (s.flagsA & kFlagThirdTrace)
    scr_window_trace(Shown(Rejected(Signed(s.thirdTrace))), PenColour(kPenThirdTrace));
  // The markers need the window's strip; when it is absent (x0 of -1), drawing stops here.
  if (w.strip.x0 == -1) return;
  // The gate result marker is left out in strip mode and for radio-frequency signals; the trace
  // result marker is drawn whenever a strip exists.
  if (!(s.flagsC & kFlagsCStrip) && !RadioFrequency()) Marker(s.gateResult.index, 161);
  Marker(s.traceResult.index, 162);
}

void RadioBackground(int window) {
  if (window != 0) return;
  const DeviceSettings& s = Settings();
  scr_clear_window_with_grid(0);
  TcgCurve();
  RangeMarker();
  // A marker at w1 is shown when bit 1 of e15 is set or TOFD is on.
  if ((s.e15 & 0x2) || Tofd()) Marker(static_cast<int>(std::min<std::uint32_t>(s.w1, INT32_MAX)), 162);
  scr_window_tick(s.sweepStart, s.sweepStart + s.sweepLength, s.timeOrigin);
}

// Both traces are stretched alike, but in a narrow window the lower one is compressed by
// scr_compress_lower_trace, which keeps minima, instead of the upper trace's compression.
void Band(const Trace& upper, const Trace& lower, std::uint32_t colour) {
  Trace u{}, l{};
  scr_stretch_trace(upper, u);
  scr_stretch_trace(lower, l);
  if (!Narrow()) {
    scr_window_band(u, l, colour);
    return;
  }
  std::array<std::int32_t, kNarrowColumns> nu{}, nl{};
  scr_compress_trace(nu, u);
  scr_compress_lower_trace(l, nl);
  scr_window_band(nu, nl, colour);
}

void RadioDraw(int window) {
  if (window != 0) return;
  const DeviceSettings& s = Settings();
  Band(s.trace, s.envelope, scr_window(0).third);
  if (s.flagsA & kFlagThirdTrace)
    Band(Signed(s.thirdTrace), Signed(s.fourthTrace), PenColour(kPenThirdTrace));
  if (!Tofd()) Marker(s.traceResult.index, 162);
}

// ---------------------------------------------------------------- readout line

void ReadoutLine() {
  RendererState& st = Screen();
  const DeviceSettings& s = st.settings;
  const ProtocolScreenState& p = st.protocol;
  // t and d are the screen start and width in µs; the three values shown are converted to the
  // current unit.
  const float t = p.screenStart, d = p.screenWidth;
  float start = t, width = d, end = t + d;
  if (Tofd()) {
    // scr_tofd_depth runs with the unit forced to T. Afterwards the old unit returns, except that
    // Y with a 90-degree input angle becomes R.
    const int yrt = st.yrt;
    st.yrt = kYrtT;
    start = scr_tofd_depth(t);
    end = scr_tofd_depth(t + d);
    width = end - start;
    st.yrt = yrt == kYrtY && s.inputAngle == 90.0f ? kYrtR : yrt;
  } else if (st.yrt != kYrtT) {
    auto convert = [&](float v) {
      // Sound path from time: velocity times time, halved except with measuring scheme 5. Example:
      // 10 µs at 5.9 gives 29.5, or 59 under scheme 5.
      float path = v * s.soundVelocity * (s.measuringScheme == 5 ? 1.0f : 0.5f);
      if (st.yrt != kYrtY) return path;
      // For Y the path becomes a depth: through the curved-surface routine when that flag is set,
      // otherwise by the angle's cosine.
      return (s.flagsA & kFlagCurvedSurface) ? scr_curved_depth(path) : path * s.cosAngle;
    };
    end = convert(end);
    width = convert(width);
    start = convert(start);
  }
  // Style 21 when the style table has more than 21 entries, style 0 otherwise.
  scr_set_style(scr_style_count() > 21 ? 21 : 0);
  scr_set_text_colour(p.pen.textColour);
  scr_set_fill_colour(scr_window(0).background);
  const Rect& r = p.pen.label1;
  // All three texts share label1: the start in the filled box, "; width =" centred, and the end on
  // the right.
  scr_draw_text_box(scr_format_number(start), r, kBoxFill);
  scr_draw_text_box("; " + scr_format_number(width) + " =", r, kBoxCentre);
  scr_draw_text_box(scr_format_number(end), r, kBoxRight);
}

void NoAfterDraw() {}

void LabelRectangles() {
  PenRecord& pen = Protocol().pen;
  const Rect& a = scr_window(0).area;
  // label1 is the 21-pixel row just above window 0's area; label2 is the 5 pixels above that.
  pen.label1 = Rect{a.x0, a.y0 - 21, a.x1, a.y0 - 1};
  pen.label2 = Rect{a.x0, a.y0 - 26, a.x1, a.y0 - 22};
}

// The A-scan layout; gives the height mode.
int AScanLayout() {
  // The result feeds scr_window_toggle_height: 1 keeps the full height, and the band window's
  // set-up may return 0 instead.
  RendererState& st = Screen();
  ProtocolScreenState& p = st.protocol;
  p.pen.colours = p.colours.data();
  // The whole frame is cleared first, so only what this screen draws remains.
  scr_set_fill_colour(scr_color(18));
  scr_fill_rect(Rect{0, 0, kFrameWidth - 1, kFrameHeight - 1});
  ScreenWindow& w0 = st.windows[0];
  ScreenWindow& w1 = st.windows[1];
  // In strip mode the strip screen takes over window 0, and none of the A-scan callbacks below are
  // set.
  if (st.settings.flagsC & kFlagsCStrip) {
    scr_window_layout(0);
    scr_set_fill_colour(w0.background);
    scr_fill_rect(w0.area);
    if (w0.strip.x0 != -1) scr_fill_rect(w0.strip);
    scr_setup_strip_screen(w0.width != w0.narrowWidth, true);
    return 1;  // the strip keeps window 0 at its full height
  }
  p.pen.penCallback = ReadoutLine;
  p.pen.afterDraw = NoAfterDraw;
  w0.highlight = scr_color(14);
  w0.stripColour = scr_color(7);
  w1.highlight = w1.background;
  w0.narrowWidth = 426;
  w0.fullWidth = 640;
  w0.area.x0 = 0;
  w0.area.y1 = 417;
  scr_set_window0_grids(w0);
  scr_set_window1_grids(w1);
  // A narrow window stays narrow; any other width is reset to full.
  if (w0.width != w0.narrowWidth) w0.width = w0.fullWidth;
  w0.height = w0.fullHeight;
  scr_window_layout(0);
  LabelRectangles();
  st.windowFlags |= kRequestPen | kRequestAfterDraw;
  // Radio-frequency screens draw bands and never set up the beam-path band window.
  if (RadioFrequency()) {
    w0.drawBackground = RadioBackground;
    w0.draw = RadioDraw;
    return 1;
  }
  w0.drawBackground = NormalBackground;
  w0.draw = NormalDraw;
  if (st.settings.flagsA & kFlagBeamPathBand) return scr_setup_band_window();
  return 1;
}

}  // namespace

const PenRecord* scr_pen() { return Protocol().currentPen; }
void scr_set_pen(const PenRecord* pen) { Protocol().currentPen = pen; }

// ---------------------------------------------------------------- mappings

int scr_expanded_sample(int sample) {
  // With the expanded sweep on, a sample is scaled by sweep length over expanded duration and
  // rounded up: length 100 over duration 40 maps sample 3 to ceil(7.5) = 8. A zero, negative or
  // non-finite ratio leaves the sample unchanged.
  const DeviceSettings& s = Settings();
  if (!(s.flagsA & kFlagExpandedSweep)) return sample;
  const float ratio = s.sweepLength / s.expandedDuration;
  if (!(ratio > 0) || !std::isfinite(ratio)) return sample;
  return scr_to_int(std::ceil(static_cast<float>(sample) * ratio));
}

int scr_narrow_column(int sample) {
  // Scales by 426/640 and rounds to the nearest column, with an exact half going down: sample 10
  // gives 6.65625, so column 7, and sample 3 gives 1.996875, so column 2.
  if (!Narrow()) return sample;
  const float at = static_cast<float>(sample) * kNarrowRatio;
  const float whole = std::floor(at);
  return scr_to_int(at - whole > 0.5f ? whole + 1.0f : whole);
}

int scr_sample_column(int sample) { return scr_narrow_column(scr_expanded_sample(sample)); }

void scr_compress_lower_trace(std::span<const std::int32_t, 320> in, std::span<std::int32_t, 213> out) {
  // Doubles the 320 values to 640 by putting each at an even index and the larger of each
  // neighbour pair between them, then keeps the least of every three. Only slots 0 to 638 are
  // read, so m[639], left at 0, never counts. Example: inputs 10, 20, 30 give m = 10, 20, 20, 30,
  // 30, and out[0] = 10.
  std::array<std::int32_t, 640> m{};
  for (std::size_t k = 0; k < 320; ++k) m[2 * k] = in[k];
  for (std::size_t k = 0; k + 1 < 320; ++k) m[2 * k + 1] = std::max(in[k], in[k + 1]);
  for (std::size_t j = 0; j < out.size(); ++j) out[j] = std::min({m[3 * j], m[3 * j + 1], m[3 * j + 2]});
}

// ---------------------------------------------------------------- start-up

void scr_bind_protocol_windows() { scr_init_windows(); }

void scr_protocol_pen_colours() {
  PenRecord& pen = Protocol().pen;
  pen.textColour = scr_color(11);
  pen.tcgColour = scr_color(16);
}

void scr_protocol_colour_table() {
  // Each pen colour slot takes the screen colour at the listed index, and the pen is pointed at
  // this table so PenColour can read it.
  const int entries[kPenColours] = {13, 4, 9, 6, 10, 9, 0};
  for (int i = 0; i < kPenColours; ++i) Protocol().colours[static_cast<std::size_t>(i)] = scr_color(entries[i]);
  Protocol().pen.colours = Protocol().colours.data();
}

// ---------------------------------------------------------------- the screen

void scr_setup_protocol_screen() {
  // The steps run in a fixed order: flags cleared, the own pen made current, both windows laid out
  // at full size, callbacks cleared, then AScanLayout picks the callbacks.
  RendererState& st = Screen();
  ProtocolScreenState& p = st.protocol;
  st.windowFlags = 0;
  p.currentPen = &p.pen;
  ScreenWindow& w1 = st.windows[1];
  scr_layout_window0_full();
  w1.width = w1.fullWidth;
  w1.area.x0 = 0;
  // Window 1 spans rows 32 to 135, the 104 rows its grid covers.
  w1.area.y0 = 32;
  w1.area.y1 = 135;
  w1.height = w1.fullHeight;
  scr_window_layout(1);
  p.pen.penCallback = nullptr;
  p.pen.afterDraw = nullptr;
  // Callbacks are cleared before AScanLayout, so a window it does not set draws nothing.
  for (ScreenWindow& w : st.windows) w.draw = w.drawBackground = nullptr;

  const int heightMode = AScanLayout();
  // Window 0 is laid out again before the height mode is applied, since AScanLayout may have
  // changed its size.
  scr_window_layout(0);
  scr_window_toggle_height(heightMode);
  st.windowFlags |= kRequestPen | kRequestAfterDraw;
  LabelRectangles();

  const DeviceSettings& s = st.settings;
  p.screenStart = s.sweepStart;
  // The screen width in µs is the expanded duration when the expanded sweep is on, otherwise the
  // sweep length.
  p.screenWidth = (s.flagsA & kFlagExpandedSweep) ? s.expandedDuration : s.sweepLength;

  st.windowFlags |= kRequestPen;
  for (int window = 0; window < 2; ++window) {
    const std::uint32_t leave = window == 0 ? kLeaveWindow0 : kLeaveWindow1;
    const WindowCallback background = st.windows[static_cast<std::size_t>(window)].drawBackground;
    // A window is skipped when its leave bit is set or it has no background callback.
    if ((st.windowFlags & leave) || !background) continue;
    scr_window_layout(window);
    background(window);
  }
}

void scr_redraw_protocol_screen() {
  RendererState& st = Screen();
  scr_draw_windows();
  const PenRecord& pen = st.protocol.pen;
  // Each pen callback runs once per request: its bit is cleared after the call, so a further
  // redraw only draws the windows.
  if (st.windowFlags & kRequestPen) {
    if (pen.penCallback) pen.penCallback();
    st.windowFlags &= ~kRequestPen;
  }
  if (st.windowFlags & kRequestAfterDraw) {
    if (pen.afterDraw) pen.afterDraw();
    st.windowFlags &= ~kRequestAfterDraw;
  }
}

void scr_render_protocol_frame() {
  scr_setup_protocol_screen();
  scr_redraw_protocol_screen();
}

void ApplyTextStyle(TextStyleRecord& record) {
  scr_set_text_colour(record.textColour);
  scr_set_fill_colour(record.background);
  scr_set_style(record.style);
  const TextStyle style = scr_style(record.style);
  // The line height is the font's height plus the style's space above and below.
  record.lineHeight = scr_font_height(style.font) + style.above + style.below;
}
