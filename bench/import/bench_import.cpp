// Imports 1,000 record files from disk into an empty database through the main program's
// import path (file, command buffer, the built Trelvo.so and the decoder plug-in, the
// answer, the duplicate probe, the next number and the insert), then inserts the same rows
// into a table of the same shape with one prepared INSERT, each row committed on its own
// as the import commits each record. Prints both rates and their ratio. Two cases: NR58
// thickness reports through Morvask.so, and Ruvelo A-scan protocols through Halvine.so
// (into the shipped table, where the plain rows go in again under numbers of their own).
// Then each case imports the same files into its table filled with 100,000 rows, and into
// one of 300,000 rows where 300 share each file's record number, time and date, and prints the
// per-record cost of the full tables and of the empty one. Last, the program's own import
// of 1,000 files against the import path (bench_program_import.cpp); "bench_import
// program" runs that case alone.
//
//   bench_import --server   two workstations on one database of a private Firebird server
//                            (a process each, 1,000 distinct NR58 records each): both at
//                            once against the same two one after the other; prints both,
//                            their ratio and whether every record was stored exactly once;
//                            then one workstation alone with and without the table of
//                            record claims, and the claim's share of a record: of its
//                            time, and the pages the server writes for it.
//   bench_import --server claims   the workstation alone only
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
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
#include "testsupport/FirebirdServer.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/TrelvoFolder.h"

extern char** environ;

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
  // of one department's records do. In the colliding table every row also has the time and
  // the date of the files' records (an instrument whose clock was never set), the same
  // operator and object, and another version of the device: each file meets rows/1,000
  // stored rows of its whole probe index key, none of them its duplicate, and the probe
  // compares the device's version with its texts of every language on each of them. The
  // rows of the run before go first, so that the files are new again.
  std::string copied;           // the columns copied from a stored row
  std::string collidingCopied;  // the same with the other version
  for (std::size_t from = 0, to = 0; from < columns.size(); from = to + 2) {
    to = columns.find(", ", from);
    if (to == std::string::npos) to = columns.size();
    const std::string column = columns.substr(from, to - from);
    if (column != "NUMBER" && column != "RECORD" && column != "DATEFORM" &&
        column != "TIMEFORM" && column != "NAMEOPERA" && column != "DATA" && column != "EDIT") {
      copied += ", " + column;
      const bool version = records::SameColumnName(column, "VERSDEVICE");
      collidingCopied += ", " + (version ? std::string("'Kept'") : column);
    }
  }
  if (copied == collidingCopied) {
    std::fprintf(stderr, "the table has no column VERSDEVICE to tell colliding rows apart\n");
    return 1;
  }
  auto count = [&](const std::string& where) {
    // Reading every row also collects the deleted ones now, not during the import: the
    // condition is an expression, so that no index leads past them.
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
    const std::string date = colliding ? "DATEFORM" : "DATEADD(:I / 1000 DAY TO DATE '1990-01-01')";
    const std::string& values = colliding ? collidingCopied : copied;
    start = std::chrono::steady_clock::now();
    // The columns of the newest row, an imported one, are copied into every row.
    if (!Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE F INTEGER; BEGIN "
                  "SELECT MAX(NUMBER) FROM " + c.table + " INTO :F; WHILE (I < " +
                      std::to_string(fullRows) + ") DO BEGIN INSERT INTO " + c.table +
                      " (NUMBER, RECORD, DATEFORM, TIMEFORM, NAMEOPERA" + copied + ") SELECT " +
                      std::to_string(base) + " + :I, MOD(:I, 1000), " + date + ", " + time +
                      ", NAMEOPERA" + values + " FROM " + c.table +
                      " WHERE NUMBER = :F; I = I + 1; END END") ||
        !Exec(db, "DELETE FROM " + c.table + " WHERE NUMBER < " + std::to_string(base)))
      return -1.0;
    if (count("NUMBER+0 >= " + std::to_string(base)) != fullRows) return -1.0;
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
  std::printf("per record, %d colliding rows (%d per record number, time and date): %.3f ms\n",
              kCollidingRows, kCollidingRows / 1000, collidingSeconds * 1000 / kFiles);
  std::printf("ratio (colliding full / empty): %.2f (target 1.30 or less)\n",
              collidingSeconds / importSeconds);
  return 0;
}


// ---------------------------------------------------------------- server mode

constexpr int kServerFiles = 1000;  // on each workstation

// One workstation: imports the files of its program folder's "files" into the database on
// the server, as the import window's file page does, and writes the seconds the import
// took into "seconds" of the folder; 0 when every record was stored.
int RunWorkstation(const std::string& folder, const std::string& location,
                   const std::string& password) {
  platform::SetProgramFolderOverride(folder);
  link_test::TrelvoModule trelvo(folder + "Trelvo.so");
  records::DatabaseConnection db;
  std::string error;
  if (!db.Open(location, "SYSDBA", password, &error)) {
    std::fprintf(stderr, "workstation: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> list;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "files"))
    list.push_back(entry.path().string());
  std::sort(list.begin(), list.end());
  records::FirebirdCatalog catalog(db);
  imports::ImportSessionState state;
  records::ViewerLinkHooks hooks;
  link_test::LinkParts parts(state.Answers, db, catalog, trelvo.Entry(), hooks);
  LoadTablesConfig(folder + "Tables.cfg", parts.grid.typesList, catalog);
  imports::ImportSession session(parts.commands, db, state, hooks);
  session.BatchPause = std::chrono::milliseconds(0);
  const auto start = std::chrono::steady_clock::now();
  session.ImportFileList(list);
  platform::WriteFileAtomic(folder + "seconds", std::to_string(Seconds(start)));
  for (const auto& problem : session.LastProblems())
    std::fprintf(stderr, "workstation: %s - %s\n", problem.path.c_str(), problem.reason.c_str());
  return session.LastProblems().empty() && list.empty() ? 0 : 1;
}

pid_t StartWorkstation(const std::string& folder, const FirebirdServer& server) {
  std::string self = "/proc/self/exe", mode = "--workstation", location = server.Location("shared.gdb"),
              password = server.Password(), where = folder;
  char* argv[] = {self.data(), mode.data(), where.data(), location.data(), password.data(),
                  nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return child;
}

bool Finished(pid_t child) {
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The pages the server has written to the database's file since it opened it (the claims'
// cost that the load of the machine does not blur: every page written is waited for).
long long PageWrites(records::DatabaseConnection& db) {
  QSqlQuery q(db.Db());
  if (!q.exec("SELECT MON$PAGE_WRITES FROM MON$IO_STATS WHERE MON$STAT_GROUP = 0") || !q.next())
    return 0;
  return q.value(0).toLongLong();
}

int RunServerMode(bool claimsOnly) {
  std::printf("Two workstations on one database of a Firebird server, %d NR58 records each\n",
              kServerFiles);
  FirebirdServer server;
  if (!server.Ok()) {
    std::fprintf(stderr, "%s\n", server.Error().c_str());
    return 1;
  }
  std::string error;
  records::DatabaseConnection db;
  if (!server.CreateDatabase("shared.gdb", "", &error) ||
      !db.Open(server.Location("shared.gdb"), server.User(), server.Password(), &error) ||
      !Exec(db, link_test::kReportTable) || !records::EnsureRecordIndexes(db, "REPTH", &error)) {
    std::fprintf(stderr, "database: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<link_test::TrelvoFolder> folders[2];
  std::set<std::string> records, firstRecords;  // of both workstations, of the first
  for (int w = 0; w < 2; ++w) {
    folders[w] = std::make_unique<link_test::TrelvoFolder>(std::string(KL_BENCH_DIST_DIR) + "/");
    std::filesystem::create_directory(folders[w]->File("files"));
    for (int i = 0; i < kServerFiles; ++i) {
      const std::string record = NR58File(w * kServerFiles + i);
      records.insert(record);
      if (w == 0) firstRecords.insert(record);
      platform::WriteFileAtomic(folders[w]->File("files/" + std::to_string(100000 + i)), record);
    }
  }
  // Every record once, then an empty table for the next round.
  auto check = [&](const char* round, const std::set<std::string>& expected) {
    std::vector<std::string> stored;
    {
      QSqlQuery q(db.Db());
      q.setForwardOnly(true);
      if (q.exec("SELECT DATA FROM REPTH"))
        while (q.next()) stored.push_back(q.value(0).toByteArray().toStdString());
    }
    const std::set<std::string> distinct(stored.begin(), stored.end());
    const bool ok = stored.size() == expected.size() && distinct == expected;
    std::printf("%s: %zu rows, %zu distinct, %s\n", round, stored.size(), distinct.size(),
                ok ? "nothing lost or doubled" : "RECORDS LOST OR DOUBLED");
    return Exec(db, "DELETE FROM REPTH") && ok;
  };

  // The two ways alternate (one after the other, at once, at once, one after the other), so
  // that neither always meets the fresh table or the one just emptied of the other's rows.
  bool ok = true;
  auto oneAfterOtherRound = [&]() {
    const auto start = std::chrono::steady_clock::now();
    bool ran = true;
    for (int w = 0; w < 2; ++w) ran &= Finished(StartWorkstation(folders[w]->Path(), server));
    const double seconds = Seconds(start);
    ok = ran && check("one after the other", records) && ok;
    return seconds;
  };
  auto atOnceRound = [&]() {
    const auto start = std::chrono::steady_clock::now();
    const pid_t both[2] = {StartWorkstation(folders[0]->Path(), server),
                           StartWorkstation(folders[1]->Path(), server)};
    bool ran = Finished(both[0]);
    ran &= Finished(both[1]);
    const double seconds = Seconds(start);
    ok = ran && check("both at once", records) && ok;
    return seconds;
  };
  if (!claimsOnly) {
    double oneAfterOther = oneAfterOtherRound();
    double atOnce = atOnceRound();
    atOnce += atOnceRound();
    oneAfterOther += oneAfterOtherRound();

    const int total = 2 * 2 * kServerFiles;
    std::printf("one after the other: %d records in %.3f s, %.1f records/s (2 rounds)\n", total,
                oneAfterOther, total / oneAfterOther);
    std::printf("both at once:        %d records in %.3f s, %.1f records/s (2 rounds)\n", total,
                atOnce, total / atOnce);
    std::printf("ratio (at once / one after the other): %.2f (target 0.80 or more)\n",
                oneAfterOther / atOnce);
  }

  // What the claim of a record costs one workstation alone: its import (the workstation's
  // own time, without its start) without the claims table, where records are saved without
  // claims, and with it: new, where each claim makes its slot, and used, where every slot
  // was made before and each claim changes one, as in a database that has been working;
  // alternating, twice each.
  enum Claims { kNoClaims, kNewSlots, kUsedSlots };
  double seconds[3] = {};
  long long pages[3] = {};
  auto loneRound = [&](Claims claims) {
    std::string why;
    const bool there =
        records::FindCatalogName(records::ListUserTables(db), records::kRecordClaimsTable)
            .has_value();
    const std::string table = records::kRecordClaimsTable;
    bool ready = !there || Exec(db, "DROP TABLE " + table);
    if (ready && claims != kNoClaims) ready = records::EnsureRecordIndexes(db, "REPTH", &why);
    if (ready && claims == kUsedSlots)
      ready = Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                           std::to_string(records::kRecordClaimSlots) + ") DO BEGIN INSERT INTO " +
                           table + " (SLOT) VALUES (:I); I = I + 1; END END");
    if (!ready) {
      std::fprintf(stderr, "claims table: %s\n", why.c_str());
      ok = false;
      return;
    }
    const long long pagesBefore = PageWrites(db);
    const bool ran = Finished(StartWorkstation(folders[0]->Path(), server));
    pages[claims] += PageWrites(db) - pagesBefore;
    std::string text;
    platform::ReadFileBytes(folders[0]->File("seconds"), text);
    static const char* const kTitles[] = {"alone, without claims", "alone, new claim slots",
                                          "alone, used claim slots"};
    ok = ran && check(kTitles[claims], firstRecords) && ok;
    seconds[claims] += std::atof(text.c_str());
  };
  for (Claims claims : {kNewSlots, kUsedSlots, kNoClaims, kNoClaims, kUsedSlots, kNewSlots})
    loneRound(claims);
  double ms[3], written[3];
  for (int i = 0; i < 3; ++i) {
    ms[i] = seconds[i] / (2 * kServerFiles) * 1000;
    written[i] = static_cast<double>(pages[i]) / (2 * kServerFiles);
  }
  std::printf("alone, without claims:   %.3f ms, %.2f pages written a record\n", ms[kNoClaims],
              written[kNoClaims]);
  for (Claims claims : {kNewSlots, kUsedSlots}) {
    std::printf("alone, %s claim slots: %.3f ms, %.2f pages written a record\n",
                claims == kNewSlots ? "new " : "used", ms[claims], written[claims]);
    std::printf("  the claim's share of a record (%s slots): %.1f %% of its time, %.1f %% of its "
                "pages written (target 5 %% or less)\n",
                claims == kNewSlots ? "new" : "used",
                100 * (ms[claims] - ms[kNoClaims]) / ms[claims],
                100 * (written[claims] - written[kNoClaims]) / written[claims]);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetLanguageDictionary({});
  if (argc == 5 && std::strcmp(argv[1], "--workstation") == 0)
    return RunWorkstation(argv[2], argv[3], argv[4]);
  if ((argc == 2 || (argc == 3 && std::strcmp(argv[2], "claims") == 0)) &&
      std::strcmp(argv[1], "--server") == 0)
    return RunServerMode(argc == 3);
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
