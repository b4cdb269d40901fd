#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "gui/ShutdownSignals.h"
#include "records/Database.h"
#include "testsupport/TestDatabase.h"

namespace {

// Takes the pending shutdown signal, as the event loop's signalfd would.
void TakeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  const timespec wait{60, 0};
  ASSERT_EQ(SIGTERM, sigtimedwait(&set, nullptr, &wait));
}

// A statement the engine runs for a minute or more, unless a cancel ends it.
constexpr const char* kLongCount =
    "SELECT COUNT(*) FROM (SELECT FIRST 300000000 1 AS X FROM RDB$FIELDS a, RDB$FIELDS b, "
    "RDB$FIELDS c, RDB$FIELDS d, RDB$FIELDS e, RDB$FIELDS f)";

// A signal that arrives while a guarded statement runs makes the engine give it up; the
// signal stays for the event loop, and a guard gone is never called.
TEST(ShutdownSignalsTest, ASignalEndsAGuardedEngineCallAndStaysForTheEventLoop) {
  ASSERT_FALSE(gui::ShutdownPending());
  TestDatabase t;

  std::atomic<bool> running{false};
  std::atomic<bool> stop{false};
  // The signal is sent once the statement is about to run, and again should a try end by
  // itself and take it.
  std::thread sender([&] {
    while (!stop) {
      if (running && !gui::ShutdownPending()) kill(getpid(), SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  bool ran = true;
  bool cancelled = false;
  QString error;
  for (int i = 0; i < 3 && ran; ++i) {  // a try ends at the cancel
    gui::CancelOnShutdown guard(t.db.Canceller());
    QSqlQuery q(t.db.Db());
    running = true;
    // The engine counts as the first row is fetched.
    ran = q.exec(kLongCount) && q.next();
    running = false;
    error = q.lastError().text();
    cancelled = guard.Cancelled();
    if (ran && cancelled) TakeSignal();  // the statement ended before the cancel: again
  }
  stop = true;
  sender.join();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(error.contains("cancel", Qt::CaseInsensitive)) << error.toStdString();
  EXPECT_TRUE(gui::ShutdownPending());
  TakeSignal();
  EXPECT_FALSE(gui::ShutdownPending());

  // The connection serves on once the signal is read.
  QSqlQuery q(t.db.Db());
  EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM RDB$DATABASE")) << q.lastError().text().toStdString();

  // A signal with no guard alive calls nothing of it.
  std::atomic<int> goneCalls{0};
  { gui::CancelOnShutdown gone([&goneCalls] { ++goneCalls; }); }
  kill(getpid(), SIGTERM);
  {
    gui::CancelOnShutdown alive([] {});
    for (int i = 0; i < 600 && !alive.Cancelled(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(alive.Cancelled());
  }
  EXPECT_EQ(0, goneCalls.load());
  TakeSignal();
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's main() does: before any thread, so that none takes the signals.
  gui::BlockShutdownSignals();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
