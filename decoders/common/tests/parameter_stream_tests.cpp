/*
 * Tests CParameter's texts and the binary stream built from tag-length elements: the exact bytes
 * written for lists, parameters, table headers, table elements and record prefixes, round trips
 * through the readers, and how the readers handle unknown tags and cut input. Each element seen
 * here is a 16-bit little-endian tag, then a 32-bit little-endian length, then that many body
 * bytes, as the ByteWriter calls in the last test build them. SampleParameters supplies a queue
 * with a named parameter, one with no name and empty texts, Cyrillic texts, and a name set to an
 * empty string after construction.
 */
#include <gtest/gtest.h>

#include <string>

#include "decoders/common/CParameter.h"
#include "decoders/common/ParameterStream.h"
#include "platform/ByteReader.h"

using namespace std::string_literals;

namespace {

// Turns each integer into one byte, so expected output can spell out tags and lengths as numbers.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Mixes the cases the stream must keep apart, so the round trip compares each of them element by
// element with operator==: a plain named parameter, one made with nullopt as its name, Cyrillic
// caption and unit, and one whose name is replaced by an empty string.
ParameterQueue SampleParameters() {
  ParameterQueue q;
  q.emplace_back("pRecordNumber", "№", "", "12");
  q.emplace_back(std::nullopt, "", "", "");
  q.emplace_back("pSpeed", "Скорость звука", "м/с", "5920");
  q.emplace_back("pEmptyName", "", "мм", " 12,3");
  // The last parameter keeps an empty name string rather than the name it was made with.
  q.back().SetName("");
  return q;
}

}  // namespace

TEST(CParameter, TextsLengthsAndDisplayForms) {
  CParameter bare(std::nullopt, "C", "", "");
  EXPECT_FALSE(bare.HasName());
  EXPECT_EQ(bare.NameLength(), 0);
  EXPECT_EQ(bare.UnitLength(), 0);
  EXPECT_EQ(bare.Value(), "");
  // A nameless parameter with empty unit and value still ends its short text with a blank and a
  // newline.
  EXPECT_EQ(bare.ToShortText(), "C \n");
  EXPECT_EQ(bare.GetType(), 257);

  CParameter full("pX", "Толщина", "мм", "5,00");
  EXPECT_EQ(full.ToText(), "[pX] Толщина, мм: 5,00\n");
  EXPECT_EQ(full.ToShortText(), "Толщина 5,00 мм\n");
  EXPECT_EQ(full.CaptionLength(), 14);  // bytes of UTF-8
  full.SetUnit("");
  EXPECT_EQ(full.ToText(), "[pX] Толщина: 5,00\n");
  EXPECT_EQ(full.ToShortText(), "Толщина 5,00\n");

  // The copy keeps its own value when the original changes later, and Self returns the object it
  // is called on.
  CParameter copy = full;
  full.SetValue("changed");
  EXPECT_EQ(copy.Value(), "5,00");
  EXPECT_EQ(&copy.Self(), &copy);
}

TEST(ParameterStream, WritesTheExactBytesOfTheFormat) {
  // An empty list, and a parameter without name and texts.
  EXPECT_EQ(WriteParameterList(ParameterQueue()), Bytes({1, 0, 0, 0, 0, 0}));
  // A default parameter is a 24-byte body of four sub-elements, each of length zero: every empty
  // text still takes a six-byte head.
  EXPECT_EQ(WriteParameter(CParameter()),
            Bytes({0x01, 0x01, 24, 0, 0, 0, 0x01, 0x03, 0, 0, 0, 0, 0x02, 0x03, 0, 0, 0, 0,
                   0x03, 0x03, 0, 0, 0, 0, 0x04, 0x03, 0, 0, 0, 0}));

  ParameterQueue one;
  one.emplace_back("pA", "Cap", "mm", "1,5");
  // The list length of 40 is the parameter head (6) plus its 34-byte body: four 6-byte sub-element
  // heads plus 2 + 3 + 2 + 3 text bytes.
  EXPECT_EQ(WriteParameterList(one),
            Bytes({0x01, 0x00, 40, 0, 0, 0, 0x01, 0x01, 34, 0, 0, 0,              //
                   0x01, 0x03, 2, 0, 0, 0, 'p', 'A', 0x02, 0x03, 3, 0, 0, 0, 'C', 'a',  //
                   'p', 0x03, 0x03, 2, 0, 0, 0, 'm', 'm', 0x04, 0x03, 3, 0, 0, 0, '1',  //
                   ',', '5'}));

  RecordTableHeader header{79, 3, 7, "RecordTableNR58", 1};
  // The header body is 62 bytes: three 8-byte u16 fields, a name element of 6 + 16 bytes (15
  // letters and a zero), a 7-byte one-byte field, then nine zero bytes that fill the unused name
  // room.
  const std::string expectedHeader =
      Bytes({0x00, 0x06, 62, 0, 0, 0, 0x01, 0x06, 2, 0, 0, 0, 79, 0, 0x02, 0x06, 2, 0, 0, 0, 3,
             0, 0x03, 0x06, 2, 0, 0, 0, 7, 0, 0x04, 0x06, 16, 0, 0, 0}) +
      "RecordTableNR58"s + Bytes({0, 0x05, 0x06, 1, 0, 0, 0, 1}) + std::string(9, '\0');
  EXPECT_EQ(WriteTableHeader(header), expectedHeader);
  // Here the element head carries 79, the header's first field, and the length 80 is the 68-byte
  // header plus a 6-byte head of tag 95 plus the 6-byte empty list.
  EXPECT_EQ(WriteTableElement(ParameterQueue(), header),
            Bytes({79, 0, 80, 0, 0, 0}) + expectedHeader + Bytes({95, 0, 6, 0, 0, 0}) +
                Bytes({1, 0, 0, 0, 0, 0}));
  // The prefix length is written little-endian: 0x01020304 becomes 4, 3, 2, 1.
  EXPECT_EQ(WriteRecordPrefix(0x01020304), Bytes({127, 0, 4, 3, 2, 1}));

  // A 24-character name fills the header exactly; no name leaves 24 zero bytes; a longer
  // name is cut to 24.
  std::string name24(24, 'N');
  // The header is 68 bytes whatever the name, because padding after the last field makes up for a
  // shorter name.
  std::string h24 = WriteTableHeader({1, 0, 0, name24, 0});
  ASSERT_EQ(h24.size(), 68u);
  // The name starts at byte 36, after the 6-byte head, the three 8-byte fields and the 6-byte name
  // head, and is followed by one zero.
  EXPECT_EQ(h24.substr(36, 25), name24 + '\0');
  EXPECT_EQ(h24.substr(61), Bytes({0x05, 0x06, 1, 0, 0, 0, 0}));
  EXPECT_EQ(WriteTableHeader({1, 0, 0, name24 + "XYZ", 0}), h24);
  std::string h0 = WriteTableHeader({1, 0, 0, "", 0});
  ASSERT_EQ(h0.size(), 68u);
  // With an empty name, bytes 44 to 67 are all zero.
  EXPECT_EQ(h0.substr(44), std::string(24, '\0'));
}

TEST(ParameterStream, WhatIsWrittenReadsBackUnchanged) {
  ParameterQueue parameters = SampleParameters();
  std::string list = WriteParameterList(parameters);
  ParameterQueue back;
  // ReadParameterList returns the number of parameters it read.
  EXPECT_EQ(ReadParameterList(list, back), parameters.size());
  ASSERT_EQ(back.size(), parameters.size());
  for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], parameters[i]) << i;
  // Writing what was read gives the same bytes again, so nothing is normalised on the way.
  EXPECT_EQ(WriteParameterList(back), list);

  // A SerializedRecord with prefix, list and two tables.
  RecordTableHeader first{RecordTableProtocolSPS, 2, 5, "RecordTableProtocolSPS", 1};
  RecordTableHeader second{RecordTableSettingsSPS, 0, 7, "", 0};
  std::string tables = WriteTableElement(parameters, first) + WriteTableElement(ParameterQueue(), second);
  // The prefix's length counts only the bytes after the prefix: list plus tables.
  std::string bytes =
      WriteRecordPrefix(static_cast<std::uint32_t>(list.size() + tables.size())) + list + tables;
  SerializedRecord record;
  ASSERT_TRUE(ReadSerializedRecord(bytes, record));
  EXPECT_TRUE(record.hasPrefix);
  // prefixLength is the value stored in the prefix, the record size less the six prefix bytes.
  EXPECT_EQ(record.prefixLength, bytes.size() - 6);
  EXPECT_EQ(record.parameters.size(), parameters.size());
  ASSERT_EQ(record.tables.size(), 2u);
  EXPECT_EQ(record.tables[0].header, first);
  EXPECT_EQ(record.tables[0].cells.size(), parameters.size());
  EXPECT_EQ(WriteParameterList(record.tables[0].cells), list);
  EXPECT_EQ(record.tables[1].header, second);
  EXPECT_TRUE(record.tables[1].cells.empty());

  // Without a prefix the record starts with the list.
  SerializedRecord plain;
  // The same bytes without a prefix are read too, and hasPrefix tells the two forms apart.
  ASSERT_TRUE(ReadSerializedRecord(list + tables, plain));
  EXPECT_FALSE(plain.hasPrefix);
  EXPECT_EQ(plain.tables.size(), 2u);
}

// A table built cell by cell through TableElementWriter matches WriteTableElement on whole
// parameters, including the nameless one, which is passed as nullopt.
TEST(ParameterStream, CellsOfAColumnAreThoseOfTheirParameters) {
  const RecordTableHeader header{RecordTableNR58, 4, 1, "RecordTableNR58", 1};
  TableElementWriter byColumn;
  for (const CParameter& p : SampleParameters())
    byColumn.AddCell(TableColumn(p.HasName() ? std::optional<std::string_view>(p.Name())
                                             : std::nullopt,
                                 p.Caption(), p.Unit()),
                     p.Value());
  EXPECT_EQ(byColumn.Finish(header), WriteTableElement(SampleParameters(), header));
}

TEST(ParameterStream, ReadersSkipUnknownTagsAndStayInsideTheBytes) {
  // Sub-elements in another order, an unknown one among them; an unknown element between
  // the parameters of a list.
  platform::ByteWriter p;
  // A parameter body with the unit first, then an unknown tag 800 with three bytes, then caption
  // and name, and no value sub-element.
  p.U16(TagParamUnit).U32(2).Bytes("mm").U16(800).U32(3).Bytes("xyz");
  p.U16(TagParamCaption).U32(1).Bytes("C").U16(TagParamName).U32(2).Bytes("pQ");
  std::string value = p.Take();
  platform::ByteWriter l;
  // The list length adds up both parameters with their heads and the unknown element's 6-byte head
  // and 2 body bytes.
  l.U16(TagParamList).U32(static_cast<std::uint32_t>(6 + value.size() + 6 + 2 + 6 + value.size()));
  l.U16(TagParam).U32(static_cast<std::uint32_t>(value.size())).Bytes(value);
  l.U16(999).U32(2).Bytes("??");
  l.U16(TagParam).U32(static_cast<std::uint32_t>(value.size())).Bytes(value);
  ParameterQueue q;
  // The unknown element between the parameters is skipped, and the missing value reads as empty.
  EXPECT_EQ(ReadParameterList(l.Str(), q), 2u);
  EXPECT_EQ(q[0], CParameter("pQ", "C", "mm", ""));

  // Not a list: nothing.
  ParameterQueue none;
  // A lone parameter element is not a list, so nothing is read.
  EXPECT_EQ(ReadParameterList(WriteParameter(q[0]), none), 0u);
  SerializedRecord record;
  // A record that begins with a table element is refused.
  EXPECT_FALSE(ReadSerializedRecord(WriteTableElement(ParameterQueue(), {79, 0, 7, "T", 1}), record));

  // Every cut of a valid record reads without running past the bytes.
  ParameterQueue parameters = SampleParameters();
  std::string list = WriteParameterList(parameters);
  std::string bytes = WriteRecordPrefix(0) + list + WriteTableElement(parameters, {79, 4, 7, "T", 1});
  // Every proper prefix of the record is read, from 0 bytes up; reading may fail but must never
  // yield more parameters than were written.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::string cut = bytes.substr(0, n);  // an exact-size copy, so ASan sees overreads
    SerializedRecord partial;
    ReadSerializedRecord(cut, partial);
    EXPECT_LE(partial.parameters.size(), parameters.size());
  }
  // A header element of tag 0 padding is passed over; its length is taken as 0.
  ElementHead head;
  // Tag 0 gives length 0 whatever four bytes follow it.
  EXPECT_TRUE(ReadElementHead(Bytes({0, 0, 9, 9, 9, 9}), head));
  EXPECT_EQ(head.tag, 0);
  EXPECT_EQ(head.length, 0u);
  // Three bytes are too few for a six-byte head.
  EXPECT_FALSE(ReadElementHead(Bytes({1, 0, 0}), head));
  // A header holding only a name element whose single byte is zero reads with an empty name.
  RecordTableHeader short1 = ReadTableHeader(Bytes({0x04, 0x06, 1, 0, 0, 0, 0}));
  EXPECT_EQ(short1.name, "");
}
