#pragma once
// The SPS multi-scan records: the settings (13824/13825), the protocol (13827 and 30211)
// with up to 50 stored scans, and the report block (13828); the scan table, the 320-sample
// trace the scan window draws, a scan's title and the selection of a scan. Scan counts are
// clamped to the 50 the table holds; a scan's zone and window start are checked against
// the zones in use and the stored samples.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ZeroedBuffer.h"
#include "platform/ByteReader.h"

constexpr int kScanSlots = 50;
constexpr int kScanSamples = 10000;
constexpr int kScanWindow = 320;
constexpr int kScanWindowLast = kScanSamples - kScanWindow;  // 9680

// One stored scan, 20036 bytes exactly as the record carries it.
struct ScanEntry {
  std::uint32_t configNumber = 0;
  std::uint32_t rangeStart = 0;
  std::uint32_t rangeEnd = 0;
  std::uint32_t zoneWord = 0;  // low four bits the 1-based zone of the maximum, 0xF0 its marks
  std::uint32_t windowLimit = 0;
  std::uint32_t recordedLength = 0;
  std::uint32_t windowCentre = 0;
  std::uint32_t scanMark = 0;
  std::uint32_t spare = 0;
  std::array<std::int16_t, kScanSamples> samples{};
};
static_assert(sizeof(ScanEntry) == 20036);

// The zone name table: names of at most 208 bytes and their zero, numbers 0 to 99.
constexpr std::size_t kZoneNameSize = 209;
constexpr std::size_t kZoneNames = 100;

struct ScanScreens {
  std::uint8_t displayMode = 0;
  std::uint32_t penColour = 0;  // the scan window's pen
  ZeroedVector<ScanEntry> table = ZeroedVector<ScanEntry>(kScanSlots);
  std::uint32_t scanCount = 0;
  int currentScan = 0;
  std::uint32_t furtherCount = 0;
  std::array<std::int32_t, kScanWindow> trace{};
  std::array<ValueItem, kScanSlots> scanValues{};
  std::array<ScreenItem, kScanSlots> scanItems{};
  // The zone name table, by the number a scan entry starts with; filled with the table.
  std::array<std::array<char, kZoneNameSize>, kZoneNames> zoneNames{};
};

// The title of scan n (0-49) into the buffer; nothing without a buffer, an empty title for
// a scan outside the table.
void scr_scan_title(std::string* buffer, int n);
void scr_select_scan();
void scr_init_scan_table();
// The name of control zone `number` from the zone name table; empty outside the table.
std::string scr_zone_name(std::uint32_t number);
// The first sample of the 320 shown of a scan.
int scr_scan_window_start(const ScanEntry& scan);

void scr_read_sps_settings(const DeviceRecordHeader& header, std::string_view data);
void scr_write_sps_settings(platform::ByteWriter& out);
void scr_read_sps_protocol(const DeviceRecordHeader& header, std::string_view data);
void scr_write_sps_protocol(platform::ByteWriter& out);
void scr_read_sps_protocol_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_write_sps_protocol_block(platform::ByteWriter& out);

struct RuveloRecordType;
void scr_bind_scan_records(std::vector<RuveloRecordType>& rows);

// The part the SPS and SVK protocols share after their scanner settings: record
// information, defect values, object name, material, scanner description and gain. The
// SPS protocol stores its fourth word as the defect presence flags, the SVK protocol as
// the flags word.
enum class ScanProtocol { Sps, Svk };
void scr_read_scan_protocol_info(platform::ByteReader& in, std::int32_t version, ScanProtocol kind);
void scr_write_scan_protocol_info(platform::ByteWriter& out, std::int32_t version, ScanProtocol kind);
