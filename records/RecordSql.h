#pragma once
// The statements on one record table: insert and update of a row from the configured
// fields, the next record number, the duplicate probe, the search by number, the writes
// of "DATA", "EDIT" and "OPERNOTE" and the read of "DATA".
//
// Every value is a bound parameter and reaches the database as text, which the database
// converts to the column's type; an integer or date column whose value is empty gets
// NULL. Table and column names are used only as the database catalog spells them. No
// operation commits: the caller owns the transaction, and on a database of a server the
// writes' own transaction as well (BeginWrites, EndWrites).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ConfigTrace.h"
#include "config/TablesConfig.h"
#include "records/Catalog.h"
#include "records/LockWait.h"

#include <QVariant>

class QSqlQuery;
class QSqlRecord;

namespace records {

class DatabaseConnection;

// The pseudo column of a row's version: the transaction that wrote what the row holds now.
// A change of the row gives it a new one, and a new record under a freed number has its own.
inline constexpr char kRecordVersionColumn[] = "RDB$RECORD_VERSION";

// A stored record as it was read for the operator: a grid row, the viewer's read, the
// duplicate probe's find. Its number, the version of its row then, and the values of the
// probe key's columns (kProbeKeyColumns) the table has, which no write of a stored record
// changes: they tell the record changed since from another record stored under its number
// since. A write of the record reaches its row only while the row is still that record.
struct RecordSeen {
  long long number = 0;
  std::optional<long long> version;  // none: not read (the write takes the row as it is)
  std::vector<std::pair<std::string, QVariant>> key;  // column (catalog spelling), value
};

// The record a row of a read names: "NUMBER", kRecordVersionColumn and the probe key's
// columns among the row's fields (a read selects them beside its own columns).
RecordSeen RecordSeenOf(const QSqlRecord& row);
// Where those columns are among the columns of a read, found once for its rows: -1 where
// the read lacks one; the probe key's columns by place and name, as the read names them.
struct SeenPlaces {
  int number = -1;
  int version = -1;
  std::vector<std::pair<int, std::string>> key;
};
SeenPlaces SeenPlacesOf(const QSqlRecord& columns);
// The record a row of such a read names, by its values in the order of the read's columns.
RecordSeen RecordSeenOf(const SeenPlaces& places, const std::vector<QVariant>& row);
// What a read of the table selects beside its own columns so that its rows name their
// records (RecordSeenOf): the row's version and the probe key's columns of the table that
// are not among have (upper case names), as a select list's items ("" for none).
std::string SeenColumnsList(const std::vector<std::string>& tableColumns,
                            const std::vector<std::string>& have);

// What the operations tell the main window: a text for a status bar panel, and trace
// lines for its trace page.
struct RecordSqlHooks {
  std::function<void(int panel, const std::string& text)> Status;
  ConfigTrace Trace;
  // A write waits for another workstation: the text that says so, told between the slices
  // of the wait (kLockSliceSeconds), where the windows may be painted.
  std::function<void(const std::string& text)> Waiting;
};

// Other texts that stand for a value of the duplicate probe: the same device name or
// version as another language writes it. A row whose column holds one of texts, or begins
// with one of beginnings, is equal to the value.
struct ValueAlike {
  std::vector<std::string> texts;
  std::vector<std::string> beginnings;
};
// By position in the values list.
using ValuesAlike = std::map<std::size_t, ValueAlike>;

class RecordTableSql {
 public:
  // kinds: the record kinds of the main window (typesList); the kind check of the row
  // operations looks at the list as it is at each call.
  RecordTableSql(DatabaseConnection& db, const TTypeList* kinds, RecordSqlHooks hooks = {});
  ~RecordTableSql();
  RecordTableSql(const RecordTableSql&) = delete;
  RecordTableSql& operator=(const RecordTableSql&) = delete;

  void SetKinds(const TTypeList* kinds) { kinds_ = kinds; }
  // Drops the remembered catalog; the owner calls it after the connection was reopened on
  // another database file. A failed statement drops it as well.
  void ForgetCatalog();

  // 1 when the row was inserted; 0 when the table is no record kind, a name is not in
  // the catalog or the database refused the row. A value missing at the end of the list
  // takes the default of its field kind ("0" integer, "" string, "01/01/0" date).
  // recordData, when given, is written into "DATA" by the same statement, so a new row
  // never exists without its record bytes.
  int InsertRecordRow(const std::string& table, const TFieldList& fields,
                      const std::vector<std::string>& values,
                      std::optional<std::string_view> recordData = std::nullopt);

  // Highest "NUMBER" + 1; 1 for an empty table; 0 when the database cannot be asked.
  int NextRecordNumber(const std::string& table);

  // Inserts a new row under the next free number, which the field named "NUMBER" (when
  // there is one) gets as its value: NextRecordNumber, then InsertRecordRow. A number that
  // another connection took meanwhile (another workstation storing at the same moment), or
  // holds in a row it has not committed yet, is passed over for a later one, each attempt
  // one step further than the last, at most kNumberAttempts numbers in all. The number the
  // row got; 0 when nothing was stored.
  static constexpr int kNumberAttempts = 20;
  int InsertNewRecordRow(const std::string& table, const TFieldList& fields,
                         std::vector<std::string> values,
                         std::optional<std::string_view> recordData = std::nullopt);

  // 1 when the row was changed. The row is the one whose "NUMBER" is the value of the field
  // named "NUMBER"; every other field with a value (one that is not empty, as the duplicate
  // probe reads it) is set, and the others keep what the row holds. 0 without such a field or
  // number, for no record kind, for a name not in the catalog, for a refused row and when
  // no row has the number (traced, no status text: nothing went wrong in the database).
  // seen: the record as the duplicate probe found it (its number that of the values), which
  // the update reaches only while it is as found (see WriteRecordBlob); 0 then, told.
  int UpdateRecordRow(const std::string& table, const TFieldList& fields,
                      const std::vector<std::string>& values,
                      std::optional<std::string_view> recordData = std::nullopt,
                      RecordSeen* seen = nullptr);

  // "NUMBER" of the lowest-numbered row equal to the values in every compared column: all
  // but "NUMBER", "DATA" and "EDIT" whose value is not empty; 0 when there is none or
  // nothing can be compared. sameBytes, for a record whose header was not decoded: every
  // column is compared, those of empty values too, and "DATA" must hold the same bytes.
  // alike: texts that a text column of a position takes for its value as well.
  int FindDuplicateRecord(const std::string& table, const TFieldList& fields,
                          const std::vector<std::string>& values,
                          std::optional<std::string_view> sameBytes = std::nullopt,
                          const ValuesAlike* alike = nullptr);
  // "NUMBER" of the lowest-numbered row that FindDuplicateRecord of a decoded record finds
  // and whose "DATA" holds exactly these bytes, among all the rows it finds; 0 when there is
  // none. The database compares the bytes: no row's "DATA" is read here.
  int FindStoredCopy(const std::string& table, const TFieldList& fields,
                     const std::vector<std::string>& values, std::string_view bytes,
                     const ValuesAlike* alike = nullptr);
  // A mark of the rows the probe finds (FindDuplicateRecord's with sameBytes for bytes and
  // compareEmpty, FindStoredCopy's with bytes only) that changes whenever one of them is
  // stored, changed or deleted: the sum of their versions, each plus one. 0 when there is
  // none or the database cannot be asked.
  long long ProbeRowsMark(const std::string& table, const TFieldList& fields,
                               const std::vector<std::string>& values,
                               std::optional<std::string_view> bytes, bool compareEmpty,
                               const ValuesAlike* alike = nullptr);

  // Whether the database takes each value of the row for its column as it stands: not too
  // long, and a date, time or number where the column holds one (CatalogCache::Takes, and
  // the database's own conversion where that cannot tell); a value stored as NULL or as
  // bytes always fits. False, with LastError naming the first field it does not take by the
  // title the operator sees (a fault of the record: the row can never be stored). A table or column the catalog lacks is
  // left to the statements, which report it.
  bool ValuesFitColumns(const std::string& table, const TFieldList& fields,
                        const std::vector<std::string>& values);

  // The claim of a record's probe key on a database of a server (see kRecordClaimsTable),
  // taken while the connection is in a transaction and held until EndWrites. It is taken
  // in the writes' own transaction (BeginWrites, which it begins anew), waiting at most
  // waitSeconds for another workstation's claim of the same slot, so that one that stopped
  // answering while it holds its claim keeps no other workstation waiting without end. What
  // the workstation that held the claim before stored was committed with its claim: a
  // transaction begun once the claim is taken sees it.
  //
  // probe: the duplicate probe that follows the claim (FindDuplicateRecord of a decoded
  // record with that alike), which the claim asks in its own exchange with the server,
  // together with the table's next record number, once it holds the slot: the probe and the
  // first NextRecordNumber of the table that follow take those answers instead of asking
  // again. Also asked so between BeginWrites and EndWrites where the database has no claims
  // table.
  enum class Claim {
    Taken,
    NotNeeded,  // a local database (no other workstation), no transaction, no claims table
    Conflict,   // another workstation took it meanwhile, or held it beyond the wait: claim
                // again (the engine tells the two apart by no code of its own)
    Failed,     // the database refused (reported as a failed look-up)
  };
  struct ProbeAsked {
    const ValuesAlike* alike = nullptr;
  };
  Claim ClaimProbeKey(const std::string& table, const TFieldList& fields,
                      const std::vector<std::string>& values,
                      int waitSeconds = kSaveLockWaitSeconds,
                      const ProbeAsked* probe = nullptr);
  // From now until EndWrites the writes of records (the row's insert and update, "DATA",
  // "EDIT" and "OPERNOTE"), the claim, the duplicate probe and the next number run, on a
  // database of a server, in a transaction of their own beside the caller's: it sees what
  // others committed before each statement, so that the probe finds the record of a
  // workstation that held the claim before and a new record's number is the highest stored,
  // whenever the caller's transaction began; and it waits for a row another workstation holds in slices of kLockSliceSeconds,
  // kSaveLockWaitSeconds at most, telling the Waiting hook between them (a number held is
  // passed over). On a local database the writes stay in the caller's transaction.
  void BeginWrites();
  // Commits (commit) or undoes those writes, the claim with them; false, with LastError set,
  // when the commit failed and nothing of them is stored.
  bool EndWrites(bool commit);
  // The stored values of the row's fields as the grid shows them (blobs as empty texts),
  // in field order. False when there is no such row or the database cannot be asked.
  bool ReadRecordTexts(const std::string& table, const TFieldList& fields, int number,
                       std::vector<std::string>& out);

  // "NUMBER" of the row with that number; 0 when there is none. Between BeginWrites and
  // EndWrites on a server it is asked where the writes run: whether the row is there now.
  int FindRecordByNumber(const std::string& table, int number);
  // The record stored under the number as it is now, read for a write that follows (asked
  // where FindRecordByNumber asks): true with seen set; false, seen.number 0, when no row
  // has the number or the database cannot be asked (LastError set).
  bool ReadRecordSeen(const std::string& table, long long number, RecordSeen& seen);
  // The whole row of that number as it is now, with its version (as the grid reads a row);
  // false when there is none or the database cannot be asked.
  bool ReadRecordRow(const std::string& table, long long number, QSqlRecord& row);
  // What became of a record since it was read: still as read, changed since (another
  // write of the same record), deleted, or deleted with another record stored under its
  // number since; Unknown when the database cannot be asked. Told: LastError is set to the
  // dictionary's words for it (RecordChangedSinceReadText, RecordDeletedText,
  // RecordNumberReusedText) and LastErrorIsTold is true, unless it is AsRead or Unknown.
  enum class SinceRead { AsRead, Changed, Deleted, Another, Unknown };
  SinceRead RecordSinceRead(const std::string& table, const RecordSeen& seen);

  // Replaces "DATA" (isData) or "EDIT" of the record as it was read (seen). True unless the
  // database reported an error (also when the record is no longer there). These writes, like
  // every write of a stored record's row (UpdateRecordRow, WriteEditAndNote,
  // DeleteRecordRows), reach the row only while it is the record as read: a record changed
  // since it was read (here or by another workstation) is not written over (false,
  // LastErrorIsTold), and a record deleted since, or whose number another record took since,
  // changes nothing (true, LastErrorIsTold), each told in the dictionary's words. A version
  // the write does not know (none read) takes the row as it is. After a write seen holds the
  // row's new version, so the same reader's next write passes. On a server they wait for a
  // row another workstation holds as a record's writes do, in the save's writes between
  // BeginWrites and EndWrites, else in a change of their own committed at once; one still
  // held after the wait is given up (false, LastErrorIsHeld).
  bool WriteRecordBlob(const std::string& table, RecordSeen& seen, const void* bytes, int count,
                       bool isData);
  // "EDIT" := the four characters NULL.
  bool ClearRecordEdit(const std::string& table, RecordSeen& seen);
  bool WriteOperatorNote(const std::string& table, RecordSeen& seen, const std::string& note);
  // The edited copy into "EDIT" and, when note is given, the note into "OPERNOTE" of the
  // row, in one change of its own that waits at most kSaveLockWaitSeconds for the row when
  // another workstation holds it, in slices as a record's writes do (the Waiting hook told
  // between them). True when the row was changed; false, with LastError set, when it failed
  // or there is no such row (deleted, also while the change waited: LastErrorIsTold).
  bool WriteEditAndNote(const std::string& table, RecordSeen& seen, std::string_view edit,
                        const std::string* note);
  // Deletes the records of the table as the operator saw them: each row only while it is
  // still that record (changed since or not: the operator's delete wins; a table without the
  // probe key's columns, or a record with no value in them, tells the two apart by the version
  // alone, and a record changed since is then taken for another). A record deleted since counts as deleted; a row that is now
  // another record stored under the number (or whose columns that tell records apart
  // changed) is left as it is, and its number goes to *another (told to the operator by
  // the caller).
  // All of them go in one change of its own, in the writes' transaction, committed once at
  // the end, or none: each statement is prepared once for all the records. On a database of
  // a server a row another workstation holds (its save of the record not committed) is
  // waited for as a record's writes wait, in slices with the Waiting hook told between them,
  // kSaveLockWaitSeconds at most; a change of the row committed meanwhile is deleted with
  // it. False, with LastError set, when nothing was deleted for that (LastErrorIsHeld, the
  // operator's text RecordHeldElsewhereText, HeldNumber the record's number) or because the
  // statement failed.
  bool DeleteRecordRows(const std::string& table, const std::vector<RecordSeen>& records,
                        std::vector<long long>* another = nullptr);
  // The same for records handed on one at a time, so that none need be held: records calls
  // each for every record until each returns false, and returns false when it could not
  // read them all or the delete is to stop (nothing is deleted then; LastError is empty).
  // beforeCommit, when given, is asked once every record is deleted: false stops the delete
  // there, and nothing is committed.
  using SeenRecords =
      std::function<bool(const std::function<bool(const RecordSeen&)>& each)>;
  bool DeleteRecordRows(const std::string& table, const SeenRecords& records,
                        std::vector<long long>* another = nullptr,
                        const std::function<bool()>& beforeCommit = {});
  // The last failure was a row another workstation held beyond the wait.
  bool LastErrorIsHeld() const { return held_; }
  // The number of the record held, after DeleteRecordRows failed for it.
  long long HeldNumber() const { return heldNumber_; }

  // The bytes of the row's "DATA" into out; the byte count, 0 when there is no data, no
  // such row, the grid shows no row (gridHasRows false) or the database cannot be asked.
  int ReadRecordData(const std::string& table, int number, bool gridHasRows,
                     std::vector<std::uint8_t>& out);

  // Why the last statement that failed did: the database's text or the refusal's.
  const std::string& LastError() const { return lastError_; }
  // Whether that failure lies in the record itself: a value that its column cannot take (too
  // long, not convertible, out of range). Any other failure (a lost connection, a lock
  // conflict, a full disk, a number that retries did not cure) may pass by itself.
  bool LastErrorIsRecordFault() const { return recordFault_; }
  // Whether that failure is no fault of the database but what another workstation did, told
  // in the dictionary's words that say all of it: the record or its number held, the next
  // numbers taken, the row deleted while the write waited for it.
  bool LastErrorIsTold() const { return told_; }
  void ClearLastError() {
    lastError_.clear();
    lastSqlCode_.clear();
    recordFault_ = false;
    told_ = false;
  }

 private:
  // The columns and bound values of one row (defined with the statements).
  struct RowValues;
  // Insert: every field, a value missing at the end of the list taking its field kind's
  // default. Update: the fields that have a value, but "NUMBER" (it selects the row).
  enum class RowKind { Insert, Update };
  // Binds the fields of a row of the catalog table to their columns: the field whose
  // column is dataColumn gets the record bytes, every other field its value. False, with
  // the row error reported, when a column is not in the catalog or a value is too long.
  bool BindRow(const std::string& table, const TFieldList& fields,
               const std::vector<std::string>& values,
               const std::optional<std::string>& dataColumn,
               std::optional<std::string_view> recordData, RowKind kind, RowValues& row);
  bool IsRecordKind(const std::string& table) const;
  // The duplicate probe's statement, for one way of comparing a date (dayOfText: as the day
  // the database reads from the text), and whether it compares a date. Nothing when there
  // is nothing to compare; Failed when a name is not in the catalog or a value too long.
  enum class ProbeBuilt { Ready, Nothing, Failed };
  ProbeBuilt ProbeStatement(const std::string& name, const std::string& numberColumn,
                            const TFieldList& fields, const std::vector<std::string>& values,
                            std::optional<std::string_view> bytes, bool compareEmpty,
                            const ValuesAlike* alike, bool dayOfText, std::string& sql,
                            std::vector<QVariant>& params, bool& dateCompared);
  // The claim's exchange: the claim (unless claims is empty) with the probe and the next
  // number when given. Taken, Conflict or Failed (not reported) as the claim is.
  Claim ClaimExchange(WaitingTransaction& transaction, const std::string& claims,
                      const QVariant& slot, const std::string& table, const TFieldList& fields,
                      const std::vector<std::string>& values, const ProbeAsked* probe);

  // The highest number as the database answered it: + 1, 1 for none, 0 past int.
  int NumberAfter(const std::string& table, std::optional<long long> highest);
  // The duplicate probe: the lowest "NUMBER" of the rows equal to the values in every
  // compared column (empty values too with compareEmpty), "DATA" holding bytes when given.
  // rowsMark: ProbeRowsMark of those rows instead.
  long long Probe(const std::string& table, const TFieldList& fields,
                  const std::vector<std::string>& values, std::optional<std::string_view> bytes,
                  bool compareEmpty, const ValuesAlike* alike, bool rowsMark = false);
  std::optional<std::string> ResolveTable(const std::string& table);
  std::optional<std::string> ResolveColumn(const std::string& table,
                                           const std::string& column);
  bool Fetch(QSqlQuery& query, bool& failed);
  bool Execute(QSqlQuery& query, const std::string& sql, const std::vector<QVariant>& params);
  // Runs a statement through a prepared statement kept for the next call of the same text
  // while the connection's transaction lasts; none when it failed. Only for changes, and
  // for selects inside an explicit transaction.
  QSqlQuery* Reused(const std::string& sql, const std::vector<QVariant>& params);
  bool Change(const std::string& sql, const std::vector<QVariant>& params);
  // Runs a change in the writes' own transaction: the rows it changed (0 without
  // countRows), -1 with the failure recorded. A row another workstation holds is waited for
  // (waitForHeld) or at once given up; an update conflict is waited on as a row held while
  // stillHeld (when given) says the row is as it was before the first try; a row it finds
  // deleted meanwhile changes nothing (0 rows, the failure told), and one changed and
  // committed meanwhile (the version seen is gone) is refused and told.
  // A change run again after a slice changes only the row of seenVersion, the version seen
  // before the first try, so that a change committed just before it is not written over.
  // shared: the wait the change is part of (a statement before it already waited in it);
  // else a wait of its own.
  int OwnChange(const std::string& sql, const std::vector<QVariant>& params, bool countRows,
                bool waitForHeld, const std::function<bool()>& stillHeld = {},
                WorkstationWait* shared = nullptr);
  // What became of the record seen, asked where the writes run (see RecordSinceRead); not
  // told. rowGone_ is set when no row has its number.
  // version: the row's version now.
  SinceRead RowSinceRead(const std::string& table, const std::string& numberColumn,
                         const RecordSeen& seen, std::optional<long long>* version = nullptr);
  // Tells what RowSinceRead found (LastError, LastErrorIsTold).
  void TellSinceRead(SinceRead since);
  // The condition on the row of seen's number that it is the record seen (its version, or
  // for sameRecord its probe key where the table has it, else its version), appended to a
  // statement's where clause, and its values.
  static std::string SeenCondition(const RecordSeen& seen, bool sameRecord,
                                   std::vector<QVariant>& params);
  // A change of the record seen (the statement's last value its number, its where clause
  // open for more): on a local database in the caller's transaction; on a server through
  // OwnChange, in the writes' transaction between BeginWrites and EndWrites, else in a
  // change of its own committed here. Only the row as seen is changed: the rows it changed
  // (1), 0 when the record was deleted since or its number is another's now (told), -1 with
  // the failure recorded (a record changed since: told). seen gets the row's new version.
  int RowChange(const std::string& table, const std::string& numberColumn, RecordSeen& seen,
                std::string sql, std::vector<QVariant> params);
  WaitingTransaction& Writes();
  // Records the failure of the writes' own transaction as SqlFailed does.
  void OwnFailed();
  // Runs a select: inside an explicit transaction through the statement kept for the next
  // call of the same text (no snapshot of its own then lingers), else through local.
  QSqlQuery* Select(QSqlQuery& local, const std::string& sql,
                    const std::vector<QVariant>& params);
  void SqlFailed(const QSqlQuery& query);
  // The table of a row statement as the catalog names it; nothing when the statement cannot
  // run (not a record kind, or a kind the catalog lacks, which is reported).
  std::optional<std::string> RowTable(const std::string& table);
  void ReportRowError();
  // A look-up that failed: the status text and a message; 0.
  int ReportLookupError();
  // Refuses a value no column can hold: trace line and status text; 0.
  int RefuseLongValue(const std::string& field);
  // Whether the database reads a value for the column of the catalog table from the text,
  // asked of the database itself (CatalogCache::Takes could not tell): kFits or kNotRead,
  // kTooLong for a text no statement can bind.
  CatalogCache::Fit DatabaseTakes(const std::string& table, const std::string& column,
                                  const std::string& value);
  // Whether the value of the field fits the column of the catalog table; when it does not,
  // LastError names the field (a fault of the record) and the trace gets it.
  bool ValueFits(const std::string& table, const std::string& column,
                 const TBaseFieldData& field, const std::string& value);
  void Trace(const std::string& line) const;

  DatabaseConnection& db_;
  const TTypeList* kinds_;
  RecordSqlHooks hooks_;
  CatalogCache catalog_;
  std::string lastError_;
  std::string lastSqlCode_;  // the database's SQL code of the last failure ("-803")
  bool recordFault_ = false;
  bool told_ = false;  // see LastErrorIsTold
  bool rowGone_ = false;  // RowAsItIs found the row deleted
  bool quietKeyViolation_ = false;  // a taken number is retried: not reported
  bool held_ = false;               // the last failure: a row another workstation holds
  long long heldNumber_ = 0;        // the record of that row, where a delete met it
  bool metLock_ = false;  // the last row write met another workstation's change of the row
  std::map<std::string, std::unique_ptr<QSqlQuery>> prepared_;
  // The claims table as the catalog spells it, "" when the database has none; not yet
  // looked up when empty.
  std::optional<std::string> claimsTable_;
  // What the claim's exchange answered, until the probe and the next number take it.
  struct ClaimAnswers {
    std::string probeSql;  // empty once the probe took its answer, or when not asked
    std::vector<QVariant> probeParams;
    std::optional<long long> lowest;
    std::string numberTable;  // the catalog's name; empty once taken
    std::optional<long long> highest;
  };
  std::optional<ClaimAnswers> claimed_;
  // The writes' own transaction and its statements, kept from one record to the next.
  std::unique_ptr<WaitingTransaction> writes_;
  bool ownWrites_ = false;  // the writes go there (BeginWrites..EndWrites on a server)
  std::uint64_t generation_ = 0;
};

// The text of a record number as the statements need it: an optional sign and decimal
// digits, blanks around allowed. False for anything else or a number beyond int.
bool ParseRecordNumber(const std::string& text, int& number);

}  // namespace records
