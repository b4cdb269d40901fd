/*
 * Availability tests for settings items: each reads the shared screen state and answers 1 when its
 * item does not apply and 0 when it does. Most check one flag or value of the device, thickness or
 * eddy-current settings; one also switches the TCG method texts as a side effect. A table pairs an
 * item family and caption number with a test. scr_bind_item_tests writes each test into every
 * matching item of the settings list, so the table's families and captions must match those of the
 * list.
 */
#include "decoders/ruvelo/screen/ItemTests.h"

#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsItems.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"

namespace {

// Bit 0x200 of flags C, plus the TCG method values 32 and 64, which are compared whole here while
// scr_tcg_rebuild tests them as bits.
constexpr std::uint32_t kFlagsCStrip = 0x200;
constexpr std::uint32_t kTcgByPoints = 32;
constexpr std::uint32_t kTcgLinear = 64;

const DeviceSettings& S() { return Screen().settings; }
bool A(std::uint32_t bit) { return (S().flagsA & bit) != 0; }
bool TcgOn() { return A(kFlagTcgOn); }
// Result items are hidden when the radio-signal flag is set or detection is 1.
bool SignalOrDetection() { return A(kFlagRadioSignal) || S().detection == 1; }

}  // namespace

int scr_test_dgs_off() { return !A(kFlagDgsOn); }
int scr_test_gain_control_off() { return !A(kFlagGainControl); }
int scr_test_immersion_zone() {
  const DeviceSettings& s = S();
  // With own results the answer follows the immersion flag alone; otherwise the zone applies only
  // at input angle 0, with a search zone end that is nonzero and after its begin.
  if (s.flagsC & kFlagOwnResults) return (s.flagsC & kFlagImmersion) == 0;
  return s.inputAngle != 0 || s.searchZoneEnd == 0 || !(s.searchZoneEnd > s.searchZoneBegin);
}
int scr_test_not_t_unit() { return Screen().yrt != kYrtT; }
int scr_test_not_r_unit() { return Screen().yrt != kYrtR; }
int scr_test_not_y_unit() { return Screen().yrt != kYrtY; }
// DGS results also need DGS evaluation and DGS on; gate results need only DGS evaluation.
int scr_test_dgs_result() { return SignalOrDetection() || !A(kFlagDgsEvaluation) || !A(kFlagDgsOn); }
int scr_test_gate_result() { return SignalOrDetection() || !A(kFlagDgsEvaluation); }
int scr_test_strip_mode() { return (S().flagsC & kFlagsCStrip) != 0; }
int scr_test_band_off() { return !A(kFlagBeamPathBand); }

int scr_test_thickness_gain_block() { return !(Screen().thickness.flags & kThicknessGainBlock); }
int scr_test_no_nominal() { return Screen().thickness.nominal == 0; }
int scr_test_no_lower_limit() { return Screen().thickness.lowerLimit == 0; }
int scr_test_no_upper_limit() { return Screen().thickness.upperLimit == 0; }
int scr_test_no_limits() { return scr_test_no_lower_limit() && scr_test_no_upper_limit(); }
int scr_test_depth_not_by_hand() { return !(Screen().thickness.flags & kThicknessDepthHand); }
// The variant counts as blank when its first character is a space.
int scr_test_no_variant() { return S().variantText[0] == ' '; }
int scr_test_no_variant_2() { return scr_test_no_variant(); }

int scr_test_tcg_off_texts() {
  // Picks method text set 1 for TCG type 2 and set 0 otherwise before answering, so each call
  // changes the texts.
  scr_set_tcg_method_texts(S().tcgType == 2 ? 1 : 0);
  return !TcgOn();
}
// This item applies with TCG on and any method but points; the linear and points tests below need
// TCG on and exactly that method.
int scr_test_tcg_on_not_points() { return !TcgOn() || S().tcgMethod == kTcgByPoints; }
int scr_test_tcg_linear() { return !TcgOn() || S().tcgMethod != kTcgLinear; }
int scr_test_tcg_points() { return !TcgOn() || S().tcgMethod != kTcgByPoints; }
int scr_test_tcg_on() { return TcgOn(); }

// Answers 1 for gate 1 method 1 with gate 2 method 0, the pair scr_gate_defaults sets.
int scr_test_single_gate_method() { return S().gate1Method == 1 && S().gate2Method == 0; }
int scr_test_gate1_threshold2_off() { return !(S().thresholdSwitches & 0x1); }
int scr_test_gate1_threshold3_off() { return !(S().thresholdSwitches & 0x2); }
int scr_test_no_gate2() { return S().gate2Method == 0; }
int scr_test_gate2_threshold2_off() { return !(S().thresholdSwitches & 0x4); }
int scr_test_gate2_threshold3_off() { return !(S().thresholdSwitches & 0x8); }

int scr_test_plane_view() { return Screen().eddy.view == 1; }
int scr_test_not_plane_view() { return Screen().eddy.view != 1; }
// Hidden only when neither the plane view (view 1) nor the rotated-component method (2) is chosen.
int scr_test_no_plane_no_rotated() { return Screen().eddy.view != 1 && Screen().eddy.method != 2; }
int scr_test_probe_kind_1_or_3() {
  // Reads probeKindCopy, while the next test reads probeKind itself.
  const std::uint32_t k = Screen().eddy.probeKindCopy;
  return k == 1 || k == 3;
}
int scr_test_probe_kind_1() { return Screen().eddy.probeKind == 1; }
int scr_test_eddy_sweep_value() {
  const EddySettings& e = Screen().eddy;
  const std::uint8_t type = e.probeType[0];
  // The sweep value applies only with a nonzero report scale, method 0, probe type tag 0 or 7, and
  // a view other than 1.
  return e.reportScale == 0 || e.method != 0 || (type != 0 && type != 7) || e.view == 1;
}
int scr_test_no_eddy_variant() { return Screen().eddy.variantText[0] == ' '; }

namespace {

// A family and caption number pick the items. The same caption can recur under different families,
// as 1590 does under U and E and 1622 and 1624 do under the two gates.
struct TestRow {
  ItemFamily family;
  int caption;
  ItemTest test;
};

constexpr ItemFamily U = ItemFamily::Ultrasonic;
constexpr ItemFamily E = ItemFamily::EddyCurrent;
constexpr ItemFamily G1 = ItemFamily::FirstGate;
constexpr ItemFamily G2 = ItemFamily::SecondGate;

// The rows whose meaning names their test.
const TestRow kTestRows[] = {
    {U, 1590, scr_test_no_variant},
    {U, 1606, scr_test_tcg_off_texts},
    {U, 1612, scr_test_tcg_linear},          {U, 1613, scr_test_tcg_linear},
    {U, 1610, scr_test_tcg_linear},          {U, 1614, scr_test_tcg_linear},
    {U, 1611, scr_test_tcg_linear},          {U, 1609, scr_test_tcg_linear},
    {ItemFamily::Settings, 1325, scr_test_dgs_off}, {ItemFamily::Settings, 1317, scr_test_dgs_off},
    {U, 1320, scr_test_dgs_off},             {U, 1555, scr_test_dgs_off},
    {U, 1553, scr_test_dgs_off},
    {U, 1456, scr_test_not_dgs_own_probe},   {U, 1454, scr_test_not_dgs_own_probe},
    {U, 1455, scr_test_not_dgs_own_probe},
    {U, 1328, scr_test_gain_control_off},    {U, 1329, scr_test_gain_control_off},
    {U, 1423, scr_test_immersion_zone},      {U, 1424, scr_test_immersion_zone},
    {G1, 1622, scr_test_gate1_threshold2_off},
    {G1, 1624, scr_test_gate1_threshold3_off},
    {G2, 1630, scr_test_no_gate2},           {G2, 1619, scr_test_no_gate2},
    {G2, 1620, scr_test_no_gate2},           {G2, 1621, scr_test_no_gate2},
    {G2, 1623, scr_test_no_gate2},           {G2, 1627, scr_test_no_gate2},
    {G2, 1622, scr_test_gate2_threshold2_off}, {G2, 1624, scr_test_gate2_threshold3_off},
    {U, 1383, scr_test_no_nominal},          {U, 1382, scr_test_no_lower_limit},
    {U, 1380, scr_test_no_upper_limit},      {U, 1384, scr_test_depth_not_by_hand},
    {E, 1590, scr_test_no_eddy_variant},     {E, 1646, scr_test_no_plane_no_rotated},
    {E, 1649, scr_test_not_plane_view},      {E, 1648, scr_test_not_plane_view},
    {E, 1647, scr_test_not_plane_view},      {E, 1653, scr_test_not_plane_view},
    {E, 1650, scr_test_not_plane_view},
    {E, 1660, scr_test_plane_view},          {E, 1656, scr_test_plane_view},
    {E, 1659, scr_test_plane_view},
};

}  // namespace

// Each table row is matched against every item without stopping at the first match, so every item
// of that family and caption gets the test, and rows without an item are skipped. A later table
// row for the same item overwrites an earlier one.
void scr_bind_item_tests(std::vector<SettingsItemRow>& rows) {
  for (const TestRow& t : kTestRows)
    for (SettingsItemRow& row : rows)
      if (row.family == t.family && row.caption == t.caption && row.item)
        // The rows are the renderer's own mutable items, handed out as const.
        const_cast<ScreenItem*>(row.item)->test = t.test;
}
