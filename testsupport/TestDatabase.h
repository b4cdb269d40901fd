/*
 * Creates a database file in a temporary folder, opens it and offers helpers that run fixed
 * statements and read results back as text for comparison. Member order matters: dir is built
 * first so path can name a file in it, and db is destroyed before dir removes the folder.
 */
#pragma once
// A fresh Firebird database in a temporary folder, opened by the embedded engine.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDate>
#include <QVariant>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"
#include "records/Database.h"

struct TestDatabase {
  TempDir dir;
  std::string path;
  records::DatabaseConnection db;

  explicit TestDatabase(const std::string& name = "test.gdb") : path(dir.File(name)) {
    std::string error;
    // EXPECT_TRUE only records a failure, so construction goes on after a failed create or open.
    EXPECT_TRUE(records::CreateDatabaseFile(path, "SYSDBA", "masterkey", &error)) << error;
    EXPECT_TRUE(db.Open(path, "SYSDBA", "masterkey", &error)) << error;
  }

  // Runs a statement of fixed text (DDL and test data without values to bind).
  void Exec(const std::string& sql) {
    QSqlQuery q(db.Db());
    // On failure ASSERT_TRUE returns from Exec only, not from the calling test.
    ASSERT_TRUE(q.exec(QString::fromStdString(sql)))
        << sql << ": " << q.lastError().text().toStdString();
  }

  // The rows of a select, each value as text (NULL as "<null>", trailing blanks cut).
  std::vector<std::vector<std::string>> Rows(const std::string& sql,
                                             const std::vector<QVariant>& params = {}) {
    std::vector<std::vector<std::string>> rows;
    QSqlQuery q(db.Db());
    q.prepare(QString::fromStdString(sql));
    // Values bind in order to the statement's positional placeholders.
    for (const auto& p : params) q.addBindValue(p);
    if (!q.exec()) {
      ADD_FAILURE() << sql << ": " << q.lastError().text().toStdString();
      return rows;
    }
    while (q.next()) {
      std::vector<std::string> row;
      for (int i = 0; i < q.record().count(); ++i) {
        const QVariant v = q.value(i);
        std::string text;
        if (v.isNull()) {
          text = "<null>";
        } else if (v.typeId() == QMetaType::QByteArray) {
          const QByteArray b = v.toByteArray();
          text.assign(b.constData(), static_cast<std::size_t>(b.size()));
        } else if (v.typeId() == QMetaType::QDate) {
          text = v.toDate().toString("yyyy-MM-dd").toStdString();
        } else {
          text = v.toString().toStdString();
          while (!text.empty() && text.back() == ' ') text.pop_back();
        }
        row.push_back(text);
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::string Scalar(const std::string& sql, const std::vector<QVariant>& params = {}) {
    auto rows = Rows(sql, params);
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
  }
};
