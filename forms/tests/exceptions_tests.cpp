/*
 * Tests that exceptions are reported by their exact class name. Make throws and captures the
 * chosen class, ExceptionIdentity turns the capture into a class name and a text, and
 * DescribeException builds the report (kind, message, caption, trace line) from those two and a
 * time stamp. Dictionary texts replace the default wording. Exceptions thrown from an event
 * handler or from a Guarded call reach the sink installed with SetExceptionSink.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "QtApp.h"
#include "forms/AppExceptions.h"
#include "forms/Application.h"

using namespace forms;

namespace {

// Any name not listed falls through to a std::runtime_error, which the table expects to be
// reported as Standard.
std::exception_ptr Make(const char* className) {
  const std::string name = className;
  try {
    if (name == "EZeroDivide") throw EZeroDivide("x");
    if (name == "EDivByZero") throw EDivByZero("x");
    if (name == "EIntOverflow") throw EIntOverflow("x");
    if (name == "EInvalidArgument") throw EInvalidArgument("x");
    if (name == "EConvertError") throw EConvertError("x");
    if (name == "ESocketError") throw ESocketError("socket gone");
    throw std::runtime_error("list index out of bounds");
  } catch (...) {
    return std::current_exception();
  }
}

TEST(ExceptionHandler, ReportsByExactClassName) {
  // Empties the dictionary so the default Russian texts are the ones compared.
  formstest::ClearDictionary();
  struct Case {
    const char* className;
    ExceptionReport::Kind kind;
    const char* message;
  };
  const Case cases[] = {
      {"EZeroDivide", ExceptionReport::Computation, "Ошибка вычислений: EZeroDivide\nделение на ноль"},
      {"EDivByZero", ExceptionReport::Computation, "Ошибка вычислений: EDivByZero\nделение на ноль"},
      {"EIntOverflow", ExceptionReport::Computation, "Ошибка вычислений: EIntOverflow\nпереполнение"},
      {"EInvalidArgument", ExceptionReport::Computation,
       "Ошибка вычислений: EInvalidArgument\nнедопустимое число"},
      {"EConvertError", ExceptionReport::Computation,
       "Ошибка вычислений: EConvertError\nввели недопустимое число"},
      {"ESocketError", ExceptionReport::TraceOnly, "socket gone"},
      {"Other", ExceptionReport::Standard, "list index out of bounds"},
  };
  for (const auto& c : cases) {
    std::string className, text;
    ExceptionIdentity(Make(c.className), className, text);
    ExceptionReport r = DescribeException(className, text, "05.03.24  10:11:12");
    EXPECT_EQ(r.kind, c.kind) << c.className;
    EXPECT_EQ(r.message, c.message) << c.className;
    EXPECT_EQ(r.caption, "Повторите ввод");
    // Standard reports carry no trace line; every other kind traces the time stamp in brackets and
    // the quoted message.
    if (c.kind == ExceptionReport::Standard)
      EXPECT_TRUE(r.traceLine.empty());
    else
      EXPECT_EQ(r.traceLine, std::string("[05.03.24  10:11:12] EXCEPTION - \"") + c.message + "\"");
  }
}

TEST(ExceptionHandler, DerivedClassIsNotMatchedByName) {
  class EConvertErrorEx : public EConvertError {
   public:
    using EConvertError::EConvertError;
    // Because the subclass reports its own name, the exact-name match misses it and the report
    // falls back to Standard.
    const char* ClassName() const override { return "EConvertErrorEx"; }
  };
  std::string className, text;
  ExceptionIdentity(std::make_exception_ptr(EConvertErrorEx("bad")), className, text);
  EXPECT_EQ(DescribeException(className, text, "").kind, ExceptionReport::Standard);
}

TEST(ExceptionHandler, DictionaryTextsReplaceDefaults) {
  formstest::UseDictionary({{"ExceptionHead", "Computation error"},
                            {"ExceptionConvertError", "invalid number entered"},
                            {"TextReEnter", "Enter again"}},
                           2);
  ExceptionReport r = DescribeException("EConvertError", "", "t");
  EXPECT_EQ(r.message, "Computation error: EConvertError\ninvalid number entered");
  EXPECT_EQ(r.caption, "Enter again");
  // Empties the dictionary again so later tests see the defaults.
  formstest::ClearDictionary();
}

// An exception out of an event handler stops at the application, in the one sink.
TEST(ExceptionHandler, EventHandlerExceptionEndsInTheSink) {
  class Thrower : public QObject {
   public:
    bool event(QEvent* e) override {
      // The throw leaves the handler through sendEvent; the test expects it to end in the sink
      // instead of escaping.
      if (e->type() == QEvent::User) throw EDivByZero("div");
      return QObject::event(e);
    }
  } thrower;
  std::vector<std::string> seen;
  // The previous sink is kept and restored below; otherwise later tests would report into this
  // test's vector after it is gone.
  auto old = SetExceptionSink([&](std::exception_ptr error) {
    std::string className, text;
    ExceptionIdentity(error, className, text);
    seen.push_back(className);
  });
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&thrower, &event);
  // Guarded routes its exception to the same sink, which gives the second expected name.
  Guarded([] { throw ESocketError("s"); });
  SetExceptionSink(old);
  EXPECT_EQ(seen, (std::vector<std::string>{"EDivByZero", "ESocketError"}));
}

}  // namespace
