/*
 * Builds a process-wide map from the keyword names used in form templates to their text numbers.
 * The table starts empty and holds only what fill_keyword_table has inserted from the constant
 * array below. It is a function-local static, so it is built on first use. fill_keyword_table must
 * run before templates are expanded, and the table is read-only afterwards.
 */
#include "viewer/forms/KeywordTable.h"

namespace {

// One row of the constant table: the keyword exactly as a template spells it, and its text number.
struct Keyword {
  const char* key;
  std::int32_t number;
};

// Keys are case-sensitive and compared byte for byte, so names that share a prefix, such as
// "SETTING" and "SETTINGS", are separate entries. The order of rows does not matter, because the
// map sorts them.
constexpr Keyword kKeywords[] = {
    {"PROTOCOL", 137},       {"SETTING", 146},         {"REPORT", 139},
    {"REPORTSHORT", 140},    {"SETTINGS", 147},        {"FROM", 130},
    {"OPERATOR", 133},       {"COMPANY", 123},         {"SUBCOMPANY", 149},
    {"COMMENT", 122},        {"SCAN", 142},            {"ScanA", 121},
    {"ScanB", 184},          {"OTHER_SETS", 134},      {"COORDS", 127},
    {"AMPL_SETS", 119},      {"CONFIGURATIONS", 125},  {"TYPVAR", 180},
    {"CONTROL_OBJ", 126},    {"CURVE", 128},           {"PECSCHEME", 136},
    {"PEC", 135},            {"ARROW", 120},           {"TIMESELECT1", 178},
    {"TIMESELECT2", 179},    {"SENSIT", 143},          {"DGS", 129},
    {"REFSIGNAL", 138},      {"MANUALCONTR", 131},     {"SENSIT_EQ", 144},
    {"SERVICE", 145},        {"CONTROL_RESULT", 141},  {"CONCLUSION", 124},
    {"SIGNATURE", 148},      {"SETTING_PARAMS", 203},  {"USK_CHANNELS", 204},
    {"CHANNEL", 205},        {"VISUAL", 185},          {"REGIME", 186},
    {"SCREENSHOT", 187},     {"IMAGE", 188},
    // Captions of the thickness tables.
    {"TH_NUM", 132},         {"TH_DATE", 152},         {"TH_TIME", 169},
    {"TH_MM", 157},          {"TH_CLOCK", 150},        {"TH_THICKNESS", 168},
    {"TH_DEVIAT", 155},      {"TH_LIMIT", 156},        {"TH_PARAM1", 162},
    {"TH_OBJSP", 161},       {"TH_PARAM2", 163},       {"TH_NECK", 158},
    {"TH_ROUND", 166},       {"TH_CROWN", 151},        {"TH_WELD", 170},
    {"TH_OBJNUMSP", 160},    {"TH_NUMMELT", 159},      {"TH_PLANT", 164},
    {"TH_YEAR", 171},        {"TH_SIDE", 167},         {"TH_DEFECTCOUNT", 154},
    {"TH_DEFECTCODE", 153},  {"TH_REPORTNUMPROT", 165}, {"TH_ZONAPOPEREK", 175},
    {"TH_ZONAPRODOL", 176},  {"TH_ZONASMESH", 177},    {"TH_ZONAABSOLUT", 172},
    {"TH_ZONACROSS", 174},   {"TH_ZONAALONG", 173},    {"TH_NUMWHEEL", 198},
    {"TH_CONTROL_PRT", 199}, {"TH_USK_VT", 201},
    // Column titles of the scanner, SPS and report tables.
    {"TH_MVTP_TYPE", 206}, {"TH_MVTP_NUM", 207}, {"TH_ZONE_COUNT", 208},
    {"TH_SETTING_ZONE", 209}, {"TH_GAIN", 210}, {"TH_FILTER_STEP", 211}, {"TH_MVTP_ZONES", 212},
    {"TH_CONTROL_ZONE", 213}, {"TH_RESULT", 214}, {"TH_PLACE", 215}, {"TH_ORDNUM", 216},
    {"TH_HOD", 217}, {"TH_KMETR", 218}, {"TH_METR", 219}, {"TH_MMETR", 220}, {"TH_ZVENO", 221},
    {"TH_PIKET", 222}, {"TH_PUT", 223}, {"TH_NIT", 224}, {"TH_RELS", 225}, {"TH_REC_DATE", 226},
    {"TH_AUTODEFECT", 227}, {"TH_AUTODEFECT_SHORT", 228}, {"TH_OBJECT", 229},
    {"TH_OBJECT_NUM", 230}, {"TH_PART", 231}, {"TH_PART_NUM", 232},
};

}  // namespace

KeywordTable& keyword_table() {
  static KeywordTable table;
  return table;
}

void fill_keyword_table() {
  auto& table = keyword_table();
  // emplace never overwrites an entry, so calling this a second time leaves the table unchanged.
  for (const Keyword& keyword : kKeywords) table.emplace(keyword.key, keyword.number);
}
