// The DGS calculation: near field and effective diameter, every refusal of the driver,
// the interpolated row, the range values, the curve value, the equivalent reflector of a
// gate result, the reference reflector selection and the material velocities.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "decoders/ruvelo/screen/CurvedSurface.h"
#include "decoders/ruvelo/screen/DgsCalc.h"
#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"

namespace {

class DgsCalc : public ::testing::Test {
 protected:
  // A round 12 mm probe at 2.5 MHz on 5920 m/s, straight, with a 2 µs delay: a DGS
  // calculation that goes through.
  void SetUp() override {
    scr_reset_state();
    scr_reset_device_settings();
    s.flagsA = kFlagDgsOn;
    s.probeShape = 1;
    s.sideA = 12;
    s.sideB = 12;
    s.frequency = 2.5f;
    s.speed = 5920;
    s.inputAngle = 0;
    s.probeDelay = 2;
    s.measuringScheme = 1;
    s.soundVelocity = 5.92f;
    s.cosAngle = 1;
    s.sinAngle = 0;
  }
  void TearDown() override { scr_reset_state(); }
  DeviceSettings& s = Screen().settings;
  DgsWork& w = Screen().settings.dgsWork;
};

TEST_F(DgsCalc, ARoundProbeGivesItsNearFieldAndDiameter) {
  ASSERT_EQ(scr_dgs_driver(), DgsOutcome::Done);
  EXPECT_NEAR(w.nearField, 144 * 2.5f / (4 * 5.92f), 1e-4);  // ≈ 15.2 mm
  EXPECT_NEAR(w.nearField, 15.2f, 0.01);
  EXPECT_EQ(w.diameter, 12.0f);
  EXPECT_NEAR(w.wedgePath, 7.1289005f * 2 / (2 * 5.92f), 1e-5);
  EXPECT_NEAR(w.distances[4], w.nearField - w.wedgePath, 1e-4);
  EXPECT_NEAR(w.areas[13], 3.1415925f * 144 / 4, 1e-3);
  EXPECT_EQ(w.selectable, 3);
  EXPECT_TRUE(s.flagsA & kFlagDgsOn);
  // Range values of an own probe.
  EXPECT_NEAR(w.minDiameter, 0.6f, 1e-5);
  EXPECT_NEAR(w.maxArea, 3.1415925f * 36, 1e-3);
  // The set-up in force is the current one, refreshed from the settings.
  EXPECT_EQ(s.dgsInForce.code1, 12u);
  EXPECT_EQ(s.dgsInForce.text1[0], ' ');
  EXPECT_EQ(s.dgsInForce.velocity, 5920.0f);
  EXPECT_EQ(s.probeP2, 2.5f);
}

TEST_F(DgsCalc, ARectangularElementRaisesTheNearFieldBy1Point3) {
  s.probeShape = 0;
  s.sideA = 10;
  s.sideB = 10;
  ASSERT_EQ(scr_dgs_driver(), DgsOutcome::Done);
  const float plain = 100 * 2.5f / (4 * 5.92f);
  EXPECT_NEAR(w.nearField, plain * 1.3f, 1e-4);
  EXPECT_NEAR(w.diameter, std::sqrt(4 * plain * 1.3f * 5.92f / 2.5f), 1e-4);
}

TEST_F(DgsCalc, EveryRefusalClearsTheDgsBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto listProbe = [](DeviceSettings& s) {
    s.probeListFlag = 1;
    s.dgsWork.frequency = 2.5f;
    s.dgsWork.velocity = 2700;
    s.dgsWork.angle = 0;
    s.dgsWork.delay = 2;
    s.dgsWork.sideA = 12;
    s.dgsWork.shape = 1;
  };
  struct Case {
    const char* what;
    std::function<void(DeviceSettings&)> change;
    DgsOutcome outcome;
  } cases[] = {
      {"own probe scheme", [](DeviceSettings& s) { s.probeScheme = 1; }, DgsOutcome::OwnProbeScheme},
      {"list scheme", [](DeviceSettings& s) { s.dgsWork.listProbeScheme = 3; }, DgsOutcome::ListProbeScheme},
      {"attenuation", [](DeviceSettings& s) { s.attenuationNp = 120; }, DgsOutcome::Attenuation},
      {"attenuation NaN", [nan](DeviceSettings& s) { s.attenuationNp = nan; }, DgsOutcome::Attenuation},
      {"velocity", [](DeviceSettings& s) { s.speed = 100; }, DgsOutcome::Velocity},
      {"frequency", [listProbe](DeviceSettings& s) { listProbe(s); s.dgsWork.frequency = 5; }, DgsOutcome::Frequency},
      {"angle", [](DeviceSettings& s) { s.inputAngle = 95; }, DgsOutcome::Angle},
      {"material 19", [](DeviceSettings& s) { s.materialCode = 19; }, DgsOutcome::Material},
      {"scheme 3", [](DeviceSettings& s) { s.measuringScheme = 3; }, DgsOutcome::MeasuringScheme},
      {"thresholds", [](DeviceSettings& s) { s.measuringScheme = 2; s.gate1Threshold = 50; s.gate2Threshold = 40; }, DgsOutcome::GateThresholds},
      {"gain control", [](DeviceSettings& s) { s.flagsA |= kFlagGainControl; }, DgsOutcome::GainControl},
      {"radio frequency", [](DeviceSettings& s) { s.flagsA |= kFlagRadioSignal; }, DgsOutcome::RadioOrDetection},
      {"detection 1", [](DeviceSettings& s) { s.detection = 1; }, DgsOutcome::RadioOrDetection},
      {"shape 2", [](DeviceSettings& s) { s.probeShape = 2; }, DgsOutcome::ElementShape},
      {"TCG linear", [](DeviceSettings& s) { s.flagsA |= kFlagTcgOn; s.tcgMethod = 64; }, DgsOutcome::TcgMethod},
      {"straight at 90", [](DeviceSettings& s) { s.inputAngle = 90; }, DgsOutcome::StraightBeam},
      {"frequency 0", [](DeviceSettings& s) { s.frequency = 0; }, DgsOutcome::NoVelocityOrFrequency},
      {"delay 0", [](DeviceSettings& s) { s.probeDelay = 0; }, DgsOutcome::WedgePath},
      {"sides 0 (NaN)", [](DeviceSettings& s) { s.probeShape = 0; s.sideA = s.sideB = 0; }, DgsOutcome::Diameter},
      {"round side 0", [](DeviceSettings& s) { s.sideA = 0; }, DgsOutcome::Diameter},
      {"list wedge", [listProbe](DeviceSettings& s) { listProbe(s); s.dgsWork.delay = 0; }, DgsOutcome::ListWedgePath},
      {"maximum distance 0", [](DeviceSettings& s) { s.maximumDistance = 0; }, DgsOutcome::MaximumDistance},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change(s);
    EXPECT_EQ(scr_dgs_driver(), c.outcome) << c.what;
    EXPECT_FALSE(s.flagsA & kFlagDgsOn) << c.what;
  }
  // Passing cases that sit next to refusals.
  const std::function<void(DeviceSettings&)> passing[] = {
      [](DeviceSettings& s) { s.flagsA |= kFlagTcgOn; s.tcgMethod = 16; },
      [](DeviceSettings& s) { s.measuringScheme = 2; s.gate1Threshold = s.gate2Threshold = 40; },
      [](DeviceSettings& s) { s.materialCode = 18; },
      [listProbe](DeviceSettings& s) { listProbe(s); },
  };
  for (const auto& change : passing) {
    SetUp();
    change(s);
    EXPECT_EQ(scr_dgs_driver(), DgsOutcome::Done);
  }
  // A list probe: the path correction is its wedge path less the own one.
  EXPECT_NEAR(w.pathCorrection, 7.1289005f * 2 / (2 * 2.7f) - w.wedgePath, 1e-4);
  EXPECT_EQ(w.selectable, 3);
  // With the bit clear nothing is recomputed.
  SetUp();
  s.flagsA = 0;
  w.nearField = -1;
  EXPECT_EQ(scr_dgs_driver(), DgsOutcome::Off);
  EXPECT_EQ(w.nearField, -1.0f);
}

TEST_F(DgsCalc, EquivalentAreaBelowTheDiagramIsRaised) {
  s.equivalentArea = 0.01f;
  ASSERT_EQ(scr_dgs_driver(), DgsOutcome::Done);
  EXPECT_EQ(s.equivalentArea, w.areas[0]);
  EXPECT_NEAR(s.equivalentDiameter, 2 * std::sqrt(w.areas[0] / 3.1415925f), 1e-6);
  EXPECT_EQ(w.row, w.table[0]);
  // Between two rows each value is interpolated in area.
  s.flagsA = kFlagDgsOn;
  s.equivalentArea = (w.areas[3] + w.areas[4]) / 2;
  ASSERT_EQ(scr_dgs_driver(), DgsOutcome::Done);
  EXPECT_NEAR(w.row[0], (-34.0f + -32.0f) / 2, 1e-4);
  EXPECT_NEAR(w.row[21], (-128.0f + -125.0f) / 2, 1e-4);
}

TEST_F(DgsCalc, CurveValueAndEquivalentReflector) {
  ASSERT_EQ(scr_dgs_driver(), DgsOutcome::Done);
  // Time 0: before the first column, the row's first value.
  EXPECT_NEAR(scr_dgs_curve_value(0), w.row[0], 1e-5);
  // Far beyond the diagram: its last value less the attenuation over the path.
  const float t = 1e5f;
  const float path = 5.92f * t * 0.5f;
  EXPECT_NEAR(scr_dgs_curve_value(t), w.row[21] - s.attenuationNp * path * 0.0173716f, 1e-2);

  // A gate result at the distance of one near field (column 4: -38 ... -2 dB).
  const float r = w.distances[4];
  const float attenuation = r * s.attenuationNp * 0.0173716f;  // added back to the factor
  struct Case {
    float level;  // dB that the factor brings the result to
    float path;
    int status;
    float area;
  } cases[] = {
      {-22, r, 0, w.areas[5]},   {-50, r, 1, w.areas[0]}, {0, r, 2, w.areas[13]},
      {-30, 0.5f, 3, -1},        {-22, 1e6f, 3, -1},
  };
  for (const Case& c : cases) {
    EchoResult e;
    e.path = c.path;
    e.dgsArea = -1;
    scr_dgs_equivalent_reflector(e, c.level - attenuation);
    EXPECT_EQ(e.dgsStatus, c.status) << c.level << " at " << c.path;
    EXPECT_NEAR(e.dgsArea, c.area, 1e-3f * std::fabs(c.area)) << c.level;
    if (c.status != 3) {
      EXPECT_NEAR(e.dgsDiameter, 2 * std::sqrt(c.area / 3.1415925f), 1e-4);
    }
  }
}

TEST_F(DgsCalc, MeasuredEquivalentReflectorItems) {
  ASSERT_EQ(scr_dgs_driver(), DgsOutcome::Done);
  // An echo in the gate, sized as an equivalent reflector (one sample per µs).
  s.flagsA |= kFlagDgsEvaluation;
  s.sampleCount = 320, s.sweepStart = 0, s.sweepStep = 60, s.sweepEnd = 320, s.sweepLength = 320;
  s.level1.fill(255);
  s.gate1First = 10, s.gate1Last = 100;
  s.trace[50] = 120;
  scr_update_gate_results();
  const EchoResult& r = s.shownResult;
  const ScreenItem* area = scr_settings_item(ItemFamily::Measured, 1325);
  const ScreenItem* diameter = scr_settings_item(ItemFamily::Measured, 1317);
  ASSERT_TRUE(area && diameter);
  EXPECT_GT(r.dgsArea, 0);
  EXPECT_EQ(scr_item_value(*area), scr_format_compared(scr_value_state_dgs(), r.dgsArea));
  EXPECT_EQ(scr_item_value(*diameter), scr_format_compared(scr_value_state_dgs(), r.dgsDiameter));
  // Without a measurement: dashes.
  s.gate1First = 1, s.gate1Last = 0;
  scr_update_gate_results();
  EXPECT_EQ(scr_item_value(*area), "-----");
}

TEST_F(DgsCalc, MaterialVelocities) {
  struct Case {
    std::uint32_t material;
    float angle;
    bool known;
    float velocity;
  } cases[] = {
      {13, 90, true, 1073.9f}, {0, 0, true, 5900}, {0, 50, true, 3260}, {16, 50, true, 1495},
      {17, 0, true, 1580},     {18, 0, true, 1180}, {19, 0, false, 0},  {11, 60, true, 2670},
  };
  for (const Case& c : cases) {
    s.inputAngle = c.angle;
    s.sinAngle = std::sin(c.angle * kScreenPi / 180);
    float v = 0;
    EXPECT_EQ(scr_dgs_material_velocity(c.material, v), c.known) << c.material;
    EXPECT_NEAR(v, c.velocity, 0.05) << c.material << " at " << c.angle;
  }
}

TEST_F(DgsCalc, ReferenceReflectorSelection) {
  // Own probe: the entry's reflector values with the settings' material.
  s.probeListIndex = 2;
  s.materialCode = 3;
  scr_dgs_select_reflector();
  EXPECT_EQ(s.dgs.reflectorType, 1u);
  EXPECT_EQ(s.dgs.d2, 55.0f);
  EXPECT_EQ(s.dgs.velocity, 5920.0f);
  EXPECT_EQ(s.dgs.materialCode, 3u);
  EXPECT_EQ(s.probeListValue, 1u);
  // A curved wall seeks the next entry of kind 1 cyclically.
  w.kinds = {0, 0, 1};
  s.flagsA |= kFlagCurvedSurface;
  s.probeListIndex = 1;
  scr_dgs_select_reflector();
  EXPECT_EQ(s.probeListIndex, 3u);
  // A list probe with an entry of kind 1: the whole set-up, D2 the depth of the maximum distance.
  s.flagsA = 0;
  s.probeListFlag = 1;
  s.maximumDistance = 20;
  w.reflectors[2].materialCode = 7;
  w.reflectors[2].d1 = 3;
  scr_dgs_select_reflector();
  EXPECT_EQ(s.dgs.d1, 0.0f);
  EXPECT_NEAR(s.dgs.d2, 20 * 5.92f * 0.5f, 1e-4);
  EXPECT_EQ(s.dgs.materialCode, 3u);
  // Another kind: the entry as it is.
  w.kinds = {0, 0, 2};
  scr_dgs_select_reflector();
  EXPECT_EQ(s.dgs.materialCode, 7u);
  EXPECT_EQ(s.dgs.d1, 3.0f);
  EXPECT_NEAR(s.dgs.reflectorArea, 3.1415925f * 9, 1e-4);
  // An index from a record outside the list starts at the first entry.
  s.probeListIndex = 200;
  scr_dgs_select_reflector();
  EXPECT_EQ(s.probeListIndex, 1u);
}

TEST_F(DgsCalc, SelectableReflectorsDependOnTheCriticalAngle) {
  struct Case {
    float angle;
    int selectable;
  } cases[] = {{0, 3}, {30, 2}, {40, 3}, {60, 2}};
  for (const Case& c : cases) {
    SetUp();
    s.inputAngle = c.angle;
    s.probeListIndex = 3;
    ASSERT_EQ(scr_dgs_driver(), DgsOutcome::Done) << c.angle;
    EXPECT_EQ(w.selectable, c.selectable) << c.angle;
    EXPECT_EQ(s.probeListIndex, c.selectable == 3 ? 3u : 1u);
  }
}

TEST_F(DgsCalc, DefaultsAndRecompute) {
  scr_reset_device_settings();
  EXPECT_EQ(s.probeListIndex, 1u);
  EXPECT_EQ(s.equivalentArea, 3.0f);
  EXPECT_NEAR(s.equivalentDiameter, 2 * std::sqrt(3 / 3.1415925f), 1e-6);
  EXPECT_EQ(s.maximumDistance, 47.7f);
  EXPECT_EQ(w.kinds, (std::array<std::uint32_t, 3>{1, 1, 1}));
  EXPECT_EQ(w.reflectors[2].reflectorType, 4u);
  EXPECT_NEAR(w.reflectors[2].d2, 47.7f * 3.26f * 0.5f * std::cos(50 * kScreenPi / 180), 1e-3);
  EXPECT_EQ(s.speedInLayer, 1495.0f);
  EXPECT_EQ(w.table, scr_dgs_default_table());
  // The recompute of an own probe takes the default table and keeps the values of the
  // calculation in P1 and P2.
  w.table[0][0] = 99;
  s.probeScheme = 0;
  s.frequency = 4;
  scr_dgs_recompute();
  EXPECT_EQ(w.table[0][0], -45.0f);
  EXPECT_EQ(s.probeP2, 4.0f);
}

}  // namespace
