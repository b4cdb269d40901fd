#include "gui/ShutdownSignals.h"

#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace gui {
namespace {

sigset_t ShutdownSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
  return set;
}

std::atomic<bool> g_signalled{false};

extern "C" void UnblockInChild() {
  const sigset_t set = ShutdownSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

bool ShutdownPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    if (sigismember(&pending, signal) == 1) return true;
  return false;
}

bool ShutdownSignalled() { return g_signalled.load(); }

// The thread that calls the guards' cancels. It waits on a signalfd of its own, which
// tells of a pending signal without taking it (only a read takes it, and the event loop's
// signalfd reads it), and on an eventfd that wakes it for a new guard or its end.
struct CancelOnShutdown::Entry {
  std::function<void()> cancel;
  bool cancelled = false;
};

namespace {

class CancelWatch {
 public:
  static CancelWatch& Instance() {
    static CancelWatch watch;
    return watch;
  }

  void Add(CancelOnShutdown::Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
    Start();
    Wake();
  }
  void Remove(CancelOnShutdown::Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
  }
  bool Cancelled(const CancelOnShutdown::Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    return entry->cancelled;
  }

  ~CancelWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      Wake();
    }
    if (thread_.joinable()) thread_.join();
    if (signalFd_ >= 0) ::close(signalFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

 private:
  CancelWatch() = default;

  // Under mutex_.
  void Start() {
    if (thread_.joinable() || stop_) return;
    const sigset_t set = ShutdownSet();
    signalFd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (signalFd_ < 0 || wakeFd_ < 0) return;
    // The thread inherits the blocked signals of the thread that starts it; they are
    // blocked in it all the same, so that none is ever delivered to it.
    thread_ = std::thread([this] { Run(); });
  }
  void Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
  }

  void Run() {
    const sigset_t set = ShutdownSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    bool fired = false;  // a signal waits unread: its guards are being cancelled
    for (;;) {
      pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
      // While the signal stays pending its signalfd stays readable: then only the wake and
      // a look every 50 ms, for new guards and for the signal's read.
      const int ready = ::poll(fds, fired ? 1 : 2, fired ? 50 : -1);
      if (ready < 0 && errno != EINTR) return;
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!::read(wakeFd_, &count, sizeof count);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      fired = ShutdownPending();
      if (!fired) continue;
      // Again at every look while the signal waits: a cancel that came just before the
      // guarded call began has nothing to end.
      for (CancelOnShutdown::Entry* entry : entries_) {
        entry->cancelled = true;
        if (entry->cancel) entry->cancel();
      }
    }
  }

  std::mutex mutex_;
  std::vector<CancelOnShutdown::Entry*> entries_;
  std::thread thread_;
  int signalFd_ = -1;
  int wakeFd_ = -1;
  bool stop_ = false;
};

}  // namespace

CancelOnShutdown::CancelOnShutdown(std::function<void()> cancel)
    : entry_(new Entry{std::move(cancel)}) {
  CancelWatch::Instance().Add(entry_);
}

CancelOnShutdown::~CancelOnShutdown() {
  CancelWatch::Instance().Remove(entry_);
  delete entry_;
}

bool CancelOnShutdown::Cancelled() const { return CancelWatch::Instance().Cancelled(entry_); }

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
  g_signalled = false;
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
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    g_signalled = true;
    if (onSignal_) onSignal_(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace gui
