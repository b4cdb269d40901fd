#pragma once
// The byte image in which the instruments store a record (a DeviceRecord): a 20-byte
// prefix, the header, a data block and the record's blocks, some of them run-length
// packed. Every decoder reads records through this code; each passes the data block limit
// of its family and a table of readers by record type.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ReadStatus.h"

constexpr std::size_t kDeviceRecordPrefixSize = 20;
constexpr std::size_t kHeaderFixedSize = 46;
constexpr std::size_t kHeaderKeptSize = 212;
constexpr std::size_t kHeaderMaxSize = kHeaderFixedSize + kHeaderKeptSize;  // 258
constexpr std::size_t kBlockHeaderSize = 12;

// Read errors of a record: none, memory exhausted, record cannot be read.
enum DeviceRecordError : int { kRecordReadOk = 0, kRecordNoMemory = 1, kRecordBad = 2 };

struct DeviceRecordPrefix {
  std::uint32_t headerLength = 0;
  std::uint32_t dataLength = 0;
  std::uint32_t blockCount = 0;
  std::uint32_t flags = 0;          // top byte device kind, low 24 bits device number
  std::uint32_t deviceVersion = 0;  // four version parts, lowest byte first

  std::uint8_t DeviceKind() const { return static_cast<std::uint8_t>(flags >> 24); }
  std::uint32_t DeviceNumber() const { return flags & 0xFFFFFFu; }
  std::uint8_t VersionPart(int i) const {
    return static_cast<std::uint8_t>(deviceVersion >> (8 * i));
  }
};

// The parsed header.
struct DeviceRecordHeader {
  std::uint32_t layoutVersion = 0;
  std::uint32_t recordType = 0;
  std::uint32_t secondCode = 0;
  std::array<std::uint8_t, 32> name{};
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t third = 0;
  std::int32_t day = 0;
  std::int32_t month = 0;
  std::int32_t year = 0;  // 2000 + the stored byte
  // The header bytes after the 46 fixed ones, as far as they fit; the rest stays zero.
  std::array<std::uint8_t, kHeaderKeptSize> kept{};

  // The kept bytes as a text: up to the first zero byte or the end of the field.
  std::string_view KeptText() const;
};

// One block handed to a block reader. `bytes` are the unpacked bytes of a packed block (at
// most `unpackedSize` of them: only what the pairs produce) or the stored bytes.
struct DeviceRecordBlock {
  std::uint32_t flags = 0;
  std::uint32_t unpackedSize = 0;
  std::uint32_t storedSize = 0;
  std::string_view bytes;

  bool Packed() const { return (flags & 1u) != 0; }
  std::uint8_t Number() const { return static_cast<std::uint8_t>(flags >> 8); }
};

// One row of a decoder's table of record types. The header-and-data reader gets the data
// block in a buffer of the family's data block limit, zero after the block's bytes.
struct RecordTypeHandler {
  std::int32_t recordType = -1;
  std::function<void(const DeviceRecordHeader&, std::string_view dataBuffer)> readHeaderAndData;
  std::function<void(const DeviceRecordHeader&, const DeviceRecordBlock&)> readBlock;
};

// The prefix and parsed header of a record, where its data block starts, and the read
// error of the last step.
struct DeviceRecordParts {
  DeviceRecordPrefix prefix;
  DeviceRecordHeader header;
  std::size_t dataOffset = 0;
  int error = kRecordReadOk;
};

// The readers below answer a status that tells, when the record cannot be read, the byte
// offset of the part that stopped the reading and why; parts.error keeps the plug-ins'
// error code alongside.

// Reads the prefix and the header. Refused (error 2) when bytes of them are missing or the
// data block is longer than maxDataLength. A header longer than 258 bytes keeps its first
// 258 and skips the rest; missing fixed bytes of a short header read as zero.
platform::ReadStatus ParseRecordPrefix(std::string_view record, std::size_t maxDataLength,
                                       DeviceRecordParts& parts);

// Whether the data block and every block that the prefix announces lie within the
// record's bytes; the offset of the first one that does not.
platform::ReadStatus DeviceRecordFits(std::string_view record, const DeviceRecordParts& parts);

// Reads a whole record through the table: prefix and header, the reader of the record
// type (none: error 2), its data block, then the blocks (expanded when packed, each handed
// to the row's block reader). Ok when the whole record was read; memory exhausted on the
// way gives error 1.
platform::ReadStatus ReadDeviceRecord(std::string_view record, std::size_t maxDataLength,
                                      std::span<const RecordTypeHandler> table,
                                      DeviceRecordParts& parts);

// Expands (count, value) pairs: count copies of value each, stopping once unpackedSize
// bytes are written. The result is never longer than what the pairs produce.
std::string ExpandRle(std::string_view stored, std::uint32_t unpackedSize);
