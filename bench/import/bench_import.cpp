// Imports 1,000 record files from disk into an empty database through the main program's
// import path (file, command buffer, the built Trelvo.so and the decoder plug-in, the
// answer, the duplicate probe, the next number and the insert), then inserts the same rows
// into a table of the same shape with one prepared INSERT, each row committed on its own
// as the import commits each record. Prints both rates and their ratio. Two cases: NR58
// thickness reports through Morvask.so, and Ruvelo A-scan protocols through Halvine.so
// (into the shipped table, where the plain rows go in again under numbers of their own).
// Then each case imports the same files into its table filled with 100,000 rows, and into
// one of 300,000 rows where many share each file's record number and time, and prints the
// per-record cost of the full tables and of the empty one. Last, the program's own import
// of 1,000 files against the import path (bench_program_import.cpp); "bench_import
// program" runs that case alone.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/import/BenchImport.h"
#include "config/Language.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/RuveloFixture.h"
#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "import/ImportSession.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/TrelvoFolder.h"

namespace {

constexpr int kFullRows = 100000;
constexpr int kCollidingRows = 300000;

bool Exec(records::DatabaseConnection& db, const std::string& sql) {
  QSqlQuery q(db.Db());
  if (q.exec(QString::fromStdString(sql))) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), q.lastError().text().toStdString().c_str());
  return false;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One case: the program folder, the table the records land in and how the plain table is
// made, and the record files.
struct Case {
  const char* title;
  std::vector<std::string> plugins;  // built plug-ins besides Morvask.so
  bool shippedTables = false;        // the shipped kinds, and the database made from them
  std::string table;                 // where the import stores
  std::string plainTable;            // where the plain INSERT goes (may be the same)
  std::string columns;
  std::string (*record)(int i);
};

std::string RuveloFile(int i) {
  RuveloRecordSpec spec;
  spec.type = 259;
  spec.kind = 1;
  spec.number = static_cast<std::uint16_t>(i);
  spec.name = "Operator";
  return RuveloRecord(spec);
}

int RunCase(const Case& c) {
  std::printf("%s\n", c.title);
  link_test::TrelvoFolder folder(std::string(KL_BENCH_DIST_DIR) + "/", c.shippedTables, c.plugins);
  // Halvine also reads the shipped screen resources.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KL_BENCH_DIST_DIR) + "/RESOURCE")) {
    const std::string target = folder.File("RESOURCE/" + entry.path().filename().string());
    if (!std::filesystem::exists(target)) std::filesystem::copy_file(entry.path(), target);
  }

  records::DatabaseConnection db;
  std::string error;
  const std::string path = folder.File("bench.gdb");
  if (!records::CreateDatabaseFile(path, "SYSDBA", "masterkey", &error) ||
      !db.Open(path, "SYSDBA", "masterkey", &error)) {
    std::fprintf(stderr, "database: %s\n", error.c_str());
    return 1;
  }
  if (c.shippedTables) {
    if (!records::UpgradeDatabaseSchema(folder.File("Tables.cfg"), db)) {
      std::fprintf(stderr, "schema of the shipped kinds\n");
      return 1;
    }
  } else {
    std::string plainTable = link_test::kReportTable;
    plainTable.replace(plainTable.find("REPTH"), 5, c.plainTable);
    // Both tables as the schema code makes them: with the indexes of a record table.
    if (!Exec(db, link_test::kReportTable) || !Exec(db, plainTable) ||
        !records::EnsureRecordIndexes(db, c.table, &error) ||
        !records::EnsureRecordIndexes(db, c.plainTable, &error)) {
      std::fprintf(stderr, "tables: %s\n", error.c_str());
      return 1;
    }
  }

  // The record files, each with a record number of its own.
  std::filesystem::create_directory(folder.File("files"));
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(folder.File("files/1050" + std::to_string(1000 + i)));
    platform::WriteFileAtomic(paths.back(), c.record(i));
  }
  records::FirebirdCatalog catalog(db);
  imports::ImportSessionState state;
  std::size_t failures = 0;
  records::ViewerLinkHooks hooks;
  hooks.SetStatusText = [&](int, const std::string& text) {
    if (text.find("сбой") != std::string::npos) ++failures;
  };
  link_test::LinkParts parts(state.Answers, db, catalog, folder.Entry(), hooks);
  LoadTablesConfig(folder.File("Tables.cfg"), parts.grid.typesList, catalog);
  imports::ImportSession link(parts.commands, db, state, hooks);
  link.BatchPause = std::chrono::milliseconds(0);

  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> list = paths;  // the import consumes its list
  link.ImportFileList(list);
  const double importSeconds = Seconds(start);

  // The rows the import stored, inserted again with a plain prepared statement.
  const std::string columns = c.columns;
  std::vector<std::vector<QVariant>> rows;
  {
    QSqlQuery select(db.Db());
    select.setForwardOnly(true);
    if (!select.exec(QString::fromStdString("SELECT " + columns + " FROM " + c.table +
                                             " ORDER BY NUMBER")))
      return 1;
    while (select.next()) {
      std::vector<QVariant> row;
      for (int c = 0; c < select.record().count(); ++c) row.push_back(select.value(c));
      rows.push_back(std::move(row));
    }
  }
  if (rows.size() != static_cast<std::size_t>(kFiles) || failures != 0) {
    std::fprintf(stderr, "the import stored %zu of %d records (%zu failures)\n", rows.size(),
                 kFiles, failures);
    return 1;
  }
  start = std::chrono::steady_clock::now();
  {
    QSqlQuery insert(db.Db());
    std::string marks = "?";
    for (std::size_t n = 1; n < rows.front().size(); ++n) marks += ", ?";
    if (!insert.prepare(QString::fromStdString("INSERT INTO " + c.plainTable + " (" + columns +
                                               ") VALUES (" + marks + ")"))) {
      std::fprintf(stderr, "%s\n", insert.lastError().text().toStdString().c_str());
      return 1;
    }
    for (const auto& row : rows) {
      for (int k = 0; k < static_cast<int>(row.size()); ++k) insert.bindValue(k, row[k]);
      // The same table takes the rows again under numbers of their own.
      if (c.plainTable == c.table) insert.bindValue(0, row[0].toInt() + 1000000);
      if (!insert.exec()) {
        std::fprintf(stderr, "%s\n", insert.lastError().text().toStdString().c_str());
        return 1;
      }
    }
  }
  const double plainSeconds = Seconds(start);

  const double importRate = kFiles / importSeconds;
  const double plainRate = kFiles / plainSeconds;
  std::printf("(the batch's pause of 100 ms after each file is left out; every record and every\n"
              " plain row is committed on its own)\n");
  std::printf("import through the viewer link: %d files in %.3f s, %.1f records/s\n", kFiles,
              importSeconds, importRate);
  std::printf("plain prepared INSERT:          %d rows in %.3f s, %.1f rows/s\n", kFiles,
              plainSeconds, plainRate);
  std::printf("ratio (import / plain):         %.2f (target 0.50 or more)\n",
              importRate / plainRate);

  // The same files once more into a table that already holds many rows, made through
  // SQL: the instrument's record numbers repeat every 1,000 rows on other days, as years
  // of one department's records do. In the colliding table every row also has the time
  // of the files' records (an instrument whose clock was never set): each file meets
  // rows/1,000 stored rows of its record number and time, none of them its duplicate.
  // The rows of the run before go first, so that the files are new again.
  std::string copied;  // the columns copied from a stored row
  for (std::size_t from = 0, to = 0; from < columns.size(); from = to + 2) {
    to = columns.find(", ", from);
    if (to == std::string::npos) to = columns.size();
    const std::string column = columns.substr(from, to - from);
    if (column != "NUMBER" && column != "RECORD" && column != "DATEFORM" &&
        column != "TIMEFORM" && column != "DATA" && column != "EDIT")
      copied += ", " + column;
  }
  auto count = [&](const std::string& where) {
    // Reading every row also collects the deleted ones now, not during the import.
    QSqlQuery q(db.Db());
    return q.exec(QString::fromStdString("SELECT COUNT(*) FROM " + c.table + " WHERE " + where)) &&
                   q.next()
               ? q.value(0).toInt()
               : -1;
  };
  int base = 10000000;
  auto fullRun = [&](int fullRows, bool colliding) {
    base += 10000000;
    const std::string time = colliding ? "TIMEFORM" : "'0' || MOD(:I, 10) || ':00'";
    start = std::chrono::steady_clock::now();
    // The columns of the newest row, an imported one, are copied into every row.
    if (!Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE F INTEGER; BEGIN "
                  "SELECT MAX(NUMBER) FROM " + c.table + " INTO :F; WHILE (I < " +
                      std::to_string(fullRows) + ") DO BEGIN INSERT INTO " + c.table +
                      " (NUMBER, RECORD, DATEFORM, TIMEFORM" + copied + ") SELECT " +
                      std::to_string(base) + " + :I, MOD(:I, 1000), DATEADD(:I / 1000 DAY TO "
                      "DATE '1990-01-01'), " + time + copied + " FROM " + c.table +
                      " WHERE NUMBER = :F; I = I + 1; END END") ||
        !Exec(db, "DELETE FROM " + c.table + " WHERE NUMBER < " + std::to_string(base)))
      return -1.0;
    if (count("NUMBER >= " + std::to_string(base)) != fullRows) return -1.0;
    std::printf("table filled with %d rows%s through SQL in %.1f s\n", fullRows,
                colliding ? " (colliding)" : "", Seconds(start));
    start = std::chrono::steady_clock::now();
    list = paths;
    link.ImportFileList(list);
    const double seconds = Seconds(start);
    const int stored = count("NUMBER >= " + std::to_string(base + fullRows));
    if (failures != 0 || stored != kFiles) {
      std::fprintf(stderr, "the import stored %d of %d records in the full table (%zu failures)\n",
                   stored, kFiles, failures);
      return -1.0;
    }
    return seconds;
  };
  const double fullSeconds = fullRun(kFullRows, false);
  if (fullSeconds < 0) return 1;
  std::printf("per record, empty table:        %.3f ms\n", importSeconds * 1000 / kFiles);
  std::printf("per record, %d rows:        %.3f ms\n", kFullRows, fullSeconds * 1000 / kFiles);
  std::printf("ratio (full / empty):           %.2f (target 1.30 or less)\n",
              fullSeconds / importSeconds);
  const double collidingSeconds = fullRun(kCollidingRows, true);
  if (collidingSeconds < 0) return 1;
  std::printf("per record, %d colliding rows (%d per record number and time): %.3f ms\n",
              kCollidingRows, kCollidingRows / 1000, collidingSeconds * 1000 / kFiles);
  std::printf("ratio (colliding full / empty): %.2f (target 1.30 or less)\n",
              collidingSeconds / importSeconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetLanguageDictionary({});
  const Case cases[] = {
      {"NR58 thickness reports through Morvask.so", {}, false, "REPTH", "PLAIN",
       "NUMBER, RECORD, DATEFORM, TIMEFORM, TYPEDEVICE, NUMBERDEVICE, VERSDEVICE, NAMEOPERA, "
       "OBJECT, NUMBEROBJ, OPERNOTE, KODOPERA, DATA, EDIT",
       NR58File},
      {"Ruvelo A-scan protocols through Halvine.so", {"Halvine.so"}, true, "PROTOCOL_A",
       "PROTOCOL_A",
       "NUMBER, RECORD, DATEFORM, TIMEFORM, TypeDevice, NUMBERDEVICE, VersDevice, NAMEOPERA, "
       "AUTODEFECT, OBJECT, NUMBEROBJ, TYPEVAR, OPERNOTE, KODOPERA, DATA, EDIT",
       RuveloFile},
  };
  // "program" runs the program's own import alone.
  const bool programOnly = argc > 1 && std::string(argv[1]) == "program";
  int failed = 0;
  if (!programOnly)
    for (const Case& c : cases) failed |= RunCase(c);
#ifdef KL_BENCH_PROGRAM
  failed |= RunProgramCase();
#endif
  return failed;
}
