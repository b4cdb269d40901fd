#include "testsupport/QtApp.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPrinter>
#include <memory>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "platform/FileIO.h"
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

void UseShippedLanguages(const std::string& dist, const std::string& folder, int language) {
  CfgLines lines;
  ASSERT_TRUE(CfgReadLines(dist + "Languages.cfg", lines));
  for (std::string& line : lines)
    if (line.rfind("\"Number\"=", 0) == 0)
      line = "\"Number\"=\"" + std::to_string(language) + "\"";
  ASSERT_TRUE(CfgWriteLines(folder + "Languages.cfg", lines));
  std::string texts;
  ASSERT_TRUE(platform::ReadFileBytes(dist + "Languages.txt", texts));
  ASSERT_TRUE(platform::WriteFileAtomic(folder + "Languages.txt", texts));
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

void CloseModalWindows() {
  // A modal window that reopens itself at once is closed again, a bounded number of times.
  for (int closed = 0; closed < 50; ++closed) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    QCoreApplication::processEvents();
  }
}

namespace {

// Counts the tests started, so that a repeat of the same test (--gtest_repeat) is told
// apart from the run before it.
class TestStarts : public ::testing::EmptyTestEventListener {
 public:
  static unsigned long Current() {
    static TestStarts* listener = [] {
      auto* made = new TestStarts;
      ::testing::UnitTest::GetInstance()->listeners().Append(made);
      return made;
    }();
    return listener->starts_;
  }

 private:
  void OnTestStart(const ::testing::TestInfo&) override { ++starts_; }
  unsigned long starts_ = 1;
};

struct PollState {
  std::function<bool()> step;
  std::string what;
  int ms;
  int everyMs;
  unsigned long test;
  std::function<void()> giveUp;
  QElapsedTimer clock;
};

void PollTick(const std::shared_ptr<PollState>& s) {
  // A step may refer to the locals of its test: it never runs once that test has ended.
  if (TestStarts::Current() != s->test) return;
  if (s->step()) return;
  if (s->clock.elapsed() >= s->ms) {
    if (s->what.empty()) return;
    ADD_FAILURE() << s->what << " did not come within " << s->ms / 1000 << " s";
    // Whatever waits for the answer that never came is let go, for a while longer too:
    // a window the code under test opens next is closed as well.
    auto closer = std::make_shared<PollState>(*s);
    closer->what.clear();
    closer->step = [giveUp = s->giveUp] {
      if (giveUp) giveUp();
      return false;
    };
    closer->clock.start();
    PollTick(closer);
    return;
  }
  QTimer::singleShot(s->everyMs, qApp, [s] { PollTick(s); });
}

}  // namespace

void Poll(std::function<bool()> step, std::string what, int ms, int everyMs,
          std::function<void()> giveUp) {
  auto s = std::make_shared<PollState>(PollState{std::move(step), std::move(what), ms, everyMs,
                                                 TestStarts::Current(),
                                                 std::move(giveUp), {}});
  s->clock.start();
  QTimer::singleShot(0, qApp, [s] { PollTick(s); });
}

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
