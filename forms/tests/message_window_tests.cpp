#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "testsupport/QtApp.h"
#include "forms/FormMessage.h"

using namespace forms;

namespace {

QPushButton* Button(TFormMessage& w, const char* name) {
  return w.findChild<QPushButton*>(name);
}

TEST(MessageWindow, EachButtonAnswersItsResultAndHidesTheWindow) {
  formstest::ClearDictionary();
  TFormMessage window;
  const std::pair<const char*, int> cases[] = {
      {"ButtonYes", 6}, {"ButtonNo", 7}, {"ButtonCancel", 2}, {"ButtonYesToAll", 14},
      {"ButtonNoToAll", 13}};
  for (const auto& [name, result] : cases) {
    bool timerWhileOpen = false;
    formstest::Soon([&, name = name] {
      timerWhileOpen = window.Timer.isActive();
      Button(window, name)->click();
    });
    EXPECT_EQ(window.Ask("Title", "Question?", true), result) << name;
    EXPECT_TRUE(timerWhileOpen);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_FALSE(window.QuestionOpen());
  }
}

TEST(MessageWindow, ToAllButtonsFollowTheCallersChoiceAndOthersKeepTheirPlaces) {
  TFormMessage window;
  for (bool toAll : {false, true}) {
    std::vector<std::string> shown;
    std::vector<int> xs;
    formstest::Soon([&] {
      for (auto* b : window.findChildren<QPushButton*>())
        if (b->isVisible()) {
          shown.push_back(b->objectName().toStdString());
          xs.push_back(b->x());
        }
      Button(window, "ButtonCancel")->click();
    });
    window.Ask("T", "Q", toAll);
    if (toAll) {
      EXPECT_EQ(shown.size(), 5u);
    } else {
      EXPECT_EQ(shown, (std::vector<std::string>{"ButtonYes", "ButtonNo", "ButtonCancel"}));
      EXPECT_EQ(xs, (std::vector<int>{15, 100, 185}));
    }
  }
}

TEST(MessageWindow, TitleBarCloseAnswersCancelNeverAnEarlierAnswer) {
  TFormMessage window;
  formstest::Soon([&] { Button(window, "ButtonYes")->click(); });
  ASSERT_EQ(window.Ask("T", "first", false), 6);
  formstest::Soon([&] { window.close(); });
  EXPECT_EQ(window.Ask("T", "second", false), 2);
}

TEST(MessageWindow, ShowsTitleAndWrappedQuestionAndRefusesANestedQuestion) {
  TFormMessage window;
  std::string title;
  int nested = -1;
  QLabel* label = window.findChild<QLabel*>("LabelMessage");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->wordWrap());
  formstest::Soon([&] {
    title = window.windowTitle().toStdString();
    nested = window.Ask("other", "nested", false);
    Button(window, "ButtonNo")->click();
  });
  EXPECT_EQ(window.Ask("Such a record exists", "Line 1\nLine 2", false), 7);
  EXPECT_EQ(title, "Such a record exists");
  EXPECT_EQ(label->text().toStdString(), "Line 1\nLine 2");
  EXPECT_EQ(nested, 2);
}

}  // namespace
