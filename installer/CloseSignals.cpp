/*
 * Blocks SIGTERM, SIGINT and SIGHUP, then reads them through a non-blocking signal descriptor
 * watched by a socket notifier that the window owns, closing the window when one arrives. The
 * signals must be blocked first, since otherwise they keep their default action and never reach
 * the descriptor.
 */
#include "installer/CloseSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

namespace installer {
namespace {

sigset_t CloseSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
  return set;
}

}  // namespace

void BlockCloseSignals() {
  const sigset_t set = CloseSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool CloseOnSignals(QWidget& window) {
  const sigset_t set = CloseSignalSet();
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) return false;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &window);
  // The notifier has the window as its parent, so the descriptor is closed when the window
  // destroys it.
  QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [fd, &window] {
    signalfd_siginfo info{};
    bool received = false;
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) received = true;
    if (received) window.close();
  });
  return true;
}

}  // namespace installer
