#pragma once
// Screen items: the instrument's item codes, menu rows (ScreenItem) and value
// descriptions (ValueItem), the lookup by item code, the texts of a row's caption, value
// and unit, and the value formatter with the YRT readout and the other number formats.
// Values are reached through typed references: a function that gives the bytes of the
// value's field in the renderer state. Texts are Windows-1251 bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using ItemCode = std::uint32_t;

// The bytes of a value's field (empty: no value).
using ValueRef = std::span<const std::uint8_t> (*)();
// A text given by reference (a caption or a choice's special text).
using TextRef = std::string_view (*)();
// An availability test: non-zero when the row does not apply to the record.
using ItemTest = int (*)();

enum ValueKind : int {
  kValueFlag = 0,
  kValueInt = 1,
  kValueInt2 = 2,
  kValueFloat = 3,
  kValueFloat4 = 4,
  kValueYrt = 5,
  kValueCustom = 14,
  kValueHex = 127,
  kValueText = 134,
  kValueText135 = 135,
  kValueText136 = 136,
  kValueText138 = 138,
  kValueChoice = 139,
  kValueShortText = 140,
  kValueHidden = 141,
};

struct FlagFormat {
  std::uint32_t mask = 0;
  int clearText = -1, setText = -1;            // the screens
  int paramClearText = -1, paramSetText = -1;  // the parameter list
};
struct IntFormat {
  const char* width = nullptr;  // printf width text ("04"), or none
  std::int32_t minimum = 0, maximum = 0;
};
struct FloatFormat {
  const char* precision = nullptr;  // printf precision text ("4.2"), or none
  float minimum = 0, maximum = 0;
};
struct CustomFormat {
  std::uint32_t unused = 0;
  std::string (*format)(std::span<const std::uint8_t> value) = nullptr;
};
struct ChoicePair {
  std::uint32_t value = 0;
  int text = -1;
};
struct ChoiceFormat {
  std::uint32_t special = 0;
  TextRef specialText = nullptr;
  std::span<const ChoicePair> pairs;
};

struct ValueItem {
  int kind = -1;
  ValueRef value = nullptr;
  const void* format = nullptr;  // by kind: FlagFormat, IntFormat, FloatFormat, ...
  std::int32_t width = 0;
  std::int32_t unit = -1;  // TEXT number, -1 none
};

struct ScreenItem {
  int captionKind = 0;  // 0: TEXT number; other: captionText
  int caption = -1;
  TextRef captionText = nullptr;
  const ValueItem* value = nullptr;
  ItemTest test = nullptr;
};

// The answer of scr_find_item, overwritten by each lookup.
struct ItemDescriptor {
  const ScreenItem* item = nullptr;
  std::uint32_t present = 0;
  std::uint32_t flags = 1;  // bit 0 always; bit 1: the value is computed or kept outside
};

// A row of the lookup by code; rows are looked up in table order.
struct ItemRow {
  ItemCode code = 0;
  ScreenItem* item = nullptr;
};
std::vector<ItemRow>& scr_item_table();

// The settings items that the decoder names by the TEXT number of their caption, each
// within a family; the record types' Parts add their rows.
enum class ItemFamily : int {
  Ultrasonic,
  EddyCurrent,
  Scanner,
  Measured,
  Settings,
  FirstGate,
  SecondGate,
  ScannerSettings,
  CurrentZone,
  Report,
  Thickness,
};
struct SettingsItemRow {
  ItemFamily family;
  int caption;
  const ScreenItem* item;
};
std::vector<SettingsItemRow>& scr_settings_items();
const ScreenItem* scr_settings_item(ItemFamily family, int caption);

// Output texts hold at most this many bytes (a 264-byte buffer with its zero).
constexpr std::size_t kItemTextLimit = 263;

const ItemDescriptor& scr_find_item(ItemCode code);
std::string scr_item_caption(const ScreenItem& item);
std::string scr_item_value(const ScreenItem& item);
std::string scr_item_unit(const ScreenItem& item);
std::string scr_format_value(const ValueItem& item, std::span<const std::uint8_t> value);
std::string scr_format_yrt(float value);
std::string scr_format_number(float value);
std::string scr_format_int(std::int32_t value, const char* width);
std::string scr_format_hex(std::int32_t value, const char* width);
std::string scr_format_compared(int mark, float value);
std::string scr_format_date(const std::int32_t date[6]);
std::string scr_format_time(const std::int32_t date[6]);
void scr_set_presence_text();

// Availability tests of the record information rows.
int scr_test_name();
int scr_test_tag();
int scr_test_empty_text();
int scr_test_short_report();

// The values of the shown echo result that the 0x9 rows show.
struct ShownEcho {
  float depthY = 0;
  float surfaceX = 0;
  float beamR = 0;
  float time = 0;
  float excess = 0;
  int excessMark = 0;  // 0 none, 1 "<", 2 ">", 3 no value
  float sensitivity = 0;
  int sensitivityMark = 0;
  // The equivalent reflector of the measured echo (area mm², diameter mm), printed in the
  // sensitivity's state.
  float equivalentArea = 0;
  float equivalentDiameter = 0;
};

// The depth of a beam path on a curved surface; without one the depth is the path times
// the cosine of the input angle.
using CurvedDepth = float (*)(float path);
void scr_set_curved_depth(CurvedDepth depth);

// The YRT selection: 0 Y, 1 R, 2 T.
enum YrtSelection : int { kYrtY = 0, kYrtR = 1, kYrtT = 2 };
