/*
 * Keeps the scanner's zones and configurations and its scanner description, and reads and writes
 * the settings forms that hold them. The SPS form adds up to eight configurations.
 * scr_select_config copies the chosen configuration into the live scanner state through
 * scr_load_probe_setup, and scr_pick_active_zone then makes one marked zone the active probe.
 * scr_set_active_probe stores the active zone in the state and in the description's active-zone
 * byte, and scr_restore_active_zone reads that byte back. At the end, value items read the live
 * scanner fields through no-argument lambdas, and scr_bind_scanner_records connects the record
 * types and registers those items.
 */
#include "decoders/ruvelo/screen/ScannerZones.h"

#include <algorithm>
#include <cstring>

#include "decoders/ruvelo/screen/ScanRecords.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/StripScreen.h"
#include "decoders/ruvelo/screen/WheelZones.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

ScannerState& Scanner() { return Screen().scanner; }

// A zone count from a record or a configuration: 1 to 8 as stored, anything else 8.
std::uint32_t ZoneCountOf(std::uint32_t count) {
  // For example, 5 stays 5, while 0 and 9 both become 8.
  return count >= 1 && count <= kScannerZones ? count : kScannerZones;
}

void ReadZones(std::array<ScannerZone, kScannerZones>& zones, ByteReader& in,
               std::int32_t version) {
  // Reads all eight zones whatever the zone count. Version 2 adds the extra field to each zone.
  for (ScannerZone& z : zones) {
    scr_take(in, z.type);
    scr_take(in, z.cross);
    scr_take(in, z.along);
    if (version >= 2) scr_take(in, z.extra);
  }
}

void WriteZones(ByteWriter& out, const std::array<ScannerZone, kScannerZones>& zones,
                std::int32_t version) {
  for (const ScannerZone& z : zones) {
    scr_put(out, z.type);
    scr_put(out, z.cross);
    scr_put(out, z.along);
    if (version >= 2) scr_put(out, z.extra);
  }
}

// The bytes ReadZones takes per zone: 9, or 13 from version 2 on. This size must follow any change
// to the zone fields.
std::size_t ZoneEntrySize(std::int32_t version) { return version >= 2 ? 13 : 9; }
std::size_t ConfigEntrySize(std::int32_t version) {
  // Four 32-bit words, the description, the gain byte and the 32-bit scale, then eight zones. This
  // is the layout WriteConfig produces.
  return 16 + kScannerInfoSize + 1 + 4 + kScannerZones * ZoneEntrySize(version);
}

void ReadConfig(ScannerConfig& c, ByteReader& in, std::int32_t version) {
  scr_take(in, c.number);
  scr_take(in, c.zoneCount);
  // A stored zone count outside 1 to 8 is read as 8.
  c.zoneCount = ZoneCountOf(c.zoneCount);
  scr_take(in, c.calibrationZone);
  scr_take(in, c.airCode);
  scr_read_scanner_info(c.info, in);
  scr_take(in, c.gain);
  scr_take(in, c.scale);
  ReadZones(c.zones, in, version);
}

void WriteConfig(ByteWriter& out, const ScannerConfig& c, std::int32_t version) {
  out.U32(c.number).U32(c.zoneCount).U32(c.calibrationZone).U32(c.airCode);
  out.Bytes(c.info.bytes.data(), kScannerInfoSize);
  out.U8(c.gain).U32(c.scale);
  WriteZones(out, c.zones, version);
}

}  // namespace

// ---------------------------------------------------------------- the description

std::uint32_t ScannerInfo::Word(std::size_t offset) const {
  std::uint32_t v;
  // Copied through memcpy, so the offset needs no alignment. The word is taken in host byte order.
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}
void ScannerInfo::SetWord(std::size_t offset, std::uint32_t v) {
  std::memcpy(bytes.data() + offset, &v, 4);
}
std::uint32_t ScannerInfo::ZoneCount() const { return ZoneCountOf(StoredZoneCount()); }
// The frequency is the float at offset 128 of the description.
float ScannerInfo::Frequency() const {
  float f;
  std::memcpy(&f, bytes.data() + 128, 4);
  return f;
}
void ScannerInfo::SetFrequency(float v) { std::memcpy(bytes.data() + 128, &v, 4); }

void scr_read_scanner_info(ScannerInfo& info, ByteReader& in) {
  // The whole description is read at once or not at all.
  if (in.Has(kScannerInfoSize))
    in.ReadBytes(info.bytes.data(), kScannerInfoSize);
  else
    in.Skip(kScannerInfoSize);  // fails: the description keeps what it held
}

// ---------------------------------------------------------------- the active zone

void scr_set_active_probe(int zone, std::uint8_t mode) {
  ScannerState& s = Scanner();
  const int inUse = static_cast<int>(ZoneCountOf(s.zoneCount));
  // Keeps only the low four bits of each zone in use, so at most one zone carries mark bits
  // afterwards.
  for (int i = 0; i < inUse; ++i) s.zones[static_cast<std::size_t>(i)].mode &= 0xF;
  // An out-of-range zone has its marks cleared but changes neither the active zone nor the
  // description.
  if (zone < 0 || zone >= inUse) return;
  ScannerZone& z = s.zones[static_cast<std::size_t>(zone)];
  z.mode = (z.mode & 0xF) | (mode & kZoneModeBits);
  s.activeZone = zone;
  // The byte packs the mode bits with the zone in its low four bits. Zone 3 gives a low nibble of
  // 3, and scr_restore_active_zone splits the byte back the same way.
  s.info.SetActiveZoneByte(static_cast<std::uint8_t>((mode & kZoneModeBits) | (zone & 0xF)));
  s.redraw |= kScannerZoneChanged;
}

void scr_restore_active_zone() {
  const std::uint8_t b = Scanner().info.ActiveZoneByte();
  scr_set_active_probe(b & 0xF, static_cast<std::uint8_t>(b & kZoneModeBits));
}

int scr_active_probe_index() {
  const ScannerState& s = Scanner();
  // An active zone outside the zones in use counts as zone 0.
  if (s.activeZone < 0 || s.activeZone >= static_cast<int>(ZoneCountOf(s.zoneCount))) return 0;
  return s.activeZone;
}

std::string_view scr_probe_caption() {
  static const char kCaption[] = "\xC2\xD2\xCF  ";
  // A view of the fixed five-byte caption, including its two trailing spaces.
  return {kCaption, 5};
}

int scr_config_index() {
  const ScannerState& s = Scanner();
  const int inUse = static_cast<int>(std::min<std::uint32_t>(s.configCount, kScannerConfigs));
  // A current index outside the configurations in use counts as the first one.
  return s.currentConfig >= 0 && s.currentConfig < inUse ? s.currentConfig : 0;
}

void scr_load_probe_setup() {
  ScannerState& s = Scanner();
  // Clamped, so a current index out of range still selects one of the eight configurations.
  ScannerConfig& c = s.configs[static_cast<std::size_t>(std::clamp(s.currentConfig, 0, kScannerConfigs - 1))];
  c.zoneCount = ZoneCountOf(c.zoneCount);
  s.zoneCount = c.zoneCount;
  // An invalid calibration zone defaults to half the zone count, so 8 zones give 4 and 1 zone
  // gives 0.
  if (c.calibrationZone < 1 || c.calibrationZone > kScannerZones) c.calibrationZone = s.zoneCount / 2;
  s.calibrationZone = c.calibrationZone;
  if (c.airCode < 1) c.airCode = 1;
  s.airCode = c.airCode;
  // The gain is tested as a signed byte, so 0 and 128 to 255 all reset to 20.
  if (static_cast<std::int8_t>(c.gain) < 1) c.gain = 20;
  s.gain = c.gain;
  // A scale outside 1 to 10 resets to 1.
  if (c.scale < 1 || c.scale > 10) c.scale = 1;
  s.scale = c.scale;
  // The configuration's zones and description replace the live ones. The description then gets the
  // checked zone count and the fixed frequency.
  s.zones = c.zones;
  s.info = c.info;
  s.info.SetZoneCount(s.zoneCount);
  s.info.SetFrequency(kScannerFrequency);
}

void scr_pick_active_zone() {
  ScannerState& s = Scanner();
  const int inUse = static_cast<int>(ZoneCountOf(s.zoneCount));
  // The first zone in use with any mark bit wins. If it holds both marks it keeps only mark 1.
  for (int i = 0; i < inUse; ++i) {
    ScannerZone& z = s.zones[static_cast<std::size_t>(i)];
    if ((z.mode & kZoneModeBits) == 0) continue;
    const std::uint32_t mode = (z.mode & kZoneMark1) ? kZoneMark1 : kZoneMark2;
    z.mode = (z.mode & ~kZoneModeBits) | mode;
    scr_set_active_probe(i, static_cast<std::uint8_t>(mode));
    return;
  }
  // With no marked zone, zone 0 becomes the active probe with mark 1.
  scr_set_active_probe(0, kZoneMark1);
}

int scr_select_config(std::uint32_t number) {
  ScannerState& s = Scanner();
  const int inUse = static_cast<int>(std::min<std::uint32_t>(s.configCount, kScannerConfigs));
  int chosen = 0;
  // Picks the first configuration with the number, or the first configuration when none matches.
  for (int i = 0; i < inUse; ++i)
    if (s.configs[static_cast<std::size_t>(i)].number == number) {
      chosen = i;
      break;
    }
  s.currentConfig = chosen;
  // Loading must come first, because picking the active zone reads the zones that the load copies
  // in.
  scr_load_probe_setup();
  scr_pick_active_zone();
  return chosen;
}

// True when the variant text starts with a space.
bool scr_variant_text_blank() { return Scanner().variantText[0] == ' '; }

void scr_set_current_zone(int zone) {
  if (zone < 0 || zone >= kScannerZones) return;
  // Copies the zone into currentZone, which the current-zone item rows read.
  Scanner().currentZone = Scanner().zones[static_cast<std::size_t>(zone)];
}

// ---------------------------------------------------------------- the settings part

namespace {

// The part both forms share: the SVK form carries the variant text and the scale only
// from version 2 on and no scanner-name selector.
enum class FormKind { Svk, Sps };

// The fields are read in this order, and WriteForm must write them in the same order.
void ReadForm(ByteReader& in, std::int32_t version, FormKind kind) {
  ScannerState& s = Scanner();
  // The SPS form always has the variant text and scale, while the SVK form has them only from
  // version 2 on.
  const bool full = kind == FormKind::Sps || version >= 2;
  if (full) scr_read_counted_text(s.variantText, in);
  scr_take(in, s.gain);
  scr_take(in, s.cross);
  scr_take(in, s.along);
  scr_take(in, s.zoneCount);
  // A stored zone count outside 1 to 8 becomes 8.
  s.zoneCount = ZoneCountOf(s.zoneCount);
  scr_take(in, s.calibrationZone);
  scr_take(in, s.airCode);
  if (full) scr_take(in, s.scale);
  if (kind == FormKind::Sps) scr_take(in, s.nameSelector);
  ReadZones(s.zones, in, version);
}

void WriteForm(ByteWriter& out, std::int32_t version, FormKind kind) {
  const ScannerState& s = Scanner();
  const bool full = kind == FormKind::Sps || version >= 2;
  if (full) scr_write_counted_text(out, s.variantText);
  out.U8(s.gain).F32(s.cross).F32(s.along).U32(s.zoneCount).U32(s.calibrationZone).U32(s.airCode);
  if (full) out.U32(s.scale);
  if (kind == FormKind::Sps) out.U8(s.nameSelector);
  WriteZones(out, s.zones, version);
}

}  // namespace

void scr_read_svk_form(ByteReader& in, std::int32_t version) { ReadForm(in, version, FormKind::Svk); }

void scr_write_svk_form(ByteWriter& out, std::int32_t version) { WriteForm(out, version, FormKind::Svk); }

void scr_read_sps_form(ByteReader& in, std::int32_t version) {
  ScannerState& s = Scanner();
  ReadForm(in, version, FormKind::Sps);
  std::uint32_t count = 0;
  scr_take(in, count);
  // Only eight configurations are kept. A count of 10 in version 2 reads eight and passes over 2 ×
  // ConfigEntrySize(2) bytes.
  s.configCount = std::min<std::uint32_t>(count, kScannerConfigs);
  for (std::uint32_t i = 0; i < s.configCount; ++i) ReadConfig(s.configs[i], in, version);
  // Entries beyond the eight the state holds are passed over.
  if (count > kScannerConfigs) in.Skip((count - kScannerConfigs) * ConfigEntrySize(version));
  // Only a name selector from 1 to 127, as a signed byte, replaces the screen's scanner name byte.
  if (static_cast<std::int8_t>(s.nameSelector) > 0) Screen().info.scannerNameByte = s.nameSelector;
}

void scr_write_sps_form(ByteWriter& out, std::int32_t version) {
  const ScannerState& s = Scanner();
  WriteForm(out, version, FormKind::Sps);
  // The count written is the clamped count kept on read, so it matches the configurations that
  // follow.
  out.U32(s.configCount);
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.configCount, kScannerConfigs); ++i)
    WriteConfig(out, s.configs[i], version);
}

void scr_read_svk_settings(const DeviceRecordHeader& header, std::string_view data) {
  ScannerState& s = Scanner();
  s.header = header;
  const auto version = static_cast<std::int32_t>(header.layoutVersion);
  ByteReader in(data);
  scr_read_svk_form(in, version);
  // From version 2 the description follows the form. Its zone count replaces the one the form
  // gave.
  if (version >= 2) {
    scr_read_scanner_info(s.info, in);
    s.zoneCount = s.info.ZoneCount();
  }
}

void scr_write_svk_settings(ByteWriter& out) {
  const ScannerState& s = Scanner();
  const auto version = static_cast<std::int32_t>(s.header.layoutVersion);
  scr_write_svk_form(out, version);
  if (version >= 2) out.Bytes(s.info.bytes.data(), kScannerInfoSize);
}

// ---------------------------------------------------------------- item rows

namespace {

template <typename T>
std::span<const std::uint8_t> ConstBytes(const T& value) {
  // A byte view of a live field, which the value items read when they are shown.
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

// These lambdas capture nothing and read the state at each call, so every item shows the current
// values.
#define SCANNER(member) [] { return ConstBytes(Screen().scanner.member); }
#define ZONE(member) [] { return ConstBytes(Screen().scanner.currentZone.member); }
#define INFO_FIELD(offset, size)                                                       \
  []() -> std::span<const std::uint8_t> {                                              \
    return std::span<const std::uint8_t>(Screen().scanner.info.bytes).subspan(offset, size); \
  }
#define CONFIG_NUMBER(k) [] { return ConstBytes(Screen().scanner.configs[k].number); }

const IntFormat kPlainInt{};
const FloatFormat kNumber{};
const FlagFormat kZoneFlag1{kZoneMark1, 1580, 1581, 1580, 1581};
const FlagFormat kZoneFlag2{kZoneMark2, 1580, 1581, 1580, 1581};
const FlagFormat kZoneFlag3{0x40, 1580, 1581, 1580, 1581};
const FlagFormat kZoneFlag4{0x80, 1580, 1581, 1580, 1581};

std::string GainText(std::span<const std::uint8_t> value) {
  // The stored gain counts twentieths, so 20 shows as 1 and 30 as 1.5.
  return scr_format_number(value.empty() ? 0.0f : static_cast<float>(value[0]) / 20.0f);
}
const CustomFormat kGain{0, GainText};
std::string FrequencyText(std::span<const std::uint8_t>) {
  // Shows the frequency float from the description rather than the bytes it is given.
  return scr_format_number(Screen().scanner.info.Frequency());
}
const CustomFormat kFrequency{0, FrequencyText};

const ValueItem vVariant{kValueText, SCANNER(variantText)};
const ValueItem vZoneCount{kValueInt, SCANNER(zoneCount), &kPlainInt};
const ValueItem vCalibration{kValueInt, SCANNER(calibrationZone), &kPlainInt};
const ValueItem vGain{kValueCustom, SCANNER(gain), &kGain, 0, 23};
const ValueItem vAirCode{kValueInt, SCANNER(airCode), &kPlainInt};
const ValueItem vScale{kValueInt, SCANNER(scale), &kPlainInt};
const ValueItem vCross{kValueFloat, SCANNER(cross), &kNumber, 0, 33};
const ValueItem vAlong{kValueFloat, SCANNER(along), &kNumber, 0, 33};
const ValueItem vZoneCross{kValueFloat, ZONE(cross), &kNumber, 0, 33};
const ValueItem vZoneAlong{kValueFloat, ZONE(along), &kNumber, 0, 33};
const ValueItem vZoneSwitch1{kValueFlag, ZONE(mode), &kZoneFlag1};
const ValueItem vZoneSwitch2{kValueFlag, ZONE(mode), &kZoneFlag2};
const ValueItem vZoneSwitch3{kValueFlag, ZONE(mode), &kZoneFlag3};
const ValueItem vZoneSwitch4{kValueFlag, ZONE(mode), &kZoneFlag4};
const ValueItem vNameByte{kValueInt, [] { return ConstBytes(Screen().info.scannerNameByte); },
                          &kPlainInt};
const ValueItem vProduct{kValueText, INFO_FIELD(ScannerInfo::kProduct, 32)};
const ValueItem vVendor{kValueText, INFO_FIELD(ScannerInfo::kVendor, 32)};
const ValueItem vNumber{kValueText, INFO_FIELD(ScannerInfo::kNumber, 8)};
const ValueItem vEncoder{kValueText, INFO_FIELD(ScannerInfo::kEncoder, 7)};
const ValueItem vYear{kValueText, INFO_FIELD(ScannerInfo::kYear, 7)};
const ValueItem vAppointment{kValueText, INFO_FIELD(ScannerInfo::kAppointment, 7)};
const ValueItem vQualification{kValueText, INFO_FIELD(ScannerInfo::kQualification, 23)};
const ValueItem vFrequency{kValueCustom, INFO_FIELD(128, 4), &kFrequency};
const ValueItem vConfigNumbers[kScannerConfigs] = {
    {kValueInt, CONFIG_NUMBER(0), &kPlainInt}, {kValueInt, CONFIG_NUMBER(1), &kPlainInt},
    {kValueInt, CONFIG_NUMBER(2), &kPlainInt}, {kValueInt, CONFIG_NUMBER(3), &kPlainInt},
    {kValueInt, CONFIG_NUMBER(4), &kPlainInt}, {kValueInt, CONFIG_NUMBER(5), &kPlainInt},
    {kValueInt, CONFIG_NUMBER(6), &kPlainInt}, {kValueInt, CONFIG_NUMBER(7), &kPlainInt}};

#undef SCANNER
#undef ZONE
#undef INFO_FIELD
#undef CONFIG_NUMBER

// Gives 1 when the variant text starts with a space, and 0 otherwise.
int VariantTest() { return scr_variant_text_blank() ? 1 : 0; }

ScreenItem Row(int caption, const ValueItem& value, ItemTest test = nullptr) {
  return ScreenItem{0, caption, nullptr, &value, test};
}

void AddScannerItems() {
  // The rows are static because the settings list keeps their addresses.
  static const ScreenItem kVariant = Row(1590, vVariant, VariantTest);
  static const ScreenItem kScannerRows[] = {
      Row(1125, vAppointment), Row(1126, vCalibration), Row(1127, vEncoder),
      Row(1128, vFrequency),   Row(1129, vNumber),      Row(1130, vProduct),
      Row(1131, vQualification), Row(1132, vGain),      Row(1133, vVendor),
      Row(1134, vYear),        Row(1135, vZoneCount),   Row(1140, vAlong),
      Row(1141, vCross),       Row(1142, vAirCode),     Row(1143, vScale),
      Row(1539, vNameByte),
  };
  static const ScreenItem kConfigRows[kScannerConfigs] = {
      Row(1145, vConfigNumbers[0]), Row(1146, vConfigNumbers[1]), Row(1147, vConfigNumbers[2]),
      Row(1148, vConfigNumbers[3]), Row(1149, vConfigNumbers[4]), Row(1150, vConfigNumbers[5]),
      Row(1151, vConfigNumbers[6]), Row(1152, vConfigNumbers[7])};
  static const ScreenItem kZoneRows[] = {
      Row(1140, vZoneAlong),   Row(1141, vZoneCross),   Row(1575, vZoneSwitch4),
      Row(1577, vZoneSwitch1), Row(1578, vZoneSwitch2), Row(1579, vZoneSwitch3),
  };
  std::vector<SettingsItemRow>& rows = scr_settings_items();
  // The variant row belongs to the scanner family. The description, setting and configuration rows
  // go to scanner settings, and the zone rows to the current zone.
  rows.push_back({ItemFamily::Scanner, 1590, &kVariant});
  for (const ScreenItem& item : kScannerRows) rows.push_back({ItemFamily::ScannerSettings, item.caption, &item});
  for (const ScreenItem& item : kConfigRows) rows.push_back({ItemFamily::ScannerSettings, item.caption, &item});
  for (const ScreenItem& item : kZoneRows) rows.push_back({ItemFamily::CurrentZone, item.caption, &item});
}

}  // namespace

void scr_bind_scanner_records(std::vector<RuveloRecordType>& rows) {
  for (RuveloRecordType& row : rows) {
    // Only types 1536 and 1537 are bound here, and any other row is left as it was.
    switch (row.recordType) {
      case 1536:
      case 1537:
        row.readHeaderAndData = scr_read_svk_settings;
        row.writeHeaderAndData = scr_write_svk_settings;
        break;
      default: break;
    }
  }
  // The scan and wheel records are bound afterwards, and the item rows are registered last.
  scr_bind_scan_records(rows);
  scr_bind_wheel();
  AddScannerItems();
}
