#include "forms/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

#include "gui/Application.h"
#include "gui/InstanceLock.h"
#include "platform/FileIO.h"

namespace forms {

namespace {
constexpr int kMaxLine = 64;
// How long a start waits for a closing instance to end, and for a running one to answer.
constexpr qint64 kWaitForEndMs = 60000;
constexpr int kAnswerMs = 3000;

bool ParseInt32(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (*begin == '+') return false;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

std::optional<InstanceLine> ParseInstanceLine(std::string_view line) {
  if (line.size() > kMaxLine) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line == "RESTORE") return InstanceLine{};
  auto blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  InstanceLine result;
  result.kind = InstanceLine::Message;
  if (!ParseInt32(line.substr(0, blank), result.wParam) ||
      !ParseInt32(line.substr(blank + 1), result.lParam))
    return std::nullopt;
  return result;
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder.isEmpty() ? gui::InstanceFolder() : folder) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  if (lock_) Started();
}

SingleInstance::Start SingleInstance::Acquire() {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    lock_ = std::make_unique<QLockFile>(LockPath());
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) break;
    lock_.reset();
    // The first instance may still be starting (not listening yet) or be closing (no
    // longer listening, or hanging up unanswered): it is asked again until it answers
    // or its lock is free.
    switch (AskToRestore(ServerName(), 500)) {
      case Handover::Restored:
        return Start::HandedOver;
      case Handover::Busy:
        // The request stays with it: a first instance still starting answers it once its
        // events are served.
        return platform::FileExists(StartingPath().toStdString()) ? Start::StillStarting
                                                                  : Start::NoAnswer;
      case Handover::NotReached:
        break;
    }
    if (timer.elapsed() > kWaitForEndMs) return Start::NoAnswer;
    QThread::msleep(100);
  }
  // Until the program has started (its start may keep its events waiting long) a start
  // beside it is told that it is starting. The folder is the user's own.
  const int mark = platform::OpenRegularFile(StartingPath().toStdString(),
                                             O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW);
  if (mark >= 0) ::close(mark);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(ServerName());
  server_->listen(ServerName());
  connect(server_, &QLocalServer::newConnection, this,
          [this] { gui::Guarded([this] { OnConnection(); }); });
  return Start::First;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      gui::Guarded([&] {
        while (socket->canReadLine()) {
          QByteArray line = socket->readLine(kMaxLine + 2);
          if (line.endsWith('\n')) line.chop(1);
          auto parsed = ParseInstanceLine(std::string_view(line.constData(), line.size()));
          if (!parsed) continue;
          if (parsed->kind == InstanceLine::Restore) {
            // A program that is closing shows no window any more: the start that asks
            // hears nothing and waits to take its place.
            if (!server_->isListening()) {
              socket->abort();
              return;
            }
            emit RestoreRequested();
            socket->write(QByteArray(kRestored) + '\n');
          } else {
            emit MessageReceived(parsed->wParam, parsed->lParam);
          }
        }
        // A sender that never ends its line does not make the buffer grow.
        if (socket->bytesAvailable() > kMaxLine) socket->abort();
      });
    });
  }
}

void SingleInstance::Started() { ::unlink(StartingPath().toStdString().c_str()); }

void SingleInstance::StopListening() {
  if (!server_) return;
  server_->close();
  // Requests taken but not yet read are not answered.
  for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>()) socket->abort();
}

SingleInstance::Handover SingleInstance::AskToRestore(const QString& serverName, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs)) return Handover::NotReached;
  socket.write("RESTORE\n");
  if (!socket.waitForBytesWritten(timeoutMs)) return Handover::NotReached;
  QElapsedTimer timer;
  timer.start();
  while (!socket.canReadLine()) {
    const int left = kAnswerMs - int(timer.elapsed());
    if (left <= 0) return Handover::Busy;
    if (!socket.waitForReadyRead(left))
      return socket.state() == QLocalSocket::ConnectedState ? Handover::Busy
                                                             : Handover::NotReached;
  }
  return socket.readLine(kMaxLine).trimmed() == kRestored ? Handover::Restored
                                                           : Handover::NotReached;
}

bool SingleInstance::SendLine(const QString& serverName, const QByteArray& line, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(line);
  bool ok = socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return ok;
}

}  // namespace forms
