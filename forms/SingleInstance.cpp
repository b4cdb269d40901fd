#include "forms/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <charconv>

#include "gui/Application.h"
#include "gui/InstanceLock.h"

namespace forms {

namespace {
constexpr int kMaxLine = 64;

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
}

bool SingleInstance::Acquire() {
  lock_ = std::make_unique<QLockFile>(LockPath());
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    lock_.reset();
    // The first instance may still be starting: give it a moment to listen.
    QElapsedTimer timer;
    timer.start();
    while (!SendLine(ServerName(), "RESTORE\n", 500) && timer.elapsed() < 3000)
      QThread::msleep(100);
    return false;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(ServerName());
  server_->listen(ServerName());
  connect(server_, &QLocalServer::newConnection, this,
          [this] { gui::Guarded([this] { OnConnection(); }); });
  return true;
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
          if (parsed->kind == InstanceLine::Restore)
            emit RestoreRequested();
          else
            emit MessageReceived(parsed->wParam, parsed->lParam);
        }
        // A sender that never ends its line does not make the buffer grow.
        if (socket->bytesAvailable() > kMaxLine) socket->abort();
      });
    });
  }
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
