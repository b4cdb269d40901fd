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
#include "testsupport/StoppedWorkstation.h"

namespace formstest {

// The other workstation stopped in the middle of its save (testsupport).
using ::StoppedWorkstation;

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
