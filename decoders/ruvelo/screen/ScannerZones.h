#pragma once
// The multi-zone scanning probe of the SVK and SPS records: its zone table, the 132-byte
// scanner description kept byte for byte, the stored configurations, the active zone and
// the configuration in force; the scanner settings part of the records in its two forms
// (SVK and SPS) with the readers of record types 1536/1537, and the scanner item rows.
// Counts from records are clamped where they are read: zone counts to 1-8 (out of range
// gives 8, as a stored configuration does), configurations to 8, the variant text to its
// 223 bytes.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/screen/RecordInfo.h"
#include "platform/ByteReader.h"

constexpr int kScannerZones = 8;
constexpr int kScannerConfigs = 8;
constexpr std::size_t kScannerInfoSize = 132;
constexpr std::size_t kVariantTextSize = 223;
constexpr float kScannerFrequency = 57.6f;

// Zone mode marks.
enum : std::uint32_t {
  kZoneMark1 = 0x10,
  kZoneMark2 = 0x20,
  kZoneModeBits = 0xF0,
};
// Redraw flags of the scanner state.
enum : std::uint32_t {
  kScannerRedrawTrace = 0x4,
  kScannerZoneChanged = 0x10,
  kScannerScreenSetUp = 0x8000,
};

struct ScannerZone {
  std::int8_t type = 0;
  std::uint32_t mode = 0;
  std::uint32_t level = 0;
  float cross = 0;
  float along = 0;
  std::uint32_t extra = 0;
};

// The scanner description; the screen items read its fields at fixed places.
struct ScannerInfo {
  std::array<std::uint8_t, kScannerInfoSize> bytes{};

  static constexpr std::size_t kProduct = 8, kVendor = 40, kNumber = 72, kEncoder = 84,
                               kYear = 91, kAppointment = 98, kQualification = 105;

  std::uint32_t ConfigNumber() const { return Word(0); }
  void SetConfigNumber(std::uint32_t v) { SetWord(0, v); }
  std::uint8_t ActiveZoneByte() const { return bytes[4]; }
  void SetActiveZoneByte(std::uint8_t v) { bytes[4] = v; }
  // The zone count as stored, and clamped to 1-8 as the state takes it.
  std::uint32_t StoredZoneCount() const { return Word(80); }
  std::uint32_t ZoneCount() const;
  void SetZoneCount(std::uint32_t v) { SetWord(80, v); }
  float Frequency() const;
  void SetFrequency(float v);

  std::uint32_t Word(std::size_t offset) const;
  void SetWord(std::size_t offset, std::uint32_t v);
};

struct ScannerConfig {
  std::uint32_t number = 0;
  std::array<ScannerZone, kScannerZones> zones{};
  std::uint32_t zoneCount = 0;
  std::uint32_t calibrationZone = 0;
  std::uint32_t airCode = 0;
  std::uint8_t gain = 0;
  ScannerInfo info;
  std::uint32_t scale = 0;
};

struct ScannerState {
  std::uint32_t redraw = 0;
  std::array<ScannerZone, kScannerZones> zones{};
  std::uint32_t zoneCount = 1;
  std::uint32_t calibrationZone = 1;
  std::uint32_t airCode = 1;
  std::uint8_t gain = 0;  // 0.05 dB steps above the calibration gain
  float cross = 0;
  float along = 0;
  ScannerInfo info;
  std::array<std::uint8_t, kVariantTextSize> variantText{};
  std::uint32_t scale = 1;
  std::uint8_t nameSelector = 0;
  TextSlot material{};
  std::uint32_t configCount = 0;
  std::array<ScannerConfig, kScannerConfigs> configs{};
  int activeZone = -1;     // index into the zone table; -1 none
  int currentConfig = 0;   // index into the configurations
  ScannerZone currentZone;  // the zone the decoder shows in its zone rows
  // The header of the last scanner record read (its layout version decides the forms).
  DeviceRecordHeader header;
};

// Operations on the active zone and the configurations.
void scr_set_active_probe(int zone, std::uint8_t mode);
void scr_restore_active_zone();
int scr_active_probe_index();
std::string_view scr_probe_caption();
int scr_config_index();
void scr_load_probe_setup();
void scr_pick_active_zone();
int scr_select_config(std::uint32_t number);
bool scr_variant_text_blank();
// Copies zone n of the zone table into the zone the zone rows show (n outside: nothing).
void scr_set_current_zone(int zone);

// The scanner settings part in its two forms; `version` is the record's layout version.
void scr_read_svk_form(platform::ByteReader& in, std::int32_t version);
void scr_write_svk_form(platform::ByteWriter& out, std::int32_t version);
void scr_read_sps_form(platform::ByteReader& in, std::int32_t version);
void scr_write_sps_form(platform::ByteWriter& out, std::int32_t version);
void scr_read_scanner_info(ScannerInfo& info, platform::ByteReader& in);

// Readers and writers of record types 1536/1537.
void scr_read_svk_settings(const DeviceRecordHeader& header, std::string_view data);
void scr_write_svk_settings(platform::ByteWriter& out);

// Binds the scanner record types' readers and writers to their rows and adds the scanner
// item rows (called once, by the table of record types).
struct RuveloRecordType;
void scr_bind_scanner_records(std::vector<RuveloRecordType>& rows);
