#pragma once
// The exceptions the main program raises for arithmetic and conversion errors, and what
// the application's one exception handler makes of any exception.
#include <exception>
#include <stdexcept>
#include <string>

namespace gui {

// Base of the program's own exceptions. The handler tells them apart by ClassName(),
// exactly, never by inheritance.
class KLError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* ClassName() const { return "KLError"; }
};

#define KL_DECLARE_ERROR(Name)                                  \
  class Name : public KLError {                                 \
   public:                                                      \
    using KLError::KLError;                                     \
    const char* ClassName() const override { return #Name; }    \
  };

KL_DECLARE_ERROR(EZeroDivide)       // floating-point division by zero
KL_DECLARE_ERROR(EDivByZero)        // integer division by zero
KL_DECLARE_ERROR(EIntOverflow)      // integer result out of range
KL_DECLARE_ERROR(EInvalidArgument)  // a number outside a function's domain
KL_DECLARE_ERROR(EConvertError)     // a text that is not the number it should be
KL_DECLARE_ERROR(ESocketError)      // a local socket failure (traced, never shown)
#undef KL_DECLARE_ERROR

// What the handler does with one exception.
struct ExceptionReport {
  enum Kind {
    Computation,  // box with the composed message, and a trace line
    TraceOnly,    // trace line only
    Standard,     // standard error box with the exception's own text, no trace line
  };
  Kind kind = Standard;
  std::string caption;    // caption of the box (Computation)
  std::string message;    // text of the box, or of the trace line for TraceOnly
  std::string traceLine;  // empty for Standard
};

// The class name and text of an exception; "" and a generic text for unknown ones. The
// text is never empty: an exception without words gets the text of "ExceptionNoText".
void ExceptionIdentity(const std::exception_ptr& error, std::string& className,
                       std::string& text);

// Builds the report from the class name, the exception's text and the time stamp of the
// trace line ("dd.mm.yy  hh:nn:ss").
ExceptionReport DescribeException(const std::string& className, const std::string& text,
                                  const std::string& timeStamp);

}  // namespace gui
