// The reading of the NR240 record text: which lines count and what a field's value is.
#include <gtest/gtest.h>

#include <string>

#include "decoders/nr240/NR240Text.h"
#include "platform/TextCodec.h"
#include "testsupport/Growth.h"

namespace {

// The record bytes of a text: 80 bytes before it, the text end at 84.
struct Record {
  explicit Record(const std::string& text) : bytes(88, 0) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    reading = NR240Text(bytes, bytes.size());
  }
  std::vector<std::uint8_t> bytes;
  NR240Text reading;
};

const std::string kHead = "<?xml?>\n<a>\n<b>\n<c>\n";

TEST(NR240Text, ProtocolFieldValues) {
  struct Case {
    const char* what;
    std::string lines;   // behind the four lines never read
    const char* field;   // a protocol field, or a header field
    const char* expected;  // UTF-8; "<absent>" when the field stays absent
  };
  const Case cases[] = {
      {"plain", "<plant>Завод</plant>\n", "plant", "Завод"},
      {"the later line wins", "<plant>1</plant>\n<plant>2</plant>\n", "plant", "2"},
      {"empty element", "<plant></plant>\n", "plant", ""},
      {"empty-element tag", "<plant/>\n", "plant", "<absent>"},
      {"leading blanks dropped, trailing kept", "<plant>  x y  </plant>\n", "plant", "x y  "},
      {"attribute", "<plant a=\"1\">x</plant>\n", "plant", "<absent>"},
      {"value over two lines", "<notes>one\ntwo</notes>\n", "notes", "one\ntwo"},
      {"no closing tag", "<notes>one\n<plant>x</plant>\n", "notes", ""},
      {"closing tag cut by the text end", "<notes>one</notes\n", "notes", ""},
      {"tag name without '>'", "<notes\n", "notes", "<absent>"},
      {"line without '<' takes the next tag", "text\n<date>1.2</date>\n", "date", "1.2"},
      {"date reaches only the header", "<date>1</date>\n", "date", "1"},
      {"operator only the protocol", "<operator>П</operator>\n", "operator", "П"},
      {"last line start not read", "<plant>x</plant>", "plant", "<absent>"},
      {"character without code page", "<plant>∞</plant>\n", "plant", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r(kHead + c.lines);
    NR240Protocol protocol = ParseProtocol(r.reading);
    ResolveFieldValues(r.reading, protocol);
    const std::string* value = protocol.protocol.Value(c.field);
    if (!value) value = protocol.header.Value(c.field);
    EXPECT_EQ(value ? platform::Cp1251ToUtf8(*value) : "<absent>", c.expected);
  }
  // The first four lines are never read.
  Record first("<plant>1</plant>\n<plant>2</plant>\n<plant>3</plant>\n<plant>4</plant>\n");
  EXPECT_EQ(ParseProtocol(first.reading).protocol.Line("plant"), std::nullopt);
}

TEST(NR240Text, ReportEntries) {
  // Header tags behind the first entry line are no header fields; at most 32767 entries.
  std::string lines = "<date>1</date>\n<record_id id=\"1\">\n<date>2</date>\n";
  for (int i = 0; i < 32800; ++i) lines += "<record_id id=\"x\">\n";
  Record r(kHead + lines + "a\nb\nc\n");
  NR240Report report = ParseReport(r.reading);
  ResolveFieldValues(r.reading, report);
  ASSERT_EQ(report.entries.size(), kNR240MaxEntries);
  EXPECT_EQ(*report.header.Value("date"), "1");
  EXPECT_EQ(*report.entries[0].fields.Value("date"), "2");
  EXPECT_EQ(report.entries[1].fields.Value("date"), nullptr);
}

// Texts whose fields never close (only the last one does, at the text end), lines without
// a tag, and lines with a '<' but no '>' anywhere behind it: every value and tag search keeps
// to its field, so reading grows linearly.
TEST(NR240Text, ReadingGrowsLinearly) {
  struct Case {
    const char* what;
    std::string (*text)(std::size_t n);
    bool report;
  } cases[] = {
      {"report entries whose values never close",
       [](std::size_t n) {
         std::string lines;
         for (std::size_t i = 0; i < n; ++i)
           lines += "<record_id id=\"" + std::to_string(i) + "\">\n<date>1." + std::string(30, 'x') +
                    "\n<operator>Иванов\n";
         return lines + "</operator></date>\na\nb\nc\n";
       },
       true},
      {"protocol lines without a tag",
       [](std::size_t n) { return std::string(n * 8, '\n') + "<plant>x</plant>\n"; }, false},
      {"lines that open a tag and never close it",
       [](std::size_t n) {
         std::string lines;
         for (std::size_t i = 0; i < 8 * n; ++i) lines += "<plant " + std::string(40, 'x') + "\n";
         return lines + "a\nb\nc\n";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double growth = GrowthAtFourTimes(
        [&c](std::size_t n) {
          Record r(kHead + c.text(n));
          if (c.report) {
            NR240Report report = ParseReport(r.reading);
            ResolveFieldValues(r.reading, report);
            EXPECT_TRUE(report.entries[0].fields.Value("date")->empty());  // never closed
          } else {
            NR240Protocol protocol = ParseProtocol(r.reading);
            ResolveFieldValues(r.reading, protocol);
          }
        },
        2000);
    EXPECT_LT(growth, kLinearGrowthBound);
  }
}

}  // namespace
