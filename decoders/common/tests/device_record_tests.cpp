/*
 * Tests the device-record reader on records built from a DeviceRecordSpec. The record has a
 * 20-byte prefix, then a header with its length and layout version, then a data block handed over
 * in a buffer of the limit's size. Last come numbered blocks, run-length packed or raw, which pass
 * through a table of readers chosen by record type. Refused records are checked for the offset and
 * text of the failure, and every cut of a valid record must stop inside the cut.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "testsupport/DeviceRecordFixture.h"

using namespace std::string_literals;

namespace {

// The record most tests use: type 517 with a 4-byte data block and three blocks. The first block
// is packed as count-and-byte pairs, the second is empty and the third is stored raw.
DeviceRecordSpec Sample() {
  DeviceRecordSpec s;
  s.flags = 0x06012345;
  s.deviceVersion = 0x04030201;
  s.recordType = 517;
  s.secondCode = 9;
  s.name = "NAME";
  s.hour = 9, s.minute = 7, s.third = 1, s.day = 5, s.month = 3, s.year = 19;
  s.version[0] = 2;
  s.extraHeader = "comment";
  s.data = "DATA";
  s.blocks = {{0x0101, 5, "\x03" "A" "\x00" "B" "\x02" "C"s}, {0x0200, 0, ""}, {0x0300, 0, "raw"}};
  return s;
}

struct Seen {
  std::string data;
  std::vector<DeviceRecordBlock> blocks;
  std::vector<std::string> blockBytes;
};

// Only type 517 has readers, and they record what they get. Any call of the type-512 reader fails
// the test, and that row has no block reader.
std::vector<RecordTypeHandler> Table(Seen& seen) {
  return {{512, [](const DeviceRecordHeader&, std::string_view) { ADD_FAILURE(); }, nullptr},
          {517,
           [&seen](const DeviceRecordHeader&, std::string_view data) { seen.data = data; },
           [&seen](const DeviceRecordHeader&, const DeviceRecordBlock& block) {
             seen.blocks.push_back(block);
             seen.blockBytes.emplace_back(block.bytes);
           }}};
}

}  // namespace

TEST(DeviceRecord, ParsesPrefixAndHeader) {
  std::string bytes = BuildDeviceRecord(Sample());
  DeviceRecordParts parts;
  ASSERT_TRUE(ParseRecordPrefix(bytes, 4096, parts));
  // Flags 0x06012345 give device kind 6 from the top byte and number 0x012345 from the rest.
  // Version part 0 is the low byte of 0x04030201.
  EXPECT_EQ(parts.prefix.DeviceKind(), 6);
  EXPECT_EQ(parts.prefix.DeviceNumber(), 0x012345u);
  EXPECT_EQ(parts.prefix.VersionPart(0), 1);
  EXPECT_EQ(parts.prefix.VersionPart(3), 4);
  const DeviceRecordHeader& h = parts.header;
  EXPECT_EQ(h.recordType, 517u);
  EXPECT_EQ(h.secondCode, 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.name.data()), 4), "NAME");
  EXPECT_EQ(h.hour, 9);
  EXPECT_EQ(h.minute, 7);
  EXPECT_EQ(h.third, 1);
  EXPECT_EQ(h.day, 5);
  EXPECT_EQ(h.month, 3);
  // The year byte 19 comes back as 2019.
  EXPECT_EQ(h.year, 2019);
  EXPECT_EQ(h.KeptText(), "comment");
  // The data starts after the 20-byte prefix, the 46 fixed header bytes and the 7 bytes of
  // "comment".
  EXPECT_EQ(parts.dataOffset, 20u + 46 + 7);
  EXPECT_TRUE(DeviceRecordFits(bytes, parts));
}

TEST(DeviceRecord, HeaderLengthsAndLayoutVersion) {
  struct Case {
    const char* what;
    std::uint8_t version[4];
    std::string extra;
    std::optional<std::uint32_t> headerLength;
    std::uint32_t layoutVersion;
    std::string kept;
  } cases[] = {
      {"byte 44 set clears 44 and 45", {2, 0, 5, 7}, "", {}, 2, ""},
      {"byte 44 zero keeps 45", {2, 0, 0, 7}, "", {}, 0x07000002, ""},
      {"212 kept bytes, the rest skipped", {1, 0, 0, 0}, std::string(212, 'k') + "SKIPPED", {}, 1,
       std::string(212, 'k')},
      {"short header: missing fixed bytes are zero", {3, 0, 0, 0}, "", 40, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceRecordSpec s = Sample();
    std::copy(c.version, c.version + 4, s.version);
    s.extraHeader = c.extra;
    s.headerLength = c.headerLength;
    std::string bytes = BuildDeviceRecord(s);
    DeviceRecordParts parts;
    ASSERT_TRUE(ParseRecordPrefix(bytes, 4096, parts));
    EXPECT_EQ(parts.header.layoutVersion, c.layoutVersion);
    EXPECT_EQ(parts.header.KeptText(), c.kept);
    // With no length given, the built header is its 46 fixed bytes plus the extra text. A given
    // length of 40 puts the data at 60.
    EXPECT_EQ(parts.dataOffset, 20 + c.headerLength.value_or(46 + c.extra.size()));
    EXPECT_EQ(parts.header.day, 5);
    if (c.headerLength) {
      EXPECT_EQ(parts.header.year, 2000);  // byte 41 is past the header
    }
  }
}

TEST(DeviceRecord, ReadsDataAndBlocksThroughTheTable) {
  Seen seen;
  std::vector<RecordTypeHandler> table = Table(seen);
  DeviceRecordParts parts;
  ASSERT_TRUE(ReadDeviceRecord(BuildDeviceRecord(Sample()), 16, table, parts));
  EXPECT_EQ(parts.error, kRecordReadOk);
  // The data block comes in a buffer of the limit, zero after the block.
  EXPECT_EQ(seen.data, "DATA"s + std::string(12, '\0'));
  // The empty block reaches no reader; the packed one arrives expanded.
  ASSERT_EQ(seen.blocks.size(), 2u);
  // Block 0x0101 arrives as block 1, packed, and its pairs 3 x A, 0 x B, 2 x C expand to five
  // bytes. Block 0x0300 arrives as block 3, raw.
  EXPECT_EQ(seen.blocks[0].Number(), 1);
  EXPECT_TRUE(seen.blocks[0].Packed());
  EXPECT_EQ(seen.blockBytes[0], "AAACC");
  EXPECT_EQ(seen.blocks[1].Number(), 3);
  EXPECT_EQ(seen.blockBytes[1], "raw");
}

TEST(DeviceRecord, RefusesRecordsItCannotRead) {
  struct Case {
    const char* what;
    DeviceRecordSpec spec;
    std::size_t offset;  // where the reading stopped: the header, the data block
    std::string text;
  };
  DeviceRecordSpec unknown = Sample(), bigData = Sample(), noData = Sample(), hugeBlocks = Sample();
  // Type 256 has no row in the table, so reading stops at offset 20, the start of the header. The
  // data-block cases stop at 73, just after the 53-byte header.
  unknown.recordType = 256;
  bigData.data = std::string(17, 'd');
  noData.dataLength = 1000;
  hugeBlocks.blocks.push_back({0x0101, 0xFFFFFFFF, std::string(4, '\xFF')});
  hugeBlocks.blocks.back().stored += "more";
  for (const Case& c :
       {Case{"record type without a reader", unknown, 20, "no reader for record type 256"},
        Case{"data block above the limit", bigData, 73,
             "data block of 17 bytes is longer than 16 bytes"},
        Case{"data block past the end", noData, 73,
             "data block of 1000 bytes is longer than 16 bytes"}}) {
    SCOPED_TRACE(c.what);
    Seen seen;
    std::vector<RecordTypeHandler> table = Table(seen);
    DeviceRecordParts parts;
    const platform::ReadStatus status =
        ReadDeviceRecord(BuildDeviceRecord(c.spec), 16, table, parts);
    EXPECT_FALSE(status);
    EXPECT_EQ(status.offset, c.offset);
    EXPECT_EQ(status.text, c.text);
    EXPECT_EQ(parts.error, kRecordBad);
    EXPECT_TRUE(seen.data.empty());
  }
  // A packed block that claims 4 GB unpacked gives only what its pairs make.
  Seen seen;
  std::vector<RecordTypeHandler> table = Table(seen);
  DeviceRecordParts parts;
  EXPECT_TRUE(ReadDeviceRecord(BuildDeviceRecord(hugeBlocks), 16, table, parts));
  ASSERT_EQ(seen.blockBytes.size(), 3u);
  // The stored bytes read as pairs: two pairs of 255 copies of 0xFF, then 'm' copies of 'o' and
  // 'r' copies of 'e'.
  EXPECT_EQ(seen.blockBytes[2].size(), 255u * 2 + 'm' + 'r');

  // Every cut of a valid record is refused without reading past the bytes, at a place
  // inside the cut.
  std::string bytes = BuildDeviceRecord(Sample());
  // n takes every length from 0 up to one short of the whole record. Each cut must fail both the
  // full read and the prefix-and-fit check, with the offset inside the cut.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::string cut = bytes.substr(0, n);
    Seen s;
    std::vector<RecordTypeHandler> t = Table(s);
    DeviceRecordParts p;
    const platform::ReadStatus status = ReadDeviceRecord(cut, 16, t, p);
    EXPECT_FALSE(status) << n;
    EXPECT_LE(status.offset, n);
    EXPECT_NE(status.text, "") << n;
    DeviceRecordParts q;
    EXPECT_FALSE(ParseRecordPrefix(cut, 16, q) && DeviceRecordFits(cut, q)) << n;
  }
}

TEST(DeviceRecord, CutRecordsTellWhereTheyEnd) {
  // The sample: prefix 0..19, header 20..72, data block 73..76, blocks from 77, 95, 107.
  const std::string bytes = BuildDeviceRecord(Sample());
  // The failure names the start of the part the cut falls in. A cut at 95 lands exactly on block
  // 2's start, so block 2 is reported there.
  const struct Case {
    std::size_t cut;
    std::size_t offset;
    std::string text;
  } cases[] = {
      {10, 0, "record prefix cut short: 10 bytes of 20 bytes"},
      {30, 20, "header of 53 bytes runs past the end of the record"},
      {75, 73, "data block of 4 bytes runs past the end of the record"},
      {80, 77, "block 1 runs past the end of the record"},
      {95, 95, "block 2 runs past the end of the record"},
      {110, 107, "block 3 runs past the end of the record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    const std::string cut = bytes.substr(0, c.cut);
    Seen seen;
    std::vector<RecordTypeHandler> table = Table(seen);
    DeviceRecordParts parts;
    platform::ReadStatus status = ReadDeviceRecord(cut, 16, table, parts);
    // Describe adds a fixed Russian phrase and the offset to the text.
    EXPECT_EQ(status.Describe(), c.text + " в позиции " + std::to_string(c.offset));
    EXPECT_EQ(parts.error, kRecordBad);
    // The check without the reading stops at the same place.
    status = ParseRecordPrefix(cut, 16, parts);
    // DeviceRecordFits runs only when the prefix parsed, so the first failure found is the one
    // compared.
    if (status) status = DeviceRecordFits(cut, parts);
    EXPECT_EQ(status.Describe(), c.text + " в позиции " + std::to_string(c.offset));
  }
}

// ExpandRle reads count-then-byte pairs and stops at the given size or when the pairs run out. It
// ignores a trailing single byte, and a count of 0 adds nothing.
TEST(DeviceRecord, ExpandsRunLengthPairs) {
  const std::string pairs = "\x03" "A" "\x00" "B" "\x02" "C"s;
  EXPECT_EQ(ExpandRle(pairs, 5), "AAACC");
  EXPECT_EQ(ExpandRle(pairs, 4), "AAAC");
  EXPECT_EQ(ExpandRle(pairs, 100), "AAACC");  // bytes the pairs do not reach are not made
  EXPECT_EQ(ExpandRle(pairs + "\x07", 100), "AAACC");  // a half pair is ignored
  EXPECT_EQ(ExpandRle("", 10), "");
  // A count byte of 0xFF gives 255 copies, which is below the limit of 300.
  EXPECT_EQ(ExpandRle("\xFF" "z"s, 300), std::string(255, 'z'));
}
