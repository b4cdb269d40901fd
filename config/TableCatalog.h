#pragma once
#include <string>
#include <vector>

// What the configuration readers need to know of the database: which user tables exist
// and which columns a table has. The record database implements it over the Firebird
// catalog; tests use an in-memory catalog.
class TableCatalog {
 public:
  virtual ~TableCatalog() = default;
  // Names of the user tables (no system, monitoring or security tables). Empty when the
  // database cannot be queried.
  virtual std::vector<std::string> ListUserTables() = 0;
  // Column names of one table, in column order; empty for an unknown table.
  virtual std::vector<std::string> ListTableColumns(const std::string& table) = 0;
};
