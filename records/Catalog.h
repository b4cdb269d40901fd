#pragma once
// The database catalog: user tables and their columns, and the rules by which names from
// the configuration become SQL identifiers. A table or column name enters a statement
// only as the catalog spells it, in double quotes.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigTrace.h"
#include "config/TableCatalog.h"

namespace records {

class DatabaseConnection;

// Names in upper case, as the database compares unquoted names (letters of any alphabet).
std::string UpperName(const std::string& name);
// Whether two column names name one column as the database compares unquoted names that
// the configuration and the viewer's answers use: ASCII letters in either case.
bool SameColumnName(std::string_view a, std::string_view b);
// The name without trailing blanks.
std::string TrimRight(const std::string& text);

// The name in double quotes, inner double quotes doubled.
std::string QuoteIdentifier(const std::string& name);

// A name that may stand unquoted in DDL: an ASCII letter, then ASCII letters, digits, "_"
// and "$", at most 31 characters.
bool IsPlainIdentifier(const std::string& name);

// The entry of names that equals the name exactly, or else the last one that equals it
// in upper case; none when there is no such entry.
std::optional<std::string> FindCatalogName(const std::vector<std::string>& names,
                                           const std::string& name);

// The user tables of the database: every relation without the system flag (so neither the
// "RDB$" tables nor the monitoring "MON$" and security "SEC$" tables), trailing blanks cut,
// in name order. When the query fails the trace gets "Cannot send query to DataBase.
// Please restart application" and the list keeps what was read.
std::vector<std::string> ListUserTables(DatabaseConnection& db, const ConfigTrace& trace = {});

// The columns of one user table in column order. The table is found as FindCatalogName
// finds it among the user tables; an unknown table gives no columns.
std::vector<std::string> ListTableColumns(DatabaseConnection& db, const std::string& table,
                                          const ConfigTrace& trace = {});

// One column with its type as the schema statements write it: "INTEGER", "BIGINT", "CHAR(n)",
// "VARCHAR(n)", "DATE", "TIMESTAMP", "BLOB"; other types as "TYPE" and the catalog's type
// code.
struct CatalogColumn {
  std::string Name;
  std::string Type;
};
// The columns of a table with their types, in column order; the table name as the catalog
// spells it.
std::vector<CatalogColumn> ListColumnTypes(DatabaseConnection& db, const std::string& table);

// True when the database has a generator (sequence) or a trigger of exactly that name.
bool GeneratorExists(DatabaseConnection& db, const std::string& name);
bool TriggerExists(DatabaseConnection& db, const std::string& name, const std::string& table);

// The catalog interface of the configuration readers over a connection.
class FirebirdCatalog : public TableCatalog {
 public:
  explicit FirebirdCatalog(DatabaseConnection& db, ConfigTrace trace = {});
  std::vector<std::string> ListUserTables() override;
  std::vector<std::string> ListTableColumns(const std::string& table) override;

 private:
  DatabaseConnection& db_;
  ConfigTrace trace_;
};

// The catalog names of tables and their columns, read once and kept until Forget (a name
// not found is looked up afresh). The record statements resolve every table and column
// name through it.
class CatalogCache {
 public:
  explicit CatalogCache(DatabaseConnection& db) : db_(db) {}
  // The catalog spelling of a user table; none when the database has no such table.
  std::optional<std::string> Table(const std::string& name);
  // The catalog spelling of a column of a table found by Table; none when it has no such
  // column.
  std::optional<std::string> Column(const std::string& table, const std::string& column);
  // Whether the database takes a text for a column found by Column, as it converts a text
  // for it: a text column holds its length in characters, a date or time column reads its
  // value from at most kLongestDateText bytes; trailing blanks count for neither. Every
  // other column, and one the catalog did not describe, takes it.
  static constexpr std::size_t kLongestDateText = 102;
  bool TextFits(const std::string& table, const std::string& column, std::string_view text);
  void Forget();

 private:
  // The longest text of a column: none, characters or bytes.
  struct TextLimit {
    enum Unit { kNone, kCharacters, kBytes } unit = kNone;
    std::size_t length = 0;
  };
  struct Columns {
    bool loaded = false;
    std::vector<std::string> names;
    std::vector<TextLimit> limits;  // by position in names
  };
  DatabaseConnection& db_;
  bool tablesLoaded_ = false;
  std::vector<std::string> tables_;
  std::map<std::string, Columns> columns_;
};

}  // namespace records
