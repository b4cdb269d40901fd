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
  gui::BlockShutdownSignals();
  ASSERT_FALSE(gui::ShutdownPending());
  TestDatabase t;

  std::atomic<bool> stop{false};
  // The signal comes again until the statement has given way, so that one sent before the
  // engine began is not the test's only chance.
  std::thread sender([&] {
    while (!stop) {
      if (!gui::ShutdownPending()) kill(getpid(), SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  bool ran = true;
  QString error;
  {
    gui::CancelOnShutdown guard(t.db.Canceller());
    for (int i = 0; i < 3 && ran; ++i) {  // a try ends at the cancel
      QSqlQuery q(t.db.Db());
      ran = q.exec(kLongCount);
      error = q.lastError().text();
      if (ran) {
        TakeSignal();  // the statement was quick after all: try again
      }
    }
    EXPECT_TRUE(guard.Cancelled());
  }
  stop = true;
  sender.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(error.contains("cancel", Qt::CaseInsensitive)) << error.toStdString();
  EXPECT_TRUE(gui::ShutdownPending());
  TakeSignal();
  EXPECT_FALSE(gui::ShutdownPending());

  // The connection serves on once the signal is read.
  QSqlQuery q(t.db.Db());
  EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM RDB$DATABASE")) << q.lastError().text().toStdString();

  // A signal with no guard alive calls nothing.
  std::atomic<int> calls{0};
  { gui::CancelOnShutdown gone([&calls] { ++calls; }); }
  kill(getpid(), SIGTERM);
  {
    gui::CancelOnShutdown alive([&calls] { ++calls; });
    for (int i = 0; i < 600 && !alive.Cancelled(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(alive.Cancelled());
  }
  EXPECT_EQ(1, calls.load());
  TakeSignal();
}

}  // namespace
