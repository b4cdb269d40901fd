/*
 * Checks the viewer command protocol against byte layouts written out by hand. A command is a code
 * byte, three zero bytes and a little-endian int32 length, followed by the 32-byte record header
 * and its blocks. The tests cover building commands from raw records, view keys and the record
 * number that exceeds 16 bits. They also check splitting an answer whose block lengths may be cut,
 * negative or huge, and reading a command prefix from too few bytes.
 */
#include <gtest/gtest.h>

#include "platform/ByteReader.h"
#include "viewer/protocol/ViewerProtocol.h"

using platform::ByteWriter;

namespace {
// Each value is truncated to one char, so the expected bytes can be written as small integers.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}
}  // namespace

TEST(ViewerProtocol, BareCommandIsEightBytes) {
  EXPECT_EQ(BuildCommandBuffer(vcCheckUpdates, nullptr), Bytes({8, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ViewerProtocol, ImportCommandOfARawRecord) {
  std::string record(100, '\0');
  // bytes 15..21: device type 5, version 01 02 03 04 (big-endian), record type 259
  const char head[] = {5, 1, 2, 3, 4, 3, 1};
  // Record type bytes 3, 1 read little-endian give 3 + 1 * 256 = 259; the version bytes are read
  // big-endian.
  record.replace(15, 7, head, 7);
  TRecordHeader h = HeaderFromRawRecord(record.data(), record.size(), "ORIGIN");
  EXPECT_EQ(h.DeviceType, 5u);
  EXPECT_EQ(h.DeviceVersion, 0x01020304u);
  EXPECT_EQ(h.RecordType, 259);
  EXPECT_EQ(h.Number, 0);

  std::string data = BuildRecordData(h, record.data(), record.size(), nullptr, 0);
  // The 32-byte packed header plus the 100-byte record gives 132; the 8-byte command prefix makes
  // 140.
  ASSERT_EQ(data.size(), 132u);
  std::string cmd = BuildCommandBuffer(vcImport, &data);
  ASSERT_EQ(cmd.size(), 140u);
  std::string expected = ByteWriter()
                             .U8(3).Zeros(3).U32(132)
                             .U16(259).U16(0).U32(0x01020304).U32(5).U32(100).U32(0)
                             .Bytes("ORIGIN\0\0", 8).U32(0)
                             .Bytes(record)
                             .Take();
  EXPECT_EQ(cmd, expected);
}

TEST(ViewerProtocol, ShortRecordsAndViewKeys) {
  // A record too short to reach offset 15 leaves the device and record types zero.
  TRecordHeader h = HeaderFromRawRecord("\x01\x02", 2, "STANDART");
  EXPECT_EQ(h.RecordType, 0);
  EXPECT_EQ(h.DeviceType, 0u);
  EXPECT_EQ(std::string(h.ViewKey, 8), "STANDART");  // no terminator
  EXPECT_EQ(ViewKeyOf(h), "STANDART");
  SetViewKey(h, "ORIGIN");
  EXPECT_EQ(std::string(h.ViewKey, 8), std::string("ORIGIN\0\0", 8));
}

TEST(ViewerProtocol, FullNumberTravelsInTheReservedBytes) {
  TRecordHeader h;
  SetRecordNumber(h, 70000);
  // The u16 field keeps only the low 16 bits, and 70000 - 65536 = 4464.
  EXPECT_EQ(h.Number, 70000 - 65536);
  std::string packed = PackRecordHeader(h);
  TRecordHeader back = UnpackRecordHeader(packed.data(), packed.size());
  EXPECT_EQ(RecordNumberOf(back), 70000u);
  TRecordHeader old;
  old.Number = 12;  // a sender that knows only the u16
  // With only the u16 set, that value is the record number.
  EXPECT_EQ(RecordNumberOf(old), 12u);
}

TEST(ViewerProtocol, SplitAnswerDropsBlocksThatDoNotFit) {
  struct Case {
    const char* what;
    std::int32_t len1, len2;
    std::size_t room;  // bytes after the header
    std::size_t got1, got2;
  } cases[] = {
      {"both fit", 10, 20, 30, 10, 20},
      {"block 2 runs past the end", 10, 20, 25, 10, 0},
      {"empty block 1 drops block 2", 0, 20, 40, 0, 0},
      {"block 1 runs past the end", 50, 0, 40, 0, 0},
      {"huge lengths do not wrap", 0x7FFFFFFF, 0x7FFFFFFF, 40, 0, 0},
      {"block 2 near the 32-bit limit", 10, 0x7FFFFFF0, 40, 10, 0},
  };
  for (const auto& c : cases) {
    TRecordHeader h;
    h.Block1Length = c.len1;
    h.Block2Length = c.len2;
    // The room counts only bytes after the 32-byte header; for example, 10 + 20 > 25 keeps block 1
    // and drops block 2.
    std::string payload = PackRecordHeader(h) + std::string(c.room, 'x');
    SplitAnswer a = SplitViewerAnswer(payload.data(), payload.size());
    EXPECT_FALSE(a.NegativeLength) << c.what;
    EXPECT_EQ(a.Block1.size(), c.got1) << c.what;
    EXPECT_EQ(a.Block2.size(), c.got2) << c.what;
    // A dropped block is also zeroed in the returned header, so the lengths match the blocks.
    EXPECT_EQ(static_cast<std::size_t>(a.Header.Block1Length), c.got1) << c.what;
    EXPECT_EQ(static_cast<std::size_t>(a.Header.Block2Length), c.got2) << c.what;
  }
  TRecordHeader neg;
  neg.Block1Length = -1;
  neg.Block2Length = 5;
  std::string payload = PackRecordHeader(neg);
  SplitAnswer a = SplitViewerAnswer(payload.data(), payload.size());
  EXPECT_TRUE(a.NegativeLength);
  // A negative length is only flagged and stays in the header unchanged.
  EXPECT_EQ(a.Header.Block1Length, -1);
  SplitAnswer shortOne = SplitViewerAnswer("abc", 3);  // header missing: all zero
  EXPECT_EQ(shortOne.Header.RecordType, 0);
  EXPECT_TRUE(shortOne.Block1.empty());
}

TEST(ViewerProtocol, PrefixReadsZeroBeyondTheSize) {
  // Only five bytes are given, so the three higher length bytes read as zero, giving 0x10.
  CommandPrefix p = ReadCommandPrefix("\x04\x00\x00\x00\x10", 5);
  EXPECT_EQ(p.Code, 4);
  EXPECT_EQ(p.Word, 4u);
  EXPECT_EQ(p.Length, 0x10);
  // Two bytes, little-endian: 0x02 | 0x01 << 8 = 0x0102.
  EXPECT_EQ(ReadCommandPrefix("\x02\x01", 2).Word, 0x0102u);
}
