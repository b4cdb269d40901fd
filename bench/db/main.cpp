// Insert rate of the record statements (next number, then the row with its record bytes
// in one statement, every value bound as text) against a plain prepared INSERT of the
// same rows with native values, into two tables of the same record kind layout built by
// the schema code, each run in one transaction.
#include <QByteArray>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "config/TablesConfig.h"
#include "records/Database.h"
#include "records/GlobalTable.h"
#include "records/RecordSql.h"
#include "records/SchemaUpgrade.h"

namespace {

// One field of the table configuration: its name and the TypeField number, which is written to the
// file unchanged.
struct Column {
  const char* name;
  int typeField;
};

// The field layout of an A-scan protocol table of the shipped configuration.
const Column kColumns[] = {
    {"NUMBER", 0x41},       {"RECORD", 0x41},        {"DATEFORM", 0x3},
    {"TIMEFORM", 0x82},     {"TypeDevice", 0x142},   {"NUMBERDEVICE", 0x142},
    {"VersDevice", 0xA2},   {"NAMEOPERA", 0x1E2},    {"AUTODEFECT", 0x142},
    {"OBJECT", 0x142},      {"NUMBEROBJ", 0x142},    {"TYPEVAR", 0x142},
    {"OPERNOTE", 0xC82},    {"KODOPERA", 0x41},      {"DATA", 0xB},
    {"EDIT", 0xB},
};

// Both tables get the same kColumns layout, so the two insert paths write rows of the same shape,
// each into its own table.
void WriteTables(const std::string& file) {
  CfgLines lines;
  CfgAddSection(&lines, "Tables");
  CfgAddInt(&lines, "TablesCount", 2);
  const char* names[] = {"BENCH_SYSTEM", "BENCH_PLAIN"};
  for (int t = 0; t < 2; ++t) {
    const std::string path = "Tables\\Table" + std::to_string(t + 1);
    CfgAddSection(&lines, path);
    CfgAddString(&lines, "TableName", names[t]);
    // 259 + t gives the two tables distinct kind codes, 259 and 260.
    CfgAddInt(&lines, "KodType", 259 + t);
    CfgAddInt(&lines, "FieldsCount", static_cast<int>(std::size(kColumns)));
    for (std::size_t k = 0; k < std::size(kColumns); ++k) {
      CfgAddSection(&lines, path + "\\Field" + std::to_string(k + 1));
      CfgAddString(&lines, "FieldName", kColumns[k].name);
      CfgAddInt(&lines, "TypeField", kColumns[k].typeField);
    }
  }
  CfgWriteLines(file, lines);
}

// The header fields of record i as the viewer library hands them over.
std::vector<std::string> Values(int i) {
  // Sixteen strings in kColumns order. Index 0 is a placeholder that main replaces with the
  // allocated number; RECORD and OBJECT vary with i, and DATA's entry matches the 10,240-byte
  // record.
  return {"0",     std::to_string(i % 1000), "05.03.2024", "10:15", "UD2-70", "00042",
          "1.02",  "O'Brien",                "",           "Pipe " + std::to_string(i % 37),
          "17-4",  "3",                      "",           "",      "10240",  "0"};
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi returns 0 for text that is not a number, so such an argument exits with 2, the same as a
  // count of zero or below.
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (count <= 0) return 2;
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
  // literal.
  char tmpl[] = "/tmp/bench_db_XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::string folder = tmpl;
  // The destructor removes the temporary folder on every return from main, error exits included.
  // The error_code overload keeps remove_all from throwing inside the destructor.
  struct RemoveFolder {
    std::string path;
    ~RemoveFolder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } removeFolder{folder};
  const std::string tables = folder + "/Tables.cfg";
  const std::string path = folder + "/Ruvelo.gdb";
  WriteTables(tables);
  std::string error;
  records::DatabaseConnection db;
  // Creating, opening and upgrading run in that order, and the first failure stops the chain.
  if (!records::CreateDatabaseFile(path, "SYSDBA", "masterkey", &error) ||
      !db.Open(path, "SYSDBA", "masterkey", &error) ||
      !records::UpgradeDatabaseSchema(tables, db)) {
    std::fprintf(stderr, "cannot build the database: %s\n", error.c_str());
    return 1;
  }

  TTypeList kinds;
  records::ReadTablesConfig(tables, kinds, {"BENCH_SYSTEM", "BENCH_PLAIN"});
  TFieldList fields;
  // kinds.at(0) throws if the configuration yielded no kind; the field list of the first kind
  // serves both tables, whose layouts are identical.
  records::ReadFieldsConfig(tables, fields, kinds.at(0));
  const std::string record(10240, '\x5a');

  // The two paths take turns in chunks, each chunk one transaction, so that neither
  // meets a larger database than the other.
  records::RecordTableSql sql(db, &kinds);
  QSqlQuery insert(db.Db());
  std::string columns, markers;
  for (const auto& c : kColumns) {
    // Builds "NUMBER,RECORD,..." and a matching "?,?,..." of sixteen markers for the plain INSERT.
    columns += std::string(columns.empty() ? "" : ",") + c.name;
    markers += std::string(markers.empty() ? "" : ",") + "?";
  }
  const QByteArray bytes(record.data(), static_cast<qsizetype>(record.size()));
  // With the default count of 10,000, each path runs 20 chunks of 500 rows; the last chunk is cut
  // at count by std::min.
  const int chunk = 500;
  double system = 0;
  double plain = 0;
  for (int first = 0; first < count; first += chunk) {
    const int last = std::min(count, first + chunk);
    db.Begin();
    auto start = std::chrono::steady_clock::now();
    for (int i = first; i < last; ++i) {
      std::vector<std::string> values = Values(i);
      // Each row first asks for its number, which is part of the cost being measured; a number of
      // 0 counts as a failure.
      const int number = sql.NextRecordNumber("BENCH_SYSTEM");
      values[0] = std::to_string(number);
      if (number == 0 || sql.InsertRecordRow("BENCH_SYSTEM", fields, values, record) != 1) {
        std::fprintf(stderr, "record %d was not stored\n", i);
        return 1;
      }
    }
    db.Commit();
    system += Seconds(start);

    db.Begin();
    start = std::chrono::steady_clock::now();
    // The statement is prepared again in each chunk, inside the timed region, so the plain path
    // also pays one prepare per transaction.
    if (!insert.prepare(QString::fromStdString(
                          "INSERT INTO BENCH_PLAIN (" + columns + ") VALUES (" + markers + ")"))) {
      std::fprintf(stderr, "%s\n", insert.lastError().text().toStdString().c_str());
      return 1;
    }
    for (int i = first; i < last; ++i) {
      const std::vector<std::string> v = Values(i);
      // The binds follow kColumns order: the number, RECORD as an integer, a fixed date, TIMEFORM
      // through OPERNOTE (indices 3 to 12) as text, then KODOPERA, DATA and EDIT.
      insert.addBindValue(i + 1);
      insert.addBindValue(std::stoi(v[1]));
      insert.addBindValue(QDate(2024, 3, 5));
      for (int k = 3; k <= 12; ++k) insert.addBindValue(QString::fromStdString(v[k]));
      // A QVariant of type int that holds no value binds SQL NULL for KODOPERA.
      insert.addBindValue(QVariant(QMetaType::fromType<int>()));
      insert.addBindValue(bytes);
      insert.addBindValue(QByteArray("0"));
      if (!insert.exec()) {
        std::fprintf(stderr, "%s\n", insert.lastError().text().toStdString().c_str());
        return 1;
      }
    }
    db.Commit();
    plain += Seconds(start);
  }
  db.Close();

  // The ratio is plain time over record-statement time. For example, 2.1 s against 3.0 s gives
  // 0.70, so the target is met while the record statements take at most about 1.43 times as long.
  const double ratio = plain / system;
  std::printf("records: %d of %zu bytes\n", count, record.size());
  std::printf("record statements: %.0f records/s (%.2f s)\n", count / system, system);
  std::printf("plain prepared INSERT: %.0f records/s (%.2f s)\n", count / plain, plain);
  std::printf("ratio: %.2f (target at least 0.70): %s\n", ratio, ratio >= 0.7 ? "met" : "NOT met");
  // Exit codes: 3 means the target was missed, 1 means a build or insert failed, and 2 means a bad
  // count.
  return ratio >= 0.7 ? 0 : 3;
}
