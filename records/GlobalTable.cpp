/*
 * Builds and maintains the union table that gathers the rows of every record kind. DB_Wrapper runs
 * statements through one reused query and keeps the last error texts, or collects the statements
 * unrun while deferral is set. TableGlobalInit reads the kinds and their fields from the tables
 * file and merges the fields into one column list. It also issues the statements for the table,
 * its number generator, its trigger and its order index. RebuildGlobalTable keeps a matching
 * table, widens a short record-type column in place, or drops and recreates the table.
 */
#include "records/GlobalTable.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstdlib>

#include "config/Language.h"
#include "config/NumberedSections.h"
#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/Database.h"

namespace records {
namespace {

const char kInitError[] = "Global table init error";
const char kSqlError[] = "SQL statment error";
const char kNoDataSet[] = "input ptr to DataSet == NULL";

// The one flag sets Visible, Checked and Index alike, so the record-type column is shown and the
// number column hidden.
TBaseFieldData FixedColumn(const char* name, const char* title, std::int32_t kind,
                           std::int32_t length, std::int32_t width, std::int32_t shown) {
  TBaseFieldData f;
  f.FieldName = name;
  f.Title = title;
  f.FieldKind = kind;
  f.FieldLength = length;
  f.Width = width;
  f.Visible = shown;
  f.Checked = shown;
  f.Index = shown;
  return f;
}

}  // namespace

// A single static list: titles that AddFixedColumns writes into it stay for later calls.
TFieldList& GlobalFixedColumns() {
  static TFieldList columns = {
      FixedColumn(kRecordType, "Тип записи", fkString, 25, 100, 1),
      FixedColumn(kGlobalNumber, "Номер", fkInteger, 4, 0, 0),
  };
  return columns;
}

uniq_field_id::uniq_field_id(const TBaseFieldData& field)
    : FieldName(UpperName(field.FieldName)),
      FieldKind(field.FieldKind),
      FieldLength(field.FieldLength) {}

// Orders by kind, then length, then name, so fields of the same name but another kind or length
// are separate keys.
bool uniq_field_id::operator<(const uniq_field_id& other) const {
  if (FieldKind != other.FieldKind) return FieldKind < other.FieldKind;
  if (FieldLength != other.FieldLength) return FieldLength < other.FieldLength;
  if (FieldName == other.FieldName) return false;
  // The user's collation; names it takes for equal keep an order of their own.
  const int order = QString::localeAwareCompare(QString::fromStdString(FieldName),
                                                QString::fromStdString(other.FieldName));
  // Falling back to byte order keeps two different names from ever being equivalent, which would
  // let the map merge them.
  return order != 0 ? order < 0 : FieldName < other.FieldName;
}

// The low four bits are tested first, so kind 0x1B gives BLOB although its low two bits (3) alone
// would give TIMESTAMP. Only the number column becomes BIGINT, and other kinds fall to CHAR of the
// field's length, e.g. CHAR(40).
std::string GlobalColumnType(const TBaseFieldData& field) {
  const std::int32_t kind = field.FieldKind;
  if ((kind & 0xF) == 0xB) return "BLOB";
  if ((kind & 3) == 1) return field.FieldName == kGlobalNumber ? "BIGINT" : "INTEGER";
  if ((kind & 3) == 3) return "TIMESTAMP";
  return "CHAR(" + std::to_string(field.FieldLength) + ")";
}

ConfigUnit::ConfigUnit(std::string fileName, const std::string& sectionName)
    : fileName_(std::move(fileName)) {
  ReadSection(sectionName);
}

void ConfigUnit::ReadSection(const std::string& sectionName) {
  sectionName_ = sectionName;
  lines_.clear();
  CfgLoadSection(fileName_, sectionName_, &lines_);
}

DB_Wrapper::DB_Wrapper(DatabaseConnection* db) : db_(db) {
  // Without a connection no query exists, and every ExecSql then fails with the init error.
  if (db_) query_ = std::make_unique<QSqlQuery>(db_->Db());
}

DB_Wrapper::~DB_Wrapper() = default;

// Returns the 1-based position of the last table with the name, compared upper-cased; 0 when none
// matches or the tables are not read yet.
int DB_Wrapper::GetTableNumber(const std::string& name) const {
  if (!tables_) return 0;
  const std::string upper = UpperName(name);
  int found = 0;
  for (std::size_t i = 0; i < tables_->size(); ++i)
    if (UpperName((*tables_)[i].TableName) == upper) found = static_cast<int>(i) + 1;
  return found;
}

int DB_Wrapper::ExecSql(const std::string& text) {
  if (!db_ || !query_) {
    error_ = kInitError;
    return -1;
  }
  // The previous result is released before the query is reused, even when the statement is only
  // deferred.
  query_->finish();
  if (deferred_) {
    // Deferred statements are collected, not run, and report success.
    deferred_->push_back(text);
    return 0;
  }
  query_->setForwardOnly(true);
  if (!query_->exec(QString::fromStdString(text))) {
    error_ = kSqlError;
    databaseError_ = ErrorText(query_->lastError());
    return -2;
  }
  return 0;
}

void DB_Wrapper::ListDatabaseTables(std::vector<std::string>& list) {
  list.clear();
  if (db_) list = ListUserTables(*db_);
}

TableGlobalInit::TableGlobalInit(DatabaseConnection* db) : DB_Wrapper(db) {
  if (!db_) {
    error_ = kNoDataSet;
    return;
  }
  // A failure here leaves its reason in the error texts, which RebuildGlobalTable checks right
  // after construction.
  RelationExists(kGlobalTable, exists_);
}

TableGlobalInit::~TableGlobalInit() = default;

int TableGlobalInit::GetTableNumber(const std::string& name) const {
  return DB_Wrapper::GetTableNumber(name);
}

int TableGlobalInit::RelationExists(const std::string& name, bool& exists) {
  exists = false;
  // Only user relations are listed; TRIM drops the catalog's blank padding before the exact,
  // case-sensitive comparison.
  const int r = ExecSql(
      "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
  if (r != 0) return r;
  while (query_->next()) {
    if (TrimRight(query_->value(0).toString().toStdString()) == name) {
      exists = true;
      break;
    }
  }
  query_->finish();
  return 0;
}

bool TableGlobalInit::GeneratorExists(const std::string& name) {
  return db_ && records::GeneratorExists(*db_, UpperName(TrimRight(name)));
}

void TableGlobalInit::ListFields(std::vector<std::string>& list, const std::string& table) {
  list.clear();
  if (db_) list = ListTableColumns(*db_, table);
}

int TableGlobalInit::ClearGlobalTable() {
  // The generator is the database's, shared by every connection filling its own rows at
  // the same time: it is never set back, or another connection's fill would meet its own
  // numbers again.
  return ExecSql(std::string("DELETE FROM ") + kGlobalTable);
}

// own stays false when the catalog has no such relation.
int TableGlobalInit::IsConnectionTable(bool& own) {
  own = false;
  const int r = ExecSql(std::string("SELECT RDB$RELATION_TYPE FROM RDB$RELATIONS WHERE "
                                    "RDB$RELATION_NAME = '") +
                        kGlobalTable + "'");
  if (r != 0) return r;
  if (query_->next()) own = query_->value(0).toInt() == kPreserveRowsTable;
  query_->finish();
  return 0;
}

// Each missing fixed column is inserted at the front, so the number column, added second, ends up
// before the record-type column; a column already in the list by name is left as it is.
void TableGlobalInit::AddFixedColumns(TFieldList& list) {
  for (auto& fixed : GlobalFixedColumns()) {
    const std::string upper = UpperName(fixed.FieldName);
    bool present = false;
    for (const auto& column : list)
      if (UpperName(column.FieldName) == upper) present = true;
    if (present) continue;
    // The translated title is stored back in the shared static list.
    fixed.Title = GetLanguageText(fixed.FieldName, fixed.Title);
    list.insert(list.begin(), fixed);
  }
}

int TableGlobalInit::Describe(std::vector<std::string>& lines) {
  if (!db_) return -1;
  lines.clear();
  bool exists = false;
  const int r = RelationExists(kGlobalTable, exists);
  // The table's line is added before the error check, so a failed lookup still reports false.
  lines.push_back(std::string(kGlobalTable) + " is exist: ");
  lines.push_back(exists ? "true\n" : "false\n");
  if (r != 0) return r;
  lines.push_back(std::string(kGlobalGenerator) + " is exist: ");
  lines.push_back(GeneratorExists(kGlobalGenerator) ? " true\n" : "false\n");
  lines.push_back(std::string(kGlobalTable) + " contains fields:");
  std::vector<std::string> fields;
  ListFields(fields, kGlobalTable);
  for (const auto& f : fields) lines.push_back("\n  " + f);
  return 0;
}

int TableGlobalInit::ReadTablesFile() {
  // Only the file's existence is checked here; ReadTableFieldLists reads its contents.
  if (platform::FileExists(tablesFile_)) return 0;
  error_ = "File of configuration not found";
  return -1;
}

int TableGlobalInit::ReadTableFieldLists() {
  if (ReadTablesFile() != 0) return -1;
  // The kinds are read once per object and kept, but the field lists are read again on every call.
  if (!tables_) {
    std::vector<std::string> databaseTables;
    ListDatabaseTables(databaseTables);
    tables_.emplace();
    ReadTablesConfig(tablesFile_, *tables_, databaseTables);
  }
  ClearFieldLists();
  for (const auto& table : *tables_) {
    tableFields_.emplace_back();
    ReadFieldsConfig(tablesFile_, tableFields_.back(), table);
  }
  return 0;
}

int TableGlobalInit::BuildGlobalColumns() {
  if (ReadTableFieldLists() != 0) return -1;
  // No kind gives -1 with no error text; RebuildGlobalTable treats that case as nothing to build.
  if (tables_->empty()) return -1;
  // The first field of a key stays; a name met again must be of the same column type.
  std::map<uniq_field_id, TBaseFieldData> union_;
  struct Seen {
    std::string type;
    std::string table;
  };
  std::map<std::string, Seen> byName;
  for (std::size_t t = 0; t < tableFields_.size(); ++t) {
    const std::string& tableName = (*tables_)[t].TableName;
    for (const auto& field : tableFields_[t]) {
      const std::string name = UpperName(field.FieldName);
      // E.g. NAME as CHAR(40) in one table and CHAR(60) in another fails, since the type texts
      // differ; with two CHAR(40) fields, the first is kept with its title and width.
      const std::string type = GlobalColumnType(field);
      auto seen = byName.find(name);
      if (seen == byName.end()) {
        byName[name] = {type, tableName};
        union_.emplace(uniq_field_id(field), field);
      } else if (seen->second.type != type) {
        error_ = "The field " + field.FieldName + " has the type " + seen->second.type +
                 " in the table " + seen->second.table + " and the type " + type +
                 " in the table " + tableName + ": the union table cannot hold both.";
        return -1;
      }
    }
  }
  columns_.clear();
  // The columns come out in key order (by kind, then length, then collated name), not in table
  // order.
  for (const auto& [key, field] : union_) columns_.push_back(field);
  return 0;
}

int TableGlobalInit::DropGlobalTable() {
  return ExecSql(std::string("DROP TABLE ") + kGlobalTable);
}

int TableGlobalInit::CreateGlobalTable() {
  // Each connection sees only the rows it wrote, kept until it closes: one workstation's
  // refill never touches another's.
  std::string text = std::string("CREATE GLOBAL TEMPORARY TABLE ") + kGlobalTable + " (\n";
  for (const auto& column : columns_) {
    // Names are checked before any statement runs, so a bad name creates nothing.
    if (!IsPlainIdentifier(column.FieldName)) {
      error_ = "The field name \"" + column.FieldName + "\" cannot name a column.";
      return -2;
    }
    std::string type = GlobalColumnType(column);
    // The number column gets no default; the trigger fills it when it is NULL.
    if (column.FieldName == kGlobalNumber)
      type += " NOT NULL";
    else if (type == "INTEGER")
      type += " default '0'";
    else if (type.rfind("CHAR(", 0) == 0)
      type += " default ''";
    text += column.FieldName + " " + type + ",\n";
  }
  text += std::string("CONSTRAINT PK_GLOBAL_NUMBER PRIMARY KEY (") + kGlobalNumber +
          "))\nON COMMIT PRESERVE ROWS";
  // The steps run in order: table, then generator and trigger, then index. A failure stops the
  // chain with the earlier steps left done.
  int r = ExecSql(text);
  if (r != 0) return r;
  r = CreateGlobalTableKey();
  if (r != 0) return r;
  return CreateGlobalTableOrder();
}

int TableGlobalInit::CreateGlobalTableOrder() {
  // The window's own order (by kind, then as the rows were copied) is read a page at a time
  // over this index, not sorted at every showing.
  return ExecSql(std::string("CREATE INDEX ") + kGlobalOrderIndex + " ON " + kGlobalTable + " (" +
                 kRecordType + ", " + kGlobalNumber + ")");
}

bool TableGlobalInit::GlobalOrderExists() {
  if (!db_) return false;
  // A query of its own, not the shared one, so it neither disturbs that query's result nor passes
  // through deferral.
  QSqlQuery query(db_->Db());
  query.setForwardOnly(true);
  query.prepare("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ? AND RDB$RELATION_NAME = ?");
  query.addBindValue(QString::fromLatin1(kGlobalOrderIndex));
  query.addBindValue(QString::fromLatin1(kGlobalTable));
  return query.exec() && query.next();
}

int TableGlobalInit::CreateGlobalTableKey() {
  if (!GeneratorExists(kGlobalGenerator)) {
    const int r = ExecSql(std::string("CREATE GENERATOR ") + kGlobalGenerator);
    if (r != 0) return r;
  }
  // The generator starts again at 1 at every creation, so the first row numbered by GEN_ID gets 2.
  int r = ExecSql(std::string("SET GENERATOR ") + kGlobalGenerator + " TO 1");
  if (r != 0) return r;
  const std::string number = kGlobalNumber;
  // A row inserted with its own number keeps it; only a NULL number is drawn from the generator.
  r = ExecSql(std::string("CREATE OR ALTER TRIGGER ") + kGlobalTrigger + " FOR " + kGlobalTable +
              "\nACTIVE BEFORE INSERT POSITION 0\nAS\nBEGIN\n  IF (NEW." + number +
              " IS NULL) THEN\n    NEW." + number + " = GEN_ID(" + kGlobalGenerator +
              ", 1);\nEND");
  return r;
}

void ReadTablesConfig(const std::string& tablesFile, TTypeList& tables,
                      const std::vector<std::string>& databaseTables) {
  tables.clear();
  CfgLines lines;
  CfgReadLines(tablesFile, lines);
  const CfgTableSections file(lines);
  // A kind is kept only when its TableName names a database table, compared upper-cased; sections
  // without a name are skipped.
  for (int n : file.Tables()) {
    const CfgLines section = file.Table(n);
    const std::string name = CfgGetString(&section, "TableName");
    if (section.empty() || name.empty()) continue;
    const std::string upper = UpperName(name);
    for (const auto& databaseTable : databaseTables)
      if (UpperName(databaseTable) == upper) tables.push_back(ReadKindConfig(section, n));
  }
}

void ReadFieldsConfig(const std::string& tablesFile, TFieldList& fields,
                      const TTypeDataBase& table) {
  fields.clear();
  // A kind without a positive section number has no fields.
  if (table.SectionNumber <= 0) return;
  CfgLines lines;
  CfgReadLines(tablesFile, lines);
  fields = ReadTableFields(lines, table.SectionNumber, false);
}

void RemoveBlobColumns(TFieldList& columns) {
  // Columns are removed by name alone, whatever their type.
  std::erase_if(columns, [](const TBaseFieldData& c) {
    const std::string name = UpperName(c.FieldName);
    return name == "DATA" || name == "EDIT";
  });
}

int RebuildGlobalTable(DatabaseConnection& db, const std::string& tablesFile,
                       std::string* error, std::vector<std::string>* deferred) {
  TableGlobalInit global(&db);
  // An error from the constructor's catalog query, with the database's own text appended.
  if (!global.GetErrorText().empty()) {
    if (error) *error = global.GetErrorText() + " " + global.GetDatabaseErrorText();
    return -1;
  }
  global.SetTablesFile(tablesFile);
  if (global.ReadTablesFile() != 0) {
    if (error) *error = global.GetErrorText();
    return -2;
  }
  if (global.BuildGlobalColumns() != 0) {
    // No record kind: there is nothing to build the table from.
    if (global.Tables() && global.Tables()->empty()) return 0;
    if (error) *error = global.GetErrorText();
    return -2;
  }
  TFieldList& columns = global.Columns();
  RemoveBlobColumns(columns);
  TableGlobalInit::AddFixedColumns(columns);
  // "RECORD_TYPE" holds the longest title of the kinds (in characters, as the column
  // counts them).
  TBaseFieldData* recordType = nullptr;
  for (auto& column : columns)
    if (column.FieldName == kRecordType) recordType = &column;
  // The length becomes the larger of the default 25 and the longest kind title in code points: a
  // 30-letter Cyrillic title, 60 bytes in UTF-8, gives 30.
  if (recordType)
    for (const auto& kind : *global.Tables())
      recordType->FieldLength = std::max<std::int32_t>(
          recordType->FieldLength,
          static_cast<std::int32_t>(QString::fromStdString(kind.TableTitle).toUcs4().size()));

  // A refused statement: -1 without a connection, otherwise -2, with the database's text.
  auto failed = [&](int r) {
    if (error) {
      *error = global.GetErrorText();
      if (!global.GetDatabaseErrorText().empty()) *error += ": " + global.GetDatabaseErrorText();
    }
    return r == -1 ? -1 : -2;
  };
  if (global.GlobalTableExists()) {
    // The columns by name: their order follows the collation the table was made under.
    std::map<std::string, std::string> present;
    for (const CatalogColumn& column : ListColumnTypes(db, kGlobalTable))
      present[column.Name] = column.Type;
    // The table is kept only when it has exactly the wanted column names, each with the same type
    // text.
    bool same = present.size() == columns.size();
    // A "RECORD_TYPE" narrower than the titles is widened in place, keeping the rows.
    bool widen = false;
    for (const TBaseFieldData& column : columns) {
      if (!same) break;
      const auto it = present.find(UpperName(column.FieldName));
      same = it != present.end();
      if (!same || it->second == GlobalColumnType(column)) continue;
      // atoi stops at the closing bracket: "CHAR(25)" against a wanted length of 31 reads 25 and
      // asks for widening; any other type difference forces a rebuild.
      widen = &column == recordType && it->second.rfind("CHAR(", 0) == 0 &&
              std::atoi(it->second.c_str() + 5) < recordType->FieldLength;
      same = widen;
    }
    // A table shared by all connections (that of older databases) is made anew.
    bool own = false;
    if (same) {
      const int r = global.IsConnectionTable(own);
      if (r != 0) return failed(r);
      same = own;
    }
    // A missing generator or trigger also forces a rebuild.
    if (same && global.GeneratorExists(kGlobalGenerator) &&
        TriggerExists(db, kGlobalTrigger, kGlobalTable)) {
      // The checks above ran directly; the statements issued from here on are subject to deferral.
      global.DeferStatements(deferred);
      // A table made before the window's order had its index gets it.
      if (!global.GlobalOrderExists()) {
        const int r = global.CreateGlobalTableOrder();
        if (r != 0) return failed(r);
      }
      // With nothing to change, the table and its rows are kept.
      if (!widen) return 0;
      const int r = global.ExecSql(std::string("ALTER TABLE ") + kGlobalTable + " ALTER COLUMN " +
                                   kRecordType + " TYPE " + GlobalColumnType(*recordType));
      if (r == 0) return 0;
      // -1 means there is no connection and ends the rebuild.
      if (r == -1) return failed(r);
      // Refused: the table is made anew below.
    }
  }
  global.DeferStatements(deferred);
  // Reached for a missing table or any mismatch; an existing table is dropped with its rows before
  // the new one is created.
  if (global.GlobalTableExists()) {
    const int r = global.DropGlobalTable();
    if (r != 0) return failed(r);
  }
  const int r = global.CreateGlobalTable();
  if (r != 0) return failed(r);
  return 0;
}

}  // namespace records
