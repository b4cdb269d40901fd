/*
 * Tests how a thrown exception becomes what the operator is shown. ExceptionIdentity pulls a class
 * name and a text out of an exception_ptr, and DescribeException turns them into a kind, message,
 * caption and trace line, taken from the dictionary where it has entries and from built-in texts
 * otherwise. Further tests check that exceptions thrown inside an event handler or inside Guarded
 * end in the sink set by SetExceptionSink. They also check that GuardedOrTold either hands the
 * text to a callback or passes the exception to the sink, depending on its first argument. Each
 * test that swaps the sink puts the returned old one back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/QtApp.h"
#include "gui/AppExceptions.h"
#include "gui/Application.h"

using namespace gui;

namespace {

// Throws the named exception and catches it again, so each case reaches ExceptionIdentity as a
// live exception_ptr, just as a real handler would hold it; any name not listed, such as "Other",
// yields a runtime_error with plain text.
std::exception_ptr Make(const char* className) {
  const std::string name = className;
  try {
    if (name == "EZeroDivide") throw gui::EZeroDivide("x");
    if (name == "EDivByZero") throw gui::EDivByZero("x");
    if (name == "EIntOverflow") throw gui::EIntOverflow("x");
    if (name == "EInvalidArgument") throw gui::EInvalidArgument("x");
    if (name == "EConvertError") throw gui::EConvertError("x");
    if (name == "ESocketError") throw gui::ESocketError("socket gone");
    // An empty text, so the case table can check the wording used when an exception carries none.
    if (name == "Wordless") throw std::runtime_error("");
    throw std::runtime_error("list index out of bounds");
  } catch (...) {
    return std::current_exception();
  }
}

TEST(ExceptionHandler, ReportsByExactClassName) {
  // Cleared first, so the built-in texts are expected and not entries a previous test left behind.
  formstest::ClearDictionary();
  struct Case {
    const char* className;
    gui::ExceptionReport::Kind kind;
    const char* message;
  };
  const Case cases[] = {
      {"EZeroDivide", gui::ExceptionReport::Computation, "Ошибка вычислений: EZeroDivide\nделение на ноль"},
      {"EDivByZero", gui::ExceptionReport::Computation, "Ошибка вычислений: EDivByZero\nделение на ноль"},
      {"EIntOverflow", gui::ExceptionReport::Computation, "Ошибка вычислений: EIntOverflow\nпереполнение"},
      {"EInvalidArgument", gui::ExceptionReport::Computation,
       "Ошибка вычислений: EInvalidArgument\nнедопустимое число"},
      {"EConvertError", gui::ExceptionReport::Computation,
       "Ошибка вычислений: EConvertError\nввели недопустимое число"},
      {"ESocketError", gui::ExceptionReport::TraceOnly, "socket gone"},
      {"Other", gui::ExceptionReport::Standard, "list index out of bounds"},
      // A box never stands empty.
      {"Wordless", gui::ExceptionReport::Standard, "Непредвиденная ошибка"},
  };
  for (const auto& c : cases) {
    std::string className, text;
    gui::ExceptionIdentity(Make(c.className), className, text);
    // The time is passed in as text and copied unchanged between square brackets at the head of
    // the trace line, as the expected value below shows.
    gui::ExceptionReport r = gui::DescribeException(className, text, "05.03.24  10:11:12");
    EXPECT_EQ(r.kind, c.kind) << c.className;
    EXPECT_EQ(r.message, c.message) << c.className;
    EXPECT_EQ(r.caption, "Повторите ввод");
    // Only the Computation and TraceOnly kinds write a trace line; a Standard report leaves it
    // empty.
    if (c.kind == gui::ExceptionReport::Standard)
      EXPECT_TRUE(r.traceLine.empty());
    else
      EXPECT_EQ(r.traceLine, std::string("[05.03.24  10:11:12] EXCEPTION - \"") + c.message + "\"");
  }
}

TEST(ExceptionHandler, DerivedClassIsNotMatchedByName) {
  // The subclass reports its own ClassName, so DescribeException, which matches the name and not
  // the type, falls back to Standard for it.
  class EConvertErrorEx : public gui::EConvertError {
   public:
    using gui::EConvertError::EConvertError;
    const char* ClassName() const override { return "EConvertErrorEx"; }
  };
  std::string className, text;
  gui::ExceptionIdentity(std::make_exception_ptr(EConvertErrorEx("bad")), className, text);
  EXPECT_EQ(gui::DescribeException(className, text, "").kind, gui::ExceptionReport::Standard);
}

TEST(ExceptionHandler, DictionaryTextsReplaceDefaults) {
  // The dictionary replaces the head, the reason and the caption, while the class name is still
  // put between head and reason.
  formstest::UseDictionary({{"ExceptionHead", "Computation error"},
                            {"ExceptionConvertError", "invalid number entered"},
                            {"TextReEnter", "Enter again"}},
                           2);
  gui::ExceptionReport r = gui::DescribeException("EConvertError", "", "t");
  EXPECT_EQ(r.message, "Computation error: EConvertError\ninvalid number entered");
  EXPECT_EQ(r.caption, "Enter again");
  formstest::ClearDictionary();
}

// An exception out of an event handler stops at the application, in the one sink.
TEST(ExceptionHandler, EventHandlerExceptionEndsInTheSink) {
  // sendEvent delivers at once, so the throw happens inside that call, and the test needs it to
  // end in the sink instead of leaving sendEvent.
  class Thrower : public QObject {
   public:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw gui::EDivByZero("div");
      return QObject::event(e);
    }
  } thrower;
  std::vector<std::string> seen;
  // The old sink is kept and restored at the end, so later tests run with the sink they had
  // before.
  auto old = gui::SetExceptionSink([&](std::exception_ptr error) {
    std::string className, text;
    gui::ExceptionIdentity(error, className, text);
    seen.push_back(className);
  });
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&thrower, &event);
  // Guarded sends its exception to the same sink; the order in seen follows the order of the two
  // calls.
  gui::Guarded([] { throw gui::ESocketError("s"); });
  gui::SetExceptionSink(old);
  EXPECT_EQ(seen, (std::vector<std::string>{"EDivByZero", "ESocketError"}));
}

// A step the program took on its own tells whatever it threw, in words, and nothing reaches
// the sink (which shows a box); the same step the operator asked for goes to the sink.
TEST(ExceptionHandler, AStepNobodyAskedForTellsEveryFailureAndShowsNoBox) {
  int sunk = 0;
  auto old = gui::SetExceptionSink([&](std::exception_ptr) { ++sunk; });
  // Covers a standard exception with text, one with empty text (replaced by the default wording),
  // and a non-standard throw, which is told as "Unknown exception".
  const struct {
    const char* what;
    std::function<bool()> step;
    std::string told;
  } cases[] = {
      {"a standard exception", [] () -> bool { throw std::runtime_error("server away"); },
       "server away"},
      {"one without words", [] () -> bool { throw std::runtime_error(""); },
       "Непредвиденная ошибка"},
      {"no standard exception", [] () -> bool { throw 42; }, "Unknown exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> told;
    bool done = true;
    // With false, the step's failure comes back as false plus one text to the callback, never as a
    // throw and never in the sink.
    EXPECT_NO_THROW(done = gui::GuardedOrTold(
                        false, c.step, [&](const std::string& text) { told.push_back(text); }));
    EXPECT_FALSE(done);
    EXPECT_EQ(told, std::vector<std::string>{c.told});
    EXPECT_EQ(sunk, 0);
    // With true, the same failure goes to the sink once and the callback is not called, so told
    // keeps its single entry.
    EXPECT_FALSE(gui::GuardedOrTold(true, c.step, [&](const std::string& text) {
      told.push_back(text);
    }));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(sunk, 1);
    // Reset so that each case counts its own sink calls from zero.
    sunk = 0;
  }
  gui::SetExceptionSink(old);
}

}  // namespace
