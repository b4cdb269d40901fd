#include "gui/Application.h"

#include "gui/AppExceptions.h"
#include "gui/Prompts.h"
#include "gui/Widgets.h"

namespace gui {
namespace {
ExceptionSink& Sink() {
  static ExceptionSink sink;
  return sink;
}
}  // namespace

ExceptionSink SetExceptionSink(ExceptionSink sink) {
  ExceptionSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

void ReportException(std::exception_ptr error) noexcept {
  try {
    if (Sink()) {
      Sink()(error);
      return;
    }
    std::string className, text;
    ExceptionIdentity(error, className, text);
    CurrentPrompts().ShowBox(BoxIcon::Error, "KorvanLodex", text);
  } catch (...) {
    // Reporting must never throw on its own.
  }
}

KLApplication::KLApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KLApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // Every window of the program, the main window included, fits its frame on the screen
    // it comes on.
    FitAsShown(receiver, *event);
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}

}  // namespace gui
