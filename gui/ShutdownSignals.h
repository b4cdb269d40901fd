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

// Whether a shutdown signal has arrived that no one has read yet. Any thread may ask: a long
// step on the GUI thread looks between its pieces and gives way, so that the event loop
// reads the signal and the program ends.
bool ShutdownPending();

// Whether a shutdown signal has been read (by the newest ShutdownSignals of the process,
// since it was made): the program is ending, and nobody is left to answer a box.
bool ShutdownSignalled();

// For as long as it lives and a shutdown signal waits unread, cancel is called on a thread
// of its own, at once and then every 50 ms: it makes a long call that cannot look for the
// signal itself (a statement the database engine runs for the GUI thread) give up, so that
// the step ends and the event loop reads the signal. cancel must be safe to call from
// another thread whether or not the guarded call runs; it is never called once the guard
// is gone.
class CancelOnShutdown {
 public:
  explicit CancelOnShutdown(std::function<void()> cancel);
  ~CancelOnShutdown();
  CancelOnShutdown(const CancelOnShutdown&) = delete;
  CancelOnShutdown& operator=(const CancelOnShutdown&) = delete;
  // Whether cancel was called.
  bool Cancelled() const;

  struct Entry;  // the watch's record of a guard

 private:
  Entry* entry_;
};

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
