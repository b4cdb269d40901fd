// Drives the built Halvine.so from a temporary program folder through the hosts' call
// orders, on record files built from their byte layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/TextCodec.h"
#include "testsupport/ExportedNames.h"
#include "testsupport/HalvineHost.h"
#include "testsupport/PeakMemory.h"
#include "testsupport/WrittenRecord.h"
#include "viewer/forms/FormDescription.h"

using namespace std::string_literals;

namespace {

using Keys = std::vector<std::string>;

// The keys from `first` on, up to (without) `last`; empty when `first` is missing.
Keys Between(const Keys& keys, const std::string& first, const std::string& last) {
  // Finds `first`, then searches for `last` only from there. A missing `first` makes both
  // iterators end, so the result is empty. A missing `last` runs the range to the end of the keys.
  // Example: with keys {a, b, c}, Between(keys, "b", "z") gives {b, c}.
  auto from = std::find(keys.begin(), keys.end(), first);
  auto to = std::find(from, keys.end(), last);
  return Keys(from, to);
}

}  // namespace

// Compares the built library's exported symbol names as a set, so an extra export fails just as a
// missing one does.
TEST(HalvineExports, ExportsTheContractAndTheOwnHostsEntry) {
  std::set<std::string> names;
  // Stops the test when the names cannot be read, so the comparison never runs on an empty set.
  ASSERT_TRUE(ExportedNames(kDist + "/Halvine.so", names));
  EXPECT_EQ(names, kDecoderPluginExports);
}

// Decodes one settings record (512, kind 2) in both call orders and checks that the nine header
// parameters come out alike, position by position.
TEST_F(Halvine, HeaderParametersInBothOrders) {
  const std::string bytes = Record(512, 2);
  // The order of these pairs is the order of the first nine parameters: the loop below indexes
  // d.params by position, so a reordered header fails even when every value is right.
  const std::pair<const char*, const char*> expected[] = {
      {"pRecordNumber", "7"},      {"pControlType", "L79"},  {"pCreationDate", "05.03.19"},
      {"pCreationTime", "09:07"},  {"pDeviceName", "T1091"}, {"pDeviceNumber", "00042"},
      {"pDeviceVersion", "01.02.10.00"}, {"pLastName", "Иванов"}, {"pComment", "Проверка"}};
  // These captions run parallel to `expected`. The two empty entries mean pControlType and
  // pCreationTime carry no caption.
  const char* captions[] = {"L132", "", "L46", "", "L67", "L37", "L80", "L62", "L63"};
  // SCOPED_TRACE tags each failure with the order it came from: true for header-only, false for
  // the viewer's full order.
  for (bool headerOnly : {true, false}) {
    SCOPED_TRACE(headerOnly);
    HalvineDecoded d = headerOnly ? DecodeHeader(host, bytes) : DecodeFull(host, bytes);
    EXPECT_EQ(d.init, 0);
    // Guards the indexing up to 8 and also requires at least one body parameter after the header.
    ASSERT_GT(d.params.size(), 9u);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      EXPECT_EQ(d.params[i].Name(), expected[i].first);
      EXPECT_EQ(d.params[i].Value(), expected[i].second) << expected[i].first;
      EXPECT_EQ(d.params[i].Caption(), captions[i]) << expected[i].first;
    }
    // Header-only answers the header count, the full order every parameter.
    EXPECT_EQ(d.parameters, headerOnly ? 9 : static_cast<int>(d.params.size()));
    // Both orders answer 0. In header-only, DecodeHeader has already checked that the out pointer
    // and length it passed were left as they were.
    EXPECT_EQ(d.serializedResult, 0);
    // Only the full order hands out a serialized record. Header-only leaves it empty.
    EXPECT_EQ(d.serialized.empty(), headerOnly);
  }
}

// Header fields depend on type and kind together. The control type follows the record type, and
// the device name follows the kind.
TEST_F(Halvine, ControlTypeDeviceNameAndVersionByTypeAndKind) {
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    const char* control;
    const char* name;
    const char* version;
  };
  // Control types: L78 for 259, 1027, 256, 1280, 4355 and 5123; L79 for 517; L68 for 13827, 768,
  // 1536 and 1539; L200 for 30211; empty for 8, 13828 and 4. Device names by kind: 1 gives T1092,
  // 2 gives T1091, 3 T1090, 4 T1088, 5 T1089, 7 T1093, 9 T1094; 6 and 8 give T0.
  const Case cases[] = {
      {259, 2, "L78", "T1091", "01.02.10.00"},   {1027, 1, "L78", "T1092", "01.02.10.00"},
      {256, 3, "L78", "T1090", "01.02.10.00"},   {1280, 2, "L78", "T1091", "01.02.10.00"},
      {4355, 2, "L78", "T1091", "01.02.10.00"},  {5123, 2, "L78", "T1091", "01.02.10.00"},
      {517, 2, "L79", "T1091", "01.02.10.00"},   {13827, 2, "L68", "T1091", "01.02.10.00"},
      {30211, 2, "L200", "T1091", "01.02.10.00"}, {768, 2, "L68", "T1091", "01.02.10.00"},
      {1536, 5, "L68", "T1089", "01.02.10.00"},  {1539, 4, "L68", "T1088", "01.02.10.00"},
      {8, 7, "", "T1093", "01.02.10.00"},        {13828, 6, "", "T0", "01.02.10.00"},
      {4, 8, "", "T0", "01.02.10.00"},           {4, 9, "", "T1094", "01.02.10.00"},
      // Kind 0 counts as kind 4, whose version the screen gives.
      {4, 0, "", "T1088", ""},
  };
  // Each case builds and decodes a fresh record in header-only order.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " kind " + std::to_string(c.kind));
    HalvineDecoded d = DecodeHeader(host, Record(c.type, c.kind));
    EXPECT_EQ(d.init, 0);
    EXPECT_EQ(d.Value("pControlType"), c.control);
    EXPECT_EQ(d.Value("pDeviceName"), c.name);
    EXPECT_EQ(d.Value("pDeviceVersion"), c.version);
  }
}

// The host passes type 4355, but the bytes are a 259 of kind 0. The header wins, and kind 0 reads
// as kind 4, so the name is T1088, the kind-4 name in the table above.
TEST_F(Halvine, RecordHeaderOverridesTheHostsTypeAndKind) {
  HalvineDecoded d = DecodeHeader(host, Record(259, 0), 4355);
  EXPECT_EQ(d.Value("pDeviceName"), "T1088");
  // Built as 259 of kind 4: the automatic verdict first, the kind-4 marker last.
  const Keys keys = BodyKeys(d);
  // Guards the front() and back() reads below.
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), "pAutoDefect");
  // Its item's availability test hides it: no caption, no value; the key stays.
  EXPECT_EQ(d.Find("pAutoDefect")->Caption(), "");
  // The last body key is pVersion45, and the last parameter carries the literal caption pEmpty
  // with no value.
  EXPECT_EQ(keys.back(), "pVersion45");
  EXPECT_EQ(d.params.back().Caption(), "pEmpty");
  EXPECT_EQ(d.params.back().Value(), "");
}

// A failed init leaves the plug-in with no record. Every getter then answers its empty form, and
// the picture size still reports one frame.
TEST_F(Halvine, InitWithoutBytesAndGettersWithoutRecord) {
  const unsigned char byte = 0;
  // The pointer is valid in both calls, so only the length decides. Both zero and a negative
  // length are refused with -1.
  for (int len : {0, -5}) EXPECT_EQ(host.InitRecord(&byte, len, 259, 4, 0), -1);
  void* out = nullptr;
  int len = 777;
  EXPECT_EQ(host.GetParameters(&out, &len), -1);
  EXPECT_EQ(len, 777);
  EXPECT_EQ(out, nullptr);
  // The picture size is one frame even with no record loaded.
  EXPECT_EQ(host.GetDefectImageSize(), kFrame);
  EXPECT_EQ(host.GetParametersSize(), 0);
  EXPECT_EQ(host.GetSerializedRecord(&out, &len), 0);
}

// Missing language texts make only that init fail, with -2. Once the texts are written back, the
// same host decodes the same bytes, so the failure is not kept.
TEST_F(Halvine, MissingLanguageTextsFailThatCallAndTheNextRecordTriesAgain) {
  const std::string bytes = Record(259, 2);
  folder.RemoveLanguageTexts();
  EXPECT_EQ(host.InitRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            static_cast<int>(bytes.size()), 259, 2, 0),
            -2);
  // Writes the language files back. DecodeFull then runs init again on the same host.
  folder.WriteLanguage(1);
  HalvineDecoded d = DecodeFull(host, bytes);
  EXPECT_EQ(d.init, 0);
  EXPECT_EQ(d.Value("pControlType"), "L78");
}

// SetYRT answers the unit for the mode it is given. Modes 0, 1 and 2 come back unchanged. Modes
// out of that range (7, -1, 3) all answer 0.
TEST_F(Halvine, YrtUnitByMode) {
  const std::string bytes = Record(259, 2);
  ASSERT_EQ(host.InitRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            static_cast<int>(bytes.size()), 259, 2, 0),
            0);
  // Pairs of {mode, expected unit}.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}, {-1, 0}, {3, 0}};
  for (auto [mode, unit] : cases) EXPECT_EQ(host.SetYRT(mode), unit) << mode;
}

// Both the picture size and the length actually handed out are checked. The size can report a
// frame while the length is 0.
TEST_F(Halvine, PictureLengthsByRecordType) {
  struct Case {
    std::uint16_t type;
    int size;
    int length;
  };
  // 1027 is built as 259 without a frame sequence: its picture is empty. Type 8 has no
  // stored screenshot here, and a second request gets nothing either.
  const Case cases[] = {{1027, kFrame, 0}, {4, kFrame, kFrame}, {259, kFrame, kFrame},
                        {8, kFrame, 0},    {13827, kFrame, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The record is built with kind 2, and the host is told the same type and kind.
    HalvineDecoded d = DecodeFull(host, Record(c.type, 2), c.type, 2, true);
    EXPECT_EQ(d.pictureSize, c.size);
    EXPECT_EQ(d.pictureLength, c.length);
    // For type 8, a second request after DecodeFull gets length 0, so the picture is handed out
    // only once.
    if (c.type == 8) {
      std::vector<std::uint8_t> again;
      int length = -1;
      host.GetDefectImage(8, again, &length);
      EXPECT_EQ(length, 0);
    }
  }
}

// A record whose declared blocks reach past its bytes. Init still succeeds, but the parameter call
// fails and no serialized record is made.
TEST_F(Halvine, BlocksPastTheBytesFailTheParse) {
  RuveloRecordSpec spec = Spec(4, 4, 2);
  ShortReportBody(spec, {RuveloInfo().Text(0xC0070000, "12")});
  std::string bytes = RuveloRecord(spec);
  // Dropping the last three bytes leaves the final block shorter than the record declares.
  bytes.resize(bytes.size() - 3);
  HalvineDecoded d = DecodeFull(host, bytes);
  // Init answers 0 even though the bytes are short. The failure shows only in the parameters call,
  // which answers -1.
  EXPECT_EQ(d.init, 0);
  EXPECT_EQ(d.parameters, -1);
  EXPECT_EQ(d.serializedResult, 0);
  EXPECT_TRUE(d.serialized.empty());
}

// BodyKeys drops the nine header keys and the rest is compared whole, so an extra, missing or
// reordered body key fails.
TEST_F(Halvine, HeaderOnlyBodyKeysByTypeAndKind) {
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    Keys keys;
    const char* objectCaption;  // the item pObjectName is bound to, by its caption
  };
  // The object name and number pair, present or absent together.
  const Keys pairA = {"pObjectName", "pObjectNumber"};
  const Keys variant = {"psusTypicalVariantNumber", "psusShemePEC", "psusFrequency"};
  // Concatenates the parts in the order given. The key order matters to the comparison.
  auto join = [](std::initializer_list<Keys> parts) {
    Keys all;
    for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Kind changes the keys within one type. For 517, kind 1 gives pairA and kind 2 nothing.
  // pVersion45 closes each kind-4 case (1280, 771, 1539, 8). The pObjectName caption differs by
  // case, e.g. T1438 for 517 kind 1 and T1523 for 771 kind 4.
  const Case cases[] = {
      {256, 2, join({variant, {"psusInputAngle"}}), nullptr},
      {1280, 4, join({variant, {"psusInputAngle", "pVersion45"}}), nullptr},
      {512, 2, variant, nullptr},
      {517, 1, pairA, "T1438"},
      {517, 2, {}, nullptr},
      {768, 2, {"psvtTypicalVariantNumber", "psvtTypeVTP"}, nullptr},
      {771, 1, join({pairA, {"psvtTypicalVariantNumber"}}), "T1438"},
      {771, 2, {"psvtTypicalVariantNumber"}, nullptr},
      {771, 4, join({pairA, {"psvtTypicalVariantNumber", "pVersion45"}}), "T1523"},
      {259, 3, join({{"pAutoDefect"}, pairA, {"psusTypicalVariantNumber"}}), "T1438"},
      {259, 2, {"pAutoDefect", "psusTypicalVariantNumber"}, nullptr},
      {259, 5, join({{"pAutoDefect"}, pairA, {"psusTypicalVariantNumber"}}), "T1523"},
      {1283, 7, join({pairA, {"psusTypicalVariantNumber"}}), "T1523"},
      {5379, 6, {"psusTypicalVariantNumber"}, nullptr},
      {1539, 1, pairA, "T1438"},
      {1539, 4, join({pairA, {"pVersion45"}}), "T1523"},
      {1539, 2, {}, nullptr},
      {4, 7, pairA, "T1438"},
      {4, 2, pairA, "T1523"},
      {13828, 2, join({{"pNumberWheel"}, pairA}), "T1523"},
      {13827, 2, join({{"pDefectsLimit"}, pairA, {"pNumberWheel", "pAutoDefect"}}), "T1523"},
      {8, 4, {"pVersion45"}, nullptr},
      {1537, 2, {}, nullptr},
  };
  // Each case decodes a fresh record in header-only order.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " kind " + std::to_string(c.kind));
    HalvineDecoded d = DecodeHeader(host, Record(c.type, c.kind));
    EXPECT_EQ(BodyKeys(d), c.keys);
    // A null caption means that case does not check the caption, because pObjectName is absent or
    // unchecked there.
    if (c.objectCaption) {
      EXPECT_EQ(d.Find("pObjectName")->Caption(), c.objectCaption);
    }
  }
}

// The keys from `first` up to the conclusion key pocDefectPresence. The third Record argument sets
// the scanning type.
TEST_F(Halvine, ProtocolKeysByTypeKindAndScanningType) {
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    std::uint8_t scanning;
    const char* first;
    Keys keys;  // from `first` up to the conclusion
  };
  // The measurement keys that every measured 259 protocol shares, in their order.
  const Keys measured259 = {"pasDefectDepthY", "pasDistanceToDefectProjectionX",
                            "pasDistanceByRayR", "pasThresholdExcessM", "pasN",
                            "pasDetectionRateFactorK", "pasDefectPresence"};
  const Keys defectGroup = {"pasConditionalDefectLength", "pasConditionalDefectHeight",
                            "pasConditionalDefectWidth", "pasDefectOrientation", "pasDefectCode"};
  auto join = [](std::initializer_list<Keys> parts) {
    Keys all;
    for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The scanner keys that close a 1539 protocol before the conclusion.
  const Keys scanner = {"psvkScanerNumber",  "psvkScanerProduct",   "psvkScanerVendor",
                        "psvkScanerZoneCount", "psvkScanerAppointment", "psvkScanerYear",
                        "psvkScanerEncoder", "psvkScanerQualification", "psvkScanerFrequency",
                        "psvkScanerUsil"};
  // Scanning type 3 of 259 keeps only pasScanningType. Kind alone splits 1283 at scanning type 1:
  // kind 4 gives one key, kind 1 the whole list. 1539 has no pasScanningType, so its range starts
  // at pObjectName, and kind 4 lacks pMaterial.
  const Case cases[] = {
      {259, 7, 0, "pasScanningType",
       join({{"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial", "pClock", "pX", "pY"},
             measured259, defectGroup, {"pasEquivAreaDEF", "pasEquivDiameterDEF"}})},
      {259, 2, 0, "pasScanningType",
       join({{"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial"}, measured259})},
      // Kinds 4 and 5 without a variant: no defect group, no equivalent sizes.
      {259, 4, 0, "pasScanningType",
       join({{"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial"}, measured259})},
      {259, 2, 3, "pasScanningType", {"pasScanningType"}},
      {259, 2, 1, "pasScanningType",
       join({{"pasScanningType", "pObjectSP", "pNeck", "pRound", "pCrown", "pWeld", "pObjNumSP",
              "pNumWheel", "pNumMelt", "pPlant", "pYear", "pSide", "pDefectNum", "pDefectCode"},
             measured259})},
      {4355, 3, 0, "pasScanningType",
       join({{"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial", "pClock", "pX", "pY",
              "pbsPECPath"},
             defectGroup, {"pasEquivAreaARD", "pasEquivDiameterARD"}})},
      {1283, 4, 1, "pasScanningType", {"pasScanningType"}},
      {1283, 1, 1, "pasScanningType",
       {"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial", "pClock", "pXmm", "pYmm",
        "pConditionalDefectLength", "pConditionalDefectHeight", "pConditionalDefectWidth",
        "pDefectOrientation", "pDefectCode"}},
      {771, 2, 0, "pasScanningType",
       {"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial", "pvtsVThmax",
        "pvtsVTDepth", "pvtsConditionalDefectLength", "pvtsIsDefectPresenceVT", "pvtsVTDraw"}},
      {1539, 1, 0, "pObjectName",
       join({{"pObjectName", "pObjectNumber", "pMaterial", "pClock", "pX", "pY"}, scanner})},
      {1539, 4, 0, "pObjectName", join({{"pObjectName", "pObjectNumber", "pClock", "pX", "pY"}, scanner})},
  };
  // SCOPED_TRACE names the type, kind and scanning type of a failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " kind " + std::to_string(c.kind) + " scanning " +
                 std::to_string(c.scanning));
    HalvineDecoded d = DecodeFull(host, Record(c.type, c.kind, c.scanning));
    // If pocDefectPresence is missing, the range runs to the end of the keys. If `first` is
    // missing, it is empty, and either way the comparison fails.
    EXPECT_EQ(Between(d.Keys(), c.first, "pocDefectPresence"), c.keys);
  }
}

// Finds the first conclusion key and compares the run of the same length that starts there. For
// 512 the run starts at pocDefectNumber, because that type has no pocDefectPresence.
TEST_F(Halvine, ConclusionKeysAndTheirItems) {
  const std::pair<std::uint16_t, Keys> cases[] = {
      {259, {"pocDefectPresence", "pocDefectNumber", "pocDefectCode"}},
      {771, {"pocDefectPresence", "pocDefectNumber", "pocDefectCode"}},
      {13827, {"pocDefectPresence", "pocDefectLen", "pocDefectNumber", "pocDefectCode"}},
      {512, {"pocDefectNumber", "pocDefectCode"}},
  };
  for (const auto& [type, keys] : cases) {
    SCOPED_TRACE(type);
    HalvineDecoded d = DecodeFull(host, Record(type, 2));
    const Keys all = d.Keys();
    // Finds the first expected key among all the keys.
    auto at = std::find(all.begin(), all.end(), keys.front());
    ASSERT_NE(at, all.end());
    // The run must follow in this order with nothing between.
    EXPECT_EQ(Keys(at, at + static_cast<long>(keys.size())), keys);
    // All four types give the defect number the same caption.
    EXPECT_EQ(d.Find("pocDefectNumber")->Caption(), "T1504");
    // The record's settings evaluate no gates: the A-scan verdict does not apply, the
    // eddy-current one always does.
    if (type == 259 || type == 771) {
      EXPECT_EQ(d.Find("pocDefectPresence")->Caption(), type == 259 ? "" : "T1637");
    }
  }
}

// The full settings of 256 kind 3 in order. No key is named "<end>", so Between runs to the last
// key: these keys must also be the tail of the list.
TEST_F(Halvine, UltrasonicSettingsKeysInOrder) {
  HalvineDecoded d = DecodeFull(host, Record(256, 3));
  Keys expected = {"psusTypicalVariantNumber", "psusObject", "psusMaterial", "psusSpeed",
                   "psusThickness", "psusCurveOn", "psusCurveType", "psusRadius",
                   "psusMaximumDepth", "psusShemePEC", "psusFrequency", "psusSenderChannel",
                   "psusReceiverChannel", "psusAmplitude", "psusPeriodesZondImpulse", "psusType",
                   "psusRadioSignal", "psusActualSynchFreq", "psusPECNumber", "psusInputAngle",
                   "psusDelayTimeInPEC", "psusArrow"};
  // Expands the two gates into 16 keys, from psusVS1Method to psusVS2Threshold23, gate by gate.
  for (const char* gate : {"psusVS1", "psusVS2"})
    for (const char* part : {"Method", "Begin", "End", "Threshold1", "Threshold2", "Threshold3",
                             "Threshold12", "Threshold23"})
      expected.push_back(gate + std::string(part));
  // The keys after the gates, appended in their order.
  for (const char* key :
       {"psusSweepDuration", "psusDelay", "psusRequiredSensitivity", "psusSurfaceCheck",
        "psusAdditionalAmplification", "psusIsAddAmpl", "psusAmplification",
        "psusActualSensitivity", "psusVRChOn", "psusVRChMethod", "psusVRChType", "psusVRChBegin",
        "psusVRChEnd", "psusVRChAmplitude", "psusVRChForm", "psusVRChBefore", "psusVRChAfter",
        "psusARD", "psusEquivAreaARD", "psusEquivDiameterARD", "psusMaximusDistance",
        "psusFadingNp", "psusFadingDb", "psusPEForm", "psusPESizeA", "psusPESizeB",
        "psusArdRefl", "psusArdReflD", "psusIsARUOn", "psusARUBegin", "psusARUEnd", "psusReject",
        "psusImmersOn", "psusMaterialLayer", "psusSpeedInLayer", "psusSearchZoneBegin",
        "psusSearchZoneEnd", "psusChannelUSK", "psusChannelUSKDefectNum"})
    expected.push_back(key);
  // One comparison over 22 + 16 + 39 = 77 keys.
  EXPECT_EQ(Between(d.Keys(), "psusTypicalVariantNumber", "<end>"), expected);
}

// Checks presence and absence only, not order. Find answers nullptr for a key the record does not
// give.
TEST_F(Halvine, SettingsKeysPresentByKindAndType) {
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    Keys present;
    Keys absent;
  };
  // The immersion keys that 256 kind 2 gives and kind 4 does not.
  const Keys immersion = {"psusImmersOn", "psusMaterialLayer", "psusSpeedInLayer",
                          "psusSearchZoneBegin", "psusSearchZoneEnd"};
  // For 256, kind 4 gives the curve keys without immersion, and kind 2 gives immersion without the
  // curve, the sender channel or the type.
  const Case cases[] = {
      {256, 4, {"psusCurveOn", "psusMaximumDepth", "psusChannelUSK", "psusChannelUSKDefectNum"},
       {"psusSenderChannel", "psusType", "psusDetection", "psusImmersOn", "psusSearchZoneEnd"}},
      {256, 2, immersion,
       {"psusCurveOn", "psusSenderChannel", "psusType", "psusRadioSignal", "psusDetection"}},
      {4355, 1, {"psusDetection", "psusCurveOn"}, {"psusType"}},
      {512, 3, {"psusSenderChannel", "psusReceiverChannel", "psusMaxDepth"}, {"psusThickness"}},
      {517, 2, {"psusMeasureType", "psusNomDepth"}, {"psusSenderChannel"}},
      {1280, 1, {"psusCurve", "psusScanerUgol", "psusTimeBegin", "psusDeviceOn"},
       {"psusBRazvScale"}},
      {5379, 2, {"psusDeviceOn"}, {"psusCurveOn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " kind " + std::to_string(c.kind));
    HalvineDecoded d = DecodeFull(host, Record(c.type, c.kind));
    for (const std::string& key : c.present) EXPECT_NE(d.Find(key), nullptr) << key;
    for (const std::string& key : c.absent) EXPECT_EQ(d.Find(key), nullptr) << key;
  }
}

// With the defaults, the eddy settings end at psvtThreshold, with no psvtAngle.
TEST_F(Halvine, EddyScannerAndSpsSettings) {
  {
    HalvineDecoded d = DecodeFull(host, Record(768, 2));
    EXPECT_EQ(d.Value("stDrawing"), "БЕГУЩАЯ РАЗВЕРТКА");
    EXPECT_EQ(d.Keys().back(), "psvtThreshold");
    EXPECT_EQ(d.Find("psvtAngle"), nullptr);
  }
  // The key that follows pocDefectCode in each of these records. firstKeys runs parallel to
  // starts: 1536 kind 1 continues with psusScanerZoneCount, 1536 kind 4 and 13824 kind 2 with
  // psvkTypicalVariantNumber.
  const std::pair<std::uint16_t, std::uint8_t> starts[] = {{1536, 1}, {1536, 4}, {13824, 2}};
  const char* firstKeys[] = {"psusScanerZoneCount", "psvkTypicalVariantNumber",
                             "psvkTypicalVariantNumber"};
  for (std::size_t i = 0; i < std::size(starts); ++i) {
    HalvineDecoded d = DecodeFull(host, Record(starts[i].first, starts[i].second));
    const Keys keys = d.Keys();
    const auto conclusion = std::find(keys.begin(), keys.end(), "pocDefectCode");
    // Requires a key to follow pocDefectCode.
    ASSERT_NE(conclusion + 1, keys.end());
    EXPECT_EQ(*(conclusion + 1), firstKeys[i]);
  }
  // The device-on value: screen text 1388 with bit 0 of the settings flag word clear.
  EXPECT_EQ(DecodeFull(host, Record(1280, 2)).Value("psusDeviceOn"), "T1388");
}

namespace {

// The cells of the first table. at(0) throws std::out_of_range when there is none, so callers
// assert the table count first.
const ParameterQueue& Cells(const HalvineDecoded& d) { return d.record.tables.at(0).cells; }

}  // namespace

// Header fields as the later tests use them: table id 77, 2 rows, 32 columns, the table's name,
// then 1.
TEST_F(Halvine, ShortReportTableOfAFullKind) {
  HalvineDecoded d = DecodeFull(host, ShortReportRecord(4));
  ASSERT_EQ(d.record.tables.size(), 1u);
  const RecordTableHeader& h = d.record.tables[0].header;
  EXPECT_EQ(h, (RecordTableHeader{77, 2, 32, "RecordTableShortReport", 1}));
  const ParameterQueue& cells = Cells(d);
  // The cells run row by row, head row first: (2 rows + 1) × 32 = 96, and row r, column c sits at
  // r × 32 + c.
  ASSERT_EQ(cells.size(), 3u * 32);
  EXPECT_EQ(cells[0].Name(), "pthNumber");
  EXPECT_EQ(cells[0].Caption(), "L132");
  EXPECT_EQ(cells[10].Name(), "pthX");
  EXPECT_EQ(cells[10].Caption(), "X");
  EXPECT_EQ(cells[10].Unit(), "L157");
  EXPECT_EQ(cells[31].Caption(), "Автозаключение");
  // The head row carries names, captions and units, but no values.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(cells[i].Value(), "") << i;
  // Row by row: the number, then the entry's values; a code the entry lacks stays empty.
  struct Cell {
    std::size_t index;
    const char* key;
    const char* value;
  };
  // Row 1 starts at 32 and row 2 at 64. The same column (9, 13, 17) holds a value in one entry and
  // stays empty in the other, following each entry's codes. Numbers are padded to three characters
  // ("  1").
  const Cell expected[] = {
      {32, "pthNumber", "  1"}, {32 + 9, "pthNumMelt", "M1"}, {32 + 13, "pthPlant", ""},
      {32 + 17, "pthWOrdnum", "5"}, {64, "pthNumber", "  2"}, {64 + 9, "pthNumMelt", ""},
      {64 + 13, "pthPlant", "Plant"}, {64 + 17, "pthWOrdnum", ""}, {64 + 2, "pthObjectSP", ""},
  };
  for (const Cell& c : expected) {
    EXPECT_EQ(cells[c.index].Name(), c.key) << c.index;
    EXPECT_EQ(cells[c.index].Value(), c.value) << c.index;
  }
  // Data cells carry captions too, not only the head row.
  EXPECT_EQ(cells[32 + 9].Caption(), "T1518");
  // The entry count comes last, as pRecNumStr.
  EXPECT_EQ(d.Keys().back(), "pRecNumStr");
}

// For kinds 2 and 3, both report types keep only the number column, although the first entry
// carries a code.
TEST_F(Halvine, ReportsOfAnotherKindDeclareOneColumn) {
  const std::pair<std::uint16_t, const char*> reports[] = {{4, "RecordTableShortReport"},
                                                           {13828, "RecordTableSPSReport"}};
  for (std::uint8_t kind : {2, 3})
    for (const auto& [type, name] : reports) {
      SCOPED_TRACE(std::to_string(type) + " kind " + std::to_string(kind));
      RuveloRecordSpec spec = Spec(type, kind, 2);
      // Two entries, the second without codes, so the table has 2 rows: 3 cells of one column.
      ShortReportBody(spec, {RuveloInfo().Text(0xC0070000, "M1"), RuveloInfo()});
      HalvineDecoded d = DecodeFull(host, RuveloRecord(spec));
      ASSERT_EQ(d.record.tables.size(), 1u);
      EXPECT_EQ(d.record.tables[0].header, (RecordTableHeader{77, 2, 1, name, 1}));
      const ParameterQueue& cells = Cells(d);
      ASSERT_EQ(cells.size(), 3u);
      EXPECT_EQ(cells[0].Name(), "pthNumber");
      EXPECT_EQ(cells[0].Caption(), "L132");
      EXPECT_EQ(cells[1].Value(), "  1");
      EXPECT_EQ(cells[2].Value(), "  2");
    }
}

// With scanning type 1 the table keeps only its head row of 32 cells. The entries' fields come out
// as parameters instead: two entries give pObjectSP and pDefectCode twice each.
TEST_F(Halvine, ShortReportOfScanningTypeOneHasHeadsButNoRows) {
  HalvineDecoded d = DecodeFull(host, ShortReportRecord(4, 1));
  ASSERT_EQ(d.record.tables.size(), 1u);
  EXPECT_EQ(d.record.tables[0].header.rows, 0);
  EXPECT_EQ(Cells(d).size(), 32u);
  const Keys keys = d.Keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "pObjectSP"), 2);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "pDefectCode"), 2);

  // Header-only: the first entry's fixed description once.
  HalvineDecoded header = DecodeHeader(host, ShortReportRecord(4, 1));
  const Keys headerKeys = header.Keys();
  // Header-only gives the fixed description once, and no value fills pNumMelt.
  EXPECT_EQ(std::count(headerKeys.begin(), headerKeys.end(), "pObjectSP"), 1);
  EXPECT_EQ(header.Value("pNumMelt"), "");
}

namespace {

// Two bytes, low byte first. For example, U16(1536), which is 0x0600, gives 0x00 then 0x06.
std::string U16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Four bytes, low half first. For example, U32(62) gives 62, 0, 0, 0.
std::string U32(std::uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
// One element: a 2-byte tag, a 4-byte length, then the value, so 6 bytes of overhead. El(1541,
// "\x01") is 7 bytes.
std::string El(std::uint16_t tag, const std::string& value) {
  return U16(tag) + U32(static_cast<std::uint32_t>(value.size())) + value;
}
// One parameter: element 257 around four elements, 769 to 772, for name, caption, unit and value.
// An empty field still costs its 6-byte head.
std::string Param(const std::string& name, const std::string& caption, const std::string& unit,
                  const std::string& value) {
  return El(257, El(769, name) + El(770, caption) + El(771, unit) + El(772, value));
}

}  // namespace

// Checks byte for byte the whole serialized record of a one-entry kind-2 short report: the
// parameter list, then table element 77.
TEST_F(Halvine, ShortReportSerializedRecordIsTheGoldenBytes) {
  RuveloRecordSpec spec = Spec(4, 2, 2);
  ShortReportBody(spec, {RuveloInfo().Text(0xC0070000, "M1")});
  HalvineDecoded d = DecodeFull(host, RuveloRecord(spec));
  // The twelve parameters in the order the decoder gives them. Type 4 of kind 2 leaves
  // pControlType empty.
  const std::string list =
      El(1, Param("pRecordNumber", "L132", "", "7") + Param("pControlType", "", "", "") +
                Param("pCreationDate", "L46", "", "05.03.19") +
                Param("pCreationTime", "", "", "09:07") +
                Param("pDeviceName", "L67", "", "T1091") +
                Param("pDeviceNumber", "L37", "", "00042") +
                Param("pDeviceVersion", "L80", "", "01.02.10.00") +
                Param("pLastName", "L62", "", "Иванов") +
                Param("pComment", "L63", "", "Проверка") +
                Param("pocDefectNumber", "T1504", "", "") +
                Param("pocDefectCode", "T1494", "", "") + Param("pRecNumStr", "T1118", "", "1"));
  // The 62 declared bytes: three 8-byte elements (1537 holding 77, 1538 and 1539 holding 1 each),
  // the name element of 6 + 22 + 1 = 29 bytes, the 7-byte 1541 element, and 2 zero bytes. 24 + 29
  // + 7 + 2 = 62, and the 6-byte head makes 68.
  const std::string header = U16(1536) + U32(62) + El(1537, U16(77)) + El(1538, U16(1)) +
                             El(1539, U16(1)) + El(1540, "RecordTableShortReport"s + '\0') +
                             El(1541, "\x01") + std::string(2, '\0');
  // Asserts the arithmetic above before the bytes are compared.
  ASSERT_EQ(header.size(), 68u);
  // Cells element 95 holds one list of two cells: the head cell without a value, then row 1's
  // number "  1".
  const std::string cells =
      El(95, El(1, Param("pthNumber", "L132", "", "") + Param("pthNumber", "L132", "", "  1")));
  // The serialized record is the parameter list followed by the table element, and the list alone
  // is also what GetParameters handed out.
  EXPECT_EQ(d.serialized, list + El(77, header + cells));
  EXPECT_EQ(d.list, list);
}


namespace {

// A settings record (256) whose variant text and input angle are given.
std::string SettingsRecord(std::uint8_t kind, const std::string& variant, float angle = 0) {
  // Sets only the layout, the variant text and the angle. The variant is copied from the array's
  // start over what the state reset left.
  return WrittenRecord(256, kind, 2, [&](RendererState& s) {
    s.settings.header.layoutVersion = 2;
    std::copy(variant.begin(), variant.end(), s.settings.variantText.begin());
    s.settings.inputAngle = angle;
  });
}

// An SPS protocol of `scans` scans; scan i has configuration number 10 + i, the zone of
// its maximum i + 1 and a trace whose height grows with i.
std::string SpsProtocol(int scans, std::uint8_t kind = 4) {
  // Every scan refers to configuration 10. The zone word cycles 1, 2, 3, 1, ... by i % 3. The scan
  // count is stored as given even when it exceeds the slots filled.
  return WrittenRecord(13827, kind, 2, [&](RendererState& s) {
    s.scanner.header.layoutVersion = 2;
    s.scanner.zoneCount = 3;
    s.scanner.configCount = 1;
    s.scanner.configs[0].number = 10;
    s.scans.scanCount = static_cast<std::uint32_t>(scans);
    // Fills at most kScanSlots entries, so SpsProtocol(60) declares 60 scans with fewer entries
    // written.
    for (int i = 0; i < std::min(scans, kScanSlots); ++i) {
      ScanEntry& e = s.scans.table[static_cast<std::size_t>(i)];
      e.configNumber = 10;
      // Scan i's zone word is i % 3 + 1: scans 0, 1, 2 get zones 1, 2, 3.
      e.zoneWord = static_cast<std::uint32_t>(i % 3 + 1);
      e.recordedLength = kScanWindow;
      // Every sample of scan i is 20 + 60 × (i % 3), so scans 0, 1 and 2 hold flat traces at 20,
      // 80 and 140.
      for (int k = 0; k < kScanWindow; ++k) e.samples[static_cast<std::size_t>(k)] =
          static_cast<std::int16_t>(20 + 60 * (i % 3));
    }
  });
}

}  // namespace

// The device version comes from the first character of the variant text, the kind and the
// language. Under language 1 the byte \xCD gives the value that P gives under language 2, while
// P12 itself passes through raw. An unknown first letter (Q7) passes through, and an empty variant
// stays empty.
TEST_F(Halvine, DeviceVersionFromTheScreenByLanguageKindAndFirstCharacter) {
  struct Case {
    int language;
    std::uint8_t kind;
    std::string variant;  // Windows-1251
    const char* version;
  };
  // Kind moves the number within a letter: P gives 7.12 for kinds 4 and 7 and 7.30 for kind 5, and
  // C gives 6.80 for kind 4 and 6.82 for kind 5.
  const Case cases[] = {
      {2, 4, "P12", "7.12 L72"},        {2, 7, "P12", "7.12 L72"},
      {2, 5, "P12", "7.30 L72"},        {2, 4, "C1", "6.80 L65"},
      {2, 5, "C1", "6.82 L65"},         {2, 4, "U", "3.80 L64"},
      {1, 4, "\xCD" "12", "7.12 L72"},  {1, 4, "P12", "P12"},
      {3, 5, "W", "1.50 L202"},         {2, 4, "Q7", "Q7"},
      {2, 4, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant + " kind " + std::to_string(c.kind) + " language " +
                 std::to_string(c.language));
    // Each case writes its language before decoding, so an earlier case's language does not carry
    // over.
    folder.WriteLanguage(c.language);
    HalvineDecoded d = DecodeFull(host, SettingsRecord(c.kind, c.variant));
    EXPECT_EQ(d.Value("pDeviceVersion"), c.version);
  }
  // The value replaces a longer raw version whole; the variant the row names decides the
  // protocol's object pair (kind 5, variant 255: pair A).
  folder.WriteLanguage(2);
  // Language 2 is written again first, because the last case above left language 2 but earlier
  // ones changed it.
  HalvineDecoded d = DecodeHeader(host, SettingsRecord(5, "Universal version 12345"));
  EXPECT_EQ(d.Value("pDeviceVersion"), "3.80 L64");
}

// Only an input angle of exactly 90 changes the answer. Modes 7 and 0 then answer 1 instead of 0,
// and mode 2 answers 2 at either angle.
TEST_F(Halvine, YrtDepthBecomesPathAtANinetyDegreeBeam) {
  for (float angle : {90.0f, 89.5f}) {
    const std::string bytes = SettingsRecord(4, "P", angle);
    ASSERT_EQ(host.InitRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<int>(bytes.size()), 256, 4, 0),
              0);
    // Each InitRecord replaces the record before it, so every angle is judged on its own record.
    EXPECT_EQ(host.SetYRT(7), angle == 90.0f ? 1 : 0) << angle;
    EXPECT_EQ(host.SetYRT(0), angle == 90.0f ? 1 : 0) << angle;
    EXPECT_EQ(host.SetYRT(2), 2) << angle;
  }
}

// Three scans give pDefectsLimit 3 and the keys pScanNum0 to pScanNum2 with no fourth. Each scan's
// configuration number is 10, and its zone and defect index are i + 1.
TEST_F(Halvine, SpsProtocolScanParametersFramesAndTables) {
  HalvineDecoded d = DecodeFull(host, SpsProtocol(3), 13827, 4, true);
  EXPECT_EQ(d.Value("pDefectsLimit"), "3");
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    // All three scans name configuration 10, as SpsProtocol writes it.
    EXPECT_EQ(d.Value("pScanNum" + n), "10");
    EXPECT_EQ(d.Value("pZonMax" + n), std::to_string(i + 1));
    EXPECT_EQ(d.Value("pDefIndex" + n), std::to_string(i + 1));
    EXPECT_EQ(d.Find("pScanNum" + n)->Caption(), "ССВК");
  }
  EXPECT_EQ(d.Find("pScanNum3"), nullptr);
  ASSERT_EQ(d.pictureSize, 3 * kFrame);
  ASSERT_EQ(d.pictureLength, 3 * kFrame);
  // The three traces differ in height, so the three frames differ.
  auto frame = [&](int i) {
    return std::vector<std::uint8_t>(d.picture.begin() + i * kFrame,
                                     d.picture.begin() + (i + 1) * kFrame);
  };
  EXPECT_NE(frame(0), frame(1));
  EXPECT_NE(frame(1), frame(2));
  ASSERT_EQ(d.record.tables.size(), 2u);
  // Table 74 has 3 rows, one a scan, of 5 columns, so (3 + 1) × 5 = 20 cells.
  EXPECT_EQ(d.record.tables[0].header, (RecordTableHeader{74, 3, 5, "RecordTableProtocolSPS", 1}));
  EXPECT_EQ(d.record.tables[0].cells.size(), 4u * 5);
  // The control zone is named from the zone name table by the scan's number.
  EXPECT_EQ(d.record.tables[0].cells[5 + 3].Name(), "pthMVTPControlZona");
  EXPECT_EQ(d.record.tables[0].cells[5 + 3].Value(), "T1529 10");
  EXPECT_EQ(d.record.tables[1].header.id, 75);
  EXPECT_EQ(d.record.tables[1].header.rows, 1);
  EXPECT_EQ(d.record.tables[1].cells[4].Name(), "pthCalibrZona");
}

// Without scans, the picture size still reports one frame, but nothing is handed out.
TEST_F(Halvine, SpsProtocolWithoutScansAndWithMoreThanFifty) {
  HalvineDecoded none = DecodeFull(host, SpsProtocol(0), 13827, 4, true);
  EXPECT_EQ(none.Value("pDefectsLimit"), "0");
  EXPECT_EQ(none.Find("pScanNum0"), nullptr);
  EXPECT_EQ(none.pictureSize, kFrame);
  EXPECT_EQ(none.pictureLength, 0);
  // Default arguments: record type 0, kind 4, no picture.
  HalvineDecoded many = DecodeFull(host, SpsProtocol(60));
  ASSERT_FALSE(many.record.tables.empty());
  // The header declares the rows the table carries.
  EXPECT_EQ(many.record.tables[0].header.rows, 50);
  // 60 scans declared, but the table carries 50 rows: (50 + 1) × 5 = 255 cells.
  EXPECT_EQ(many.record.tables[0].cells.size(), 51u * 5);
}

// Three zones give a table of 3 rows and 7 columns, and zone 2's cross value shows in the third
// row.
TEST_F(Halvine, ScannerSettingsTableHasARowPerProbeChannel) {
  const std::string bytes = WrittenRecord(1536, 4, 2, [](RendererState& s) {
    s.scanner.header.layoutVersion = 2;
    s.scanner.info.SetZoneCount(3);
    s.scanner.zones[2].cross = 12.5f;
  });
  HalvineDecoded d = DecodeFull(host, bytes);
  ASSERT_EQ(d.record.tables.size(), 1u);
  EXPECT_EQ(d.record.tables[0].header, (RecordTableHeader{76, 3, 7, "RecordTableSettingsSVK", 1}));
  const ParameterQueue& cells = d.record.tables[0].cells;
  // Head row plus three rows: 4 × 7 = 28 cells.
  ASSERT_EQ(cells.size(), 4u * 7);
  EXPECT_EQ(cells[7].Value(), "  1");
  EXPECT_EQ(cells[7 + 1].Value(), "T1580");
  EXPECT_EQ(cells[14].Value(), "  2");
  // Row 3 starts at 3 × 7 = 21, and its column 5 shows zone 2's 12.5 as " 12.5".
  EXPECT_EQ(cells[21 + 5].Value(), " 12.5");
}

namespace {

// A UZT report of `count` measurements of 3 + i/10 mm, with the limits given.
std::string UztReport(int count, float lower, float upper) {
  // Measurement i is 3.0 + i / 10 mm, all on one date, so 12 measurements run from 3.0 to 4.1.
  return WrittenRecord(517, 1, 2, [&](RendererState& s) {
    s.thickness.protocolHeader.layoutVersion = 2;
    s.thickness.lowerLimit = lower;
    s.thickness.upperLimit = upper;
    s.thickness.count = static_cast<std::uint32_t>(count);
    for (int i = 0; i < count; ++i) {
      Measurement& m = s.thickness.table[static_cast<std::size_t>(i)];
      // The float division keeps the tenths: i = 11 gives 4.1.
      m.thickness = 3.0f + static_cast<float>(i) / 10.0f;
      m.day = 5;
      m.month = 3;
      m.year = 2019;
    }
  });
}

}  // namespace

// For 512 and 517, the device version comes from the settings' variant text, by the same rules as
// the settings records.
TEST_F(Halvine, ThicknessRecordsOfScreenKindsTakeTheirVersionFromTheSettings) {
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    const char* variant;
    const char* version;
    bool objectPair;  // variant 255 of kind 5 or 7 adds pObjectSP and pObjNumSP
  };
  // The U variant of kind 5 adds the object pair, while C1 of kind 7 and Q7 of kind 4 do not.
  const Case cases[] = {{512, 4, "P12", "7.12 L72", false}, {517, 5, "U", "3.80 L64", true},
                        {517, 7, "C1", "6.82 L65", false}, {517, 4, "Q7", "Q7", false}};
  folder.WriteLanguage(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " kind " + std::to_string(c.kind));
    const std::string bytes = WrittenRecord(c.type, c.kind, 2, [&](RendererState& s) {
      s.thickness.header.layoutVersion = 2;
      s.thickness.protocolHeader.layoutVersion = 2;
      // Copies the variant without a terminator over the array that the state reset left.
      std::copy_n(c.variant, std::strlen(c.variant), s.settings.variantText.begin());
    });
    HalvineDecoded d = DecodeFull(host, bytes);
    EXPECT_EQ(d.Value("pDeviceVersion"), c.version);
    if (c.type == 517) {
      EXPECT_EQ(d.Find("pObjectSP") != nullptr, c.objectPair);
      EXPECT_EQ(d.Find("pPositionPEP") != nullptr, c.objectPair);
    }
  }
}

// Twelve measurements give table 78 of 12 rows and 9 columns. Each row's number is filled, and
// column 6 carries caption L168 and unit L157.
TEST_F(Halvine, UztReportTableAndDepthVerdict) {
  HalvineDecoded d = DecodeFull(host, UztReport(12, 2.5f, 10.0f));
  ASSERT_EQ(d.record.tables.size(), 1u);
  EXPECT_EQ(d.record.tables[0].header, (RecordTableHeader{78, 12, 9, "RecordTableUZT", 1}));
  const ParameterQueue& cells = d.record.tables[0].cells;
  // (12 + 1) × 9 = 117 cells, and row r starts at 9r.
  ASSERT_EQ(cells.size(), 13u * 9);
  for (int row = 1; row <= 12; ++row) {
    const CParameter& number = cells[static_cast<std::size_t>(9 * row)];
    EXPECT_EQ(number.Name(), "pthNumber");
    EXPECT_FALSE(number.Value().empty()) << row;
    EXPECT_EQ(cells[static_cast<std::size_t>(9 * row + 6)].Caption(), "L168");
    EXPECT_EQ(cells[static_cast<std::size_t>(9 * row + 6)].Unit(), "L157");
  }
  // Row 1, column 1 is the date, written day-month-year.
  EXPECT_EQ(cells[9 + 1].Value(), "05-03-2019");
  const Keys keys = d.Keys();
  // Between stops before pDepthSqrt, so this checks the seven keys that precede it.
  EXPECT_EQ(Between(keys, "pDepNom", "pDepthSqrt"),
            (Keys{"pDepNom", "pDepMin", "pDepMax", "pDepNumStr", "pDepthMin", "pDepthMax",
                  "pDepthAv"}));
  // The verdict: within the limits, one depth outside them, no limits.
  struct Case {
    float lower, upper;
    int count;
    const char* valid;
  };
  // The count and the statistics of 3.0 ... 4.1 mm.
  const std::tuple<const char*, const char*, const char*> shown[] = {
      {"pDepNumStr", "T20", "12"},    {"pDepthMin", "T1372", "3.00"}, {"pDepthMax", "T1371", "4.10"},
      {"pDepthAv", "T1370", "3.55"},  {"pDepthSqrt", "T1373", "0.36"}};
  // Min 3.00, max 4.10, mean (3.0 + 4.1) / 2 = 3.55. The squared deviations from 3.55 sum to 1.43,
  // and 1.43 / 11 gives 0.36 as a square root, where dividing by 12 would give 0.35.
  for (const auto& [key, caption, value] : shown) {
    ASSERT_NE(d.Find(key), nullptr) << key;
    EXPECT_EQ(d.Find(key)->Caption(), caption) << key;
    EXPECT_EQ(d.Value(key), value) << key;
  }
  // With limits 2.5 to 10 every depth is within, giving T1374. With 2.5 to 3.5 the six depths from
  // 3.6 to 4.1 exceed the upper limit, giving T1375. With both limits 0 the verdict is empty.
  const Case cases[] = {{2.5f, 10.0f, 12, "T1374"}, {2.5f, 3.5f, 12, "T1375"}, {0, 0, 12, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeFull(host, UztReport(c.count, c.lower, c.upper)).Value("pDepthValid"), c.valid)
        << c.lower << " " << c.upper;
  }
}

// Display mode (view) and method decide the keys after psvtThreshold, and the mode alone decides
// stDrawing.
TEST_F(Halvine, EddyCurrentSettingsByDisplayModeAndMethod) {
  struct Case {
    std::uint8_t kind;
    std::uint32_t view, method;
    const char* drawing;
    Keys tail;  // the keys after psvtThreshold
  };
  const Keys plane = {"psvtAngle", "psvtZoneASDLow", "psvtZoneASDHigh", "psvtZoneASDWidth",
                      "psvtTypeASD", "psvtTrail", "psvtVThmax"};
  // psvtAngle followed by the plane keys, which start with psvtAngle themselves, so the key
  // appears twice.
  Keys twice = {"psvtAngle"};
  twice.insert(twice.end(), plane.begin(), plane.end());
  // View 0 with method 0 adds nothing, method 2 adds psvtAngle, and view 1 adds the plane keys.
  const Case cases[] = {
      {2, 0, 0, "БЕГУЩАЯ РАЗВЕРТКА", {}},
      {1, 0, 2, "БЕГУЩАЯ РАЗВЕРТКА", {"psvtAngle"}},
      {2, 1, 0, "КОМПЛЕКСНАЯ ПЛОСКОСТЬ", plane},
      {1, 1, 2, "КОМПЛЕКСНАЯ ПЛОСКОСТЬ", twice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.view) + " method " + std::to_string(c.method));
    const std::string bytes = WrittenRecord(768, c.kind, 2, [&](RendererState& s) {
      s.eddy.header.layoutVersion = 2;
      s.eddy.view = c.view;
      s.eddy.method = c.method;
    });
    HalvineDecoded d = DecodeFull(host, bytes);
    EXPECT_EQ(d.Value("stDrawing"), c.drawing);
    const Keys keys = d.Keys();
    auto threshold = std::find(keys.begin(), keys.end(), "psvtThreshold");
    ASSERT_NE(threshold, keys.end());
    // The whole tail after psvtThreshold must match, in order.
    EXPECT_EQ(Keys(threshold + 1, keys.end()), c.tail);
    EXPECT_EQ(d.Find("psvtDrawing")->Caption(), "T1643");
  }
}

// Every pixel of the stored screenshot is 0x00123456. The picture is one frame, and a second
// request gets nothing.
TEST_F(Halvine, VideoFrameScreenshotIsHandedOutOnce) {
  const std::string bytes = WrittenRecord(8, 7, 2, [](RendererState& s) {
    s.video.format = kVideoFrameFormat;
    s.video.screenshot.assign(kVideoPixels, 0x00123456u);
  });
  HalvineDecoded d = DecodeFull(host, bytes, 8, 7, true);
  // The checked bytes fit four bytes a pixel, lowest first: 0x56 at offset 0, and 0x12 at offset 2
  // of the last pixel.
  ASSERT_EQ(d.pictureLength, kFrame);
  EXPECT_EQ(d.picture[0], 0x56);
  EXPECT_EQ(d.picture[kFrame - 2], 0x12);
  std::vector<std::uint8_t> again;
  int length = -1;
  host.GetDefectImage(8, again, &length);
  EXPECT_EQ(length, 0);
}

// Every form name chosen for a type, kind and view must exist as a file under xml. Names starting
// with "Undefined" mean no form of the record's own and are skipped.
TEST(HalvineForms, EveryDecodedRecordTypeOpensInAFormOfItsOwn) {
  const std::uint16_t types[] = {4,    256,  257,  259,  512,  513,   517,   768,   769,  771,
                                 1024, 1027, 1280, 1281, 1283, 1536,  1537,  1539,  4355, 5123,
                                 5379, 8,    13824, 13825, 13827, 13828, 30211};
  for (std::uint16_t type : types)
    for (std::uint8_t kind : {1, 3, 4, 5, 7})
      for (const char* view : {"ORIGIN", "STANDART"}) {
        const std::string name = record_form_name(type, kind, view);
        // rfind from position 0 only matches at the start, so this is a prefix test.
        if (name.rfind("Undefined", 0) == 0) continue;
        EXPECT_TRUE(std::filesystem::exists(kDist + "/xml/" + name + ".xml")) << name;
      }
}

// Screen text 1504 is 300 bytes, but the caption holds 259 characters. The text is cut to 259
// bytes before conversion, so no two-byte character is split.
TEST_F(Halvine, ScreenTextsLongerThanTheirBufferAreCutBeforeConversion) {
  folder.WriteScreenTexts({{1504, std::string(300, '\xDF')}});
  HalvineDecoded d = DecodeFull(host, Record(259, 2));
  std::string expected;
  for (int i = 0; i < 259; ++i) expected += "Я";
  // The caption of pocDefectNumber is screen text 1504, as T1504 in the other tests shows.
  EXPECT_EQ(d.Find("pocDefectNumber")->Caption(), expected);
}

// Zone parameters are formatted with a point as the decimal separator. A gain of 30 shows as 1.50.
TEST_F(Halvine, ScannerProtocolZoneParametersInTheCLocale) {
  const std::string bytes = WrittenRecord(1539, 1, 2, [](RendererState& s) {
    s.scanner.header.layoutVersion = 2;
    s.scanner.gain = 30;
  });
  HalvineDecoded d = DecodeFull(host, bytes);
  // The value joins the screen's label text and the number in one string.
  EXPECT_EQ(d.Value("psvkKoefUsil"), "Превышение над колиб.усил.  1.50");
  EXPECT_EQ(d.Value("psvkNumberActivZona"), "Номер зоны  1");
  EXPECT_EQ(d.Value("psvkNameActivVTP"), "ВТП  ");
}

// Two entries, each with one code, give table 77 of 2 rows and 12 columns. Column 1 is the wheel
// number and column 2 pthUSKName.
TEST_F(Halvine, SpsReportDeclaresTwelveColumns) {
  const std::string bytes = WrittenRecord(13828, 4, 2, [](RendererState& s) {
    s.shortReport.header.layoutVersion = 2;
    s.shortReport.entryCount = 2;
    for (int i = 0; i < 2; ++i) {
      RecordInfo& e = s.shortReport.entries[static_cast<std::size_t>(i)];
      e.codes[0] = 0xC0190000;
      e.codeCount = 1;
      e.wheelNumber = {'W', static_cast<std::uint8_t>('1' + i)};
    }
  });
  HalvineDecoded d = DecodeFull(host, bytes);
  ASSERT_EQ(d.record.tables.size(), 1u);
  EXPECT_EQ(d.record.tables[0].header, (RecordTableHeader{77, 2, 12, "RecordTableSPSReport", 1}));
  const ParameterQueue& cells = d.record.tables[0].cells;
  // (2 + 1) × 12 = 36 cells, and row 1 starts at 12, row 2 at 24.
  ASSERT_EQ(cells.size(), 3u * 12);
  EXPECT_EQ(cells[12 + 1].Name(), "pthNumWheel");
  EXPECT_EQ(cells[12 + 1].Value(), "W1");
  EXPECT_EQ(cells[24 + 1].Value(), "W2");
  EXPECT_EQ(cells[12 + 2].Name(), "pthUSKName");
}

// The first entry's name decides the version by the same rules as the settings' variant text, and
// pRecNumStr gives the entry count.
TEST_F(Halvine, ReportsShowTheirEntryCountAndTheFirstEntrysVersion) {
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    std::string name;  // the first entry's name, Windows-1251
    std::uint32_t entries;
    const char* version;
  };
  // W with kind 5 gives 1.50 L202 under language 2 here, as under language 3 in the settings test.
  // An empty name gives an empty version.
  const Case cases[] = {
      {4, 4, "P12", 2, "7.12 L72"}, {13828, 7, "C1", 1, "6.82 L65"}, {4, 5, "W", 3, "1.50 L202"},
      {4, 4, "Q7", 1, "Q7"},        {13828, 4, "", 2, ""},
      // Kind 2 keeps the prefix form.
      {4, 2, "P12", 1, "01.02.10.00"},
  };
  folder.WriteLanguage(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " kind " + std::to_string(c.kind) + " " + c.name);
    const std::string bytes = WrittenRecord(c.type, c.kind, 2, [&](RendererState& s) {
      s.shortReport.header.layoutVersion = 2;
      s.shortReport.entryCount = c.entries;
      std::copy(c.name.begin(), c.name.end(), s.shortReport.entries[0].name.begin());
    });
    HalvineDecoded d = DecodeFull(host, bytes);
    EXPECT_EQ(d.Value("pDeviceVersion"), c.version);
    ASSERT_NE(d.Find("pRecNumStr"), nullptr);
    EXPECT_EQ(d.Find("pRecNumStr")->Caption(), "E1118");  // the second text set
    // The value is the declared entry count, as text.
    EXPECT_EQ(d.Value("pRecNumStr"), std::to_string(c.entries));
  }
}

// WheelRecord's defaults are channels {1, 2, 3} with zones {0, 2, 1}. Header keys gain the suffix
// 0 and lose their plain form.
TEST_F(Halvine, WheelSetProtocolPassesDefectViewsAndFrames) {
  HalvineDecoded d = DecodeFull(host, WheelRecord(5123), 5123, 4, true);
  // Suffix 0: pRecordNumber0 holds what pRecordNumber holds elsewhere.
  EXPECT_EQ(d.Value("pRecordNumber0"), "7");
  EXPECT_EQ(d.Find("pRecordNumber"), nullptr);
  for (const char* key : {"pocDefectNumber0", "pocDefectNumber4", "psusSpeed2"})
    EXPECT_NE(d.Find(key), nullptr) << key;
  // The channel count. The five defect limits that follow cover the three channels' zones, 0, 2
  // and 1, then 0 for the two unused slots.
  EXPECT_EQ(d.Value("pChannelsLimit"), "3");
  const std::pair<const char*, const char*> limits[] = {
      {"pDefectsLimit0", "0"}, {"pDefectsLimit1", "2"}, {"pDefectsLimit2", "1"},
      {"pDefectsLimit3", "0"}, {"pDefectsLimit4", "0"}};
  for (auto [key, value] : limits) EXPECT_EQ(d.Value(key), value) << key;
  // Defect views of the passes whose scanners have zones.
  for (const char* key : {"pFi10", "pL11", "pFi20", "pasDefectDepthY10", "pasN11", "pasDefectPresence20"})
    EXPECT_NE(d.Find(key), nullptr) << key;
  // The view keys are prefix + pass + zone: pass 1 has zones 0 and 1 (pFi10, pL11) and pass 2 zone
  // 0 (pFi20). Pass 0 has none, and pFi12 and pFi21 lie past their pass's zones.
  for (const char* key : {"pFi00", "pFi12", "pFi21"}) EXPECT_EQ(d.Find(key), nullptr) << key;
  EXPECT_EQ(d.Find("pasDefectDepthY10")->Caption(), "T1482");
  // The overview and one frame per defect zone.
  EXPECT_EQ(d.pictureSize, 4 * kFrame);
  // One overview frame plus 0 + 2 + 1 zone frames gives 4 frames.
  EXPECT_EQ(d.pictureLength, 4 * kFrame);
}

// 3 channels × 12 zones are 36 zone frames, plus the overview makes 37: 37 × 1,228,800 =
// 45,465,600 bytes. The peak extra memory must stay under 1.5 times that.
TEST_F(Halvine, WheelSetFramesAreHeldOnceWhileDecodedAndHandedOut) {
  // 36 defect zones: with the overview 37 frames of 1,228,800 bytes. The viewer's whole
  // cycle holds the frames once, in the host's buffer, beside a small working set.
  const std::string record = WheelRecord(5123, {1, 2, 3}, {12, 12, 12});
  // long long keeps the products of frames and byte counts exact.
  const long long frames = 37LL * kFrame;
  HalvineDecoded d;
  const long long peak = PeakExtraBytes([&] {
    d = DecodeFull(host, record, 5123, 4, true);
    // Free runs inside the measured span, so the peak covers the viewer's whole cycle up to the
    // release.
    host.Free();
  });
  ASSERT_EQ(d.pictureLength, frames);
  // A second full set of frames alongside the first would exceed 1.5 × frames, so the peak shows
  // the frames held once.
  EXPECT_LT(peak, frames * 3 / 2) << peak / kFrame << " frames' bytes";
  // Every frame was drawn into the (zero-filled) buffer.
  for (int n = 0; n < 37; ++n) {
    // View of frame n. Each must contain a byte other than zero.
    const std::string_view frame(reinterpret_cast<const char*>(d.picture.data()) + n * kFrame,
                                 kFrame);
    EXPECT_NE(frame.find_first_not_of('\0'), std::string_view::npos) << n;
  }
}

// The record is padded with zero bytes to 16 MiB. The peak extra memory must stay under a quarter
// of that in both orders.
TEST_F(Halvine, ALargeRecordIsReadWhereTheHostHoldsIt) {
  // A protocol padded far beyond its blocks: the plug-in and its renderer make no copy of
  // it, in either mode.
  std::string record = Record(259, 1);
  // 16 << 20 is 16,777,216 bytes, and the limit below is 4,194,304.
  const std::size_t size = std::size_t{16} << 20;
  record.resize(size, '\0');
  for (const bool header : {true, false}) {
    // Loads the plug-in again for each mode, so each order is measured on its own.
    ASSERT_EQ(host.Load(folder.Plugin()), 0);
    HalvineDecoded d;
    const long long peak = PeakExtraBytes([&] {
      d = header ? DecodeHeader(host, record) : DecodeFull(host, record, 259, 1, true);
      host.Free();
    });
    EXPECT_EQ(d.init, 0) << header;
    // A copy of the padded record would alone exceed this limit.
    EXPECT_LT(peak, static_cast<long long>(size / 4)) << header;
  }
}

// Three channels with no zones: no zone views, and a picture of just the overview frame.
TEST_F(Halvine, WheelSetProtocolWithoutDefectZonesStillHasItsOverview) {
  HalvineDecoded d = DecodeFull(host, WheelRecord(5123, {1, 2, 3}, {0, 0, 0}), 5123, 4, true);
  EXPECT_EQ(d.Value("pDefectsLimit1"), "0");
  EXPECT_EQ(d.Find("pFi10"), nullptr);
  EXPECT_EQ(d.pictureSize, kFrame);
  ASSERT_EQ(d.pictureLength, kFrame);
  // An all-zero frame would count kFrame zero bytes, so any other count means the overview was
  // drawn.
  EXPECT_NE(std::count(d.picture.begin(), d.picture.end(), 0), kFrame);  // drawn, not blank
}

// Type 1024 has suffixed header keys like 5123, but carries no zone stores, so it has no zone
// views and reports one frame.
TEST_F(Halvine, MultiChannelSettingsHaveNoFrames) {
  HalvineDecoded d = DecodeFull(host, WheelRecord(1024), 1024, 4, true);
  EXPECT_EQ(d.Value("pControlType0"), "L78");
  // The settings carry no zone stores: no defect zones, no views.
  EXPECT_EQ(d.Value("pDefectsLimit1"), "0");
  EXPECT_EQ(d.Find("pFi10"), nullptr);
  // Only the size is checked here, the size reported for a record without frames.
  EXPECT_EQ(d.pictureSize, kFrame);
  // Each channel's settings name their channel.
  const std::pair<const char*, const char*> channels[] = {
      {"psusChannelUSK0", "K1"}, {"psusChannelUSK1", "K2"}, {"psusChannelUSK2", "K3"}};
  // Each channel's settings carry the channel name that WheelRecordOf wrote: K1, K2, K3.
  for (auto [key, name] : channels) {
    ASSERT_NE(d.Find(key), nullptr) << key;
    EXPECT_EQ(d.Find(key)->Caption(), "T1592") << key;
    EXPECT_EQ(d.Value(key), name) << key;
  }
  // Header-only: no passes, the keys stay as they are.
  HalvineDecoded header = DecodeHeader(host, WheelRecord(5123));
  // In header-only the header keys keep their plain, unsuffixed names.
  EXPECT_EQ(header.Value("pRecordNumber"), "7");
  EXPECT_EQ(header.Value("pControlType"), "L78");
  // ... and no frames are drawn.
  std::vector<std::uint8_t> picture;
  int length = -1;
  // After a header-only decode, no picture is handed out.
  host.GetDefectImage(5123, picture, &length);
  EXPECT_EQ(length, 0);
}

// Channel number 9 replaces the middle channel, which had two zones.
TEST_F(Halvine, AChannelOfNoScannerGetsNoDefectViews) {
  // Channel number 9 names no scanner: its pass has no zones, so no views and no frames.
  HalvineDecoded d = DecodeFull(host, WheelRecord(5123, {1, 9, 3}), 5123, 4, true);
  // The pass of channel 9 reports no zones, so it gets no views.
  EXPECT_EQ(d.Value("pDefectsLimit1"), "0");
  EXPECT_EQ(d.Find("pFi10"), nullptr);
  EXPECT_NE(d.Find("pFi20"), nullptr);
  // One overview frame plus the third channel's one zone gives 2 frames.
  EXPECT_EQ(d.pictureLength, 2 * kFrame);
}

namespace {

// An A-scan (259) or B-scan (4355) protocol whose version text begins with the variant's
// letter (Windows-1251) and whose description list holds the codes given.
std::string ProtocolFile(std::uint16_t type, std::uint8_t kind, std::uint8_t scanning,
                           const std::string& variant,
                           const std::vector<std::uint32_t>& codes = {}) {
  // The layout version equals the scanning type. The variant sets the first characters of the
  // version text, and the codes are appended to the description list in order.
  return WrittenRecord(type, kind, scanning, [&](RendererState& s) {
    s.protocolRecord.header.layoutVersion = scanning;
    s.protocolRecord.header.recordType = type;
    std::copy(variant.begin(), variant.end(), s.settings.variantText.begin());
    // Each code is stored at the next free slot, so the list keeps the order given.
    for (std::uint32_t code : codes) s.info.codes[s.info.codeCount++] = code;
  });
}

}  // namespace

// The device variant and the description list change the protocol keys between pasScanningType and
// the conclusion.
TEST_F(Halvine, ProtocolKeysByDeviceVariant) {
  const Keys measured = {"pasDefectDepthY", "pasDistanceToDefectProjectionX", "pasDistanceByRayR",
                         "pasThresholdExcessM", "pasN", "pasDetectionRateFactorK",
                         "pasDefectPresence"};
  auto join = [](std::initializer_list<Keys> parts) {
    Keys all;
    for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    std::uint8_t scanning;
    std::string variant;
    std::vector<std::uint32_t> codes;
    Keys keys;  // from pasScanningType up to the conclusion
  };
  // The last case lists two codes: after pMaterial they add pCrown and pNumMelt, in the list's
  // order.
  const Case cases[] = {
      // Variant 8: the defect group without the orientation, no equivalent sizes.
      {259, 5, 0, "\xD8", {},
       join({{"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial"}, measured,
             {"pasConditionalDefectLength", "pasConditionalDefectHeight",
              "pasConditionalDefectWidth", "pasDefectCode"}})},
      // Variant 6 of a B-scan: the equivalent sizes only.
      {4355, 4, 0, "\xCF", {},
       {"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial", "pbsPECPath",
        "pasEquivAreaARD", "pasEquivDiameterARD"}},
      // Variant 255 of kind 7: the second object pair and the position twice.
      {259, 7, 0, "\xD3", {},
       join({{"pasScanningType", "pObjectName", "pObjectNumber", "pObjectSP", "pObjNumSP",
              "pMaterial", "pClock", "pX", "pY", "pClock", "pX", "pY"},
             measured,
             {"pasConditionalDefectLength", "pasConditionalDefectHeight",
              "pasConditionalDefectWidth", "pasDefectOrientation", "pasDefectCode",
              "pasEquivAreaDEF", "pasEquivDiameterDEF"}})},
      // The description list in the instrument's order.
      {259, 2, 2, "", {0xC0180000, 0xC0070000},
       join({{"pasScanningType", "pObjectName", "pObjectNumber", "pMaterial", "pCrown", "pNumMelt"},
             measured})},
  };
  // SCOPED_TRACE names the type and kind of a failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " kind " + std::to_string(c.kind));
    HalvineDecoded d = DecodeFull(host, ProtocolFile(c.type, c.kind, c.scanning, c.variant, c.codes));
    EXPECT_EQ(Between(d.Keys(), "pasScanningType", "pocDefectPresence"), c.keys);
  }
  // A list of that first code alone gives pCrown, captioned T1485.
  HalvineDecoded listed = DecodeFull(host, ProtocolFile(259, 2, 2, "", {0xC0180000}));
  EXPECT_EQ(listed.Find("pCrown")->Caption(), "T1485");
  HalvineDecoded pep = DecodeFull(host, ProtocolFile(259, 7, 0, "\xD3"));
  EXPECT_EQ(pep.Value("pPositionPEP"), "L71");
  // pPositionPEP is the first body key, right after the nine header keys.
  EXPECT_EQ(pep.Keys()[9], "pPositionPEP");
  // The equivalent reflector of the measured echo: an echo below the screen, so "<".
  HalvineDecoded ard = DecodeFull(host, ProtocolFile(4355, 4, 0, "\xCF"));
  // Both records show the equivalent area and diameter as "<0", with captions T1325 for area and
  // T1317 for diameter.
  const std::tuple<const HalvineDecoded*, const char*, const char*> equivalent[] = {
      {&pep, "pasEquivAreaDEF", "T1325"},     {&pep, "pasEquivDiameterDEF", "T1317"},
      {&ard, "pasEquivAreaARD", "T1325"},     {&ard, "pasEquivDiameterARD", "T1317"}};
  for (const auto& [decoded, key, caption] : equivalent) {
    ASSERT_NE(decoded->Find(key), nullptr) << key;
    EXPECT_EQ(decoded->Find(key)->Caption(), caption) << key;
    EXPECT_EQ(decoded->Value(key), "<0") << key;
  }
}

// The settings word e15 switches the device-on text and whether psusBRazvScale closes the keys.
TEST_F(Halvine, TofdSettingsInCoordinateMode) {
  for (std::uint32_t options : {0u, 1u}) {
    SCOPED_TRACE(options);
    const std::string bytes = WrittenRecord(1280, 2, 2, [&](RendererState& s) {
      s.settings.header.layoutVersion = 2;
      s.settings.e15 = options;
    });
    HalvineDecoded d = DecodeFull(host, bytes);
    EXPECT_EQ(d.Value("psusDeviceOn"), options ? "T1389" : "T1388");
    // psusBRazvScale is the last key only when e15 is 1.
    EXPECT_EQ(d.Keys().back() == "psusBRazvScale", options == 1);
  }
}
