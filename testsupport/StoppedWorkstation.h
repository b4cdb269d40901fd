#pragma once
// Another workstation on the same server, stopped in the middle of its save: a connection of
// its own, on a thread of its own, that holds what its statement wrote in an open transaction.
#include <QSqlQuery>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/FirebirdServer.h"

// Every claim slot of the database, held.
inline std::string AllClaimSlots() {
  return std::string("EXECUTE BLOCK AS DECLARE S INTEGER = 0; BEGIN WHILE (S < ") +
         std::to_string(records::kRecordClaimSlots) + ") DO BEGIN UPDATE OR INSERT INTO " +
         records::kRecordClaimsTable + " (SLOT) VALUES (:S) MATCHING (SLOT); S = S + 1; END END";
}

// A workstation that stopped answering in the middle of its saves, as one suspended or cut
// off from the network between its writes and its commit: it holds what its statement wrote
// (every claim slot of the database, or a record's row) until Release (or, should the
// workstation under test never come back from its wait, until a bound of its own has passed,
// so that a test of such a fault ends). Once CommitIn is called it commits then, as a
// workstation that finishes its change; once EndWhenWaitedOn is called it ends as soon as a
// statement of another connection is seen waiting on the server for what it holds.
class StoppedWorkstation {
 public:
  explicit StoppedWorkstation(const FirebirdServer& server,
                              std::string statement = AllClaimSlots(),
                              const std::string& database = "Ruvelo.gdb")
      : thread_([this, location = server.Location(database), user = server.User(),
                 password = server.Password(), statement = std::move(statement)] {
          Hold(location, user, password, statement);
        }) {}
  ~StoppedWorkstation() { Release(); }

  // True once the statement holds; false, with why, when the hold failed or did not come.
  bool Holding(std::string& why) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return state_ != kStarting; });
    why = error_.empty() ? "the hold did not come" : error_;
    return state_ == kHolding;
  }
  // The hold has not ended by its own bound.
  bool StillHolding() {
    std::lock_guard lock(mutex_);
    return state_ == kHolding;
  }
  // Commits what the statement wrote once that time has passed (without waiting for it).
  void CommitIn(std::chrono::milliseconds delay) {
    {
      std::lock_guard lock(mutex_);
      commitAt_ = std::chrono::steady_clock::now() + delay;
    }
    changed_.notify_all();
  }
  // Commits (commit) or rolls back what the statement wrote as soon as another connection's
  // statement waits for it on the server, in the middle of that statement's wait.
  void EndWhenWaitedOn(bool commit) {
    {
      std::lock_guard lock(mutex_);
      endWhenWaitedOn_ = commit;
    }
    changed_.notify_all();
  }
  // Whether the hold ended because another connection's statement was seen waiting.
  bool WasWaitedOn() {
    std::lock_guard lock(mutex_);
    return waitedOn_;
  }
  // Rolls the hold back (unless it commits) and closes the connection.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  enum State { kStarting, kHolding, kFailed, kEnded };
  // Whether a statement of another connection waits on the server (for a lock).
  static bool OtherStatementWaits(records::DatabaseConnection& watch) {
    if (!watch.Begin()) return false;
    bool waiting = false;
    {
      QSqlQuery q(watch.Db());
      waiting = q.exec("SELECT COUNT(*) FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON "
                       "A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID WHERE S.MON$STATE = 1 AND "
                       "S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 AND "
                       "S.MON$SQL_TEXT NOT CONTAINING 'MON$'") &&
                q.next() && q.value(0).toInt() > 0;
    }
    watch.Commit();
    return waiting;
  }

  void Hold(const std::string& location, const std::string& user, const std::string& password,
            const std::string& statement) {
    std::string error;
    {
      records::DatabaseConnection db, watch;
      bool held = db.Open(location, user, password, &error) && db.Begin();
      if (held) {
        QSqlQuery hold(db.Db());
        held = hold.exec(QString::fromStdString(statement));
        if (!held) error = records::ErrorText(hold.lastError());
      }
      bool commit = false;
      {
        std::unique_lock lock(mutex_);
        state_ = held ? kHolding : kFailed;
        error_ = error;
        changed_.notify_all();
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        changed_.wait_until(lock, bound,
                            [this] { return release_ || commitAt_ || endWhenWaitedOn_; });
        if (commitAt_) changed_.wait_until(lock, *commitAt_, [this] { return release_; });
        if (endWhenWaitedOn_ && !release_ && held) {
          lock.unlock();
          bool waiting = watch.Open(location, user, password, &error);
          while (waiting && !OtherStatementWaits(watch) &&
                 std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          waiting = waiting && std::chrono::steady_clock::now() < bound;
          lock.lock();
          waitedOn_ = waiting;
        }
        commit = commitAt_.has_value() || (endWhenWaitedOn_ && *endWhenWaitedOn_);
        if (state_ == kHolding) state_ = kEnded;
      }
      if (!commit || !db.Commit()) db.Rollback();
      db.Close();
      watch.Close();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = kStarting;
  bool release_ = false;
  bool waitedOn_ = false;
  std::optional<std::chrono::steady_clock::time_point> commitAt_;
  std::optional<bool> endWhenWaitedOn_;
  std::string error_;
  std::thread thread_;
};
