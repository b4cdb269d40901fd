// Every shipped form description, in every language, with a record that has every key the
// form names: it expands without a keyword left, parses, reads into models and builds into
// a view whose every control name is valid.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <string>

#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "runtime/KLResources.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"
#include "viewer/LastError.h"
#include "viewer/forms/FormDescription.h"
#include "viewer/forms/ViewBuilder.h"
#include "viewer/forms/XmlPreprocessor.h"

namespace fs = std::filesystem;

namespace {

// The record keys a form names: every name="p..." of its parameters, and the loop counts
// its templates read through uplimit, each the given count.
ParameterQueue RecordFor(const std::string& form, const std::string& loopCount = "2") {
  ParameterQueue record;
  std::set<std::string> keys;
  const std::regex name(R"(name="(p[A-Za-z0-9_]*)\")");
  for (auto it = std::sregex_iterator(form.begin(), form.end(), name);
       it != std::sregex_iterator(); ++it)
    keys.insert((*it)[1]);
  const std::regex count(R"(uplimit="(p[A-Za-z0-9_]*)\")");
  for (auto it = std::sregex_iterator(form.begin(), form.end(), count);
       it != std::sregex_iterator(); ++it)
    record.emplace_back((*it)[1].str(), "", "", loopCount);
  for (const auto& key : keys) record.emplace_back(key, "Заголовок " + key, "мм", "12");
  record.emplace_back("pDeviceVersion", "", "", "03.01.02.04");
  return record;
}

TEST(ShippedForms, EveryFormLoadsAndBuildsInEveryLanguage) {
  const fs::path dist = KL_TEST_DIST_DIR;
  std::vector<fs::path> forms;
  for (const auto& entry : fs::directory_iterator(dist / "xml"))
    if (entry.path().extension() == ".xml") forms.push_back(entry.path());
  ASSERT_GE(forms.size(), 4u);

  // A program folder of the shipped forms and language texts; the language changes.
  TempDir folder;
  fs::create_directories(folder.File("xml"));
  fs::copy(dist / "RESOURCE", folder.File("RESOURCE"), fs::copy_options::recursive);
  for (const auto& form : forms) fs::copy_file(form, folder.File("xml/" + form.filename().string()));
  platform::SetProgramFolderOverride(folder.Path());
  KLResources::set_folder(folder.Path());

  for (int language = 1; language <= 3; ++language) {
    platform::WriteFileAtomic(folder.File("Languages.cfg"),
                              "[Languages]\r\n\"Number\"=\"" + std::to_string(language) + "\"\r\n");
    ASSERT_EQ(KLResources::instance().reload_language_texts(), 0) << language;
    for (const auto& form : forms) {
      const std::string file = form.filename().string();
      SCOPED_TRACE(file + " in language " + std::to_string(language));
      std::string text;
      ASSERT_TRUE(platform::ReadFileBytes(form.string(), text));
      const ParameterQueue record = RecordFor(text);

      auto preprocessor = create_xml_preprocessor(folder.File("xml/" + file), &record);
      ASSERT_TRUE(preprocessor);
      std::size_t length = 0;
      const char* expandedText = preprocessor->get_expanded_text(length);
      ASSERT_NE(expandedText, nullptr);
      const std::string expanded(expandedText, length);
      EXPECT_EQ(expanded.find("${"), std::string::npos);

      pugi::xml_document document;
      viewer::LastError error;
      auto model = load_form_description(file, {&record, &document, false}, error);
      ASSERT_TRUE(model) << error.last_error_text();

      QWidget window;
      window.resize(900, 700);
      viewer::ViewBuilder builder;
      builder.build_view(model.get(), &window, error);
      EXPECT_TRUE(builder.built()) << error.last_error_text();
    }
  }
  platform::SetProgramFolderOverride("");
  KLResources::set_folder("");
}

// Every shipped form with each of its loops at the most copies a loop makes (99) expands
// whole: the limits of the template preprocessor leave it far inside them, each loop line
// gone and each body written 99 times.
TEST(ShippedForms, EveryFormExpandsWithTheMostCopiesOfEachLoop) {
  const fs::path dist = KL_TEST_DIST_DIR;
  KLResources::set_folder(dist.string() + "/");
  int looped = 0;
  for (const auto& entry : fs::directory_iterator(dist / "xml")) {
    if (entry.path().extension() != ".xml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(entry.path().string(), text));
    const ParameterQueue record = RecordFor(text, "99");
    auto preprocessor = create_xml_preprocessor(entry.path().string(), &record);
    ASSERT_TRUE(preprocessor);
    std::size_t length = 0;
    const char* expandedText = preprocessor->get_expanded_text(length);
    ASSERT_NE(expandedText, nullptr);
    const std::string expanded(expandedText, length);
    EXPECT_EQ(expanded.find("<Loop"), std::string::npos);
    // The last copy of each loop body is there: a body line without keywords, its loop
    // marker replaced by 98.
    const std::regex marker(R"(\*\([a-z]\))");
    for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
      end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (line.find("${") != std::string::npos || !std::regex_search(line, marker)) continue;
      ++looped;
      EXPECT_NE(expanded.find(std::regex_replace(line, marker, "98")), std::string::npos)
          << line;
    }
  }
  EXPECT_GT(looped, 10);
  KLResources::set_folder("");
}

}  // namespace
