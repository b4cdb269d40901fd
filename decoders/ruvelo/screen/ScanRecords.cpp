/*
 * Reads and writes the SPS scan records and keeps the scan table that the scan screens show. The
 * settings, protocol and block readers fill the shared screen state and clamp the scan count to
 * the table's slots. Each writer stores back the same fields in the same order. scr_select_scan
 * takes the current scan and loads its configuration. It then copies 320 samples of that scan into
 * the trace and marks the scan's zone as the active probe. scr_init_scan_table builds the per-slot
 * choice items and the zone name table, and scr_bind_scan_records connects the readers and writers
 * to their record types.
 */
#include "decoders/ruvelo/screen/ScanRecords.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "decoders/ruvelo/screen/ScanWindow.h"
#include "decoders/ruvelo/screen/ScannerZones.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/NumberFormat.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// Short access to the scan part of the shared screen state.
ScanScreens& Scans() { return Screen().scans; }

// The number of table slots that hold scans, which is never more than the table's 50 slots. A
// stored count of 70 gives 50, so loops and copies stay inside the table.
std::uint32_t ScansInUse() { return std::min<std::uint32_t>(Scans().scanCount, kScanSlots); }

// The scan-mark choice of the scan rows.
const ChoicePair kScanMarks[] = {{0, 1009}, {1, 1011}, {2, 1010}, {3, 1012}};
// Connects the four mark pairs to the scan-mark choice that every slot's value item shares.
const ChoiceFormat kScanMarkChoice{0xFFFFFFFFu, nullptr, kScanMarks};

// Returns a view of the four bytes of slot K's live scanMark. The view is taken at each call, so
// it follows the table after every read.
template <int K>
std::span<const std::uint8_t> ScanMark() {
  const std::uint32_t& mark = Screen().scans.table[K].scanMark;
  return {reinterpret_cast<const std::uint8_t*>(&mark), sizeof mark};
}
// Builds at compile time one reference per slot, 50 in all. A value reference takes no argument,
// so each slot needs its own instantiation of ScanMark.
template <std::size_t... K>
constexpr std::array<ValueRef, sizeof...(K)> ScanMarkRefs(std::index_sequence<K...>) {
  return {&ScanMark<static_cast<int>(K)>...};
}
constexpr auto kScanMarkRefs = ScanMarkRefs(std::make_index_sequence<kScanSlots>());

}  // namespace

// ---------------------------------------------------------------- the protocol part

void scr_read_scan_protocol_info(ByteReader& in, std::int32_t version, ScanProtocol kind) {
  // The reads must follow the exact order of scr_write_scan_protocol_info, because each field is
  // taken in turn from the same stream.
  RecordInfo& info = Screen().info;
  ScannerState& scanner = Screen().scanner;
  scr_read_record_info(info, in, version);
  // Only layouts before version 2 carry this word, and they store it as 16 bits.
  if (version < 2) scr_take_as<std::uint16_t>(in, info.word80020000);
  scr_take(in, info.defectOrientation);
  // Only the first four bytes of defectCode are filled from the record.
  scr_copy_bytes(std::span<std::uint8_t>(info.defectCode).first(4), 4, in);
  // The same stored word goes to a different field depending on the protocol.
  scr_take(in, kind == ScanProtocol::Sps ? info.defectPresence : info.flagsWord);
  scr_read_tagged_text(info.objectNameSlot, in, version);
  scr_read_tagged_text(scanner.material, in, version);
  scr_read_scanner_info(scanner.info, in);
  scr_take(in, scanner.gain);
}

void scr_write_scan_protocol_info(ByteWriter& out, std::int32_t version, ScanProtocol kind) {
  const RecordInfo& info = Screen().info;
  const ScannerState& scanner = Screen().scanner;
  // Writes in the reader's order. For version < 2 the word is narrowed to 16 bits, so any higher
  // bits are not stored.
  scr_write_record_info_version(out, info, version, 0xC0000000u);
  if (version < 2) out.U16(static_cast<std::uint16_t>(info.word80020000));
  out.U32(info.defectOrientation).Bytes(info.defectCode.data(), 4);
  out.U32(kind == ScanProtocol::Sps ? info.defectPresence : info.flagsWord);
  scr_write_tagged_text(out, info.objectNameSlot, version);
  scr_write_tagged_text(out, scanner.material, version);
  out.Bytes(scanner.info.bytes.data(), kScannerInfoSize).U8(scanner.gain);
}

// ---------------------------------------------------------------- readers and writers

void scr_read_sps_settings(const DeviceRecordHeader& header, std::string_view data) {
  // The header is kept so that the writer uses the same layout version. The stored frequency is
  // then always replaced by kScannerFrequency.
  ScannerState& s = Screen().scanner;
  s.header = header;
  ByteReader in(data);
  scr_read_sps_form(in, static_cast<std::int32_t>(header.layoutVersion));
  s.info.SetFrequency(kScannerFrequency);
}

void scr_write_sps_settings(ByteWriter& out) {
  scr_write_sps_form(out, static_cast<std::int32_t>(Screen().scanner.header.layoutVersion));
}

// Reads the scanner form, the shared protocol part and the two counts, in that order.
void scr_read_sps_protocol(const DeviceRecordHeader& header, std::string_view data) {
  ScannerState& s = Screen().scanner;
  ScanScreens& scans = Scans();
  s.header = header;
  const auto version = static_cast<std::int32_t>(header.layoutVersion);
  ByteReader in(data);
  scr_read_sps_form(in, version);
  scr_read_scan_protocol_info(in, version, ScanProtocol::Sps);
  scr_take(in, scans.scanCount);
  // Clamps the count so that ScansInUse, the block reader and the selection index only existing
  // slots.
  scans.scanCount = std::min<std::uint32_t>(scans.scanCount, kScanSlots);
  scr_take(in, scans.furtherCount);
  // The zone count is taken again from the scanner description that was just read, replacing the
  // one the form set.
  s.zoneCount = s.info.ZoneCount();
  s.info.SetFrequency(kScannerFrequency);
}

void scr_write_sps_protocol(ByteWriter& out) {
  const auto version = static_cast<std::int32_t>(Screen().scanner.header.layoutVersion);
  scr_write_sps_form(out, version);
  scr_write_scan_protocol_info(out, version, ScanProtocol::Sps);
  // Writes the count as it was clamped on read, so a record that held more than 50 scans is
  // written with 50.
  out.U32(Scans().scanCount).U32(Scans().furtherCount);
}

void scr_read_sps_protocol_block(const DeviceRecordHeader&, const DeviceRecordBlock& block) {
  ScanScreens& scans = Scans();
  // The bytes wanted are the raw entries of the scans in use. For example, 3 scans need 3 × 20036
  // = 60108 bytes.
  const std::size_t wanted = ScansInUse() * sizeof(ScanEntry);
  // A block of 40000 bytes for those 3 scans fills the first entry and part of the second. The
  // rest keep their earlier contents, and bytes past the wanted size are ignored.
  const std::size_t n = std::min(wanted, block.bytes.size());
  // The entries are kept exactly as stored; a short block fills what it holds.
  std::memcpy(static_cast<void*>(scans.table.data()), block.bytes.data(), n);
  // A new block always starts the selection at the first scan.
  scans.currentScan = 0;
}

void scr_write_sps_protocol_block(ByteWriter& out) {
  // Writes the entries in use byte for byte, as the block reader takes them.
  out.Bytes(Scans().table.data(), ScansInUse() * sizeof(ScanEntry));
}

// ---------------------------------------------------------------- title and selection

void scr_scan_title(std::string* buffer, int n) {
  // Without a buffer there is nothing to write. A scan index outside the table leaves the buffer
  // empty.
  if (!buffer) return;
  buffer->clear();
  if (n < 0 || n >= kScanSlots) return;
  const ScanEntry& s = Scans().table[static_cast<std::size_t>(n)];
  const std::string t1016(scr_text(1016));
  const int number = static_cast<int>(s.configNumber);
  // A scan whose range starts and ends on the same value gets the single-value title, text 379
  // with one number. Any other scan gets text 380 with both ends, placed after texts 1278 and
  // 1279.
  if (s.rangeStart == s.rangeEnd)
    *buffer = platform::FormatC("%s \xB9%2d, %s %d", t1016.c_str(), number,
                                std::string(scr_text(379)).c_str(), static_cast<int>(s.rangeStart));
  else
    *buffer = platform::FormatC("%s \xB9%2d, %s%s%d%s%d", t1016.c_str(), number,
                                std::string(scr_text(380)).c_str(),
                                std::string(scr_text(1278)).c_str(), static_cast<int>(s.rangeStart),
                                std::string(scr_text(1279)).c_str(), static_cast<int>(s.rangeEnd));
}

int scr_scan_window_start(const ScanEntry& scan) {
  // A scan that recorded fewer than 320 samples is shown from its first sample.
  if (scan.recordedLength < static_cast<std::uint32_t>(kScanWindow)) return 0;
  // For a scan whose windowLimit is past 9680, the window is the last 320 samples.
  if (scan.windowLimit > static_cast<std::uint32_t>(kScanWindowLast)) return kScanWindowLast;
  // Otherwise the window is centred on windowCentre and clamped so that start + 319 stays within
  // the 10000 samples. A centre of 5000 gives 4840, and a centre of 100 gives −60, which becomes
  // 0.
  const std::int64_t start = static_cast<std::int64_t>(scan.windowCentre) - kScanWindow / 2;
  return static_cast<int>(std::clamp<std::int64_t>(start, 0, kScanWindowLast));
}

void scr_select_scan() {
  ScannerState& scanner = Screen().scanner;
  ScanScreens& scans = Scans();
  // Clears the mode of each zone in use, capped at the zone array's size, so only the zone chosen
  // below keeps a mode.
  for (std::uint32_t i = 0; i < scanner.zoneCount && i < kScannerZones; ++i) scanner.zones[i].mode = 0;
  int zone = 0;
  // With no scans, the state falls back to one configuration numbered 0, a flat trace and zone 0
  // with mark 1. The index −1 marks that there is no current scan.
  if (ScansInUse() == 0) {
    scans.currentScan = -1;
    scanner.configs[0].number = 0;
    scanner.configs[0].info.SetConfigNumber(0);
    scans.trace.fill(0);
    scanner.configCount = 1;
    scanner.zones[0].mode = kZoneMark1;
  } else {
    // A current index outside the scans in use falls back to the first scan.
    if (scans.currentScan < 0 || scans.currentScan >= static_cast<int>(ScansInUse()))
      scans.currentScan = 0;
    const ScanEntry& scan = scans.table[static_cast<std::size_t>(scans.currentScan)];
    // The configuration must be loaded first, because it replaces the zone array. The scan's mode
    // written below would otherwise be overwritten.
    scr_select_config(scan.configNumber);
    const int start = scr_scan_window_start(scan);
    // Copies the 320 samples from the window start into the trace, widening each from 16 to 32
    // bits.
    for (int i = 0; i < kScanWindow; ++i)
      scans.trace[static_cast<std::size_t>(i)] = scan.samples[static_cast<std::size_t>(start + i)];
    // The zone of the maximum is 1-based; 0 or a zone beyond those in use selects zone 0.
    zone = static_cast<int>(scan.zoneWord & 0xF) - 1;
    if (zone < 0 || zone >= static_cast<int>(scanner.zoneCount)) zone = 0;
    // The assignment keeps only the scan's mark bits and drops the zone's low bits.
    scanner.zones[static_cast<std::size_t>(zone)].mode = scan.zoneWord & kZoneModeBits;
  }
  ScannerZone& z = scanner.zones[static_cast<std::size_t>(zone)];
  // A zone without a mode gets mark 1. Each mark then also sets its low bit (0x1 for mark 1, 0x2
  // for mark 2) before the zone is made the active probe.
  if (z.mode == 0) z.mode = kZoneMark1;
  if (z.mode & kZoneMark1) z.mode |= 0x1;
  if (z.mode & kZoneMark2) z.mode |= 0x2;
  scr_set_active_probe(zone, static_cast<std::uint8_t>(z.mode & 0xFF));
}

void scr_init_scan_table() {
  ScanScreens& scans = Scans();
  for (std::size_t k = 0; k < kScanSlots; ++k) {
    // Each slot's value reads its own scanMark through its slot reference and shares the same
    // choice format. The item for each slot uses caption 1136 and points at that slot's value.
    scans.scanValues[k] = ValueItem{kValueChoice, kScanMarkRefs[k], &kScanMarkChoice, 7, -1};
    scans.scanItems[k] = ScreenItem{0, 1136, nullptr, &scans.scanValues[k], nullptr};
  }
  // Zone n is named by the screen's "control zone" text and its number.
  const std::string control(scr_text(1529));
  // Zone n is named as the control text, a space and n, for example "<text> 7".
  for (std::size_t n = 0; n < kZoneNames; ++n) {
    const std::string name = platform::FormatC("%s %d", control.c_str(), static_cast<int>(n));
    auto& slot = scans.zoneNames[n];
    // Zeroing the slot first and copying at most 208 characters keeps a terminating zero in every
    // name.
    slot.fill(0);
    std::copy_n(name.begin(), std::min(name.size(), kZoneNameSize - 1), slot.begin());
  }
}

std::string scr_zone_name(std::uint32_t number) {
  if (number >= kZoneNames) return {};
  const auto& slot = Scans().zoneNames[number];
  // Reads up to the first zero, and the last byte of each slot is always zero.
  return std::string(slot.begin(), std::find(slot.begin(), slot.end(), '\0'));
}

void scr_bind_scan_records(std::vector<RuveloRecordType>& rows) {
  // Sets the handlers only on the record types this part knows, and leaves every other row as it
  // was. The block-writer lambdas drop their int argument.
  for (RuveloRecordType& row : rows) {
    switch (row.recordType) {
      case 13824:
      case 13825:
        row.readHeaderAndData = scr_read_sps_settings;
        row.writeHeaderAndData = scr_write_sps_settings;
        break;
      case 13827:
      case 30211:
        row.readHeaderAndData = scr_read_sps_protocol;
        row.writeHeaderAndData = scr_write_sps_protocol;
        row.readBlock = scr_read_sps_protocol_block;
        row.writeBlock = [](ByteWriter& out, int) { scr_write_sps_protocol_block(out); };
        break;
      case 1539:
        row.readHeaderAndData = scr_read_svk_protocol;
        row.writeHeaderAndData = scr_write_svk_protocol;
        row.readBlock = scr_read_svk_protocol_block;
        row.writeBlock = [](ByteWriter& out, int) { scr_write_svk_protocol_block(out); };
        break;
      case 13828:
        row.readBlock = scr_read_sps_report_block;
        row.writeBlock = [](ByteWriter& out, int) {
          // The report block is written with the layout version of the short report's header, not
          // the scanner's.
          scr_write_sps_report_block(
              out, static_cast<std::int32_t>(Screen().shortReport.header.layoutVersion));
        };
        break;
      default: break;
    }
  }
}
