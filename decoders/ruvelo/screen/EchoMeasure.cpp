/*
 * Turns the sampled trace, or the envelope when that display is on, into echo results for the
 * gates and for the trace search window. scr_update_gate_results is the per-frame entry point. It
 * first updates the peak-held envelope, then finds the highest sample in the gates and in the
 * trace window. Complete refines each result's time from its peak record when one is usable, and
 * derives path, depth, surface distance, dB level, excess and sensitivity, plus DGS sizing when
 * that is on. Finally the measuring scheme is rated against the three level curves and the chosen
 * result is copied into the screen items. The helpers convert between time, sample index and path
 * using the sweep settings.
 */
#include "decoders/ruvelo/screen/EchoMeasure.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "decoders/ruvelo/screen/CurvedSurface.h"
#include "decoders/ruvelo/screen/DgsCalc.h"
#include "decoders/ruvelo/screen/GainCurves.h"
#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ScreenState.h"

namespace {

// Marks a result's excess as not measured. State reports it as 3.
constexpr float kNoMeasurement = -128.0f;
// These fine-time values are markers, not times. kNoFineTime makes scr_validate_peak set status
// 0x10, and kWideWindow marks a usable window.
constexpr float kNoFineTime = -6000.0f;
constexpr float kWideWindow = -5000.0f;
// Peak windows are kept in these ticks, and peak positions in half ticks.
constexpr float kTick = 1.0f / 30;  // µs

DeviceSettings& Settings() { return Screen().settings; }

int Clamped(int index) { return std::clamp(index, 0, kSamples - 1); }

// Microseconds per sample before compression. Example: sweepStep 30 gives 0.5 µs.
float StepTime(const DeviceSettings& s) { return static_cast<float>(s.sweepStep) / 60; }

std::int32_t Ticks(float time) { return scr_to_int(time / kTick); }

// A window wider than 5 ticks gets the wide-window fine time, else none.
float WindowFineTime(const PeakRecord& peak) {
  const long long width = static_cast<long long>(peak.windowEnd) - peak.windowStart;
  return width > 5 ? kWideWindow : kNoFineTime;
}

const std::array<std::int32_t, kSamples>& Signal(const DeviceSettings& s) {
  return (s.flagsA & kFlagEnvelope) ? s.envelope : s.trace;
}

// The highest sample above the start amplitude in [first, end); with none the index is
// end - 1 and the amplitude stays.
struct Echo {
  int index;
  std::int32_t amplitude;
};
Echo Search(const std::array<std::int32_t, kSamples>& signal, int first, int end,
            std::int32_t start) {
  // Only samples strictly above the running maximum replace it, so the first of several equal
  // peaks wins. The bounds are clipped to the signal.
  Echo e{end - 1, start};
  bool found = false;
  for (int i = std::max(first, 0); i < std::min(end, kSamples); ++i) {
    if (signal[static_cast<std::size_t>(i)] > e.amplitude) {
      e = {i, signal[static_cast<std::size_t>(i)]};
      found = true;
    }
  }
  if (!found) e.index = end - 1;
  return e;
}

bool Admitted(const DeviceSettings& s, int i) {
  switch (s.envelopeGates) {
    case 1: return i >= s.gate1First && i <= s.gate1Last;
    case 2: return i >= s.gate2First && i <= s.gate2Last;
    case 3:
      // Scheme 3 admits samples outside both gates. With gate 2 empty, that means outside gate 1.
      // Otherwise a sample is excluded when it lies between gate1First and gate2Last and falls in
      // gate 1 or gate 2, so a gap between the gates stays admitted.
      if (s.gate2Last < s.gate2First) return i < s.gate1First || i > s.gate1Last;
      return !(i >= s.gate1First && i <= s.gate2Last && (i >= s.gate2First || i <= s.gate1Last));
    default: return true;
  }
}

void PeakHold(DeviceSettings& s) {
  if (!(s.flagsA & kFlagEnvelope)) return;
  // In the plain mode every admitted sample is held. Radio-frequency signal, gain control, fixed
  // legs or detection 1 allow holding only when the peak-hold display bit is set.
  const bool plain = !(s.flagsA & (kFlagRadioSignal | kFlagGainControl | kFlagFixedLegs)) &&
                     s.detection != 1;
  if (!plain && !(s.displayState & kDisplayPeakHold)) return;
  const int count = std::clamp(s.sampleCount, 0, kSamples);
  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (Admitted(s, i)) s.envelope[k] = std::max(s.envelope[k], s.trace[k]);
  }
}

// Rates gate g (1 or 2) of kind k against the three level curves.
int Rate(const DeviceSettings& s, int gate, int kind) {
  const int first = gate == 1 ? s.gate1First : s.gate2First;
  const int last = gate == 1 ? s.gate1Last : s.gate2Last;
  const auto& signal = Signal(s);
  // With TCG on and bit 0x2 of tcgType set, each sample is compared with its own curve value.
  // Otherwise every sample uses the curves' value at the gate start.
  const bool perSample = (s.flagsA & kFlagTcgOn) && (s.tcgType & 0x2);
  const std::size_t at = static_cast<std::size_t>(Clamped(first));
  // Kind 1 starts at 4 and drops to 0 as soon as any sample exceeds level 1, so it rates absence.
  // An empty gate keeps 4. The other kinds start at 0.
  int result = kind == 1 ? 4 : 0;
  std::optional<int> lastRated;
  for (int i = std::max(first, 0); i < std::min(last, kSamples); ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const std::size_t c = perSample ? k : at;
    const std::int32_t v = signal[k];
    if (kind == 1) {
      result = std::min(result, v <= s.level1[c] ? 4 : 0);
      continue;
    }
    int rating = 0;
    if (v > s.level1[c])
      rating = 4;
    else if (v > s.level2[c])
      rating = 2;
    else if (v > s.level3[c])
      rating = 1;
    else
      continue;
    // Kind 2 counts a rated sample only if scr_sample_pair accepts it with the previous counted
    // sample. A rejected sample does not become the new reference, and the first rated sample
    // always counts.
    if (kind == 2 && lastRated && !scr_sample_pair(*lastRated, i)) continue;
    lastRated = i;
    result = std::max(result, rating);
  }
  return result;
}

int RateScheme(const DeviceSettings& s) {
  switch (s.measuringScheme) {
    case 1: return Rate(s, 1, 0);
    case 2: return std::max(Rate(s, 1, 0), Rate(s, 2, 0));
    case 3:
    case 5: return Rate(s, 1, 1);
    case 4: return std::max(Rate(s, 1, 0), Rate(s, 2, 1));
    case 7: return Rate(s, 1, 2);
    default: return 0;
  }
}

// Completes a result whose index and amplitude are known; p and q are the peak records
// of the fine position (q only with measuring scheme 2).
void Complete(DeviceSettings& s, EchoResult& r, PeakRecord* p, PeakRecord* q) {
  bool fine = false;
  if (p) {
    scr_validate_peak(*p);
    if (q) scr_validate_peak(*q);
    // The gate 2 record is used instead only when it has no 0x10 status and a higher peak.
    PeakRecord& used = q && !(q->status & 0x10) && q->peak > p->peak ? *q : *p;
    if (used.status == 0) {
      const long long before = used.before, peak = used.peak, after = used.after;
      // A parabola through the three samples around the peak gives the offset from peakPosition.
      // Example: 100, 120 and 110 give a divisor of −30 and a delta of 0.25·(−10)/(−30) ≈ 0.083.
      // The 0.5 converts half ticks to ticks.
      const float divisor = static_cast<float>(before - 2 * peak + after);
      const float delta = divisor == 0 ? 0 : 0.25f * static_cast<float>(before - after) / divisor;
      used.fineTime = (static_cast<float>(used.peakPosition) + delta) * 0.5f * kTick - s.probeDelay;
      r.time = used.fineTime;
      r.amplitude = used.peak;
      r.index = scr_sample_of_time(r.time);
      fine = true;
    }
  }
  // Without a usable peak record, the time comes from the sample index.
  if (!fine) r.time = scr_time_of_sample(r.index);
  r.path = scr_path_of_time(r.time);
  if (s.flagsA & kFlagCurvedSurface) {
    r.unfolded = scr_curved_depth(r.path);
    int legs = 0;
    scr_curved_position(r.path, legs, r.surface, r.depth);
    r.legs = legs;
  } else {
    r.unfolded = r.path * s.cosAngle;
    if (s.thickness == 0 || (s.flagsA & kFlagSingleGate)) {
      r.depth = r.unfolded;
      r.legs = 0;
    } else {
      const int n = scr_to_int(r.unfolded / s.thickness);
      const float whole = static_cast<float>(n);
      r.legs = n;
      // Even leg counts measure depth down from the entry surface, and odd ones measure it back up
      // from the far wall. Example: n = 1, thickness 20 and unfolded 30 give 40 − 30 = 10.
      r.depth = n % 2 == 0 ? r.unfolded - whole * s.thickness : (whole + 1) * s.thickness - r.unfolded;
    }
    r.surface = r.path * s.sinAngle - s.arrow;
  }
  r.level = 80 - static_cast<float>(s.gain) + scr_amplitude_db(r.amplitude);
  if (scr_eval_off()) {
    r.excess = kNoMeasurement;
    return;
  }
  const std::size_t at = static_cast<std::size_t>(Clamped(r.index));
  // Amplitudes under 32 are treated as 32 here, but the level above uses the raw value.
  const float echo = scr_amplitude_db(std::max(r.amplitude, 32));
  r.excess = echo - scr_amplitude_db(s.level1[at]);
  r.sensitivity = s.actualSensitivity + echo - s.tcgOffset[at] - scr_amplitude_db(s.gate1Level);
  // The DGS factor is the echo in dB with gain and the TCG offset at that sample removed.
  if ((s.flagsA & kFlagDgsOn) && (s.flagsA & kFlagDgsEvaluation))
    scr_dgs_equivalent_reflector(r, echo - static_cast<float>(s.gain) - s.tcgOffset[at]);
}

bool FinePeakAllowed(const DeviceSettings& s, std::int32_t amplitude) {
  return amplitude > s.rejectLevel && !(s.flagsC & kFlagOwnResults) && s.compression == 0 &&
         !(s.flagsA & kFlagEnvelope) && !scr_eval_off();
}

int State(const EchoResult& r) {
  if (r.excess == kNoMeasurement || scr_eval_off()) return 3;
  // 2 means an amplitude of exactly 255, and 1 means below 32. These checks only run when a
  // measurement exists.
  if (r.amplitude == 255) return 2;
  if (r.amplitude < 32) return 1;
  return 0;
}

}  // namespace

float scr_compression_factor(std::int32_t compression) {
  switch (compression) {
    case 1: return 0.5f;
    case 2: return 0.25f;
    case 4: return 1.5f;
    case 5: return 0.75f;
    case 6: return 0.375f;
    default: return 1;
  }
}

int scr_sample_of_time(float time) {
  const DeviceSettings& s = Settings();
  const float divisor = 1 / scr_compression_factor(s.compression);
  // Inverse of scr_time_of_sample. Example: sweepStart 10, step 0.5, factor 0.5 and time 12 give
  // (2 / 0.5) / 0.5 = 8.
  const float value = (time - s.sweepStart) * divisor / StepTime(s);
  return scr_to_int(std::round(value));
}

float scr_time_of_sample(int index) {
  const DeviceSettings& s = Settings();
  return s.sweepStart + static_cast<float>(index) * StepTime(s) * scr_compression_factor(s.compression);
}

float scr_path_of_time(float time) {
  const DeviceSettings& s = Settings();
  const float path = time * s.soundVelocity;
  return s.measuringScheme == 5 ? path : path / 2;
}

float scr_time_of_path(float path) {
  const DeviceSettings& s = Settings();
  // A zero velocity yields time 0 rather than a division.
  if (s.soundVelocity == 0) return 0;
  const float time = path / s.soundVelocity;
  return s.measuringScheme == 5 ? time : time * 2;
}

void scr_gate_range(float begin, float end, bool skip, int& first, int& last) {
  const DeviceSettings& s = Settings();
  // A gate outside the sweep, or one that is skipped, is returned as first 1 and last 0. Callers
  // detect it with first <= last.
  if (!(begin < s.sweepEnd) || !(end > s.sweepStart) || skip) {
    first = 1;
    last = 0;
    return;
  }
  first = begin <= s.sweepStart ? 0 : scr_sample_of_time(begin);
  // An end at or past the sweep end takes the whole sample count.
  last = end >= s.sweepEnd ? s.sampleCount : scr_sample_of_time(end);
}

void scr_gate_range_peak(float begin, float end, bool skip, float lowerLimit, PeakRecord& peak,
                         int& first, int& last) {
  const DeviceSettings& s = Settings();
  scr_gate_range(begin, end, skip, first, last);
  peak.fineTime = kNoFineTime;
  // A skipped or out-of-sweep gate gets a zero-width window at the sweep start and keeps
  // kNoFineTime.
  peak.windowStart = peak.windowEnd = Ticks(s.sweepStart + s.probeDelay);
  if (skip || !(begin < s.sweepEnd)) return;
  // -7000 as lowerLimit means the window starts no earlier than the sweep start.
  const float lower = lowerLimit == -7000.0f ? s.sweepStart : lowerLimit;
  peak.windowStart = Ticks(s.probeDelay + std::max(begin, lower));
  peak.windowEnd = Ticks(s.probeDelay + std::min(end, s.sweepEnd));
  peak.fineTime = WindowFineTime(peak);
}

void scr_peak_window(int a, int b, PeakRecord& peak) {
  const DeviceSettings& s = Settings();
  const float step = StepTime(s) * scr_compression_factor(s.compression);
  peak.windowStart = Ticks(s.sweepStart + static_cast<float>(a) * step + s.probeDelay);
  peak.windowEnd = Ticks(s.sweepStart + static_cast<float>(b) * step + s.probeDelay);
  peak.fineTime = WindowFineTime(peak);
}

void scr_trace_search_setup() {
  DeviceSettings& s = Settings();
  // Maps the percentage onto 0 to 255. Example: 50 % gives 128.
  s.traceLevel = std::min(255, scr_to_int(static_cast<double>(s.traceLevelPercent) * 256 / 100));
  const int count = std::clamp(s.sampleCount, 0, kSamples);
  s.traceSearchFirst = std::clamp(s.traceSearchStart, 0, std::max(count - 1, 0));
  const long long end = static_cast<long long>(s.traceSearchFirst) + s.traceSearchLength;
  // The window start is kept inside the samples, and its end is clipped to lie between the start
  // and the sample count. The trace's peak record gets the matching window.
  s.traceSearchEnd = static_cast<int>(std::clamp<long long>(end, s.traceSearchFirst, count));
  scr_peak_window(s.traceSearchFirst, s.traceSearchEnd, s.peaks[2]);
}

void scr_validate_peak(PeakRecord& peak) {
  const bool extended = (peak.status & 0x4) != 0;
  // Bit 0x4 raises the clipping limit to 335 and also lets the peak lie past the window end.
  const std::int32_t limit = extended ? 335 : 255;
  if (peak.fineTime == kNoFineTime) {
    peak.status = 0x10;
    return;
  }
  if (peak.peak < 32)
    peak.status = 1;
  else if (peak.before >= limit || peak.peak >= limit || peak.after >= limit)
    peak.status = 2;
  else
    peak.status = 0;
  // Halving turns the half-tick peak position into window ticks.
  const std::int32_t at = peak.peakPosition / 2;
  if (at < peak.windowStart || (at > peak.windowEnd && !extended)) peak.status |= 0x10;
}

float scr_amplitude_db(std::int32_t amplitude) {
  static const std::array<float, 128> table = [] {
    std::array<float, 128> t{};
    // Entry k − 1 holds 20·log10(k). The amplitude is halved to index it, so 64 reads 20·log10(33)
    // ≈ 30.37.
    for (int k = 1; k <= 128; ++k) t[static_cast<std::size_t>(k - 1)] = 20 * std::log10(static_cast<float>(k));
    return t;
  }();
  if (amplitude < 0) return 0;
  const std::int32_t half = amplitude / 2;
  // Halves of 127 and above return the table's last value, 20·log10(128).
  if (half >= 127) return 42.1442f;
  const float low = table[static_cast<std::size_t>(half)];
  if (amplitude % 2 == 0) return low;
  // Odd amplitudes take the midpoint of the two neighbouring entries. Example: 1 gives 0 +
  // 0.5·6.02 ≈ 3.01.
  return low + 0.5f * (table[static_cast<std::size_t>(half) + 1] - low);
}

bool scr_eval_off() {
  const DeviceSettings& s = Settings();
  return (s.flagsA & kFlagRadioSignal) || s.detection == 1;
}

void scr_update_gate_results() {
  DeviceSettings& s = Settings();
  PeakHold(s);
  const auto& signal = Signal(s);

  // The gates.
  if (!(s.flagsC & (kFlagShowTraceResult | kFlagOwnResults)) && !scr_eval_off() &&
      !(s.displayState & kDisplayNoGateSearch)) {
    // When this block is skipped, gateResult keeps its previous contents.
    EchoResult& r = s.gateResult;
    int index = -1;
    std::int32_t amplitude = s.rejectLevel;
    if (s.gate1First <= s.gate1Last) {
      const Echo e = Search(signal, s.gate1First, s.gate1Last, s.rejectLevel);
      index = e.index;
      amplitude = e.amplitude;
    }
    r.index = index;
    r.amplitude = amplitude;
    const bool scheme2 = s.measuringScheme == 2;
    if (scheme2 && s.gate2First <= s.gate2Last) {
      const Echo e = Search(signal, s.gate2First, s.gate2Last, s.rejectLevel);
      // Scheme 2 takes the gate 2 echo when gate 1 found nothing above the reject level or gate 2
      // is higher. An empty gate 1 leaves the index at −1, so the result then goes to gate 2.
      if (r.amplitude == s.rejectLevel || e.amplitude > r.amplitude) {
        r.index = e.index;
        r.amplitude = e.amplitude;
      }
    }
    // Only an index of −1 means no measurement. A gate with no sample above the reject level still
    // yields index last − 1 and is completed.
    if (r.index == -1) {
      r.excess = kNoMeasurement;
    } else {
      const bool fine = FinePeakAllowed(s, r.amplitude);
      Complete(s, r, fine ? &s.peaks[0] : nullptr, fine && scheme2 ? &s.peaks[1] : nullptr);
    }
  }

  // The trace.
  {
    const Echo e = Search(signal, s.traceSearchFirst, s.traceSearchEnd, s.rejectLevel);
    // maximumSample follows the trace peak only when e14 is 0 or 4 and the sweep does not follow
    // the gates.
    if ((s.e14 == 0 || s.e14 == 4) && !(s.flagsA & kFlagSweepFollowsGates)) s.maximumSample = e.index;
    EchoResult& r = s.traceResult;
    r.index = e.index;
    r.amplitude = e.amplitude;
    Complete(s, r, FinePeakAllowed(s, r.amplitude) ? &s.peaks[2] : nullptr, nullptr);
  }
  s.shownResult = (s.flagsC & kFlagShowTraceResult) ? s.traceResult : s.gateResult;

  // The scheme's rating.
  s.schemeValue = 0;
  // With evaluation off the rating stays 0.
  if (!scr_eval_off()) s.schemeValue = RateScheme(s);

  // What the result items show.
  ShownEcho& echo = Screen().echo;
  const EchoResult& shown = s.shownResult;
  echo.depthY = shown.depth;
  echo.surfaceX = shown.surface;
  echo.beamR = shown.path;
  echo.time = shown.time;
  echo.excess = shown.excess;
  echo.excessMark = scr_value_state();
  echo.sensitivity = shown.sensitivity;
  echo.sensitivityMark = scr_value_state_dgs();
  echo.equivalentArea = shown.dgsArea;
  echo.equivalentDiameter = shown.dgsDiameter;
}

int scr_value_state() { return State(Settings().gateResult); }

int scr_value_state_dgs() {
  const EchoResult& r = Settings().gateResult;
  const int state = State(r);
  // A DGS status replaces only a state of 0, so states 1 to 3 keep priority over it.
  return state == 0 && r.dgsStatus != 0 ? r.dgsStatus : state;
}

