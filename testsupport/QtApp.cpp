#include "testsupport/QtApp.h"

#include <gtest/gtest.h>

#include <QPrinter>

#include "config/Language.h"
#include "gui/Application.h"

namespace formstest {

void UseDictionary(const std::vector<std::pair<std::string, std::string>>& texts, int language,
                   int languagesCount) {
  CfgLines lines;
  for (const auto& [key, text] : texts) {
    lines.push_back("[" + key + "]");
    lines.push_back("\"" + std::to_string(language) + "\"=\"" + text + "\"");
    lines.push_back("");
  }
  SetLanguageDictionary(lines);
  SetLanguagesCount(languagesCount);
  SetCurrentLanguage(language);
}

void ClearDictionary() {
  SetLanguageDictionary({});
  SetLanguagesCount(0);
  SetCurrentLanguage(0);
}

bool FakePrompts::ConfirmPrint(QPrinter& printer, QWidget*) {
  ++printDialogs;
  if (printToPdf.empty()) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(printToPdf));
  return true;
}

ScopedPrompts::ScopedPrompts() : fake_(new FakePrompts) {
  gui::SetPrompts(std::unique_ptr<gui::Prompts>(fake_));
}
ScopedPrompts::~ScopedPrompts() { gui::SetPrompts(nullptr); }

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "forms_tests";
    static char* argv[] = {name, nullptr};
    app_ = new gui::KLApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};
[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

}  // namespace formstest
