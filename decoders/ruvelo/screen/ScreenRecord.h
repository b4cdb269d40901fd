#pragma once
// Reading a Ruvelo-family device record into the renderer: the prefix and header through
// the framework's record reading, the table of record-type readers, the record
// information block with its item-coded codec, the value forms every record reader uses,
// and the short report. The writers are the exact inverse of the readers.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/screen/RecordInfo.h"
#include "platform/ByteReader.h"

constexpr std::size_t kDataBlockLimit = 4096;
constexpr std::size_t kTrace320 = 320;

// One row of the table of record types: the two readers the renderer uses and the two
// writers that encode the same layouts (nothing in the plug-in calls them). Rows whose
// readers are empty read nothing; the record types' own readers fill them in.
struct RuveloRecordType {
  std::int32_t recordType = -1;
  const char* name = nullptr;
  std::function<void(platform::ByteWriter&)> writeHeaderAndData;
  std::function<void(platform::ByteWriter&, int block)> writeBlock;
  std::function<void(const DeviceRecordHeader&, std::string_view dataBuffer)> readHeaderAndData;
  std::function<void(const DeviceRecordHeader&, const DeviceRecordBlock&)> readBlock;
};

// The 27 rows, in table order (the end row of type -1 is the end of the vector).
std::vector<RuveloRecordType>& scr_record_types();
RuveloRecordType* scr_record_type(std::int32_t recordType);

// Copies the record bytes that scr_load_record_blocks reads (a second call replaces them).
void scr_set_record(std::string_view bytes);
// Reads the prefix and header of the record into the renderer. Returns the data block
// (its first byte), or null when the record cannot be read: a data block longer than
// 4096 bytes, or a header, data block or block running past the bytes given (read error 2).
const std::uint8_t* scr_parse_record_prefix(const std::uint8_t* record, std::size_t length);
// Reads the copied record whole; 1 when read, 0 when not (the read error says why).
int scr_load_record_blocks();
// The same for record bytes the caller holds while they are read (no copy is made).
int scr_load_record_blocks(std::string_view record);
std::size_t scr_rle_expand(std::size_t storedSize, const std::uint8_t* stored,
                           std::uint8_t* out, std::size_t unpackedSize);

// The record information codec. `version` is the record's layout version, read as a
// signed number.
void scr_read_record_info(RecordInfo& info, platform::ByteReader& in, std::int32_t version);
void scr_write_record_info(platform::ByteWriter& out, const RecordInfo& info,
                           std::uint32_t classMask);
// The same in the layout of any version (version 2 and above: scr_write_record_info).
void scr_write_record_info_version(platform::ByteWriter& out, const RecordInfo& info,
                                   std::int32_t version, std::uint32_t classMask);
void scr_read_info_item(RecordInfo& info, platform::ByteReader& in, std::uint32_t code,
                        std::int32_t version);
void scr_write_info_item(platform::ByteWriter& out, const RecordInfo& info, std::uint32_t code,
                         std::int32_t version);
void scr_read_fixed_info(platform::ByteReader& in);
void scr_write_fixed_info(platform::ByteWriter& out);

// Value forms. A text is cut to its field; the read position still moves past all of it.
void scr_read_counted_text(std::span<std::uint8_t> field, platform::ByteReader& in);
void scr_read_tagged_text(std::span<std::uint8_t> slot, platform::ByteReader& in,
                          std::int32_t version);
void scr_read_short_text(std::span<std::uint8_t> slot, platform::ByteReader& in);
void scr_read_double_text(std::span<std::uint8_t> slot, platform::ByteReader& in);
void scr_read_name(std::span<std::uint8_t> name, platform::ByteReader& in, std::int32_t version);
void scr_read_12_bytes(std::span<std::uint8_t> field, platform::ByteReader& in);
void scr_read_trace320(std::span<std::uint32_t, kTrace320> trace, platform::ByteReader& in);
void scr_copy_bytes(std::span<std::uint8_t> field, std::size_t count, platform::ByteReader& in);
// Writers: a counted text stores the text's length + 1 and its terminating zero.
void scr_write_counted_text(platform::ByteWriter& out, std::span<const std::uint8_t> field);
void scr_write_tagged_text(platform::ByteWriter& out, std::span<const std::uint8_t> slot,
                           std::int32_t version);
void scr_write_12_bytes(platform::ByteWriter& out, std::span<const std::uint8_t> field);
void scr_write_trace320(platform::ByteWriter& out, std::span<const std::uint32_t, kTrace320> trace);
void scr_write_short_text(platform::ByteWriter& out, std::span<const std::uint8_t> slot);
void scr_write_double_text(platform::ByteWriter& out, std::span<const std::uint8_t> slot);
void scr_write_name(platform::ByteWriter& out, std::span<const std::uint8_t> name,
                    std::int32_t version);

// The short report: the header-and-data reader of types 4 and 13828, the block reader of
// type 4, and their writers (from the report block).
void scr_read_short_report_header(const DeviceRecordHeader& header, std::string_view data);
void scr_read_short_report_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_write_short_report_header(platform::ByteWriter& out);
void scr_write_short_report_block(platform::ByteWriter& out, std::int32_t version);
// The block of the SPS report (type 13828): each entry also carries two defect number
// bytes and the scanner-name selector.
void scr_read_sps_report_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_write_sps_report_block(platform::ByteWriter& out, std::int32_t version);

// Reads a little-endian value of type T into a field of the same size; a read that meets
// the end of the bytes leaves the field as it was (the record's fields past the end keep
// their defaults).
template <typename T>
void scr_take(platform::ByteReader& in, T& field) {
  static_assert(std::endian::native == std::endian::little);
  std::uint8_t bytes[sizeof(T)];
  if (in.ReadBytes(bytes, sizeof bytes)) std::memcpy(&field, bytes, sizeof bytes);
}
// The same for a narrower stored value (Stored) widened into the field.
template <typename Stored, typename T>
void scr_take_as(platform::ByteReader& in, T& field) {
  Stored v{};
  std::uint8_t bytes[sizeof(Stored)];
  if (!in.ReadBytes(bytes, sizeof bytes)) return;
  std::memcpy(&v, bytes, sizeof bytes);
  field = static_cast<T>(v);
}
template <typename T>
void scr_put(platform::ByteWriter& out, const T& field) {
  out.Bytes(&field, sizeof field);
}
