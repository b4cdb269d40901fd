// The body parameters of the protocol records and those the header-only mode adds: which
// keys appear, in which order and bound to which screen item. Values come from the items
// when the record is formatted.
#include "decoders/ruvelo/CRecordRuvelo.h"
#include "decoders/ruvelo/RuveloRenderer.h"
#include "decoders/ruvelo/screen/EddyCurrent.h"
#include "decoders/ruvelo/screen/ScreenState.h"

namespace {

// The keys of the description screen's codes.
constexpr KeyedCode kListedDescription[] = {
    {0x40010000, "pDefectCount"},  {0x40020000, "pReportNumPrt"}, {0x80010000, "pDefectNum"},
    {0x800B0000, "pDefectCode"},   {0x80200000, "pWDefPeppos"},   {0x80210000, "pWDefUzin"},
    {0x80220000, "pWDefHod"},      {0x80230000, "pWDefShift"},    {0x80240000, "pWDefDefpos"},
    {0x80250000, "pWDefArrow"},    {0x80260000, "pWDefCode"},     {0xC0010000, "pObjectSP"},
    {0xC0020000, "pNeck"},         {0xC0030000, "pRound"},        {0xC0040000, "pCrown"},
    {0xC0180000, "pCrown"},        {0xC0050000, "pWeld"},         {0xC0060000, "pObjNumSP"},
    {0xC0070000, "pNumMelt"},      {0xC0080000, "pPlant"},        {0xC0090000, "pYear"},
    {0xC00A0000, "pSide"},         {0xC00B0000, "pDefectCode"},   {0xC00C0000, "pParam1"},
    {0xC00D0000, "pParam2"},       {0xC00E0000, "pRefPoint"},     {0xC0190000, "pNumWheel"},
    {0xC01B0000, "pNumControlPrt"}, {0xC01C0000, "pAutoDefect"},  {0xC0200000, "pWPlace"},
    {0xC0210000, "pWOrdnum"},      {0xC0220000, "pWCoordHod"},    {0xC0230000, "pWCoordKmetr"},
    {0xC0240000, "pWCoordMetr"},   {0xC0250000, "pWCoordMmetr"},  {0xC0260000, "pWCoordZveno"},
    {0xC0270000, "pWCoordPiket"},  {0xC0280000, "pWCoordPut"},    {0xC0290000, "pWCoordNit"},
    {0xC02A0000, "pWCoordRels"},
};

// The fixed description set, added in this order whatever codes the record stores.
constexpr KeyedCode kFixedDescription[] = {
    {0xC0010000, "pObjectSP"}, {0xC0020000, "pNeck"},     {0xC0030000, "pRound"},
    {0xC0040000, "pCrown"},    {0xC0050000, "pWeld"},     {0xC0060000, "pObjNumSP"},
    {0xC0190000, "pNumWheel"}, {0xC0070000, "pNumMelt"},  {0xC0080000, "pPlant"},
    {0xC0090000, "pYear"},     {0xC00A0000, "pSide"},     {0x80010000, "pDefectNum"},
    {0xC00B0000, "pDefectCode"},
};

// The same caption number VersionItem uses to find the version item.
constexpr int kVariantCaption = 1590;

}  // namespace

// ---------------------------------------------------------------- header-only mode

void CRecordRuvelo::AddHeaderOnlyParameters() {
  const int kind = deviceKind;
  // deviceVariant is read as DeviceVersion left it.
  const bool variant255 = deviceVariant == 255;
  // Pair A binds the object name and number to the codes 0xC0100000 and 0xC0110000.
  auto pairA = [this] {
    AddItem("pObjectName", 0xC0100000);
    AddItem("pObjectNumber", 0xC0110000);
  };
  // Pair B binds them to the description codes that also carry pObjectSP and pObjNumSP.
  auto pairB = [this] {
    AddItem("pObjectName", 0xC0010000);
    AddItem("pObjectNumber", 0xC0060000);
  };
  // Rule P: which object pair a protocol shows.
  auto ruleP = [&] {
    // Kinds 1 and 3 always take pair A. Kinds 5 and 7 take A with variant 255 and B otherwise,
    // kind 4 takes B, and any other kind adds neither.
    if (kind == 1 || kind == 3 || ((kind == 5 || kind == 7) && variant255))
      pairA();
    else if (kind == 4 || kind == 5 || kind == 7)
      pairB();
  };
  auto ultrasonicVariant = [this] {
    AddSetting("psusTypicalVariantNumber", ItemFamily::Ultrasonic, kVariantCaption);
  };
  switch (recordType) {
    case 256:
    case 1280:
    case 512:
      ultrasonicVariant();
      AddSetting("psusShemePEC", 1405);
      AddSetting("psusFrequency", 1394);
      // 512 gets every setting above except the input angle.
      if (recordType != 512) AddSetting("psusInputAngle", 1449);
      break;
    case 517:
      // Pair A only, and only for kinds 1, 3, 5 and 7, whatever the variant.
      if (OneOf(kind, {1, 3, 5, 7})) pairA();
      break;
    case 768:
      AddSetting("psvtTypicalVariantNumber", ItemFamily::EddyCurrent, kVariantCaption);
      AddSetting("psvtTypeVTP", 1645);
      break;
    case 771:
      // This is rule P without kind 7: a kind-7 eddy-current protocol shows neither pair.
      if (kind == 1 || kind == 3 || (kind == 5 && variant255))
        pairA();
      else if (kind == 4 || kind == 5)
        pairB();
      AddSetting("psvtTypicalVariantNumber", ItemFamily::EddyCurrent, kVariantCaption);
      break;
    case 259:
      AddItem("pAutoDefect", 0xC01C0000);
      ruleP();
      ultrasonicVariant();
      break;
    case 1283:
    case 4355:
    case 5379:
      ruleP();
      ultrasonicVariant();
      break;
    case 1539:
      // Only kinds 1 and 4 get an object pair here.
      if (kind == 1)
        pairA();
      else if (kind == 4)
        pairB();
      break;
    case 13828:
      // Adds the wheel number, then takes 4's rule: kind 7 gets pair A, and every other kind,
      // unknown ones included, gets B.
      AddItem("pNumberWheel", 0xC0190000);
      [[fallthrough]];
    case 4:
      if (kind == 7)
        pairA();
      else
        pairB();
      break;
    case 13827:
      // Pair B for every kind.
      pairB();
      AddItem("pNumberWheel", 0xC0190000);
      AddItem("pAutoDefect", 0xC01C0000);
      break;
    default: break;
  }
  // Every kind-4 record ends with this marker, whatever its type, including types with no case
  // above.
  if (kind == 4) AddMarker("pVersion45");
}

// ---------------------------------------------------------------- protocol body

void CRecordRuvelo::AddProtocolParameters() {
  // headerFlags holds the scanning type; only 0, 1 and 2 lead to body parameters.
  const std::uint32_t scanning = headerFlags;
  switch (recordType) {
    case 259:
    case 517:
    case 771:
    case 4355:
      // The marker goes in before the scanning type is checked, so a type above 2 leaves only the
      // marker and, for 771, the eddy set-up.
      AddMarker("pasScanningType");
      if (recordType == 771) {
        // For 771 the eddy display is set up and its points are computed before any item is added:
        // the sweep for display mode 0, the plane for any other mode.
        if (ruvelo_renderer::EddyDisplayMode() == 0) {
          scr_setup_eddy_sweep();
          scr_eddy_sweep_points();
        } else {
          scr_setup_eddy_plane();
          scr_eddy_plane_points();
        }
      }
      // Type 0 adds the object parameters, type 1 only the fixed description, and type 2 the
      // object parameters and the listed description. All three then add the measurements.
      if (scanning == 0) {
        AddObjectParameters();
      } else if (scanning == 1) {
        AddFixedDescriptionParameters();
      } else if (scanning == 2) {
        AddObjectParameters();
        AddListedDescriptionParameters();
      } else {
        return;
      }
      AddMeasurementParameters();
      break;
    case 1283:
    case 5379:
      AddMarker("pasScanningType");
      // Object and measurement parameters are added only for kind 1 or scanning type 0.
      if (deviceKind == 1 || scanning == 0) {
        AddObjectParameters();
        AddMeasurementParameters();
      }
      break;
    case 1539:
      AddObjectParameters();
      // 1539 adds the listed description only for scanning type 2; the other groups always follow.
      if (scanning == 2) AddListedDescriptionParameters();
      AddMeasurementParameters();
      AddScannerParameters();
      AddScannerZoneParameters();
      break;
    case 13827:
      // No object or measurement parameters for 13827.
      AddListedDescriptionParameters();
      AddScannerParameters();
      break;
    default: break;
  }
}

void CRecordRuvelo::AddObjectParameters() {
  const int kind = deviceKind;
  const int variant = deviceVariant;
  auto position = [this] {
    AddItem("pClock", 0xC0130000);
    AddItem("pX", 0xC0140000);
    AddItem("pY", 0xC0150000);
  };
  switch (recordType) {
    case 259:
    case 517:
    case 771:
    case 4355:
      AddItem("pObjectName", 0xC0100000);
      AddItem("pObjectNumber", 0xC0110000);
      // With variant 255, kinds 5 and 7 bind pObjectSP and pObjNumSP to the same codes as the name
      // and the number.
      if ((kind == 5 || kind == 7) && variant == 255) {
        AddItem("pObjectSP", 0xC0100000);
        AddItem("pObjNumSP", 0xC0110000);
      }
      // 771 takes the material from an item; the other three types take it from setting 1442.
      if (recordType == 771)
        AddItem("pMaterial", 0xC01A0000);
      else
        AddSetting("pMaterial", 1442);
      // Kinds 1 and 3 get the position, and so does kind 7 except in 517. Kinds 4, 5 and 7 with
      // variant 5, 7 or 255 add the pPositionPEP text followed by the position.
      if (kind == 1 || kind == 3 || (kind == 7 && recordType != 517)) position();
      if (OneOf(variant, {5, 7, 255}) && OneOf(kind, {4, 5, 7})) {
        AddPlain("pPositionPEP", "", "", Text(71));
        position();
      }
      break;
    case 1283:
    case 5379:
      AddItem("pObjectName", 0xC0100000);
      AddItem("pObjectNumber", 0xC0110000);
      AddSetting("pMaterial", 1442);
      AddItem("pClock", 0xC0130000);
      AddItem("pXmm", 0xC0140000);
      AddItem("pYmm", 0xC0150000);
      break;
    case 1539:
      AddItem("pObjectName", 0xC0100000);
      AddItem("pObjectNumber", 0xC0110000);
      if (kind == 1) AddSetting("pMaterial", 396);
      position();
      break;
    default: break;
  }
}

void CRecordRuvelo::AddFixedDescriptionParameters() {
  // Only types 4, 259, 771 and 4355 have the fixed set; for any other type nothing is added.
  if (!OneOf(recordType, {4, 259, 771, 4355})) return;
  for (const KeyedCode& k : kFixedDescription) AddItem(k.key, k.code);
}

void CRecordRuvelo::AddListedDescriptionParameters() {
  const RecordInfo& info = Screen().info;
  // At most kInfoCodeLimit stored codes are read, in the record's order. Each code adds the key of
  // its first table match, and a code the table lacks adds nothing. Codes 0xC0040000 and
  // 0xC0180000 both give pCrown.
  const std::uint32_t count = std::min<std::uint32_t>(info.codeCount, kInfoCodeLimit);
  for (std::uint32_t i = 0; i < count; ++i) {
    const ItemCode code = info.codes[i];
    for (const KeyedCode& k : kListedDescription) {
      if (k.code != code) continue;
      AddItem(k.key, code);
      break;
    }
  }
}

void CRecordRuvelo::AddMeasurementParameters() {
  const int kind = deviceKind;
  const int variant = deviceVariant;
  // Kinds 1, 3 and 7 get every group. For kinds 4 and 5 the variant decides, and any other kind
  // stops after the first items.
  const bool fullKinds = kind == 1 || kind == 3 || kind == 7;
  const bool kinds45 = kind == 4 || kind == 5;
  auto defectGroup = [this](bool orientation) {
    AddItem("pasConditionalDefectLength", 0x80050000);
    AddItem("pasConditionalDefectHeight", 0x80060000);
    AddItem("pasConditionalDefectWidth", 0x80070000);
    if (orientation) AddItem("pasDefectOrientation", 0x80040000);
    AddItem("pasDefectCode", 0x800B0000);
  };
  switch (recordType) {
    case 259:
      AddItem("pasDefectDepthY", 0x90000002);
      AddItem("pasDistanceToDefectProjectionX", 0x90000003);
      AddItem("pasDistanceByRayR", 0x90000004);
      AddItem("pasThresholdExcessM", 0x90000005);
      AddItem("pasN", 0x90000006);
      AddItem("pasDetectionRateFactorK", 0x90000007);
      AddItem("pasDefectPresence", 0x90000001);
      if (!fullKinds && !kinds45) return;
      // Variant 8 leaves out the orientation. For example, kind 4 with variant 6 gets no defect
      // group but does get the equivalent area and diameter.
      if (fullKinds || (kinds45 && OneOf(variant, {5, 7, 8, 255}))) defectGroup(variant != 8);
      if (fullKinds || (kinds45 && OneOf(variant, {5, 6, 255}))) {
        AddSetting("pasEquivAreaDEF", ItemFamily::Measured, 1325);
        AddSetting("pasEquivDiameterDEF", ItemFamily::Measured, 1317);
      }
      break;
    case 4355:
      AddMarker("pbsPECPath");
      if (!fullKinds && !kinds45) return;
      // In 4355, variant 255 gets the defect group but not the equivalent values, and variant 6
      // gets only the equivalent values.
      if (fullKinds || (kinds45 && OneOf(variant, {5, 8, 255}))) defectGroup(true);
      if (fullKinds || (kinds45 && OneOf(variant, {5, 6}))) {
        AddSetting("pasEquivAreaARD", ItemFamily::Measured, 1325);
        AddSetting("pasEquivDiameterARD", ItemFamily::Measured, 1317);
      }
      break;
    case 1283:
    case 5379:
      // These three come from settings rather than items, and the keys carry no "pas" prefix.
      AddSetting("pConditionalDefectLength", 1502);
      AddSetting("pConditionalDefectHeight", 1507);
      AddSetting("pConditionalDefectWidth", 1498);
      AddItem("pDefectOrientation", 0x80040000);
      AddItem("pDefectCode", 0x800B0000);
      break;
    case 771:
      AddItem("pvtsVThmax", 0x9000000B);
      AddSetting("pvtsVTDepth", 1647);
      AddItem("pvtsConditionalDefectLength", 0x80050000);
      AddItem("pvtsIsDefectPresenceVT", 0x9000000A);
      AddSetting("pvtsVTDraw", 1643);
      break;
    default: break;
  }
}

void CRecordRuvelo::AddConclusionParameters() {
  switch (recordType) {
    case 259:
    case 1283:
    case 4355:
    // 771 reads defect presence from its eddy-current item 0x9000000A, while 1539 and 13827 read
    // presence and length from settings.
    case 5379: AddItem("pocDefectPresence", 0x90000001); break;
    case 771: AddItem("pocDefectPresence", 0x9000000A); break;
    case 1539:
    case 13827:
      AddSetting("pocDefectPresence", 1576);
      AddSetting("pocDefectLen", 1501);
      break;
    default: break;
  }
  // Every record type, including one with no case above, ends with the defect number and code.
  AddItem("pocDefectNumber", 0x80010000);
  AddItem("pocDefectCode", 0x800B0000);
}
