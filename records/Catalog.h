#pragma once
// The database catalog: user tables and their columns, and the rules by which names from
// the configuration become SQL identifiers. A table or column name enters a statement
// only as the catalog spells it, in double quotes.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
// code. Kind says how the database converts a text for the column.
struct CatalogColumn {
  enum Kind {
    kOther,     // a number with a fraction, a time, a truth value, ...: read by the database
    kText,      // CHAR, VARCHAR: Characters at most (0: not said)
    kDateTime,  // DATE, TIMESTAMP
    kTime,      // TIME
    kWhole,     // SMALLINT, INTEGER, BIGINT without a scale: Lowest to Highest
    kBlob,      // takes any text
  };
  std::string Name;
  std::string Type;
  Kind Sort = kOther;
  std::size_t Characters = 0;
  long long Lowest = 0, Highest = 0;
};
// The columns of a table with their types, in column order; the table name as the catalog
// spells it. A catalog that cannot be read gives none, and the trace says why.
std::vector<CatalogColumn> ListColumnTypes(DatabaseConnection& db, const std::string& table,
                                           const ConfigTrace& trace = {});

// True when the database has a generator (sequence) or a trigger of exactly that name, the
// trigger of that table (of none: a trigger of the database, on a connection or a commit).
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
  explicit CatalogCache(DatabaseConnection& db, ConfigTrace trace = {})
      : db_(db), trace_(std::move(trace)) {}
  // The catalog spelling of a user table; none when the database has no such table.
  std::optional<std::string> Table(const std::string& name);
  // The catalog spelling of a column of a table found by Table; none when it has no such
  // column.
  std::optional<std::string> Column(const std::string& table, const std::string& column);
  // How the database takes a text for a column found by Column, as it converts a text for
  // it: a text column holds its length in characters, a date or time column reads its
  // value from at most kLongestDateText bytes; trailing blanks count for neither. A day
  // written "D.M.Y" or "Y-M-D" (a year of four digits, or of two but for 29 February) and a
  // whole number in the range of its column are taken; whatever else a date, time or number
  // column is given only the database can tell (Ask). A blob, a column the catalog did not
  // describe and an unknown column take it.
  static constexpr std::size_t kLongestDateText = 102;
  // kNotRead: the database reads no value from the text (its own answer, never Takes's).
  enum class Fit { kFits, kTooLong, kAsk, kNotRead };
  Fit Takes(const std::string& table, const std::string& column, std::string_view text);
  void Forget();

 private:
  struct Columns {
    bool loaded = false;
    std::vector<std::string> names;
    std::vector<CatalogColumn> columns;  // by position in names
  };
  DatabaseConnection& db_;
  ConfigTrace trace_;
  bool tablesLoaded_ = false;
  std::vector<std::string> tables_;
  std::map<std::string, Columns> columns_;
};

}  // namespace records
