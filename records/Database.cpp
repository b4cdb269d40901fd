/*
 * Finds, creates, checks and opens the Firebird record database, and turns engine failures into
 * texts for the operator. Settings come from the configuration file through ReadDatabaseSettings,
 * and DatabaseLocation turns their path into what a connection opens. DatabaseConnection::Open
 * keeps that location, user and password so that Reopen and Recover can attach again later. Before
 * the Qt driver attaches to a local database, a short attachment of the client library's own
 * carries the engine settings, and it is detached once the driver is in. Transactions and local
 * runs share the flags inTransaction_, inRun_, retained_ and unitSavepoint_, while opening,
 * closing and database transaction steps advance generation_.
 */
#include "records/Database.h"

#include <QSqlQuery>

#include <firebird/Interface.h>
#include <ibase.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"

namespace records {
namespace {

// The section of the settings file that ReadDatabaseSettings takes Path, User and Password from.
const char kSection[] = "Database";

// Appends one item of a database parameter buffer: the tag, a one-byte length, then the bytes.
// Callers keep each text at 255 bytes or fewer, which is all that single length byte can carry.
void AddDpbText(std::vector<char>& dpb, char tag, const std::string& text) {
  dpb.push_back(tag);
  dpb.push_back(static_cast<char>(text.size()));
  dpb.insert(dpb.end(), text.begin(), text.end());
}

// Appends a four-byte integer item, least significant byte first: 8192 goes in as 00 20 00 00
// after the tag and the length 4.
void AddDpbInt(std::vector<char>& dpb, char tag, std::uint32_t value) {
  dpb.push_back(tag);
  dpb.push_back(4);
  for (int i = 0; i < 4; ++i) dpb.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// How the engine of this process runs a local database: it collects the versions that
// deletes and changes leave behind in its own thread, and a statement that meets them passes
// over them. A statement that collected them as well (the engine's default) would contend
// with that thread for every page: the first read after a delete of a million rows took
// three times the work of the collection itself, and the operator waited for all of it.
constexpr char kLocalEngineConfig[] = "GCPolicy = background";

// The engine takes a database's settings when this process first opens it: a short
// attachment of its own carries them before the driver's, which then shares the database.
// 0 when it could not attach (the driver's own attachment then tells why).
isc_db_handle AttachWithLocalSettings(const std::string& path, const std::string& user,
                                      const std::string& password) {
  // A name too long for the buffer's one-byte lengths gives no attachment at all, and the driver's
  // own open then reports the problem.
  if (path.size() > 0xFFFF || user.size() > 255 || password.size() > 255) return 0;
  std::vector<char> dpb;
  dpb.push_back(isc_dpb_version1);
  AddDpbText(dpb, isc_dpb_user_name, user);
  AddDpbText(dpb, isc_dpb_password, password);
  // The same character set as the driver's connect option in Reopen, so both attachments agree on
  // it.
  AddDpbText(dpb, isc_dpb_lc_ctype, "UTF8");
  AddDpbText(dpb, isc_dpb_config, kLocalEngineConfig);
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  // A nonzero return means failure, and 0 then tells Reopen there is nothing to detach.
  if (isc_attach_database(status, static_cast<short>(path.size()), path.c_str(), &db,
                          static_cast<short>(dpb.size()), dpb.data()))
    return 0;
  return db;
}

// Joins every message of the status vector with "; ", fb_interpret moving the cursor on each time.
// A vector that yields no messages still gives a text.
std::string StatusText(const ISC_STATUS* status) {
  std::string text;
  const ISC_STATUS* vector = status;
  char buffer[512];
  while (fb_interpret(buffer, sizeof(buffer), &vector) > 0) {
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text.empty() ? std::string("database error") : text;
}

// Whether a status vector says that the attachment no longer reaches its database: a
// network error, the server or the database shut down, or an attachment the client library
// has already given up.
bool IsLostConnectionStatus(const ISC_STATUS* status) {
  // The engine codes that mean the attachment can no longer reach its database.
  static const ISC_STATUS kLost[] = {
      isc_network_error, isc_net_read_err,      isc_net_write_err, isc_net_connect_err,
      isc_lost_db_connection, isc_conn_lost,    isc_att_shutdown,  isc_shutdown,
      isc_shutinprog,    isc_bad_db_handle,     isc_net_init_error, isc_net_event_connect_err,
  };
  // Each item is a kind word followed by its argument. Only isc_arg_gds codes are compared against
  // the list, and the arguments of every other kind are stepped over.
  for (const ISC_STATUS* s = status; *s != isc_arg_end;) {
    const ISC_STATUS kind = *s++;
    if (kind == isc_arg_gds)
      for (ISC_STATUS code : kLost)
        if (*s == code) return true;
    if (kind == isc_arg_cstring) ++s;  // a length, then the text
    ++s;
  }
  return false;
}

}  // namespace

// The text before the first colon, cut at a slash: "srv/3050:/data/a.fdb" gives "srv".
std::string ServerName(const std::string& location) {
  if (!IsServerDatabasePath(location)) return {};
  const std::string host = location.substr(0, location.find(':'));
  return host.substr(0, host.find('/'));
}

std::string ConnectionLostText(const std::string& location) {
  const std::string server = ServerName(location);
  // A local database is named by its location, a server database by its host alone.
  if (server.empty())
    return GetLanguageText("TextDatabaseConnectionLost", "Нет связи с базой данных") + " " +
           location;
  return GetLanguageText("TextServerConnectionLost", "Нет связи с сервером базы данных") +
         " " + server;
}

bool DatabaseDiskFull(const std::string& location) {
  if (location.empty() || IsServerDatabasePath(location)) return false;
  // The folder is what precedes the last slash. A file right under the root gives "/", and a bare
  // file name gives the current folder.
  const std::string::size_type slash = location.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : location.substr(0, std::max<std::size_t>(slash, 1));
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return false;
  // A few of the largest pages the engine writes.
  constexpr unsigned long long kRoomNeeded = 4 * 32768;
  // The free blocks open to unprivileged users, times the fragment size, are compared with 4 ×
  // 32768 = 131072 bytes.
  return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kRoomNeeded;
}

std::string DatabaseDiskFullText() {
  return GetLanguageText("TextDatabaseDiskFull",
                         "На диске базы данных не осталось места: освободите место на диске.");
}

std::string EngineTempFolders() {
  // As the engine of this process chooses them: the folders its configuration names (a
  // relative one lies in its root folder), else FIREBIRD_TMP, else TMP, else /tmp.
  std::string folders;
  Firebird::IConfigManager* manager = Firebird::fb_get_master_interface()->getConfigManager();
  if (Firebird::IFirebirdConf* conf = manager ? manager->getFirebirdConf() : nullptr) {
    const char* configured = conf->asString(conf->getKey("TempDirectories"));
    const std::string root = manager->getRootDirectory() ? manager->getRootDirectory() : "";
    std::string list = configured ? configured : "";
    // Splits the semicolon list, trims each entry and roots the relative ones. "<=" visits the
    // last entry, or an empty list, exactly once. For example, root "/opt/fb" and list "tmp;
    // /var/tmp" give "/opt/fb/tmp, /var/tmp".
    for (std::size_t from = 0; from <= list.size();) {
      std::size_t end = list.find(';', from);
      if (end == std::string::npos) end = list.size();
      std::string folder = list.substr(from, end - from);
      // An entry of blanks only becomes empty here. The first erase removes it all, and the second
      // erases from npos + 1, which is 0.
      folder.erase(0, folder.find_first_not_of(" \t"));
      folder.erase(folder.find_last_not_of(" \t") + 1);
      if (!folder.empty() && folder.front() != '/' && !root.empty())
        folder = root + (root.back() == '/' ? "" : "/") + folder;
      if (!folder.empty()) folders += (folders.empty() ? "" : ", ") + folder;
      from = end + 1;
    }
    // The configuration object is given back once its list has been read.
    conf->release();
  }
  if (!folders.empty()) return folders;
  // Without configured folders the environment decides, and an empty variable counts as unset.
  for (const char* variable : {"FIREBIRD_TMP", "TMP"})
    if (const char* value = std::getenv(variable); value && *value) return value;
  return "/tmp";
}

bool TempSpaceFull(const QSqlError& error) {
  // The engine's own words for it, which its message file gives in English alone.
  return error.databaseText().contains("No free space found in temporary directories");
}

std::string TempSpaceFullText(const std::string& location) {
  const std::string server = ServerName(location);
  if (!server.empty())
    return GetLanguageText("TextServerTempFolderFull",
                           "Для сортировки не хватило места во временной папке сервера базы "
                           "данных") +
           " " + server;
  return GetLanguageText("TextTempFolderFull",
                         "Для сортировки не хватило места во временной папке базы данных: "
                         "освободите место на диске папки") +
         " " + EngineTempFolders();
}

platform::ReadStatus ReadDatabaseSettings(const std::string& fileName,
                                          DatabaseSettings& settings) {
  // Defaults are set first, so every early return leaves them in place.
  settings = DatabaseSettings{};
  struct stat link {};
  // Only a path that neither exists nor is a dangling link reads as missing, giving the defaults
  // with success. A link to nothing is passed on to CfgReadLines, which reports its failure.
  if (!platform::PathExists(fileName) && ::lstat(fileName.c_str(), &link) != 0)
    return platform::ReadStatus::Ok();
  CfgLines lines;
  const platform::ReadStatus read = CfgReadLines(fileName, lines);
  if (!read) return read;
  // Blanks, tabs, vertical tabs, form feeds and the Ctrl-Z character count as nothing, so a file
  // cut short to just those is reported empty.
  if (std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find_first_not_of(" \t\v\f\x1A") == std::string::npos;
      }))
    return platform::ReadStatus::Error(0, GetLanguageText("TextFileEmpty", "файл пуст"));
  CfgLines section;
  CfgExtractSection(&lines, kSection, &section);
  const std::string path = CfgGetString(&section, "Path");
  const std::string user = CfgGetString(&section, "User");
  const std::string password = CfgGetString(&section, "Password");
  // An empty value keeps the default rather than clearing it.
  if (!path.empty()) settings.Path = path;
  if (!user.empty()) settings.User = user;
  if (!password.empty()) settings.Password = password;
  return read;
}

DatabaseSettings LoadDatabaseSettings(const std::string& fileName) {
  DatabaseSettings settings;
  // The read status is dropped, so the settings hold the defaults whenever reading failed.
  ReadDatabaseSettings(fileName, settings);
  return settings;
}

std::string DatabaseSettingsFile() { return platform::ProgramFile("Database.cfg"); }

DatabaseSettings LoadDatabaseSettings() { return LoadDatabaseSettings(DatabaseSettingsFile()); }

bool IsServerDatabasePath(const std::string& path) {
  // "host:path" or "host/port:path".
  const std::size_t colon = path.find(':');
  // A leading colon, or a slash that opens the host, ends it or is followed by non-digits, means a
  // local path. So "/data/a:b.fdb" is local, while "srv/3050:/a.fdb" lies on a server.
  if (colon == std::string::npos || colon == 0) return false;
  const std::string host = path.substr(0, colon);
  const std::size_t slash = host.find('/');
  if (slash == std::string::npos) return true;
  if (slash == 0 || slash + 1 == host.size()) return false;
  for (std::size_t i = slash + 1; i < host.size(); ++i)
    if (host[i] < '0' || host[i] > '9') return false;
  return true;
}

std::string DatabaseLocation(const DatabaseSettings& settings, const std::string& folder) {
  if (IsServerDatabasePath(settings.Path)) return settings.Path;
  if (!settings.Path.empty() && settings.Path[0] == '/') return settings.Path;
  // A relative path, the empty one included, is joined to the folder.
  return platform::JoinPath(folder, settings.Path);
}

bool CreateDatabaseFile(const std::string& path, const std::string& user,
                        const std::string& password, std::string* error) {
  // Rejects whatever the one-byte parameter lengths or the call's path length cannot carry.
  if (path.empty() || user.size() > 255 || password.size() > 255 || path.size() > 0xFFFF) {
    if (error) *error = "invalid database path or user";
    return false;
  }
  // Whether a file already exists can only be checked here for a local path.
  if (!IsServerDatabasePath(path) && platform::FileExists(path)) {
    if (error) *error = "the database file exists already: " + path;
    return false;
  }
  std::vector<char> dpb;
  dpb.push_back(isc_dpb_version1);
  AddDpbText(dpb, isc_dpb_user_name, user);
  AddDpbText(dpb, isc_dpb_password, password);
  // 8 KiB pages and dialect 3, with UTF8 both for the stored text and for this attachment.
  AddDpbInt(dpb, isc_dpb_page_size, 8192);
  AddDpbInt(dpb, isc_dpb_sql_dialect, 3);
  AddDpbText(dpb, isc_dpb_set_db_charset, "UTF8");
  AddDpbText(dpb, isc_dpb_lc_ctype, "UTF8");

  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  if (isc_create_database(status, static_cast<short>(path.size()), path.c_str(), &db,
                          static_cast<short>(dpb.size()), dpb.data(), 0)) {
    if (error) *error = StatusText(status);
    return false;
  }
  // Only the file on disk is wanted, so the attachment that created it ends at once.
  isc_detach_database(status, &db);
  // The engine makes its files 0660 whatever the umask says.
  if (!IsServerDatabasePath(path)) ::chmod(path.c_str(), platform::CreationMode(0666));
  return true;
}

bool DatabaseFileHeld(const std::string& path) {
  if (IsServerDatabasePath(path)) return false;
  // What is no regular file is not waited on.
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  int r;
  // Retries the lock when a signal interrupts it. An exclusive lock refused without waiting means
  // another holder, and any other failure counts as not held.
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  const bool held = r != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::string EngineStatusText(const std::intptr_t* status) { return StatusText(status); }

// Database words come first, with the driver's words in parentheses: "x" and "y" give "x (y)".
std::string ErrorText(const QSqlError& error) {
  std::string text = error.databaseText().toStdString();
  const std::string driver = error.driverText().toStdString();
  // Qt refuses a statement on a connection that is not open without any words.
  if (text.empty() && driver.empty())
    return GetLanguageText("TextDatabaseNotOpen", "База данных не открыта");
  if (text.empty()) return driver;
  if (!driver.empty()) text += " (" + driver + ")";
  return text;
}

bool CheckDatabaseFile(const std::string& path, const std::string& user,
                       const std::string& password, std::string* error) {
  // Uses a connection of its own, so the caller's connection is left untouched. Counting
  // RDB$RELATIONS succeeds only on a database the engine can read.
  DatabaseConnection check;
  if (!check.Open(path, user, password, error)) return false;
  bool ok = false;
  {
    // The query lives in its own block so that it is gone before the connection closes.
    QSqlQuery q(check.Db());
    ok = q.exec("SELECT COUNT(*) FROM RDB$RELATIONS") && q.next();
    if (!ok && error) *error = ErrorText(q.lastError());
  }
  check.Close();
  return ok;
}

DatabaseConnection::DatabaseConnection() {
  // The atomic counter gives each object its own Qt connection name, kl_db_0, kl_db_1 and so on,
  // even when constructed on several threads.
  static std::atomic<int> counter{0};
  name_ = "kl_db_" + std::to_string(counter++);
}

DatabaseConnection::~DatabaseConnection() {
  Close();
  // Removed only after Close, so that the name's registry entry is freed once the copies taken
  // inside Close are gone.
  if (QSqlDatabase::contains(QString::fromStdString(name_)))
    QSqlDatabase::removeDatabase(QString::fromStdString(name_));
}

bool DatabaseConnection::Open(const std::string& location, const std::string& user,
                              const std::string& password, std::string* error) {
  // Closes first, which commits any transaction still open, then keeps the parameters for Reopen
  // and Recover.
  Close();
  location_ = location;
  user_ = user;
  password_ = password;
  return Reopen(error);
}

bool DatabaseConnection::Reopen(std::string* error) {
  Close();
  ++generation_;
  const QString name = QString::fromStdString(name_);
  // The named connection is added once and reused by later Reopen calls. Passing false fetches it
  // without opening it before the parameters are set.
  QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                 : QSqlDatabase::addDatabase("QIBASE", name);
  // An invalid connection means Qt found no QIBASE driver.
  if (!db.isValid()) {
    if (error) *error = "the Firebird driver of Qt Sql (QIBASE) is not installed";
    return false;
  }
  db.setDatabaseName(QString::fromStdString(location_));
  db.setUserName(QString::fromStdString(user_));
  db.setPassword(QString::fromStdString(password_));
  db.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
  isc_db_handle settings =
      IsServerDatabasePath(location_) ? 0 : AttachWithLocalSettings(location_, user_, password_);
  const bool opened = db.open();
  // Detached only after db.open, so the driver shares a database the engine has already set up. A
  // failure here changes nothing for the caller.
  if (settings) {
    ISC_STATUS_ARRAY ignored{};
    isc_detach_database(ignored, &settings);
  }
  if (!opened) {
    if (error) *error = ErrorText(db.lastError());
    return false;
  }
  ++opens_;
  return true;
}

void DatabaseConnection::Close() {
  // Closing clears the lost mark, so a connection closed on purpose never reports itself lost.
  lost_ = false;
  const QString name = QString::fromStdString(name_);
  if (!QSqlDatabase::contains(name)) return;
  QSqlDatabase db = QSqlDatabase::database(name, false);
  ++generation_;
  // A run ends first, rolling back its open unit and committing the rest, before any plain
  // transaction is committed.
  if (inRun_) EndRun();
  if (inTransaction_ && db.isOpen()) db.commit();
  inTransaction_ = false;
  if (db.isOpen()) db.close();
}

bool DatabaseConnection::IsOpen() const {
  const QString name = QString::fromStdString(name_);
  return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

bool DatabaseConnection::RunStatement(RunStep step) {
  static const char* const kText[kRunSteps] = {"SAVEPOINT KL_UNIT", "COMMIT RETAIN",
                                               "ROLLBACK TO SAVEPOINT KL_UNIT",
                                               "ROLLBACK RETAIN"};
  // Each run statement is prepared the first time it is needed and reused after that. EndRun
  // discards them before its commit ends the transaction they belong to.
  if (!runSteps_[step]) {
    auto query = std::make_unique<QSqlQuery>(Db());
    if (!query->prepare(QString::fromLatin1(kText[step]))) return false;
    runSteps_[step] = std::move(query);
  }
  return runSteps_[step]->exec();
}

bool DatabaseConnection::BeginRun() {
  if (inRun_) return true;
  if (inTransaction_ || !IsOpen()) return false;
  // Only a local run keeps one transaction open. A server run just marks the run, and each of its
  // units begins a transaction of its own in Begin.
  retained_ = !IsServerDatabasePath(location_);
  if (retained_) {
    ++generation_;
    if (!Db().transaction()) {
      // Cleared again so that later Begin calls fall back to plain transactions.
      retained_ = false;
      return false;
    }
  }
  inRun_ = true;
  return true;
}

void DatabaseConnection::EndRun() {
  if (!inRun_) return;
  if (inTransaction_) Rollback();
  inRun_ = false;
  if (!retained_) return;
  retained_ = false;
  ++generation_;
  for (auto& step : runSteps_) step.reset();
  Db().commit();
}

bool DatabaseConnection::Begin() {
  if (inTransaction_) return true;
  if (retained_) {
    // Inside a local run, a unit is a savepoint within the open transaction.
    if (!RunStatement(kSavepoint)) return false;
    unitSavepoint_ = true;
    inTransaction_ = true;
    return true;
  }
  QSqlDatabase db = Db();
  ++generation_;
  if (!db.isOpen() || !db.transaction()) return false;
  inTransaction_ = true;
  return true;
}

bool DatabaseConnection::BeginSingleChange() {
  // Outside a local run, or when a unit is already open, this is plain Begin. Otherwise only the
  // flags are set, and no savepoint is taken.
  if (inTransaction_ || !retained_) return Begin();
  unitSavepoint_ = false;
  inTransaction_ = true;
  return true;
}

bool DatabaseConnection::Commit() {
  commitError_.clear();
  if (!inTransaction_) return true;
  inTransaction_ = false;
  if (retained_) {
    // COMMIT RETAIN commits the unit, and whatever ran before it, while keeping the transaction
    // open.
    if (RunStatement(kCommitRetain)) return true;
    // Takes the prepared statement's error when it exists, and the connection's error when
    // preparing it failed.
    commitError_ = ErrorText(runSteps_[kCommitRetain] ? runSteps_[kCommitRetain]->lastError()
                                                      : Db().lastError());
    // A refused retaining commit is undone: back to the unit's savepoint, or all uncommitted work
    // when the unit took none.
    RunStatement(unitSavepoint_ ? kRollbackToSavepoint : kRollbackRetain);
    return false;
  }
  ++generation_;
  QSqlDatabase db = Db();
  if (db.commit()) return true;
  commitError_ = ErrorText(db.lastError());
  // A commit the database refused leaves the transaction open: its work is undone.
  db.rollback();
  return false;
}

void DatabaseConnection::Rollback() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  if (retained_) {
    // Only the unit's work goes; what ran outside units before it stays and is committed.
    if (unitSavepoint_) RunStatement(kRollbackToSavepoint);
    RunStatement(kCommitRetain);
    return;
  }
  ++generation_;
  Db().rollback();
}

// EngineAttachment hands out the handle as 32 bits, and this check holds the build to that size.
static_assert(sizeof(isc_db_handle) == sizeof(std::uint32_t));

std::uint32_t EngineAttachment(const QSqlDatabase& db) {
  if (!db.isOpen() || !db.driver()) return 0;
  const QVariant handle = db.driver()->handle();
  // The driver's handle is read only when it holds an isc_db_handle, and any other type gives 0.
  if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_db_handle>()) return 0;
  return *static_cast<const isc_db_handle*>(handle.constData());
}

bool AttachmentLost(const QSqlDatabase& db) {
  isc_db_handle attachment = EngineAttachment(db);
  if (!attachment) return false;
  // A short question that needs a working attachment: the server answers it at once.
  ISC_STATUS_ARRAY status{};
  const char items[] = {isc_info_ods_version, isc_info_end};
  char answer[32];
  // Asks for the on-disk structure version. An answer means the attachment works, and a failure
  // counts as lost only for the codes that IsLostConnectionStatus knows.
  if (isc_database_info(status, &attachment, sizeof(items), items, sizeof(answer), answer) == 0)
    return false;
  return IsLostConnectionStatus(status);
}

bool DatabaseConnection::ConnectionLost() {
  // A closed connection reports what was last found, which Close has since cleared.
  if (!IsOpen()) return lost_;
  lost_ = AttachmentLost(Db());
  return lost_;
}

bool DatabaseConnection::Recover(std::string* error) {
  // An open connection that still answers needs nothing. A closed one is reopened only when it was
  // lost, never when it was closed on purpose.
  if (IsOpen() && !ConnectionLost()) return true;
  if (!lost_) return false;
  std::string why;
  if (Reopen(&why)) return true;
  // Set again because Reopen's Close cleared it, so a later Recover retries. The caller gets the
  // lost-connection text, not Reopen's own words.
  lost_ = true;
  if (error) *error = ConnectionLostText(location_);
  return false;
}

std::function<void()> EngineCanceller(const QSqlDatabase& connection) {
  isc_db_handle attachment = EngineAttachment(connection);
  if (!attachment) return [] {};
  // The handle is captured by value when the canceller is made, and mutable lets
  // fb_cancel_operation take its address. fb_cancel_raise makes the running statement fail.
  return [attachment]() mutable {
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, &attachment, fb_cancel_raise);
  };
}

std::function<void()> DatabaseConnection::Canceller() const { return EngineCanceller(Db()); }

QSqlDatabase DatabaseConnection::Db() const {
  // Passing false means fetching the connection never opens it.
  return QSqlDatabase::database(QString::fromStdString(name_), false);
}

}  // namespace records
