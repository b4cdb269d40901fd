/*
 * Keeps a static table of settings rows, one per parameter key. Each row pairs a family and a
 * caption TEXT number with a ValueItem whose reader returns the bytes of one DeviceSettings field.
 * scr_add_settings_section_items fills each row's ScreenItem and hands out pointers into the
 * static table, so those pointers stay valid for as long as the program runs.
 * scr_settings_key_item builds the list first, so a key looked up before any menu is drawn still
 * finds its filled item. scr_set_tcg_method_texts rewrites the shared choice table in place, and
 * the TCG method row shows the chosen set from then on.
 */
#include "decoders/ruvelo/screen/SettingsItems.h"

#include <cstdint>
#include <span>

#include "decoders/ruvelo/screen/ScreenState.h"

namespace {

// The span points into the object itself and is valid only while it lives; here every object is a
// field of the renderer state.
template <typename T>
std::span<const std::uint8_t> ConstBytes(const T& value) {
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

// Each row's lambda reads its field from Screen() when it is called, not when the table is built,
// so a row follows every later change and every state reset.
#define SET(member) [] { return ConstBytes(Screen().settings.member); }

const IntFormat kInt{};
const FloatFormat kFloat{};  // no precision text: the magnitude rule

// Switches shown as "no" / "yes".
const FlagFormat kFlagCurve{kFlagCurvedSurface, 2040, 2041, 2040, 2041};
const FlagFormat kFlagCurveKind{kFlagCurveType, 2040, 2041, 2040, 2041};
const FlagFormat kFlagRadio{kFlagRadioSignal, 2040, 2041, 2040, 2041};
const FlagFormat kFlagAddAmpl{kFlagAddAmplification, 2040, 2041, 2040, 2041};
const FlagFormat kFlagTcg{kFlagTcgOn, 2040, 2041, 2040, 2041};
const FlagFormat kFlagDgs{kFlagDgsOn, 2040, 2041, 2040, 2041};
const FlagFormat kFlagGainControlOn{kFlagGainControl, 2040, 2041, 2040, 2041};
const FlagFormat kFlagImmersionOn{kFlagImmersion, 2040, 2041, 2040, 2041};
// kBit0x2 and kSwitch2 test the same bit but serve different fields: the probe and TCG types, and
// the threshold switches.
const FlagFormat kBit0x2{0x2, 2040, 2041, 2040, 2041};
// Switch bits 0x1 and 0x2 belong to gate 1's threshold rows, 0x4 and 0x8 to gate 2's.
const FlagFormat kSwitch1{0x1, 2040, 2041, 2040, 2041};
const FlagFormat kSwitch2{0x2, 2040, 2041, 2040, 2041};
const FlagFormat kSwitch4{0x4, 2040, 2041, 2040, 2041};
const FlagFormat kSwitch8{0x8, 2040, 2041, 2040, 2041};

// The TCG method: 32 by points, 64 linear, 16 by the DGS curve.
ChoicePair gTcgMethods[] = {{32, 1600}, {64, 1601}, {16, 1599}};
const ChoiceFormat kTcgMethod{0xFFFFFFFFu, nullptr, gTcgMethods};

ValueItem Text(ValueRef ref) { return ValueItem{kValueText, ref}; }
// Units: TEXT numbers of the resource set.
constexpr int kDb = 23, kPercent = 25, kDegree = 28, kMetresPerSecond = 29, kMicroseconds = 32,
              kMillimetres = 33, kMegahertz = 2042, kSquareMillimetres = 2043;

// The unit -1, the default, is passed for rows that show no unit.
ValueItem Int(ValueRef ref, int unit = -1) { return ValueItem{kValueInt, ref, &kInt, 0, unit}; }
ValueItem Float(ValueRef ref, int unit = -1) {
  return ValueItem{kValueFloat, ref, &kFloat, 0, unit};
}
ValueItem Flag(ValueRef ref, const FlagFormat& f) { return ValueItem{kValueFlag, ref, &f}; }
// A row with a caption but no field behind it.
ValueItem Nothing() { return ValueItem{kValueInt, nullptr, &kInt}; }

// item is filled by scr_add_settings_section_items and points at this row's own value. The rows
// live in a static array and never move, so those pointers remain valid.
struct KeyRow {
  const char* key;
  ItemFamily family;
  int caption;
  ValueItem value;
  ScreenItem item{};
};

constexpr ItemFamily U = ItemFamily::Ultrasonic;
constexpr ItemFamily G1 = ItemFamily::FirstGate;
constexpr ItemFamily G2 = ItemFamily::SecondGate;
constexpr ItemFamily S = ItemFamily::Settings;

// Rows are added to the list in this order. Gate 1 and gate 2 rows share caption numbers and are
// told apart by their family. psusFadingNp has caption -1.
KeyRow gRows[] = {
    {"psusTypicalVariantNumber", U, 1590, Text(SET(variantText))},
    {"psusObject", U, 1443, Text(SET(objectText))},
    {"psusMaterial", U, 1442, Text(SET(materialText))},
    {"psusSpeed", U, 1444, Float(SET(speed), kMetresPerSecond)},
    {"psusThickness", U, 1440, Float(SET(thickness), kMillimetres)},
    {"psusCurveOn", U, 1356, Flag(SET(flagsA), kFlagCurve)},
    {"psusCurveType", U, 1362, Flag(SET(flagsA), kFlagCurveKind)},
    {"psusRadius", U, 1361, Float(SET(radius), kMillimetres)},
    {"psusShemePEC", U, 1405, Int(SET(probeScheme))},
    {"psusFrequency", U, 1394, Float(SET(frequency), kMegahertz)},
    {"psusSenderChannel", U, 1398, Int(SET(senderChannel))},
    {"psusReceiverChannel", U, 1397, Int(SET(receiverChannel))},
    {"psusAmplitude", U, 1391, Int(SET(pulseAmplitude))},
    {"psusPeriodesZondImpulse", U, 1392, Int(SET(pulsePeriods))},
    {"psusType", U, 1400, Flag(SET(probeType), kBit0x2)},
    {"psusRadioSignal", U, 1542, Flag(SET(flagsA), kFlagRadio)},
    {"psusDetection", U, 1393, Int(SET(detection))},
    {"psusActualSynchFreq", U, 1399, Int(SET(synchFrequency))},
    {"psusPECNumber", U, 1451, Text(SET(probeNumberText))},
    {"psusInputAngle", U, 1449, Float(SET(inputAngle), kDegree)},
    {"psusDelayTimeInPEC", U, 1453, Float(SET(probeDelay), kMicroseconds)},
    {"psusArrow", U, 1452, Float(SET(arrow), kMillimetres)},
    {"psusVS1Method", G1, 1630, Int(SET(gate1Method))},
    {"psusVS1Begin", G1, 1619, Float(SET(gate1Begin))},
    {"psusVS1End", G1, 1620, Float(SET(gate1End))},
    {"psusVS1Threshold1", G1, 1621, Int(SET(gate1Threshold))},
    {"psusVS1Threshold2", G1, 1623, Flag(SET(thresholdSwitches), kSwitch1)},
    {"psusVS1Threshold3", G1, 1627, Flag(SET(thresholdSwitches), kSwitch2)},
    {"psusVS1Threshold12", G1, 1622, Int(SET(gate1Threshold12))},
    {"psusVS1Threshold23", G1, 1624, Int(SET(gate1Threshold23))},
    {"psusVS2Method", G2, 1630, Int(SET(gate2Method))},
    {"psusVS2Begin", G2, 1619, Float(SET(gate2Begin))},
    {"psusVS2End", G2, 1620, Float(SET(gate2End))},
    {"psusVS2Threshold1", G2, 1621, Int(SET(gate2Threshold))},
    {"psusVS2Threshold2", G2, 1623, Flag(SET(thresholdSwitches), kSwitch4)},
    {"psusVS2Threshold3", G2, 1627, Flag(SET(thresholdSwitches), kSwitch8)},
    // The settings keep no level thresholds of gate 2: its rows show no value.
    {"psusVS2Threshold12", G2, 1622, Nothing()},
    {"psusVS2Threshold23", G2, 1624, Nothing()},
    {"psusSweepDuration", U, 1549, Float(SET(sweepDuration), kMicroseconds)},
    {"psusDelay", U, 1547, Float(SET(delay), kMicroseconds)},
    {"psusRequiredSensitivity", U, 1347, Float(SET(requiredSensitivity), kDb)},
    {"psusSurfaceCheck", U, 1348, Int(SET(surfaceCheck))},
    {"psusAdditionalAmplification", U, 1340, Int(SET(additionalAmplification), kDb)},
    {"psusIsAddAmpl", U, 1343, Flag(SET(flagsA), kFlagAddAmpl)},
    {"psusAmplification", U, 1345, Int(SET(gain), kDb)},
    {"psusActualSensitivity", U, 1344, Float(SET(actualSensitivity), kDb)},
    {"psusVRChOn", U, 1608, Flag(SET(flagsA), kFlagTcg)},
    {"psusVRChMethod", U, 1606, ValueItem{kValueChoice, SET(tcgMethod), &kTcgMethod}},
    {"psusVRChType", U, 1618, Flag(SET(tcgType), kBit0x2)},
    {"psusVRChBegin", U, 1612, Float(SET(tcgBegin))},
    {"psusVRChEnd", U, 1613, Float(SET(tcgEnd))},
    {"psusVRChAmplitude", U, 1610, Int(SET(tcgAmplitude), kDb)},
    {"psusVRChForm", U, 1614, Int(SET(tcgForm))},
    {"psusVRChBefore", U, 1611, Int(SET(tcgBefore))},
    {"psusVRChAfter", U, 1609, Int(SET(tcgAfter))},
    {"psusARD", U, 1324, Flag(SET(flagsA), kFlagDgs)},
    {"psusEquivAreaARD", S, 1325, Float(SET(equivalentArea), kSquareMillimetres)},
    {"psusEquivDiameterARD", S, 1317, Float(SET(equivalentDiameter), kMillimetres)},
    {"psusMaximusDistance", U, 1320, Float(SET(maximumDistance))},
    {"psusFadingNp", U, -1, Float(SET(attenuationNp))},
    {"psusFadingDb", U, 1439, Float(SET(attenuation), kDb)},
    {"psusPEForm", U, 1456, Int(SET(probeShape))},
    {"psusPESizeA", U, 1454, Float(SET(sideA), kMillimetres)},
    {"psusPESizeB", U, 1455, Float(SET(sideB), kMillimetres)},
    {"psusArdRefl", U, 1555, Int(SET(dgs.reflectorType))},
    {"psusArdReflD", U, 1553, Float(SET(dgs.reflectorDiameter), kMillimetres)},
    {"psusIsARUOn", U, 1333, Flag(SET(flagsA), kFlagGainControlOn)},
    {"psusARUBegin", U, 1328, Float(SET(gainControlBegin))},
    {"psusARUEnd", U, 1329, Float(SET(gainControlEnd))},
    {"psusReject", U, 1570, Int(SET(reject), kPercent)},
    {"psusImmersOn", U, 1421, Flag(SET(flagsC), kFlagImmersionOn)},
    {"psusMaterialLayer", U, 1422, Text(SET(materialLayerText))},
    {"psusSpeedInLayer", U, 1427, Float(SET(speedInLayer), kMetresPerSecond)},
    {"psusSearchZoneBegin", U, 1423, Float(SET(searchZoneBegin))},
    {"psusSearchZoneEnd", U, 1424, Float(SET(searchZoneEnd))},
    // The TOFD section.
    {"psusScanerTypePEP", U, 1567, Text(SET(tofdProbeType))},
    {"psusScanerPEP1", U, 1564, Text(SET(tofdProbe1))},
    {"psusScanerPEP2", U, 1565, Text(SET(tofdProbe2))},
    {"psusScanerDepth", U, 1562, Float(SET(tofdDepth), kMillimetres)},
    {"psusScanerSpace", U, 1566, Float(SET(probeSpacing), kMillimetres)},
    {"psusScanerUgol", U, 1568, Float(SET(tofdAngle), kDegree)},
    {"psusTimeBegin", U, 1550, Float(SET(timeOrigin), kMicroseconds)},
};

#undef SET

}  // namespace

// Each call refills every row's item and appends every row again; a second call adds the rows
// twice.
void scr_add_settings_section_items(std::vector<SettingsItemRow>& rows) {
  for (KeyRow& row : gRows) {
    row.item = ScreenItem{0, row.caption, nullptr, &row.value, nullptr};
    rows.push_back({row.family, row.caption, &row.item});
  }
}

// Exact, case-sensitive match of the whole key, in table order. The pointer returned refers to the
// static table.
const ScreenItem* scr_settings_key_item(std::string_view key) {
  scr_settings_items();  // the rows are made with the list
  for (const KeyRow& row : gRows)
    if (key == row.key) return &row.item;
  return nullptr;
}

// Any set other than 1 takes base 1599, the texts of set 0. Example: set 1 gives method 32 TEXT
// 1604, method 64 TEXT 1605 and method 16 TEXT 1603.
void scr_set_tcg_method_texts(int set) {
  const int base = set == 1 ? 1603 : 1599;
  gTcgMethods[0].text = base + 1;  // 32
  gTcgMethods[1].text = base + 2;  // 64
  gTcgMethods[2].text = base;      // 16
}
