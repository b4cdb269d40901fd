#pragma once
// The union table "GLOBAL_TABLE": one row per record of the chosen record kinds, with the
// columns of all record tables side by side, the key "GLOBAL_NUMBER" numbered by the
// generator "GEN_PK_GLOBALTABLE" through the trigger "BI_GLOBALTABLE", and the kind's title
// in "RECORD_TYPE". It is a working copy of each connection: a global temporary table whose
// rows belong to the connection that wrote them and last until it closes.
//
// TableGlobalInit serves the main program (existence checks, column list, emptying,
// fixed columns) and the installer, which builds the table from "Tables.cfg"
// (RebuildGlobalTable).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "config/TablesConfig.h"

class QSqlQuery;

namespace records {

class DatabaseConnection;

inline constexpr char kGlobalTable[] = "GLOBAL_TABLE";
inline constexpr char kGlobalGenerator[] = "GEN_PK_GLOBALTABLE";
inline constexpr char kGlobalTrigger[] = "BI_GLOBALTABLE";
inline constexpr char kGlobalNumber[] = "GLOBAL_NUMBER";
// The index of the union table's own order: by kind, then by its key.
inline constexpr char kGlobalOrderIndex[] = "GLOBAL_TABLE_ORDER";
inline constexpr char kRecordType[] = "RECORD_TYPE";

// The two fixed columns of the union table, first "RECORD_TYPE", then "GLOBAL_NUMBER".
// Program-wide: a translated title stays and is the default of the next translation.
TFieldList& GlobalFixedColumns();

// The key by which fields of different record tables are taken for one column: ordered by
// kind, then length, then name in the user's collation (names taken in upper case, as the
// database compares unquoted names).
struct uniq_field_id {
  explicit uniq_field_id(const TBaseFieldData& field);
  std::string FieldName;
  std::int32_t FieldKind;
  std::int32_t FieldLength;
  bool operator<(const uniq_field_id& other) const;
};

// The type a field's column gets in the union table, as the create statement writes it
// without its default: "BLOB", "INTEGER", "TIMESTAMP" or "CHAR(n)"; the key
// "GLOBAL_NUMBER" is "BIGINT", so that the shared generator never runs past it.
std::string GlobalColumnType(const TBaseFieldData& field);

// One section of a configuration file held in memory (section line included; empty when
// the file or the section is missing).
class ConfigUnit {
 public:
  ConfigUnit(std::string fileName, const std::string& sectionName);
  void ReadSection(const std::string& sectionName);
  const CfgLines& Lines() const { return lines_; }
  bool Exists() const { return !lines_.empty(); }
  const std::string& SectionName() const { return sectionName_; }

 private:
  std::string fileName_;
  std::string sectionName_;
  CfgLines lines_;
};

class DB_Wrapper {
 public:
  explicit DB_Wrapper(DatabaseConnection* db);
  virtual ~DB_Wrapper();
  DB_Wrapper(const DB_Wrapper&) = delete;
  DB_Wrapper& operator=(const DB_Wrapper&) = delete;

  // 1-based position of the last table of the table list with this name (upper case on
  // both sides); 0 when none matches or there is no list.
  virtual int GetTableNumber(const std::string& name) const;

  // The last error text; "" while nothing failed.
  const std::string& GetErrorText() const { return error_; }
  // The database's own text of the last refused statement.
  const std::string& GetDatabaseErrorText() const { return databaseError_; }

  // Runs one statement of fixed text (names only, no values). 0 on success; -1 without a
  // connection ("Global table init error"); -2 when the database refuses it ("SQL statment
  // error"). A select leaves its result in Query().
  int ExecSql(const std::string& text);
  QSqlQuery* Query() { return query_.get(); }

  // The user tables of the database.
  void ListDatabaseTables(std::vector<std::string>& list);

  // From now on ExecSql does not run its statements but adds them to this list, for the
  // caller to run them in a transaction of its own (none: they run on the connection).
  void DeferStatements(std::vector<std::string>* deferred) { deferred_ = deferred; }

 protected:
  DatabaseConnection* db_;
  std::unique_ptr<QSqlQuery> query_;
  std::optional<TTypeList> tables_;
  std::string error_;
  std::string databaseError_;
  std::vector<std::string>* deferred_ = nullptr;
};

class TableGlobalInit : public DB_Wrapper {
 public:
  explicit TableGlobalInit(DatabaseConnection* db);
  ~TableGlobalInit() override;

  int GetTableNumber(const std::string& name) const override;

  // exists := a user table of exactly that name. 0, or the ExecSql result.
  int RelationExists(const std::string& name, bool& exists);
  bool GeneratorExists(const std::string& name);
  // The columns of a table in column order (names compared in upper case).
  void ListFields(std::vector<std::string>& list, const std::string& table);
  // Deletes every row of this connection (the generator goes on counting).
  int ClearGlobalTable();
  // own := the union table keeps rows per connection (a global temporary table whose rows
  // last until the connection closes). 0, or the ExecSql result.
  int IsConnectionTable(bool& own);
  static constexpr int kPreserveRowsTable = 4;  // RDB$RELATION_TYPE of such a table
  // Puts the fixed columns the list lacks at its head, with their titles in the current
  // language: with both missing the list begins "GLOBAL_NUMBER", "RECORD_TYPE".
  static void AddFixedColumns(TFieldList& list);
  void ClearFieldLists() { tableFields_.clear(); }
  // Diagnostic lines about the union table; -1 without a connection.
  int Describe(std::vector<std::string>& lines);

  // The installer's side.
  bool GlobalTableExists() const { return exists_; }
  void SetTablesFile(const std::string& fileName) { tablesFile_ = fileName; }
  int ReadTablesFile();
  int ReadTableFieldLists();
  // The union columns in key order; -1 when the fields cannot be read, there is no record
  // kind, or one field name stands for columns of different types (error text names it).
  int BuildGlobalColumns();
  const TFieldList& Columns() const { return columns_; }
  TFieldList& Columns() { return columns_; }
  const TTypeList* Tables() const { return tables_ ? &*tables_ : nullptr; }
  // The statements. Each returns 0 or the failing ExecSql result.
  int DropGlobalTable();
  int CreateGlobalTable();
  int CreateGlobalTableKey();
  // The index of the union table's own order, and whether the table has it.
  int CreateGlobalTableOrder();
  bool GlobalOrderExists();

 private:
  bool exists_ = false;
  TFieldList columns_;
  std::vector<TFieldList> tableFields_;
  std::string tablesFile_;
};

// Readers of "Tables.cfg" for the union table. The kinds keep the number of the section
// they were read from, and their fields are read from that section.
void ReadTablesConfig(const std::string& tablesFile, TTypeList& tables,
                      const std::vector<std::string>& databaseTables);
void ReadFieldsConfig(const std::string& tablesFile, TFieldList& fields,
                      const TTypeDataBase& table);

// Removes the record blobs "DATA" and "EDIT" (exactly these names) from the columns.
void RemoveBlobColumns(TFieldList& columns);

// Drops and creates "GLOBAL_TABLE" with its generator and trigger from the tables file,
// in the connection's transaction. Nothing is dropped when the new columns cannot be
// built, and nothing is changed when the table, generator and trigger already match (a
// table shared by all connections never matches).
// With `deferred`, the statements that change the table are not run but added to it, for
// the caller to run in a transaction that waits a bounded time for a union table another
// connection holds (dropping it needs the table to itself).
// 0 on success (also with no record kind); -1 when the table model cannot be set up;
// -2 when the columns cannot be built or a statement is refused (error text set).
int RebuildGlobalTable(DatabaseConnection& db, const std::string& tablesFile,
                       std::string* error = nullptr,
                       std::vector<std::string>* deferred = nullptr);

}  // namespace records
