#pragma once
// Builds device record files in tests from their byte layout: the 20-byte prefix, the
// header (46 fixed bytes and the bytes after them), the data block and the blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteReader.h"

struct BlockSpec {
  std::uint32_t flags = 0;  // bit 0 packed, second byte the block number
  std::uint32_t unpackedSize = 0;
  std::string stored;
};

struct DeviceRecordSpec {
  std::uint32_t flags = 0;  // device kind << 24 | device number
  std::uint32_t deviceVersion = 0;
  std::uint16_t recordType = 0;
  std::uint16_t secondCode = 0;
  std::string name;
  std::uint8_t hour = 0, minute = 0, third = 0, day = 0, month = 0, year = 0;
  std::uint8_t version[4] = {0, 0, 0, 0};  // header bytes 42 to 45
  std::string extraHeader;                 // header bytes from 46 on
  std::optional<std::uint32_t> headerLength;  // default: 46 + extraHeader
  std::optional<std::uint32_t> dataLength;    // default: data.size()
  std::string data;
  std::vector<BlockSpec> blocks;
};

inline std::string BuildHeader(const DeviceRecordSpec& s) {
  platform::ByteWriter h;
  h.U16(s.recordType).U16(s.secondCode).Fixed(s.name, 32);
  h.U8(s.hour).U8(s.minute).U8(s.third).U8(s.day).U8(s.month).U8(s.year);
  h.Bytes(s.version, 4).Bytes(s.extraHeader);
  return h.Take();
}

inline std::string BuildDeviceRecord(const DeviceRecordSpec& s) {
  std::string header = BuildHeader(s);
  platform::ByteWriter w;
  w.U32(s.headerLength.value_or(static_cast<std::uint32_t>(header.size())));
  w.U32(s.dataLength.value_or(static_cast<std::uint32_t>(s.data.size())));
  w.U32(static_cast<std::uint32_t>(s.blocks.size()));
  w.U32(s.flags).U32(s.deviceVersion);
  w.Bytes(header).Bytes(s.data);
  for (const BlockSpec& b : s.blocks) {
    w.U32(b.flags).U32(b.unpackedSize).U32(static_cast<std::uint32_t>(b.stored.size()));
    w.Bytes(b.stored);
  }
  return w.Take();
}
