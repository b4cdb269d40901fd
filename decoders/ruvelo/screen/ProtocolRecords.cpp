/*
 * Reads and writes the protocol records of types 259 (A-scan) and 4355 (B-scan), which share a
 * leading part and differ only in their tail. ReadProtocolPart and WriteProtocolPart walk the same
 * fields in the same order, chosen by the header's layout version, so a change to one must be
 * mirrored in the other. Reading fills the shared renderer state (settings, record info and
 * protocol record). Writing reads that state back and takes the layout version from the header the
 * last read stored. scr_bind_protocol_records plugs these readers and writers into the record-type
 * rows.
 */
#include <algorithm>
#include <bit>

#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsSection.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// Version 0 reads these coded items in this order where version 1 has its tagged text, its three
// raw defect words and the 0xC00B0000 item: the object name slot, defect height, width and
// orientation, then the defect code.
constexpr std::uint32_t kVersion0Groups[] = {0xC0100000, 0x80060000, 0x80070000, 0x80040000,
                                             0xC00B0000};
constexpr std::uint32_t kStripColumns = 290;

// On channel-kind devices a type 259 record has one extra byte before the settings; reading skips
// it and writing emits a zero.
bool HasPadByte(std::int32_t recordType) {
  return recordType == 259 && scr_device_kind() == kDeviceKindChannels;
}

// Rows 1 to 10, shared by both types.
void ReadProtocolPart(const DeviceRecordHeader& header, ByteReader& in) {
  RendererState& s = Screen();
  ProtocolRecord& p = s.protocolRecord;
  RecordInfo& info = s.info;
  const auto version = static_cast<std::int32_t>(header.layoutVersion);
  p.header = header;
  if (HasPadByte(static_cast<std::int32_t>(header.recordType))) in.Skip(1);
  ReadDgsSection(s.settings, in, version);
  scr_read_record_info(info, in, version);
  // Only versions 0 and 1 carry this word; version 2 and later also skip both branches below.
  if (version < 2) info.word80020000 = in.U16();
  if (version == 0) {
    for (std::uint32_t code : kVersion0Groups) scr_read_info_item(info, in, code, version);
  } else if (version == 1) {
    scr_read_tagged_text(p.text, in, version);
    info.defectHeight = in.U32();
    info.defectWidth = in.U32();
    info.defectOrientation = in.U32();
    scr_read_info_item(info, in, 0xC00B0000, version);
  }
  info.defectPresence = in.U16();
  scr_read_echo(s.settings.gateResult, in);
  scr_read_echo(s.settings.traceResult, in);
  // The own-results bit is forced on whatever the stored word holds, so a record written
  // afterwards carries it as well.
  s.settings.flagsC = in.U16() | kFlagOwnResults;
  // The table size is present only when the settings' probe list flag is non-zero; the writer
  // tests the same flag.
  if (s.settings.probeListFlag != 0) scr_read_dgs_table_size(in);
}

void WriteProtocolPart(ByteWriter& out, std::int32_t recordType) {
  const RendererState& s = Screen();
  const ProtocolRecord& p = s.protocolRecord;
  const RecordInfo& info = s.info;
  // The version comes from the stored header, so a record must have been read before it can be
  // written.
  const auto version = static_cast<std::int32_t>(p.header.layoutVersion);
  if (HasPadByte(recordType)) out.U8(0);
  WriteDgsSection(out, s.settings, version);
  scr_write_record_info_version(out, info, version, 0xC0000000u);
  // The 16-bit fields are written from 32-bit values by narrowing, which drops any higher bits.
  if (version < 2) out.U16(static_cast<std::uint16_t>(info.word80020000));
  if (version == 0) {
    for (std::uint32_t code : kVersion0Groups) scr_write_info_item(out, info, code, version);
  } else if (version == 1) {
    scr_write_tagged_text(out, p.text, version);
    out.U32(info.defectHeight).U32(info.defectWidth).U32(info.defectOrientation);
    scr_write_info_item(out, info, 0xC00B0000, version);
  }
  out.U16(static_cast<std::uint16_t>(info.defectPresence));
  scr_write_echo(out, s.settings.gateResult);
  scr_write_echo(out, s.settings.traceResult);
  out.U16(static_cast<std::uint16_t>(s.settings.flagsC));
  if (s.settings.probeListFlag != 0)
    for (std::uint32_t v : p.dgsTableSize) out.U32(v);
}

}  // namespace

void scr_read_dgs_table_size(ByteReader& in) {
  RendererState& r = Screen();
  auto& size = r.protocolRecord.dgsTableSize;
  // The raw values stay in dgsTableSize for writing, while the signed work dimensions are clamped
  // to INT32_MAX: 0x80000000 becomes 2147483647.
  for (std::uint32_t& v : size) v = in.U32();
  const auto dimension = [](std::uint32_t v) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(v, INT32_MAX));
  };
  DgsWork& w = r.settings.dgsWork;
  w.rows = dimension(size[0]);
  w.columns = dimension(size[1]);
  w.depth = dimension(size[2]);
}

void scr_read_echo(EchoResult& echo, ByteReader& in) {
  PointTable table{};
  ReadPointTable(table, in);
  // std::bit_cast needs both types to have the same size and be trivially copyable, which the
  // compiler checks; the bytes pass through unchanged.
  echo = std::bit_cast<EchoResult>(table);
}

void scr_write_echo(ByteWriter& out, const EchoResult& echo) {
  WritePointTable(out, std::bit_cast<PointTable>(echo));
}

std::int32_t scr_strip_zoom(std::uint32_t columns) {
  // Example: 290 columns give 0 (one stored column per strip column), 291 and 580 give 1, and 581
  // gives 2. Zero columns give 0.
  if (columns == 0) return 0;
  // ceil(c / 290) - 1, without the overflow of c + 289.
  return static_cast<std::int32_t>((columns - 1) / kStripColumns);
}

void scr_read_protocol_a(const DeviceRecordHeader& header, std::string_view data) {
  DeviceSettings& s = Screen().settings;
  ByteReader in(data);
  ReadProtocolPart(header, in);
  // Type 259 tail: the zone's level, begin and end as floats.
  s.zoneLevel = in.F32();
  s.zoneBegin = in.F32();
  s.zoneEnd = in.F32();
}

void scr_read_protocol_b(const DeviceRecordHeader& header, std::string_view data) {
  ProtocolRecord& p = Screen().protocolRecord;
  ByteReader in(data);
  ReadProtocolPart(header, in);
  // Type 4355 tail: the stored column count, which also sets the strip zoom and the strip's column
  // count.
  p.columnCount = in.U32();
  p.stripZoom = scr_strip_zoom(p.columnCount);
  scr_set_strip_columns(p.columnCount);
}

void scr_write_protocol(ByteWriter& out, std::int32_t recordType) {
  const DeviceSettings& s = Screen().settings;
  WriteProtocolPart(out, recordType);
  // Any type other than 259 gets the 4355 tail.
  if (recordType == 259)
    out.F32(s.zoneLevel).F32(s.zoneBegin).F32(s.zoneEnd);
  else
    out.U32(Screen().protocolRecord.columnCount);
}

void scr_bind_protocol_records(std::vector<RuveloRecordType>& rows) {
  // Rows of other types are left unchanged. Each write lambda fixes its record type so the shared
  // writer picks the matching pad byte and tail.
  for (RuveloRecordType& row : rows) {
    if (row.recordType == 259) {
      row.readHeaderAndData = scr_read_protocol_a;
      row.writeHeaderAndData = [](ByteWriter& out) { scr_write_protocol(out, 259); };
    } else if (row.recordType == 4355) {
      row.readHeaderAndData = scr_read_protocol_b;
      row.writeHeaderAndData = [](ByteWriter& out) { scr_write_protocol(out, 4355); };
    }
  }
}
