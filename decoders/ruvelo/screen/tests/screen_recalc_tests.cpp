// What the renderer derives from the settings: defaults, wave type and velocity, sweep
// window, frequency, gain, reference reflector, trace stretching and compression, the
// curved-surface geometry and the availability tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "decoders/ruvelo/screen/CurvedSurface.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"

namespace {

// Both the screen state and the device settings are reset before each test, and the state is reset
// again after it, so values set by one test never reach the next. The reference s is bound into
// the shared settings.
class SettingsRecalc : public ::testing::Test {
 protected:
  void SetUp() override {
    scr_reset_state();
    scr_reset_device_settings();
  }
  void TearDown() override { scr_reset_state(); }
  // A wall of the thickness and radius given, the beam entering at the angle (degrees).
  void Geometry(float thickness, float radius, float angle) {
    // sinAngle and cosAngle are stored alongside inputAngle so that all three agree, converting
    // degrees to radians with kScreenPi / 180.
    s.thickness = thickness;
    s.radius = radius;
    s.inputAngle = angle;
    s.sinAngle = std::sin(angle * kScreenPi / 180);
    s.cosAngle = std::cos(angle * kScreenPi / 180);
  }
  DeviceSettings& s = Screen().settings;
};

TEST_F(SettingsRecalc, DefaultsGiveTheTransverseWaveOfSteel) {
  EXPECT_EQ(s.speed, 3260.0f);
  EXPECT_FLOAT_EQ(s.soundVelocity, 3.26f);
  EXPECT_TRUE(s.displayState & kDisplayShear);
  EXPECT_EQ(s.dgsInForce.velocity, 3260.0f);
  EXPECT_EQ(s.gain, 40u);
  EXPECT_EQ(s.inputAngle, 50.0f);
  EXPECT_FLOAT_EQ(s.frequency, 2.5f);
  EXPECT_EQ(s.radius, 150.0f);
  EXPECT_EQ(s.tcgMethod, 64u);
  EXPECT_EQ(s.reject, 5u);
  EXPECT_EQ(s.dgsInForce.d2, 44.0f);
  // Reference reflector: 44 mm deep at 50°, less the half diameter, both ways.
  const float expected = 2 * (44 / std::cos(50 * kScreenPi / 180) / 3.26f) - 2 * (3 / 3.26f);
  EXPECT_NEAR(s.reflectorTime, expected, 1e-3);
  // The single gate spans from half to one and a half times the reflector time.
  EXPECT_FLOAT_EQ(s.singleGateBegin, 0.5f * s.reflectorTime);
  EXPECT_FLOAT_EQ(s.singleGateEnd, 1.5f * s.reflectorTime);
}

// The sweep length is a whole number of steps of about 5.3333 covering the request. Manual 100
// needs 19 steps, giving 101.33. Automatic gates ending at 50 ask for 52.5 and need 10 steps,
// giving 53.33. Requests shorter than one step pick a compression and a shorter length instead:
// 2.5 gets 2.6667 with compression 1.
TEST_F(SettingsRecalc, SweepWindows) {
  struct Case {
    const char* what;
    std::uint32_t automatic, kind;
    float delay, duration, gate1Begin, gate1End;
    int step, compression;
    float length, start;
  } cases[] = {
      {"gates 10-50", 1, 0, 0, 0, 10, 50, 10, 0, 53.3333f, 0},
      {"gate from 0", 1, 0, 0, 0, 0, 50, 10, 0, 53.3333f, 0},
      {"manual 100", 0, 0, 0, 100, 0, 0, 19, 0, 101.3333f, 0},
      {"manual 7", 0, 0, 0, 7, 0, 0, 1, 4, 8.0f, 0},
      {"manual 3", 0, 0, 0, 3, 0, 0, 1, 5, 4.0f, 0},
      {"manual 2.5", 0, 0, 0, 2.5f, 0, 0, 1, 1, 2.6667f, 0},
      {"manual 1", 0, 0, 0, 1, 0, 0, 1, 2, 1.3333f, 0},
      {"delay kind 1", 0, 1, 5, 5.3333f, 0, 0, 1, 0, 5.3333f, 5},
      {"delay kind 2", 0, 2, 5, 5.3333f, 0, 0, 1, 0, 5.3333f, -1},
      {"over the limit", 0, 0, 0, 1e9f, 0, 0, 2047, 0, 2047 * 5.3333f, 0},
      {"not a number", 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 2, 1.3333f, 0},
  };
  for (const Case& c : cases) {
    s.s1 = c.automatic;
    s.s2 = c.kind;
    s.delay = c.delay;
    s.sweepDuration = c.duration;
    s.gate1Begin = c.gate1Begin;
    s.gate1End = c.gate1End;
    s.measuringScheme = 1;
    scr_setup_sweep();
    EXPECT_EQ(s.sweepStep, c.step) << c.what;
    EXPECT_EQ(s.compression, c.compression) << c.what;
    EXPECT_NEAR(s.sweepLength, c.length, 2e-3 * c.length) << c.what;
    // Delay kind 1 starts the sweep at the delay, 5. Kind 2 starts it below the delay, here at -1.
    EXPECT_FLOAT_EQ(s.sweepStart, c.start) << c.what;
    EXPECT_FLOAT_EQ(s.sweepEnd, c.start + s.sweepLength) << c.what;
  }
  // An automatic block asks for the gates' end x 1.05, and keeps that with the expanded sweep.
  s.s1 = 1;
  s.gate1Begin = 10;
  s.gate1End = 50;
  s.flagsA = kFlagExpandedSweep;
  scr_setup_sweep();
  EXPECT_FLOAT_EQ(s.expandedDuration, 52.5f);
  EXPECT_FLOAT_EQ(s.sweepDuration, 52.5f);
}

TEST_F(SettingsRecalc, MeasuringSchemeAndGain) {
  struct Scheme {
    std::uint32_t gate1, gate2;
    int scheme;
    std::uint32_t gate2After;
  } schemes[] = {{2, 3, 2, 0}, {1, 3, 4, 3}, {1, 1, 2, 1}, {3, 0, 3, 0}};
  for (const Scheme& c : schemes) {
    s.gate1Method = c.gate1;
    s.gate2Method = c.gate2;
    scr_recalc_settings();
    EXPECT_EQ(s.measuringScheme, c.scheme);
    EXPECT_EQ(s.gate2Method, c.gate2After);
  }
  struct Gain {
    std::uint32_t before;
    int set;  // -1: one step down
    std::uint32_t after;
    float sensitivity;
  } gains[] = {{0, -1, 80, -80}, {40, 81, 0, 40}, {40, -1, 39, 1}, {10, 30, 30, -20}};
  for (const Gain& c : gains) {
    s.gain = c.before;
    s.actualSensitivity = 0;
    s.envelope.fill(9);
    if (c.set < 0)
      scr_gain_step_down();
    else
      scr_set_gain(c.set);
    EXPECT_EQ(s.gain, c.after);
    EXPECT_EQ(s.actualSensitivity, c.sensitivity);
    // Any gain change clears the envelope, unless kDisplayKeepEnvelope is set, as the last check
    // shows.
    EXPECT_EQ(s.envelope[5], 0);
  }
  s.displayState |= kDisplayKeepEnvelope;
  s.envelope.fill(9);
  scr_set_gain(20);
  EXPECT_EQ(s.envelope[5], 9);
}

TEST_F(SettingsRecalc, Frequencies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::int32_t index;
    float entered;
    // Index 100 keeps the entered frequency and clamps the sync frequency between 0.4 and 10.
    // Other indexes replace the frequency from the table and set bit 0 of the probe type. Only 25
    // switches detection to 0.
    float frequency, sync;
  } cases[] = {
      {100, 3.0f, 3.0f, 3.0f},      {100, 7.0f, 7.0f, 6.6667f}, {100, 25.0f, 25.0f, 10.0f},
      {100, 0.0f, 0.0f, 0.4f},      {100, 100.0f, 100.0f, 10.0f}, {100, nan, nan, 0.4f},
      {7, 0.0f, 5.0f, 5.0f},        {0, 0.0f, 0.4f, 0.4f},
  };
  for (const Case& c : cases) {
    s.detection = 1;
    s.frequencyIndex = c.index;
    s.frequency = c.entered;
    scr_setup_frequency();
    if (std::isnan(c.frequency))
      EXPECT_TRUE(std::isnan(s.frequency));
    else
      EXPECT_FLOAT_EQ(s.frequency, c.frequency) << c.index << " " << c.entered;
    EXPECT_NEAR(s.syncFrequency, c.sync, 1e-4) << c.index << " " << c.entered;
    EXPECT_EQ(s.detection, c.frequency == 25.0f ? 0u : 1u);
    EXPECT_EQ((s.probeType & 1) != 0, c.index != 100);
  }
  // An index outside the table changes nothing.
  s.frequencyIndex = 50;
  s.frequency = 1.5f;
  s.syncFrequency = 2;
  scr_setup_frequency();
  EXPECT_EQ(s.frequency, 1.5f);
  EXPECT_EQ(s.syncFrequency, 2.0f);
}

TEST_F(SettingsRecalc, WaveTypeFollowsTheAngle) {
  // 0°: longitudinal; back to 50°: transverse; 90°: the surface wave and the R readout.
  struct Step {
    float angle;
    float speed;
  } steps[] = {{0, 5900}, {50, 3260}, {90, 3014.6f}, {60, 3260}};
  // Starting from Y, the 90° step switches the readout to R, and it stays R after returning to
  // 60°.
  Screen().yrt = kYrtY;
  for (const Step& c : steps) {
    s.inputAngle = c.angle;
    scr_recalc_angle();
    EXPECT_NEAR(s.speed, c.speed, 0.05) << c.angle;
  }
  EXPECT_EQ(Screen().yrt, kYrtR);
  EXPECT_NEAR(scr_surface_wave_velocity(2350, 1150), 1073.9f, 0.05);
  // A material outside the table keeps the velocity.
  s.materialCode = 40;
  s.speed = 1234;
  s.inputAngle = 0;
  scr_recalc_angle();
  EXPECT_EQ(s.speed, 1234.0f);
  struct Critical {
    int material;
    // Materials 11 and 17, and an index of -1, all give the same value of -1000000.
    float angle;
  } critical[] = {{0, 33.5409f}, {13, 29.2986f}, {11, -1000000}, {17, -1000000}, {-1, -1000000}};
  for (const Critical& c : critical) EXPECT_NEAR(scr_critical_angle(c.material), c.angle, 1e-3);
}

// A zero speed or velocity gives a leg time of 0 and a finite reflector time, never a division by
// zero.
TEST_F(SettingsRecalc, ZeroDivisorsGiveZero) {
  s.thickness = 10;
  s.inputAngle = 0;
  s.speed = 0;
  s.materialCode = 40;
  scr_recalc_angle();
  EXPECT_EQ(s.legTime, 0.0f);
  s.flagsA = kFlagCurvedSurface;
  s.radius = 50;
  scr_setup_legs();
  EXPECT_EQ(s.legTime, 0.0f);
  s.dgsInForce.velocity = 0;
  scr_reflector_time();
  EXPECT_TRUE(std::isfinite(s.reflectorTime));
}

TEST_F(SettingsRecalc, StretchAndCompress) {
  std::array<std::int32_t, kSamples> ramp{};
  std::iota(ramp.begin(), ramp.end(), 0);
  std::array<std::int32_t, kSamples> out{};
  // With no expanded sweep the trace is copied unchanged, and 319, the last index, is returned.
  EXPECT_EQ(scr_stretch_trace(ramp, out), 319);
  EXPECT_EQ(out, ramp);
  s.flagsA = kFlagExpandedSweep;
  s.sweepLength = 10;
  s.expandedDuration = 5;
  // A sweep length of 10 against an expanded duration of 5 stretches by two. Output i reads input
  // (i + 1) / 2, so 319 reads 160, the value returned.
  EXPECT_EQ(scr_stretch_trace(ramp, out), 160);
  const std::pair<int, int> stretched[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {318, 159}, {319, 160}};
  for (const auto& [at, value] : stretched) EXPECT_EQ(out[at], value) << at;
  s.expandedDuration = 0;  // no division by zero: a plain copy
  out.fill(-1);
  EXPECT_EQ(scr_stretch_trace(ramp, out), 319);
  EXPECT_EQ(out, ramp);

  std::array<std::int32_t, 213> columns{};
  scr_compress_trace(columns, ramp);
  EXPECT_EQ(columns[0], 1);
  EXPECT_EQ(columns[1], 2);
  EXPECT_EQ(columns[212], 319);
  std::array<std::int32_t, kSamples> spike{};
  spike[100] = 255;
  // The spike at sample 100 lands in column 66 only, since 100 * 213 / 320 ≈ 66.6, and does not
  // spread to its neighbours.
  scr_compress_trace(columns, spike);
  EXPECT_EQ(columns[66], 255);
  EXPECT_EQ(columns[65] + columns[67], 0);
}

TEST_F(SettingsRecalc, CurvedSetUp) {
  struct Case {
    const char* what;
    float thickness, radius, angle;
    std::uint32_t flagsIn, flagsOut;
  } cases[] = {
      {"no wall", 0, 100, 45, kFlagCurvedSurface, kFlagGrazing},
      {"no radius", 10, 0, 45, kFlagCurvedSurface, kFlagGrazing},
      {"q > 1 is outer", 20, 10, 45, kFlagCurvedSurface, kFlagCurvedSurface | kFlagCurveType},
      {"inner", 10, 100, 45, kFlagCurvedSurface, kFlagCurvedSurface},
      {"grazing", 10, 100, 70, kFlagCurvedSurface, kFlagCurvedSurface | kFlagGrazing},
  };
  // The grazing flag is set on every input. The inner case shows it cleared again. A zero wall or
  // radius drops the curved flag and keeps only grazing.
  for (const Case& c : cases) {
    Geometry(c.thickness, c.radius, c.angle);
    s.flagsA = c.flagsIn | kFlagGrazing;
    scr_setup_curved();
    EXPECT_EQ(s.flagsA, c.flagsOut) << c.what;
  }
  // Angle 70°, q = 0.1: the beam only touches the inner circle.
  EXPECT_NEAR(s.legChord, 0.6840f, 1e-4);
  EXPECT_NEAR(s.effectiveThickness, 0.0603f * 100, 1e-2);
  EXPECT_NEAR(s.legAngle, 0.6981f, 1e-4);
}

TEST_F(SettingsRecalc, CurvedConversionsInvertEachOther) {
  struct Case {
    float thickness, radius, angle;
    std::uint32_t flags;
  } cases[] = {{10, 100, 45, 0}, {20, 10, 45, 0}, {8, 60, 30, kFlagCurveType}, {10, 100, 70, 0}};
  for (const Case& c : cases) {
    Geometry(c.thickness, c.radius, c.angle);
    s.flagsA = kFlagCurvedSurface | c.flags;
    scr_setup_curved();
    const float wall = s.effectiveThickness;
    // Depth to path and back must agree within 0.1 % of the wall at four fractions of it.
    for (float part : {0.1f, 0.35f, 0.6f, 0.9f}) {
      const float depth = part * wall;
      EXPECT_NEAR(scr_curved_depth(scr_curved_path(depth)), depth, 1e-3f * wall)
          << c.thickness << "/" << c.radius << " at " << depth;
    }
    // One leg of path reaches the far wall.
    const float leg = (s.curvedGrazing ? 0.5f : 1.0f) * s.legChord * s.radius;
    EXPECT_NEAR(scr_curved_depth(leg), wall, 1e-3f * wall);
    // A path of 0 is depth 0 and leg 0 everywhere.
    int legs = 7;
    float surface = 1, depth = 1;
    scr_curved_position(0, legs, surface, depth);
    EXPECT_EQ(legs, 0);
    EXPECT_NEAR(depth, 0, 1e-6);
    EXPECT_NEAR(surface, 0, 1e-6);
    EXPECT_NEAR(scr_curved_depth(0), 0, 1e-6);
    EXPECT_EQ(s.legCount, 0);
    EXPECT_NEAR(scr_curved_path(0), 0, 1e-6);
  }
  // A zero chord or wall gives 0, never a division by zero.
  s.legChord = 0;
  s.effectiveThickness = 0;
  EXPECT_EQ(scr_curved_depth(50), 0.0f);
  EXPECT_EQ(scr_curved_path(5), 0.0f);
  int legs = 3;
  float surface = 0, depth = 9;
  scr_curved_position(42, legs, surface, depth);
  EXPECT_EQ(surface, 42.0f);
  EXPECT_EQ(legs + depth, 0.0f);
}

TEST_F(SettingsRecalc, AvailabilityTests) {
  using Test = int (*)();
  struct Case {
    Test test;
    std::uint32_t flags;
    std::uint32_t probeListFlag;
    std::uint32_t shape;
    int expected;
  } cases[] = {
      {scr_test_never, 0xFFFFFFFF, 0, 0, 0},
      {scr_test_not_single_gate, 0, 0, 0, 1},
      {scr_test_not_single_gate, kFlagSingleGate, 0, 0, 0},
      {scr_test_curved, kFlagCurvedSurface, 0, 0, 1},
      {scr_test_flat, kFlagCurvedSurface, 0, 0, 0},
      {scr_test_flat_or_outer, kFlagCurvedSurface, 0, 0, 0},
      {scr_test_flat_or_outer, kFlagCurvedSurface | kFlagCurveType, 0, 0, 1},
      {scr_test_flat_outer_or_touching, kFlagCurvedSurface | kFlagGrazing, 0, 0, 0},
      {scr_test_flat_outer_or_touching, kFlagCurvedSurface, 0, 0, 1},
      {scr_test_no_dgs_evaluation, kFlagDgsEvaluation, 0, 0, 0},
      {scr_test_dgs_own_probe, kFlagDgsOn, 0, 0, 1},
      {scr_test_dgs_own_probe, kFlagDgsOn, 1, 0, 0},
      {scr_test_not_dgs_own_probe, kFlagDgsOn, 0, 0, 0},
      {scr_test_not_own_or_shape2, kFlagDgsOn, 0, 2, 1},
      {scr_test_not_own_or_shape2, kFlagDgsOn, 0, 1, 0},
      {scr_test_not_own_or_round, kFlagDgsOn, 0, 1, 1},
      {scr_test_not_own_or_round, kFlagDgsOn, 0, 0, 0},
  };
  // Each row sets the flags, probe list flag and probe shape, then calls its test. The row index
  // is printed when a row fails.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    s.flagsA = c.flags;
    s.probeListFlag = c.probeListFlag;
    s.probeShape = c.shape;
    EXPECT_EQ(c.test(), c.expected) << "row " << i;
  }
}

TEST_F(SettingsRecalc, SetUpInForceFromPresetsAndFreeSetUps) {
  struct Case {
    std::uint32_t code1, reflectorType;
    float low, high, d2, diameter;
  } cases[] = {
      {4, 0, 0, 89, 70, 50}, {7, 1, 0, 90, 55, 6}, {12, 1, 0, 90, 44, 6}, {12, 3, 0, 0, 44, 6},
      {12, 5, 1, 89, 44, 6}, {12, 4, 34.5409f, 55.4591f, 44, 6}, {12, 2, 0, 89, 44, 6},
  };
  // Code 4 replaces the depth and diameter with 70 and 50, and code 7 gives 55 and 6. Reflector
  // type 4 limits the angle range from 34.5409 to 90 - 34.5409 = 55.4591. Reflector type 1 sets d1
  // to 1.
  for (const Case& c : cases) {
    s.flagsA = 0;
    s.dgsInForce = DgsSetup{};
    s.dgsInForce.code1 = c.code1;
    s.dgsInForce.reflectorType = c.reflectorType;
    s.dgsInForce.d2 = 44;
    s.dgsInForce.reflectorDiameter = 6;
    s.dgsInForce.materialCode = 0;
    scr_setup_dgs_in_force();
    EXPECT_NEAR(s.e1, c.low, 1e-3) << c.code1 << "/" << c.reflectorType;
    EXPECT_NEAR(s.e2, c.high, 1e-3) << c.code1 << "/" << c.reflectorType;
    EXPECT_EQ(s.dgsInForce.d2, c.d2);
    EXPECT_EQ(s.dgsInForce.reflectorDiameter, c.diameter);
    EXPECT_EQ(s.dgsInForce.d1, s.dgsInForce.reflectorType == 1 ? 1.0f : 0.0f);
  }
}

}  // namespace
