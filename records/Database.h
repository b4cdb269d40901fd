#pragma once
// The record database: where it lies, how it is created and how a connection to it is
// opened. The database is Firebird with the embedded engine: a local path is opened
// directly by this process; a path of the form "host:/path" reaches a Firebird server.
#include <QSqlDatabase>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ReadStatus.h"

class QSqlError;
class QSqlQuery;

namespace records {

// "Database.cfg" of the program folder, section "Database": "Path", "User", "Password".
// A missing file or value takes the default below.
struct DatabaseSettings {
  std::string Path = "Db/Ruvelo.gdb";
  std::string User = "SYSDBA";
  std::string Password = "tulipgate";
};

DatabaseSettings LoadDatabaseSettings(const std::string& fileName);
// The settings of "Database.cfg" in the program folder.
DatabaseSettings LoadDatabaseSettings();
// The same, telling whether the file could be read. A missing file reads as the defaults.
// A file that is there but cannot be read (no configuration text, a folder, a link to
// nothing, no access) or that is empty (nothing but blanks and line ends: what a write cut
// short leaves) gives the defaults and why: its defaults name no database that may stand
// in for the one it was meant to name. settings: the values read, or the defaults.
platform::ReadStatus ReadDatabaseSettings(const std::string& fileName, DatabaseSettings& settings);
// The path of "Database.cfg" in the program folder.
std::string DatabaseSettingsFile();

// True for a path that names a database on a server ("host:/path", "host/port:/path").
bool IsServerDatabasePath(const std::string& path);

// What the connection opens: a server path unchanged, an absolute local path unchanged,
// a relative local path joined to the folder.
std::string DatabaseLocation(const DatabaseSettings& settings, const std::string& folder);

// Creates an empty database file (UTF8, dialect 3) through the client library. False,
// with *error set, when the file exists or the engine refuses.
bool CreateDatabaseFile(const std::string& path, const std::string& user,
                        const std::string& password, std::string* error = nullptr);

// True when another process holds a database file of this computer with its engine (the
// embedded engine of another user's program, say), which locks the file it opens. The
// file is opened without waiting and only a regular file is asked.
bool DatabaseFileHeld(const std::string& path);

// Opens a database file on a connection of its own with these settings, reads from it
// and closes it again: true when the engine works with the file; false, with *error set,
// when it is no database (or one the engine cannot use).
bool CheckDatabaseFile(const std::string& path, const std::string& user,
                       const std::string& password, std::string* error = nullptr);

// The text of a database error for trace lines and messages; never empty (an error
// without words is a statement on a connection that is not open).
std::string ErrorText(const QSqlError& error);
// The same of a status vector of the engine's client library (its ISC_STATUS array).
std::string EngineStatusText(const std::intptr_t* status);

// The server part of a location ("host" of "host:/path" or "host/port:/path"); empty for a
// local path.
std::string ServerName(const std::string& location);
// What the operator reads when the connection to the database is lost: in the operator's
// language, with the server's name for a database on a server.
std::string ConnectionLostText(const std::string& location);
// Whether the disk of a database of this computer is full: less room is left on its file
// system than the engine needs to grow the file by a few pages. False for a database on a
// server, whose disk is not seen from here, and when the file system cannot be asked.
bool DatabaseDiskFull(const std::string& location);
// What the operator reads when a write failed for a full disk of the database.
std::string DatabaseDiskFullText();

// The engine's handle of the attachment under an open connection (the Firebird driver of
// Qt Sql hands it out: an isc_db_handle); 0 for a connection that is not open.
std::uint32_t EngineAttachment(const QSqlDatabase& db);
// Whether an open connection no longer reaches its database: the server went away, shut the
// database or the connection down, or the network broke. One short question to the server.
bool AttachmentLost(const QSqlDatabase& db);

// The folders where the database engine of this process keeps the temporary files of its
// sorts, as it chooses them; several are joined with ", ".
std::string EngineTempFolders();
// Whether a statement failed because the engine found no room for the temporary files of
// its sort.
bool TempSpaceFull(const QSqlError& error);
// What the operator reads then, in the operator's language: the temporary folders of this
// computer's engine named, or the server of a database on a server.
std::string TempSpaceFullText(const std::string& location);

// What makes the statement the engine runs on that open connection give up with an error
// ("operation was cancelled"), called from any thread while the connection stays open (see
// DatabaseConnection::Canceller); it does nothing for a connection that is not open.
std::function<void()> EngineCanceller(const QSqlDatabase& connection);

// One named connection of this process. Values go through bound parameters only; the
// connection character set is UTF8.
class DatabaseConnection {
 public:
  DatabaseConnection();
  ~DatabaseConnection();
  DatabaseConnection(const DatabaseConnection&) = delete;
  DatabaseConnection& operator=(const DatabaseConnection&) = delete;

  bool Open(const std::string& location, const std::string& user, const std::string& password,
            std::string* error = nullptr);
  // Reopens with the parameters of the last Open.
  bool Reopen(std::string* error = nullptr);
  // Ends an open transaction with commit, then closes.
  void Close();
  bool IsOpen() const;

  // An explicit transaction; without one every statement commits by itself.
  bool Begin();
  // False when the database refused the commit: CommitError() then tells why.
  bool Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }
  // The database's words for the last commit it refused; empty after one it took.
  const std::string& CommitError() const { return commitError_; }

  // A run of many short transactions (an import batch): each Begin..Commit inside the run
  // is committed on its own, and a Rollback undoes its unit alone. On a database of a
  // server each unit is a database transaction of its own, so that it sees what other
  // workstations committed before it began; what runs outside units commits by itself. A
  // local database is this process's alone (the engine opens it for one process only): one
  // transaction stays open for the run and each unit ends with a commit that keeps it open
  // (COMMIT RETAIN), so that statements prepared for one record serve the next; what runs
  // outside units is committed with the next Commit or Rollback, or at EndRun. Runs do not
  // nest.
  bool BeginRun();
  void EndRun();
  // A unit of a run whose only change is one statement, which the database makes whole
  // or not at all: in the one transaction of a local run it takes no savepoint, a Rollback
  // of it has nothing of its own to undo and commits what ran outside units, and a Commit
  // that fails undoes all that is not committed. Otherwise it is Begin.
  bool BeginSingleChange();
  bool InRun() const { return inRun_; }

  // True when the connection was opened and no longer reaches its database: the server
  // went away, shut the database or this connection down, or the network broke. A
  // connection closed on purpose is not lost.
  bool ConnectionLost();
  // Makes a lost connection usable again: opens it anew with the parameters of the last
  // Open once the server is back. True when the connection is open and reaches its
  // database; false, with *error the lost-connection text (ConnectionLostText), when it
  // was lost and the server cannot be reached yet. A connection closed on purpose stays
  // closed (false, no error).
  bool Recover(std::string* error = nullptr);

  QSqlDatabase Db() const;
  const std::string& Location() const { return location_; }

  // What makes the statement the engine runs on this connection give up with an error
  // ("operation was cancelled"), called from any thread while the connection stays open:
  // the guard of a long step that a shutdown signal must be able to end. Taken on the
  // connection's own thread; it does nothing for a connection that is not open.
  std::function<void()> Canceller() const;

  // Counts the times the connection was opened: one opened anew (by Recover too) holds
  // nothing of what the attachment before it held, such as the rows of its temporary tables.
  std::uint64_t Opens() const { return opens_; }

  // Changes whenever the connection opens or closes or a transaction begins or ends:
  // statements prepared before belong to a transaction that is gone.
  std::uint64_t Generation() const { return generation_; }

 private:
  std::string name_;
  std::string commitError_;
  std::string location_;
  std::string user_;
  std::string password_;
  // The statements of a local run, prepared once when it begins.
  enum RunStep { kSavepoint, kCommitRetain, kRollbackToSavepoint, kRollbackRetain, kRunSteps };
  bool RunStatement(RunStep step);
  std::unique_ptr<QSqlQuery> runSteps_[kRunSteps];

  bool inTransaction_ = false;
  bool inRun_ = false;
  bool retained_ = false;       // the run keeps one transaction open (a local database)
  bool unitSavepoint_ = false;  // the unit of that run took a savepoint
  bool lost_ = false;           // the connection broke and is not open again yet
  std::uint64_t generation_ = 0;
  std::uint64_t opens_ = 0;
};

// A run over the connection for as long as the guard lives, when none is going on: an
// import batch opens one, each of its records committed on its own. A connection that is
// closed, already in a run or in a transaction is left as it is.
class DatabaseRun {
 public:
  explicit DatabaseRun(DatabaseConnection* db)
      : db_(db), own_(db && db->IsOpen() && !db->InRun() && !db->InTransaction() &&
                      db->BeginRun()) {}
  ~DatabaseRun() { End(); }
  DatabaseRun(const DatabaseRun&) = delete;
  DatabaseRun& operator=(const DatabaseRun&) = delete;
  // Ends the run this guard began (its work is committed); nothing otherwise.
  void End() {
    if (own_) db_->EndRun();
    own_ = false;
  }

 private:
  DatabaseConnection* db_;
  bool own_;
};

}  // namespace records
