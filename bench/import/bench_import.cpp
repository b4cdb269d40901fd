// Imports 1,000 NR58 record files from disk into an empty database through the main
// program's import path (file, command buffer, the built Trelvo.so and Morvask.so, the
// answer, the duplicate probe, the next number and the insert), then inserts the same rows
// into a table of the same shape with one prepared INSERT, each row committed on its own
// as the import commits each record. Prints both rates and their ratio.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/Language.h"
#include "testsupport/NR58Fixture.h"
#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "import/ImportSession.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/TrelvoFolder.h"

namespace {

constexpr int kFiles = 1000;

bool Exec(records::DatabaseConnection& db, const std::string& sql) {
  QSqlQuery q(db.Db());
  if (q.exec(QString::fromStdString(sql))) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), q.lastError().text().toStdString().c_str());
  return false;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main() {
  SetLanguageDictionary({});
  link_test::TrelvoFolder folder(std::string(KL_BENCH_DIST_DIR) + "/");

  records::DatabaseConnection db;
  std::string error;
  const std::string path = folder.File("bench.gdb");
  if (!records::CreateDatabaseFile(path, "SYSDBA", "masterkey", &error) ||
      !db.Open(path, "SYSDBA", "masterkey", &error)) {
    std::fprintf(stderr, "database: %s\n", error.c_str());
    return 1;
  }
  std::string plainTable = link_test::kReportTable;
  plainTable.replace(plainTable.find("REPTH"), 5, "PLAIN");
  // Both tables as the schema code makes them: with the descending index on "NUMBER".
  if (!Exec(db, link_test::kReportTable) || !Exec(db, plainTable) ||
      !records::EnsureNumberIndex(db, "REPTH", &error) ||
      !records::EnsureNumberIndex(db, "PLAIN", &error)) {
    std::fprintf(stderr, "tables: %s\n", error.c_str());
    return 1;
  }

  // The record files: thickness reports with their own record numbers.
  std::filesystem::create_directory(folder.File("files"));
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    ReportSpec report;
    report.recordNumber = static_cast<std::uint32_t>(i);
    report.measurements.assign(static_cast<std::size_t>(1 + i % 99), MeasurementSpec{});
    paths.push_back(folder.File("files/1050" + std::to_string(1000 + i)));
    platform::WriteFileAtomic(paths.back(), NR58Record(report));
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
  link.ImportFileList(paths);
  const double importSeconds = Seconds(start);

  // The rows the import stored, inserted again with a plain prepared statement.
  const char columns[] =
      "NUMBER, RECORD, DATEFORM, TIMEFORM, TYPEDEVICE, NUMBERDEVICE, VERSDEVICE, NAMEOPERA, "
      "OBJECT, NUMBEROBJ, OPERNOTE, KODOPERA, DATA, EDIT";
  std::vector<std::vector<QVariant>> rows;
  {
    QSqlQuery select(db.Db());
    select.setForwardOnly(true);
    if (!select.exec(QString("SELECT %1 FROM REPTH ORDER BY NUMBER").arg(columns))) return 1;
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
    if (!insert.prepare(QString("INSERT INTO PLAIN (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                "?, ?, ?, ?)")
                            .arg(columns))) {
      std::fprintf(stderr, "%s\n", insert.lastError().text().toStdString().c_str());
      return 1;
    }
    for (const auto& row : rows) {
      for (int c = 0; c < static_cast<int>(row.size()); ++c) insert.bindValue(c, row[c]);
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
  return 0;
}
