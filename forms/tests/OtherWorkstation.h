#pragma once
// Another workstation on the database of a private Firebird server, as the main window's
// tests of several workstations meet it: rows it stored, a change of its that it holds
// uncommitted, and what the window shows while a command waits for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "forms/FormMain.h"
#include "forms/RecordGrid.h"
#include "records/Database.h"
#include "records/LockWait.h"
#include "testsupport/FirebirdServer.h"

namespace formstest {

// Every claim slot of the database, held.
inline std::string AllClaimSlots() {
  return std::string("EXECUTE BLOCK AS DECLARE S INTEGER = 0; BEGIN WHILE (S < ") +
         std::to_string(records::kRecordClaimSlots) + ") DO BEGIN UPDATE OR INSERT INTO " +
         records::kRecordClaimsTable + " (SLOT) VALUES (:S) MATCHING (SLOT); S = S + 1; END END";
}

// A workstation that stopped answering in the middle of its saves, as one suspended or cut
// off from the network between its writes and its commit: a connection of its own, on a
// thread of its own, that holds what its statement wrote (every claim slot of the database,
// or a record's row) in an open transaction until Release (or, should the workstation under
// test never come back from its wait, until a bound of its own has passed, so that a test of
// such a fault ends), or, once CommitIn is called, commits it then, as a workstation that
// finishes its change.
class StoppedWorkstation {
 public:
  explicit StoppedWorkstation(const FirebirdServer& server,
                              std::string statement = AllClaimSlots())
      : thread_([this, location = server.Location("Ruvelo.gdb"), user = server.User(),
                 password = server.Password(), statement = std::move(statement)] {
          Hold(location, user, password, statement);
        }) {}
  ~StoppedWorkstation() { Release(); }

  // True once every slot is held; false, with why, when the hold failed or did not come.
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
  void Hold(const std::string& location, const std::string& user, const std::string& password,
            const std::string& statement) {
    std::string error;
    {
      records::DatabaseConnection db;
      bool held = db.Open(location, user, password, &error) && db.Begin();
      if (held) {
        QSqlQuery hold(db.Db());
        held = hold.exec(QString::fromStdString(statement));
        if (!held) error = records::ErrorText(hold.lastError());
      }
      {
        std::unique_lock lock(mutex_);
        state_ = held ? kHolding : kFailed;
        error_ = error;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(120),
                          [this] { return release_ || commitAt_; });
        if (commitAt_) changed_.wait_until(lock, *commitAt_, [this] { return release_; });
        if (state_ == kHolding) state_ = kEnded;
      }
      if (!commitAt_ || !db.Commit()) db.Rollback();
      db.Close();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = kStarting;
  bool release_ = false;
  std::optional<std::chrono::steady_clock::time_point> commitAt_;
  std::string error_;
  std::thread thread_;
};

// Rows of the NR58 table under these numbers, stored by another workstation.
inline void StoreNumbers(const FirebirdServer& server, const std::vector<int>& numbers) {
  records::DatabaseConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
      << error;
  QSqlQuery q(db.Db());
  for (int number : numbers)
    ASSERT_TRUE(q.exec(QString("INSERT INTO REPORT_NR58 (NUMBER) VALUES (%1)").arg(number)))
        << q.lastError().text().toStdString();
}

// A click on the grid's row of that record, as the operator clicks it.
inline void ClickRecord(forms::TFormMain& w, qint64 number, Qt::KeyboardModifiers modifiers) {
  forms::RecordGridView* grid = w.DBGrid;
  const QPoint p = grid->visualRect(grid->Model()->index(grid->Model()->FindNumber(number),
                                                         grid->Model()->ColumnOf("NUMBER")))
                       .center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, p, grid->viewport()->mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
    QApplication::sendEvent(grid->viewport(), &event);
  }
}


// How often the main window's status bar is painted while it shows a text.
struct StatusPaints : QObject {
  StatusPaints(forms::TFormMain& w, std::string text) : text_(std::move(text)) {
    for (QLabel* label : w.statusBar()->findChildren<QLabel*>()) label->installEventFilter(this);
  }
  int paints = 0;
  // Called as each such paint begins.
  std::function<void()> onPaint;
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* label = qobject_cast<QLabel*>(object);
    if (event->type() == QEvent::Paint && label && label->text().toStdString() == text_) {
      ++paints;
      if (onPaint) onPaint();
    }
    return false;
  }

 private:
  std::string text_;
};

inline const char kWaitingText[] =
    "Ожидание другой рабочей станции: она сохраняет запись с тем же ключом или номером";
inline const char kHeldText[] =
    "Запись удерживает другая рабочая станция: она не завершила её сохранение.";

}  // namespace formstest
