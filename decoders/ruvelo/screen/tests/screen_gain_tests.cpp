// Gain curves and gate levels: flat, linear, by points and by the DGS curve; the gate
// set-up with its three levels, words and map; the sample-pair test, the gate defaults and
// the TCG point cells.
#include <gtest/gtest.h>

#include <cmath>

#include "decoders/ruvelo/screen/DgsCalc.h"
#include "decoders/ruvelo/screen/GainCurves.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/tests/PlainSweep.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"

namespace {

class GainCurves : public ::testing::Test {
 protected:
  // One sample per µs from 0 to 320 µs, gain 40 dB.
  void SetUp() override {
    PlainSweepSettings();
    s.gate1Threshold12 = 6;
    s.gate1Threshold23 = 6;
  }
  void TearDown() override { scr_reset_state(); }
  void Linear(float begin, float end, std::uint32_t amplitude, std::uint32_t form) {
    s.flagsA = kFlagTcgOn;
    s.tcgMethod = 64;
    s.tcgBegin = begin;
    s.tcgEnd = end;
    s.tcgAmplitude = amplitude;
    s.tcgForm = form;
  }
  DeviceSettings& s = Screen().settings;
};

TEST_F(GainCurves, FlatGainAndItsDisplay) {
  struct Case {
    std::uint32_t gain;
    int table, display;
  } cases[] = {{40, 40, 127}, {0, 0, 0}, {80, 80, 255}, {200, 80, 255}};
  for (const Case& c : cases) {
    s.gain = c.gain;
    scr_tcg_rebuild();
    EXPECT_EQ(s.tcgGain[0], c.table) << c.gain;
    EXPECT_EQ(s.tcgGain[319], c.table) << c.gain;
    EXPECT_EQ(s.tcgDisplay[100], c.display) << c.gain;
    EXPECT_EQ(s.tcgOffset[5], 0.0f);
  }
  // The curve shapes the gates instead of the gain: flat too.
  s.gain = 40;
  Linear(10, 110, 20, 0);
  s.tcgType = 0x2;
  scr_tcg_rebuild();
  EXPECT_EQ(s.tcgGain[60], 40);
}

TEST_F(GainCurves, LinearCurveAndOffsets) {
  Linear(10, 110, 20, 0);
  scr_tcg_rebuild();
  const std::pair<int, float> curve[] = {{10, 20}, {60, 10}, {110, 0}};
  for (const auto& [at, db] : curve) EXPECT_NEAR(s.curveTable[at], db, 1e-5) << at;
  const std::pair<int, int> gain[] = {{0, 20}, {9, 20}, {10, 20}, {60, 30}, {110, 40}, {200, 40}, {319, 40}};
  for (const auto& [at, db] : gain) EXPECT_EQ(s.tcgGain[at], db) << at;
  // A form bends the curve: F = 20 halves it again at the middle.
  Linear(10, 110, 20, 20);
  scr_linear_curve();
  EXPECT_NEAR(s.curveTable[60], 5, 1e-4);
  // Begin and end on one sample: a flat gain, less amplitude and gain before.
  Linear(10, 10.2f, 20, 0);
  s.tcgBefore = 5;
  scr_tcg_rebuild();
  EXPECT_EQ(s.tcgGain[0], 15);
  EXPECT_EQ(s.tcgGain[300], 15);
  // The sweep starts after the TCG end: less the gain after; never below 0.
  Linear(10, 110, 20, 0);
  s.sweepStart = 200;
  s.sweepEnd = 520;
  s.tcgAfter = 50;
  scr_tcg_rebuild();
  EXPECT_EQ(s.tcgGain[100], 0);
}

TEST_F(GainCurves, PointsCurve) {
  s.flagsA = kFlagTcgOn;
  s.tcgMethod = 32;
  s.tcgPointCount = 2;
  s.tcgPoints[0] = {10, 0};
  s.tcgPoints[1] = {110, 20};
  scr_tcg_rebuild();
  const std::pair<int, float> curve[] = {{0, 0}, {10, 0}, {60, 10}, {109, 19.8f}, {110, 20}, {319, 20}};
  for (const auto& [at, db] : curve) EXPECT_NEAR(s.curveTable[at], db, 1e-4) << at;
  EXPECT_EQ(s.tcgGain[60], 30);
  EXPECT_EQ(s.tcgGain[200], 20);
  // Points beyond the sweep: the first point's gain everywhere, or the last point's when
  // the sweep starts after the last point.
  s.tcgPoints[0] = {400, 3};
  s.tcgPoints[1] = {500, 7};
  scr_points_curve();
  EXPECT_EQ(s.curveTable[0], 3.0f);
  EXPECT_EQ(s.curveTable[319], 3.0f);
  s.sweepStart = 600;
  s.sweepEnd = 920;
  scr_points_curve();
  EXPECT_EQ(s.curveTable[100], 7.0f);
  // No points: a zero curve.
  s.tcgPointCount = 0;
  scr_points_curve();
  EXPECT_EQ(s.curveTable[100], 0.0f);
  // A record's count above the table keeps to the table.
  s.tcgPointCount = 255;
  scr_points_curve();
  SUCCEED();
}

TEST_F(GainCurves, DgsCurveGainStaysInRange) {
  scr_reset_device_settings();
  s.flagsA = kFlagDgsOn;
  s.probeShape = 1;
  s.sideA = 12;
  s.frequency = 2.5f;
  s.speed = 5920;
  s.inputAngle = 0;
  s.probeDelay = 2;
  s.gate1Method = 1;
  s.gate2Method = 0;
  scr_recalc_settings();
  ASSERT_TRUE(s.flagsA & kFlagDgsOn);
  s.flagsA |= kFlagTcgOn;
  s.tcgMethod = 16;
  s.tcgBegin = 5;
  s.tcgEnd = 60;
  scr_tcg_rebuild();
  for (std::size_t i = 0; i < kSamples; ++i) {
    ASSERT_GE(s.tcgGain[i], 0) << i;
    ASSERT_LE(s.tcgGain[i], 80) << i;
    ASSERT_LE(s.tcgDisplay[i], 255) << i;
  }
  // An empty curve range: a flat gain.
  s.tcgBegin = 60;
  s.tcgEnd = 5;
  scr_tcg_rebuild();
  EXPECT_EQ(s.tcgGain[0], 40);
  EXPECT_EQ(s.tcgGain[319], 40);
}

TEST_F(GainCurves, ThreeLevelRule) {
  struct Case {
    std::int32_t n;
    std::uint32_t word;
    std::int32_t l1, l2, l3;
  } cases[] = {
      {1, kGateMarked | kGateLevel2 | kGateLevel3, 0, 0, 0},
      {128, kGateMarked | kGateLevel2 | kGateLevel3, 127, 63, 31},
      {255, kGateMarked | kGateLevel2 | kGateLevel3, 254, 126, 63},
      {128, kGateMarked | kGateLevel2, 127, 63, 127},
      {128, kGateLevel2 | kGateLevel3, 127, 127, 127},  // unmarked: one level
      {300, 0, 255, 255, 255},
      {0, kGateMarked, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::int32_t l1 = -1, l2 = -1, l3 = -1;
    scr_three_levels(c.n, c.word, l1, l2, l3);
    EXPECT_EQ(l1 & 0xFF, c.l1) << c.n;
    EXPECT_EQ((static_cast<std::uint32_t>(l1) & kGateMarked) != 0, (c.word & kGateMarked) != 0);
    EXPECT_EQ(l2, c.l2) << c.n;
    EXPECT_EQ(l3, c.l3) << c.n;
  }
}

TEST_F(GainCurves, GateSetUp) {
  s.gate1Begin = 10, s.gate1End = 50, s.gate1Threshold = 50;
  s.gate2Begin = 40, s.gate2End = 90, s.gate2Threshold = 100;
  s.thresholdSwitches = 0xF;
  s.reject = 100;
  s.measuringScheme = 2;
  scr_gate_setup();
  EXPECT_EQ(s.rejectLevel, 255);
  EXPECT_EQ(s.gate1Level, 128);
  EXPECT_EQ(s.gate2Level, 255);
  EXPECT_FLOAT_EQ(s.gate2Begin, 50.1f);  // overlapping gates: gate 2 starts after gate 1
  EXPECT_EQ(s.gate1First, 10);
  EXPECT_EQ(s.gate1Last, 50);
  EXPECT_EQ(s.gate2First, 50);
  EXPECT_EQ(s.gate1Word, kGateMarked | kGateLevel2 | kGateLevel3 | 128u);
  EXPECT_EQ(s.gate2Word, kGateMarked | kGateLevel2 | kGateLevel3 | 255u);
  struct Sample {
    int at;
    std::int32_t l1, l2, l3, map;
  } samples[] = {
      {5, 255, 255, 255, 0xFF},  {10, 127, 63, 31, 0x80 | 63}, {49, 127, 63, 31, 0x80 | 63},
      {60, 254, 126, 63, 0x80 | 127}, {95, 255, 255, 255, 0xFF},
  };
  for (const Sample& c : samples) {
    EXPECT_EQ(s.level1[c.at], c.l1) << c.at;
    EXPECT_EQ(s.level2[c.at], c.l2) << c.at;
    EXPECT_EQ(s.level3[c.at], c.l3) << c.at;
    EXPECT_EQ(s.gateMap[c.at], c.map) << c.at;
  }
  struct Scheme {
    int scheme;
    std::uint32_t switchesAfter;
    std::uint32_t word1Flags, word2Flags;
    bool gate2;
  } schemes[] = {
      {1, 0x3, kGateMarked | kGateLevel2 | kGateLevel3, 0, false},
      {3, 0x0, 0, 0, false},
      {5, 0x0, 0, 0, false},
      {4, 0x3, kGateMarked | kGateLevel2 | kGateLevel3, 0, true},
      {2, 0xF, kGateMarked | kGateLevel2 | kGateLevel3, kGateMarked | kGateLevel2 | kGateLevel3, true},
  };
  for (const Scheme& c : schemes) {
    s.thresholdSwitches = 0xF;
    s.measuringScheme = c.scheme;
    scr_gate_setup();
    EXPECT_EQ(s.thresholdSwitches, c.switchesAfter) << c.scheme;
    EXPECT_EQ(s.gate1Word & 0xFFFFFF00u, c.word1Flags) << c.scheme;
    EXPECT_EQ(s.gate2Word & 0xFFFFFF00u, c.word2Flags) << c.scheme;
    EXPECT_EQ(s.gate2First <= s.gate2Last, c.gate2) << c.scheme;
  }
  // Single-gate mode: gate 1 around the reference echo with gate 2's threshold (flags
  // word B bit 0); no gate 2; only the mark bit.
  s.flagsA = kFlagSingleGate;
  s.flagsB = 1;
  s.singleGateBegin = 20, s.singleGateEnd = 30;
  s.measuringScheme = 1;
  s.thresholdSwitches = 0x3;
  scr_gate_setup();
  EXPECT_EQ(s.gate1First, 20);
  EXPECT_EQ(s.gate1Last, 30);
  EXPECT_EQ(s.gate1Level, 255);
  EXPECT_GT(s.gate2First, s.gate2Last);
  EXPECT_EQ(s.gate1Word, kGateMarked | 255u);
}

TEST_F(GainCurves, CurveShapedGateLevels) {
  // A linear TCG that shapes the gates: 20 dB before the begin raises the level ten
  // times (capped), the end leaves it.
  Linear(20, 40, 20, 0);
  s.tcgType = 0x2;
  s.gate1Begin = 10, s.gate1End = 60, s.gate1Threshold = 10;
  s.thresholdSwitches = 0;
  scr_gate_setup();
  const std::int32_t n = 25;  // 10 % of 256
  EXPECT_EQ(s.gate1Level, n);
  EXPECT_EQ(s.level1[15], 249);      // round(10 x 25) - 1
  EXPECT_EQ(s.level1[30], static_cast<std::int32_t>(std::lround(std::pow(10.0f, 10.0f / 20) * n)) - 1);
  EXPECT_EQ(s.level1[50], n - 1);
}

TEST_F(GainCurves, SamplePairsDefaultsAndPointCells) {
  const std::pair<int, bool> pairs[] = {{4, false}, {5, true}, {17, true}, {18, true}, {19, false}};
  for (const auto& [gap, pass] : pairs) EXPECT_EQ(scr_sample_pair(100, 100 + gap), pass) << gap;

  scr_gate_defaults();
  EXPECT_EQ(s.measuringScheme, 1);
  EXPECT_EQ(s.gate1Method, 1u);
  EXPECT_EQ(s.gate1Begin, 12.6f);
  EXPECT_EQ(s.gate1End, 78.6f);
  EXPECT_EQ(s.gate2Begin, 79.1f);
  EXPECT_EQ(s.gate2End, 157.0f);
  EXPECT_EQ(s.gate2Threshold, 50u);

  ScreenTestSet texts;  // the column captions are texts
  texts.Write();
  ASSERT_EQ(texts.Init(0), 1);
  s.tcgPoints[0] = {5, 12};
  struct Cell {
    int row, column;
    const char* text;
  } cells[] = {{0, 0, "5.00"}, {0, 1, " 12.0"}, {0, 2, "1"}, {6, 7, "7"}, {500, 0, "0.00"},
                 {-1, 0, "T1480"}, {-1, 1, "T1345"}, {-3, 5, "T2044"}};  // the column captions
  for (const Cell& c : cells) {
    std::string text = "x";
    EXPECT_EQ(scr_tcg_point_cell(c.row, c.column, text), 1);
    EXPECT_EQ(text, c.text) << c.row << "/" << c.column;
  }
}

}  // namespace
