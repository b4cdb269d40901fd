// Refill of "GLOBAL_TABLE" through the global search window (Update with three kinds
// ticked) against a DELETE and one INSERT ... SELECT per kind on the same database, each on
// a new connection as the window's Update has it. Update
// also runs the grid's sorted query; it is timed on its own and shown apart from the refill.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdio>
#include <string>

#include "config/CfgFile.h"
#include "forms/FormViborGlobal.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"

namespace {

const char* kTables[] = {"KIND_A", "KIND_B", "KIND_C"};

void WriteTables(const std::string& file) {
  CfgLines lines = {"[Tables]", "\"TablesCount\"=\"3\"", ""};
  const char* fields[][2] = {{"NUMBER", "1"}, {"OBJECT", "642"}, {"THICK", "1"}, {"DATA", "11"}};
  for (int t = 0; t < 3; ++t) {
    const std::string path = "[Tables\\Table" + std::to_string(t + 1);
    for (std::string line : {path + "]", std::string("\"TableName\"=\"") + kTables[t] + "\"",
                             "\"TableTitle\"=\"Kind " + std::to_string(t + 1) + "\"",
                             std::string("\"FieldsCount\"=\"4\""), std::string()})
      lines.push_back(line);
    for (int f = 0; f < 4; ++f)
      for (std::string line : {path + "\\Field" + std::to_string(f + 1) + "]",
                               std::string("\"FieldName\"=\"") + fields[f][0] + "\"",
                               std::string("\"Title\"=\"") + fields[f][0] + "\"",
                               std::string("\"TypeField\"=\"") + fields[f][1] + "\"",
                               std::string("\"Visible\"=\"1\""), std::string("\"Checked\"=\"1\""),
                               std::string()})
        lines.push_back(line);
  }
  CfgWriteLines(file, lines);
}

bool Exec(QSqlQuery& q, const QString& sql) {
  if (q.exec(sql)) return true;
  std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  platform::SetProgramFolderOverride(folder);
  const std::string tables = platform::ProgramFile("Tables.cfg");
  const std::string db = platform::ProgramFile("Ruvelo.gdb");
  WriteTables(tables);
  if (!records::CreateDatabaseFile(db, "SYSDBA", "tulipgate") ||
      !records::UpgradeDatabaseSchema(tables, db, "SYSDBA", "tulipgate"))
    return 1;
  {
    records::DatabaseConnection c;
    if (!c.Open(db, "SYSDBA", "tulipgate")) return 1;
    c.Begin();
    for (const char* table : kTables) {
      QSqlQuery q(c.Db());
      q.prepare(QString("INSERT INTO %1 (NUMBER, OBJECT, THICK) VALUES (?, ?, ?)").arg(table));
      for (int n = 1; n <= rows; ++n) {
        q.addBindValue(n);
        q.addBindValue(QString("object %1").arg(n));
        q.addBindValue(n % 97);
        if (!q.exec()) return 1;
      }
    }
    c.Commit();
  }

  forms::TFormViborGlobal window(db, nullptr, nullptr, {});
  window.FormShow();
  double windowMs = 0, directMs = 0, updateTotalMs = 0, gridTotalMs = 0;
  const int runs = 3;
  for (int run = 0; run < runs; ++run) {
    // The window: the boxes differ from the chosen kinds, so Update refills.
    for (std::size_t i = 0; i < window.TypeCheckBoxes.size(); ++i)
      window.TypeCheckBoxes[i]->setChecked(i == 0);
    window.NUpdateClick();
    for (QCheckBox* box : window.TypeCheckBoxes) box->setChecked(true);
    QElapsedTimer timer;
    timer.start();
    window.NUpdateClick();
    const double updateMs = timer.nsecsElapsed() / 1e6;
    // The same sorted grid query again: what Update spends showing the table, not filling it.
    timer.start();
    window.RequeryGlobalTable();
    const double gridMs = timer.nsecsElapsed() / 1e6;
    updateTotalMs += updateMs;
    gridTotalMs += gridMs;
    windowMs += updateMs - gridMs;

    // Directly: on a connection of its own, as the window's refill has (the union table's
    // rows are each connection's), empty the table and copy each kind with one statement,
    // one transaction.
    timer.start();
    records::DatabaseConnection c;
    if (!c.Open(db, "SYSDBA", "tulipgate")) return 1;
    c.Begin();
    QSqlQuery q(c.Db());
    if (!Exec(q, "DELETE FROM GLOBAL_TABLE")) return 1;
    for (int t = 0; t < 3; ++t)
      if (!Exec(q, QString("INSERT INTO GLOBAL_TABLE (NUMBER, OBJECT, THICK, RECORD_TYPE) "
                           "SELECT NUMBER, OBJECT, THICK, 'Kind %1' FROM %2")
                       .arg(t + 1)
                       .arg(kTables[t])))
        return 1;
    c.Commit();
    directMs += timer.nsecsElapsed() / 1e6;
    q.finish();
    c.Close();
  }
  window.FormClose();
  std::printf("global refill of 3 x %d rows: Update %.0f ms = refill %.0f ms + sorted grid query "
              "%.0f ms; direct DELETE and INSERT ... SELECT %.0f ms; refill ratio %.2f (target at "
              "most 1.3)\n",
              rows, updateTotalMs / runs, windowMs / runs, gridTotalMs / runs, directMs / runs,
              windowMs / directMs);
  return 0;
}
