#pragma once
// The application object and the one place where exceptions end.
#include <QApplication>
#include <exception>
#include <functional>
#include <string>

#include "gui/AppExceptions.h"

namespace gui {

// Receives every exception that a handler of the program lets go. The main window
// installs ApplicationExceptionHandler; until then a standard error box is shown.
using ExceptionSink = std::function<void(std::exception_ptr)>;
ExceptionSink SetExceptionSink(ExceptionSink sink);
void ReportException(std::exception_ptr error) noexcept;

// Runs a handler body; an exception it raises goes to the sink and stops there, so no
// exception ever travels through Qt's frames.
template <class F>
void Guarded(F&& body) noexcept {
  try {
    body();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

// Runs a step that answers whether it did its work: when the operator asked for it, in the
// guard (a failure reaches the sink, which shows it); when the program took it on its own,
// a failure goes to tell instead, where nobody need answer it (a status bar), whatever it
// threw.
template <class F>
bool GuardedOrTold(bool asked, F&& step, const std::function<void(const std::string&)>& tell) {
  bool done = false;
  if (asked) {
    Guarded([&] { done = step(); });
    return done;
  }
  try {
    done = step();
  } catch (...) {
    std::string className, text;
    ExceptionIdentity(std::current_exception(), className, text);
    tell(text);
  }
  return done;
}

// The application object: every event is delivered inside the same guard, as the last
// line of defence for code that is not wrapped itself, and every window that is shown
// fits its frame on the screen (FitOnScreen).
class KLApplication : public QApplication {
 public:
  KLApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace gui
