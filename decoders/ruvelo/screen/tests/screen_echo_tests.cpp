// The A-scan measurement: decibels, the sample/time/path conversions, gate ranges and
// peak windows, peak hold, the gate and trace results with depth folding and the fine
// peak, the value states and the rating by measuring scheme.
#include <gtest/gtest.h>

#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/tests/PlainSweep.h"

namespace {

class EchoMeasure : public ::testing::Test {
 protected:
  // One sample per µs from 0 to 320 µs; a path is half the time (velocity 2 mm/µs).
  void SetUp() override {
    PlainSweepSettings();
    s.soundVelocity = 2;
    s.cosAngle = 1;
    s.sinAngle = 0;
    s.level1.fill(255);
    s.level2.fill(255);
    s.level3.fill(255);
  }
  void TearDown() override { scr_reset_state(); }
  DeviceSettings& s = Screen().settings;
};

// Each pair is an amplitude and its expected decibels. The top is clamped: 254, 255 and 400 all
// give the same value. A negative amplitude gives 0, the same as amplitude 0.
TEST_F(EchoMeasure, Decibels) {
  const std::pair<int, float> cases[] = {{0, 0},       {1, 3.0103f},  {2, 6.0206f}, {18, 20},
                                         {254, 42.1442f}, {255, 42.1442f}, {400, 42.1442f}, {-5, 0}};
  for (const auto& [amplitude, db] : cases) EXPECT_NEAR(scr_amplitude_db(amplitude), db, 1e-4) << amplitude;
}

TEST_F(EchoMeasure, ConversionsBetweenSamplesTimesAndPaths) {
  // Times round half away from zero: 2.5 gives 3 and -2.5 gives -3. Nothing clamps the result to
  // the last sample, so 319.6 gives 320.
  const std::pair<float, int> rounding[] = {{2.5f, 3}, {-2.5f, -3}, {2.4f, 2}, {319.6f, 320}};
  for (const auto& [time, index] : rounding) EXPECT_EQ(scr_sample_of_time(time), index) << time;
  // Compression 4 (factor 1.5) with a sweep step of 2: 0.05 µs per sample.
  s.compression = 4;
  s.sweepStep = 2;
  s.sweepStart = 10;
  // Worked number: a sweep step of 2 and compression 4 give (2 / 60) * 1.5 = 0.05 µs per sample.
  // Sample 20 therefore sits at 10 + 1 = 11 µs, and the next line inverts this.
  EXPECT_FLOAT_EQ(scr_time_of_sample(20), 10 + 20 * (2.0f / 60) * 1.5f);
  EXPECT_EQ(scr_sample_of_time(11), 20);
  // Value 3 maps to 1, the same as 0. Values 4 to 6 halve from 1.5 the way 0 to 2 halve from 1.
  const std::pair<int, float> factors[] = {{0, 1}, {1, 0.5f}, {2, 0.25f}, {4, 1.5f}, {5, 0.75f}, {6, 0.375f}, {3, 1}};
  for (const auto& [value, factor] : factors) EXPECT_EQ(scr_compression_factor(value), factor);
  // Scheme 5 counts the path one way.
  EXPECT_EQ(scr_path_of_time(10), 10.0f);
  EXPECT_EQ(scr_time_of_path(10), 10.0f);
  s.measuringScheme = 5;
  EXPECT_EQ(scr_path_of_time(10), 20.0f);
  EXPECT_EQ(scr_time_of_path(20), 10.0f);
  // A zero sound velocity gives time 0 instead of dividing by zero.
  s.soundVelocity = 0;
  EXPECT_EQ(scr_time_of_path(20), 0.0f);
}

// An empty result is returned as first 1, last 0, so first exceeds last. Begin rounds up and end
// rounds down: 12.5 to 13.4 gives 13 to 13. Both ends are clamped to the sweep's 0 to 320.
TEST_F(EchoMeasure, GateRangesAndPeakWindows) {
  struct Case {
    float begin, end;
    bool skip;
    int first, last;
  } cases[] = {
      {10, 50, false, 10, 50}, {-5, 50, false, 0, 50},   {100, 400, false, 100, 320},
      {320, 400, false, 1, 0}, {-20, 0, false, 1, 0},    {10, 50, true, 1, 0},
      {12.5f, 13.4f, false, 13, 13},
  };
  for (const Case& c : cases) {
    int first = -1, last = -1;
    scr_gate_range(c.begin, c.end, c.skip, first, last);
    EXPECT_EQ(first, c.first) << c.begin << "-" << c.end;
    EXPECT_EQ(last, c.last) << c.begin << "-" << c.end;
  }
  // Windows are in ticks of 30 per µs, shifted by the probe delay. Gate begin 10 with delay 2
  // starts at 12 * 30 = 360.
  s.probeDelay = 2;
  PeakRecord p;
  int first = 0, last = 0;
  scr_gate_range_peak(10, 50, false, -7000, p, first, last);
  EXPECT_EQ(p.fineTime, -5000.0f);  // wider than 5 ticks
  EXPECT_NEAR(p.windowStart, 12 * 30, 1);
  EXPECT_NEAR(p.windowEnd, 52 * 30, 1);
  // A lower limit of 20 lifts the start to (20 + 2) * 30 = 660, past the end near 12.1 * 30. The
  // inverted window is marked -6000.
  scr_gate_range_peak(10, 10.1f, false, 20, p, first, last);  // the lower limit lies above
  EXPECT_NEAR(p.windowStart, 22 * 30, 1);
  EXPECT_EQ(p.fineTime, -6000.0f);
  scr_gate_range_peak(10, 50, true, -7000, p, first, last);
  EXPECT_EQ(p.windowStart, p.windowEnd);
  EXPECT_EQ(p.fineTime, -6000.0f);
  scr_peak_window(0, 1, p);
  EXPECT_EQ(p.fineTime, -5000.0f);  // 30 ticks
  // Window ends from outside the int range: no overflow in the width.
  scr_gate_range_peak(10, -1e30f, false, 1e30f, p, first, last);
  EXPECT_EQ(p.windowStart, INT32_MAX);
  EXPECT_EQ(p.windowEnd, INT32_MIN);
  EXPECT_EQ(p.fineTime, -6000.0f);
  scr_peak_window(INT32_MIN, INT32_MAX, p);
  EXPECT_EQ(p.fineTime, -5000.0f);
}

// The envelope takes trace values only inside the chosen span. Selection 1 is gate 1, 2 is gate 2,
// 3 is everything outside both gates and 0 is the whole trace.
TEST_F(EchoMeasure, PeakHoldBySelection) {
  s.flagsA = kFlagEnvelope;
  s.gate1First = 10, s.gate1Last = 50;
  s.gate2First = 80, s.gate2Last = 120;
  struct Case {
    int selection;
    std::vector<std::pair<int, int>> raised;  // inclusive ranges
  } cases[] = {
      {1, {{10, 50}}},
      {2, {{80, 120}}},
      {3, {{0, 9}, {51, 79}, {121, 319}}},
      {0, {{0, 319}}},
  };
  for (const Case& c : cases) {
    s.envelope.fill(0);
    s.trace.fill(7);
    s.envelopeGates = c.selection;
    scr_update_gate_results();
    // Every sample is checked: 7 inside a raised range, 0 elsewhere.
    for (int i = 0; i < kSamples; ++i) {
      bool in = false;
      for (const auto& [a, b] : c.raised) in = in || (i >= a && i <= b);
      ASSERT_EQ(s.envelope[static_cast<std::size_t>(i)], in ? 7 : 0) << c.selection << " at " << i;
    }
  }
  // Selection 3 with gate 2 empty: everything outside gate 1.
  s.envelopeGates = 3;
  s.gate2First = 1, s.gate2Last = 0;
  s.envelope.fill(0);
  scr_update_gate_results();
  // With gate 2 empty, samples 9, 51 and 90 each get 7, totalling 21.
  EXPECT_EQ(s.envelope[9] + s.envelope[51] + s.envelope[90], 21);
  EXPECT_EQ(s.envelope[10] + s.envelope[50], 0);
  // A radio-frequency signal holds no peaks.
  s.flagsA |= kFlagRadioSignal;
  s.envelope.fill(0);
  scr_update_gate_results();
  EXPECT_EQ(s.envelope[0], 0);
}

// With no sample above the reject level, the result falls back to sample 99 of gate 10 to 100 and
// to the reject amplitude 40.
TEST_F(EchoMeasure, GateResultWithFoldedDepth) {
  s.gate1First = 10, s.gate1Last = 100;
  s.rejectLevel = 40;
  // No sample above the reject level: the last sample but one and the reject amplitude.
  scr_update_gate_results();
  EXPECT_EQ(s.gateResult.index, 99);
  EXPECT_EQ(s.gateResult.amplitude, 40);
  struct Case {
    int at;  // the echo's sample = its time in µs; path = depth = at (velocity 2)
    float thickness;
    int legs;
    float depth;
  } cases[] = {{50, 10, 5, 10}, {50, 0, 0, 50}, {50, 20, 2, 10}, {70, 20, 3, 10}};
  for (const Case& c : cases) {
    s.trace.fill(0);
    s.trace[static_cast<std::size_t>(c.at)] = 120;
    s.thickness = c.thickness;
    scr_update_gate_results();
    const EchoResult& r = s.gateResult;
    EXPECT_EQ(r.index, c.at);
    EXPECT_EQ(r.amplitude, 120);
    EXPECT_FLOAT_EQ(r.time, static_cast<float>(c.at));
    EXPECT_FLOAT_EQ(r.path, static_cast<float>(c.at));
    EXPECT_EQ(r.legs, c.legs) << c.at << " in " << c.thickness;
    EXPECT_FLOAT_EQ(r.depth, c.depth) << c.at << " in " << c.thickness;
    EXPECT_NEAR(r.level, 80 - 40 + scr_amplitude_db(120), 1e-5);
  }
  // The folding examples: 25 mm in a 10 mm wall is leg 2 at 5 mm, 35 mm leg 3 at 5 mm.
  for (const auto& [at, legs] : {std::pair{25, 2}, std::pair{35, 3}}) {
    s.trace.fill(0);
    s.trace[static_cast<std::size_t>(at)] = 100;
    s.thickness = 10;
    scr_update_gate_results();
    EXPECT_EQ(s.gateResult.legs, legs);
    EXPECT_FLOAT_EQ(s.gateResult.depth, 5);
  }
  // The shown echo is what the result items print.
  EXPECT_FLOAT_EQ(Screen().echo.depthY, 5);
  EXPECT_FLOAT_EQ(Screen().echo.beamR, 35);
}

TEST_F(EchoMeasure, ValueStates) {
  s.gate1First = 10, s.gate1Last = 100;
  struct Case {
    int amplitude;
    std::uint32_t flags;
    std::uint32_t detection;
    int state;
  } cases[] = {{255, 0, 0, 2}, {20, 0, 0, 1}, {100, 0, 0, 0}, {100, kFlagRadioSignal, 0, 3}, {100, 0, 1, 3}};
  for (const Case& c : cases) {
    s.trace.fill(0);
    s.trace[50] = c.amplitude;
    s.flagsA = c.flags;
    s.detection = c.detection;
    // Each case starts from a default result so nothing from the previous case carries over.
    s.gateResult = EchoResult{};
    scr_update_gate_results();
    EXPECT_EQ(scr_value_state(), c.state) << c.amplitude;
    EXPECT_EQ(Screen().echo.excessMark, c.state) << c.amplitude;
  }
  // No gate: dashes; the DGS status stands in for the plain state.
  s.flagsA = 0;
  s.detection = 0;
  s.gate1First = 1, s.gate1Last = 0;
  scr_update_gate_results();
  // An empty gate gives excess -128, which reads as state 3.
  EXPECT_EQ(s.gateResult.excess, -128.0f);
  EXPECT_EQ(scr_value_state(), 3);
  s.gateResult.excess = 0;
  s.gateResult.amplitude = 100;
  // The plain state ignores dgsStatus; only the DGS variant returns it.
  s.gateResult.dgsStatus = 2;
  EXPECT_EQ(scr_value_state(), 0);
  EXPECT_EQ(scr_value_state_dgs(), 2);
}

// The three levels are 200, 100 and 50. Under scheme 1, a peak above 200 rates 4, above 100 rates
// 2, above 50 rates 1, and otherwise 0. Scheme 3 inverts this: 150 rates 4 and 250 rates 0.
// Schemes 6 and 9 rate 0 in these cases.
TEST_F(EchoMeasure, RatingByMeasuringScheme) {
  s.gate1First = 10, s.gate1Last = 100;
  s.gate2First = 150, s.gate2Last = 200;
  s.level1.fill(200);
  s.level2.fill(100);
  s.level3.fill(50);
  struct Case {
    int scheme;
    int gate1Peak, gate2Peak;
    int value;
  } cases[] = {
      {1, 150, 0, 2},  {1, 250, 0, 4},  {1, 60, 0, 1},   {1, 10, 0, 0},  {2, 60, 250, 4},
      {3, 150, 0, 4},  {3, 250, 0, 0},  {5, 150, 0, 4},  {4, 60, 150, 4}, {4, 60, 250, 1},
      {6, 250, 0, 0},  {9, 250, 0, 0},
  };
  for (const Case& c : cases) {
    s.trace.fill(0);
    s.trace[50] = c.gate1Peak;
    s.trace[170] = c.gate2Peak;
    s.measuringScheme = c.scheme;
    scr_update_gate_results();
    EXPECT_EQ(s.schemeValue, c.value) << "scheme " << c.scheme << " " << c.gate1Peak << "/" << c.gate2Peak;
  }
  // Scheme 7: ratings only for echoes 4 to 18 µs apart.
  s.measuringScheme = 7;
  s.trace.fill(0);
  s.trace[20] = 150;
  s.trace[22] = 250;  // 2 µs after: not rated
  scr_update_gate_results();
  EXPECT_EQ(s.schemeValue, 2);
  s.trace[30] = 250;  // 10 µs after the first
  scr_update_gate_results();
  EXPECT_EQ(s.schemeValue, 4);
}

TEST_F(EchoMeasure, FinePeakAndPeakValidation) {
  s.gate1First = 10, s.gate1Last = 100;
  s.trace[40] = 100;
  PeakRecord& p = s.peaks[0];
  p = PeakRecord{0, -5000, 0, 0, 10000, 1500, 80, 100, 60};
  scr_update_gate_results();
  // δ = 0.25 (80 - 60) / (80 - 200 + 60) = -1/12; time = (1500 - 1/12) / 60.
  EXPECT_EQ(p.status, 0u);
  // δ moves the time to about 24.997 µs, which rounds to sample 25. The fine peak, not the trace
  // maximum at 40, sets the index.
  EXPECT_NEAR(s.gateResult.time, (1500 - 1.0f / 12) * 0.5f / 30, 1e-4);
  EXPECT_EQ(s.gateResult.index, 25);
  EXPECT_EQ(s.gateResult.amplitude, 100);

  struct Case {
    PeakRecord in;
    std::uint32_t status;
  } cases[] = {
      {{0, -6000, 0, 0, 100, 100, 50, 60, 50}, 0x10},
      {{0, 0, 0, 0, 100, 100, 50, 20, 50}, 1},
      {{0, 0, 0, 0, 100, 100, 50, 300, 50}, 2},
      {{4, 0, 0, 0, 100, 100, 50, 300, 50}, 0},
      {{0, 0, 0, 60, 100, 100, 50, 60, 50}, 0x10},
      {{0, 0, 0, 0, 40, 100, 50, 60, 50}, 0x10},
      {{4, 0, 0, 0, 40, 100, 50, 60, 50}, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    PeakRecord r = cases[i].in;
    scr_validate_peak(r);
    EXPECT_EQ(r.status, cases[i].status) << "row " << i;
  }
}

TEST_F(EchoMeasure, TraceSearchStaysInTheTrace) {
  struct Case {
    int start, length, percent;
    int first, end, level;
  } cases[] = {{0, 15, 50, 0, 15, 128}, {310, 15, 100, 310, 320, 255}, {-40, 10, 0, 0, 10, 0},
               {400, 5, 50, 319, 320, 128}, {5, -20, 50, 5, 5, 128}};
  for (const Case& c : cases) {
    s.traceSearchStart = c.start;
    s.traceSearchLength = c.length;
    s.traceLevelPercent = c.percent;
    scr_trace_search_setup();
    EXPECT_EQ(s.traceSearchFirst, c.first) << c.start;
    EXPECT_EQ(s.traceSearchEnd, c.end) << c.start;
    EXPECT_EQ(s.traceLevel, c.level) << c.start;
  }
  // A search window of 100 to 120 finds the sample at 110.
  s.traceSearchStart = 100;
  s.traceSearchLength = 20;
  scr_trace_search_setup();
  s.trace[110] = 90;
  scr_update_gate_results();
  EXPECT_EQ(s.traceResult.index, 110);
  EXPECT_EQ(s.maximumSample, 110);
  // Setting this flag makes the trace result the shown result instead of the gate result.
  s.flagsC = kFlagShowTraceResult;
  scr_update_gate_results();
  EXPECT_EQ(s.shownResult.index, 110);
}

}  // namespace
