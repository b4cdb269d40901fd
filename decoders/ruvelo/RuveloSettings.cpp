// The instrument settings a record carries, as parameters bound to the settings menu
// items: ultrasonic ("psus"), eddy-current ("psvt") and scanner ("psvk") settings.
#include "decoders/ruvelo/CRecordRuvelo.h"
#include "decoders/ruvelo/RuveloRenderer.h"
#include "decoders/ruvelo/screen/ScreenResources.h"

namespace {

// No family: the first settings item of the caption.
constexpr int kAnyFamily = -1;

// One parameter of a settings group. Its key names the parameter, caption picks the menu item, and
// family narrows the search to one item family. Left at kAnyFamily, it takes the first settings
// item with that caption.
struct SettingKey {
  const char* key;
  int caption;
  int family = kAnyFamily;
};

// Turns a family into an int so that it can sit in the constexpr tables.
constexpr int F(ItemFamily family) { return static_cast<int>(family); }

// This caption exists in several families (ultrasonic, eddy-current and scanner), so every table
// entry that uses it also names its family.
constexpr int kVariantCaption = 1590;

constexpr SettingKey kObjectSettings[] = {
    {"psusTypicalVariantNumber", kVariantCaption, F(ItemFamily::Ultrasonic)},
    {"psusObject", 1443},
    {"psusMaterial", 1442},
    {"psusSpeed", 1444},
    {"psusThickness", 1440},
};
constexpr SettingKey kCurveSettings[] = {
    {"psusCurveOn", 1356}, {"psusCurveType", 1362}, {"psusRadius", 1361},
    {"psusMaximumDepth", 1360}};
constexpr SettingKey kProbeSettings[] = {
    {"psusActualSynchFreq", 1399}, {"psusPECNumber", 1451},   {"psusInputAngle", 1449},
    {"psusDelayTimeInPEC", 1453},  {"psusArrow", 1452}};
// kGateKeys and kGateCaptions are parallel arrays of eight, matched by index. For example, index 3
// pairs "Threshold1" with caption 1621, which gives key "psusVS1Threshold1" for the first gate.
constexpr const char* kGateKeys[] = {"Method",     "Begin",      "End",         "Threshold1",
                                     "Threshold2", "Threshold3", "Threshold12", "Threshold23"};
constexpr int kGateCaptions[] = {1630, 1619, 1620, 1621, 1623, 1627, 1622, 1624};
constexpr SettingKey kGainSettings[] = {
    {"psusSweepDuration", 1549},        {"psusDelay", 1547},
    {"psusRequiredSensitivity", 1347},  {"psusSurfaceCheck", 1348},
    {"psusAdditionalAmplification", 1340}, {"psusIsAddAmpl", 1343},
    {"psusAmplification", 1345},        {"psusActualSensitivity", 1344},
    {"psusVRChOn", 1608},               {"psusVRChMethod", 1606},
    {"psusVRChType", 1618},             {"psusVRChBegin", 1612},
    {"psusVRChEnd", 1613},              {"psusVRChAmplitude", 1610},
    {"psusVRChForm", 1614},             {"psusVRChBefore", 1611},
    {"psusVRChAfter", 1609},            {"psusARD", 1324},
    {"psusEquivAreaARD", 1325, F(ItemFamily::Settings)},
    {"psusEquivDiameterARD", 1317, F(ItemFamily::Settings)},
    {"psusMaximusDistance", 1320},      {"psusFadingNp", -1},
    {"psusFadingDb", 1439},             {"psusPEForm", 1456},
    {"psusPESizeA", 1454},              {"psusPESizeB", 1455},
    {"psusArdRefl", 1555},              {"psusArdReflD", 1553},
    {"psusIsARUOn", 1333},              {"psusARUBegin", 1328},
    {"psusARUEnd", 1329},               {"psusReject", 1570},
};
constexpr SettingKey kImmersionSettings[] = {
    {"psusImmersOn", 1421},      {"psusMaterialLayer", 1422},   {"psusSpeedInLayer", 1427},
    {"psusSearchZoneBegin", 1423}, {"psusSearchZoneEnd", 1424}};

constexpr SettingKey kThicknessHead[] = {
    {"psusObject", 1443}, {"psusMaterial", 1442},   {"psusSpeed", 1444},
    {"psusShemePEC", 1405}, {"psusFrequency", 1394}, {"psusDelayTimeInPEC", 1453}};
constexpr SettingKey kThicknessBody[] = {
    {"psusAmplitude", 1391},      {"psusDetection", 1393},    {"psusPeriodesZondImpulse", 1392},
    {"psusActualSynchFreq", 1399}, {"psusSweepDuration", 1549}, {"psusVRChMethod", 1606},
    {"psusVRChType", 1618},       {"psusVRChBegin", 1612},    {"psusVRChEnd", 1613},
    {"psusVRChAmplitude", 1610},  {"psusVRChForm", 1614},     {"psusVRChBefore", 1611},
    {"psusVRChAfter", 1609},      {"psusMeasureType", 1386},  {"psusBackWall", 1381},
    {"psusEtalDepth", 1377},      {"psusARUBlock", 1379},     {"psusDepthHand", 1378},
    {"psusDepthSize", 1384},      {"psusNomDepth", 1383},     {"psusMinDepth", 1382},
    {"psusMaxDepth", 1380}};

constexpr SettingKey kEddySettings[] = {
    {"psvtTypicalVariantNumber", kVariantCaption, F(ItemFamily::EddyCurrent)},
    {"psvtDrawing", 1643},    {"psvtMode", 1661},       {"psvtVidVTP", 1639},
    {"psvtTypeVTP", 1645},    {"psvtNumberVTP", 1644},  {"psvtFrequency", 1640},
    {"psvtGain", 1641},       {"psvtGenerator", 1638},  {"psvtMethod", 1660},
    {"psvtInversion", 1656},  {"psvtThreshold", 1659}};
constexpr SettingKey kEddyPlane[] = {
    {"psvtAngle", 1646},        {"psvtZoneASDLow", 1649}, {"psvtZoneASDHigh", 1648},
    {"psvtZoneASDWidth", 1647}, {"psvtTypeASD", 1653},    {"psvtTrail", 1650}};

constexpr SettingKey kTofdObject[] = {
    {"psusObject", 1443}, {"psusMaterial", 1442}, {"psusSpeed", 1444}, {"psusThickness", 1440}};
// psusCurveType and psusCurve share caption 1362, so both keys are bound to the same menu item.
constexpr SettingKey kTofdCurve[] = {
    {"psusCurveOn", 1356}, {"psusCurveType", 1362}, {"psusCurve", 1362},
    {"psusRadius", 1361},  {"psusMaximumDepth", 1360}};
constexpr SettingKey kTofdProbe[] = {
    {"psusShemePEC", 1405},      {"psusFrequency", 1394},    {"psusAmplitude", 1391},
    {"psusPeriodesZondImpulse", 1392}, {"psusDetection", 1393}, {"psusActualSynchFreq", 1399},
    {"psusScanerTypePEP", 1567}, {"psusScanerPEP1", 1564},   {"psusScanerPEP2", 1565},
    {"psusScanerDepth", 1562},   {"psusScanerSpace", 1566},  {"psusScanerUgol", 1568},
    {"psusPECNumber", 1451},     {"psusInputAngle", 1449},   {"psusDelayTimeInPEC", 1453},
    {"psusSweepDuration", 1552}, {"psusDelay", 1551},        {"psusTimeBegin", 1550},
    {"psusAmplification", 1345}};

constexpr SettingKey kScannerSettings[] = {
    {"psusScanerZoneCount", 1135}, {"psusScanerCalibrZona", 1126}, {"psusScanerUsil", 1132},
    {"psusScanerKodAir", 1142},
    {"psusScanerCross", 1141, F(ItemFamily::ScannerSettings)},
    {"psusScanerAlong", 1140, F(ItemFamily::ScannerSettings)}};

constexpr SettingKey kSpsSettings[] = {
    {"psvkTypicalVariantNumber", kVariantCaption, F(ItemFamily::Scanner)},
    {"psvkScanerInfo", 1539},
    {"psvkFrequency", 1128}};

}  // namespace

namespace {

// Looks up each key's item, with or without a family, and passes key and item to the given member
// function. The item can be null when the renderer has no such caption.
template <std::size_t N>
void AddAll(CRecordRuvelo& record, const SettingKey (&keys)[N],
            void (CRecordRuvelo::*add)(std::string_view, const ScreenItem*)) {
  for (const SettingKey& k : keys) {
    const ScreenItem* item = k.family == kAnyFamily
                                 ? RuveloSettingsItem(k.caption)
                                 : RuveloSettingsItem(static_cast<ItemFamily>(k.family), k.caption);
    (record.*add)(k.key, item);
  }
}

}  // namespace

// The record type selects the groups, and deviceKind adds or drops optional ones inside a group. A
// record type not listed adds no parameters. Keys are added in the order the groups and tables are
// written.
void CRecordRuvelo::AddSettingsParameters() {
  const int kind = deviceKind;
  // Every table group goes through AddOuted. Single settings go through AddSetting instead.
  auto add = [this](const auto& keys) { AddAll(*this, keys, &CRecordRuvelo::AddOuted); };
  switch (recordType) {
    case 256:
    case 257:
    case 259:
    case 4355: {
      add(kObjectSettings);
      // The curve group is added only for kinds 1, 3, 4, 5 and 7.
      if (kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 7) add(kCurveSettings);
      AddSetting("psusShemePEC", 1405);
      AddSetting("psusFrequency", 1394);
      if (kind == 3) {
        AddSetting("psusSenderChannel", 1398);
        AddSetting("psusReceiverChannel", 1397);
      }
      AddSetting("psusAmplitude", 1391);
      AddSetting("psusPeriodesZondImpulse", 1392);
      if (kind == 3 || kind == 5) {
        AddSetting("psusType", 1400);
        AddSetting("psusRadioSignal", 1542);
      }
      if (kind == 1) AddSetting("psusDetection", 1393);
      add(kProbeSettings);
      // Adds two gates of eight keys each, sixteen in all. Gate 1 uses the FirstGate family and
      // gate 2 uses SecondGate, so for example "psusVS2Method" is caption 1630 of the second gate.
      for (int gate = 1; gate <= 2; ++gate) {
        const ItemFamily family = gate == 1 ? ItemFamily::FirstGate : ItemFamily::SecondGate;
        for (std::size_t i = 0; i < std::size(kGateKeys); ++i)
          AddSetting("psusVS" + std::to_string(gate) + kGateKeys[i], family, kGateCaptions[i]);
      }
      add(kGainSettings);
      // Kind 4 gets no immersion settings.
      if (kind != 4) add(kImmersionSettings);
      // An index outside the five channels leaves its key out.
      if (auto item = ruvelo_renderer::ChannelItem()) AddOuted("psusChannelUSK", *item);
      if (auto item = ruvelo_renderer::ChannelDefectItem())
        AddOuted("psusChannelUSKDefectNum", *item);
      break;
    }
    // For thickness records, kind 3 puts its sender and receiver channels between the head and
    // body groups.
    case 512:
    case 517:
      add(kThicknessHead);
      if (kind == 3) {
        AddSetting("psusSenderChannel", 1398);
        AddSetting("psusReceiverChannel", 1397);
      }
      add(kThicknessBody);
      break;
    case 768:
    case 771: {
      add(kEddySettings);
      // Display mode 0 and 1 get their own texts; any other mode gives an empty stDrawing.
      const int mode = ruvelo_renderer::EddyDisplayMode();
      AddPlain("stDrawing", "", "",
               mode == 0 ? "БЕГУЩАЯ РАЗВЕРТКА" : mode == 1 ? "КОМПЛЕКСНАЯ ПЛОСКОСТЬ" : "");
      if (kind == 1 && ruvelo_renderer::EddyMethod() == 2) AddSetting("psvtAngle", 1646);
      if (mode == 1) {
        add(kEddyPlane);
        // This value is added by item code rather than by caption.
        AddItem("psvtVThmax", 0x9000000B);
      }
      break;
    }
    case 1280:
    case 1283:
    case 5379:
      add(kTofdObject);
      if (kind == 1 || kind == 3) add(kTofdCurve);
      add(kTofdProbe);
      // The device-on text depends on bit 0 of the settings flag word; see MakeDeviceOnParameter.
      parameters.push_back(MakeDeviceOnParameter());
      // The scale setting is added only in coordinate mode, when bit 0 of the flag word is set.
      if (ruvelo_renderer::SettingsFlagWord() & 1u) AddSetting("psusBRazvScale", 1336);
      break;
    case 1536:
      // Only kind 4 gets the variant number, taken from the Scanner family.
      if (kind == 4) AddSetting("psvkTypicalVariantNumber", ItemFamily::Scanner, kVariantCaption);
      add(kScannerSettings);
      break;
    case 13824:
    case 13827: add(kSpsSettings); break;
    default: break;
  }
}

// Bit 0 of the flag word picks screen text 1389, otherwise text 1388. A flag word of 3 gives 1389,
// and 2 gives 1388.
CParameter MakeDeviceOnParameter() {
  const int text = (ruvelo_renderer::SettingsFlagWord() & 1u) ? 1389 : 1388;
  return CParameter("psusDeviceOn", "", "", ScreenUtf8(scr_text(text)));
}
