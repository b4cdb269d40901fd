/*
 * Tests the question window TFormMessage. Each test registers a callback with formstest::WhenOpen
 * that runs while Ask shows the window; the callback inspects the window and clicks a button, and
 * the test then checks what Ask returned. One window object serves a whole loop, so each later
 * pass also checks what the earlier question left behind: the timer, the visibility and the open
 * flag.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "testsupport/QtApp.h"
#include "forms/FormMessage.h"

using namespace forms;

namespace {

// Looks a button up by its object name among the window's children; a name the form lacks yields
// null.
QPushButton* Button(TFormMessage& w, const char* name) {
  return w.findChild<QPushButton*>(name);
}

TEST(MessageWindow, EachButtonAnswersItsResultAndHidesTheWindow) {
  // Cleared first, so the captions come from the form itself and not from a dictionary another
  // test installed.
  formstest::ClearDictionary();
  TFormMessage window;
  const std::pair<const char*, int> cases[] = {
      {"ButtonYes", 6}, {"ButtonNo", 7}, {"ButtonCancel", 2}, {"ButtonYesToAll", 14},
      {"ButtonNoToAll", 13}};
  for (const auto& [name, result] : cases) {
    bool timerWhileOpen = false;
    // A structured binding cannot be captured before C++20, so name is copied in through an
    // init-capture.
    formstest::WhenOpen(window, [&, name = name] {
      // Read inside the callback because the timer must run while Ask waits; after Ask returns,
      // the timer is expected to be stopped.
      timerWhileOpen = window.Timer.isActive();
      Button(window, name)->click();
    }, "the question");
    EXPECT_EQ(window.Ask("Title", "Question?", true), result) << name;
    EXPECT_TRUE(timerWhileOpen);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_FALSE(window.QuestionOpen());
  }
}

TEST(MessageWindow, ToAllButtonsFollowTheCallersChoiceAndOthersKeepTheirPlaces) {
  TFormMessage window;
  // Runs false first, checking the three-button layout, then asks the same window again with all
  // five buttons.
  for (bool toAll : {false, true}) {
    std::vector<std::string> shown;
    std::vector<int> xs;
    formstest::WhenOpen(window, [&] {
      for (auto* b : window.findChildren<QPushButton*>())
        if (b->isVisible()) {
          shown.push_back(b->objectName().toStdString());
          xs.push_back(b->x());
        }
      Button(window, "ButtonCancel")->click();
    }, "the question");
    window.Ask("T", "Q", toAll);
    if (toAll) {
      EXPECT_EQ(shown.size(), 5u);
    } else {
      EXPECT_EQ(shown, (std::vector<std::string>{"ButtonYes", "ButtonNo", "ButtonCancel"}));
      // A fixed 85-pixel pitch from a left edge of 15: 15 + 85 = 100 and 100 + 85 = 185.
      EXPECT_EQ(xs, (std::vector<int>{15, 100, 185}));
    }
  }
}

// The close box and Escape (on the button that has the focus, as the operator presses it)
// decide nothing (not Cancel, which gives the record up), never the answer of an earlier
// question.
TEST(MessageWindow, TitleBarCloseAndEscapeAnswerNothingNeverAnEarlierAnswer) {
  TFormMessage window;
  const std::pair<const char*, std::function<void()>> closes[] = {
      {"close box", [&] { window.close(); }},
      {"Escape", [&] {
         QWidget* focus = window.focusWidget();
         ASSERT_NE(focus, nullptr);
         QTest::keyClick(focus, Qt::Key_Escape);
         // If Escape left the window open, clicking Yes ends Ask so the loop cannot hang; Ask then
         // returns 6 and the mrNone check fails.
         if (window.isVisible()) window.ButtonYesClick();  // not answered: the test goes on
       }}};
  for (const auto& [name, closeIt] : closes) {
    formstest::WhenOpen(
        window, [&] { Button(window, "ButtonYes")->click(); }, "the first question");
    // The first answer is 6, so an mrNone from the second Ask shows that the earlier answer was
    // not reused.
    ASSERT_EQ(window.Ask("T", "first", false), 6);
    formstest::WhenOpen(window, closeIt, "the second question");
    EXPECT_EQ(window.Ask("T", "second", false), forms::mrNone) << name;
    EXPECT_FALSE(window.isVisible()) << name;
  }
}

TEST(MessageWindow, ShowsTitleAndWrappedQuestionAndRefusesANestedQuestion) {
  TFormMessage window;
  std::string title;
  int nested = -1;
  QLabel* label = window.findChild<QLabel*>("LabelMessage");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->wordWrap());
  formstest::WhenOpen(window, [&] {
    title = window.windowTitle().toStdString();
    // Asked while a question is already showing: it must return mrNone at once and leave the outer
    // question's text in place.
    nested = window.Ask("other", "nested", false);
    Button(window, "ButtonNo")->click();
  }, "the question");
  EXPECT_EQ(window.Ask("Such a record exists", "Line 1\nLine 2", false), 7);
  EXPECT_EQ(title, "Such a record exists");
  EXPECT_EQ(label->text().toStdString(), "Line 1\nLine 2");
  // Nobody answered the nested question: it decides nothing (no Cancel that gives up).
  EXPECT_EQ(nested, mrNone);
}

TEST(MessageWindow, OpensOverTheMiddleOfItsOwnerWithWholeCaptionsAndStaysInFront) {
  // Installs translated captions, so the width check below measures real caption text rather than
  // the form's own.
  formstest::UseDictionary({{"ButtonYes", "Да"},
                            {"ButtonNo", "Нет"},
                            {"ButtonCancel", "Отмена"},
                            {"ButtonYesToAll", "Да для всех"},
                            {"ButtonNoToAll", "Нет для всех"}},
                           1);
  QWidget owner;
  owner.setGeometry(120, 80, 900, 640);
  owner.show();
  TFormMessage window(&owner);
  QFont large = window.font();
  // A larger font widens every caption, so each button must grow to its caption's advance, and
  // never below 75 pixels.
  large.setPixelSize(16);
  window.setFont(large);
  QPoint centre, ownerCentre;
  bool onTop = false;
  std::vector<std::pair<QRect, int>> buttons;  // geometry, width of the caption
  formstest::WhenOpen(window, [&] {
    centre = window.frameGeometry().center();
    ownerCentre = owner.frameGeometry().center();
    onTop = window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    for (const char* name :
         {"ButtonYes", "ButtonNo", "ButtonCancel", "ButtonYesToAll", "ButtonNoToAll"}) {
      QPushButton* b = Button(window, name);
      buttons.push_back({b->geometry(), b->fontMetrics().horizontalAdvance(b->text())});
    }
    Button(window, "ButtonCancel")->click();
  }, "the question");
  window.Ask("T", "Q", true);
  // A tolerance of 2 allows for rounding when an odd size is centred.
  EXPECT_LE((centre - ownerCentre).manhattanLength(), 2);
  EXPECT_TRUE(onTop);
  ASSERT_EQ(buttons.size(), 5u);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const auto& [rect, textWidth] = buttons[i];
    EXPECT_GE(rect.width(), std::max(75, textWidth)) << i;
    EXPECT_LE(rect.right(), window.width()) << i;
    if (i > 0) {
      // Each left edge lies strictly past the previous right edge: the buttons keep their order
      // and do not overlap.
      EXPECT_GT(rect.left(), buttons[i - 1].first.right()) << i;
    }
  }
  EXPECT_EQ(buttons[0].first.left(), 15);
  // Cleared so that later tests do not inherit the translated captions.
  formstest::ClearDictionary();
}

}  // namespace
