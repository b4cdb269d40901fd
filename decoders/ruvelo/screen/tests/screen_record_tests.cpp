// Reading device records into the renderer: prefix and header, the table of record types,
// blocks, the record information codec with its value forms (pinned by hand-made bytes;
// the writers are checked as their exact inverse) and the short report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <functional>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/tests/FieldText.h"
#include "platform/TextCodec.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// Gives a row of the table other readers for the length of a test.
class RowReaders {
 public:
  // The members initialise in declaration order, so row_ is already bound to the table row when
  // saved_ copies it. The type must have a row, because the result of scr_record_type is
  // dereferenced without a check.
  explicit RowReaders(std::int32_t type) : row_(*scr_record_type(type)), saved_(row_) {}
  // Copies the saved row back over the table entry, so readers swapped in by one test never reach
  // a later test.
  ~RowReaders() { row_ = saved_; }
  RuveloRecordType& row_;

 private:
  RuveloRecordType saved_;
};

// Reads the record information of the data block into the shown record's block.
void ReadInfoFromData(const DeviceRecordHeader& header, std::string_view data) {
  ByteReader in(data);
  // The header's layout version picks the codec layout. This function is put into a row as
  // readHeaderAndData, so a record's data block fills Screen().info.
  scr_read_record_info(Screen().info, in, static_cast<std::int32_t>(header.layoutVersion));
}

// The renderer state is global and reached through Screen(). Resetting it before and after each
// test keeps values from one test out of the next.
class ScreenRecord : public ::testing::Test {
 protected:
  void SetUp() override { scr_reset_state(); }
  void TearDown() override { scr_reset_state(); }

  // Builds the record bytes from the spec and installs them as the current record. It returns the
  // block loader's result: 1 when the record was read and 0 when it was refused, as the tests
  // below expect.
  int Load(const DeviceRecordSpec& spec) {
    scr_set_record(BuildDeviceRecord(spec));
    return scr_load_record_blocks();
  }
};

// The table is kept in the listed order, not in numeric order: 4355 comes before 512, and 4 and 8
// sit in the middle. Lookup is by type value, and a row may have a null name, as 1537 has.
TEST_F(ScreenRecord, TheTableHasItsRowsInOrder) {
  const std::int32_t types[] = {256, 257, 259, 4355, 512, 513, 517, 768, 769, 771, 1024, 1027,
                                5123, 4, 8, 1536, 1537, 1539, 13824, 13825, 13827, 30211,
                                13828, 1280, 1281, 1283, 5379};
  // The size is asserted first, so the loop's types[i] can never run past the table.
  ASSERT_EQ(scr_record_types().size(), std::size(types));
  for (std::size_t i = 0; i < std::size(types); ++i)
    EXPECT_EQ(scr_record_types()[i].recordType, types[i]);
  EXPECT_STREQ(scr_record_type(5123)->name, "ProtocolB_USK");
  EXPECT_EQ(scr_record_type(1537)->name, nullptr);
}

TEST_F(ScreenRecord, HeaderFieldsAndLayoutVersion) {
  struct Case {
    std::uint8_t version[4];
    std::uint32_t expected;
  } cases[] = {{{2, 0, 5, 7}, 2}, {{2, 0, 0, 7}, 0x07000002u}, {{1, 1, 0, 0}, 0x101u}};
  for (const Case& c : cases) {
    DeviceRecordSpec spec;
    spec.recordType = 259;
    spec.secondCode = 9;
    spec.name = "NAME";
    spec.hour = 10, spec.minute = 23, spec.day = 26, spec.month = 7, spec.year = 19;
    std::memcpy(spec.version, c.version, 4);
    const std::string bytes = BuildDeviceRecord(spec);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Parsing returns a pointer just past the 20-byte prefix and the 46-byte header, which is
    // where the data block begins.
    EXPECT_EQ(scr_parse_record_prefix(data, bytes.size()), data + 20 + 46);
    const DeviceRecordHeader& h = Screen().header;
    EXPECT_EQ(h.layoutVersion, c.expected);
    EXPECT_EQ(h.recordType, 259u);
    EXPECT_EQ(h.secondCode, 9u);
    // The two-digit year 19 from the spec reaches the header as 2019.
    EXPECT_EQ(h.year, 2019);
    EXPECT_EQ(h.month, 7);
    EXPECT_EQ(h.kept, (std::array<std::uint8_t, kHeaderKeptSize>{}));  // header length 46
  }
}

// Each case builds a valid record and then damages it. Every one must give a load result of 0 with
// read error 2.
TEST_F(ScreenRecord, RecordsThatCannotBeReadGiveReadError2) {
  struct Case {
    const char* what;
    DeviceRecordSpec spec;
    std::size_t cut;  // bytes taken away at the end
  } cases[] = {
      {"data block over 4096 bytes", [] { DeviceRecordSpec s; s.recordType = 4; s.data.assign(4097, 'x'); return s; }(), 0},
      {"data block past the end", [] { DeviceRecordSpec s; s.recordType = 4; s.dataLength = 10; return s; }(), 0},
      {"block past the end", [] { DeviceRecordSpec s; s.recordType = 4; s.blocks = {{0, 0, "abcd"}}; return s; }(), 1},
      {"no row for the type", [] { DeviceRecordSpec s; s.recordType = 5; return s; }(), 0},
  };
  for (const Case& c : cases) {
    std::string bytes = BuildDeviceRecord(c.spec);
    bytes.resize(bytes.size() - c.cut);
    scr_set_record(bytes);
    EXPECT_EQ(scr_load_record_blocks(), 0) << c.what;
    EXPECT_EQ(scr_read_error(), 2) << c.what;
  }
  // A null pointer with length 0 gives null rather than a header.
  EXPECT_EQ(scr_parse_record_prefix(nullptr, 0), nullptr);
}

TEST_F(ScreenRecord, RunLengthExpansionStopsAtTheUnpackedSize) {
  // The input is (count, byte) pairs: 3 'A', 0 'B', 2 'C', which makes "AAACC". The return value
  // is the number of bytes written.
  const std::uint8_t pairs[] = {3, 'A', 0, 'B', 2, 'C'};
  std::uint8_t out[8] = {};
  EXPECT_EQ(scr_rle_expand(sizeof pairs, pairs, out, 5), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "AAACC");
  std::uint8_t four[4] = {};
  // With room for only 4 bytes, expansion stops inside the 'C' run and returns 4.
  EXPECT_EQ(scr_rle_expand(sizeof pairs, pairs, four, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(four), 4), "AAAC");
  // Only 5 input bytes are given, so the lone count 2 has no byte after it. Only the three 'A's
  // are produced, even though there is room for 100.
  EXPECT_EQ(scr_rle_expand(5, pairs, out, 100), 3u);  // a half pair is not read
}

TEST_F(ScreenRecord, BlocksReachTheBlockReaderExpandedAndEmptyOnesDoNot) {
  // Swaps this row's block reader for a lambda that records what arrives; the original reader is
  // restored at the end of the test.
  RowReaders row(256);
  std::vector<std::pair<int, std::string>> seen;
  row.row_.readBlock = [&](const DeviceRecordHeader&, const DeviceRecordBlock& b) {
    seen.emplace_back(b.Number(), std::string(b.bytes));
  };
  DeviceRecordSpec spec;
  spec.recordType = 256;
  // The explicit length of 6 keeps the embedded zero count; without it the literal would end at
  // \x00 and the pairs would be cut short.
  spec.blocks = {{0x0201, 5, std::string("\x03" "A\x00" "B\x02" "C", 6)},
                 {0x0300, 0, ""},
                 {0x0400, 9, "plain"}};
  // Block 0x0201 reaches the reader as number 2 with its pairs expanded to the 5 given bytes.
  // Block 0x0400 arrives as number 4 with its bytes as stored. The empty 0x0300 block is never
  // passed on.
  EXPECT_EQ(Load(spec), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<int, std::string>{2, "AAACC"}));
  EXPECT_EQ(seen[1], (std::pair<int, std::string>{4, "plain"}));
}

TEST_F(ScreenRecord, TheDataBlockIsCopiedIntoItsBuffer) {
  DeviceRecordSpec spec;
  spec.recordType = 257;
  spec.data = "settings";
  EXPECT_EQ(Load(spec), 1);
  // The 9-byte compare also checks the zero byte that follows the copied "settings".
  EXPECT_EQ(std::memcmp(Screen().dataBlock.data(), "settings\0", 9), 0);
}

TEST_F(ScreenRecord, ValueFormsPinnedByBytes) {
  // counted text: u16 n, n bytes; cut to its field, the position moves past all of it.
  {
    // The count 5 covers "abcd" and a zero. Only 3 bytes fit the field, yet the position moves to
    // 7 (2 + 5), leaving 0xEE unread.
    const std::uint8_t b[] = {5, 0, 'a', 'b', 'c', 'd', 0, 0xEE};
    ByteReader in(b, sizeof b);
    std::array<std::uint8_t, 3> field{};
    scr_read_counted_text(field, in);
    EXPECT_EQ(Text(field), "abc");
    EXPECT_EQ(in.Position(), 7u);
  }
  // tagged text: tag, 12 bytes (version 0) or a counted text (version 1).
  {
    // Version 0 puts the tag byte in slot[0] and the 12 text bytes from slot[4]. The twelfth byte,
    // 'z', therefore lands at slot[15]. The position moves to 1 + 12 = 13.
    const std::uint8_t v0[] = {7, 'x', 'y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'z'};
    ByteReader in(v0, sizeof v0);
    TextSlot slot{};
    slot[2] = 9;
    scr_read_tagged_text(slot, in, 0);
    EXPECT_EQ(slot[0], 7);
    // Reading clears slot[2], which was set to 9 beforehand.
    EXPECT_EQ(slot[2], 0);
    EXPECT_EQ(Text(std::span(slot).subspan(4)), "xy");
    EXPECT_EQ(slot[15], 'z');
    EXPECT_EQ(in.Position(), 13u);
    // Version 1 follows the tag with a counted text: 1 + 2 + 3 = 6 bytes consumed.
    const std::uint8_t v1[] = {100, 3, 0, 'q', 'r', 0};
    ByteReader in1(v1, sizeof v1);
    scr_read_tagged_text(slot, in1, 1);
    EXPECT_EQ(slot[0], 100);
    EXPECT_EQ(Text(std::span(slot).subspan(4)), "qr");
    EXPECT_EQ(in1.Position(), 6u);
  }
  // short and double texts: 56 bytes in, and 108; byte 4 set to zero.
  {
    // Two counted texts: "s" goes to offset 56 and "cp" to offset 108. The 'k' placed at slot[4]
    // must come out as zero.
    const std::uint8_t b[] = {2, 0, 's', 0, 3, 0, 'c', 'p', 0};
    ByteReader in(b, sizeof b);
    DoubleTextSlot slot{};
    slot[4] = 'k';
    scr_read_double_text(slot, in);
    EXPECT_EQ(slot[4], 0);
    EXPECT_EQ(Text(std::span(slot).subspan(56, 52)), "s");
    EXPECT_EQ(Text(std::span(slot).subspan(108)), "cp");
  }
  // name: 4 bytes and a zero in version 0, a counted text above.
  {
    const std::uint8_t b[] = {'A', 'B', 'C', 'D', 'E'};
    ByteReader in(b, sizeof b);
    std::array<std::uint8_t, 8> name{};
    name.fill('x');
    // Version 0 reads exactly four bytes and leaves 'E' unread. The name field, filled with 'x',
    // must read back as "ABCD", so a zero follows the four bytes.
    scr_read_name(name, in, 0);
    EXPECT_EQ(Text(name), "ABCD");
    EXPECT_EQ(in.Position(), 4u);
  }
  // 320-sample trace: u16 each, zero-extended.
  {
    ByteWriter w;
    // Each sample is 0xFF00 plus i mod 256, so trace[1] is 0xFF01. The 320 u16 samples take 640
    // bytes, and writing the trace back must give the same bytes.
    for (int i = 0; i < 320; ++i) w.U16(static_cast<std::uint16_t>(0xFF00 + i % 256));
    ByteReader in(w.Str());
    std::array<std::uint32_t, kTrace320> trace{};
    scr_read_trace320(trace, in);
    EXPECT_EQ(trace[1], 0xFF01u);
    EXPECT_EQ(in.Position(), 640u);
    ByteWriter back;
    scr_write_trace320(back, trace);
    EXPECT_EQ(back.Str(), w.Str());
  }
}

TEST_F(ScreenRecord, Version0AndTheFixedFormHaveNoCodes) {
  ByteWriter w;
  // Six u32 words and a 12-byte fixed text make the 36-byte version 0 layout.
  w.U32(345).U32(7).U32(0x40490FDB).U32(2).U32(3).U32(150);  // position block, X km, Y km, length
  w.Fixed("OBJ-12", 12);
  const std::string v0 = w.Str();
  ByteReader in(v0);
  RecordInfo& info = Screen().info;
  scr_read_record_info(info, in, 0);
  EXPECT_EQ(in.Position(), 36u);
  EXPECT_EQ(info.positionBlock[0], 345u);
  EXPECT_EQ(info.xKm, 2u);
  EXPECT_EQ(info.yKm, 3u);
  EXPECT_EQ(info.defectLength, 150u);
  EXPECT_EQ(Text(info.objectNumber), "OBJ-12");
  // Although no codes appear in version 0 bytes, reading must leave codeCount at 5, with
  // 0xC0130000 first and 0xC0110000 last.
  EXPECT_EQ(info.codeCount, 5u);
  EXPECT_EQ(info.codes[0], 0xC0130000u);
  EXPECT_EQ(info.codes[4], 0xC0110000u);

  // The state is reset, so the fixed form is read into a zeroed block. The extra u16 brings the
  // form to 38 bytes, no codes are recorded, and the writer must give back all 38 bytes.
  scr_reset_state();
  w.U16(0x1234);  // word 0x80020000 ends the 38-byte fixed form
  ByteReader fixed(w.Str());
  scr_read_fixed_info(fixed);
  EXPECT_EQ(fixed.Position(), 38u);
  EXPECT_EQ(Screen().info.word80020000, 0x1234u);
  EXPECT_EQ(Screen().info.codeCount, 0u);
  ByteWriter back;
  scr_write_fixed_info(back);
  EXPECT_EQ(back.Str(), w.Str());
}

TEST_F(ScreenRecord, ItemListsOfVersion2) {
  RecordInfo& info = Screen().info;
  {
    ByteWriter w;
    // Version 2 layout: a counted name, a u16 flags word, then u32 codes ending at a zero code.
    // The list is empty here, so reading stops after 2 + 3 + 2 + 4 = 11 bytes and leaves the
    // C0160000 word and its value unread.
    w.U16(3).Bytes("ab\0", 3).U16(0x0102).U32(0).U32(0xC0160000).U32(9);
    ByteReader in(w.Str());
    scr_read_record_info(info, in, 2);
    EXPECT_EQ(Text(info.name), "ab");
    EXPECT_EQ(info.flagsWord, 0x0102u);
    EXPECT_EQ(info.codeCount, 0u);
    EXPECT_EQ(info.xKm, 0u);
    EXPECT_EQ(in.Position(), 11u);
  }
  {
    ByteWriter w;
    w.U16(1).U8(0).U16(0);
    // The name is a one-byte counted text holding just a zero, and the flags are zero. Then come
    // forty codes that have no payload.
    for (int i = 0; i < 40; ++i) w.U32(0xC0030000);  // recorded, no bytes
    w.U32(0x12340000);                               // unknown: nothing read or recorded
    w.U32(0xC0180000).U32(77);                       // the 41st known code
    w.U32(0);
    ByteReader in(w.Str());
    scr_read_record_info(info, in, 2);
    // The list holds at most 40 codes. The value of the 41st known code is still read into its
    // field, but the count stays 40. AtEnd shows that every byte, the unknown code included, was
    // consumed.
    EXPECT_EQ(info.codeCount, 40u);
    EXPECT_EQ(info.wordC0180000, 77u);
    EXPECT_TRUE(in.AtEnd());
  }
}

// Every case has the same bytes apart from the name. Which codes get recorded depends on the name:
// "A4" lacks C0020000 to C0050000 and "A90" lacks only C0020000.
TEST_F(ScreenRecord, Version1FixedSequenceFollowsTheName) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> codes;
  } cases[] = {
      {"A0", {0xC0010000, 0xC0060000, 0xC0020000, 0xC0030000, 0xC0040000, 0xC0050000, 0xC0070000,
              0xC0080000, 0xC0090000, 0xC00A0000}},
      {"A4", {0xC0010000, 0xC0060000, 0xC0070000, 0xC0080000, 0xC0090000, 0xC00A0000}},
      {"A90", {0xC0010000, 0xC0060000, 0xC0030000, 0xC0040000, 0xC0050000, 0xC0070000,
               0xC0080000, 0xC0090000, 0xC00A0000}},
  };
  for (const Case& c : cases) {
    scr_reset_state();
    ByteWriter w;
    // The count includes the terminating zero, so "A0" is written as 3 followed by its bytes; a
    // u16 flags word of zero follows.
    w.U16(static_cast<std::uint16_t>(std::strlen(c.name) + 1)).Bytes(c.name).U8(0).U16(0);
    w.U8(5).U16(2).Bytes("o\0", 2);         // object: tag 5
    w.U16(3).Bytes("n1\0", 3);              // object number text
    w.U8(1).U16(5).Bytes("neck\0", 5);      // neck
    w.U8(2).U16(6).Bytes("crown\0", 6);     // crown
    w.U16(2).Bytes("m\0", 2).U16(2).Bytes("p\0", 2).U16(3).Bytes("19\0", 3);
    w.U8(0).U16(1).U8(0);                   // side
    ByteReader in(w.Str());
    RecordInfo& info = Screen().info;
    scr_read_record_info(info, in, 1);
    EXPECT_TRUE(in.AtEnd()) << c.name;
    EXPECT_EQ(std::vector<std::uint32_t>(info.codes.begin(), info.codes.begin() + info.codeCount),
              c.codes) << c.name;
    EXPECT_EQ(Text(std::span(info.neck).subspan(4)), "neck") << c.name;
    EXPECT_EQ(Text(std::span(info.crown).subspan(4)), "crown") << c.name;
    EXPECT_EQ(info.object[0], 5);
    EXPECT_EQ(Text(info.year), "19");
    ByteWriter back;
    // Writing version 1 with mask 0xC0000000 must reproduce the input exactly, whatever the name
    // chose to record.
    scr_write_record_info_version(back, info, 1, 0xC0000000u);
    EXPECT_EQ(back.Str(), w.Str()) << c.name;
  }
}

// Every code of the table, written and read back in each version's layout.
TEST_F(ScreenRecord, WritersAreTheExactInverseOfTheReaders) {
  // The source is filled by the reader itself, so the writer is checked against what the reader
  // produces.
  RecordInfo source;
  Set(source.name, "NAME");
  source.flagsWord = 6;
  const std::uint32_t codes[] = {
      0x40010000, 0x40020000, 0x40030000, 0x80010000, 0x80020000, 0x80040000, 0x80050000,
      0x80060000, 0x80070000, 0x800B0000, 0x80200000, 0x80210000, 0x80220000, 0x80230000,
      0x80240000, 0x80250000, 0x80260000, 0xC0010000, 0xC0020000, 0xC0040000, 0xC0060000,
      0xC0070000, 0xC0080000, 0xC0090000, 0xC00A0000, 0xC00C0000, 0xC00D0000, 0xC00E0000,
      0xC0100000, 0xC0110000, 0xC0120000, 0xC0130000, 0xC0160000, 0xC0170000, 0xC0180000,
      0xC0190000, 0xC01B0000, 0xC01C0000, 0xC0200000, 0xC0210000};
  // Fill each field through the reader itself from distinct bytes.
  {
    ByteWriter w;
    w.U16(5).Bytes("NAME").U8(0).U16(6);
    // k gives each payload distinct bytes, so a value written under the wrong code would change
    // the output.
    int k = 0;
    for (std::uint32_t code : codes) {
      w.U32(code);
      ++k;
      switch (code) {
        case 0x80020000: w.U16(static_cast<std::uint16_t>(k)); break;
        case 0x80040000: case 0x80050000: case 0x80060000: case 0x80070000: case 0x80230000:
        case 0xC0160000: case 0xC0170000: case 0xC0180000: case 0xC0210000: w.U32(1000u + k); break;
        case 0xC0130000: w.U32(1).U32(2).U32(3); break;
        case 0x80200000: case 0x80210000: case 0x80220000: case 0x80240000: case 0xC0020000:
        case 0xC0040000: case 0xC00A0000: case 0xC00E0000: case 0xC0100000: case 0xC0120000:
        case 0xC0200000:
          // This form is a tag byte followed by a counted text of 3: "t", a digit and a zero.
          w.U8(static_cast<std::uint8_t>(k)).U16(3).Bytes("t").U8('0' + k % 10).U8(0);
          break;
        case 0xC00C0000: case 0xC00D0000:
          // The double text is two counted texts.
          w.U16(2).Bytes("v").U8(0).U16(2).Bytes("c").U8(0);
          break;
        default: w.U16(3).Bytes("x").U8('0' + k % 10).U8(0); break;
      }
    }
    w.U32(0);
    ByteReader in(w.Str());
    scr_read_record_info(source, in, 2);
    ASSERT_TRUE(in.AtEnd());
    ASSERT_EQ(source.codeCount, std::size(codes));
    ByteWriter back;
    // Every listed code has bit 0x40000000 or bit 0x80000000 set, so mask 0xC0000000 writes them
    // all back in their original order.
    scr_write_record_info(back, source, 0xC0000000u);
    EXPECT_EQ(back.Str(), w.Str());
  }
  // Only the codes of the classes asked for.
  ByteWriter reports;
  // With mask 0x40000000, only codes carrying that bit are written. Read back, they must keep
  // their order.
  scr_write_record_info(reports, source, 0x40000000u);
  RecordInfo read;
  ByteReader in(reports.Str());
  scr_read_record_info(read, in, 2);
  std::vector<std::uint32_t> expected;
  for (std::uint32_t code : codes)
    if (code & 0x40000000u) expected.push_back(code);
  EXPECT_EQ(std::vector<std::uint32_t>(read.codes.begin(), read.codes.begin() + read.codeCount),
            expected);
}

TEST_F(ScreenRecord, ShortReportEntries) {
  // Entries are filled by hand, and the type 4 writers turn them into data and block bytes.
  RecordInfo& first = Screen().shortReport.entries[0];
  first.entryDate = {10, 23, 35, 26, 7, 2019};
  first.entryByte = 4;
  Set(first.name, "E1");
  first.codes[0] = 0xC0190000;
  first.codeCount = 1;
  Set(first.wheelNumber, "W-17");
  RecordInfo& second = Screen().shortReport.entries[1];
  second.entryDate = {1, 2, 3, 4, 5, 2020};
  Screen().shortReport.entryCount = 2;
  Screen().shortReport.header.layoutVersion = 2;
  ByteWriter data, block;
  // The writers run before the loop, because scr_reset_state inside the loop clears the report
  // they read from.
  scr_record_type(4)->writeHeaderAndData(data);
  scr_record_type(4)->writeBlock(block, 0);

  for (std::uint32_t count : {2u, 0u}) {
    scr_reset_state();
    DeviceRecordSpec spec;
    spec.recordType = 4;
    spec.version[0] = 2;
    spec.data = data.Str();
    // Overwrites the first data byte with the entry count. With 0, the loaded entries must stay
    // zeroed, while currentEntry still comes out as 1.
    spec.data[0] = static_cast<char>(count);
    spec.blocks = {{0, 0, block.Str()}};
    scr_set_record(BuildDeviceRecord(spec));
    ASSERT_EQ(scr_load_record_blocks(), 1);
    const ShortReport& report = Screen().shortReport;
    EXPECT_EQ(report.entryCount, count);
    EXPECT_EQ(report.currentEntry, 1u);
    EXPECT_EQ(report.header.recordType, 4u);
    EXPECT_EQ(Text(report.entries[0].wheelNumber), count ? "W-17" : "");
    EXPECT_EQ(report.entries[0].entryDate[5], count ? 2019 : 0);
    EXPECT_EQ(report.entries[1].entryDate[3], count ? 4 : 0);
    EXPECT_EQ(report.entries[0].entryByte, count ? 4u : 0u);
  }
}

// Every length short of the whole record is refused, under the sanitizers.
TEST_F(ScreenRecord, ARecordCutAtEveryLengthIsRefused) {
  DeviceRecordSpec spec;
  spec.recordType = 4;
  spec.version[0] = 2;
  ByteWriter data;
  data.U16(1);
  spec.data = data.Str();
  ByteWriter entry;
  // The entry is 7 zero bytes followed by version 2 record information. Its only code, 0xC0190000,
  // carries "w1", which the final check finds in wheelNumber.
  entry.Zeros(7).U16(3).Bytes("ab").U8(0).U16(0).U32(0xC0190000).U16(3).Bytes("w1").U8(0).U32(0);
  spec.blocks = {{0, 0, entry.Str()}, {1, 40, "\x05\x41\x05\x42"}};
  const std::string whole = BuildDeviceRecord(spec);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    scr_set_record(whole.substr(0, n));
    EXPECT_EQ(scr_load_record_blocks(), 0) << n;
    EXPECT_EQ(scr_read_error(), 2) << n;
  }
  scr_set_record(whole);
  EXPECT_EQ(scr_load_record_blocks(), 1);
  EXPECT_EQ(Text(Screen().shortReport.entries[0].wheelNumber), "w1");
}

// A record that does not carry a field never shows the previous record's value.
TEST_F(ScreenRecord, EveryRecordStartsWithCleanBlocks) {
  RowReaders row(257);
  // The data block is routed through the record information codec, so the code's item can be
  // looked up after each load.
  row.row_.readHeaderAndData = ReadInfoFromData;
  DeviceRecordSpec a;
  a.recordType = 257;
  a.version[0] = 2;
  ByteWriter wa;
  // The count 4 covers "W17" and its zero.
  wa.U16(1).U8(0).U16(0).U32(0xC0190000).U16(4).Bytes("W17").U8(0).U32(0);
  a.data = wa.Str();
  ASSERT_EQ(Load(a), 1);
  ASSERT_EQ(scr_item_value(*scr_find_item(0xC0190000).item), "W17");
  EXPECT_EQ(scr_find_item(0xC0190000).present, 1u);

  // b differs from a only in a data block that carries no codes. Its item must read empty and not
  // present, so each load clears the block before reading.
  DeviceRecordSpec b = a;
  ByteWriter wb;
  wb.U16(1).U8(0).U16(0).U32(0);
  b.data = wb.Str();
  ASSERT_EQ(Load(b), 1);
  EXPECT_EQ(scr_item_value(*scr_find_item(0xC0190000).item), "");
  EXPECT_EQ(scr_find_item(0xC0190000).present, 0u);
}

}  // namespace

TEST(RendererBuffers, MadeAndResetAsValueInitialisedElements) {
  // The frame buffer, the strip store and the scan table come from zeroed memory without
  // their elements being written: that holds only while a value-initialised element is
  // all zero bytes.
  auto allZero = [](const auto& buffer) {
    // Counts elements times element size, so padding bytes inside ScanEntry are checked too.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
    return std::all_of(bytes, bytes + buffer.size() * sizeof(buffer[0]),
                       [](std::uint8_t b) { return b == 0; });
  };
  const ScanEntry entry{};
  EXPECT_TRUE(allZero(std::span<const ScanEntry>(&entry, 1)));
  // make_unique with no arguments value-initialises the state; the sizes are checked before the
  // bytes.
  auto state = std::make_unique<RendererState>();
  EXPECT_EQ(state->frame.size(), kFramePixels);
  EXPECT_EQ(state->strip.store.size(), kStripRing * kStripEntryBytes);
  EXPECT_EQ(state->scans.table.size(), static_cast<std::size_t>(kScanSlots));
  EXPECT_TRUE(allZero(state->frame) && allZero(state->strip.store) && allZero(state->scans.table));
  // A used state is returned to zeros.
  Screen().frame[5] = 7;
  Screen().strip.store.back() = 7;
  Screen().scans.table[1].configNumber = 7;
  scr_reset_state();
  EXPECT_TRUE(allZero(Screen().frame) && allZero(Screen().strip.store) &&
              allZero(Screen().scans.table));
}
