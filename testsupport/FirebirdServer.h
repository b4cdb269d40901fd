#pragma once
// A private Firebird server for the tests of several workstations on one database: the
// Debian server binary started on a free port of 127.0.0.1 with a folder of its own (its
// firebird.conf, lock and temporary folders, and a security database whose SYSDBA password
// the fixture sets), so that it neither needs nor touches the system's server. It runs as
// the user running the test (root included) and is ended with the fixture, or with the
// test process should that die first.
//
//   FirebirdServer server;                       // started; ASSERT_TRUE(server.Ok()) << server.Error();
//   std::string error;
//   ASSERT_TRUE(server.CreateDatabase("ws.gdb", tablesFile, &error)) << error;
//   db.Open(server.Location("ws.gdb"), server.User(), server.Password(), &error);
//   server.Stop(); ... server.Start();           // an outage: connections break, the port stays
#include <sys/types.h>

#include <string>
#include <vector>

#include "testsupport/TempDir.h"

class FirebirdServer {
 public:
  // Prepares the server's folder and starts it; Ok() tells whether that worked.
  FirebirdServer();
  ~FirebirdServer();
  FirebirdServer(const FirebirdServer&) = delete;
  FirebirdServer& operator=(const FirebirdServer&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Starts the server (again, after Stop) on its port and waits until it accepts
  // connections. False, with Error() set, when it does not come up.
  bool Start();
  // Ends the server as an administrator stopping the service does (SIGTERM, then SIGKILL
  // when it lingers): every connection to it breaks.
  void Stop();
  // Ends the server at once (SIGKILL), as a crash or a power cut of its computer does.
  void Kill();
  bool Running() const { return pid_ > 0; }

  int Port() const { return port_; }
  std::string User() const { return "SYSDBA"; }
  std::string Password() const { return password_; }
  // A login of the server that owns no database of it, as an operator of a site has one:
  // it reaches what the database's owner granted it or everyone.
  std::string OperatorUser() const { return "KLOPERATOR"; }
  std::string OperatorPassword() const { return password_ + "op"; }

  // The file's path on the server's computer (a file of the server's folder).
  std::string Path(const std::string& file) const { return dir_.File("data/" + file); }
  // The connection string of that file through the server: "127.0.0.1/port:/path".
  std::string Location(const std::string& file) const;

  // Creates the database file on the server and, with a tables file, the record tables of
  // its kinds through the schema code the installer runs (which may add view settings to
  // that file: pass a copy). False, with *error set, on any failure.
  bool CreateDatabase(const std::string& file, const std::string& tablesFile,
                      std::string* error = nullptr);

 private:
  bool Prepare();
  bool Launch();
  pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
              const std::string& output) const;

  TempDir dir_;
  std::string fbRoot_;  // the installed server's own folder (plug-ins, character sets)
  std::string password_;
  std::string error_;
  int port_ = 0;
  pid_t pid_ = -1;
};
