#include "records/SchemaUpgrade.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

#include "config/CfgFile.h"
#include "config/NumberedSections.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/GlobalTable.h"
#include "records/LockWait.h"
#include "records/SqlText.h"

namespace records {
namespace {

bool HasValueLine(const CfgLines& section, const std::string& name) {
  for (const auto& line : section)
    if (CfgLineName(line) == name) return true;
  return false;
}

// Column types by the bit tests of "TypeField".
std::string ColumnType(std::int32_t typeField, bool newTable) {
  if ((typeField & 0xF) == 0xB) return " BLOB";
  if ((typeField & 3) == 1) return newTable ? " INTEGER default '0'" : " INTEGER";
  if ((typeField & 3) == 3) return " DATE";
  const std::string type = " CHAR(" + std::to_string(typeField >> 4) + ")";
  return newTable ? type + " default ''" : type;
}

int& LockWaitSeconds() {
  static int seconds = 20;
  return seconds;
}

class Upgrade {
 public:
  Upgrade(const std::string& tablesFile, DatabaseConnection& db, const ConfigTrace& trace)
      : tablesFile_(tablesFile), db_(db), trace_(trace) {}

  // The changes in the connection's transaction; those of the union table only noted, and
  // on a server those of the tables that were there before noted as well.
  bool Run();
  // The changes noted by Run that may have to wait for another connection: none when the
  // union table stays as it is and no table that was there before changes on a server.
  bool HasWaitingChanges() const { return !waiting_.empty() || !unionStatements_.empty(); }
  // Makes those changes in a transaction of its own, waiting a bounded time for what
  // another connection holds (a row of a record table another workstation has not
  // committed, whose table an index needs to itself; a union table open in a global
  // search); false (message set) leaves them as they were.
  bool MakeWaitingChanges();
  const std::string& Failure() const { return failure_; }
  // Writes "Tables.cfg" when view settings were added.
  bool SaveTablesFile() { return !linesChanged_ || CfgWriteLines(tablesFile_, lines_); }

 private:
  bool Fail(const std::string& text) {
    failure_ = text;
    return false;
  }
  bool Execute(const std::string& statement);
  bool ExtendTable(int n, const std::string& catalogName);
  bool CreateTable(int n, const std::string& name);
  bool CheckName(const std::string& name, const char* what);
  // Adds the view settings a field section lacks: all seven for a new column, otherwise
  // "Checked", "Width" and "Index".
  void AddViewDefaults(const std::string& path, CfgLines& section, int k, bool newColumn);

  const std::string& tablesFile_;
  DatabaseConnection& db_;
  const ConfigTrace& trace_;
  CfgLines lines_;
  // The walk of the sections of lines_, which sees every section the upgrade changed.
  const CfgTableSections file_{lines_};
  bool linesChanged_ = false;
  std::vector<std::string> tables_;
  std::string failure_;
  std::vector<std::string> unionStatements_;
  // On a server: the tables there before the run, and the statements of the run that
  // changed them (the engine waits for other connections at their commit), with the
  // tables they changed.
  const bool server_ = IsServerDatabasePath(db_.Location());
  std::vector<std::string> before_;
  std::vector<std::string> waiting_;
  std::vector<std::string> waitingTables_;
};

bool Upgrade::Execute(const std::string& statement) {
  QSqlQuery query(db_.Db());
  if (query.exec(QString::fromStdString(statement))) {
    WriteTrace(trace_, statement);
    return true;
  }
  return Fail("База данных отказалась выполнить команду:\n" + statement + "\n" +
              ErrorText(query.lastError()));
}

bool Upgrade::CheckName(const std::string& name, const char* what) {
  if (IsPlainIdentifier(name)) return true;
  return Fail(std::string("Недопустимое имя ") + what + " в файле " + tablesFile_ + ": \"" +
              name + "\" (допустимы латинские буквы, цифры, \"_\" и \"$\", не более 31 знака, "
              "первая - буква).");
}

void Upgrade::AddViewDefaults(const std::string& path, CfgLines& section, int k,
                              bool newColumn) {
  bool changed = false;
  auto addText = [&](const char* name, const std::string& value) {
    if (HasValueLine(section, name)) return;
    CfgAddString(&section, name, value);
    changed = true;
  };
  auto addInt = [&](const char* name, int value) {
    if (HasValueLine(section, name)) return;
    CfgAddInt(&section, name, value);
    changed = true;
  };
  if (newColumn) {
    addInt("Width", 50);
    addText("ViborValue", "");
    addText("ViborFrom", "");
    addText("ViborTo", "");
    addInt("ViborType", 0);
    addInt("Checked", 1);
    addInt("Index", k - 1);
  } else {
    addInt("Checked", 1);
    addInt("Width", 50);
    addInt("Index", k - 1);
  }
  if (changed) {
    CfgReplaceSection(&lines_, path, &section);
    linesChanged_ = true;
  }
}

bool Upgrade::ExtendTable(int n, const std::string& catalogName) {
  const std::vector<int> fields = file_.Fields(n);
  std::vector<std::string> columns = ListTableColumns(db_, catalogName);
  // Another workstation may hold rows of a table that was there before the run.
  std::vector<std::string>* noted =
      server_ && FindCatalogName(before_, catalogName) ? &waiting_ : nullptr;
  const std::size_t notedBefore = waiting_.size();
  for (int k : fields) {
    const std::string fieldPath = file_.FieldPath(n, k);
    CfgLines section = file_.Field(n, k);
    if (section.empty()) continue;
    const std::string field = CfgGetString(&section, "FieldName");
    if (field.empty()) continue;
    if (!CheckName(field, "поля")) return false;
    const bool missing = !FindCatalogName(columns, field);
    if (missing) {
      const std::string statement = "ALTER TABLE " + QuoteIdentifier(catalogName) + " ADD " +
                                    field + ColumnType(CfgGetInt(&section, "TypeField"), false);
      if (!Execute(statement)) return false;
      if (noted) noted->push_back(statement);
      columns.push_back(UpperName(field));
    }
    AddViewDefaults(fieldPath, section, k, missing);
  }
  std::string error;
  if (!EnsureRecordIndexes(db_, catalogName, &error, noted)) return Fail(error);
  if (waiting_.size() != notedBefore) waitingTables_.push_back(catalogName);
  return true;
}

bool Upgrade::CreateTable(int n, const std::string& name) {
  std::string statement = "CREATE TABLE " + name + " (\n";
  for (int k : file_.Fields(n)) {
    const std::string fieldPath = file_.FieldPath(n, k);
    CfgLines section = file_.Field(n, k);
    if (section.empty()) continue;
    const std::string field = CfgGetString(&section, "FieldName");
    // A field without a name has no column (and gets no view settings).
    if (field.empty()) continue;
    if (!CheckName(field, "поля")) return false;
    AddViewDefaults(fieldPath, section, k, true);
    statement += field + ColumnType(CfgGetInt(&section, "TypeField"), true) +
                 (UpperName(field) == "NUMBER" ? " NOT NULL,\n" : ",\n");
  }
  statement += "PRIMARY KEY (NUMBER))";
  if (!Execute(statement)) return false;
  tables_ = ListUserTables(db_);
  const auto created = FindCatalogName(tables_, name);
  if (!created) return Fail("Таблица " + name + " не создана.");
  std::string error;
  if (!EnsureRecordIndexes(db_, *created, &error)) return Fail(error);
  return true;
}

bool Upgrade::Run() {
  const platform::ReadStatus read = CfgReadLines(tablesFile_, lines_);
  if (!read) WriteTrace(trace_, tablesFile_ + ": " + read.Describe());
  tables_ = ListUserTables(db_, trace_);
  before_ = tables_;
  for (int n : file_.Tables()) {
    const CfgLines section = file_.Table(n);
    if (section.empty()) continue;
    const std::string name = CfgGetString(&section, "TableName");
    if (name.empty()) {
      WriteTrace(trace_, "Section " + file_.TablePath(n) + " names no table");
      continue;
    }
    if (!CheckName(name, "таблицы")) return false;
    const auto found = FindCatalogName(tables_, name);
    if (found ? !ExtendTable(n, *found) : !CreateTable(n, name)) return false;
  }
  std::string error;
  if (RebuildGlobalTable(db_, tablesFile_, &error, &unionStatements_) != 0)
    return Fail("Не удалось создать таблицу " + std::string(kGlobalTable) + ".\n" + error);
  return true;
}

// The other attachments to the database as the server's monitoring tables give them, one
// line for each workstation's program ("ws-2 (192.168.0.12), вход OPERATOR, пользователь
// ivanov, программа KorvanLodex, процесс 4711"; its grid's and its global search's own
// connections count once), neither the upgrade's own connection nor the server's own
// attachments among them. Empty when the login may not read them (a login that is neither
// the database's owner nor SYSDBA sees only its own).
std::string OtherAttachmentsText(DatabaseConnection& db) {
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  if (!query.exec("SELECT TRIM(MON$REMOTE_HOST), TRIM(MON$REMOTE_ADDRESS), TRIM(MON$USER), "
                  "TRIM(MON$REMOTE_OS_USER), TRIM(MON$REMOTE_PROCESS), MON$REMOTE_PID "
                  "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                  "AND MON$SYSTEM_FLAG = 0 ORDER BY MON$ATTACHMENT_ID"))
    return "";
  std::vector<std::string> lines;
  while (query.next()) {
    const auto value = [&query](int column) {
      return query.value(column).toString().toStdString();
    };
    // The address without the workstation's port of the connection.
    const std::string host = value(0), process = value(4);
    const std::string address = value(1).substr(0, value(1).find('/'));
    std::string line =
        host.empty() ? address : address.empty() ? host : host + " (" + address + ")";
    const auto add = [&line](const std::string& text) {
      line += (line.empty() ? "" : ", ") + text;
    };
    if (const std::string login = value(2); !login.empty()) add("вход " + login);
    if (const std::string user = value(3); !user.empty()) add("пользователь " + user);
    if (!process.empty()) add("программа " + process.substr(process.find_last_of("/\\") + 1));
    if (!query.value(5).isNull()) add("процесс " + value(5));
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
      lines.push_back(line);
  }
  std::string text;
  for (const std::string& line : lines) text += "\n- " + line;
  return text.empty() ? text : "\nК базе подключены:" + text;
}

bool Upgrade::MakeWaitingChanges() {
  WaitingTransaction change(db_, LockWaitSeconds());
  std::string error;
  std::vector<std::string> statements = waiting_;
  statements.insert(statements.end(), unionStatements_.begin(), unionStatements_.end());
  for (const std::string& statement : statements) {
    if (!change.Execute(statement, &error)) break;
    WriteTrace(trace_, statement);
  }
  if (error.empty() && change.Commit(&error)) return true;
  const std::string seconds = std::to_string(change.LockSeconds());
  if (!change.Held()) {
    if (waiting_.empty())
      return Fail("Не удалось создать таблицу " + std::string(kGlobalTable) + ".\n" + error);
    return Fail("База данных " + db_.Location() + " не обновлена.\n" + error);
  }
  const std::string holders = OtherAttachmentsText(db_);
  if (waiting_.empty())
    return Fail("Обновление базы данных " + db_.Location() + " остановлено: таблицу " +
                std::string(kGlobalTable) + " держит другое подключение к базе (на другой " +
                "рабочей станции открыт \"Поиск по всем записям\"), и за " + seconds +
                " с она не освободилась. Закройте программу KorvanLodex на других рабочих " +
                "станциях и повторите установку." + holders + "\n" + error);
  std::string tables;
  for (const std::string& table : waitingTables_) tables += (tables.empty() ? "" : ", ") + table;
  if (!unionStatements_.empty()) tables += ", " + std::string(kGlobalTable);
  // A workstation's grid holds its kind's table as long as its program runs, as its global
  // search holds the union table: the advice is the same.
  return Fail("Обновление базы данных " + db_.Location() + " остановлено: таблицы " + tables +
              " держат другие подключения к базе (на другой рабочей станции открыта таблица " +
              "записей или \"Поиск по всем записям\", или она не завершила сохранение " +
              "записи), и за " + seconds + " с они не освободились. Закройте программу " +
              "KorvanLodex на других рабочих станциях и повторите установку." + holders + "\n" +
              error);
}

bool TablesFileMissing(const std::string& tablesFile) {
  if (platform::FileExists(tablesFile)) return false;
  platform::ShowErrorMessage("Отсутствует один из установочных файлов -\n" + tablesFile +
                             "\nУстановка ПО KorvanLodex будет прекращена...");
  return true;
}

}  // namespace

namespace {

// An index of a table with its keys in their order.
struct TableIndex {
  std::string name;
  std::vector<std::string> keys;
};

// The indexes of the table of that direction; none when the catalog cannot be read.
std::vector<TableIndex> ListIndexes(DatabaseConnection& db, const std::string& catalogTable,
                                    bool descending) {
  std::vector<TableIndex> indexes;
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare(
      "SELECT TRIM(I.RDB$INDEX_NAME), TRIM(S.RDB$FIELD_NAME) FROM RDB$INDICES I "
      "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
      "WHERE I.RDB$RELATION_NAME = ? AND COALESCE(I.RDB$INDEX_TYPE, 0) = ? "
      "ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION");
  query.addBindValue(QString::fromStdString(catalogTable));
  query.addBindValue(descending ? 1 : 0);
  if (!query.exec()) return indexes;
  while (query.next()) {
    const std::string name = query.value(0).toString().toStdString();
    if (indexes.empty() || indexes.back().name != name) indexes.push_back({name, {}});
    indexes.back().keys.push_back(query.value(1).toString().toStdString());
  }
  return indexes;
}

// The name of an index of the table of that direction whose keys are exactly the columns,
// in their order; none when there is no such index.
std::optional<std::string> FindIndex(DatabaseConnection& db, const std::string& catalogTable,
                                     const std::vector<std::string>& columns, bool descending) {
  for (const TableIndex& index : ListIndexes(db, catalogTable, descending))
    if (index.keys == columns) return index.name;
  return std::nullopt;
}

bool RunStatement(DatabaseConnection& db, const std::string& statement, std::string* error,
                  std::vector<std::string>* ran) {
  QSqlQuery query(db.Db());
  if (query.exec(QString::fromStdString(statement))) {
    if (ran) ran->push_back(statement);
    return true;
  }
  if (error)
    *error = "База данных отказалась выполнить команду:\n" + statement + "\n" +
             ErrorText(query.lastError());
  return false;
}

// Creates the index unless the table has one like it. Its name is short and its own: the
// prefix and a hash of the table name, with a counter in the rare case another index has it.
bool EnsureIndex(DatabaseConnection& db, const std::string& catalogTable,
                 const std::vector<std::string>& columns, bool descending, const char* prefix,
                 std::string* error, std::vector<std::string>* ran) {
  if (columns.empty() || FindIndex(db, catalogTable, columns, descending)) return true;
  char base[32];
  std::snprintf(base, sizeof(base), "%s_%08X", prefix,
                static_cast<unsigned>(HashText(catalogTable)));
  std::string name = base;
  for (int i = 2;; ++i) {
    QSqlQuery taken(db.Db());
    taken.prepare("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?");
    taken.addBindValue(QString::fromStdString(name));
    if (!taken.exec() || !taken.next()) break;
    name = std::string(base) + "_" + std::to_string(i);
  }
  std::string keys;
  for (const auto& column : columns) AppendList(keys, QuoteIdentifier(column));
  return RunStatement(db,
                      std::string("CREATE ") + (descending ? "DESCENDING " : "") + "INDEX " +
                          name + " ON " + QuoteIdentifier(catalogTable) + " (" + keys + ")",
                      error, ran);
}

// A privilege as a grant names it and as the catalog notes it.
struct Privilege {
  const char* name;
  const char* code;
};

// Grants every login of the server (PUBLIC) the privileges on the object that the catalog
// does not list for it yet: what every operator's program needs of an object that holds no
// record, whoever the site's operators are (their logins are seldom the database's owner,
// who alone may use an object the upgrade made unless it is granted). Only the owner (or
// SYSDBA) may grant: another login's upgrade fails here, naming the statement, while the
// privileges are missing, and passes once they are there.
bool EnsureGrantedToAll(DatabaseConnection& db, const char* objectKind,
                        const std::string& catalogName, std::initializer_list<Privilege> wanted,
                        std::string* error, std::vector<std::string>* ran) {
  std::vector<std::string> held;
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare(
      "SELECT TRIM(RDB$PRIVILEGE) FROM RDB$USER_PRIVILEGES "
      "WHERE RDB$USER = ? AND RDB$RELATION_NAME = ? AND RDB$FIELD_NAME IS NULL");
  query.addBindValue(QString("PUBLIC"));
  query.addBindValue(QString::fromStdString(catalogName));
  if (query.exec())
    while (query.next()) held.push_back(query.value(0).toString().toStdString());
  std::string missing;
  for (const Privilege& privilege : wanted)
    if (std::find(held.begin(), held.end(), privilege.code) == held.end())
      AppendList(missing, privilege.name);
  if (missing.empty()) return true;
  return RunStatement(db,
                      "GRANT " + missing + " ON " + objectKind + " " +
                          QuoteIdentifier(catalogName) + " TO PUBLIC",
                      error, ran);
}

// The claims table, unless the database has one, open to every login (see
// EnsureGrantedToAll): a save claims its slot with UPDATE OR INSERT.
bool EnsureRecordClaims(DatabaseConnection& db, std::string* error,
                        std::vector<std::string>* ran) {
  if (!FindCatalogName(ListUserTables(db), kRecordClaimsTable) &&
      !RunStatement(db,
                    std::string("CREATE TABLE ") + kRecordClaimsTable +
                        " (SLOT INTEGER NOT NULL PRIMARY KEY)",
                    error, ran))
    return false;
  const auto claims = FindCatalogName(ListUserTables(db), kRecordClaimsTable);
  return claims && EnsureGrantedToAll(db, "TABLE", *claims,
                                      {{"SELECT", "S"}, {"INSERT", "I"}, {"UPDATE", "U"}},
                                      error, ran);
}

// The source of the trigger as the catalog holds it, blanks around it removed; none when
// the database has no such trigger.
std::optional<std::string> TriggerSource(DatabaseConnection& db, const std::string& name) {
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?");
  query.addBindValue(QString::fromStdString(name));
  if (!query.exec() || !query.next()) return std::nullopt;
  return query.value(0).toString().trimmed().toStdString();
}

// The generator of record changes, open to every login (see EnsureGrantedToAll: each
// program reads it, and each commit of a change steps it), the trigger that steps it at a
// commit and the table's trigger that marks its transaction, unless the database has them.
// Only a commit over the network steps the generator: the programs that read it are
// workstations of a server, and a database of one computer, opened by the embedded engine
// alone, pays nothing for it. A commit trigger of an earlier build, which stepped it at
// every commit, is replaced.
bool EnsureRecordChanges(DatabaseConnection& db, const std::string& catalogTable,
                         std::string* error, std::vector<std::string>* ran) {
  const std::string mark = "'USER_TRANSACTION', 'KL_RECORDS_CHANGED'";
  if (!GeneratorExists(db, kRecordChangesGenerator) &&
      !RunStatement(db, std::string("CREATE SEQUENCE ") + kRecordChangesGenerator, error, ran))
    return false;
  if (!EnsureGrantedToAll(db, "SEQUENCE", kRecordChangesGenerator, {{"USAGE", "G"}}, error,
                          ran))
    return false;
  const std::string commitBody =
      "AS DECLARE CHANGE_STEP BIGINT; BEGIN "
      "IF (RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') IS NOT NULL AND "
      "RDB$GET_CONTEXT(" + mark + ") IS NOT NULL) THEN "
      "CHANGE_STEP = GEN_ID(" + kRecordChangesGenerator + ", 1); END";
  if (TriggerSource(db, kRecordChangesCommitTrigger) != commitBody &&
      !RunStatement(db,
                    std::string("CREATE OR ALTER TRIGGER ") + kRecordChangesCommitTrigger +
                        " ACTIVE ON TRANSACTION COMMIT " + commitBody,
                    error, ran))
    return false;
  char name[32];
  std::snprintf(name, sizeof(name), "RCHG_%08X", static_cast<unsigned>(HashText(catalogTable)));
  if (TriggerExists(db, name, catalogTable)) return true;
  return RunStatement(db,
                      std::string("CREATE TRIGGER ") + name + " FOR " +
                          QuoteIdentifier(catalogTable) +
                          " ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 32000 AS "
                          "DECLARE CHANGE_MARK INTEGER; BEGIN CHANGE_MARK = RDB$SET_CONTEXT(" + mark +
                          ", 1); END",
                      error, ran);
}

}  // namespace

bool EnsureRecordIndexes(DatabaseConnection& db, const std::string& catalogTable,
                         std::string* error, std::vector<std::string>* ran) {
  const std::vector<CatalogColumn> columns = ListColumnTypes(db, catalogTable);
  std::vector<std::string> names;
  for (const CatalogColumn& column : columns) names.push_back(column.Name);
  auto find = [&](const std::string& name) -> const CatalogColumn* {
    const auto found = FindCatalogName(names, name);
    if (!found) return nullptr;
    for (const CatalogColumn& column : columns)
      if (column.Name == *found) return &column;
    return nullptr;
  };
  std::vector<std::string> number;
  if (const CatalogColumn* column = find("NUMBER")) number.push_back(column->Name);
  // The duplicate probe compares every header field; the probe key tells records apart
  // (NULL keys included), the operator and the object the records of one key, also where
  // an instrument repeats its record numbers or never had its clock set. The probe seeks
  // on the date only with a day the database has read from the text already; a text it
  // cannot read is compared row by row, as an index without the date would have it.
  // Beyond the key the index takes only numbers, dates and short texts, so that its key
  // stays within what a page of any size holds.
  auto shortKey = [](const std::string& type) {
    if (type == "INTEGER" || type == "BIGINT" || type == "DATE" || type == "TIMESTAMP")
      return true;
    for (const std::string text : {"CHAR(", "VARCHAR("})
      if (type.rfind(text, 0) == 0) return std::atoi(type.c_str() + text.size()) <= 64;
    return false;
  };
  std::vector<std::string> probe;
  for (const char* name : kProbeKeyColumns)
    if (const CatalogColumn* column = find(name)) probe.push_back(column->Name);
  for (const char* name : kProbeIndexTail)
    if (const CatalogColumn* column = find(name); column && shortKey(column->Type))
      probe.push_back(column->Name);
  // The probe's indexes of earlier builds (of fewer columns) would only slow every insert.
  for (const TableIndex& index : ListIndexes(db, catalogTable, false))
    if (index.name.rfind("PROBE_", 0) == 0 && index.keys != probe &&
        !RunStatement(db, "DROP INDEX " + index.name, error, ran))
      return false;
  return EnsureIndex(db, catalogTable, number, true, "NUMDESC", error, ran) &&
         EnsureIndex(db, catalogTable, probe, false, "PROBE", error, ran) &&
         EnsureRecordClaims(db, error, ran) && EnsureRecordChanges(db, catalogTable, error, ran);
}

int UpgradeLockWaitSeconds() { return LockWaitSeconds(); }
void SetUpgradeLockWaitSeconds(int seconds) { LockWaitSeconds() = seconds; }

bool UpgradeDatabaseSchema(const std::string& tablesFile, DatabaseConnection& db,
                           const ConfigTrace& trace) {
  if (TablesFileMissing(tablesFile)) return false;
  // A change of the union table, and on a server a change of a table that was there
  // before, runs first in a transaction of its own (dropping the union table, or making an
  // index of a table, waits for the other connections that hold it, a bounded time); the
  // rest of the upgrade, undone meanwhile, then runs again and finds those tables as they
  // should be.
  for (bool waited = false;;) {
    if (!db.Begin()) {
      WriteTrace(trace, "Cannot start a transaction on " + db.Location());
      return false;
    }
    Upgrade upgrade(tablesFile, db, trace);
    bool ok = upgrade.Run();
    if (ok && upgrade.HasWaitingChanges()) {
      db.Rollback();
      if (!waited && upgrade.MakeWaitingChanges()) {
        waited = true;
        continue;
      }
      ok = false;
    }
    if (!ok) {
      db.Rollback();
      platform::ShowErrorMessage(!upgrade.Failure().empty()
                                     ? upgrade.Failure()
                                     : "Не удалось создать таблицу " + std::string(kGlobalTable) +
                                           ".");
      return false;
    }
    if (!db.Commit()) {
      platform::ShowErrorMessage("Не удалось сохранить изменения базы данных " + db.Location() +
                                 ".");
      return false;
    }
    if (!upgrade.SaveTablesFile()) {
      platform::ShowErrorMessage("Не удалось записать файл " + tablesFile + ".");
      return false;
    }
    return true;
  }
}

bool UpgradeDatabaseSchema(const std::string& tablesFile, const std::string& databaseLocation,
                           const std::string& user, const std::string& password,
                           const ConfigTrace& trace) {
  if (TablesFileMissing(tablesFile)) return false;
  DatabaseConnection db;
  std::string error;
  if (!db.Open(databaseLocation, user, password, &error)) {
    WriteTrace(trace, "Cannot open " + databaseLocation + ": " + error);
    return false;
  }
  const bool ok = UpgradeDatabaseSchema(tablesFile, db, trace);
  db.Close();
  return ok;
}

}  // namespace records
