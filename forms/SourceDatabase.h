#pragma once
// The other record database of the import window: a connection of its own, opened only
// for a file the operator chose, with the user and password of "Database.cfg"; the grid's
// statement over a kind's table that its catalog lists, and the rows read whole (blobs
// included) when they are sent.
#include <QSqlRecord>
#include <memory>
#include <optional>
#include <string>

#include "config/TablesConfig.h"
#include "forms/GridStatement.h"

namespace records {
class DatabaseConnection;
class FirebirdCatalog;
}  // namespace records

namespace forms {

class SourceDatabase {
 public:
  SourceDatabase();
  ~SourceDatabase();

  // Opens the file; false, with the engine's words in *error, when it cannot be opened.
  bool Open(const std::string& path, std::string* error);
  void Close();
  bool IsOpen() const;
  records::DatabaseConnection& Connection() { return *connection_; }

  // The grid's statement over the table: the fields that the table has (their selection
  // left out) and "NUMBER"; none when the catalog does not list the table.
  std::optional<GridStatement> Statement(const std::string& table, const TFieldList& fields);
  // The row of the table with that "NUMBER" as the viewer link sends it; empty when none.
  QSqlRecord ReadRow(const std::string& table, qint64 number);

 private:
  std::unique_ptr<records::DatabaseConnection> connection_;
  std::unique_ptr<records::FirebirdCatalog> catalog_;
};

}  // namespace forms
