#pragma once
// One running main program per user: a lock file and a local server in the user's
// runtime folder. A second start asks the first to come forward and ends.
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "gui/InstanceLock.h"

class QLocalServer;
class QLockFile;

namespace forms {

// One line received on the local socket.
struct InstanceLine {
  enum Kind { Restore, Message } kind = Restore;
  std::int32_t wParam = 0;
  std::int32_t lParam = 0;
};

// "RESTORE", or two signed 32-bit decimal numbers separated by one blank (the message
// the status bar shows). Anything else is not a line of the protocol.
std::optional<InstanceLine> ParseInstanceLine(std::string_view line);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // folder: where the lock file and the socket live (empty: the user's runtime folder).
  explicit SingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // What became of a start.
  enum class Start {
    First,          // this process holds the lock and listens
    HandedOver,     // another instance runs and brought its window forward
    NoAnswer,       // another instance runs and does not answer: it hangs, or is stopped
    StillStarting,  // another instance is still starting: it answers once it has started
  };
  // An instance that is closing does not take the request: this start waits for its end
  // (a minute at most) and takes its place; one still there then does not answer. One
  // that is still starting (it listens, but serves its requests only from its event loop,
  // which a slow database or the day's backup may keep from running for minutes) takes
  // the request and brings its window forward once it runs: it is not taken for one that
  // hangs.
  Start Acquire();
  // The program has started (its window is about to show): from now on a start beside it
  // that gets no answer takes it for one that hangs.
  void Started();
  // The program is closing: a later start no longer hands over to it. The lock is held
  // until this object goes.
  void StopListening();

  QString LockPath() const { return gui::InstanceLockPath(folder_); }
  QString ServerName() const { return folder_ + "/KorvanLodex.socket"; }
  // Stands while the instance that holds the lock has not yet started.
  QString StartingPath() const { return folder_ + "/KorvanLodex.starting"; }

  // Sends one line to the running instance; false when it cannot be reached.
  static bool SendLine(const QString& serverName, const QByteArray& line, int timeoutMs);

  // What became of a start's request to restore the running window.
  enum class Handover {
    Restored,    // the running instance brought its window forward
    Busy,        // it took the request but did not answer in time: it is busy, not gone
    NotReached,  // nobody listens, or the instance hung up unanswered: it is closing
  };
  static Handover AskToRestore(const QString& serverName, int timeoutMs);
  // The answer of an instance that brought its window forward.
  static constexpr const char* kRestored = "RESTORED";

 signals:
  void RestoreRequested();
  void MessageReceived(qint32 wParam, qint32 lParam);

 private:
  void OnConnection();

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace forms
