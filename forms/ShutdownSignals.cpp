/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls on the GUI thread: the handler writes each signal's
 * number as one byte into a non-blocking pipe, and a socket notifier on its read end runs Read,
 * which hands each byte to the receiver. The pipe and the saved handlers are process-wide, and the
 * destructor puts the saved ones back.
 */
#include "forms/ShutdownSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace forms {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[3];

extern "C" void WriteSignalToPipe(int signal) {
  // A handler must leave errno as the interrupted code had it, since write may change it.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (g_pipe[1] >= 0) {
    ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;  // a full pipe already holds a signal to act on
  }
  errno = saved;
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (g_pipe[0] >= 0) return;  // one owner per process
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = WriteSignalToPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
}

ShutdownSignals::~ShutdownSignals() {
  if (!notifier_) return;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  delete notifier_;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void ShutdownSignals::Read() {
  unsigned char bytes[16];
  ssize_t n = 0;
  // The read end is non-blocking, so the loop ends when read returns -1 on an empty pipe.
  while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
    for (ssize_t i = 0; i < n; ++i)
      if (onSignal_) onSignal_(bytes[i]);
}

}  // namespace forms
