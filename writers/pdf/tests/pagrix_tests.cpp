// Drives the exports of the built Pagrix.so and checks the PDFs it writes with poppler-utils.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>

#include "writers/pdf/tests/PdfTestTools.h"

using namespace pdftest;

namespace {

constexpr int kPageHeight = 841;  // A4 height cut to whole points
constexpr int kFrameBytes = 640 * 480 * 4;

// Pixel (x, y) of a binary PPM image as 0xRRGGBB.
std::uint32_t PpmPixel(const std::string& ppm, int x, int y) {
  // "P6\n640 480\n255\n" then RGB triples.
  std::size_t pos = 0;
  for (int fields = 0; fields < 4; ++fields) {
    while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
  }
  ++pos;
  const std::size_t at = pos + (std::size_t(y) * 640 + x) * 3;
  if (at + 3 > ppm.size()) return 0xDEADBEEF;
  auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(ppm[at + i])); };
  return byte(0) << 16 | byte(1) << 8 | byte(2);
}

}  // namespace

TEST(Pagrix, ExportsWithoutADocumentAndANullPathAreRefused) {
  Pagrix p;
  const std::string block = TableBlock({{"A", "B"}, {"1", "2"}});
  const std::string frame(kFrameBytes, '\0');
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"section", [&] { return p.SectionBegin(); }},
      {"group", [&] { return p.GroupBegin(1, 1); }},
      {"string", [&] { return p.String("text", 1, 1); }},
      {"field", [&] { return p.InsertMultiField("text", 4, 10, 1, 1, 1); }},
      {"table", [&] { return p.InsertTable(block.data(), int(block.size())); }},
      {"image", [&] { return p.InsertImage(frame.data(), int(frame.size())); }},
      {"close", [&] { return p.CloseDoc(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(p.Error(), "no PDF document is open");
  }
  EXPECT_EQ(p.InitDoc(nullptr), 1);

  // A null path leaves the open document open.
  const std::string pdf = p.dir.File("kept.pdf");
  ASSERT_EQ(p.InitDoc(pdf.c_str()), 0);
  EXPECT_EQ(p.InitDoc(nullptr), 1);
  EXPECT_EQ(p.SectionBegin(), 0);
  EXPECT_EQ(p.String("still open", -1, -1), 0);
  ASSERT_EQ(p.CloseDoc(), 0) << p.Error();
  EXPECT_NE(Text(pdf).find("still open"), std::string::npos);
}

TEST(Pagrix, WritesOneA4PageWithTheEmbeddedFontAndCyrillicText) {
  Pagrix p;
  p.SetLanguage("1");
  const std::string pdf = p.dir.File("report.pdf");
  ASSERT_EQ(p.InitDoc(pdf.c_str()), 0) << p.Error();
  EXPECT_EQ(p.SectionBegin(), 0);
  EXPECT_EQ(p.String("Протокол контроля", -1, -1), 0);
  EXPECT_EQ(p.GroupBegin(1, 1), 0);
  EXPECT_EQ(p.String("Толщина:", 1, 1), 0);
  EXPECT_EQ(p.String("12,5 мм", 1, 2), 0);
  EXPECT_EQ(p.InsertMultiField("Замечаний нет", 0, 20, 1, 2, 1), 0);
  ASSERT_EQ(p.CloseDoc(), 0) << p.Error();

  const std::string info = Shell("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  const std::string fonts = Shell("pdffonts '" + pdf + "'");
  EXPECT_TRUE(std::regex_search(fonts, std::regex("AnonymousPro\\s+TrueType\\s+\\S+\\s+yes")))
      << fonts;
  const std::string text = Text(pdf);
  for (const char* expected : {"Протокол контроля", "Толщина: 12,5 мм", "Замечаний нет"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(Pagrix, LanguageNumberChoosesTheCodePageOfTheTexts) {
  const std::string mixed = "Informe año é Ж";
  struct Case {
    const char* number;  // nullptr: no "Languages.cfg"
    bool font;
    const char* expectedText;
    const char* expectedFont;
  } cases[] = {
      {nullptr, true, "Informe a?o ? Ж", "AnonymousPro"},
      {"1", true, "Informe a?o ? Ж", "AnonymousPro"},
      {"2", true, "Informe año é ?", "AnonymousPro"},
      {"3", true, "Informe año é ?", "AnonymousPro"},
      {"7", true, "Informe a?o ? Ж", "AnonymousPro"},
      {"-1", true, "Informe a?o ? Ж", "AnonymousPro"},
      {"2", false, "Informe año é ?", "Courier"},
      {"1", false, "Informe a?o ? Ж", "Courier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number ? c.number : "none") + (c.font ? " font" : " no font"));
    Pagrix p(c.font);
    if (c.number) p.SetLanguage(c.number);
    const std::string pdf = p.dir.File("lang.pdf");
    ASSERT_EQ(p.InitDoc(pdf.c_str()), 0) << p.Error();
    p.SectionBegin();
    p.String(mixed, -1, -1);
    ASSERT_EQ(p.CloseDoc(), 0) << p.Error();
    EXPECT_NE(Text(pdf).find(c.expectedText), std::string::npos) << Text(pdf);
    const std::string fonts = Shell("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find(c.expectedFont), std::string::npos) << fonts;
    if (!c.font) {
      EXPECT_TRUE(std::regex_search(fonts, std::regex("Courier\\s+Type 1\\s+\\S+\\s+no"))) << fonts;
    }
  }

  // "Number" 0 keeps the code page the library chose before.
  Pagrix p;
  p.SetLanguage("2");
  const std::string first = p.dir.File("first.pdf"), second = p.dir.File("second.pdf");
  ASSERT_EQ(p.InitDoc(first.c_str()), 0);
  ASSERT_EQ(p.CloseDoc(), 0);
  p.SetLanguage("0");
  ASSERT_EQ(p.InitDoc(second.c_str()), 0);
  p.SectionBegin();
  p.String(mixed, -1, -1);
  ASSERT_EQ(p.CloseDoc(), 0);
  EXPECT_NE(Text(second).find("Informe año é ?"), std::string::npos) << Text(second);
}

TEST(Pagrix, PicturesShowTheLastFrameOfTheirBufferUpright) {
  Pagrix p;
  const std::string pdf = p.dir.File("pictures.pdf");
  // Three frames: only the third is blue above and yellow below; a second picture is green.
  const std::string three = Frames(
      3, [](int f, int, int y) { return f < 2 ? 0xFF0000u : (y < 240 ? 0x0000FFu : 0xFFFF00u); });
  const std::string green = Frames(1, [](int, int, int) { return 0x00FF00u; });
  ASSERT_EQ(p.InitDoc(pdf.c_str()), 0);
  p.SectionBegin();
  EXPECT_EQ(p.InsertImage(three.data(), int(three.size())), 0) << p.Error();
  EXPECT_EQ(p.InsertImage(green.data(), int(green.size())), 0) << p.Error();
  // Buffers that do not hold a whole frame are refused.
  struct Refused {
    const void* data;
    int len;
  } refused[] = {{nullptr, kFrameBytes}, {green.data(), kFrameBytes - 1}, {green.data(), -4}};
  for (const Refused& r : refused) {
    EXPECT_EQ(p.InsertImage(r.data, r.len), 1);
    EXPECT_NE(p.Error().find("image"), std::string::npos) << p.Error();
  }
  ASSERT_EQ(p.CloseDoc(), 0) << p.Error();

  const std::string list = Shell("pdfimages -list '" + pdf + "'");
  const std::regex image("\\s1\\s+\\d+\\s+image\\s+640\\s+480\\s+rgb\\s+3\\s+8");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(list.begin(), list.end(), image), std::sregex_iterator()),
      2)
      << list;
  Shell("pdfimages '" + pdf + "' '" + p.dir.File("img") + "'");
  std::string first, second;
  ASSERT_TRUE(platform::ReadFileBytes(p.dir.File("img-000.ppm"), first));
  ASSERT_TRUE(platform::ReadFileBytes(p.dir.File("img-001.ppm"), second));
  EXPECT_EQ(PpmPixel(first, 0, 0), 0x0000FFu);
  EXPECT_EQ(PpmPixel(first, 639, 479), 0xFFFF00u);
  EXPECT_EQ(PpmPixel(second, 320, 240), 0x00FF00u);
}

TEST(Pagrix, StringsAndFieldsFollowTheRowAndColumnKeys) {
  Pagrix p;
  const std::string pdf = p.dir.File("grid.pdf");
  ASSERT_EQ(p.InitDoc(pdf.c_str()), 0);
  p.SectionBegin();
  p.String("Head", -1, -1);
  p.GroupBegin(1, 1);
  p.String("A1", 1, 2);
  p.String("A2", 1, 3);  // same row, further column: same line
  p.String("A3", 1, 2);  // a lower column: new line
  p.GroupBegin(1, 2);    // a further group column: beside the first group, at the row top
  p.String("B1", 1, 1);
  p.GroupBegin(1, 1);  // no further column: below, at the same left edge
  p.String("C1", 1, 1);
  p.String("M0", 5, 1);
  EXPECT_EQ(p.InsertMultiField("boxed", 5, 10, 3, 6, 1), 0);
  p.String("M1", 7, 1);
  EXPECT_EQ(p.InsertMultiField("bad", 5, -1, 3, 8, 1), 1);
  EXPECT_EQ(p.InsertMultiField("bad", 5, 10, -3, 8, 1), 1);
  ASSERT_EQ(p.CloseDoc(), 0) << p.Error();

  const std::vector<Word> words = Words(pdf);
  std::map<std::string, Word> w;
  for (const char* name : {"Head", "A1", "A2", "A3", "B1", "C1", "M0", "boxed", "M1"}) {
    const Word* found = Find(words, name);
    ASSERT_NE(found, nullptr) << name;
    w.emplace(name, *found);
  }
  constexpr double kEps = 0.01;
  EXPECT_NEAR(w["A1"].xMin, 50, kEps);
  EXPECT_NEAR(w["A1"].yMax - w["Head"].yMax, 11, kEps);
  EXPECT_NEAR(w["A2"].yMax, w["A1"].yMax, kEps);
  // 10 points after the text, whose width is cut to whole points.
  EXPECT_GT(w["A2"].xMin - w["A1"].xMax, 9);
  EXPECT_LE(w["A2"].xMin - w["A1"].xMax, 10 + kEps);
  EXPECT_NEAR(w["A3"].xMin, 50, kEps);
  EXPECT_NEAR(w["A3"].yMax - w["A1"].yMax, 11, kEps);
  // The further column starts at the section's row top (its first line is the header's)
  // right of everything placed so far.
  EXPECT_NEAR(w["B1"].yMax, w["Head"].yMax, kEps);
  EXPECT_GT(w["B1"].xMin, w["A2"].xMax + 9);
  EXPECT_LE(w["B1"].xMin, w["A2"].xMax + 10 + kEps);
  EXPECT_NEAR(w["C1"].xMin, w["B1"].xMin, kEps);
  EXPECT_NEAR(w["C1"].yMax - w["B1"].yMax, 11, kEps);
  // A three-line field: the box is 3 x 11 + 11 high and the line moves down 33.
  EXPECT_NEAR(w["M1"].yMax - w["M0"].yMax, 11 + 33 + 11, kEps);
  const PageOps ops = Operators(PageStreams(pdf).at(0));
  ASSERT_EQ(ops.rectangles.size(), 1u);
  const std::vector<double>& box = ops.rectangles[0];  // x, y, width, height
  EXPECT_NEAR(box[0], w["C1"].xMin, 0.01);
  EXPECT_EQ(box[2], 10 * 11);
  EXPECT_EQ(box[3], 44);
  // The text sits inside its box, which starts 10 points above the line's baseline.
  EXPECT_NEAR(w["boxed"].xMin, box[0], 0.01);
  EXPECT_GE(w["boxed"].yMin, kPageHeight - (box[1] + box[3]));
  EXPECT_LE(w["boxed"].yMax, kPageHeight - box[1]);
}

TEST(Pagrix, ASectionThatDoesNotFitMovesWholeToTheNextPage) {
  // Two columns in the moved section: the first is the longer one, so the item added last is
  // not the lowest.
  for (bool twoColumns : {false, true}) {
    SCOPED_TRACE(twoColumns ? "two columns" : "one column");
    Pagrix p;
    const std::string pdf = p.dir.File("sections.pdf");
    ASSERT_EQ(p.InitDoc(pdf.c_str()), 0);
    p.SectionBegin();
    p.String("First", -1, -1);  // baseline 51 from the top
    p.GroupBegin(1, 1);
    for (int i = 1; i <= 64; ++i) p.String("filler" + std::to_string(i), i, 1);  // down to 755
    p.SectionBegin();
    p.String("Second", -1, -1);
    p.GroupBegin(1, 1);
    for (int i = 1; i <= 5; ++i) p.String("left" + std::to_string(i), i, 1);  // past 801
    if (twoColumns) {
      p.GroupBegin(1, 2);
      p.String("right1", 1, 1);
    }
    ASSERT_EQ(p.CloseDoc(), 0) << p.Error();

    EXPECT_EQ(Pages(pdf), 2);
    const std::vector<Word> words = Words(pdf);
    const Word* first = Find(words, "First");
    const Word* second = Find(words, "Second");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Find(words, "filler64")->page, 1);
    for (const Word& w : words) {
      if (w.text == "Second" || w.text.rfind("left", 0) == 0 || w.text == "right1") {
        EXPECT_EQ(w.page, 2) << w.text;
      }
    }
    EXPECT_EQ(second->page, 2);
    // Its first line 40 points below the top, where the first page's header is at 51.
    EXPECT_NEAR(first->yMax - second->yMax, 11, 0.01);
    EXPECT_NEAR(Find(words, "left5")->yMax - second->yMax, 55, 0.01);
  }
}

namespace {

std::vector<std::vector<std::string>> NumberedRows(int rows, int columns, const std::string& pad) {
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> titles;
  for (int c = 0; c < columns; ++c) titles.push_back("T" + std::to_string(c) + pad);
  table.push_back(titles);
  for (int r = 1; r < rows; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c)
      row.push_back("r" + std::to_string(r) + "c" + std::to_string(c) + pad);
    table.push_back(row);
  }
  return table;
}

struct TablePage {
  std::vector<Segment> horizontals, verticals;
  std::vector<double> scalings;
};

std::vector<TablePage> TablePages(const std::string& pdf) {
  std::vector<TablePage> pages;
  for (const std::string& stream : PageStreams(pdf)) {
    PageOps ops = Operators(stream);
    TablePage page;
    for (const Segment& s : ops.lines)
      (s.Horizontal() ? page.horizontals : page.verticals).push_back(s);
    page.scalings = ops.scalings;
    pages.push_back(page);
  }
  return pages;
}

}  // namespace

TEST(Pagrix, ALongTableGoesOnOnTheNextPageWithItsGrid) {
  Pagrix p;
  const std::string pdf = p.dir.File("table.pdf");
  const std::string block = TableBlock(NumberedRows(80, 3, ""));
  ASSERT_EQ(p.InitDoc(pdf.c_str()), 0);
  p.SectionBegin();
  p.String("Measurements", -1, -1);
  ASSERT_EQ(p.InsertTable(block.data(), int(block.size())), 0) << p.Error();
  ASSERT_EQ(p.CloseDoc(), 0) << p.Error();

  EXPECT_EQ(Pages(pdf), 2);
  const std::vector<TablePage> pages = TablePages(pdf);
  ASSERT_EQ(pages.size(), 2u);
  const double right = pages[0].horizontals.at(0).x2;
  for (const TablePage& page : pages) {
    ASSERT_EQ(page.verticals.size(), 4u);  // C + 1 lines
    EXPECT_EQ(page.verticals.front().x1, 50);
    EXPECT_EQ(page.verticals.back().x1, right);
    for (std::size_t i = 1; i < page.horizontals.size(); ++i)
      EXPECT_EQ(page.horizontals[i - 1].y1 - page.horizontals[i].y1, 11);
    for (const double s : page.scalings) EXPECT_EQ(s, 100);
  }
  // One horizontal line per row and one more on each page; the first page's verticals run
  // down to the bottom margin, the second page's part starts under a line at 41.
  EXPECT_EQ(pages[0].horizontals.size() - 1 + pages[1].horizontals.size() - 1, 80u);
  EXPECT_EQ(pages[0].verticals[0].y1, 40);
  EXPECT_EQ(pages[1].horizontals.front().y1, kPageHeight - 41);
  const std::string page1 = Text(pdf, 1), page2 = Text(pdf, 2);
  EXPECT_NE(page1.find("T0"), std::string::npos);
  EXPECT_NE(page2.find("r79c2"), std::string::npos);
  EXPECT_EQ(page1.find("r79c2"), std::string::npos);
}

TEST(Pagrix, AWideTableIsScaledToThePageAlsoAfterAPageBreak) {
  Pagrix p;
  const std::string pdf = p.dir.File("wide.pdf");
  const std::string pad(30, 'x');  // six columns of about 35 characters: far over 515 points
  const std::string wide = TableBlock(NumberedRows(80, 6, pad));
  ASSERT_EQ(p.InitDoc(pdf.c_str()), 0);
  p.SectionBegin();
  ASSERT_EQ(p.InsertTable(wide.data(), int(wide.size())), 0) << p.Error();
  p.String("after", 99, 1);
  ASSERT_EQ(p.CloseDoc(), 0) << p.Error();

  const std::vector<TablePage> pages = TablePages(pdf);
  ASSERT_EQ(pages.size(), 2u);
  // The grid fits between the left margin and 30 points before the right edge.
  EXPECT_LE(pages[0].horizontals.at(0).x2, 565);
  EXPECT_GT(pages[0].horizontals.at(0).x2, 555);
  // Scaled text on both pages, and 100 percent again after the table.
  ASSERT_EQ(pages[0].scalings.size(), 1u);
  EXPECT_LT(pages[0].scalings[0], 100);
  ASSERT_EQ(pages[1].scalings.size(), 2u);
  EXPECT_EQ(pages[1].scalings[0], pages[0].scalings[0]);
  EXPECT_EQ(pages[1].scalings[1], 100);
  const std::vector<Word> words = Words(pdf);
  const Word* last = Find(words, "r79c5" + pad);
  ASSERT_NE(last, nullptr);
  EXPECT_LE(last->xMax, 565);
}

TEST(Pagrix, TablesThatCannotBeDrawnAreRefusedWithTheirReason) {
  const std::string good =
      TableBlock({{"N", "Empty", "Value"}, {"1", "", "2.5"}, {"2", "", "3.1"}});
  std::string shortCells = TableBlock({{"N", "Value"}, {"1", "2.5"}});
  shortCells.resize(shortCells.size() - 2);  // ends inside the last cell
  std::string zeroPadded = good + std::string(16, '\0');
  platform::ByteWriter negative;
  negative.I16(-2).I16(3).U16(1).Bytes("x");
  platform::ByteWriter huge;
  huge.I16(32767).I16(32767).U16(1).Bytes("x");
  struct Case {
    const char* name;
    const void* data;
    int len;
    const char* error;  // nullptr: drawn
  } cases[] = {
      {"titles only", nullptr, 0, "table is empty!"},
      {"one data column", nullptr, 0, "table has no data columns!"},
      {"cells past the end", shortCells.data(), int(shortCells.size()),
       "table initialize: invalid data.size()!"},
      {"negative rows", negative.Str().data(), int(negative.Size()),
       "table initialize: input value(-es) is NULL!"},
      {"more cells than bytes", huge.Str().data(), int(huge.Size()),
       "table initialize: invalid data.size()!"},
      {"null block", nullptr, 10, "table initialize: input value(-es) is NULL!"},
      {"empty length", good.data(), 0, "table initialize: input value(-es) is NULL!"},
      {"negative length", good.data(), -1, "table initialize: input value(-es) is NULL!"},
      {"zero bytes after the cells", zeroPadded.data(), int(zeroPadded.size()), nullptr},
  };
  const std::string titlesOnly = TableBlock({{"A", "B"}});
  const std::string oneColumn = TableBlock({{"A", "B"}, {"1", ""}, {"2", ""}});
  cases[0].data = titlesOnly.data();
  cases[0].len = int(titlesOnly.size());
  cases[1].data = oneColumn.data();
  cases[1].len = int(oneColumn.size());

  Pagrix p;
  const std::string pdf = p.dir.File("refused.pdf");
  ASSERT_EQ(p.InitDoc(pdf.c_str()), 0);
  p.SectionBegin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.InsertTable(c.data, c.len), c.error ? 1 : 0);
    if (c.error) {
      EXPECT_EQ(p.Error(), c.error);
    }
  }
  ASSERT_EQ(p.CloseDoc(), 0) << p.Error();
  // Only the good table is drawn, without its empty column.
  const std::string text = Text(pdf);
  EXPECT_NE(text.find("Value"), std::string::npos) << text;
  EXPECT_EQ(text.find("Empty"), std::string::npos) << text;
  EXPECT_EQ(text.find("B"), std::string::npos) << text;
  EXPECT_EQ(TablePages(pdf).at(0).verticals.size(), 3u);
}

TEST(Pagrix, DocumentsLeftOpenOrFailingAreNotKept) {
  Pagrix p;
  // A document its caller left open is discarded, not written later to its own path.
  const std::string abandoned = p.dir.File("abandoned.pdf"), next = p.dir.File("next.pdf");
  ASSERT_EQ(p.InitDoc(abandoned.c_str()), 0);
  p.SectionBegin();
  p.String("half done", -1, -1);
  ASSERT_EQ(p.InitDoc(next.c_str()), 0);
  ASSERT_EQ(p.InitDoc(next.c_str()), 0);
  ASSERT_EQ(p.CloseDoc(), 0) << p.Error();
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  EXPECT_EQ(Pages(next), 1);
  std::string log;
  ASSERT_TRUE(platform::ReadFileBytes(p.dir.File("KLlog.tst"), log));
  EXPECT_TRUE(std::regex_match(
      log,
      std::regex(std::string("Log by: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\n") + '\0' +
                 "PDF document \"[^\"]*abandoned.pdf\" was not closed; it is discarded\n" + '\0' +
                 "PDF document \"[^\"]*next.pdf\" was not closed; it is discarded\n" + '\0')))
      << log;

  // A save that fails ends with result 1 and the document is gone.
  const std::string nowhere = p.dir.File("missing/folder/report.pdf");
  ASSERT_EQ(p.InitDoc(nowhere.c_str()), 0);
  p.SectionBegin();
  EXPECT_EQ(p.CloseDoc(), 1);
  EXPECT_EQ(p.Error().rfind("ERROR: ", 0), 0u) << p.Error();
  EXPECT_EQ(p.SectionBegin(), 1);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST(Pagrix, AnErrorOfThePdfLibraryBecomesResultOneWithItsNumbers) {
  const std::regex haruError("ERROR: error_no=[0-9A-F]{4}, detail_no=\\d+\n");
  {
    // A text longer than libharu takes fails while the section is drawn; the document is
    // broken from then on and is not written.
    Pagrix p;
    const std::string pdf = p.dir.File("long.pdf");
    ASSERT_EQ(p.InitDoc(pdf.c_str()), 0);
    p.SectionBegin();
    const std::string huge(70000, 'x');
    EXPECT_EQ(p.InsertMultiField(huge.c_str(), 0, 20, 2, 1, 1), 0);
    EXPECT_EQ(p.SectionBegin(), 1);
    const std::string error = p.Error();
    EXPECT_TRUE(std::regex_match(error, haruError)) << error;
    EXPECT_EQ(p.String("later", 1, 1), 1);
    EXPECT_EQ(p.Error(), error);
    EXPECT_EQ(p.CloseDoc(), 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(p.SectionBegin(), 1);
    EXPECT_EQ(p.Error(), "no PDF document is open");
  }

  // A font file that does not load fails the document's creation.
  std::string font;
  ASSERT_TRUE(platform::ReadFileBytes(std::string(KL_TEST_DIST_DIR) + "/Anonymous_Pro.ttf", font));
  for (const std::string& bad : {std::string("not a font"), font.substr(0, 2000)}) {
    Pagrix p(false);
    ASSERT_TRUE(platform::WriteFileAtomic(p.dir.File("Anonymous_Pro.ttf"), bad));
    const std::string pdf = p.dir.File("font.pdf");
    EXPECT_EQ(p.InitDoc(pdf.c_str()), 1);
    EXPECT_TRUE(std::regex_match(p.Error(), haruError)) << p.Error();
    EXPECT_EQ(p.SectionBegin(), 1);  // no document is open
    EXPECT_EQ(p.Error(), "no PDF document is open");

    // Without the file the base font serves.
    std::filesystem::remove(p.dir.File("Anonymous_Pro.ttf"));
    ASSERT_EQ(p.InitDoc(pdf.c_str()), 0) << p.Error();
    ASSERT_EQ(p.CloseDoc(), 0) << p.Error();
    EXPECT_EQ(Pages(pdf), 1);
  }
}
