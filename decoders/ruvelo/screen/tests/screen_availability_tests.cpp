// The availability tests of the settings items: each answers 1 exactly when its
// condition holds.
#include <gtest/gtest.h>

#include <functional>

#include "decoders/ruvelo/screen/ItemTests.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"

namespace {

// Before each test the fixture writes the test set to its temporary folder and starts the renderer
// on it in language 0. The member's destructor clears the resource folder and resets the state
// afterwards.
class Availability : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
  }
  ScreenTestSet t_;
};

// Shorthands for the settings and eddy-current sections of the shared renderer state, which the
// case lambdas change in place.
DeviceSettings& S() { return Screen().settings; }
EddySettings& Eddy() { return Screen().eddy; }

// The cases share one state with no reset between them, and each set lambda changes only some
// fields. Later cases rely on what earlier ones left: "dgs result, detection" keeps the flagsA of
// "dgs result", and "switch 2" and "switch 4" run on the 0xE left by "switches".
TEST_F(Availability, EachTestAnswersItsCondition) {
  struct Case {
    const char* name;
    ItemTest test;
    std::function<void()> set;
    // This is the answer the test must give after set has run, 1 or 0.
    int expected;
  } cases[] = {
      {"dgs off", scr_test_dgs_off, [] { S().flagsA = 0; }, 1},
      {"dgs on", scr_test_dgs_off, [] { S().flagsA = kFlagDgsOn; }, 0},
      {"own probe, list", scr_test_not_dgs_own_probe, [] { S().flagsA = kFlagDgsOn, S().probeListFlag = 1; }, 1},
      {"own probe", scr_test_not_dgs_own_probe, [] { S().flagsA = kFlagDgsOn, S().probeListFlag = 0; }, 0},
      {"gain control", scr_test_gain_control_off, [] { S().flagsA = kFlagGainControl; }, 0},
      {"immersion read, off", scr_test_immersion_zone, [] { S().flagsC = 0x1; }, 1},
      {"immersion read, on", scr_test_immersion_zone, [] { S().flagsC = 0x21; }, 0},
      {"immersion, angle", scr_test_immersion_zone,
       [] { S().flagsC = 0, S().inputAngle = 45, S().searchZoneBegin = 1, S().searchZoneEnd = 5; }, 1},
      {"immersion, zone", scr_test_immersion_zone,
       [] { S().flagsC = 0, S().inputAngle = 0, S().searchZoneBegin = 1, S().searchZoneEnd = 5; }, 0},
      {"immersion, end 0", scr_test_immersion_zone,
       [] { S().flagsC = 0, S().inputAngle = 0, S().searchZoneBegin = 0, S().searchZoneEnd = 0; }, 1},
      {"immersion, end at begin", scr_test_immersion_zone,
       [] { S().flagsC = 0, S().inputAngle = 0, S().searchZoneBegin = 5, S().searchZoneEnd = 5; }, 1},
      {"dgs result", scr_test_dgs_result, [] { S().flagsA = kFlagDgsOn | kFlagDgsEvaluation, S().detection = 0; }, 0},
      {"dgs result, detection", scr_test_dgs_result, [] { S().detection = 1; }, 1},
      {"gate result, signal", scr_test_gate_result, [] { S().flagsA = kFlagDgsEvaluation | kFlagRadioSignal, S().detection = 0; }, 1},
      {"gate result", scr_test_gate_result, [] { S().flagsA = kFlagDgsEvaluation; }, 0},
      {"strip", scr_test_strip_mode, [] { S().flagsC = 0x200; }, 1},
      {"band", scr_test_band_off, [] { S().flagsA = kFlagBeamPathBand; }, 0},
      {"gain block", scr_test_thickness_gain_block, [] { Screen().thickness.flags = kThicknessGainBlock; }, 0},
      {"nominal", scr_test_no_nominal, [] { Screen().thickness.nominal = 0; }, 1},
      {"limits", scr_test_no_limits, [] { Screen().thickness.lowerLimit = 0, Screen().thickness.upperLimit = 3; }, 0},
      {"no limits", scr_test_no_limits, [] { Screen().thickness.upperLimit = 0; }, 1},
      {"lower", scr_test_no_lower_limit, [] { Screen().thickness.lowerLimit = 2; }, 0},
      {"upper", scr_test_no_upper_limit, [] { Screen().thickness.upperLimit = 0; }, 1},
      {"by hand", scr_test_depth_not_by_hand, [] { Screen().thickness.flags = kThicknessDepthHand; }, 0},
      {"tcg on", scr_test_tcg_on, [] { S().flagsA = kFlagTcgOn; }, 1},
      {"tcg points", scr_test_tcg_points, [] { S().tcgMethod = 32; }, 0},
      {"tcg on, points", scr_test_tcg_on_not_points, [] { S().tcgMethod = 32; }, 1},
      {"tcg off, linear", scr_test_tcg_linear, [] { S().flagsA = 0, S().tcgMethod = 64; }, 1},
      {"single gate", scr_test_single_gate_method, [] { S().gate1Method = 1, S().gate2Method = 0; }, 1},
      {"two gates", scr_test_single_gate_method, [] { S().gate2Method = 1; }, 0},
      {"no gate 2", scr_test_no_gate2, [] { S().gate2Method = 0; }, 1},
      {"switches", scr_test_gate1_threshold2_off, [] { S().thresholdSwitches = 0xE; }, 1},
      {"switch 2", scr_test_gate1_threshold3_off, [] {}, 0},
      {"switch 4", scr_test_gate2_threshold2_off, [] {}, 0},
      {"switch 8", scr_test_gate2_threshold3_off, [] { S().thresholdSwitches = 0x7; }, 1},
      {"plane", scr_test_plane_view, [] { Eddy().view = 1; }, 1},
      {"not plane", scr_test_not_plane_view, [] { Eddy().view = 2; }, 1},
      {"rotated sweep", scr_test_no_plane_no_rotated, [] { Eddy().view = 0, Eddy().method = 2; }, 0},
      {"phase sweep", scr_test_no_plane_no_rotated, [] { Eddy().method = 0; }, 1},
      {"kind copy 3", scr_test_probe_kind_1_or_3, [] { Eddy().probeKindCopy = 3; }, 1},
      {"kind 2", scr_test_probe_kind_1, [] { Eddy().probeKind = 2; }, 0},
      {"sweep value", scr_test_eddy_sweep_value,
       [] { Eddy().reportScale = 1, Eddy().method = 0, Eddy().probeType[0] = 7, Eddy().view = 0; }, 0},
      {"sweep value, type", scr_test_eddy_sweep_value, [] { Eddy().probeType[0] = 3; }, 1},
      {"sweep value, no scale", scr_test_eddy_sweep_value, [] { Eddy().probeType[0] = 0, Eddy().reportScale = 0; }, 1},
      {"eddy variant", scr_test_no_eddy_variant, [] { Eddy().variantText[0] = ' '; }, 1},
  };
  // The cases run in array order, which matters because their settings build up.
  for (const Case& c : cases) {
    c.set();
    // The case name is streamed so that a failed case can be told apart from the others.
    EXPECT_EQ(c.test(), c.expected) << c.name;
  }
}

TEST_F(Availability, UnitsTcgTextsAndTheVariantRow) {
  // With unit R, the not-R test answers 0 and the not-T and not-Y tests answer 1.
  Screen().yrt = kYrtR;
  EXPECT_EQ(scr_test_not_r_unit(), 0);
  EXPECT_EQ(scr_test_not_t_unit(), 1);
  EXPECT_EQ(scr_test_not_y_unit(), 1);

  // With only kFlagTcgOn in flagsA and method 64, the linear test answers 0 and the points test
  // answers 1. The DGS-off test still answers 1, since the DGS flag is not set.
  S().flagsA = kFlagTcgOn;
  S().tcgMethod = 64;
  EXPECT_EQ(scr_test_tcg_linear(), 0);
  EXPECT_EQ(scr_test_tcg_points(), 1);
  EXPECT_EQ(scr_test_dgs_off(), 1);
  // Ultrasonic item 1606 must use scr_test_tcg_off_texts, so the loop below checks the item's own
  // test.
  const ScreenItem* method = scr_settings_item(ItemFamily::Ultrasonic, 1606);
  ASSERT_NE(method, nullptr);
  ASSERT_EQ(method->test, scr_test_tcg_off_texts);
  // The test set's TEXT n reads "T<n>". tcgType 2 must show text entry 1605 and tcgType 1 entry
  // 1601, and the test answers 0 for both while TCG is on.
  for (const auto& [type, text] : {std::pair{2u, "T1605"}, std::pair{1u, "T1601"}}) {
    S().tcgType = type;
    EXPECT_EQ(method->test(), 0);
    EXPECT_EQ(scr_item_value(*method), text) << type;
  }

  // The variant is four spaces followed by zeros, so item 1590 is left out (1). One letter in the
  // first byte brings it back (0).
  S().variantText.fill(0);
  std::fill_n(S().variantText.begin(), 4, static_cast<std::uint8_t>(' '));
  const ScreenItem* variant = scr_settings_item(ItemFamily::Ultrasonic, 1590);
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->test(), 1);
  S().variantText[0] = 'A';
  EXPECT_EQ(variant->test(), 0);
  // Eddy-current item 1649 must use the not-plane-view test.
  EXPECT_EQ(scr_settings_item(ItemFamily::EddyCurrent, 1649)->test, scr_test_not_plane_view);
}

// The measured-value rows leave out what the readout unit, the signal or the record does
// not give; the defect presence, like the equivalent sensitivity, only where the gates
// were evaluated, while the eddy-current defect presence always applies.
TEST_F(Availability, MeasuredRowsAnswerTheirTests) {
  // A code with no item, or an item with no test, counts as 0, so a 0 below also passes when the
  // row has no test.
  const auto leftOut = [](ItemCode code) {
    const ScreenItem* item = scr_find_item(code).item;
    return item && item->test ? item->test() : 0;
  };
  // Each case gives the expected answer for each measured row. sensitivity is checked for both
  // code 0x90000001 and code 0x90000007.
  struct Case {
    const char* name;
    std::function<void()> set;
    int y, x, r, t, excess, sensitivity, maximum;
  } cases[] = {
      {"unit Y, evaluated", [] { Screen().yrt = kYrtY, S().flagsA = kFlagDgsEvaluation, S().detection = 0; },
       0, 0, 1, 1, 0, 0, 1},
      {"unit R", [] { Screen().yrt = kYrtR; }, 1, 1, 0, 1, 0, 0, 1},
      {"unit T", [] { Screen().yrt = kYrtT; }, 1, 1, 1, 0, 0, 0, 1},
      {"radio-frequency signal", [] { S().flagsA = kFlagDgsEvaluation | kFlagRadioSignal; },
       1, 1, 1, 0, 1, 1, 1},
      {"detection 1", [] { S().flagsA = kFlagDgsEvaluation, S().detection = 1; }, 1, 1, 1, 0, 1, 1, 1},
      {"eddy-current sweep",
       [] { S().flagsA = 0, S().detection = 0, Eddy().reportScale = 2, Eddy().method = 0, Eddy().probeType[0] = 7, Eddy().view = 0; },
       1, 1, 1, 0, 0, 1, 0},
      {"eddy-current plane", [] { Eddy().view = 1; }, 1, 1, 1, 0, 0, 1, 1},
  };
  // These cases also build on one another; "unit R" and "unit T" keep the DGS evaluation flag and
  // detection 0 set by the first case.
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(leftOut(0x90000001), c.sensitivity) << c.name;
    EXPECT_EQ(leftOut(0x90000002), c.y) << c.name;
    EXPECT_EQ(leftOut(0x90000003), c.x) << c.name;
    EXPECT_EQ(leftOut(0x90000004), c.r) << c.name;
    EXPECT_EQ(leftOut(0x90000005), c.t) << c.name;
    EXPECT_EQ(leftOut(0x90000006), c.excess) << c.name;
    EXPECT_EQ(leftOut(0x90000007), c.sensitivity) << c.name;
    EXPECT_EQ(leftOut(0x9000000B), c.maximum) << c.name;
    // Code 0x9000000A must answer 0 in every case.
    EXPECT_EQ(leftOut(0x9000000A), 0) << c.name;
  }
}

}  // namespace
