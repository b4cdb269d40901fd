#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileIO.h"
#include "runtime/KLResources.h"
#include "testsupport/Growth.h"
#include "testsupport/TempDir.h"
#include "viewer/forms/XmlPreprocessor.h"

using namespace std::string_literals;

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

#if defined(__SANITIZE_ADDRESS__)
// The allocator hooks of the address sanitizer's run-time library.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*allocated)(const volatile void*, std::size_t), void (*freed)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* ptr);
#endif

// The most bytes held on the heap at once while it lives, above what was held when it
// started; measured in the sanitizer build (the test build), nullopt elsewhere.
class HeapPeak {
 public:
  HeapPeak() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed);
    (void)installed;
    held_ = peak_ = 0;
#endif
  }
  std::optional<std::size_t> peak() const {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::size_t>(std::max<std::int64_t>(peak_, 0));
#else
    return std::nullopt;
#endif
  }

 private:
#if defined(__SANITIZE_ADDRESS__)
  static void Allocated(const volatile void*, std::size_t size) {
    held_ += static_cast<std::int64_t>(size);
    peak_ = std::max(peak_, held_);
  }
  static void Freed(const volatile void* ptr) {
    if (ptr != nullptr)
      held_ -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(ptr));
  }
  static inline std::int64_t held_ = 0, peak_ = 0;
#endif
};

// A program folder whose language texts are "T1" ... "T190", a folder for the templates,
// and the preprocessor run over a template written there.
class XmlPreprocessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KLResources::set_folder(dir_.Path());
    ASSERT_TRUE(platform::WriteFileAtomic(
        dir_.File("Languages.cfg"), "[Languages]\r\n\"Count\"=\"3\"\r\n\"Number\"=\"1\"\r\n"));
    std::string texts = "stamp";
    for (int n = 1; n <= 190; ++n) texts += "\0T"s + std::to_string(n);
    std::filesystem::create_directories(dir_.File("RESOURCE"));
    ASSERT_TRUE(platform::WriteFileAtomic(dir_.File("RESOURCE/klrestext_RUS_utf8.rsp"), texts));
    KLResources::forget_language_texts();
  }
  void TearDown() override {
    KLResources::set_folder("");
    KLResources::forget_language_texts();
  }

  std::string Write(const std::string& text) {
    const std::string path = dir_.File("form" + std::to_string(++files_) + ".xml");
    EXPECT_TRUE(platform::WriteFileAtomic(path, text));
    return path;
  }
  // Every list holds one parameter more, so that none is empty.
  static ParameterQueue Queue(const Params& params) {
    ParameterQueue queue;
    queue.emplace_back("pOther", "", "", "1");
    for (const auto& [name, value] : params) queue.emplace_back(name, "", "", value);
    return queue;
  }
  std::unique_ptr<XmlPreprocessor> Create(const std::string& text, const ParameterQueue& queue) {
    return create_xml_preprocessor(Write(text), &queue);
  }
  // The expanded text; nullopt when no preprocessor was made.
  std::optional<std::string> Expand(const std::string& text, const Params& params = {}) {
    const ParameterQueue queue = Queue(params);
    auto preprocessor = Create(text, queue);
    if (!preprocessor) return std::nullopt;
    std::size_t length = 0;
    const char* expanded = preprocessor->get_expanded_text(length);
    return expanded ? std::string(expanded, length) : std::string();
  }

  TempDir dir_;
  int files_ = 0;
};

const std::string kLoop =
    "<Form>\n"
    "<Loop name=\"rows\" variable=\"i\" uplimit=\"pCount\" toshow=\"pShow\">\n"
    "<Parameter key=\"pRow*(i)\" caption=\"*(i)/*(i)\"/>\n"
    "</Loop>\n"
    "</Form>\n";

// kLoop expanded for the given iterations.
std::string LoopCopies(const std::vector<int>& iterations) {
  std::string text = "<Form>\n";
  for (int k : iterations) {
    const std::string n = std::to_string(k);
    text += "<Parameter key=\"pRow" + n + "\" caption=\"" + n + "/" + n + "\"/>\n";
  }
  return text + "</Form>\n";
}

TEST_F(XmlPreprocessorTest, PlainTemplateComesOutByteForByte) {
  for (const std::string& text :
       {"<Form>\n<Group name=\"g\"/>\n</Form>\n"s, "<Form>\r\n<Group/>\r\n</Form>\r\n"s,
        "<Form>\n<Group/>\n</Form>"s, "\n\n<a>\r\n\r\n"s, "x"s}) {
    EXPECT_EQ(Expand(text, {{"pDeviceVersion", "03.0"}}), text);
  }
}

TEST_F(XmlPreprocessorTest, LoopCountComesFromTheParameterNamedByUplimit) {
  std::vector<int> all99;
  for (int k = 0; k < 99; ++k) all99.push_back(k);
  struct Case {
    std::optional<std::string> count;  // nullopt: no pCount parameter
    std::vector<int> iterations;
  } cases[] = {{"3", {0, 1, 2}}, {" +2 rows", {0, 1}}, {"0", {}},     {"-2", {}},
               {"100", {}},      {"x", {}},            {std::nullopt, {}}, {"99", all99}};
  for (const Case& c : cases) {
    Params params;
    if (c.count) params.push_back({"pCount", *c.count});
    EXPECT_EQ(Expand(kLoop, params), LoopCopies(c.iterations)) << c.count.value_or("missing");
  }
}

TEST_F(XmlPreprocessorTest, ToshowPicksIterationsInAscendingOrderOnce) {
  struct Case {
    const char* show;
    std::vector<int> iterations;
  } cases[] = {{"2,0,2", {0, 2}}, {"5", {}}, {",1", {0, 1, 2}}, {"1,,2", {1}}, {"1,", {1}}};
  for (const Case& c : cases)
    EXPECT_EQ(Expand(kLoop, {{"pCount", "3"}, {"pShow", c.show}}), LoopCopies(c.iterations))
        << c.show;
}

// A block for the records that carry a key: kept once when the record carries it, whatever
// its value; with an uplimit as well, that count decides for a record that carries it.
TEST_F(XmlPreprocessorTest, CarriedBlockStaysOnlyForARecordThatCarriesItsKey) {
  const std::string row = "<Parameter name=\"pWPlace\"/>\n";
  const std::string once = "<Loop variable=\"c\" carried=\"pWPlace\">\n" + row + "</Loop>\n";
  const std::string counted =
      "<Loop variable=\"c\" uplimit=\"pCount\" carried=\"pWPlace\">\n" + row + "</Loop>\n";
  const std::string noVariable = "<Loop carried=\"pWPlace\">\n" + row + "</Loop>\n";
  struct Case {
    const char* what;
    const std::string& text;
    Params params;
    std::string expanded;
  } cases[] = {
      {"carried, a text value", once, {{"pWPlace", "Перегон"}}, row},
      {"carried, value 0", once, {{"pWPlace", "0"}}, row},
      {"carried, empty value", once, {{"pWPlace", ""}}, row},
      {"not carried", once, {{"pOther", "1"}}, ""},
      {"carried, counted", counted, {{"pWPlace", "x"}, {"pCount", "2"}}, row + row},
      {"not carried, counted", counted, {{"pCount", "2"}}, ""},
      {"no variable", noVariable, {{"pWPlace", "x"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text, c.params), c.expanded) << c.what;
}

TEST_F(XmlPreprocessorTest, NestedLoopTakesItsCountFromTheOuterIteration) {
  const std::string text =
      "<Loop variable=\"i\" uplimit=\"pCount\">\n"
      "<Table name=\"t*(i)\">\n"
      "<Loop variable=\"j\" uplimit=\"pRows*(i)\">\n"
      "<Cell v=\"*(i).*(j)\"/>\n"
      "</Loop>\n"
      "</Table>\n"
      "</Loop>\n";
  EXPECT_EQ(Expand(text, {{"pCount", "3"}, {"pRows0", "2"}, {"pRows1", "0"}, {"pRows2", "1"}}),
            "<Table name=\"t0\">\n<Cell v=\"0.0\"/>\n<Cell v=\"0.1\"/>\n</Table>\n"
            "<Table name=\"t1\">\n</Table>\n"
            "<Table name=\"t2\">\n<Cell v=\"2.0\"/>\n</Table>\n");
}

TEST_F(XmlPreprocessorTest, AttributesAreReadOnlyBehindABlank) {
  struct Case {
    const char* opening;
    int copies;
  } cases[] = {{"<Loop variable=\"i\" huplimit=\"pNone\" uplimit = \"pCount\">", 3},
               {"<Loop variable=\"i\"\tuplimit=\"pCount\">", 0},
               {"<Loop variable=\"i\" uplimit='pCount'>", 0},
               {"<Loop variable=\"\" uplimit=\"pCount\">", 0}};
  for (const Case& c : cases) {
    const std::string text = c.opening + "\n<r *(i)/>\n</Loop>\n"s;
    std::string expected;
    for (int k = 0; k < c.copies; ++k) expected += "<r " + std::to_string(k) + "/>\n";
    EXPECT_EQ(Expand(text, {{"pCount", "3"}}), expected) << c.opening;
  }
}

TEST_F(XmlPreprocessorTest, LoopsInCommentsStayAsWritten) {
  const std::string loop = "<Loop variable=\"i\" uplimit=\"pCount\">\n<r *(i)/>\n</Loop>\n";
  for (const std::string& text :
       {"<!-- <Loop variable=\"i\" uplimit=\"pCount\"> -->\n<r *(i)/>\n"s,
        "<!--\n" + loop + "-->\n",
        "<Loop variable=\"i\" uplimit=\"pCount\"><!--\n<r *(i)/>\n-->\n</Loop>\n"s}) {
    EXPECT_EQ(Expand(text, {{"pCount", "3"}}), text) << text;
  }
  EXPECT_EQ(Expand("<!--\n-->\n" + loop, {{"pCount", "2"}}), "<!--\n-->\n<r 0/>\n<r 1/>\n");
}

TEST_F(XmlPreprocessorTest, UnclosedLoopStopsKeywordsButNotTheSectionFilter) {
  const std::string tail = "<Loop variable=\"j\" uplimit=\"pCount\">\n<b *(j)/>\n";
  const std::string text =
      "<h t=\"${REPORT}\"/>\n"
      "<Loop variable=\"i\" uplimit=\"pCount\">\n<a *(i)/>\n</Loop>\n"
      "<Section name=\"sOld\" unlock_typevar=\"03.1\">\n</Section>\n" + tail;
  EXPECT_EQ(Expand(text, {{"pCount", "2"}, {"pDeviceVersion", "03.0x"}}),
            "<h t=\"${REPORT}\"/>\n<a 0/>\n<a 1/>\n" + tail);
}

TEST_F(XmlPreprocessorTest, KeywordReferenceIsReplacedOncePerLine) {
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"<a t=\"${REPORT}\"/>\n", "<a t=\"T139\"/>\n"},
      {"${SETTINGS} ${SETTING}\r\n", "T147 ${SETTING}\r\n"},
      {"${SETTING}\n", "T146\n"},
      {"${ScanA}|${SCANA}\n", "T121|${SCANA}\n"},
      {"${SCANA} ${ScanA}\n", "${SCANA} ${ScanA}\n"},
      {"${report}\n", "${report}\n"},
      {"${ REPORT}\n", "${ REPORT}\n"},
      {"$5 ${REPORT}\n", "$5 ${REPORT}\n"},
      {"${pCount}\n", "${pCount}\n"},
      {"<c t=\"${CHANNEL}\"/>\n", "<c t=\"\"/>\n"},  // text 205 is beyond the loaded ones
      {"${REPORT\n", "${REPORT\n"},
      {"a$", "a$"},
      {"x ${REPORT", "x T139"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Expand(c.line, {{"pCount", "3"}}), c.expected) << c.line;
}

TEST_F(XmlPreprocessorTest, SectionsStayOnlyForTheirDeviceVersion) {
  struct Case {
    std::optional<std::string> version;  // nullopt: no pDeviceVersion
    const char* unlock;
    bool kept;
  } cases[] = {{"03.0x", "03.0a", true}, {"03.0x", "03.1", false},   {"03.0x", "03", false},
               {"03.", "03.1", true},    {std::nullopt, "03.1", true}};
  for (const Case& c : cases) {
    std::string sections;
    for (const char* name : {"sA", "sB"})
      sections += "<Section name=\""s + name + "\" unlock_typevar=\"" + c.unlock +
                  "\">\n<x/>\n</Section>\n";
    const std::string text = "<Form>\n" + sections + "<Section name=\"sC\">\n</Section>\n</Form>\n";
    Params params;
    if (c.version) params.push_back({"pDeviceVersion", *c.version});
    EXPECT_EQ(Expand(text, params),
              c.kept ? text : "<Form>\n<Section name=\"sC\">\n</Section>\n</Form>\n")
        << c.version.value_or("none") << " " << c.unlock;
  }
}

TEST_F(XmlPreprocessorTest, SectionNameInsideAnEarlierNameRemovesTheEarlierSection) {
  // "sImage" selects the kept "sImage2" first; after that removal the filter goes on at
  // the same index, which now lies behind the failing Section, so that one stays.
  const std::string failing = "<Section name=\"sImage\" unlock_typevar=\"03.1\">\n<a/>\n</Section>\n";
  EXPECT_EQ(Expand("<Section name=\"sImage2\" unlock_typevar=\"03.0\">\n</Section>\n" + failing,
                   {{"pDeviceVersion", "03.0"}}),
            failing);
}

// Kept Sections and failing ones of one name, in turns: each removal goes on where the
// search for that name stopped, so the filter grows linearly with the text.
TEST_F(XmlPreprocessorTest, SectionsOfOneNameAreRemovedInLinearTime) {
  const std::string kept = "<Section name=\"sNew\" unlock_typevar=\"03.0\">\n</Section>\n";
  const std::string failing = "<Section name=\"sOld\" unlock_typevar=\"03.1\">\n</Section>\n";
  const double growth = GrowthAtFourTimes(
      [&](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += kept + failing;
        const auto expanded = Expand(text, {{"pDeviceVersion", "03.0"}});
        ASSERT_TRUE(expanded);
        EXPECT_EQ(expanded->size(), n * kept.size());
      },
      1000);
  EXPECT_LT(growth, kLinearGrowthBound);
}

TEST_F(XmlPreprocessorTest, RemoveElementTakesTheFirstBlockOnce) {
  const std::string text =
      "<Form>\n<Section name=\"sImage\">\n<Image name=\"i\"/>\n</Section>\n"
      "<Section name=\"sEnd\"/>\n</Form>\n";
  const ParameterQueue queue = Queue({});
  auto preprocessor = Create(text, queue);
  ASSERT_TRUE(preprocessor);
  EXPECT_EQ(preprocessor->remove_element(3, "sImage"), 0);   // no such kind
  EXPECT_EQ(preprocessor->remove_element(0, "sEnd"), 0);     // no closing line follows
  EXPECT_EQ(preprocessor->remove_element(0, "s"), 0);        // too short to match
  EXPECT_EQ(preprocessor->remove_element(0, "sImage"), 1);
  EXPECT_EQ(preprocessor->remove_element(0, "sImage"), 0);
  std::size_t length = 0;
  const char* first = preprocessor->get_expanded_text(length);
  const std::string expected = "<Form>\n<Section name=\"sEnd\"/>\n</Form>\n";
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(first, length), expected);
  const char* second = preprocessor->get_expanded_text(length);
  EXPECT_EQ(std::string(second, length), expected);
}

TEST_F(XmlPreprocessorTest, NoPreprocessorWithoutParametersOrFile) {
  const ParameterQueue empty, queue = Queue({});
  const std::string path = Write("<Form/>\n");
  EXPECT_FALSE(create_xml_preprocessor(path, nullptr));
  EXPECT_FALSE(create_xml_preprocessor(path, &empty));
  EXPECT_FALSE(create_xml_preprocessor(dir_.File("missing.xml"), &queue));
  EXPECT_FALSE(create_xml_preprocessor(dir_.Path(), &queue));

  auto preprocessor = create_xml_preprocessor(Write(""), &queue);  // opens, reads nothing
  ASSERT_TRUE(preprocessor);
  std::size_t length = 7;
  EXPECT_EQ(preprocessor->get_expanded_text(length), nullptr);
  EXPECT_EQ(length, 0u);
}

TEST_F(XmlPreprocessorTest, ExpandedTextBeyondTheLimitGivesNoPreprocessor) {
  const std::string line = "<Parameter key=\"" + std::string(1000, 'x') + "\"/>\n";
  auto nested = [&](int depth) {
    std::string text;
    const char* variables[] = {"i", "j", "k"};
    for (int d = 0; d < depth; ++d)
      text += "<Loop variable=\""s + variables[d] + "\" uplimit=\"pCount\">\n";
    text += line;
    for (int d = 0; d < depth; ++d) text += "</Loop>\n";
    return text;
  };
  const Params params = {{"pCount", "99"}};
  EXPECT_FALSE(Expand(nested(3), params));  // 99 x 99 x 99 copies: about 1 GB
  const auto twoLevels = Expand(nested(2), params);  // 99 x 99 copies: about 10 MB
  ASSERT_TRUE(twoLevels);
  EXPECT_EQ(twoLevels->size(), 99u * 99u * line.size());

  EXPECT_FALSE(Expand(std::string(kMaxExpandedText + 1, 'x'), params));  // the file itself
  EXPECT_FALSE(Expand(std::string(kMaxExpandedText / 4, '\n'), params));  // too many lines

  // The limit holds the text the expansion leaves, exactly: the copies of the inner loop's
  // own lines, written in every outer copy and gone once it is expanded, do not count.
  const std::size_t fitting = kMaxExpandedText / (99 * 99) - 1;  // bytes of the one line
  for (const std::size_t size : {fitting, fitting + 1}) {
    SCOPED_TRACE(size);
    const std::string cell = std::string(size - 1, 'c') + "\n";
    const std::string text = "<Loop variable=\"i\" uplimit=\"pCount\">\n"
                             "<Loop variable=\"j\" uplimit=\"pCount\">\n" +
                             cell + "</Loop>\n</Loop>\n";
    const auto expanded = Expand(text, params);
    if (99 * 99 * size <= kMaxExpandedText) {
      ASSERT_TRUE(expanded);
      EXPECT_EQ(expanded->size(), 99u * 99u * size);
    } else {
      EXPECT_FALSE(expanded);
    }
  }
}

// Templates of a few hundred bytes whose two levels of 99 copies make many short lines:
// up to the loop pass's line limit the expansion holds its text in a few times the text's
// own size and grows linearly with it; beyond it the template is refused as soon as the
// lines pass the limit, two million lines as early as 66 000.
TEST_F(XmlPreprocessorTest, ManyShortLinesTakeAFewTimesTheirSizeUpToTheLineLimit) {
  auto lines = [](std::size_t body) {
    std::string text = "<Record>\n<Loop variable=\"i\" uplimit=\"pCount\">\n"
                       "<Loop variable=\"j\" uplimit=\"pCount\">\n";
    for (std::size_t n = 0; n < body; ++n) text += "<p/>\n";
    return text + "</Loop>\n</Loop>\n</Record>\n";
  };
  const ParameterQueue queue = Queue({{"pCount", "99"}});
  const std::string fitting = Write(lines(6));  // 59 000 lines
  const HeapPeak heap;
  auto preprocessor = create_xml_preprocessor(fitting, &queue);
  ASSERT_TRUE(preprocessor);
  std::size_t length = 0;
  ASSERT_TRUE(preprocessor->get_expanded_text(length));
  EXPECT_EQ(length, 99u * 99u * 6u * 5u + 19u);
  EXPECT_LT(heap.peak().value_or(0), 4 * length);
  preprocessor.reset();

  const double growth = GrowthAtFourTimes(
      [&](std::size_t body) { EXPECT_TRUE(Expand(lines(body), {{"pCount", "99"}})); }, 1);
  EXPECT_LT(growth, kLinearGrowthBound);

  const HeapPeak refused;
  EXPECT_FALSE(Expand(lines(7), {{"pCount", "99"}}));    // 69 000 lines
  EXPECT_FALSE(Expand(lines(200), {{"pCount", "99"}}));  // two million
  EXPECT_LT(refused.peak().value_or(0), std::size_t{8} << 20);
}

// Templates found by fuzzing and shapes like them: a few hundred bytes of nested loops whose
// copies multiply, chains of loops that copy the rest of the file again at every level,
// loops copied only to vanish, and long toshow lists. Each is decided quickly and small.
TEST_F(XmlPreprocessorTest, NestedLoopsAreDecidedBeforeTheyAreBuilt) {
  auto loops = [](const std::vector<std::string>& openings, const std::string& body) {
    std::string text = "<Form>\n";
    for (const std::string& opening : openings) text += opening + "\n";
    text += body;
    for (std::size_t d = 0; d < openings.size(); ++d) text += "</Loop>\n";
    return text + "</Form>\n";
  };
  const std::string cell = "<Parameter key=\"p*(i)*(j)*(k)\" caption=\"" + std::string(40, 'x') +
                           "\"/>\n";
  const std::string i99 = "<Loop variable=\"i\" uplimit=\"pMany\">";
  const std::string j99 = "<Loop variable=\"j\" uplimit=\"pMany\">";
  const std::string k99 = "<Loop variable=\"k\" uplimit=\"pMany\">";
  std::string chain;  // 4000 loops of one iteration each inside the one before
  for (int d = 0; d < 4000; ++d) chain += "<Loop variable=\"i\" uplimit=\"pOne\">\n";
  chain += cell;
  for (int d = 0; d < 4000; ++d) chain += "</Loop>\n";
  std::string vanishing;  // 500 blocks, each 99 copies of a loop that makes nothing
  for (int b = 0; b < 500; ++b)
    vanishing += loops({i99, "<Loop variable=\"j\" uplimit=\"pNone\">"}, std::string(800, 'v') +
                                                                             "\n");
  std::string longList = "200";  // a toshow list of 200 000 numbers no iteration has
  for (int n = 1; n < 200000; ++n) longList += ",200";

  Params params = {{"pMany", "99"}, {"pOne", "1"}, {"pNone", "0"}, {"pShow", longList}};
  for (int k = 0; k < 99; ++k) params.push_back({"pRows" + std::to_string(k), "99"});
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> expanded;  // nullopt: refused as too large
  } cases[] = {
      {"three levels over a count of 99", loops({i99, j99, k99}, cell), std::nullopt},
      {"inner counts named through the outer markers",
       loops({i99, "<Loop variable=\"j\" uplimit=\"pRows*(i)\">",
              "<Loop variable=\"k\" uplimit=\"pRows*(j)\">"},
             cell),
       std::nullopt},
      {"a chain of 4000 single iterations", chain, std::nullopt},
      {"500 blocks copying loops that vanish", vanishing, std::nullopt},
      {"a toshow list of 200 000 numbers in 99 copies",
       loops({i99, "<Loop variable=\"j\" uplimit=\"pMany\" toshow=\"pShow\">"}, cell),
       "<Form>\n</Form>\n"},
  };
  for (const Case& c : cases) {
    const HeapPeak heap;
    const std::optional<std::string> expanded = Expand(c.text, params);
    EXPECT_TRUE(expanded == c.expanded) << c.what << ": " << expanded.value_or("refused").size();
    // Refused at the loop pass's limits on iterations and lines, long before its byte
    // limit: the copies made on the way stay small.
    EXPECT_LT(heap.peak().value_or(0), std::size_t{16} << 20) << c.what;
  }
}

}  // namespace
