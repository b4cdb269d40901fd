/*
 * Turns a caught exception into a class name and a text (ExceptionIdentity), then into a report
 * (DescribeException) that tells the application's handler whether to show a computation box with
 * a trace line, to write only a trace line, or to show the standard box. The class name is matched
 * exactly against a table of computation classes, then against the socket class; anything else is
 * Standard. Every shown text comes from GetLanguageText, with the given default when no language
 * text exists.
 */
#include "gui/AppExceptions.h"

#include "config/Language.h"

namespace gui {

void ExceptionIdentity(const std::exception_ptr& error, std::string& className,
                       std::string& text) {
  className.clear();
  text.clear();
  try {
    // Rethrowing is how the catch clauses sort the exception: KLError comes before std::exception
    // because it derives from it, so ClassName() is read only for the program's own classes, and
    // standard exceptions leave className empty.
    std::rethrow_exception(error);
  } catch (const KLError& e) {
    className = e.ClassName();
    text = e.what();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown exception";
  }
  // A box never stands empty: an exception without words says that much.
  if (text.empty()) text = GetLanguageText("ExceptionNoText", "Непредвиденная ошибка");
}

namespace {
struct ComputationClass {
  const char* className;
  const char* key;
  const char* defaultText;
};
// Searched in order, compared by exact name; two classes may share one key and text.
const ComputationClass kComputation[] = {
    {"EZeroDivide", "ExceptionZeroDivide", "деление на ноль"},
    {"EDivByZero", "ExceptionZeroDivide", "деление на ноль"},
    {"EIntOverflow", "ExceptionIntOverflow", "переполнение"},
    {"EInvalidArgument", "ExceptionInvalidArgument", "недопустимое число"},
    {"EConvertError", "ExceptionConvertError", "ввели недопустимое число"},
};

// A time stamp T and a message m give: [T] EXCEPTION - "m".
std::string TraceLine(const std::string& timeStamp, const std::string& message) {
  return "[" + timeStamp + "] EXCEPTION - \"" + message + "\"";
}
}  // namespace

ExceptionReport DescribeException(const std::string& className, const std::string& text,
                                  const std::string& timeStamp) {
  ExceptionReport report;
  report.caption = GetLanguageText("TextReEnter", "Повторите ввод");
  for (const auto& c : kComputation) {
    if (className == c.className) {
      report.kind = ExceptionReport::Computation;
      // The exception's own text is not used here; the trace line carries this composed message.
      report.message = GetLanguageText("ExceptionHead", "Ошибка вычислений") + ": " +
                       className + "\n" + GetLanguageText(c.key, c.defaultText);
      report.traceLine = TraceLine(timeStamp, report.message);
      return report;
    }
  }
  if (className == "ESocketError") {
    report.kind = ExceptionReport::TraceOnly;
    report.message = text;
    report.traceLine = TraceLine(timeStamp, text);
    return report;
  }
  // The caption is set even here; traceLine stays empty.
  report.kind = ExceptionReport::Standard;
  report.message = text;
  return report;
}

}  // namespace gui
