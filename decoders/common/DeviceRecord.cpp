/*
 * Parses a device record: a prefix of five u32 fields, a header, a data block, then blockCount
 * blocks of three u32 fields followed by their stored bytes. ParseRecordPrefix reads prefix and
 * header, and DeviceRecordFits only checks bounds. ReadDeviceRecord does both and feeds the data
 * and each block to the handler row of the header's record type. Failures return a ReadStatus with
 * offset and text, and the two parts-writing readers also set parts.error.
 */
#include "decoders/common/DeviceRecord.h"

#include <algorithm>
#include <new>

#include "platform/ByteReader.h"
#include "platform/TextCodec.h"

using platform::ByteReader;
using platform::ReadStatus;

std::string_view DeviceRecordHeader::KeptText() const {
  return platform::FixedText(kept.data(), kept.size());
}

namespace {

// Sets the error kind and builds the status in one step, so every bad-record exit does both.
ReadStatus Fail(DeviceRecordParts& parts, std::size_t offset, std::string text) {
  parts.error = kRecordBad;
  return ReadStatus::Error(offset, std::move(text));
}

std::string Bytes(std::uint64_t count) { return std::to_string(count) + " bytes"; }

std::string DataPastEnd(const DeviceRecordParts& parts) {
  return "data block of " + Bytes(parts.prefix.dataLength) + " runs past the end of the record";
}

// Block `index` counted from 0; the text counts from 1.
std::string BlockPastEnd(std::uint32_t index) {
  return "block " + std::to_string(index + 1) + " runs past the end of the record";
}

void ParseHeaderBytes(const std::uint8_t* b, std::size_t n, DeviceRecordHeader& h) {
  // b holds kHeaderMaxSize bytes; those at and after n are zero.
  ByteReader r(b, kHeaderMaxSize);
  h.recordType = r.U16();
  h.secondCode = r.U16();
  r.ReadBytes(h.name.data(), h.name.size());
  h.hour = r.U8();
  h.minute = r.U8();
  h.third = r.U8();
  h.day = r.U8();
  h.month = r.U8();
  h.year = 2000 + r.U8();
  std::uint8_t version[4];
  r.ReadBytes(version, 4);
  // When the third version byte is non-zero, the last two are cleared. For example, bytes 01 02 03
  // 04 give layoutVersion 0x00000201.
  if (version[2] != 0) version[2] = version[3] = 0;
  h.layoutVersion = version[0] | version[1] << 8 | version[2] << 16 |
                    static_cast<std::uint32_t>(version[3]) << 24;
  if (n > kHeaderFixedSize) r.ReadBytes(h.kept.data(), n - kHeaderFixedSize);
}

}  // namespace

ReadStatus ParseRecordPrefix(std::string_view record, std::size_t maxDataLength,
                             DeviceRecordParts& parts) {
  parts = DeviceRecordParts{};
  ByteReader r(record);
  DeviceRecordPrefix& p = parts.prefix;
  p.headerLength = r.U32();
  p.dataLength = r.U32();
  p.blockCount = r.U32();
  p.flags = r.U32();
  p.deviceVersion = r.U32();
  if (!r.Ok())
    return Fail(parts, 0, "record prefix cut short: " + Bytes(record.size()) + " of " +
                              Bytes(kDeviceRecordPrefixSize));
  if (!r.Has(p.headerLength))
    return Fail(parts, r.Position(),
                "header of " + Bytes(p.headerLength) + " runs past the end of the record");

  std::uint8_t header[kHeaderMaxSize] = {};
  // At most kHeaderMaxSize header bytes are kept and the rest skipped. The Has check above
  // guarantees those bytes are present.
  std::size_t kept = std::min<std::size_t>(p.headerLength, kHeaderMaxSize);
  r.ReadBytes(header, kept);
  r.Skip(p.headerLength - kept);
  ParseHeaderBytes(header, kept, parts.header);
  parts.dataOffset = r.Position();
  // Only the declared length is compared here. Whether the data really lies inside the record is
  // left to DeviceRecordFits or ReadDeviceRecord.
  if (p.dataLength > maxDataLength)
    return Fail(parts, parts.dataOffset,
                "data block of " + Bytes(p.dataLength) + " is longer than " +
                    Bytes(maxDataLength));
  return ReadStatus::Ok();
}

ReadStatus DeviceRecordFits(std::string_view record, const DeviceRecordParts& parts) {
  ByteReader r(record);
  if (!r.Seek(parts.dataOffset) || !r.Skip(parts.prefix.dataLength))
    return ReadStatus::Error(parts.dataOffset, DataPastEnd(parts));
  // A huge blockCount stops at the first block that does not fit, since each pass returns on a
  // short read.
  for (std::uint32_t i = 0; i < parts.prefix.blockCount; ++i) {
    const std::size_t at = r.Position();
    r.U32();
    r.U32();
    std::uint32_t stored = r.U32();
    if (!r.Ok() || !r.Skip(stored)) return ReadStatus::Error(at, BlockPastEnd(i));
  }
  return ReadStatus::Ok();
}

ReadStatus ReadDeviceRecord(std::string_view record, std::size_t maxDataLength,
                            std::span<const RecordTypeHandler> table, DeviceRecordParts& parts) {
  if (ReadStatus status = ParseRecordPrefix(record, maxDataLength, parts); !status)
    return status;
  const RecordTypeHandler* row = nullptr;
  for (const RecordTypeHandler& candidate : table) {
    // The first row with the header's record type wins.
    if (candidate.recordType == static_cast<std::int32_t>(parts.header.recordType)) {
      row = &candidate;
      break;
    }
  }
  if (!row)
    return Fail(parts, kDeviceRecordPrefixSize,
                "no reader for record type " + std::to_string(parts.header.recordType));

  ByteReader r(record);
  r.Seek(parts.dataOffset);
  std::string_view data = r.View(parts.prefix.dataLength);
  if (!r.Ok()) return Fail(parts, parts.dataOffset, DataPastEnd(parts));
  try {
    // The handler always sees maxDataLength bytes: the data, then zeros. The copy cannot overflow
    // because ParseRecordPrefix rejected a longer dataLength.
    std::string buffer(maxDataLength, '\0');
    std::copy(data.begin(), data.end(), buffer.begin());
    if (row->readHeaderAndData) row->readHeaderAndData(parts.header, buffer);

    for (std::uint32_t i = 0; i < parts.prefix.blockCount; ++i) {
      const std::size_t at = r.Position();
      DeviceRecordBlock block;
      block.flags = r.U32();
      block.unpackedSize = r.U32();
      block.storedSize = r.U32();
      std::string_view stored = r.View(block.storedSize);
      if (!r.Ok()) return Fail(parts, at, BlockPastEnd(i));
      // Empty blocks, or every block when the row has no block reader, are skipped only after View
      // has checked their bounds.
      if (block.storedSize == 0 || !row->readBlock) continue;
      std::string unpacked;
      if (block.Packed()) {
        unpacked = ExpandRle(stored, block.unpackedSize);
        block.bytes = unpacked;
      } else {
        block.bytes = stored;
      }
      row->readBlock(parts.header, block);
    }
  } catch (const std::bad_alloc&) {
    parts.error = kRecordNoMemory;
    return ReadStatus::Error(r.Position(), "out of memory");
  }
  return ReadStatus::Ok();
}

// Expands (count, byte) pairs into runs, stopping at unpackedSize. For example, 03 41 02 42 with
// unpackedSize 4 gives 41 41 41 42, the last run cut to one byte. A trailing odd byte is ignored,
// and pairs that run out early give a shorter result.
std::string ExpandRle(std::string_view stored, std::uint32_t unpackedSize) {
  std::string out;
  for (std::size_t i = 0; i + 1 < stored.size() && out.size() < unpackedSize; i += 2) {
    std::size_t count = static_cast<std::uint8_t>(stored[i]);
    count = std::min<std::size_t>(count, unpackedSize - out.size());
    out.append(count, stored[i + 1]);
  }
  return out;
}
