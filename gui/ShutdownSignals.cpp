#include "gui/ShutdownSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace gui {
namespace {

sigset_t ShutdownSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
  return set;
}

extern "C" void UnblockInChild() {
  const sigset_t set = ShutdownSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void BlockShutdownSignals() {
  const sigset_t set = ShutdownSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  static const bool registered = pthread_atfork(nullptr, nullptr, UnblockInChild) == 0;
  (void)registered;
}

ShutdownSignals::ShutdownSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  // Blocked here as well, for a caller that did not block them first; then only this
  // thread is sure to leave them to the signalfd.
  BlockShutdownSignals();
  const sigset_t set = ShutdownSet();
  fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
}

ShutdownSignals::~ShutdownSignals() {
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

void ShutdownSignals::Read() {
  signalfd_siginfo info;
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    if (onSignal_) onSignal_(static_cast<int>(info.ssi_signo));
}

}  // namespace gui
