#pragma once
// One change of the database in a transaction of its own, on the attachment of a
// connection, that waits only a few seconds for a row another transaction holds: a save
// that meets another workstation's save of the same row gives up after that time instead of
// waiting for ever, and is reported as not stored. The transaction reads what others
// committed before the change (read committed).
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace records {

class DatabaseConnection;

// How long a single save waits for a row another workstation holds.
inline constexpr int kSaveLockWaitSeconds = 5;
// A save's wait for another workstation goes in slices this long, between which the
// operator is told what it waits for and the windows are painted.
inline constexpr int kLockSliceSeconds = 1;

// What the operator reads while a save waits for another workstation, and when it gave up;
// and when that workstation changed the record and committed it while the save waited, so
// that the save would have written over its change.
std::string WaitingForWorkstationText();
std::string RecordHeldElsewhereText();
std::string RecordChangedElsewhereText();
// A record deleted since it was read.
std::string RecordDeletedText();
// The record was changed after it was read for the operator (by whatever wrote it, at
// whatever time): a write of what was read is not stored over that change.
std::string RecordChangedSinceReadText();
// The record the operator saw was deleted, and another record stored since under its
// number: a write of the record leaves that one as it is.
std::string RecordNumberReusedText();

// The one wait of a write of a record for another workstation: kSaveLockWaitSeconds at most
// from its start, in slices of kLockSliceSeconds (the engine's wait of one statement), and
// between two slices the operator is told what the write waits for (tell), where the windows
// may be painted.
class WorkstationWait {
 public:
  explicit WorkstationWait(std::function<void(const std::string&)> tell = {});
  // Another slice, once one has ended still waiting: false when the wait is over (the
  // record is held elsewhere beyond it); else the operator is told and true.
  bool NextSlice();

 private:
  std::chrono::steady_clock::time_point end_;
  std::function<void(const std::string&)> tell_;
};

// A transaction of its own on the attachment of a connection, for changes of objects that
// another attachment may hold (a table or a row another workstation has open): it waits at
// most lockSeconds for them, at its statements and at its commit, where the engine takes the
// objects its changes need. It begins with its first statement; what is not committed
// when it goes is undone. readCommitted: each statement sees what others committed before it
// (else the transaction sees what was committed when it began). Once it has ended, the next
// statement begins the next one; the statements with values are prepared once and kept for
// the transactions that follow on the same attachment.
class WaitingTransaction {
 public:
  WaitingTransaction(DatabaseConnection& db, int lockSeconds, bool readCommitted = false);
  ~WaitingTransaction();
  WaitingTransaction(const WaitingTransaction&) = delete;
  WaitingTransaction& operator=(const WaitingTransaction&) = delete;

  // Runs one statement of fixed text; false with *error the database's text.
  bool Execute(const std::string& sql, std::string* error);
  // Runs one change statement (the values bound in order to its "?" markers: an int, a text
  // as QString, bytes as QByteArray for a blob, a null QVariant for NULL); the number of rows
  // it changed, -1 with *error the database's text when it failed (a lock held longer than
  // the wait, an update conflict, a lost connection).
  int Change(const std::string& sql, const std::vector<QVariant>& values, std::string* error);
  // The same without counting the rows it changed (one exchange with a server less).
  bool Apply(const std::string& sql, const std::vector<QVariant>& values, std::string* error);
  // Runs a select of one row of one number; number is empty for NULL. False with *error the
  // database's text when it failed.
  bool SelectNumber(const std::string& sql, const std::vector<QVariant>& values,
                    std::optional<long long>& number, std::string* error);
  // The same for one row of as many numbers as numbers holds (a select of several, or a
  // change that returns them); each empty for NULL.
  bool SelectNumbers(const std::string& sql, const std::vector<QVariant>& values,
                     std::vector<std::optional<long long>>& numbers, std::string* error);
  bool Started() const;
  bool Commit(std::string* error);
  void Rollback();
  // The last failure was an object or a row another attachment held beyond the wait.
  bool Held() const { return held_; }
  // The last failure was a row or a key that another transaction changed and committed
  // since this one began (an update conflict, a key violation, a row it deleted): one begun
  // anew sees it.
  bool Conflict() const { return conflict_; }
  // The SQL code of the last failure (-803 a key another row has); 0 for none of the engine's.
  int SqlCode() const { return sqlCode_; }
  int LockSeconds() const { return lockSeconds_; }
  // The wait of the transactions begun from now on.
  void SetLockSeconds(int lockSeconds) { lockSeconds_ = lockSeconds; }

 private:
  enum class Answer { None, Rows, Number };
  bool Failed(std::string* error);
  bool Start(std::string* error);
  // 0, or the rows changed for Answer::Rows; -1 when it failed.
  int RunPrepared(const std::string& sql, const std::vector<QVariant>& values, Answer answer,
                  std::vector<std::optional<long long>>* numbers, std::string* error);

  struct Handles;  // the engine's, of its client library
  DatabaseConnection& db_;
  int lockSeconds_;
  const bool readCommitted_;
  std::unique_ptr<Handles> handles_;
  bool held_ = false;
  bool conflict_ = false;
  int sqlCode_ = 0;
};

}  // namespace records
