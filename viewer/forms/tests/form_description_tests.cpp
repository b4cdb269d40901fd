/*
 * Tests of loading form descriptions: naming a form from record and device type, reading attribute
 * words, finding a form file or its fallback, building the element tree, and reporting failures. A
 * failed load is checked for its error code, for an error text starting with the file's path under
 * "xml/", and for an error.xml holding the text that was parsed. Parse errors are worded in the
 * language Languages.cfg chooses, from resource texts copied from the shipped distribution. The
 * FormFiles fixture points the program folder at a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "runtime/KLResources.h"
#include "testsupport/TempDir.h"
#include "viewer/LastError.h"
#include "viewer/forms/FormDescription.h"

namespace {

TEST(RecordFormName, FollowsTheTables) {
  struct Case {
    std::uint16_t recordType;
    std::uint8_t deviceType;
    std::string_view view;
    const char* expected;
  };
  // Record type 8 gives VideoFrame whatever the device and view. Adding 32768 to a record type
  // keeps the device part but turns the prefix to Undefined. Device types 9 and 255 give XXX.
  // Trailing NULs in the view are ignored, and a longer view starting with STANDART reads as
  // STANDART.
  const Case cases[] = {
      {259, 1, "ORIGIN", "ProtocolA_71_ORIGIN"},
      {13827, 0, "STANDART", "ProtocolSPS_XXX_STANDART"},
      {8, 6, "ORIGIN", "VideoFrame"},
      {8, 0, "STANDART", "VideoFrame"},
      {20997, 6, "ORIGIN", "ReportUZT_NR58_ORIGIN"},
      {517, 6, "ORIGIN", "ReportUZT_NR58_ORIGIN"},
      {1027, 4, "ORIGIN", "ProtocolA_45_ORIGIN"},
      {256, 2, "ORIGIN", "SettingsUZ_62_ORIGIN"},
      {257, 3, "ORIGIN", "SettingsUZ_54_ORIGIN"},
      {30211, 8, "ORIGIN", "ProtocolSPS_CONTROL_NR240M_ORIGIN"},
      {4, 5, "ORIGIN", "ReportShort_36_ORIGIN"},
      {9, 7, "ORIGIN", "Undefined_NR67_ORIGIN"},
      {32768 + 259, 1, "ORIGIN", "Undefined_71_ORIGIN"},
      {259, 9, "ORIGIN", "ProtocolA_XXX_ORIGIN"},
      {259, 255, "ORIGIN", "ProtocolA_XXX_ORIGIN"},
      {259, 1, std::string_view("ORIGIN\0\0", 8), "ProtocolA_71_ORIGIN"},
      {259, 1, "STANDARTXYZ", "ProtocolA_71_STANDART"},
  };
  // The device type is printed as int so a uint8_t shows as a number, not a character.
  for (const Case& c : cases)
    EXPECT_EQ(record_form_name(c.recordType, c.deviceType, c.view), c.expected)
        << c.recordType << "/" << int(c.deviceType);
}

// header_position_code gives 2 only for the exact "hpLeft" or "2" and 1 for anything else, empty
// and other letter cases included. header_align_code takes words only, so "3" falls back to 1.
// field_type_code gives PMT_Parameter for any word that is not an exact type name.
TEST(FormAttributeWords, KnownWordsOnlyAndCaseSensitive) {
  struct Case {
    std::int32_t (*read)(std::string_view);
    const char* word;
    std::int32_t expected;
  };
  const Case cases[] = {
      {header_position_code, "hpAbove", 1}, {header_position_code, "1", 1},
      {header_position_code, "hpLeft", 2},  {header_position_code, "2", 2},
      {header_position_code, "left", 1},    {header_position_code, "Left", 1},
      {header_position_code, "hpleft", 1},  {header_position_code, "", 1},
      {header_align_code, "hahLeft", 1},    {header_align_code, "havTop", 1},
      {header_align_code, "hahCenter", 2},  {header_align_code, "havCenter", 2},
      {header_align_code, "hahRight", 3},   {header_align_code, "havBottom", 3},
      {header_align_code, "3", 1},          {header_align_code, "center", 1},
      {field_type_code, "PMT_Parameter", PMT_Parameter},
      {field_type_code, "PMT_EditField", PMT_EditField},
      {field_type_code, "PMT_StaticText", PMT_StaticText},
      {field_type_code, "PMT_MultiLineField", PMT_MultiLineField},
      {field_type_code, "pmt_editfield", PMT_Parameter},
      {field_type_code, "1", PMT_Parameter},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.word), c.expected) << c.word;
}

// A program folder of its own with "xml/" forms; the current folder is elsewhere.
class FormFiles : public ::testing::Test {
 protected:
  // The override makes the loader look in folder_/xml and write error.xml to folder_. The one
  // parameter is needed because an empty list fails the load, as the last test shows.
  void SetUp() override {
    std::filesystem::create_directories(folder_.File("xml"));
    platform::SetProgramFolderOverride(folder_.Path());
    parameters_.emplace_back(std::string_view("pRecordNumber"), "Record", "", "17");
    options_.parameters = &parameters_;
    options_.document = &document_;
  }
  // Clearing the override keeps later tests from using this test's temporary folder.
  void TearDown() override { platform::SetProgramFolderOverride(""); }

  // Forms go under "xml/", where the loader looks. An ASSERT in this void helper returns only from
  // the helper, not from the test.
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(platform::WriteFileAtomic(folder_.File("xml/" + name), text));
  }
  std::string ErrorXml() const {
    std::string text;
    platform::ReadFileBytes(folder_.File("error.xml"), text);
    return text;
  }

  TempDir folder_;
  ParameterQueue parameters_;
  pugi::xml_document document_;
  FormLoadOptions options_;
  viewer::LastError error_;
};

// ReportUZT_NR58_ORIGIN has no file of its own, so Undefined_XXX is used. Once that is removed
// nothing is found, and a missing form is not an error: the last error stays kErrorNone.
TEST_F(FormFiles, OwnFormThenFallbackThenNone) {
  Write("Undefined_XXX.xml", "<Record name=\"fallback\"/>\n");
  Write("ProtocolA_71_ORIGIN.xml", "<Record name=\"own\"/>\n");

  auto own = find_form_description("ProtocolA_71_ORIGIN", options_, error_);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->name, "own");
  auto fallback = find_form_description("ReportUZT_NR58_ORIGIN", options_, error_);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->name, "fallback");

  std::filesystem::remove(folder_.File("xml/Undefined_XXX.xml"));
  EXPECT_FALSE(find_form_description("ReportUZT_NR58_ORIGIN", options_, error_));
  EXPECT_EQ(error_.get_last_error(), viewer::kErrorNone);
}

// The root's element name is not checked, and an element is kept only under a parent of the right
// kind. A Parameter directly in a Section, a Group in a Group, a Parameter in a Table, a Group
// directly in the root, and anything inside an unknown element are skipped without failing the
// load.
TEST_F(FormFiles, ReadsTheVocabularyAndSkipsUnknownChildren) {
  Write("Form.xml",
        "<Anything name=\"rec\" hvisible=\"true\" hposition=\"2\">\n"
        " <Section name=\"s1\" header=\"Head\" hvisible=\"true\" hposition=\"hpLeft\""
        " halign=\"havBottom\" htype=\"true\" hstate=\"true\">\n"
        "  <Parameter name=\"pLost\"/>\n"
        "  <Unknown><Group name=\"gLost\"/></Unknown>\n"
        "  <Group name=\"g1\" rowPos=\"1\" colPos=\"2\">\n"
        "   <Parameter name=\"pA\" header=\"A\" measure=\"mm\" value=\"1\" editable=\"true\""
        " locked=\"true\" type=\"PMT_MultiLineField\" strlength=\"20\" strcount=\"3\""
        " descr=\"hint\"/>\n"
        "   <Group name=\"gNested\"/>\n"
        "   <Parameter name=\"pB\" visible=\"false\" type=\"PMT_StaticText\"/>\n"
        "  </Group>\n"
        "  <Image name=\"i1\" width=\"640\" height=\"480\"/>\n"
        "  <Table name=\"t1\" colCount=\"2\"><TableColumn header=\"Толщина, мм\" width=\"80\"/>"
        "<Parameter name=\"pLost2\"/></Table>\n"
        "  <Panel name=\"p1\" hvisible=\"true\"/>\n"
        " </Section>\n"
        " <Group name=\"gLost\"/>\n"
        "</Anything>\n");
  auto record = load_form_description("Form.xml", options_, error_);
  ASSERT_TRUE(record) << error_.last_error_text();
  EXPECT_EQ(record->name, "rec");
  EXPECT_EQ(record->hvisible, 0);  // the record's header values are not read
  EXPECT_EQ(record->hposition, kHeaderAbove);
  ASSERT_EQ(record->child_count(), 1);

  const CElementModel* section = record->child_at(0);
  EXPECT_EQ(section->kind, kElementSection);
  EXPECT_EQ(section->header, "Head");
  EXPECT_EQ(section->hposition, kHeaderLeft);
  EXPECT_EQ(section->halign, 3);
  EXPECT_EQ(section->htype, 1);
  EXPECT_EQ(section->hstate, 1);
  // Four children are kept, in file order: group, image, table, panel.
  ASSERT_EQ(section->child_count(), 4);
  EXPECT_EQ(section->child_at(0)->kind, kElementGroup);
  EXPECT_EQ(section->child_at(1)->kind, kElementImage);
  EXPECT_EQ(section->child_at(2)->kind, kElementTable);
  EXPECT_EQ(section->child_at(3)->kind, kElementPanel);

  const CElementModel* group = section->child_at(0);
  EXPECT_EQ(group->hvisible, 0);  // absent hvisible reads as false
  EXPECT_EQ(group->rowPos, 1);
  EXPECT_EQ(group->colPos, 2);
  ASSERT_EQ(group->child_count(), 2);
  const auto* a = static_cast<const CParameterModel*>(group->child_at(0));
  EXPECT_EQ(a->measure, "mm");
  EXPECT_EQ(a->value, "1");
  EXPECT_EQ(a->descr, "hint");
  EXPECT_EQ(a->editable, 1);
  EXPECT_EQ(a->locked, 1);
  EXPECT_EQ(a->fieldType, PMT_MultiLineField);
  EXPECT_EQ(a->strlength, 20);
  EXPECT_EQ(a->strcount, 3);
  const auto* b = static_cast<const CParameterModel*>(group->child_at(1));
  EXPECT_EQ(b->visible, 0);
  EXPECT_EQ(b->fieldType, PMT_StaticText);

  const auto* image = static_cast<const CImageModel*>(section->child_at(1));
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 480);
  const auto* table = static_cast<const CTableModel*>(section->child_at(2));
  EXPECT_EQ(table->colCount, 2);
  ASSERT_EQ(table->child_count(), 1);
  EXPECT_EQ(table->child_at(0)->header, "Толщина, мм");
  EXPECT_EQ(static_cast<const CTableColumnModel*>(table->child_at(0))->width, 80);
  EXPECT_EQ(section->child_at(3)->hvisible, 0);  // a panel has no header
}

// Each case puts one attribute that does not convert on a Parameter: letters, empty text, trailing
// characters, a number beyond 32 bits, or booleans other than true/false. The load must return no
// model without throwing, and the error must start with the path and name the element kind, its
// name and the attribute as written.
TEST_F(FormFiles, AttributeThatDoesNotConvertFailsTheLoad) {
  struct Case {
    const char* attributes;
    const char* named;
  };
  const Case cases[] = {
      {"rowPos=\"a\"", "rowPos=\"a\""},
      {"colPos=\"\"", "colPos=\"\""},
      {"strlength=\"12x\"", "strlength=\"12x\""},
      {"width=\"99999999999\"", "width=\"99999999999\""},
      {"visible=\"maybe\"", "visible=\"maybe\""},
      {"editable=\"yes\"", "editable=\"yes\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string form = "<Record>\n<Section name=\"s\">\n<Group name=\"g\">\n"
                             "<Parameter name=\"pX\" " + std::string(c.attributes) +
                             "/>\n</Group>\n</Section>\n</Record>\n";
    Write("Bad.xml", form);
    // error.xml is removed first, so the check below sees the file this load wrote, not one left
    // from the previous case.
    std::filesystem::remove(folder_.File("error.xml"));
    viewer::LastError error;
    std::unique_ptr<CRecordModel> record;
    EXPECT_NO_THROW(record = load_form_description("Bad.xml", options_, error));
    EXPECT_FALSE(record);
    EXPECT_EQ(error.get_last_error(), viewer::kErrorUndefined);
    const std::string text = error.last_error_text();
    EXPECT_EQ(text.rfind("xml/Bad.xml: ", 0), 0u) << text;
    EXPECT_NE(text.find("Parameter"), std::string::npos) << text;
    EXPECT_NE(text.find("pX"), std::string::npos) << text;
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    // No pass changes this form, so error.xml holds exactly the written text.
    EXPECT_EQ(ErrorXml(), form);
  }
}

TEST_F(FormFiles, AttributesAreReadInTheirOwnOrderWhateverTheirPlace) {
  // The first bad attribute in reading order is the one named, wherever it is written; of
  // a repeated attribute the first counts.
  struct Case {
    const char* attributes;
    const char* named;  // null: the load succeeds
    std::int32_t rowPos;
  };
  // The failing pairs fix the reading order: rowPos before hvisible, visible before height, width
  // before editable, locked before strcount.
  const Case cases[] = {
      {"hvisible=\"x\" rowPos=\"y\"", "rowPos=\"y\"", 0},
      {"height=\"x\" visible=\"y\"", "visible=\"y\"", 0},
      {"editable=\"x\" width=\"y\"", "width=\"y\"", 0},
      {"strcount=\"x\" locked=\"y\"", "locked=\"y\"", 0},
      {"rowPos=\"3\" rowPos=\"x\"", nullptr, 3},
      {"rowPos=\"x\" rowPos=\"3\"", "rowPos=\"x\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    Write("Order.xml", "<Record>\n<Section name=\"s\">\n<Group name=\"g\">\n"
                       "<Parameter name=\"pX\" " + std::string(c.attributes) +
                       "/>\n</Group>\n</Section>\n</Record>\n");
    viewer::LastError error;
    auto record = load_form_description("Order.xml", options_, error);
    if (c.named == nullptr) {
      ASSERT_TRUE(record) << error.last_error_text();
      EXPECT_EQ(record->child_at(0)->child_at(0)->child_at(0)->rowPos, c.rowPos);
    } else {
      EXPECT_FALSE(record);
      EXPECT_NE(error.last_error_text().find(c.named), std::string::npos)
          << error.last_error_text();
    }
  }
}

TEST_F(FormFiles, ParseErrorLeavesTheExpandedTextInErrorXml) {
  // The picture section is dropped before parsing: error.xml shows the text that failed,
  // not the file.
  Write("Broken.xml",
        "<Record>\n"
        "<Section name=\"sImage\">\n<Image name=\"graph\"/>\n</Section>\n"
        "<Section name=\"sData\">\n<Group name=\"g\">\n"
        "</Record>\n");
  // With dropPictureSection, the three lines of section sImage are removed from the text. The
  // unclosed Group then stops the parser, and error.xml holds the four remaining lines.
  options_.dropPictureSection = true;
  EXPECT_FALSE(load_form_description("Broken.xml", options_, error_));
  EXPECT_EQ(error_.get_last_error(), viewer::kErrorUndefined);
  // With no language texts in this folder, the place is given with the plain " at ".
  EXPECT_NE(error_.last_error_text().find(" at "), std::string::npos);
  EXPECT_EQ(ErrorXml(),
            "<Record>\n<Section name=\"sData\">\n<Group name=\"g\">\n</Record>\n");
}

// The file ends inside an attribute value, so parsing fails. The error must still begin with the
// full path and name.
TEST_F(FormFiles, CutFormNamesItsFile) {
  const std::string name = "ProtocolB_TOFD_NR67_STANDART.xml";  // the longest shipped name
  Write(name, "<Record>\n<Section name=\"sData\">\n<Group name=\"g\" header=\"Толщи");
  EXPECT_FALSE(load_form_description(name, options_, error_));
  const std::string text = error_.last_error_text();
  EXPECT_EQ(text.rfind("xml/" + name + ": ", 0), 0u) << text;
  EXPECT_NE(text.find(" at "), std::string::npos) << text;
}

// Where the parser stopped is told in the language the program folder chooses, from the
// shipped language texts of the libraries, and as "at" without them.
TEST_F(FormFiles, ThePlaceOfAParseErrorIsToldInTheChosenLanguage) {
  const std::string shipped = KL_TEST_SOURCE_DIR "/../../../dist/RESOURCE/";
  // Number in Languages.cfg picks the language whose file is copied from the source tree's dist
  // folder. The last case writes neither, so the plain " at " is expected.
  const struct {
    const char* number;  // of "Languages.cfg"; none without language texts
    const char* code;
    const char* at;
  } cases[] = {{"1", "RUS", " в позиции "}, {"2", "GBR", " at position "}, {nullptr, "", " at "}};
  // The texts are looked for where this test's program folder is, not where an earlier
  // test's was.
  KLResources::set_folder(folder_.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Files written within one second keep their stamps: the texts are read anew.
    KLResources::forget_language_texts();
    // The texts and the config are removed each round, so a case without texts does not see the
    // previous case's files.
    std::filesystem::remove_all(folder_.File("RESOURCE"));
    std::filesystem::remove(folder_.File("Languages.cfg"));
    if (c.number) {
      std::filesystem::create_directories(folder_.File("RESOURCE"));
      const std::string file = std::string("klrestext_") + c.code + "_utf8.rsp";
      std::filesystem::copy_file(shipped + file, folder_.File("RESOURCE/" + file));
      ASSERT_TRUE(platform::WriteFileAtomic(
          folder_.File("Languages.cfg"),
          std::string("[Languages]\r\n\"Count\"=\"3\"\r\n\"Number\"=\"") + c.number + "\"\r\n"));
    }
    Write("Broken.xml", "<Record>\n<Section name=\"sData\">\n<Group name=\"g\">\n</Record>\n");
    EXPECT_FALSE(load_form_description("Broken.xml", options_, error_));
    const std::string text = error_.last_error_text();
    EXPECT_NE(text.find(c.at), std::string::npos) << text;
  }
  // Resetting the folder and forgetting the texts keeps later tests from picking up this test's
  // language.
  KLResources::set_folder("");
  KLResources::forget_language_texts();
}

// Why the parser stopped is told in the chosen language as well: every status it can stop
// with has a shipped text of its own in each language, and a form whose tags do not match
// is refused with that language's words, not the parser's.
TEST_F(FormFiles, EveryParserStatusIsToldInTheChosenLanguage) {
  using namespace pugi;
  // All statuses except status_ok. Since status_ok is 0 and the rest count up from 1, sixteen
  // entries make the list as long as the last value.
  const xml_parse_status statuses[] = {
      status_file_not_found,   status_io_error,          status_out_of_memory,
      status_internal_error,   status_unrecognized_tag,  status_bad_pi,
      status_bad_comment,      status_bad_cdata,         status_bad_doctype,
      status_bad_pcdata,       status_bad_start_element, status_bad_attribute,
      status_bad_end_element,  status_end_element_mismatch, status_append_invalid_root,
      status_no_document_element};
  // The parser's last status is the last of the list: none is left out.
  static_assert(std::size(statuses) == status_no_document_element);
  const std::string shipped = KL_TEST_SOURCE_DIR "/../../../dist/RESOURCE/";
  KLResources::set_folder(folder_.Path());
  std::filesystem::create_directories(folder_.File("RESOURCE"));
  const struct {
    const char* number;
    const char* code;
  } languages[] = {{"1", "RUS"}, {"2", "GBR"}, {"3", "ESP"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.code);
    KLResources::forget_language_texts();
    const std::string file = std::string("klrestext_") + language.code + "_utf8.rsp";
    // Each language adds its own file to the same RESOURCE folder, and Languages.cfg's Number
    // decides which one applies.
    std::filesystem::copy_file(shipped + file, folder_.File("RESOURCE/" + file),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(platform::WriteFileAtomic(
        folder_.File("Languages.cfg"),
        std::string("[Languages]\r\n\"Count\"=\"3\"\r\n\"Number\"=\"") + language.number +
            "\"\r\n"));
    std::set<std::string> told;
    // Every status needs a shipped text. Outside GBR it must differ from the parser's own English
    // description, so the text is a translation.
    for (const xml_parse_status status : statuses) {
      xml_parse_result result;
      result.status = status;
      const std::string text =
          KLResources::instance().language_text(parse_status_text(status));
      EXPECT_FALSE(text.empty()) << result.description();
      if (std::string(language.code) != "GBR") {
        EXPECT_NE(text, result.description());
      }
      told.insert(text);
    }
    // All sixteen texts are distinct: no two statuses share a message.
    EXPECT_EQ(told.size(), std::size(statuses));
    // status_ok has no text; parse_status_text gives 0 for it.
    EXPECT_EQ(parse_status_text(status_ok), 0);

    // A </Group> that closes a Section is an end element mismatch. The error must start with the
    // path, that status's text in the chosen language, and a space.
    Write("Broken.xml", "<Record>\n<Section name=\"sData\">\n</Group>\n</Record>\n");
    EXPECT_FALSE(load_form_description("Broken.xml", options_, error_));
    const std::string mismatch =
        KLResources::instance().language_text(parse_status_text(status_end_element_mismatch));
    EXPECT_EQ(error_.last_error_text().find("xml/Broken.xml: " + mismatch + " "), 0u)
        << error_.last_error_text();
  }
  KLResources::set_folder("");
  KLResources::forget_language_texts();
}

// One input is missing at a time: an empty parameter list, a file that does not exist, no
// document. Each load fails with kErrorUndefined, and options are copied per case so the fixture's
// stay intact.
TEST_F(FormFiles, MissingInputsGiveCodeSevenWithoutAModel) {
  Write("Form.xml", "<Record/>\n");
  struct Case {
    const char* name;
    bool parameters;
    bool document;
    const char* file;
  };
  const Case cases[] = {
      {"no parameters", false, true, "Form.xml"},
      {"no file", true, true, "Missing.xml"},
      {"no document", true, false, "Form.xml"},
  };
  ParameterQueue empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormLoadOptions options = options_;
    if (!c.parameters) options.parameters = &empty;
    if (!c.document) options.document = nullptr;
    viewer::LastError error;
    EXPECT_FALSE(load_form_description(c.file, options, error));
    EXPECT_EQ(error.get_last_error(), viewer::kErrorUndefined);
  }
  // Unlike the parse and conversion failures above, none of these writes error.xml.
  EXPECT_FALSE(std::filesystem::exists(folder_.File("error.xml")));
}

}  // namespace
