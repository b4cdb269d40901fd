/*
 * Decodes and re-encodes the TOFD records, and the trace, probe-list and column blocks, into the
 * one DeviceSettings held by Screen(), so each reader overwrites fields that a later writer emits
 * again. Each writer mirrors its reader field for field, in the same order. scr_bind_tofd_records
 * attaches the readers and writers to the record-type rows by type. A protocol record must be read
 * before its probe-list block, because that block is sized by the table dimensions the protocol
 * part stores.
 */
#include "decoders/ruvelo/screen/TofdRecords.h"

#include <algorithm>
#include <cstring>

#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "decoders/ruvelo/screen/StripScreen.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

DeviceSettings& Settings() { return Screen().settings; }

// Forced on in flagsC after every protocol read, and written back with the rest of the word.
constexpr std::uint32_t kFlagsCRead = 0x1;

// Example: flags 0x00000203 gives id 2. The low byte and the bits above 15 are ignored.
int BlockId(const DeviceRecordBlock& block) { return static_cast<int>((block.flags >> 8) & 0xFF); }

// Only a 1283 record on a channel-kind device carries one extra leading byte. The reader skips it
// and the writer emits a zero, so both layouts stay aligned.
bool HasPadByte(std::int32_t recordType) {
  return recordType == 1283 && scr_device_kind() == kDeviceKindChannels;
}

// Reads through the unsigned trace helper, then converts each sample to a signed value for the
// int32 trace arrays.
void ReadTrace(std::array<std::int32_t, kSamples>& trace, ByteReader& in) {
  std::array<std::uint32_t, kSamples> values{};
  scr_read_trace320(values, in);
  std::copy(values.begin(), values.end(), trace.begin());
}
// Each sample is written as its low 16 bits, so values outside 0 to 65535 do not come back
// unchanged after a write and read.
void WriteTrace(ByteWriter& out, const std::array<std::int32_t, kSamples>& trace) {
  for (std::int32_t v : trace) out.U16(static_cast<std::uint16_t>(v));
}

// The probe list: the row areas, the column distances and the table, by the dimensions
// the protocol carried; values past the work area's room are passed over.
void ReadProbeList(ByteReader& in) {
  // Every declared float is consumed even when it is dropped, so the reader ends past the whole
  // list. If more rows are declared than the arrays hold, the extra areas and table rows are read
  // and discarded. A failed reader stops each loop.
  DgsWork& w = Settings().dgsWork;
  const auto& size = Screen().protocolRecord.dgsTableSize;
  const std::uint64_t rows = size[0], columns = size[1];
  for (std::uint64_t r = 0; r < rows && in.Ok(); ++r) {
    const float v = in.F32();
    if (r < w.areas.size()) w.areas[r] = v;
  }
  for (std::uint64_t c = 0; c < columns && in.Ok(); ++c) {
    const float v = in.F32();
    if (c < w.distances.size()) w.distances[c] = v;
  }
  for (std::uint64_t r = 0; r < rows && in.Ok(); ++r)
    for (std::uint64_t c = 0; c < columns && in.Ok(); ++c) {
      const float v = in.F32();
      if (r < w.table.size() && c < w.table[0].size()) w.table[r][c] = v;
    }
}

void WriteProbeList(ByteWriter& out) {
  const DgsWork& w = Settings().dgsWork;
  const auto& size = Screen().protocolRecord.dgsTableSize;
  // The dimensions are clamped to the work area, so a declared size larger than the arrays writes
  // fewer floats than dgsTableSize states.
  const std::size_t rows = std::min<std::size_t>(size[0], w.areas.size());
  const std::size_t columns = std::min<std::size_t>(size[1], w.distances.size());
  for (std::size_t r = 0; r < rows; ++r) out.F32(w.areas[r]);
  for (std::size_t c = 0; c < columns; ++c) out.F32(w.distances[c]);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < columns; ++c) out.F32(w.table[r][c]);
}

void ReadFixed12(std::array<std::uint8_t, 12>& field, ByteReader& in) { scr_read_12_bytes(field, in); }

// The protocol part of 1283 and 5379.
void ReadProtocolPart(const DeviceRecordHeader& header, ByteReader& in) {
  // The header is stored first. The dgs table size is read last, and only when probeListFlag is
  // nonzero; a later block with id 2 takes its dimensions from it.
  RendererState& r = Screen();
  DeviceSettings& s = r.settings;
  RecordInfo& info = r.info;
  r.protocolRecord.header = header;
  if (HasPadByte(static_cast<std::int32_t>(header.recordType))) in.Skip(1);
  scr_read_tofd_section(s, in);
  scr_read_fixed_info(in);
  s.protocolP = in.U8();
  ReadFixed12(s.protocolQ, in);
  info.defectHeight = in.U32();
  info.defectWidth = in.U32();
  info.defectOrientation = in.U32();
  ReadFixed12(info.defectCode, in);
  s.protocolR = in.U16();
  scr_read_echo(s.gateResult, in);
  scr_read_echo(s.traceResult, in);
  // Bit 0 is set whatever the stored word held.
  s.flagsC = in.U16() | kFlagsCRead;
  if (s.probeListFlag != 0) scr_read_dgs_table_size(in);
}

void WriteProtocolPart(ByteWriter& out, std::int32_t recordType) {
  const RendererState& r = Screen();
  const DeviceSettings& s = r.settings;
  const RecordInfo& info = r.info;
  if (HasPadByte(recordType)) out.U8(0);
  scr_write_tofd_section(out, s);
  scr_write_fixed_info(out);
  out.U8(static_cast<std::uint8_t>(s.protocolP));
  scr_write_12_bytes(out, s.protocolQ);
  out.U32(info.defectHeight).U32(info.defectWidth).U32(info.defectOrientation);
  scr_write_12_bytes(out, info.defectCode);
  out.U16(static_cast<std::uint16_t>(s.protocolR));
  scr_write_echo(out, s.gateResult);
  scr_write_echo(out, s.traceResult);
  out.U16(static_cast<std::uint16_t>(s.flagsC));
  // The table size is written under the same flag test as the reader uses, so the two layouts
  // match.
  if (s.probeListFlag != 0)
    for (std::uint32_t v : r.protocolRecord.dgsTableSize) out.U32(v);
}

}  // namespace

// ---------------------------------------------------------------- the TOFD section

void scr_read_tofd_section(DeviceSettings& s, ByteReader& in) {
  // The order is fixed: settings section part 0, the TOFD DGS part, three 12-byte probe fields,
  // six floats in the listed order, then two int32 values. scr_write_tofd_section emits the same
  // sequence.
  ReadSettingsSection(s, in, 0);
  ReadTofdDgsPart(s, in);
  ReadFixed12(s.tofdProbeType, in);
  ReadFixed12(s.tofdProbe1, in);
  ReadFixed12(s.tofdProbe2, in);
  for (float* f : {&s.tofdDepth, &s.tofdAngle, &s.probeSpacing, &s.timeOrigin, &s.coordinateScale,
                   &s.stripValue})
    *f = in.F32();
  s.currentColumnCopy = in.I32();
  s.columnsPerStrip = in.I32();
}

void scr_write_tofd_section(ByteWriter& out, const DeviceSettings& s) {
  WriteSettingsSection(out, s, 0);
  WriteTofdDgsPart(out, s);
  scr_write_12_bytes(out, s.tofdProbeType);
  scr_write_12_bytes(out, s.tofdProbe1);
  scr_write_12_bytes(out, s.tofdProbe2);
  for (float f : {s.tofdDepth, s.tofdAngle, s.probeSpacing, s.timeOrigin, s.coordinateScale,
                  s.stripValue})
    out.F32(f);
  out.I32(s.currentColumnCopy).I32(s.columnsPerStrip);
}

// ---------------------------------------------------------------- records

void scr_read_tofd_settings(const DeviceRecordHeader& header, std::string_view data) {
  DeviceSettings& s = Settings();
  // Replaces the header of the shared settings; 1280 and 1281 leave protocolRecord untouched.
  s.header = header;
  ByteReader in(data);
  scr_read_tofd_section(s, in);
}

void scr_read_tofd_protocol_a(const DeviceRecordHeader& header, std::string_view data) {
  ByteReader in(data);
  ReadProtocolPart(header, in);
  // A 1283 record ends with one more 12-byte field.
  ReadFixed12(Settings().protocolS, in);
}

void scr_read_tofd_protocol_b(const DeviceRecordHeader& header, std::string_view data) {
  ByteReader in(data);
  ReadProtocolPart(header, in);
  // A 5379 record ends with the strip's column count, which is handed to scr_set_strip_columns.
  // The writer emits storedColumns in its place.
  scr_set_strip_columns(in.U32());
}

void scr_write_tofd_record(ByteWriter& out, std::int32_t recordType) {
  const DeviceSettings& s = Settings();
  // Settings records carry only the TOFD section. Every other type is written as a protocol
  // record, ending in protocolS for 1283 and in storedColumns otherwise.
  if (recordType == 1280 || recordType == 1281) {
    scr_write_tofd_section(out, s);
    return;
  }
  WriteProtocolPart(out, recordType);
  if (recordType == 1283)
    scr_write_12_bytes(out, s.protocolS);
  else
    out.U32(static_cast<std::uint32_t>(s.storedColumns));
}

// ---------------------------------------------------------------- blocks

void scr_read_third_trace_block(const DeviceRecordHeader&, const DeviceRecordBlock& block) {
  ByteReader in(block.bytes);
  // Reads into thirdTrace whatever the block id is.
  scr_read_trace320(Settings().thirdTrace, in);
}

void scr_read_ascan_block(const DeviceRecordHeader&, const DeviceRecordBlock& block) {
  DeviceSettings& s = Settings();
  ByteReader in(block.bytes);
  // Ids other than 1, 2 and 3 are ignored and leave the settings unchanged.
  switch (BlockId(block)) {
    case 1:
      ReadTrace(s.trace, in);
      ReadTrace(s.envelope, in);
      break;
    case 2: ReadProbeList(in); break;
    case 3:
      scr_read_trace320(s.thirdTrace, in);
      scr_read_trace320(s.fourthTrace, in);
      break;
    default: break;
  }
}

void scr_read_bscan_block(const DeviceRecordHeader&, const DeviceRecordBlock& block) {
  ByteReader in(block.bytes);
  switch (BlockId(block)) {
    // The column store is filled from the raw block bytes, not through the reader.
    case 1: scr_fill_strip_store(block.bytes); break;
    case 2: ReadProbeList(in); break;
    default: break;
  }
}

void scr_write_tofd_block(ByteWriter& out, std::int32_t recordType, int id) {
  const DeviceSettings& s = Settings();
  switch (recordType) {
    case 256:
    // These types write thirdTrace whatever id is asked for.
    case 1280: scr_write_trace320(out, s.thirdTrace); break;
    case 259:
    case 1283:
      // An id other than 1, 2 or 3 writes nothing.
      if (id == 1) {
        WriteTrace(out, s.trace);
        WriteTrace(out, s.envelope);
      } else if (id == 2) {
        WriteProbeList(out);
      } else if (id == 3) {
        scr_write_trace320(out, s.thirdTrace);
        scr_write_trace320(out, s.fourthTrace);
      }
      break;
    case 4355:
    case 5379:
      if (id == 1) {
        const auto& store = Screen().strip.store;
        // storedColumns is clamped to 0..kStripRing before it sizes the copy. A value of -3 writes
        // no bytes, and a count past the ring writes the whole ring at kStripEntryBytes per
        // column.
        const std::size_t columns = static_cast<std::size_t>(std::clamp(s.storedColumns, 0, kStripRing));
        out.Bytes(store.data(), columns * kStripEntryBytes);
      } else if (id == 2) {
        WriteProbeList(out);
      }
      break;
    default: break;
  }
}

void scr_bind_tofd_records(std::vector<RuveloRecordType>& rows) {
  // Only rows whose type is listed get hooks; other rows keep what they held. Each writer lambda
  // captures its type, so one function serves all rows.
  for (RuveloRecordType& row : rows) {
    const std::int32_t type = row.recordType;
    switch (type) {
      case 1280:
      case 1281: row.readHeaderAndData = scr_read_tofd_settings; break;
      case 1283: row.readHeaderAndData = scr_read_tofd_protocol_a; break;
      case 5379: row.readHeaderAndData = scr_read_tofd_protocol_b; break;
      default: break;
    }
    if (type == 1280 || type == 1281 || type == 1283 || type == 5379)
      row.writeHeaderAndData = [type](ByteWriter& out) { scr_write_tofd_record(out, type); };
    // 256 and 1280 share one block reader, as do 259 with 1283 and 4355 with 5379. Each pair also
    // writes its blocks through the same branch.
    if (type == 256 || type == 1280) row.readBlock = scr_read_third_trace_block;
    if (type == 259 || type == 1283) row.readBlock = scr_read_ascan_block;
    if (type == 4355 || type == 5379) row.readBlock = scr_read_bscan_block;
    if (type == 256 || type == 1280 || type == 259 || type == 1283 || type == 4355 || type == 5379)
      row.writeBlock = [type](ByteWriter& out, int id) { scr_write_tofd_block(out, type, id); };
  }
}
