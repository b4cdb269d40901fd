/*
 * Encodes and decodes the byte format shared with the viewer library: 32-byte little-endian record
 * headers, record data made of a header and two blocks, and commands that put an 8-byte prefix in
 * front of that data. The builders set the header's block lengths before packing it, so the header
 * passed by reference is changed as a side effect. The readers first copy their input into a
 * zeroed local buffer, so null or short input reads as zero fields instead of reading past the
 * end. Answers are split by checking each block against the payload size and dropping blocks that
 * do not fit; the in-place answer form takes block 1 from the command instead.
 */
#include "viewer/protocol/ViewerProtocol.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteReader.h"

void SetRecordNumber(TRecordHeader& header, std::uint32_t number) {
  // Only the low 16 bits fit in Number: 70000 gives Number 4464 and FullNumber 70000.
  header.Number = static_cast<std::uint16_t>(number & 0xFFFF);
  header.FullNumber = number;
}

std::uint32_t RecordNumberOf(const TRecordHeader& header) {
  // A zero FullNumber counts as unset, so the 16-bit Number is used then.
  return header.FullNumber != 0 ? header.FullNumber : header.Number;
}

void SetViewKey(TRecordHeader& header, std::string_view key) {
  // Zeroing first pads a short key with NUL bytes; a key longer than 8 bytes is cut to 8.
  std::memset(header.ViewKey, 0, kViewKeySize);
  std::memcpy(header.ViewKey, key.data(), key.size() < kViewKeySize ? key.size() : kViewKeySize);
}

std::string ViewKeyOf(const TRecordHeader& header) {
  std::size_t n = 0;
  while (n < kViewKeySize && header.ViewKey[n] != '\0') ++n;
  return std::string(header.ViewKey, n);
}

std::string PackRecordHeader(const TRecordHeader& h) {
  platform::ByteWriter w;
  // Field order and widths must match UnpackRecordHeader exactly: 2+2+4+4+4+4+8+4 = 32 bytes.
  w.U16(h.RecordType)
      .U16(h.Number)
      .U32(h.DeviceVersion)
      .U32(h.DeviceType)
      .I32(h.Block1Length)
      .I32(h.Block2Length)
      .Bytes(h.ViewKey, kViewKeySize)
      .U32(h.FullNumber);
  return w.Take();
}

TRecordHeader UnpackRecordHeader(const void* data, std::size_t size) {
  // The reader always gets 32 bytes, and bytes missing from data stay zero.
  unsigned char bytes[kRecordHeaderSize] = {};
  if (data) std::memcpy(bytes, data, size < kRecordHeaderSize ? size : kRecordHeaderSize);
  platform::ByteReader r(bytes, kRecordHeaderSize);
  TRecordHeader h;
  h.RecordType = r.U16();
  h.Number = r.U16();
  h.DeviceVersion = r.U32();
  h.DeviceType = r.U32();
  h.Block1Length = r.I32();
  h.Block2Length = r.I32();
  r.ReadBytes(h.ViewKey, kViewKeySize);
  h.FullNumber = r.U32();
  return h;
}

TRecordHeader HeaderFromRawRecord(const void* record, std::size_t size, std::string_view viewKey) {
  // Only bytes 0..21 are needed, up to the record type; Number, the block lengths and FullNumber
  // stay zero.
  unsigned char head[22] = {};
  if (record) std::memcpy(head, record, size < sizeof head ? size : sizeof head);
  TRecordHeader h;
  // The record type is little-endian, while the device version below is big-endian.
  h.RecordType = static_cast<std::uint16_t>(head[20] | (head[21] << 8));
  h.DeviceVersion = (static_cast<std::uint32_t>(head[16]) << 24) |
                    (static_cast<std::uint32_t>(head[17]) << 16) |
                    (static_cast<std::uint32_t>(head[18]) << 8) | head[19];
  h.DeviceType = head[15];
  SetViewKey(h, viewKey);
  return h;
}

namespace {

// Sets the header's block lengths and appends header and blocks to out.
void AppendRecordData(std::string& out, TRecordHeader& header, const void* block1,
                      std::size_t length1, const void* block2, std::size_t length2) {
  // A null pointer and a zero length both mean no block, and its header length is written as 0.
  const bool has1 = block1 && length1 > 0;
  const bool has2 = block2 && length2 > 0;
  header.Block1Length = has1 ? static_cast<std::int32_t>(length1) : 0;
  header.Block2Length = has2 ? static_cast<std::int32_t>(length2) : 0;
  out.reserve(out.size() + kRecordHeaderSize + (has1 ? length1 : 0) + (has2 ? length2 : 0));
  out += PackRecordHeader(header);
  if (has1) out.append(static_cast<const char*>(block1), length1);
  if (has2) out.append(static_cast<const char*>(block2), length2);
}

}  // namespace

std::string BuildRecordData(TRecordHeader& header, const void* block1, std::size_t length1,
                            const void* block2, std::size_t length2) {
  std::string out;
  AppendRecordData(out, header, block1, length1, block2, length2);
  return out;
}

std::string BuildCommandBuffer(std::uint8_t code, const std::string* data) {
  platform::ByteWriter w;
  // A null data writes length 0 and gives just the 8-byte prefix.
  w.U8(code).Zeros(3).U32(data ? static_cast<std::uint32_t>(data->size()) : 0);
  if (data) w.Bytes(*data);
  return w.Take();
}

std::string BuildRecordCommand(std::uint8_t code, TRecordHeader& header, const void* block1,
                               std::size_t length1, const void* block2, std::size_t length2) {
  // The length word is filled in once the data is there.
  std::string out = platform::ByteWriter().U8(code).Zeros(3).U32(0).Take();
  AppendRecordData(out, header, block1, length1, block2, length2);
  // The length excludes the prefix: a 32-byte header plus a 100-byte block 1 gives 132, stored
  // little-endian in bytes 4..7.
  const auto length = static_cast<std::uint32_t>(out.size() - kCommandPrefixSize);
  for (std::size_t i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(length >> (8 * i));
  return out;
}

CommandPrefix ReadCommandPrefix(const void* data, std::size_t size) {
  unsigned char bytes[kCommandPrefixSize] = {};
  if (data) std::memcpy(bytes, data, size < kCommandPrefixSize ? size : kCommandPrefixSize);
  platform::ByteReader r(bytes, kCommandPrefixSize);
  CommandPrefix p;
  p.Word = r.U32();
  // Because Word is little-endian, Code is also its low byte.
  p.Code = bytes[0];
  p.Flags = bytes[1];
  p.Length = r.I32();
  return p;
}

SplitAnswer SplitViewerAnswer(const void* payload, std::size_t size) {
  SplitAnswer a;
  const auto* bytes = static_cast<const char*>(payload);
  // A payload shorter than a header leaves both lengths at 0, so the block 1 check below returns
  // an empty answer.
  if (payload && size >= kRecordHeaderSize) a.Header = UnpackRecordHeader(payload, size);
  TRecordHeader& h = a.Header;
  if (h.Block1Length < 0 || h.Block2Length < 0) {
    a.NegativeLength = true;
    return a;
  }
  const std::int64_t n = payload ? static_cast<std::int64_t>(size) : 0;
  const std::int64_t len1 = h.Block1Length;
  const std::int64_t len2 = h.Block2Length;
  // Block 1 must be non-empty and fit. With size 40 and len1 10, 32+10 = 42 > 40, so both lengths
  // are zeroed and block 2 is dropped even if it would fit.
  if (len1 != 0 && static_cast<std::int64_t>(kRecordHeaderSize) + len1 <= n) {
    a.Block1 = std::string_view(bytes + kRecordHeaderSize, static_cast<std::size_t>(len1));
  } else {
    h.Block1Length = 0;
    h.Block2Length = 0;
    return a;
  }
  // Block 2 starts right after block 1, so the check is against the sum of both lengths.
  if (len2 != 0 && static_cast<std::int64_t>(kRecordHeaderSize) + len1 + len2 <= n) {
    a.Block2 = std::string_view(bytes + kRecordHeaderSize + len1, static_cast<std::size_t>(len2));
  } else {
    h.Block2Length = 0;
  }
  return a;
}

std::string_view CommandBlock1(const void* command, std::size_t size) {
  constexpr std::size_t kHead = kCommandPrefixSize + kRecordHeaderSize;
  if (!command || size < kHead) return {};
  const auto* bytes = static_cast<const char*>(command);
  const TRecordHeader header = UnpackRecordHeader(bytes + kCommandPrefixSize, kRecordHeaderSize);
  // Comparing with size - kHead cannot wrap, because size >= kHead was checked above.
  if (header.Block1Length <= 0 || static_cast<std::size_t>(header.Block1Length) > size - kHead)
    return {};
  return std::string_view(bytes + kHead, static_cast<std::size_t>(header.Block1Length));
}

std::string BuildAnswerOfCommandBlock1(std::uint8_t code, TRecordHeader& header,
                                       std::size_t length1, const void* block2,
                                       std::size_t length2) {
  // The buffer is built without block 1, so the prefix length counts only the header and block 2.
  // The header is then repacked over bytes 8..39 with block 1's length, and byte 1 is flagged.
  std::string out = BuildRecordCommand(code, header, nullptr, 0, block2, length2);
  header.Block1Length = static_cast<std::int32_t>(length1);
  const std::string packed = PackRecordHeader(header);
  std::copy(packed.begin(), packed.end(), out.begin() + kCommandPrefixSize);
  out[1] = static_cast<char>(kAnswerBlock1OfCommand);
  return out;
}

bool SplitAnswerOfCommandBlock1(const void* payload, std::size_t size,
                                std::string_view commandBlock1, SplitAnswer& answer) {
  // Reset first, so that a false result leaves no views from an earlier call.
  answer = SplitAnswer{};
  if (!payload || size < kRecordHeaderSize) return false;
  answer.Header = UnpackRecordHeader(payload, size);
  const TRecordHeader& h = answer.Header;
  if (h.Block1Length < 0 || h.Block2Length < 0) {
    answer.NegativeLength = true;
    return false;
  }
  // Negative lengths were rejected above, so the casts only see non-negative values, and size -
  // kRecordHeaderSize cannot wrap.
  if (commandBlock1.empty() || static_cast<std::size_t>(h.Block1Length) != commandBlock1.size() ||
      static_cast<std::size_t>(h.Block2Length) > size - kRecordHeaderSize)
    return false;
  answer.Block1 = commandBlock1;
  answer.Block2 = std::string_view(static_cast<const char*>(payload) + kRecordHeaderSize,
                                   static_cast<std::size_t>(h.Block2Length));
  return true;
}
