#pragma once
// The main window's record database: the connection of "Database.cfg", its catalog and
// the record statements.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "config/ConfigTrace.h"
#include "config/TableCatalog.h"
#include "config/TablesConfig.h"

namespace records {
class DatabaseConnection;
class FirebirdCatalog;
class RecordTableSql;
}  // namespace records

namespace forms {

// The database could not be opened: where it was looked for and the engine's words; or,
// with SettingsFile, the settings file that names it cannot be read (EngineText: why), so
// that no database was opened at all. what() is the operator's message of the moment it
// was thrown (DatabaseOpenMessage), so that any box showing it speaks his language.
struct DatabaseOpenError : std::runtime_error {
  DatabaseOpenError(std::string location, std::string engineText, std::string settingsFile = "");
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Location;
  std::string EngineText;
  std::string SettingsFile;
  std::string Message;
};

// What the operator reads when the database cannot be opened: the path, the file that
// names it ("Database.cfg") and, last, the engine's own words. For a settings file that
// cannot be read: that file, why, and that no database is open.
std::string DatabaseOpenMessage(const DatabaseOpenError& error);

class MainDatabase {
 public:
  // location: the database to open; empty: the one "Database.cfg" names.
  explicit MainDatabase(std::string location = "");
  ~MainDatabase();

  // Opens the connection; throws DatabaseOpenError when it cannot be opened, or when
  // "Database.cfg" is there but cannot be read (no other database is opened in the place of
  // the one it names). Statements commit by themselves unless a transaction is begun.
  void Open();
  // Ends the transaction with commit and closes.
  void Close();
  bool IsOpen() const;
  // Commits and keeps a transaction going.
  void CommitRetaining();
  // Whether a database file opens with this database's user and password (on a
  // connection of its own); the reason in *error when not.
  bool CheckFile(const std::string& path, std::string* error) const;

  records::DatabaseConnection& Connection() { return *connection_; }
  // What the connection opens: a local path or "host:/path".
  const std::string& Location() const { return location_; }
  TableCatalog& Catalog();
  // Where the catalog's trace lines go (the trace page); set before the first Catalog().
  void SetTrace(ConfigTrace trace) { trace_ = std::move(trace); }
  // A line for the trace page.
  void Trace(const std::string& line) const { WriteTrace(trace_, line); }
  // What the record statements tell between the slices of a wait for another workstation
  // (the text that says so); set before the first Sql().
  void SetWaiting(std::function<void(const std::string& text)> waiting) {
    waiting_ = std::move(waiting);
  }
  // The record statements over the window's record kinds.
  records::RecordTableSql& Sql(const TTypeList* kinds);

 private:
  std::string location_;
  std::string user_;
  std::string password_;
  std::string settingsProblem_;  // why "Database.cfg" cannot be read; empty when it can
  ConfigTrace trace_;
  std::function<void(const std::string& text)> waiting_;
  std::unique_ptr<records::DatabaseConnection> connection_;
  std::unique_ptr<records::FirebirdCatalog> catalog_;
  std::unique_ptr<records::RecordTableSql> sql_;
};

}  // namespace forms
