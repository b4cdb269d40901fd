// The grid's reload after the settings window changed the sort order or the selection
// (compose the statement over the catalog, prepare, bind, run, fetch the first screen of
// rows into the grid's model) against the same statement with the same values run bare
// through Qt Sql and the same rows fetched. Median of 10 of each, in one run.
#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "forms/GridModel.h"
#include "forms/MainDatabase.h"
#include "forms/RecordGrid.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"

namespace {

// These credentials are used to create the database file and to open every connection to it in
// this file.
const char* kUser = "SYSDBA";
const char* kPassword = "tulipgate";

void WriteTables(const std::string& file) {
  // The Tables section describes one kind, PROT, and FieldsCount must match the six Field sections
  // that the loop below appends.
  CfgLines lines = {"[Tables]", "\"TablesCount\"=\"1\"", "", "[Tables\\Table1]",
                    "\"TableName\"=\"PROT\"", "\"TableTitle\"=\"Protocols\"", "\"KodType\"=\"259\"",
                    "\"TypeVisible\"=\"1\"", "\"FieldsCount\"=\"6\"", ""};
  // Each pair is a field name and its TypeField value; the packed values combine 2 with a number
  // shifted up four bits, so 2 | (40 << 4) writes 642.
  const std::pair<const char*, int> fields[] = {{"NUMBER", 1},    {"RECORD", 1},
                                                {"DATEFORM", 3},  {"OBJECT", 2 | (40 << 4)},
                                                {"NAMEOPERA", 2 | (30 << 4)}, {"DATA", 11}};
  for (int k = 0; k < 6; ++k) {
    lines.push_back("[Tables\\Table1\\Field" + std::to_string(k + 1) + "]");
    lines.push_back(std::string("\"FieldName\"=\"") + fields[k].first + "\"");
    lines.push_back(std::string("\"Title\"=\"") + fields[k].first + "\"");
    lines.push_back("\"TypeField\"=\"" + std::to_string(fields[k].second) + "\"");
    lines.push_back("\"Visible\"=\"1\"");
    lines.push_back("\"Checked\"=\"1\"");
    lines.push_back("\"Index\"=\"" + std::to_string(k) + "\"");
    lines.push_back("");
  }
  CfgWriteLines(file, lines);
}

// Inserts PROT rows numbered 1 to rows and commits after every 20000 inserts, so 100000 rows take
// five transactions; it returns false at once if the connection fails to open or an insert fails.
bool Fill(const std::string& db, int rows) {
  records::DatabaseConnection connection;
  std::string error;
  if (!connection.Open(db, kUser, kPassword, &error)) return false;
  const QByteArray record(2048, 'r');
  for (int first = 1; first <= rows; first += 20000) {
    connection.Begin();
    QSqlQuery q(connection.Db());
    q.prepare("INSERT INTO PROT (NUMBER, RECORD, DATEFORM, OBJECT, NAMEOPERA, DATA) "
              "VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = first; i <= rows && i < first + 20000; ++i) {
      q.bindValue(0, i);
      // RECORD, DATEFORM, OBJECT and NAMEOPERA repeat with different periods (1500 days, 331
      // objects, 17 operators), so each sort and selection meets many equal or matching rows.
      q.bindValue(1, (i * 7919) % 100000);
      q.bindValue(2, QDate(2020, 1, 1).addDays(i % 1500));
      q.bindValue(3, QString("Object %1").arg(i % 331));
      q.bindValue(4, QString("Operator %1").arg(i % 17));
      q.bindValue(5, record);
      if (!q.exec()) {
        std::fprintf(stderr, "insert: %s\n", q.lastError().text().toUtf8().constData());
        return false;
      }
    }
    q.finish();
    connection.Commit();
  }
  connection.Close();
  return true;
}

// Returns the element at index size / 2 of the sorted copy, which for the ten timings here is the
// sixth smallest; the vector must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double Millis(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  QCoreApplication app(argc, argv);
  namespace fs = std::filesystem;
  // Naming the folder after the process id keeps concurrent runs from sharing files, and the
  // folder is removed at the end.
  const std::string folder = fs::temp_directory_path() / ("bench_settings_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string tables = folder + "/Tables.cfg", db = folder + "/Ruvelo.gdb";
  WriteTables(tables);
  std::string error;
  if (!records::CreateDatabaseFile(db, kUser, kPassword, &error) ||
      !records::UpgradeDatabaseSchema(tables, db, kUser, kPassword) || !Fill(db, rows)) {
    std::fprintf(stderr, "cannot make the database: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  {
    // This scope closes the database and destroys the grid and model before remove_all deletes
    // their folder.
    forms::MainDatabase database(db);
    database.Open();
    forms::RecordModel model;
    forms::GridModel grid(database, model);
    // The kind list must be loaded from the same Tables.cfg before LoadKind selects kind 0, which
    // is PROT.
    LoadTablesConfig(tables, grid.State.typesList, database.Catalog());
    grid.LoadKind(0, tables, false);
    TFieldList& fields = grid.State.FieldList;
    // Ten changes, alternating between two sort orders and two selections.
    auto change = [&](int i) {
      // The fourth member of the DATEFORM entry flips with i's parity, and i % 4 < 2 picks the
      // selection: i = 0 and 1 select the date range, i = 2 and 3 the operator, so the ten changes
      // cycle through four combinations.
      grid.State.SortList = {{"DATEFORM", "DATEFORM", 2, i % 2 == 0},
                             {"RECORD", "RECORD", 1, true}};
      for (auto& f : fields) f.ViborType = 0;
      if (i % 4 < 2) {
        fields[2].ViborType = 2;
        fields[2].ViborFrom = "01.03.2021";
        fields[2].ViborTo = "30.06.2022";
      } else {
        fields[4].ViborType = 1;
        fields[4].ViborValue = "Operator 5";
      }
    };
    std::vector<double> reload, bare;
    for (int i = 0; i < 10; ++i) {
      change(i);
      reload.push_back(Millis([&] { grid.Reload(); }));
      // The statement, its bound values and the row count are read from the grid after its reload,
      // so the bare run repeats exactly that work.
      const std::string sql = grid.Sql();
      const std::vector<std::string> values = grid.Values();
      const int fetched = model.rowCount();
      model.clear();
      bare.push_back(Millis([&] {
        QSqlQuery q(database.Connection().Db());
        q.setForwardOnly(false);
        q.prepare(QString::fromStdString(sql));
        for (const auto& v : values) q.addBindValue(QString::fromStdString(v));
        if (!q.exec()) std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
        // The loop reads at most as many rows as the grid fetched and stops early if the query
        // returns fewer.
        for (int r = 0; r < fetched && q.next(); ++r) {
        }
      }));
    }
    const double r = Median(reload), b = Median(bare);
    std::printf("grid re-query after a sort or selection change, %d rows: median %.1f ms\n", rows, r);
    std::printf("bare SELECT through Qt Sql, same statement and rows fetched: median %.1f ms\n", b);
    std::printf("ratio %.2f (target at most 1.5)\n", r / b);
    // Exit status 3 means the ratio is above 1.5; for example, 45 ms against 30 ms gives exactly
    // 1.5 and still passes.
    status = r / b <= 1.5 ? 0 : 3;
    database.Close();
  }
  fs::remove_all(folder);
  return status;
}
