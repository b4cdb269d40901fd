/*
 * Turns item codes into screen rows and their texts. Each row pairs a caption text number with a
 * ValueItem whose function returns the bytes of a renderer-state field at the moment it is called,
 * so a row shows whatever the state holds when it is drawn. scr_find_item finds a code's row,
 * fills any derived position fields, and marks in the shared descriptor whether the record carries
 * the item. scr_item_caption, scr_item_value and scr_item_unit then give its texts, with
 * scr_format_value turning the bytes into text by value kind and format. Most texts are cut to
 * kItemTextLimit.
 */
#include "decoders/ruvelo/screen/ScreenItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/EddyCurrent.h"
#include "decoders/ruvelo/screen/ItemTests.h"
#include "decoders/ruvelo/screen/Thickness.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsItems.h"
#include "platform/NumberFormat.h"
#include "platform/TextCodec.h"

namespace {

// Views the object's own bytes, so the span lasts only as long as the field; the rows use it on
// fields of the renderer state.
template <typename T>
std::span<const std::uint8_t> ConstBytes(const T& value) {
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

std::string_view FieldText(std::span<const std::uint8_t> field) {
  return platform::FixedText(field.data(), field.size());
}

std::string Cut(std::string text) {
  if (text.size() > kItemTextLimit) text.resize(kItemTextLimit);
  return text;
}

// A span shorter than T reads as a zero T instead of reading past its end.
template <typename T>
T Load(std::span<const std::uint8_t> value) {
  T v{};
  if (value.size() >= sizeof v) std::memcpy(&v, value.data(), sizeof v);
  return v;
}

// A float truncated to a whole number; values no int holds saturate, NaN gives 0.
int Truncated(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(value);
}

// Precision depends on size: 1234.7 gives "1234", 3.14159 gives "3.14" and 42.26 gives " 42.3".
std::string Magnitude(float value) {
  const float a = std::fabs(value);
  if (a > 999.95f) return platform::FormatC("%d", Truncated(value));
  if (a < 10.0f) return platform::FormatC("%3.2f", static_cast<double>(value));
  return platform::FormatC("%5.1f", static_cast<double>(value));
}

// "%" + width text + conversion; a width text that is not a plain width counts as none.
std::string WithWidth(const char* width, char conversion, long long value, double real,
                      bool isReal) {
  // Width "4.1" with 'f' gives "%4.1f". With 'd' and "03" it gives "%03lld", since integers always
  // go through long long. "4x", or eight or more characters, gives no width.
  std::string format = "%";
  if (width && std::strlen(width) < 8 &&
      std::strspn(width, "0123456789.-+ ") == std::strlen(width))
    format += width;
  if (isReal) return platform::FormatC(format.append(1, conversion).c_str(), real);
  format += "ll";
  format += conversion;
  return platform::FormatC(format.c_str(), value);
}

// Null until scr_set_curved_depth installs a function; without one, scr_format_yrt uses the cosine
// instead.
CurvedDepth& CurvedDepthHook() {
  static CurvedDepth depth = nullptr;
  return depth;
}

// ---------------------------------------------------------------- the rows

#define INFO(member) [] { return ConstBytes(Screen().info.member); }
// Each macro makes a captureless lambda that fetches the field from Screen() when called.
// INFO_WORD reads one of info.words, and SLOT_TEXT reads the text after a slot's kSlotTextOffset.
#define INFO_WORD(index) [] { return ConstBytes(Screen().info.words[index]); }
#define ECHO(member) [] { return ConstBytes(Screen().echo.member); }
#define EDDY(member) [] { return ConstBytes(Screen().eddy.member); }
#define SLOT_TEXT(member)                                                          \
  []() -> std::string_view {                                                       \
    return FieldText(std::span<const std::uint8_t>(Screen().info.member).subspan(kSlotTextOffset)); \
  }

const IntFormat kPlainInt{};
const IntFormat kInt03{"03"};
const FloatFormat kNumber{};
const FloatFormat kNumber41{"4.1"};
const FloatFormat kNumber42{"4.2"};
const FlagFormat kPresenceFlag{1, 883, 899, 1429, 1428};
const FlagFormat kRoundFlag{2, 2040, 2041, 2040, 2041};
// vRound and vWeld read the same flagsWord; their two formats differ only in the first field.
const FlagFormat kWeldFlag{4, 2040, 2041, 2040, 2041};

// Prefixes the value with the echo state's comparison mark through scr_format_compared; a value
// field that is too short reads as 0.
std::string ExcessText(std::span<const std::uint8_t> value) {
  return scr_format_compared(Screen().echo.excessMark, Load<float>(value));
}
std::string SensitivityText(std::span<const std::uint8_t> value) {
  return scr_format_compared(Screen().echo.sensitivityMark, Load<float>(value));
}
const CustomFormat kExcess{0, ExcessText};
const CustomFormat kSensitivity{0, SensitivityText};

// Choices. The pairs of the object kinds follow the object kind texts of the record
// information; the other choices are the system's own.
const ChoicePair kObjectKinds[] = {{0, 921}, {1, 922}, {2, 920}, {3, 915}, {4, 917}, {5, 912},
                                   {6, 911}, {7, 913}, {8, 914}, {9, 918}, {10, 919}};
const ChoicePair kOrientation[] = {{0, 2000}, {1, 2001}, {2, 2002}};
const ChoicePair kNeck[] = {{0, 2003}, {1, 2004}, {2, 2005}};
const ChoicePair kCrown[] = {{0, 2006}, {1, 2007}, {2, 2008}};
const ChoicePair kSide[] = {{0, 2009}, {1, 2010}, {2, 2011}};
const ChoicePair kSlotC00E[] = {{0, 2012}, {1, 2013}, {2, 2014}};
const ChoicePair kSlotC020[] = {{0, 2015}, {1, 2016}, {2, 2017}, {100, 2018}};
const ChoicePair kSlotC029[] = {{0, 2019}, {1, 2020}, {2, 2021}};
const ChoicePair kSlotC02A[] = {{0, 2022}, {1, 2023}, {2, 2024}};
const ChoicePair kSlotC01A[] = {{0, 2025}, {1, 2026}, {2, 2027}};
const ChoicePair kSlot8020[] = {{0, 2028}, {1, 2029}, {2, 2030}};
const ChoicePair kSlot8021[] = {{0, 2031}, {1, 2032}, {2, 2033}};
const ChoicePair kSlot8022[] = {{0, 2034}, {1, 2035}, {2, 2036}};
const ChoicePair kSlot8024[] = {{0, 2037}, {1, 2038}, {2, 2039}};

// A tagged slot whose tag 3 stands for "as entered": the text the record carried.
constexpr std::uint32_t kEnteredTag = 3;
// There is no special-text function, so Choice always uses the pairs; a value not among them shows
// text 2000.
const ChoiceFormat kOrientationChoice{0xFFFFFFFFu, nullptr, kOrientation};
// Tag 10 shows the text stored in the slot itself when there is one, else text 919; the choices
// below do the same for tag 3.
const ChoiceFormat kObjectKindChoice{10, SLOT_TEXT(objectNameSlot), kObjectKinds};
const ChoiceFormat kNeckChoice{kEnteredTag, SLOT_TEXT(neck), kNeck};
const ChoiceFormat kCrownChoice{kEnteredTag, SLOT_TEXT(crown), kCrown};
const ChoiceFormat kSideChoice{kEnteredTag, SLOT_TEXT(side), kSide};
const ChoiceFormat kSlotC00EChoice{kEnteredTag, SLOT_TEXT(slotC00E0000), kSlotC00E};
const ChoiceFormat kSlotC020Choice{kEnteredTag, SLOT_TEXT(slotC0200000), kSlotC020};
const ChoiceFormat kSlotC029Choice{kEnteredTag, SLOT_TEXT(slotC0290000), kSlotC029};
const ChoiceFormat kSlotC02AChoice{kEnteredTag, SLOT_TEXT(slotC02A0000), kSlotC02A};
// The material of an eddy-current protocol: the code and text its reader keeps.
const ChoiceFormat kSlotC01AChoice{kEnteredTag, [] {
  return FieldText(std::span<const std::uint8_t>(Screen().eddy.materialSlot).subspan(kSlotTextOffset));
}, kSlotC01A};
const ChoiceFormat kSlot8020Choice{kEnteredTag, SLOT_TEXT(slot80200000), kSlot8020};
const ChoiceFormat kSlot8021Choice{kEnteredTag, SLOT_TEXT(slot80210000), kSlot8021};
const ChoiceFormat kSlot8022Choice{kEnteredTag, SLOT_TEXT(slot80220000), kSlot8022};
const ChoiceFormat kSlot8024Choice{kEnteredTag, SLOT_TEXT(slot80240000), kSlot8024};

// Returns the whole slot; the short-text kind skips its first kShortTextOffset bytes. The pair
// values take the 52 bytes after that offset as plain text, and their captions take the text from
// kPairCaptionOffset.
std::span<const std::uint8_t> ShortTextValue() { return ConstBytes(Screen().info.slot80250000); }
std::span<const std::uint8_t> PairValue1() {
  return std::span<const std::uint8_t>(Screen().info.freePair1).subspan(kShortTextOffset, 52);
}
std::span<const std::uint8_t> PairValue2() {
  return std::span<const std::uint8_t>(Screen().info.freePair2).subspan(kShortTextOffset, 52);
}
std::string_view PairCaption1() {
  return FieldText(std::span<const std::uint8_t>(Screen().info.freePair1).subspan(kPairCaptionOffset));
}
std::string_view PairCaption2() {
  return FieldText(std::span<const std::uint8_t>(Screen().info.freePair2).subspan(kPairCaptionOffset));
}

// Value items.
ValueItem vText40010000{kValueText, INFO(text40010000)};
ValueItem vText40020000{kValueText, INFO(text40020000)};
ValueItem vText40030000{kValueText, INFO(text40030000)};
ValueItem vDefectNumber{kValueText, INFO(defectNumber)};
ValueItem vOrientation{kValueChoice, INFO(defectOrientation), &kOrientationChoice};
ValueItem vDefectLength{kValueInt, INFO(defectLength), &kPlainInt, 0, 33};
ValueItem vDefectHeight{kValueInt, INFO(defectHeight), &kPlainInt, 0, 33};
ValueItem vDefectWidth{kValueInt, INFO(defectWidth), &kPlainInt, 0, 33};
ValueItem vDefectCode{kValueText, INFO(defectCode)};
ValueItem vSlot8020{kValueChoice, INFO(slot80200000), &kSlot8020Choice};
ValueItem vSlot8021{kValueChoice, INFO(slot80210000), &kSlot8021Choice};
ValueItem vSlot8022{kValueChoice, INFO(slot80220000), &kSlot8022Choice};
ValueItem vWord8023{kValueInt, INFO(word80230000), &kPlainInt, 0, 33};
ValueItem vSlot8024{kValueChoice, INFO(slot80240000), &kSlot8024Choice};
ValueItem vSlot8025{kValueShortText, ShortTextValue};
ValueItem vText8026{kValueText, INFO(text80260000)};

ValueItem vPresence{kValueFlag, INFO(defectPresence), &kPresenceFlag};
ValueItem vDepthY{kValueFloat, ECHO(depthY), &kNumber, 0, 33};
ValueItem vSurfaceX{kValueFloat, ECHO(surfaceX), &kNumber, 0, 33};
ValueItem vBeamR{kValueFloat, ECHO(beamR), &kNumber, 0, 33};
ValueItem vTime{kValueFloat, ECHO(time), &kNumber, 0, 32};
ValueItem vExcess{kValueCustom, ECHO(excess), &kExcess, 0, 23};
ValueItem vSensitivity{kValueCustom, ECHO(sensitivity), &kSensitivity, 0, 23};
// The largest value of the eddy-current sweep.
ValueItem vEddyMaximum{kValueFloat, EDDY(maximum), &kNumber41, 0, 33};

ValueItem vObjectName{kValueShortText, INFO(object)};
ValueItem vNeck{kValueChoice, INFO(neck), &kNeckChoice};
ValueItem vRound{kValueFlag, INFO(flagsWord), &kRoundFlag};
ValueItem vCrown{kValueChoice, INFO(crown), &kCrownChoice};
ValueItem vWeld{kValueFlag, INFO(flagsWord), &kWeldFlag};
ValueItem vObjectNumberText{kValueText, INFO(objectNumberText)};
ValueItem vMelt{kValueText, INFO(meltNumber)};
ValueItem vPlant{kValueText, INFO(plant)};
ValueItem vYear{kValueText, INFO(year)};
ValueItem vSide{kValueChoice, INFO(side), &kSideChoice};
ValueItem vPair1{kValueText, PairValue1};
ValueItem vPair2{kValueText, PairValue2};
ValueItem vSlotC00E{kValueChoice, INFO(slotC00E0000), &kSlotC00EChoice};
ValueItem vObjectKind{kValueChoice, INFO(objectNameSlot), &kObjectKindChoice};
ValueItem vObjectNumber{kValueText, INFO(objectNumber)};
ValueItem vClock{kValueFloat, INFO(clock), &kNumber42};
ValueItem vPositionX{kValueInt, INFO(positionXTotal), &kInt03, 0, 33};
ValueItem vPositionY{kValueInt, INFO(positionYTotal), &kInt03, 0, 33};
ValueItem vWordC018{kValueInt, INFO(wordC0180000), &kPlainInt};
ValueItem vWheel{kValueText, INFO(wheelNumber)};
ValueItem vSlotC01A{kValueChoice, EDDY(materialSlot), &kSlotC01AChoice};
ValueItem vTextC01B{kValueText, INFO(textC01B0000)};
ValueItem vTextC01C{kValueText, INFO(textC01C0000)};
ValueItem vSlotC020{kValueChoice, INFO(slotC0200000), &kSlotC020Choice};
ValueItem vWordC021{kValueInt, INFO(wordC0210000), &kPlainInt};
ValueItem vWordC022{kValueInt, INFO_WORD(3), &kPlainInt};
ValueItem vWordC023{kValueInt, INFO_WORD(0), &kPlainInt, 0, 28};
ValueItem vWordC024{kValueInt, INFO_WORD(1), &kPlainInt, 0, 29};
ValueItem vWordC025{kValueInt, INFO_WORD(2), &kPlainInt, 0, 33};
ValueItem vWordC026{kValueInt, INFO_WORD(4), &kPlainInt};
ValueItem vWordC027{kValueInt, INFO_WORD(5), &kPlainInt};
ValueItem vWordC028{kValueInt, INFO_WORD(6), &kPlainInt};
ValueItem vSlotC029{kValueChoice, INFO(slotC0290000), &kSlotC029Choice};
ValueItem vSlotC02A{kValueChoice, INFO(slotC02A0000), &kSlotC02AChoice};

// The excess over the level curve applies only while the echo is evaluated.
int EvalOff() { return scr_eval_off() ? 1 : 0; }

ScreenItem Row(int caption, const ValueItem& value, ItemTest test = nullptr) {
  return ScreenItem{0, caption, nullptr, &value, test};
}

// Mutable: the screens' Parts attach their availability tests.
ScreenItem kRows[] = {
    Row(1495, vText40010000),          // 0x40010000
    Row(1520, vText40020000),          // 0x40020000
    Row(1486, vText40030000),          // 0x40030000
    Row(1504, vDefectNumber),          // 0x80010000
    Row(1505, vOrientation),           // 0x80040000
    Row(1500, vDefectLength),          // 0x80050000
    Row(1506, vDefectHeight),          // 0x80060000
    Row(1497, vDefectWidth),           // 0x80070000
    Row(1494, vDefectCode),            // 0x800B0000, 0xC00B0000
    Row(1491, vSlot8020),              // 0x80200000
    Row(1493, vSlot8021),              // 0x80210000
    Row(1490, vSlot8022),              // 0x80220000
    Row(1492, vWord8023),              // 0x80230000
    Row(1489, vSlot8024),              // 0x80240000
    Row(1487, vSlot8025, scr_test_name),  // 0x80250000
    Row(1488, vText8026),              // 0x80260000
    // The defect presence is the gates' verdict: none without their evaluation.
    Row(1598, vPresence, scr_test_gate_result),       // 0x90000001
    Row(1482, vDepthY, scr_test_not_y_unit),          // 0x90000002
    Row(1481, vSurfaceX, scr_test_not_y_unit),        // 0x90000003
    Row(1478, vBeamR, scr_test_not_r_unit),           // 0x90000004
    Row(1480, vTime, scr_test_not_t_unit),            // 0x90000005
    Row(1516, vExcess, EvalOff),                      // 0x90000006
    Row(1513, vSensitivity, scr_test_gate_result),    // 0x90000007
    Row(1637, vPresence),                             // 0x9000000A
    Row(144, vEddyMaximum, scr_test_eddy_sweep_value),  // 0x9000000B
    Row(1523, vObjectName),            // 0xC0010000
    Row(1535, vNeck),                  // 0xC0020000
    Row(1531, vRound),                 // 0xC0030000
    Row(1484, vCrown),                 // 0xC0040000
    Row(1540, vWeld),                  // 0xC0050000
    Row(1519, vObjectNumberText),      // 0xC0060000
    Row(1518, vMelt),                  // 0xC0070000
    Row(1528, vPlant),                 // 0xC0080000
    Row(1541, vYear),                  // 0xC0090000
    Row(1536, vSide),                  // 0xC00A0000
    ScreenItem{1, -1, PairCaption1, &vPair1, nullptr},  // 0xC00C0000
    ScreenItem{1, -1, PairCaption2, &vPair2, nullptr},  // 0xC00D0000
    Row(1529, vSlotC00E),              // 0xC00E0000
    Row(1438, vObjectKind),            // 0xC0100000
    Row(1519, vObjectNumber),          // 0xC0110000
    Row(1458, vClock),                 // 0xC0130000
    Row(1459, vPositionX),             // 0xC0140000
    Row(1460, vPositionY),             // 0xC0150000
    Row(1485, vWordC018),              // 0xC0180000
    Row(1515, vWheel),                 // 0xC0190000
    Row(1442, vSlotC01A),              // 0xC01A0000
    Row(1521, vTextC01B),              // 0xC01B0000
    Row(1469, vTextC01C, scr_test_empty_text),  // 0xC01C0000
    Row(1527, vSlotC020),              // 0xC0200000
    Row(1525, vWordC021),              // 0xC0210000
    Row(1471, vWordC022, scr_test_tag),  // 0xC0220000
    Row(1472, vWordC023),              // 0xC0230000
    Row(1473, vWordC024),              // 0xC0240000
    Row(1474, vWordC025),              // 0xC0250000
    Row(1483, vWordC026, scr_test_tag),  // 0xC0260000
    Row(1476, vWordC027, scr_test_tag),  // 0xC0270000
    Row(1477, vWordC028, scr_test_tag),  // 0xC0280000
    Row(1475, vSlotC029),              // 0xC0290000
    Row(1479, vSlotC02A),              // 0xC02A0000
};

// Code i belongs to kRows[i]. The assert checks only the counts, so an entry inserted in one list
// but not at the same place in the other shifts every later row to the wrong code.
constexpr ItemCode kRowCodes[] = {
    0x40010000, 0x40020000, 0x40030000, 0x80010000, 0x80040000, 0x80050000, 0x80060000,
    0x80070000, 0x800B0000, 0x80200000, 0x80210000, 0x80220000, 0x80230000, 0x80240000,
    0x80250000, 0x80260000, 0x90000001, 0x90000002, 0x90000003, 0x90000004, 0x90000005,
    0x90000006, 0x90000007, 0x9000000A, 0x9000000B, 0xC0010000, 0xC0020000, 0xC0030000,
    0xC0040000, 0xC0050000, 0xC0060000, 0xC0070000, 0xC0080000, 0xC0090000, 0xC00A0000,
    0xC00C0000, 0xC00D0000, 0xC00E0000, 0xC0100000, 0xC0110000, 0xC0130000, 0xC0140000,
    0xC0150000, 0xC0180000, 0xC0190000, 0xC01A0000, 0xC01B0000, 0xC01C0000, 0xC0200000,
    0xC0210000, 0xC0220000, 0xC0230000, 0xC0240000, 0xC0250000, 0xC0260000, 0xC0270000,
    0xC0280000, 0xC0290000, 0xC02A0000,
};
static_assert(std::size(kRowCodes) == std::size(kRows));

// The equivalent reflector of the measured echo, in the sensitivity's state.
ValueItem vEquivalentArea{kValueCustom, ECHO(equivalentArea), &kSensitivity};
ValueItem vEquivalentDiameter{kValueCustom, ECHO(equivalentDiameter), &kSensitivity};
// The report family: the entry count, and the version that the first entry's name gives
// (its first letter names the device variant).
ValueItem vReportCount{kValueInt, [] { return ConstBytes(Screen().shortReport.entryCount); }, &kPlainInt};
ValueItem vReportVersion{kValueText, [] { return ConstBytes(Screen().shortReport.entries[0].name); }};

ScreenItem kMeasuredRows[] = {Row(1325, vEquivalentArea), Row(1317, vEquivalentDiameter)};
ScreenItem kReportRows[] = {Row(1118, vReportCount), Row(1590, vReportVersion)};

#undef INFO
#undef INFO_WORD
#undef ECHO
#undef EDDY
#undef SLOT_TEXT

// The special value shows the special text when that text is not empty; otherwise the matching
// pair is used, and an unknown value gets the first pair. With kNeck, 1 gives text 2004, while 3
// with an empty slot text, or 7, gives 2003.
std::string Choice(const ChoiceFormat& choice, std::uint32_t value) {
  if (choice.specialText && value == choice.special) {
    const std::string_view special = choice.specialText();
    if (!special.empty()) return std::string(special);
  }
  if (choice.pairs.empty()) return {};
  for (const ChoicePair& pair : choice.pairs)
    if (pair.value == value) return std::string(scr_text(pair.text));
  return std::string(scr_text(choice.pairs.front().text));
}

}  // namespace

// Built once, on the first call. 0xC00B0000 is added last and shares kRows[8], the defect code
// row, with 0x800B0000.
std::vector<ItemRow>& scr_item_table() {
  static std::vector<ItemRow> table = [] {
    std::vector<ItemRow> rows;
    for (std::size_t i = 0; i < std::size(kRows); ++i) rows.push_back({kRowCodes[i], &kRows[i]});
    rows.push_back({0xC00B0000, &kRows[8]});
    return rows;
  }();
  return table;
}

// Built once, on the first call. scr_settings_item takes the first row with a matching family and
// caption, so on a duplicate the row added earlier here wins.
std::vector<SettingsItemRow>& scr_settings_items() {
  static std::vector<SettingsItemRow> rows = [] {
    std::vector<SettingsItemRow> made;
    scr_add_settings_section_items(made);
    for (const ScreenItem& item : kMeasuredRows) made.push_back({ItemFamily::Measured, item.caption, &item});
    for (const ScreenItem& item : kReportRows) made.push_back({ItemFamily::Report, item.caption, &item});
    // Each record family adds its settings items here (one line each).
    scr_bind_eddy_items(made);
    scr_bind_thickness_items(made);
    scr_bind_item_tests(made);
    return made;
  }();
  return rows;
}

const ScreenItem* scr_settings_item(ItemFamily family, int caption) {
  for (const SettingsItemRow& row : scr_settings_items())
    if (row.family == family && row.caption == caption) return row.item;
  return nullptr;
}

void scr_set_curved_depth(CurvedDepth depth) { CurvedDepthHook() = depth; }

// Overwrites and returns the renderer state's single descriptor, so a caller must keep what it
// needs before calling again. An unknown code, or 0x40030000 outside record type 4, gives the
// empty descriptor with no item.
const ItemDescriptor& scr_find_item(ItemCode code) {
  RendererState& s = Screen();
  ItemDescriptor& d = s.descriptor;
  d = ItemDescriptor{};
  if (code == 0x40030000 && s.header.recordType != 4) return d;
  for (const ItemRow& row : scr_item_table()) {
    if (row.code == code) {
      d.item = row.item;
      break;
    }
  }
  if (!d.item) return d;
  RecordInfo& info = s.info;
  // The position codes compute their shown values into the record info first and set flag 2. For
  // example, xKm 12 and positionBlock[0] 345 give positionXTotal 12345.
  if (code == 0xC0130000) {
    info.clock = static_cast<std::int32_t>(info.positionBlock[2]);
    d.flags |= 2;
  } else if (code == 0xC0140000) {
    info.positionXTotal = static_cast<std::int32_t>(info.xKm * 1000u + info.positionBlock[0]);
    d.flags |= 2;
  } else if (code == 0xC0150000) {
    info.positionYTotal = static_cast<std::int32_t>(info.yKm * 1000u + info.positionBlock[1]);
    d.flags |= 2;
  }
  // Codes whose top digit is 9 are measured values. They are always present and never checked
  // against the record's codes; their flags are 3 for the computed ones (0x90000002-0x90000007 and
  // 0x9000000B) and 1 for the rest.
  if ((code >> 28) == 0x9) {
    d.present = 1;
    const bool computed = (code >= 0x90000002 && code <= 0x90000007) || code == 0x9000000B;
    d.flags = computed ? 3 : 1;
    return d;
  }
  // Other codes are present only when they appear among the record's listed codes, of which at
  // most kInfoCodeLimit are checked.
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(info.codeCount, kInfoCodeLimit); ++i)
    if (info.codes[i] == code) d.present = 1;
  return d;
}

// A non-zero caption kind takes its text from the row's caption function, or an empty text without
// one.
std::string scr_item_caption(const ScreenItem& item) {
  if (item.captionKind != 0) return Cut(item.captionText ? std::string(item.captionText()) : "");
  return Cut(std::string(scr_text(item.caption)));
}

// Flag items here show the paramSetText/paramClearText pair, while scr_format_value shows
// setText/clearText. A row with no value function formats an empty span and so shows nothing.
std::string scr_item_value(const ScreenItem& item) {
  if (!item.value) return {};
  const ValueItem& v = *item.value;
  if (v.kind == kValueFlag) {
    if (!v.value || !v.format) return {};
    const auto& flag = *static_cast<const FlagFormat*>(v.format);
    const bool set = (Load<std::uint32_t>(v.value()) & flag.mask) != 0;
    return Cut(std::string(scr_text(set ? flag.paramSetText : flag.paramClearText)));
  }
  return scr_format_value(v, v.value ? v.value() : std::span<const std::uint8_t>());
}

std::string scr_item_unit(const ScreenItem& item) {
  if (!item.value) return {};
  return Cut(std::string(scr_text(item.value->unit)));
}

// Empty bytes give an empty text for every kind.
std::string scr_format_value(const ValueItem& item, std::span<const std::uint8_t> value) {
  if (value.empty()) return {};
  switch (item.kind) {
    case kValueFlag: {
      if (!item.format) return {};
      const auto& flag = *static_cast<const FlagFormat*>(item.format);
      const bool set = (Load<std::uint32_t>(value) & flag.mask) != 0;
      return Cut(std::string(scr_text(set ? flag.setText : flag.clearText)));
    }
    case kValueInt:
    case kValueInt2: {
      const auto* f = static_cast<const IntFormat*>(item.format);
      return scr_format_int(Load<std::int32_t>(value), f ? f->width : nullptr);
    }
    case kValueFloat:
    case kValueFloat4: {
      const auto* f = static_cast<const FloatFormat*>(item.format);
      const float v = Load<float>(value);
      // A format precision such as "4.2" formats 3.14159 as "3.14"; without one, the size decides,
      // as in scr_format_number.
      if (f && f->precision)
        return Cut(WithWidth(f->precision, 'f', 0, static_cast<double>(v), true));
      return scr_format_number(v);
    }
    case kValueYrt: return scr_format_yrt(Load<float>(value));
    case kValueCustom: {
      const auto* f = static_cast<const CustomFormat*>(item.format);
      return f && f->format ? Cut(f->format(value)) : std::string();
    }
    case kValueHex: {
      const auto* f = static_cast<const IntFormat*>(item.format);
      // The value is taken as unsigned, so -1 shows as "ffffffff".
      return scr_format_hex(Load<std::int32_t>(value), f ? f->width : nullptr);
    }
    case kValueText:
    case kValueText135:
    case kValueText136:
    case kValueText138: return Cut(std::string(FieldText(value)));
    case kValueChoice: {
      if (!item.format) return {};
      return Cut(Choice(*static_cast<const ChoiceFormat*>(item.format), Load<std::uint32_t>(value)));
    }
    case kValueShortText:
      if (value.size() <= kShortTextOffset) return {};
      return Cut(std::string(FieldText(value.subspan(kShortTextOffset))));
    // Shows one '*' for each byte of the text, hiding the text itself.
    case kValueHidden: return Cut(std::string(FieldText(value).size(), '*'));
    default: return {};
  }
}

std::string scr_format_number(float value) { return Magnitude(value); }

// Any unit other than R or Y shows the value unchanged with 'T'. R multiplies it by the sound
// velocity and halves it unless the measuring scheme is 5. Y passes that R through the
// curved-depth hook when the curved-surface flag is set and a hook exists, else multiplies it by
// the cosine. Example: value 10, velocity 5.9, scheme 2 gives " 29.5R"; a cosine of 0.8 gives "
// 23.6Y"; unit T gives " 10.0T".
std::string scr_format_yrt(float value) {
  const RendererState& s = Screen();
  const DeviceSettings& st = s.settings;
  float shown = value;
  char suffix = 'T';
  if (s.yrt == kYrtR || s.yrt == kYrtY) {
    float r = value * st.soundVelocity;
    if (st.measuringScheme != 5) r /= 2.0f;
    shown = r;
    suffix = 'R';
    if (s.yrt == kYrtY) {
      const CurvedDepth curved = CurvedDepthHook();
      shown = (st.flagsA & kFlagCurvedSurface) && curved ? curved(r) : r * st.cosAngle;
      suffix = 'Y';
    }
  }
  return Magnitude(shown) + suffix;
}

std::string scr_format_int(std::int32_t value, const char* width) {
  return Cut(WithWidth(width, 'd', value, 0, false));
}

std::string scr_format_hex(std::int32_t value, const char* width) {
  return Cut(WithWidth(width, 'x', static_cast<std::uint32_t>(value), 0, false));
}

std::string scr_format_compared(int mark, float value) {
  if (mark == 3) return "-----";
  std::string out = mark == 2 ? ">" : (mark == 1 ? "<" : "");
  const float a = std::fabs(value);
  const double v = value;
  if (a < 0.01f)
    out += "0";
  else if (a > 99.95f)
    out += platform::FormatC("%d", Truncated(value));
  else if (a < 10.0f && value > 0)
    out += platform::FormatC("%03.2f", v);
  else if (a > 9.95f && value < 0)
    out += platform::FormatC("%03.0f", v);
  else
    out += platform::FormatC("%03.1f", v);
  return out;
}

// Shows elements 3, 4 and 5 as two-digit numbers joined by '-', so 5, 3, 24 gives "05-03-24"; the
// time uses elements 0 and 1.
std::string scr_format_date(const std::int32_t date[6]) {
  return platform::FormatC("%02i%c%02i%c%02i", date[3], '-', date[4], '-', date[5]);
}

std::string scr_format_time(const std::int32_t date[6]) {
  return platform::FormatC("%02i:%02i", date[0], date[1]);
}

// Writes text 1096 when bit 0 of defectPresence is set, else text 1095, into the zeroed
// textC01C0000 field, cut to the field's size. scr_test_empty_text looks at this field's first
// byte.
void scr_set_presence_text() {
  RecordInfo& info = Screen().info;
  const std::string_view text = scr_text((info.defectPresence & 1) ? 1096 : 1095);
  info.textC01C0000.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), info.textC01C0000.size()),
              info.textC01C0000.begin());
}

// Non-zero only when the name's first byte is 0xD8 and the C020 slot's tag byte is non-zero.
int scr_test_name() {
  const RecordInfo& info = Screen().info;
  return info.name[0] == 0xD8 && info.slotC0200000[0] != 0;
}

// Non-zero unless the C020 slot's tag byte is 100 or 2; the rows of 0xC0220000 and
// 0xC0260000-0xC0280000 use this test.
int scr_test_tag() {
  const std::uint8_t tag = Screen().info.slotC0200000[0];
  return tag != 100 && tag != 2;
}

int scr_test_empty_text() { return Screen().info.textC01C0000[0] == 0; }

int scr_test_short_report() { return Screen().shortReport.entryCount >= 1; }
