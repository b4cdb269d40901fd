// The line-oriented reader of NR240 description files: which lines yield which element.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "import/XMLReader.h"
#include "testsupport/Growth.h"

using namespace std::string_literals;
using Pair = XMLReader::xml_pair;

void PrintTo(const Pair& pair, std::ostream* os) { *os << "{" << pair.name << ", " << pair.value << "}"; }

namespace {

// A reader over an exact heap copy of the text, without a NUL behind it, so that a search
// running past the end is caught by the sanitizers.
struct Reader {
  explicit Reader(const std::string& text, int convert = 0)
      : bytes(std::make_unique<char[]>(text.size())) {
    std::copy(text.begin(), text.end(), bytes.get());
    reader = CreateXMLReader(bytes.get(), bytes.get() + text.size(), convert);
  }
  // A line that yields nothing is not kept and reads as an empty pair.
  Pair Line(int index) const {
    auto it = reader->Elements().find(index);
    return it == reader->Elements().end() ? Pair{} : it->second;
  }
  std::unique_ptr<char[]> bytes;
  std::unique_ptr<XMLReader> reader;
};

TEST(XMLReader, EdgeCasesOfOneLine) {
  struct Case {
    const char* what;
    std::string line;      // follows a filler line; a line feed follows it unless noted
    Pair first;            // the pair of the line
    const char* lookup;    // a name looked up
    std::string expected;  // its value
    bool lineFeed = true;
  };
  const std::string name25(25, 'n'), name26(26, 'n');
  const Case cases[] = {
      {"plain element", "<soft_ver>1.02</soft_ver>", {"soft_ver", "1.02"}, "soft_ver", "1.02"},
      {"leading blanks and CR", "  <soft_ver>1.02</soft_ver>\r", {"soft_ver", "1.02"},
       "soft_ver", "1.02"},
      {"empty element", "<a></a>", {"a", ""}, "a", ""},
      {"nothing after the value", "<a>x", {"a", ""}, "a", ""},
      {"attribute", "<a id=1>x</a>", {"a id=1", ""}, "a", ""},
      {"other closing tag inside", "<a>x</b></a>", {"a", "x</b>"}, "a", "x</b>"},
      {"value runs onto the next line", "<a>x<c>\n</a>", {"a", "x<c>\n"}, "a", "x<c>\n"},
      {"container line", "<root>\n<b>2</b>", {"root", ""}, "b", "2"},
      {"name of 25 bytes", "<" + name25 + ">v</" + name25 + ">", {name25, "v"}, name25.c_str(),
       "v"},
      {"name of 26 bytes", "<" + name26 + ">v</" + name26 + ">", {}, name26.c_str(), ""},
      {"closing tag alone", "</a>", {"/a", ""}, "/a", ""},
      {"empty-element tag", "<a/>", {"a/", ""}, "a/", ""},
      {"slash in an attribute", "<a b=x/y>1</a>", {"a b=x/y", ""}, "a", ""},
      {"slash before the tag", "x/<a>1</a>", {}, "a", ""},
      {"slash as first byte", "/<a>1</a>", {"a", "1"}, "a", "1"},
      {"value behind the first '>'", "a>b<c>d</c>", {"c", "b<c>d"}, "c", "b<c>d"},
      {"line without '<'", "text\n<a>1</a>", {}, "a", "1"},
      {"first of two counts", "<app_no></app_no>\n<app_no>5</app_no>", {"app_no", ""},
       "app_no", ""},
      {"last line without line feed", "<a>1</a>", {}, "a", "", false},
      {"NUL ends the search for the closing tag", "<a>x<c>\n\0</a>"s, {"a", ""}, "a", ""},
      {"NUL hides the line feed", "<a>1</a>\0"s, {}, "a", ""},
      {"closing tag cut by the text end", "<a>x<c>\n</a", {"a", ""}, "a", "", false},
      {"'<' as the last byte", "<a>x<c>\n<", {"a", ""}, "a", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r("filler line\n" + c.line + (c.lineFeed ? "\n" : ""));
    ASSERT_TRUE(r.reader);
    EXPECT_EQ(r.Line(0), c.first);
    EXPECT_EQ(r.reader->GetValue(c.lookup), c.expected);
  }
}

TEST(XMLReader, LinesAndCreation) {
  // The first line is never a line start, so never parsed.
  Reader first("<a>1</a>\n");
  ASSERT_TRUE(first.reader);
  EXPECT_EQ(first.reader->GetValue("a"), "");
  // A text ending with a line feed gets its end as a last, empty line, which is not kept.
  EXPECT_TRUE(first.reader->Elements().empty());
  // The split runs over NUL bytes; only the lines that yield a name are kept, by index.
  Reader lines("x\n\0\n<a>1</a>\n<b>\n"s);
  ASSERT_EQ(lines.reader->Elements().size(), 2u);
  EXPECT_EQ(lines.Line(1), (Pair{"a", "1"}));
  EXPECT_EQ(lines.Line(2), (Pair{"b", ""}));
  EXPECT_EQ(lines.reader->GetValue("a"), "1");
  EXPECT_EQ(lines.reader->GetValue("A"), "");

  const char text[] = "x\n<a>1</a>\n";
  EXPECT_FALSE(CreateXMLReader(nullptr, text + 5, 0));
  EXPECT_FALSE(CreateXMLReader(text, nullptr, 0));
  EXPECT_FALSE(CreateXMLReader(text, text, 0));
  EXPECT_FALSE(CreateXMLReader(text + 5, text, 0));
  Reader none("no line feed at all");
  ASSERT_TRUE(none.reader);
  EXPECT_TRUE(none.reader->Elements().empty());
}

TEST(XMLReader, ConversionToWindows1251) {
  const std::string line = "x\n<w>Ошибка</w>\n<v>В 1.02 ∞</v>\n";
  // Only the low byte of the flag counts.
  for (int convert : {1, 0x101, -1}) {
    Reader r(line, convert);
    EXPECT_EQ(r.reader->GetValue("w"), "\xCE\xF8\xE8\xE1\xEA\xE0") << convert;
    // A character that Windows-1251 lacks becomes '?'.
    EXPECT_EQ(r.reader->GetValue("v"), "\xC2 1.02 ?") << convert;
  }
  for (int convert : {0, 0x100}) {
    Reader r(line, convert);
    EXPECT_EQ(r.reader->GetValue("w"), "Ошибка") << convert;
  }
}

// Descriptions of many lines whose elements never close (the last closing tag stands at the
// text end), or that carry no tag at all: each search keeps to its own element, so reading
// grows linearly with the text.
TEST(XMLReader, ReadingGrowsLinearly) {
  struct Case {
    const char* what;
    std::string (*text)(std::size_t n);
  } cases[] = {
      {"elements that never close",
       [](std::size_t n) {
         std::string text = "head\n";
         for (std::size_t i = 0; i < n; ++i) text += "<a>" + std::string(20, 'x') + " <b> y\n";
         return text + "</a>\n";
       }},
      {"lines without a tag", [](std::size_t n) { return "head\n" + std::string(n * 8, '\n') + "<a>1</a>\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double growth = GrowthAtFourTimes(
        [&c](std::size_t n) {
          const Reader r(c.text(n));
          EXPECT_TRUE(r.Line(0).value.empty() || r.Line(0).value == "1");
        },
        2000);
    EXPECT_LT(growth, kLinearGrowthBound);
  }
  // Lines without a tag are held by nothing.
  EXPECT_EQ(Reader("head\n" + std::string(100000, '\n') + "<a>1</a>\n").reader->Elements().size(), 1u);
  // A value still runs on over lines that open no element of their own.
  EXPECT_EQ(Reader("head\n<a>x<c>\n</b>\n</a>\n<d>1</d>\n").Line(0), (Pair{"a", "x<c>\n</b>\n"}));
  EXPECT_EQ(Reader("head\n<a>x\n<d>1</d>\n</a>\n").Line(0), (Pair{"a", ""}));
}

}  // namespace
