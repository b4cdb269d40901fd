#pragma once
// SIGTERM, SIGINT and SIGHUP close the main window the normal way. The signal handler
// only writes the signal's number into a pipe; the event loop reads it and calls the
// receiver. Installed after the database is open, because the database client library
// sets handlers of its own when it attaches.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace forms {

class ShutdownSignals : public QObject {
  Q_OBJECT
 public:
  // onSignal runs on the GUI thread once per signal received.
  explicit ShutdownSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  ~ShutdownSignals() override;
  // False when the pipe or a handler could not be set up (nothing is installed then).
  bool Installed() const { return notifier_ != nullptr; }

 private:
  void Read();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace forms
