/*
 * Builds, from the shared screen settings, the per-sample gain the instrument applies along the
 * sweep and the gate threshold levels that can follow the same curve. A curve table is filled by
 * one of three kinds: by points, linear, or from the DGS curve. scr_tcg_rebuild turns that table
 * into offsets below the set gain, then into a 0..80 dB gain per sample with a 0..255 display
 * copy. scr_gate_setup sets the gate sample ranges, fills three level tables per sample and packs
 * the first into a gate map. With TCG on, bit 0x2 of the TCG type moves the curve from the gain,
 * which then stays flat, to the gate thresholds.
 */
#include "decoders/ruvelo/screen/GainCurves.h"

#include <algorithm>
#include <cmath>

#include "decoders/ruvelo/screen/DgsCalc.h"
#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"

namespace {

// Bits of the TCG method word as scr_tcg_rebuild tests them; GateLevels instead compares the whole
// word with 32 and 64.
constexpr std::uint32_t kMethodPoints = 0x20;
constexpr std::uint32_t kMethodDgs = 0x10;

// Every function here reads and writes this one shared settings record.
DeviceSettings& Settings() { return Screen().settings; }

// The trace length, within the tables.
int Length(const DeviceSettings& s) { return std::clamp(s.sampleCount, 0, kSamples); }

// Clamps an index into the tables, so a stray index lands on the first or last slot instead of
// leaving the array.
std::size_t At(int i) { return static_cast<std::size_t>(std::clamp(i, 0, kSamples - 1)); }

int Round(float value) { return scr_to_int(std::round(value)); }

// Maps a percentage to a 0..255 level: 50 % gives 128, and 100 % gives 256, capped to 255. The
// 64-bit product keeps large percentages from wrapping.
std::int32_t Level(std::uint32_t percent) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(std::uint64_t{percent} * 256 / 100, 255));
}

// The DGS curve at a time less the DGS curve offset.
float DgsCurve(const DeviceSettings& s, float time) {
  return scr_dgs_curve_value(time) - s.dgsCurveOffset;
}

// The time step of one sample along the curves.
float SampleTime(const DeviceSettings& s) {
  const int length = Length(s);
  // Zero for an empty trace, so the time loops never divide by zero; a sweep of 100 over 400
  // samples steps 0.25.
  return length == 0 ? 0 : s.sweepLength / static_cast<float>(length);
}

// Refreshes the 0..255 display copy of the gain, with 0..80 dB mapped linearly (40 dB gives 127).
// In the expanded sweep the copy is stretched into tcgDisplay, and w1 is held no higher than the
// last index the stretch returns, a negative result counting as 0.
void Display(DeviceSettings& s) {
  std::array<std::int32_t, kSamples> shown{};
  for (std::size_t i = 0; i < kSamples; ++i) shown[i] = std::clamp(s.tcgGain[i] * 255 / 80, 0, 255);
  if (s.flagsA & kFlagExpandedSweep) {
    const int last = scr_stretch_trace(shown, s.tcgDisplay);
    s.w1 = std::min<std::uint32_t>(s.w1, static_cast<std::uint32_t>(std::max(last, 0)));
  } else {
    s.tcgDisplay = shown;
  }
}

// Linear curve geometry: the samples of TCG begin and end.
struct Linear {
  long long f, e, delta;  // samples of times far outside the sweep saturate: kept wide
  float amplitude, form;
  int first, last;
  // Empty also covers a curve whose end sample is not after its begin sample.
  bool Empty() const { return first > last || delta <= 0; }
};

Linear LinearGeometry(const DeviceSettings& s) {
  Linear g{};
  g.f = scr_sample_of_time(s.tcgBegin);
  g.e = scr_sample_of_time(s.tcgEnd);
  g.delta = g.e - g.f;
  g.amplitude = static_cast<float>(s.tcgAmplitude);
  // tcgForm is read as a signed 32-bit value, so a negative form bends the curve the other way.
  g.form = static_cast<float>(static_cast<std::int32_t>(s.tcgForm));
  scr_curve_range(s.tcgBegin, s.tcgEnd, g.first, g.last);
  return g;
}

// The curve samples of a linear TCG: i from max(-f, 0) to min(last, e) - f, within the trace.
template <typename Each>
void ForLinearSamples(const DeviceSettings& s, const Linear& g, Each each) {
  // i counts samples from the curve start f, and sample = f + i. Starting at max(-f, 0) skips
  // samples before the trace, and top stops at the curve end, the range end or the trace end,
  // whichever comes first. For f = -3, e = 10, last 10 and a trace of 8, i runs 3..10 over samples
  // 0..7.
  const long long top = std::min<long long>(std::min<long long>(g.last, g.e), Length(s) - 1) - g.f;
  for (long long i = std::max(-g.f, 0LL); i <= top; ++i)
    each(static_cast<int>(i), static_cast<int>(g.f + i));
}

// False when the curve is empty and a flat gain has been set instead.
bool LinearOffsets(DeviceSettings& s) {
  // a is the lowest offset, the whole set gain taken off; scr_tcg_rebuild later adds the gain back
  // to each offset.
  const float a = -static_cast<float>(s.gain);
  const Linear g = LinearGeometry(s);
  if (g.Empty()) {
    // When begin is before end, the sweep start against tcgEnd picks the level. Past the curve,
    // the after level is subtracted; otherwise the amplitude is subtracted and, while the gain
    // stays positive, the before level too. Each term is capped at 1000, and scr_flat_gain clamps
    // the result to 0..80.
    int gain = static_cast<int>(std::min<std::uint32_t>(s.gain, 1000));
    if (s.tcgBegin < s.tcgEnd) {
      if (s.sweepStart >= s.tcgEnd) {
        gain -= static_cast<int>(std::min<std::uint32_t>(s.tcgAfter, 1000));
      } else {
        gain -= static_cast<int>(std::min<std::uint32_t>(s.tcgAmplitude, 1000));
        if (gain > 0) gain -= static_cast<int>(std::min<std::uint32_t>(s.tcgBefore, 1000));
      }
    }
    scr_flat_gain(std::max(gain, 0));
    return false;
  }
  // Fills curveTable, which the offsets below read.
  scr_linear_curve();
  const int length = Length(s);
  // Before the curve the offset is the before level plus the full amplitude, never below a.
  const float before = std::max(a, -(static_cast<float>(s.tcgBefore) + g.amplitude));
  for (int i = 0; i < std::min<long long>(g.f, length); ++i) s.tcgOffset[At(i)] = before;
  // next starts at the curve's first sample within the trace, so if no curve sample is written,
  // the after level begins there.
  int next = static_cast<int>(std::clamp<long long>(g.f, 0, length));
  ForLinearSamples(s, g, [&](int, int sample) {
    // Inside the curve the offset is the negated curve value, kept between a and a + 80, i.e. a
    // gain of 0..80 dB.
    s.tcgOffset[At(sample)] = std::clamp(-s.curveTable[At(sample)], a, a + 80);
    next = sample + 1;
  });
  for (int i = next; i < length; ++i) s.tcgOffset[At(i)] = std::max(a, -static_cast<float>(s.tcgAfter));
  return true;
}

// False when the curve is empty and a flat gain has been set instead.
bool DgsOffsets(DeviceSettings& s) {
  // Follows LinearOffsets, but the curve is the DGS curve less its offset, and the sample range is
  // stored in curveFirst and curveLast.
  const float a = -static_cast<float>(s.gain);
  const auto clamp = [a](float v) { return std::clamp(v, a, a + 80); };
  scr_curve_range(s.tcgBegin, s.tcgEnd, s.curveFirst, s.curveLast);
  const int first = s.curveFirst, last = s.curveLast;
  const float before = static_cast<float>(s.tcgBefore), after = static_cast<float>(s.tcgAfter);
  if (first > last) {
    int gain = static_cast<int>(std::min<std::uint32_t>(s.gain, 1000));
    if (s.tcgBegin < s.tcgEnd) {
      // For an empty range the flat gain loses the after level plus the rounded DGS value at the
      // curve end, or the before level plus the value at its begin.
      if (s.sweepStart >= s.tcgEnd)
        gain -= scr_to_int(after) + Round(DgsCurve(s, s.tcgEnd));
      else
        gain -= scr_to_int(before) + Round(DgsCurve(s, s.tcgBegin));
    }
    scr_flat_gain(std::clamp(gain, 0, 80));
    return false;
  }
  const int length = Length(s);
  for (int i = 0; i < std::min(first, length); ++i)
    s.tcgOffset[At(i)] = clamp(-(before + DgsCurve(s, s.tcgBegin)));
  // Time starts at the sweep start when the curve begins at or before it (first is 0), otherwise
  // at tcgBegin, and advances one SampleTime per sample.
  float t = first == 0 ? s.sweepStart : s.tcgBegin;
  // last may equal the trace length when the curve runs past the sweep, so it is capped at the
  // last sample.
  const int end = std::min(last, length - 1);
  for (int i = first; i <= end; ++i, t += SampleTime(s)) s.tcgOffset[At(i)] = clamp(-DgsCurve(s, t));
  const float rest = std::max(a, -after - DgsCurve(s, s.tcgEnd));
  // The max covers an end of -1 from an empty trace.
  for (int i = std::max(end + 1, 0); i < length; ++i) s.tcgOffset[At(i)] = rest;
  return true;
}

// The three levels of a level value at a sample.
void PutLevels(DeviceSettings& s, int sample, std::int32_t n, std::uint32_t word) {
  const std::size_t k = At(sample);
  scr_three_levels(n, word, s.level1[k], s.level2[k], s.level3[k]);
}

float TimeOfPoint(const TcgPoint& p) { return p.time; }

// The levels of a gate over its samples s to e - 1.
void GateLevels(DeviceSettings& s, int from, int to, std::uint32_t word) {
  // The gate's base level is the word's low byte; the high bits carry the marked and level flags.
  const std::int32_t level = static_cast<std::int32_t>(word & 0xFF);
  from = std::max(from, 0);
  to = std::min(to, kSamples);
  if (from >= to) return;
  // Scales the base level by a dB value: level 128 at +6 dB gives about 255, and at -6 dB about
  // 64.
  const auto scaled = [level](float db) { return Round(std::pow(10.0f, db / 20) * static_cast<float>(level)); };
  // Thresholds follow the curve only with TCG on and type bit 0x2, the case in which
  // scr_tcg_rebuild sets a flat gain; otherwise every sample gets the base level.
  if (!((s.flagsA & kFlagTcgOn) && (s.tcgType & 0x2))) {
    for (int i = from; i < to; ++i) PutLevels(s, i, level, word);
    return;
  }
  if (s.tcgMethod == 32) {
    scr_points_curve();
    const std::uint32_t count = std::min<std::uint32_t>(s.tcgPointCount, kTcgPointLimit);
    const float firstGain = count ? s.tcgPoints[0].gain : 0;
    // The points curve is taken relative to the last point's gain. Before the first point,
    // thresholds hold the first-to-last difference; at or after the last point they hold the base
    // level.
    const float lastGain = count ? s.tcgPoints[count - 1].gain : 0;
    const float firstTime = count ? TimeOfPoint(s.tcgPoints[0]) : 0;
    const float lastTime = count ? TimeOfPoint(s.tcgPoints[count - 1]) : 0;
    for (int i = from; i < to; ++i) {
      const float t = scr_time_of_sample(i);
      std::int32_t n = level;
      if (t <= firstTime)
        n = scaled(firstGain - lastGain);
      else if (t < lastTime)
        n = scaled(s.curveTable[At(i)] - lastGain);
      PutLevels(s, i, n, word);
    }
  } else if (s.tcgMethod == 64) {
    scr_linear_curve();
    for (int i = from; i < to; ++i) {
      const float t = scr_time_of_sample(i);
      std::int32_t n = level;
      // Before tcgBegin the threshold is raised by the full amplitude and inside the curve by its
      // value, which falls to 0 at the curve end; after the curve it is the base level.
      if (t < s.tcgBegin)
        n = scaled(static_cast<float>(s.tcgAmplitude));
      else if (t <= s.tcgEnd)
        n = scaled(s.curveTable[At(i)]);
      PutLevels(s, i, n, word);
    }
  } else {
    // Any other method scales every sample by the DGS curve at its time.
    float t = scr_time_of_sample(from);
    for (int i = from; i < to; ++i, t += SampleTime(s)) PutLevels(s, i, scaled(DgsCurve(s, t)), word);
  }
}

}  // namespace

// Sets every sample to one gain clamped to 0..80 dB, with zero offsets, then refreshes the
// display.
void scr_flat_gain(int gain) {
  DeviceSettings& s = Settings();
  const int g = std::clamp(gain, 0, 80);
  s.tcgOffset.fill(0);
  s.tcgGain.fill(g);
  Display(s);
}

void scr_curve_range(float begin, float end, int& first, int& last) {
  const DeviceSettings& s = Settings();
  // The range is empty (1, 0) when the curve starts at or after the sweep end, ends at or before
  // the sweep start, or does not run forward. The negated comparisons also make a NaN time give an
  // empty range.
  if (!(begin < s.sweepEnd) || !(s.sweepStart < end) || !(begin < end)) {
    first = 1;
    last = 0;
    return;
  }
  first = begin <= s.sweepStart ? 0 : scr_sample_of_time(begin);
  // A curve reaching the sweep end gets last equal to the trace length, one past the last sample;
  // callers cap it.
  last = end >= s.sweepEnd ? Length(s) : scr_sample_of_time(end);
}

void scr_points_curve() {
  DeviceSettings& s = Settings();
  const int length = Length(s);
  const std::uint32_t count = std::min<std::uint32_t>(s.tcgPointCount, kTcgPointLimit);
  // With no points, the table is zero and the range empty.
  if (count == 0) {
    s.curveTable.fill(0);
    s.pointTimeFirst = s.pointTimeLast = 0;
    s.curveFirst = 1;
    s.curveLast = 0;
    return;
  }
  const TcgPoint& firstPoint = s.tcgPoints[0];
  const TcgPoint& lastPoint = s.tcgPoints[count - 1];
  s.pointTimeFirst = firstPoint.time;
  s.pointTimeLast = lastPoint.time;
  scr_curve_range(s.pointTimeFirst, s.pointTimeLast, s.curveFirst, s.curveLast);
  if (s.curveFirst > s.curveLast) {
    // Points that all fall outside the sweep give a constant table: the last point's gain when the
    // sweep starts at or after it, otherwise the first point's gain.
    const float gain = s.sweepStart >= lastPoint.time ? lastPoint.gain : firstPoint.gain;
    std::fill_n(s.curveTable.begin(), length, gain);
    return;
  }
  int c = scr_sample_of_time(firstPoint.time);
  float d = firstPoint.gain;
  // filled counts the samples already written; those before the first point take its gain.
  int filled = std::clamp(std::min(c, length), 0, length);
  std::fill_n(s.curveTable.begin(), filled, d);
  for (std::uint32_t p = 1; p < count; ++p) {
    const int k = scr_sample_of_time(s.tcgPoints[p].time);
    const float l = s.tcgPoints[p].gain;
    const int upTo = std::min(k, length);
    // Each point extends a straight line from the previous point's sample c and gain d up to its
    // own sample k. A point at the same sample as the previous one, below sample 1, or not past
    // filled adds nothing, which also avoids a zero divisor, but it still becomes the next start.
    // For points (10, 20 dB) and (20, 30 dB) the slope is 1, and samples 10..19 get 20..29.
    if (k >= 1 && k != c && upTo > filled) {
      const float slope = (l - d) / static_cast<float>(static_cast<long long>(k) - c);
      for (int i = filled; i < upTo; ++i)
        s.curveTable[At(i)] = d + static_cast<float>(static_cast<long long>(i) - c) * slope;
      filled = upTo;
    }
    d = l;
    c = k;
  }
  // Samples past the last point take its gain.
  for (int i = filled; i < length; ++i) s.curveTable[At(i)] = lastPoint.gain;
}

void scr_linear_curve() {
  DeviceSettings& s = Settings();
  const Linear g = LinearGeometry(s);
  s.curveFirst = g.first;
  s.curveLast = g.last;
  if (g.Empty()) {
    std::fill_n(s.curveTable.begin(), Length(s), 0.0f);
    return;
  }
  const double delta = g.delta;
  const double form = g.form;
  ForLinearSamples(s, g, [&](int i, int sample) {
    // With x = i / delta, the value is amplitude × (1 − (1 + form/20)x + (form/20)x²): the full
    // amplitude at the begin, 0 at the end, and a straight line for form 0. For amplitude 40 and
    // form 20, x = 0.5 gives 10 instead of 20.
    const double numerator = 20 * delta * delta - i * ((form + 20) * delta - form * i);
    s.curveTable[At(sample)] = static_cast<float>(numerator * g.amplitude / (20 * delta * delta));
  });
}

void scr_tcg_rebuild() {
  DeviceSettings& s = Settings();
  const int gain = static_cast<int>(std::min<std::uint32_t>(s.gain, 1000));
  // The gain stays flat when TCG is off or type bit 0x2 sends the curve to the gate thresholds.
  // The gain is first capped at 1000 so the int cast stays small.
  if (!(s.flagsA & kFlagTcgOn) || (s.tcgType & 0x2)) {
    scr_flat_gain(gain);
    return;
  }
  const float a = -static_cast<float>(gain);
  // The points curve sets offsets over every table slot, not only the trace, with no upper cap.
  // The other kinds return false after setting a flat gain themselves, which ends the rebuild.
  if (s.tcgMethod & kMethodPoints) {
    scr_points_curve();
    for (std::size_t i = 0; i < kSamples; ++i) s.tcgOffset[i] = std::max(-s.curveTable[i], a);
  } else if (!((s.tcgMethod & kMethodDgs) ? DgsOffsets(s) : LinearOffsets(s))) {
    return;
  }
  const int length = Length(s);
  for (int i = 0; i < length; ++i)
    s.tcgGain[At(i)] = std::clamp(scr_to_int(s.tcgOffset[At(i)] - a), 0, 80);
  // Slots past the trace repeat the last gain; starting at 1 for an empty trace avoids reading
  // index -1.
  for (int i = std::max(length, 1); i < kSamples; ++i) s.tcgGain[At(i)] = s.tcgGain[At(i - 1)];
  Display(s);
}

void scr_three_levels(std::int32_t n, std::uint32_t word, std::int32_t& level1,
                      std::int32_t& level2, std::int32_t& level3) {
  const DeviceSettings& s = Settings();
  std::int32_t l[3] = {n, n, n};
  if (word & kGateMarked) {
    const float t12 = static_cast<float>(s.gate1Threshold12);
    const float t23 = static_cast<float>(s.gate1Threshold23);
    // Level 2 sits threshold12 dB below n, and level 3 a further threshold23 dB below; n 128 with
    // 6 dB gives about 64.
    if (word & kGateLevel2) l[1] = scr_to_int(static_cast<float>(n) * std::pow(10.0f, -t12 / 20));
    if (word & kGateLevel3) l[2] = scr_to_int(static_cast<float>(n) * std::pow(10.0f, -(t12 + t23) / 20));
  }
  for (std::int32_t& v : l) {
    // Each level is capped at 256 and then lowered by one when positive, so 256 becomes 255 and 0
    // stays 0.
    v = std::min(v, 256);
    if (v > 0) --v;
  }
  level1 = l[0];
  // Only level 1 carries the marked bit; scr_gate_setup later moves it into the gate map.
  if (word & kGateMarked) level1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(level1) | kGateMarked);
  level2 = l[1];
  level3 = l[2];
}

void scr_gate_setup() {
  DeviceSettings& s = Settings();
  s.rejectLevel = Level(s.reject);
  const bool single = (s.flagsA & kFlagSingleGate) != 0;
  // With a single gate, gate 1 uses the single gate's times and, with flags B bit 0, the second
  // gate's threshold; gate 2 and gain control get the empty range (1, 0).
  if (single) {
    scr_gate_range_peak(s.singleGateBegin, s.singleGateEnd, false, -7000, s.peaks[0], s.gate1First,
                        s.gate1Last);
    s.gate1Level = Level((s.flagsB & 1) ? s.gate2Threshold : s.gate1Threshold);
    s.gate2First = s.gainControlFirst = 1;
    s.gate2Last = s.gainControlLast = 0;
  } else {
    scr_gate_range_peak(s.gate1Begin, s.gate1End, false, -7000, s.peaks[0], s.gate1First, s.gate1Last);
    s.gate1Level = Level(s.gate1Threshold);
    // Gate 2 is pushed to start 0.1 after gate 1 ends, which changes the stored setting.
    if (s.gate1End >= s.gate2Begin) s.gate2Begin = s.gate1End + 0.1f;
    const bool gate2 = s.measuringScheme == 2 || s.measuringScheme == 4;
    // The third argument is true unless the measuring scheme is 2 or 4 and gate 2 runs forward.
    scr_gate_range_peak(s.gate2Begin, s.gate2End, !gate2 || !(s.gate2Begin < s.gate2End), -7000,
                        s.peaks[1], s.gate2First, s.gate2Last);
    s.gate2Level = Level(s.gate2Threshold);
    scr_gate_range(s.gainControlBegin, s.gainControlEnd, false, s.gainControlFirst, s.gainControlLast);
    scr_gate_range(s.zoneBegin, s.zoneEnd, false, s.zoneFirst, s.zoneLast);
  }
  // The tables are reset before each gate fills its range; outside the gates, level 1 holds 255
  // with the marked bit set.
  s.level1.fill(static_cast<std::int32_t>(0x800000FFu));
  s.level2.fill(255);
  s.level3.fill(255);

  std::uint32_t word1 = 0;
  // Schemes 3 and 5 clear gate 1's switch bits 0 and 1 and leave its word unmarked. Otherwise the
  // word is marked and, except with a single gate, takes levels 2 and 3 from those bits.
  if (s.measuringScheme == 3 || s.measuringScheme == 5) {
    s.thresholdSwitches &= ~0x3u;
  } else {
    word1 = kGateMarked;
    if (!single && (s.thresholdSwitches & 0x1)) word1 |= kGateLevel2;
    if (!single && (s.thresholdSwitches & 0x2)) word1 |= kGateLevel3;
  }
  s.gate1Word = word1 | static_cast<std::uint32_t>(s.gate1Level);
  GateLevels(s, s.gate1First, s.gate1Last, s.gate1Word);

  std::uint32_t word2 = 0;
  // Gate 2 is marked only under scheme 2, using switch bits 2 and 3; other schemes clear those
  // bits.
  if (s.measuringScheme == 2) {
    word2 = kGateMarked;
    if (!single && (s.thresholdSwitches & 0x4)) word2 |= kGateLevel2;
    if (!single && (s.thresholdSwitches & 0x8)) word2 |= kGateLevel3;
  } else {
    s.thresholdSwitches &= ~0xCu;
  }
  s.gate2Word = word2 | static_cast<std::uint32_t>(s.gate2Level);
  // Gate 2 is filled after gate 1, so wherever their sample ranges meet, gate 2's levels stand.
  GateLevels(s, s.gate2First, s.gate2Last, s.gate2Word);

  // Packs level 1 into the gate map, with bits 1..7 becoming bits 0..6 and the marked bit becoming
  // 0x80. For example, 0x8000007F maps to 0xBF and leaves level 1 at 0x7F.
  for (std::size_t i = 0; i < kSamples; ++i) {
    const std::uint32_t l1 = static_cast<std::uint32_t>(s.level1[i]);
    s.gateMap[i] = static_cast<std::int32_t>(((l1 >> 1) & 0x7F) | ((l1 & kGateMarked) ? 0x80 : 0));
    s.level1[i] = static_cast<std::int32_t>(l1 & 0xFF);
  }
}

bool scr_sample_pair(int a, int b) {
  const float gap = scr_time_of_sample(b) - scr_time_of_sample(a);
  // Because of the 1e-5 slack, a gap of exactly 4 fails and a gap of exactly 18 passes.
  return gap > 4 + 1e-5f && gap < 18 + 1e-5f;
}

void scr_gate_defaults() {
  DeviceSettings& s = Settings();
  s.measuringScheme = 1;
  s.gate1Method = 1;
  s.gate2Method = 0;
  s.thresholdSwitches = 0;
  // Gate 2 begins 0.5 after gate 1 ends, already beyond the 0.1 gap that scr_gate_setup enforces.
  s.gate1Begin = 12.6f;
  s.gate1End = 78.6f;
  s.gate1Threshold = 50;
  s.gate2Begin = 79.1f;
  s.gate2End = 157.0f;
  s.gate2Threshold = 50;
}

int scr_tcg_point_cell(int row, int column, std::string& text) {
  static const FloatFormat kFloat{};
  static const IntFormat kInt{};
  static const ValueItem kTime{kValueFloat, nullptr, &kFloat}, kGain{kValueFloat, nullptr, &kFloat},
      kNumber{kValueInt, nullptr, &kInt};
  // The columns: the point's time, its gain, and the point's number.
  static const ScreenItem kColumns[] = {{0, 1480, nullptr, &kTime}, {0, 1345, nullptr, &kGain},
                                        {0, 2044, nullptr, &kNumber}};
  // Any column other than 0 and 1 is the number column.
  const ScreenItem& item = kColumns[column == 0 ? 0 : column == 1 ? 1 : 2];
  if (row < 0) {
    text = scr_item_caption(item);
    return 1;
  }
  const DeviceSettings& s = Settings();
  // Rows past the point limit show a zero point; negative rows have already returned the caption.
  const TcgPoint point = row < kTcgPointLimit ? s.tcgPoints[static_cast<std::size_t>(row)] : TcgPoint{};
  if (column == 0 || column == 1) {
    const float value = column == 0 ? point.time : point.gain;
    // The value goes in as the bytes of a local float, matching the float kind of the time and
    // gain items.
    text = scr_format_value(*item.value, {reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
  } else {
    const std::int32_t number = row + 1;
    text = scr_format_value(*item.value, {reinterpret_cast<const std::uint8_t*>(&number), sizeof number});
  }
  return 1;
}
