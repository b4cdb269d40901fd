#pragma once
// SIGTERM, SIGINT and SIGHUP end the program the normal way. main() blocks them before
// any thread exists, so every thread (the database engine's too) inherits the block and
// no handler ever runs in a thread that cannot act on it; the event loop reads them from
// a signalfd and calls the receiver on the GUI thread.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace gui {

// Blocks the three signals in the calling thread, and so in every thread it starts
// afterwards. A process started later gets them unblocked again.
void BlockShutdownSignals();

class ShutdownSignals : public QObject {
  Q_OBJECT
 public:
  // onSignal runs on the GUI thread once per signal received.
  explicit ShutdownSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  ~ShutdownSignals() override;
  // False when the signalfd could not be set up.
  bool Installed() const { return notifier_ != nullptr; }

 private:
  void Read();

  std::function<void(int)> onSignal_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace gui
