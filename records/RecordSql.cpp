#include "records/RecordSql.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <new>

#include "config/Language.h"
#include "platform/Prompt.h"
#include "records/Database.h"
#include "records/LockWait.h"
#include "records/SchemaUpgrade.h"
#include "records/SqlText.h"

namespace records {
namespace {

// The SQL code of a row whose primary key (its number) another row has.
const char kKeyViolation[] = "-803";

// SQL codes of a value its column cannot take: a conversion error, a number out of range
// or a text that does not fit.
bool IsRecordFaultCode(const std::string& code) { return code == "-413" || code == "-802"; }

std::string StatusErrorText() {
  return GetLanguageText("TextStatusBar6", "Ошибка в вводимых параметрах !!!");
}

// The default of a value missing at the end of the values list.
std::string MissingValue(std::int32_t kind) {
  switch (kind) {
    case fkInteger: return "0";
    case fkDate: return "01/01/0";
    default: return "";
  }
}

QVariant BlobValue(std::string_view bytes) {
  return QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Record bytes as a statement parameter without a copy of them: the parameter refers to
// the caller's bytes, which outlive the statement's run (a prepared statement that keeps
// the parameter never reads it again: the next run binds its own).
QVariant RecordBytesValue(std::string_view bytes) {
  if (bytes.empty()) return BlobValue(bytes);
  return QVariant(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A date that an instrument left unset (zero bytes) reads with zeros for day and month,
// "00.00.00" or "00.00.2000": no day has two parts of zeros (a real date has one at most,
// a year 2000 written "00").
bool IsUnsetDate(const std::string& text) {
  int zeroParts = 0;
  std::size_t digits = 0, zeros = 0;
  auto endPart = [&] {
    if (digits > 0 && zeros == digits) ++zeroParts;
    digits = zeros = 0;
  };
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
      if (c == '0') ++zeros;
    } else if (c == '.' || c == '/' || c == '-') {
      endPart();
    } else if (c != ' ') {
      return false;
    }
  }
  endPart();
  return zeroParts >= 2;
}

// An empty integer or date, and an unset date, are stored as NULL.
bool StoredAsNull(const TBaseFieldData& field, const std::string& value) {
  if (field.FieldKind == fkDate) return value.empty() || IsUnsetDate(value);
  return field.FieldKind == fkInteger && value.empty();
}

// A configured value as a statement parameter: text that the database converts to the
// column's type; NULL where StoredAsNull; the bytes themselves for a blob.
BoundValue BindValue(const TBaseFieldData& field, const std::string& value) {
  if (field.FieldKind == fkBlob) return {"?", BlobValue(value)};
  if (StoredAsNull(field, value)) return {TextMarker(value), NullText()};
  return {TextMarker(value), QVariant(QString::fromStdString(value))};
}

}  // namespace

bool ParseRecordNumber(const std::string& text, int& number) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t end = n;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= end) return false;
  long long v = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  number = static_cast<int>(v);
  return true;
}

RecordTableSql::RecordTableSql(DatabaseConnection& db, const TTypeList* kinds,
                               RecordSqlHooks hooks)
    : db_(db), kinds_(kinds), hooks_(std::move(hooks)), catalog_(db, hooks_.Trace) {}

RecordTableSql::~RecordTableSql() { EndWrites(false); }

void RecordTableSql::ForgetCatalog() {
  claimed_.reset();
  catalog_.Forget();
  prepared_.clear();
  claimsTable_.reset();
}

void RecordTableSql::Trace(const std::string& line) const { WriteTrace(hooks_.Trace, line); }

bool RecordTableSql::IsRecordKind(const std::string& table) const {
  if (!kinds_) return false;
  const std::string upper = UpperName(table);
  for (const auto& kind : *kinds_)
    if (UpperName(kind.TableName) == upper) return true;
  return false;
}

std::optional<std::string> RecordTableSql::ResolveTable(const std::string& table) {
  auto name = catalog_.Table(table);
  if (!name) {
    lastError_ = "the table " + table + " is not in the database";
    Trace(lastError_);
  }
  return name;
}

std::optional<std::string> RecordTableSql::ResolveColumn(const std::string& table,
                                                         const std::string& column) {
  auto name = catalog_.Column(table, column);
  if (!name) {
    lastError_ = "the column " + column + " is not in the table " + table;
    Trace(lastError_);
  }
  return name;
}

bool RecordTableSql::Execute(QSqlQuery& query, const std::string& sql,
                             const std::vector<QVariant>& params) {
  query.setForwardOnly(true);
  bool ok = query.prepare(QString::fromStdString(sql));
  if (ok) {
    for (const auto& p : params) query.addBindValue(p);
    ok = query.exec();
  }
  if (!ok) SqlFailed(query);
  return ok;
}

void RecordTableSql::SqlFailed(const QSqlQuery& query) {
  lastError_ = ErrorText(query.lastError());
  lastSqlCode_ = query.lastError().nativeErrorCode().toStdString();
  recordFault_ = IsRecordFaultCode(lastSqlCode_);
  told_ = false;
  Trace("SQL error: " + lastError_);
  // The catalog may have changed under the statement: read it again next time.
  ForgetCatalog();
}

QSqlQuery* RecordTableSql::Reused(const std::string& sql, const std::vector<QVariant>& params) {
  if (db_.Generation() != generation_) {
    prepared_.clear();
    generation_ = db_.Generation();
  }
  // A statement prepared earlier may meet a transaction ended behind the connection's
  // back: it is then prepared once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto found = prepared_.find(sql);
    const bool fresh = found == prepared_.end();
    if (fresh) {
      if (prepared_.size() >= 64) prepared_.clear();
      auto query = std::make_unique<QSqlQuery>(db_.Db());
      query->setForwardOnly(true);
      if (!query->prepare(QString::fromStdString(sql))) {
        SqlFailed(*query);
        return nullptr;
      }
      found = prepared_.emplace(sql, std::move(query)).first;
    }
    QSqlQuery& query = *found->second;
    for (const auto& p : params) query.addBindValue(p);
    if (query.exec()) return &query;
    if (fresh) {
      SqlFailed(query);
      return nullptr;
    }
    prepared_.erase(found);
  }
  return nullptr;
}

QSqlQuery* RecordTableSql::Select(QSqlQuery& local, const std::string& sql,
                                  const std::vector<QVariant>& params) {
  if (db_.InTransaction()) return Reused(sql, params);
  return Execute(local, sql, params) ? &local : nullptr;
}

bool RecordTableSql::Change(const std::string& sql, const std::vector<QVariant>& params) {
  return Reused(sql, params) != nullptr;
}

WaitingTransaction& RecordTableSql::Writes() {
  if (!writes_) writes_ = std::make_unique<WaitingTransaction>(db_, kLockSliceSeconds, true);
  return *writes_;
}

void RecordTableSql::BeginWrites() {
  ownWrites_ = IsServerDatabasePath(db_.Location());
  if (ownWrites_ && !Writes().Started()) writes_->SetLockSeconds(kLockSliceSeconds);
}

bool RecordTableSql::EndWrites(bool commit) {
  ownWrites_ = false;
  claimed_.reset();
  held_ = false;
  bool ended = true;
  if (writes_ && writes_->Started() && !(commit && writes_->Commit(&lastError_))) {
    if (commit) {
      lastSqlCode_ = std::to_string(writes_->SqlCode());
      recordFault_ = false;
      Trace("SQL error: " + lastError_);
    }
    writes_->Rollback();
    ended = !commit;
  }
  return ended;
}

namespace {
// Whether the probe key read tells the record apart: a key of no value at all (a record
// without a decoded header) is shared by every such record.
bool KeyTellsApart(const RecordSeen& seen) {
  return std::any_of(seen.key.begin(), seen.key.end(),
                     [](const auto& column) { return !column.second.isNull(); });
}
}  // namespace

std::string RecordTableSql::SeenCondition(const RecordSeen& seen, bool sameRecord,
                                          std::vector<QVariant>& params) {
  if (sameRecord && KeyTellsApart(seen)) {
    std::string condition;
    for (const auto& [column, value] : seen.key) {
      condition += " AND " + QuoteIdentifier(column) + " IS NOT DISTINCT FROM ?";
      params.push_back(value);
    }
    return condition;
  }
  if (!seen.version) return {};
  params.emplace_back(*seen.version);
  return std::string(" AND ") + kRecordVersionColumn + "=?";
}

RecordTableSql::SinceRead RecordTableSql::RowSinceRead(const std::string& table,
                                                       const std::string& numberColumn,
                                                       const RecordSeen& seen,
                                                       std::optional<long long>* version) {
  // The row's version, and whether its probe key is that of the record seen: a record of
  // the same key under the same number is the record seen, changed since.
  // Aggregates: one row, of NULL when no row has the number.
  std::vector<QVariant> params;
  std::string sameKey = "0";
  if (KeyTellsApart(seen)) {
    sameKey = "CASE WHEN 1=1" + SeenCondition(seen, true, params) + " THEN 1 ELSE 0 END";
  }
  params.emplace_back(seen.number);
  const std::string sql = std::string("SELECT MAX(") + kRecordVersionColumn + "), MAX(" +
                          sameKey + ") FROM " + QuoteIdentifier(table) + " WHERE " +
                          QuoteIdentifier(numberColumn) + "=?";
  std::vector<std::optional<long long>> now(2);
  rowGone_ = false;
  // Where the writes run, when they run in their own transaction (a delete of records on a
  // local database too): it sees their changes.
  if (IsServerDatabasePath(db_.Location()) || (writes_ && writes_->Started())) {
    std::string error;
    if (!Writes().SelectNumbers(sql, params, now, &error)) return SinceRead::Unknown;
  } else {
    QSqlQuery local(db_.Db());
    QSqlQuery* query = Select(local, sql, params);
    if (!query) return SinceRead::Unknown;
    bool failed = false;
    if (Fetch(*query, failed)) {
      now[0] = query->value(0).isNull() ? std::nullopt
                                        : std::optional<long long>(query->value(0).toLongLong());
      now[1] = query->value(1).toLongLong();
      query->finish();
    } else if (failed) {
      return SinceRead::Unknown;
    }
  }
  if (version) *version = now[0];
  if (!now[0]) {
    rowGone_ = true;
    return SinceRead::Deleted;
  }
  if (!seen.version || *now[0] == *seen.version) return SinceRead::AsRead;
  // Without the probe key's columns the version alone tells: a change since.
  if (!KeyTellsApart(seen) || now[1].value_or(0) != 0) return SinceRead::Changed;
  return SinceRead::Another;
}

void RecordTableSql::TellSinceRead(SinceRead since) {
  switch (since) {
    case SinceRead::Changed:
      lastError_ = RecordChangedSinceReadText();
      break;
    case SinceRead::Deleted:
      lastError_ = RecordDeletedText();
      break;
    case SinceRead::Another:
      lastError_ = RecordNumberReusedText();
      break;
    default:
      return;
  }
  held_ = false;
  recordFault_ = false;
  told_ = true;
  Trace("the record is not as it was read: " + lastError_);
}

RecordTableSql::SinceRead RecordTableSql::RecordSinceRead(const std::string& table,
                                                          const RecordSeen& seen) {
  const auto name = ResolveTable(table);
  if (!name) return SinceRead::Unknown;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  if (!numberColumn) return SinceRead::Unknown;
  const bool single = IsServerDatabasePath(db_.Location()) && !ownWrites_;
  if (single && Writes().Started()) return SinceRead::Unknown;
  const SinceRead since = RowSinceRead(*name, *numberColumn, seen);
  // Outside a save's writes the look leaves no transaction open.
  if (single) writes_->Rollback();
  TellSinceRead(since);
  return since;
}

bool RecordTableSql::ReadRecordSeen(const std::string& table, long long number,
                                    RecordSeen& seen) {
  seen = RecordSeen{};
  const auto name = ResolveTable(table);
  if (!name) return false;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  if (!numberColumn) return false;
  const std::string where =
      " FROM " + QuoteIdentifier(*name) + " WHERE " + QuoteIdentifier(*numberColumn) + "=?";
  if (ownWrites_ && IsServerDatabasePath(db_.Location())) {
    // Where the writes run, which see what others committed: the row's version alone (a
    // write but a delete needs no more).
    std::vector<std::optional<long long>> now(2);
    if (!Writes().SelectNumbers("SELECT " + QuoteIdentifier(*numberColumn) + ", " +
                                    kRecordVersionColumn + where,
                                {QVariant(number)}, now, &lastError_)) {
      OwnFailed();
      ReportLookupError();
      return false;
    }
    if (!now[0]) return false;
    seen.number = *now[0];
    seen.version = now[1];
    return true;
  }
  std::string columns = QuoteIdentifier(*numberColumn) + ", " + kRecordVersionColumn;
  for (const char* key : kProbeKeyColumns)
    if (const auto column = catalog_.Column(*name, key)) columns += ", " + QuoteIdentifier(*column);
  QSqlQuery query(db_.Db());
  bool failed = !Execute(query, "SELECT " + columns + where, {QVariant(number)});
  if (failed || !Fetch(query, failed)) {
    if (failed) ReportLookupError();
    return false;
  }
  seen = RecordSeenOf(query.record());
  return seen.number != 0;
}

bool RecordTableSql::ReadRecordRow(const std::string& table, long long number,
                                   QSqlRecord& row) {
  row = QSqlRecord();
  const auto name = ResolveTable(table);
  if (!name) return false;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  if (!numberColumn) return false;
  QSqlQuery query(db_.Db());
  bool failed = !Execute(query,
                         std::string("SELECT r.*, r.") + kRecordVersionColumn + " FROM " +
                             QuoteIdentifier(*name) + " r WHERE r." +
                             QuoteIdentifier(*numberColumn) + "=?",
                         {QVariant(number)});
  if (failed || !Fetch(query, failed)) {
    if (failed) ReportLookupError();
    return false;
  }
  row = query.record();
  return true;
}

int RecordTableSql::OwnChange(const std::string& sql, const std::vector<QVariant>& params,
                              bool countRows, bool waitForHeld,
                              const std::function<bool()>& stillHeld, WorkstationWait* shared) {
  WorkstationWait own(hooks_.Waiting);
  WorkstationWait& wait = shared ? *shared : own;
  WaitingTransaction& writes = Writes();
  bool waited = false;   // still held when the wait was over
  bool changed = false;  // another workstation's change of the row was committed meanwhile
  rowGone_ = false;
  for (;;) {
    // A statement that takes the row only as it was seen changes no row once another
    // workstation's change of it was committed: its caller tells what became of it.
    const int rows = countRows ? writes.Change(sql, params, &lastError_)
                               : (writes.Apply(sql, params, &lastError_) ? 0 : -1);
    if (rows >= 0) return rows;
    held_ = writes.Held();
    metLock_ = metLock_ || held_ || writes.Conflict();
    // However the engine ended the slice (the row held beyond it, a conflict with a change
    // of the row, the row erased under the change), the row itself tells what happened
    // while it is looked at: still as it was (held: wait on), changed, or gone.
    const bool asItWas = stillHeld && !held_ && stillHeld();
    if (rowGone_) break;
    const bool holding = held_ || (writes.Conflict() && asItWas);
    if (!holding) {
      changed = stillHeld && writes.Conflict();
      break;
    }
    if (!waitForHeld) break;
    if (!wait.NextSlice()) {
      waited = true;
      break;
    }
  }
  if (rowGone_) {
    // Another workstation deleted the row while the change waited for it: nothing to change.
    Trace("the row was deleted meanwhile: " + lastError_);
    held_ = false;
    lastError_ = RecordDeletedText();
    told_ = true;
    return 0;
  }
  if (changed) {
    // Committed by another workstation while this change waited: not written over.
    Trace("the row was changed meanwhile: " + lastError_);
    held_ = false;
    lastSqlCode_ = std::to_string(writes.SqlCode());
    recordFault_ = false;
    lastError_ = RecordChangedElsewhereText();
    told_ = true;
    return -1;
  }
  OwnFailed();
  held_ = held_ || waited;
  // What happened is known: no engine's words for the operator.
  if (held_) {
    lastError_ = RecordHeldElsewhereText();
    told_ = true;
  }
  return -1;
}

int RecordTableSql::RowChange(const std::string& table, const std::string& numberColumn,
                              RecordSeen& seen, std::string sql, std::vector<QVariant> params) {
  const bool server = IsServerDatabasePath(db_.Location());
  // Outside a save's writes a change on a server is one of its own, committed here.
  const bool single = server && !ownWrites_;
  if (single) {
    if (Writes().Started()) {
      lastError_ = "the writes of a save are still open";
      return -1;
    }
    writes_->SetLockSeconds(kLockSliceSeconds);
  }
  metLock_ = false;
  // A write that knows no read takes the row as it is when it starts.
  if (!seen.version) {
    std::optional<long long> now;
    RowSinceRead(table, numberColumn, seen, &now);
    seen.version = now;
  }
  // Only the row as it was read: a change of it since, or another record under its number,
  // leaves the statement no row.
  sql += SeenCondition(seen, false, params);
  int rows = -1;
  if (!server) {
    // A local database is this process's alone: nobody else holds its rows.
    QSqlQuery* change = Reused(sql, params);
    rows = change ? change->numRowsAffected() : -1;
  } else {
    // While the row is the version read, a conflict is another workstation's change not
    // committed yet: waited for.
    auto asRead = [this, &table, &numberColumn, &seen] {
      return RowSinceRead(table, numberColumn, seen) == SinceRead::AsRead;
    };
    rows = OwnChange(sql, params, true, true, asRead);
  }
  if (seen.version && (rows == 0 || (rows < 0 && told_ && !held_))) {
    // What became of the record: told in the dictionary's words, nothing written over. A
    // change that another workstation committed while this one waited for it stays told so.
    const SinceRead since = RowSinceRead(table, numberColumn, seen);
    if (since != SinceRead::Unknown && since != SinceRead::AsRead) {
      TellSinceRead(since);
      // Changed by another workstation's save that this write waited for.
      if (since == SinceRead::Changed && metLock_) lastError_ = RecordChangedElsewhereText();
      rows = since == SinceRead::Changed ? -1 : 0;
    }
  } else if (rows > 0 && seen.version) {
    // The row's version now, the write's own: the reader's next write passes.
    std::optional<long long> now;
    RecordSeen any{seen.number, std::nullopt, {}};
    if (RowSinceRead(table, numberColumn, any, &now) == SinceRead::AsRead) seen.version = now;
  }
  if (single) {
    if (rows >= 0 && !writes_->Commit(&lastError_)) {
      OwnFailed();
      rows = -1;
    }
    writes_->Rollback();
  }
  return rows;
}

void RecordTableSql::OwnFailed() {
  held_ = writes_->Held();
  lastSqlCode_ = std::to_string(writes_->SqlCode());
  recordFault_ = IsRecordFaultCode(lastSqlCode_);
  told_ = false;
  Trace("SQL error: " + lastError_);
}

bool RecordTableSql::Fetch(QSqlQuery& query, bool& failed) {
  // A select reports conversion errors of its values only when its rows are fetched.
  if (query.next()) return true;
  failed = query.lastError().isValid();
  if (failed) {
    lastError_ = ErrorText(query.lastError());
    lastSqlCode_ = query.lastError().nativeErrorCode().toStdString();
    recordFault_ = IsRecordFaultCode(lastSqlCode_);
    told_ = false;
    Trace("SQL error: " + lastError_);
  }
  return false;
}

std::optional<std::string> RecordTableSql::RowTable(const std::string& table) {
  if (!IsRecordKind(table)) return std::nullopt;
  auto name = ResolveTable(table);
  if (!name) ReportRowError();
  return name;
}

void RecordTableSql::ReportRowError() {
  if (!hooks_.Status) return;
  hooks_.Status(0, db_.ConnectionLost() ? ConnectionLostText(db_.Location()) : StatusErrorText());
}

int RecordTableSql::ReportLookupError() {
  // A lost connection is no error in the values: it is told in the status bar alone, and
  // the caller tells the operator once (a batch would otherwise show a box per record).
  if (db_.ConnectionLost()) {
    lastError_ = ConnectionLostText(db_.Location());
    recordFault_ = false;
    if (hooks_.Status) hooks_.Status(0, lastError_);
    return 0;
  }
  const std::string text = StatusErrorText();
  if (hooks_.Status) hooks_.Status(0, text);
  platform::ShowErrorMessage(text);
  return 0;
}

int RecordTableSql::RefuseLongValue(const std::string& field) {
  lastError_ = "the value of " + field + " is longer than " +
               std::to_string(kMaxTextCharacters) + " characters";
  recordFault_ = true;
  Trace(lastError_);
  ReportRowError();
  return 0;
}

CatalogCache::Fit RecordTableSql::DatabaseTakes(const std::string& table,
                                                const std::string& column,
                                                const std::string& value) {
  const std::string marker = TextMarker(value);
  if (marker.empty()) return CatalogCache::Fit::kTooLong;
  // The conversion of the row's own statement and of the duplicate probe, on no row.
  QSqlQuery query(db_.Db());
  query.setForwardOnly(true);
  bool read = query.prepare(QString::fromStdString(
      "SELECT CAST(" + marker + " AS TYPE OF COLUMN " + QuoteIdentifier(table) + "." +
      QuoteIdentifier(column) + ") FROM RDB$DATABASE"));
  if (read) {
    query.addBindValue(QString::fromStdString(value));
    read = query.exec() && (query.next() || !query.lastError().isValid());
  }
  // Whatever else failed (a lost connection) is no fault of the value: the row's statement
  // meets it and tells it.
  if (read || !IsRecordFaultCode(query.lastError().nativeErrorCode().toStdString()))
    return CatalogCache::Fit::kFits;
  Trace("the database reads no value of " + table + "." + column + " from \"" + value +
        "\": " + ErrorText(query.lastError()));
  return CatalogCache::Fit::kNotRead;
}

bool RecordTableSql::ValueFits(const std::string& table, const std::string& column,
                               const TBaseFieldData& field, const std::string& value) {
  if (field.FieldKind == fkBlob || StoredAsNull(field, value)) return true;
  CatalogCache::Fit fit = catalog_.Takes(table, column, value);
  if (fit == CatalogCache::Fit::kAsk) fit = DatabaseTakes(table, column, value);
  if (fit == CatalogCache::Fit::kFits) return true;
  lastError_ = (fit == CatalogCache::Fit::kTooLong
                    ? GetLanguageText("TextValueTooLongForColumn",
                                      "Значение длиннее, чем вмещает его столбец в базе данных")
                    : GetLanguageText("TextValueNotForColumn",
                                      "Значение не подходит своему столбцу в базе данных: "
                                      "это не дата, время или число, которое он хранит")) +
               " - " + (field.Title.empty() ? field.FieldName : field.Title);
  recordFault_ = true;
  Trace(lastError_ + " (" + table + "." + column + ")");
  return false;
}

bool RecordTableSql::ValuesFitColumns(const std::string& table, const TFieldList& fields,
                                      const std::vector<std::string>& values) {
  if (!IsRecordKind(table)) return true;
  const auto name = catalog_.Table(table);
  if (!name) return true;
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const auto column = catalog_.Column(*name, fields[i].FieldName);
    if (column && !ValueFits(*name, *column, fields[i], values[i])) return false;
  }
  return true;
}

// The columns and bound values of one row, in field order, "DATA" last when the record
// bytes are written and no field names it.
struct RecordTableSql::RowValues {
  struct Item {
    std::string column;  // quoted as the catalog spells it
    std::string marker;
  };
  std::vector<Item> items;
  std::vector<QVariant> params;
};

bool RecordTableSql::BindRow(const std::string& table, const TFieldList& fields,
                             const std::vector<std::string>& values,
                             const std::optional<std::string>& dataColumn,
                             std::optional<std::string_view> recordData, RowKind kind,
                             RowValues& row) {
  const bool insert = kind == RowKind::Insert;
  bool dataDone = false;
  for (std::size_t i = 0; i < fields.size() && (insert || i < values.size()); ++i) {
    if (!insert && SameColumnName(fields[i].FieldName, "NUMBER")) continue;
    const auto column = ResolveColumn(table, fields[i].FieldName);
    if (!column) {
      ReportRowError();
      return false;
    }
    BoundValue bound;
    if (dataColumn && *column == *dataColumn) {
      bound = {"?", RecordBytesValue(*recordData)};
      dataDone = true;
    } else if (!insert && values[i].empty()) {
      // No value: the row keeps what it holds.
      continue;
    } else {
      const std::string missing =
          i < values.size() ? std::string() : MissingValue(fields[i].FieldKind);
      const std::string& value = i < values.size() ? values[i] : missing;
      if (!ValueFits(table, *column, fields[i], value)) {
        ReportRowError();
        return false;
      }
      bound = BindValue(fields[i], value);
    }
    if (bound.marker.empty()) {
      RefuseLongValue(fields[i].FieldName);
      return false;
    }
    row.items.push_back({QuoteIdentifier(*column), bound.marker});
    row.params.push_back(bound.value);
  }
  if (dataColumn && !dataDone) {
    row.items.push_back({QuoteIdentifier(*dataColumn), "?"});
    row.params.push_back(RecordBytesValue(*recordData));
  }
  return true;
}

int RecordTableSql::InsertRecordRow(const std::string& table, const TFieldList& fields,
                                    const std::vector<std::string>& values,
                                    std::optional<std::string_view> recordData) {
  const auto name = RowTable(table);
  if (!name) return 0;
  std::optional<std::string> dataColumn;
  if (recordData) {
    dataColumn = ResolveColumn(*name, "DATA");
    if (!dataColumn) {
      ReportRowError();
      return 0;
    }
  }
  RowValues row;
  if (!BindRow(*name, fields, values, dataColumn, recordData, RowKind::Insert, row)) return 0;
  std::string columns;
  std::string markers;
  for (const auto& item : row.items) {
    AppendList(columns, item.column);
    AppendList(markers, item.marker);
  }
  std::vector<QVariant>& params = row.params;
  if (params.empty()) {
    Trace("no fields to insert into " + table);
    ReportRowError();
    return 0;
  }
  const std::string insert =
      "INSERT INTO " + QuoteIdentifier(*name) + " (" + columns + ") VALUES (" + markers + ")";
  // A number another workstation holds is not waited for: a later one is taken.
  if (ownWrites_ ? OwnChange(insert, params, false, false) < 0 : !Change(insert, params)) {
    if (!(quietKeyViolation_ && (held_ || lastSqlCode_ == kKeyViolation))) ReportRowError();
    return 0;
  }
  return 1;
}

int RecordTableSql::InsertNewRecordRow(const std::string& table, const TFieldList& fields,
                                       std::vector<std::string> values,
                                       std::optional<std::string_view> recordData) {
  std::size_t numberField = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (SameColumnName(fields[i].FieldName, "NUMBER")) numberField = i;
  if (numberField < fields.size() && values.size() <= numberField) values.resize(numberField + 1);
  int number = NextRecordNumber(table);
  for (int attempt = 1; number != 0; ++attempt) {
    if (numberField < fields.size()) values[numberField] = std::to_string(number);
    const bool last = attempt == kNumberAttempts || numberField == fields.size();
    quietKeyViolation_ = !last;
    const int inserted = InsertRecordRow(table, fields, values, recordData);
    quietKeyViolation_ = false;
    if (inserted) return number;
    const bool taken = held_ || lastSqlCode_ == kKeyViolation;
    if (last || !taken) {
      // What happened is known: no engine's words for the operator.
      if (taken && ownWrites_) {
        lastError_ = GetLanguageText("TextRecordNumberTaken",
                                     "Другие рабочие станции заняли следующие номера записей: "
                                     "запись не сохранена.");
        told_ = true;
      }
      return 0;
    }
    // Another connection stored a row under this number since the highest was read, or
    // holds one there that it has not committed (a workstation that stopped in the middle of
    // its save): the number is passed over. That connection takes the number after it for
    // its next record just as this one would, and a transaction that sees no commits after
    // it began could trail it for every attempt: each attempt steps one further than the
    // last and soon passes it.
    Trace("the number " + std::to_string(number) + " of " + table +
          (held_ ? " is held by another workstation" : " was taken meanwhile") + ": a later one");
    if (held_ && hooks_.Waiting) hooks_.Waiting(WaitingForWorkstationText());
    const int next = NextRecordNumber(table);
    number = next == 0 || number > INT_MAX - attempt ? 0 : std::max(next, number + attempt);
    if (number == 0) ReportRowError();
  }
  return 0;
}

int RecordTableSql::NextRecordNumber(const std::string& table) {
  const auto name = ResolveTable(table);
  if (!name) return 0;
  const auto number = ResolveColumn(*name, "NUMBER");
  if (!number) return 0;
  const std::string sql =
      "SELECT MAX(" + QuoteIdentifier(*number) + ") FROM " + QuoteIdentifier(*name);
  if (ownWrites_) {
    // Asked in the exchange of the record's claim already.
    if (claimed_ && !claimed_->numberTable.empty() && claimed_->numberTable == *name) {
      claimed_->numberTable.clear();
      return NumberAfter(table, claimed_->highest);
    }
    // Asked where the row is written: the highest number committed by now.
    std::optional<long long> answer;
    if (!Writes().SelectNumber(sql, {}, answer, &lastError_)) {
      OwnFailed();
      return 0;
    }
    return NumberAfter(table, answer);
  }
  // Inside an explicit transaction the prepared select is kept for the next record; a
  // select of its own transaction must end with its query, so that no snapshot lingers.
  QSqlQuery local(db_.Db());
  QSqlQuery* query = Select(local, sql, {});
  if (!query) return 0;
  bool failed = false;
  if (!Fetch(*query, failed)) return failed ? 0 : 1;
  if (query->value(0).isNull()) return 1;
  return NumberAfter(table, query->value(0).toLongLong());
}

int RecordTableSql::NumberAfter(const std::string& table, std::optional<long long> highest) {
  if (!highest) return 1;
  if (*highest >= INT_MAX) {
    Trace("no record number is left in " + table);
    return 0;
  }
  return static_cast<int>(*highest) + 1;
}

int RecordTableSql::UpdateRecordRow(const std::string& table, const TFieldList& fields,
                                    const std::vector<std::string>& values,
                                    std::optional<std::string_view> recordData,
                                    RecordSeen* seen) {
  const auto name = RowTable(table);
  if (!name) return 0;
  // The row: the value of the field named NUMBER.
  std::optional<int> rowNumber;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!SameColumnName(fields[i].FieldName, "NUMBER")) continue;
    int n = 0;
    if (i < values.size() && ParseRecordNumber(values[i], n)) rowNumber = n;
    break;
  }
  if (!rowNumber) {
    Trace("UPDATE of " + table + " refused: no record number among the values");
    ReportRowError();
    return 0;
  }
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  std::optional<std::string> dataColumn;
  if (recordData) dataColumn = ResolveColumn(*name, "DATA");
  if (!numberColumn || (recordData && !dataColumn)) {
    ReportRowError();
    return 0;
  }
  RowValues row;
  if (!BindRow(*name, fields, values, dataColumn, recordData, RowKind::Update, row)) return 0;
  std::string items;
  for (const auto& item : row.items) AppendList(items, item.column + "=" + item.marker);
  std::vector<QVariant>& params = row.params;
  if (params.empty()) {
    Trace("UPDATE of " + table + " refused: no value to set");
    ReportRowError();
    return 0;
  }
  params.push_back(QVariant(*rowNumber));
  const std::string sql = "UPDATE " + QuoteIdentifier(*name) + " SET " + items + " WHERE " +
                          QuoteIdentifier(*numberColumn) + "=?";
  RecordSeen asItIs{*rowNumber, std::nullopt, {}};
  if (seen && seen->number != *rowNumber) {
    Trace("UPDATE of " + table + " refused: the record found has another number");
    ReportRowError();
    return 0;
  }
  const int rows = RowChange(*name, *numberColumn, seen ? *seen : asItIs, sql, params);
  if (rows < 0) {
    // What another workstation did is told as it is, not as an error in the values.
    if (!told_) ReportRowError();
    return 0;
  }
  if (rows == 0) {
    // The row went away meanwhile (deleted while a question was open, or while the change
    // waited for it, perhaps with another record stored under its number): nothing was
    // stored.
    Trace("UPDATE of " + table + " changed nothing: no row has the number " +
          std::to_string(*rowNumber) + " as it was found");
    if (!told_) lastError_ = RecordDeletedText();
    told_ = true;
    return 0;
  }
  return 1;
}

int RecordTableSql::FindDuplicateRecord(const std::string& table, const TFieldList& fields,
                                        const std::vector<std::string>& values,
                                        std::optional<std::string_view> sameBytes,
                                        const ValuesAlike* alike) {
  return static_cast<int>(Probe(table, fields, values, sameBytes, sameBytes.has_value(), alike));
}

int RecordTableSql::FindStoredCopy(const std::string& table, const TFieldList& fields,
                                   const std::vector<std::string>& values,
                                   std::string_view bytes, const ValuesAlike* alike) {
  return static_cast<int>(Probe(table, fields, values, bytes, false, alike));
}

long long RecordTableSql::ProbeRowsMark(const std::string& table, const TFieldList& fields,
                                             const std::vector<std::string>& values,
                                             std::optional<std::string_view> bytes,
                                             bool compareEmpty, const ValuesAlike* alike) {
  return Probe(table, fields, values, bytes, compareEmpty, alike, true);
}

RecordTableSql::ProbeBuilt RecordTableSql::ProbeStatement(
    const std::string& name, const std::string& numberColumn, const TFieldList& fields,
    const std::vector<std::string>& values, std::optional<std::string_view> bytes,
    bool compareEmpty, const ValuesAlike* alike, bool dayOfText, std::string& sql,
    std::vector<QVariant>& params, bool& dateCompared) {
  dateCompared = false;
  // The database takes the conditions from left to right and stops at the first false
  // one, for every row the index gives: those of the columns the index seeks on hold for
  // all of them and come last, the cheaper ones (numbers, NULL) before texts, texts
  // before the dates it reads from a text and the record bytes.
  enum Rank { kNumber, kText, kDate, kBytes, kSought };
  struct Condition {
    Rank rank;
    std::string field;  // empty where the index cannot seek
    std::string text;
    std::optional<QVariant> param;
    std::vector<QVariant> alikeParams = {};  // those of the other texts, after param
  };
  std::vector<Condition> conditions;
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const std::string& field = fields[i].FieldName;
    if (SameColumnName(field, "NUMBER") || SameColumnName(field, "DATA") ||
        SameColumnName(field, "EDIT"))
      continue;
    // An empty value is no value: a field that the operator fills later (the note) never
    // keeps a record from its duplicate. A record without a header compares them all.
    if (values[i].empty() && !compareEmpty) continue;
    const auto column = ResolveColumn(name, field);
    if (!column) return ProbeBuilt::Failed;
    const std::string quoted = QuoteIdentifier(*column);
    if (StoredAsNull(fields[i], values[i])) {
      // Such a value is stored as NULL.
      conditions.push_back({kNumber, field, "(" + quoted + " IS NULL)", std::nullopt});
    } else if (std::int64_t number = 0;
               fields[i].FieldKind == fkInteger && ParseWholeNumber(values[i], number)) {
      // A number against an integer column compares as a number: no conversion per row.
      conditions.push_back(
          {kNumber, field, "(" + quoted + "=?)", QVariant(static_cast<qlonglong>(number))});
    } else {
      const std::string marker = TextMarker(values[i]);
      if (marker.empty()) {
        RefuseLongValue(field);
        return ProbeBuilt::Failed;
      }
      const QVariant text(QString::fromStdString(values[i]));
      const ValueAlike* same = nullptr;
      if (alike && fields[i].FieldKind != fkDate)
        if (const auto it = alike->find(i); it != alike->end()) same = &it->second;
      if (same) {
        // The value or one of the texts that stand for it: a few at most, so that the engine
        // takes the statement whatever a damaged text file makes of them.
        constexpr std::size_t kMostAlternatives = 64;
        Condition condition{kText, field, "(" + quoted + "=" + marker, text, {}};
        auto add = [&](const std::string& other, const char* comparison) {
          if (condition.alikeParams.size() >= kMostAlternatives) return;
          const std::string otherMarker = TextMarker(other);
          if (otherMarker.empty() || other == values[i]) return;
          condition.text += " or " + quoted + comparison + otherMarker;
          condition.alikeParams.emplace_back(QString::fromStdString(other));
        };
        for (const std::string& other : same->texts) add(other, "=");
        for (const std::string& start : same->beginnings) add(start, " STARTING WITH ");
        condition.text += ")";
        conditions.push_back(std::move(condition));
      } else if (fields[i].FieldKind != fkDate)
        conditions.push_back({kText, field, "(" + quoted + "=" + marker + ")", text});
      else if (dayOfText)
        conditions.push_back({kDate, field,
                              "(" + quoted + "=CAST(" + marker + " AS TYPE OF COLUMN " +
                                  QuoteIdentifier(name) + "." + quoted + "))",
                              text});
      else
        conditions.push_back({kDate, std::string(), "(" + quoted + "+0=" + marker + ")", text});
      dateCompared = dateCompared || fields[i].FieldKind == fkDate;
    }
  }
  if (bytes) {
    const auto dataColumn = ResolveColumn(name, "DATA");
    if (!dataColumn) return ProbeBuilt::Failed;
    conditions.push_back({kBytes, std::string(),
                          "(" + QuoteIdentifier(*dataColumn) + "=?)",
                          RecordBytesValue(*bytes)});
  }
  if (conditions.empty()) return ProbeBuilt::Nothing;
  // The index's leading columns with a condition: those the index seeks on. A column of
  // the index that is no field of the kind is taken for one the table lacks, which the
  // index leaves out.
  auto sought = [&](const char* column) {
    auto named = [column](const std::string& field) { return SameColumnName(field, column); };
    if (std::none_of(fields.begin(), fields.end(),
                     [&](const TBaseFieldData& f) { return named(f.FieldName); }))
      return true;
    for (auto& condition : conditions)
      if (!condition.field.empty() && named(condition.field)) {
        condition.rank = kSought;
        return true;
      }
    return false;
  };
  bool seeking = true;
  for (const char* column : kProbeKeyColumns) seeking = seeking && sought(column);
  for (const char* column : kProbeIndexTail) seeking = seeking && sought(column);
  std::stable_sort(conditions.begin(), conditions.end(),
                   [](const Condition& a, const Condition& b) { return a.rank < b.rank; });
  std::string where;
  params.clear();
  for (const auto& condition : conditions) {
    if (!where.empty()) where += "and";
    where += condition.text;
    if (condition.param) params.push_back(*condition.param);
    params.insert(params.end(), condition.alikeParams.begin(), condition.alikeParams.end());
  }
  // The lowest number of an expression, which no index gives: the database takes the rows
  // of the compared values through the probe's index. Of the column itself, it walks the
  // primary key's index in number order instead, to its end when no row is equal (a new
  // record), however many rows share the record number and time.
  sql = "SELECT MIN(" + QuoteIdentifier(numberColumn) + "+0) FROM " + QuoteIdentifier(name) +
        " WHERE " + where;
  return ProbeBuilt::Ready;
}

long long RecordTableSql::Probe(const std::string& table, const TFieldList& fields,
                                const std::vector<std::string>& values,
                                std::optional<std::string_view> bytes, bool compareEmpty,
                                const ValuesAlike* alike, bool rowsMark) {
  if (!IsRecordKind(table)) return 0;
  auto fail = [this] { return ReportLookupError(); };
  const auto name = ResolveTable(table);
  if (!name) return fail();
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  if (!numberColumn) return fail();
  // A date is first compared as the day the database reads from its text, in the probe
  // itself: its index seeks on it too. A text it reads no day from fails that probe; the
  // date is then compared row by row, which fails only where a row of the other values is
  // there to compare (else the record's INSERT tells what is wrong).
  for (const bool dayOfText : {true, false}) {
    bool dateCompared = false;
    std::string sql;
    std::vector<QVariant> params;
    switch (ProbeStatement(*name, *numberColumn, fields, values, bytes, compareEmpty, alike,
                           dayOfText, sql, params, dateCompared)) {
      case ProbeBuilt::Failed: return fail();
      case ProbeBuilt::Nothing: return 0;
      case ProbeBuilt::Ready: break;
    }
    if (rowsMark)
      sql = std::string("SELECT SUM(") + kRecordVersionColumn + "+1)" + sql.substr(sql.find(" FROM "));
    // Asked already, in the exchange of the record's claim.
    if (ownWrites_ && claimed_ && claimed_->probeSql == sql && claimed_->probeParams == params) {
      const std::optional<long long> lowest = claimed_->lowest;
      claimed_->probeSql.clear();
      return lowest ? static_cast<int>(*lowest) : 0;
    }
    bool failed = false;
    if (ownWrites_) {
      // Where the record is written and claimed: it sees what was committed by now, the
      // record of a workstation that held the claim before included.
      std::optional<long long> lowest;
      if (Writes().SelectNumber(sql, params, lowest, &lastError_)) return lowest.value_or(0);
      OwnFailed();
      failed = true;
    } else {
      QSqlQuery local(db_.Db());
      QSqlQuery* query = Select(local, sql, params);
      failed = query == nullptr;
      if (query && Fetch(*query, failed)) return query->value(0).toLongLong();
      if (!failed) return 0;
    }
    if (!(dayOfText && dateCompared && recordFault_)) return fail();
    Trace("a date of the record is no day: compared row by row");
    ClearLastError();
  }
  return 0;
}

RecordTableSql::Claim RecordTableSql::ClaimProbeKey(const std::string& table,
                                                    const TFieldList& fields,
                                                    const std::vector<std::string>& values,
                                                    int waitSeconds, const ProbeAsked* probe) {
  claimed_.reset();
  // A local database is this process's alone; outside a transaction a claim holds nothing.
  if (!IsServerDatabasePath(db_.Location()) || !db_.InTransaction()) return Claim::NotNeeded;
  if (!claimsTable_) {
    claimsTable_ = catalog_.Table(kRecordClaimsTable).value_or("");
    if (claimsTable_->empty())
      Trace(std::string("the database has no table ") + kRecordClaimsTable +
            ": records are saved without claims");
  }
  if (claimsTable_->empty()) {
    // No claim: the probe and the next number still go in one exchange.
    if (ownWrites_)
      ClaimExchange(Writes(), std::string(), QVariant(), table, fields, values, probe);
    return Claim::NotNeeded;
  }
  // The slot: the table and the probe key's values, a number as a number.
  std::uint32_t hash = HashText(UpperName(table));
  for (const char* key : kProbeKeyColumns) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!SameColumnName(fields[i].FieldName, key)) continue;
      std::string value = i < values.size() ? values[i] : std::string();
      if (std::int64_t n = 0; fields[i].FieldKind == fkInteger && ParseWholeNumber(value, n))
        value = std::to_string(n);
      hash = HashText(value, HashText("\x1f", hash));
      break;
    }
  }
  const QVariant slot(static_cast<int>(hash % kRecordClaimSlots));
  // Another workstation's claim of the slot is waited for, waitSeconds at most. When it let
  // go by committing while this one waited the claim fails with an update conflict or, for a
  // slot claimed the first time, a key violation; the engine ends a wait that lasted too
  // long with the same words. The claim begins the writes' transaction anew: nothing was
  // written under one taken before. Its statement stays prepared for the next record.
  WaitingTransaction& writes = Writes();
  writes.Rollback();
  writes.SetLockSeconds(waitSeconds);
  ownWrites_ = true;
  const Claim claim =
      ClaimExchange(writes, QuoteIdentifier(*claimsTable_), slot, table, fields, values, probe);
  if (claim == Claim::Taken) return claim;
  claimed_.reset();
  writes.Rollback();
  if (claim == Claim::Conflict) {
    Trace("the probe key of a record of " + table + " is claimed by another workstation: " +
          lastError_);
    return Claim::Conflict;
  }
  Trace("SQL error: " + lastError_);
  ReportLookupError();
  return Claim::Failed;
}

RecordTableSql::Claim RecordTableSql::ClaimExchange(WaitingTransaction& writes,
                                                    const std::string& claims,
                                                    const QVariant& slot,
                                                    const std::string& table,
                                                    const TFieldList& fields,
                                                    const std::vector<std::string>& values,
                                                    const ProbeAsked* probe) {
  const Claim none = claims.empty() ? Claim::NotNeeded : Claim::Taken;
  // The claim alone. A slot's first claim makes its row (a new key: its data page and one
  // index page written), later ones change it; two that make it at once meet in a key
  // violation.
  const std::string claim =
      "UPDATE OR INSERT INTO " + claims + " (SLOT) VALUES (?) MATCHING (SLOT)";
  auto plainClaim = [&] {
    if (claims.empty()) return none;
    if (writes.Apply(claim, {slot}, &lastError_))
      return Claim::Taken;
    return writes.Conflict() || writes.Held() ? Claim::Conflict : Claim::Failed;
  };
  // The probe of a decoded record and the next number, asked where the claim is taken once
  // it holds the slot: they see what the workstation that held it before committed.
  ClaimAnswers answers;
  std::string highest;
  if (probe && IsRecordKind(table)) {
    const auto name = catalog_.Table(table);
    const auto number = name ? catalog_.Column(*name, "NUMBER") : std::nullopt;
    if (number) {
      bool dateCompared = false;
      if (ProbeStatement(*name, *number, fields, values, std::nullopt, false, probe->alike,
                         true, answers.probeSql, answers.probeParams,
                         dateCompared) != ProbeBuilt::Ready) {
        answers.probeSql.clear();
        answers.probeParams.clear();
      }
      answers.numberTable = *name;
      highest = "(SELECT MAX(" + QuoteIdentifier(*number) + ") FROM " + QuoteIdentifier(*name) +
                ")";
    }
  }
  if (highest.empty()) return plainClaim();
  const std::string asked =
      (answers.probeSql.empty() ? std::string() : "(" + answers.probeSql + "), ") + highest;
  std::vector<QVariant> params;
  if (!claims.empty()) params.push_back(slot);
  params.insert(params.end(), answers.probeParams.begin(), answers.probeParams.end());
  // The answers come once the claim holds the slot.
  const std::string sql = claims.empty() ? "SELECT " + asked + " FROM RDB$DATABASE"
                                         : claim + " RETURNING " + asked;
  std::vector<std::optional<long long>> numbers((answers.probeSql.empty() ? 0 : 1) + 1);
  std::string error;
  if (writes.SelectNumbers(sql, params, numbers, &error)) {
    if (!answers.probeSql.empty()) answers.lowest = numbers[0];
    answers.highest = numbers.back();
    claimed_ = std::move(answers);
    return none;
  } else if (writes.Conflict() || writes.Held()) {
    lastError_ = error;
    return Claim::Conflict;
  } else {
    // A date of the record that is no day fails the probe: asked apart, row by row.
    Trace("the claim's exchange failed, its questions are asked apart: " + error);
  }
  return plainClaim();
}

bool RecordTableSql::ReadRecordTexts(const std::string& table, const TFieldList& fields,
                                     int number, std::vector<std::string>& out) {
  out.assign(fields.size(), std::string());
  const auto name = ResolveTable(table);
  if (!name) return false;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  if (!numberColumn) return false;
  std::string columns;
  std::vector<std::size_t> read;  // the field of each column read
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The record's bytes are no text to show, however the kind declares them.
    if (fields[i].FieldKind == fkBlob || SameColumnName(fields[i].FieldName, "DATA") ||
        SameColumnName(fields[i].FieldName, "EDIT"))
      continue;
    const auto column = ResolveColumn(*name, fields[i].FieldName);
    if (!column) return false;
    AppendList(columns, QuoteIdentifier(*column));
    read.push_back(i);
  }
  if (read.empty()) return FindRecordByNumber(table, number) != 0;
  QSqlQuery query(db_.Db());
  if (!Execute(query,
               "SELECT " + columns + " FROM " + QuoteIdentifier(*name) + " WHERE " +
                   QuoteIdentifier(*numberColumn) + "=?",
               {QVariant(number)}))
    return false;
  bool failed = false;
  if (!Fetch(query, failed)) return false;
  for (std::size_t k = 0; k < read.size(); ++k)
    out[read[k]] = CellText(query.value(static_cast<int>(k))).toStdString();
  return true;
}

int RecordTableSql::FindRecordByNumber(const std::string& table, int number) {
  if (!IsRecordKind(table)) return 0;
  auto fail = [this] { return ReportLookupError(); };
  const auto name = ResolveTable(table);
  if (!name) return fail();
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  if (!numberColumn) return fail();
  if (ownWrites_) {
    // Asked where the row is written: whether it is there now, deleted by another
    // workstation since the caller's transaction began or not.
    std::optional<long long> found;
    if (!Writes().SelectNumber("SELECT MAX(" + QuoteIdentifier(*numberColumn) + ") FROM " +
                                   QuoteIdentifier(*name) + " WHERE " +
                                   QuoteIdentifier(*numberColumn) + "=?",
                               {QVariant(number)}, found, &lastError_)) {
      OwnFailed();
      return fail();
    }
    return found ? static_cast<int>(*found) : 0;
  }
  QSqlQuery query(db_.Db());
  if (!Execute(query,
               "SELECT " + QuoteIdentifier(*numberColumn) + " FROM " + QuoteIdentifier(*name) +
                   " WHERE " + QuoteIdentifier(*numberColumn) + "=?",
               {QVariant(number)}))
    return fail();
  bool failed = false;
  if (!Fetch(query, failed)) return failed ? fail() : 0;
  return query.value(0).toInt();
}

bool RecordTableSql::WriteRecordBlob(const std::string& table, RecordSeen& seen,
                                     const void* bytes, int count, bool isData) {
  const auto name = ResolveTable(table);
  if (!name) return false;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  const auto column = ResolveColumn(*name, isData ? "DATA" : "EDIT");
  if (!numberColumn || !column) return false;
  const std::string_view data(static_cast<const char*>(bytes),
                              bytes && count > 0 ? static_cast<std::size_t>(count) : 0);
  return RowChange(*name, *numberColumn, seen,
                   "UPDATE " + QuoteIdentifier(*name) + " SET " + QuoteIdentifier(*column) +
                       "=? WHERE " + QuoteIdentifier(*numberColumn) + "=?",
                   {RecordBytesValue(data), QVariant(seen.number)}) >= 0;
}

bool RecordTableSql::ClearRecordEdit(const std::string& table, RecordSeen& seen) {
  static const char kNull[] = "NULL";
  return WriteRecordBlob(table, seen, kNull, 4, false);
}

bool RecordTableSql::WriteOperatorNote(const std::string& table, RecordSeen& seen,
                                       const std::string& note) {
  const auto name = ResolveTable(table);
  if (!name) return false;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  const auto column = ResolveColumn(*name, "OPERNOTE");
  if (!numberColumn || !column) return false;
  const std::string marker = TextMarker(note);
  if (marker.empty()) {
    // Refused like a database error: false, and nothing shown here.
    Trace("the note is longer than " + std::to_string(kMaxTextCharacters) + " characters");
    return false;
  }
  return RowChange(*name, *numberColumn, seen,
                   "UPDATE " + QuoteIdentifier(*name) + " SET " + QuoteIdentifier(*column) +
                       "=" + marker + " WHERE " + QuoteIdentifier(*numberColumn) + "=?",
                   {QVariant(QString::fromStdString(note)), QVariant(seen.number)}) >= 0;
}

bool RecordTableSql::WriteEditAndNote(const std::string& table, RecordSeen& seen,
                                      std::string_view edit, const std::string* note) {
  const auto name = ResolveTable(table);
  if (!name) return false;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  const auto editColumn = ResolveColumn(*name, "EDIT");
  const auto noteColumn = note ? ResolveColumn(*name, "OPERNOTE") : std::nullopt;
  if (!numberColumn || !editColumn || (note && !noteColumn)) return false;
  std::string sql = "UPDATE " + QuoteIdentifier(*name) + " SET " + QuoteIdentifier(*editColumn) + "=?";
  std::vector<QVariant> values = {RecordBytesValue(edit)};
  if (note) {
    sql += ", " + QuoteIdentifier(*noteColumn) + "=?";
    values.emplace_back(QString::fromStdString(*note));
  }
  sql += " WHERE " + QuoteIdentifier(*numberColumn) + "=?";
  values.emplace_back(seen.number);
  Trace(sql);
  // On a server a change of its own, that waits for another workstation's save of the row
  // as a record's writes do: in slices, telling the operator between them. A save committed
  // meanwhile by another workstation is not written over: it is refused, and the operator
  // saves again.
  const int rows = RowChange(*name, *numberColumn, seen, sql, values);
  if (rows == 0 && !told_) {
    lastError_ = RecordDeletedText();
    told_ = true;
  }
  return rows > 0;
}

bool RecordTableSql::DeleteRecordRows(const std::string& table,
                                      const std::vector<RecordSeen>& records,
                                      std::vector<long long>* another) {
  return DeleteRecordRows(
      table,
      [&](const std::function<bool(const RecordSeen&)>& each) {
        for (const RecordSeen& seen : records)
          if (!each(seen)) break;
        return true;
      },
      another);
}

namespace {
// The records a delete of several hands to the engine in one statement.
constexpr std::size_t kDeleteBatch = 64;

// The statement that deletes kDeleteBatch records of the table, each by its number and the
// values of the key's columns as seen; missed gets room for its answer.
std::string DeleteBatchStatement(const std::string& table, const std::string& numberColumn,
                                 const std::vector<std::string>& key,
                                 std::vector<std::optional<long long>>& missed) {
  // Each slot: the number and the key's values, typed as the table's columns. The answer: a
  // bit for each slot whose delete took no row.
  const std::string quotedTable = QuoteIdentifier(table);
  auto typed = [&](const std::string& column) {
    return " TYPE OF COLUMN " + quotedTable + "." + QuoteIdentifier(column) + " = ?";
  };
  const std::size_t words = (kDeleteBatch + 31) / 32;
  missed.assign(words, std::nullopt);
  std::string inputs, body;
  for (std::size_t i = 0; i < kDeleteBatch; ++i) {
    const std::string slot = std::to_string(i);
    inputs += (i ? ", N" : "N") + slot + typed(numberColumn);
    std::string where = QuoteIdentifier(numberColumn) + " = :N" + slot;
    for (std::size_t k = 0; k < key.size(); ++k) {
      const std::string value = "K" + slot + "_" + std::to_string(k);
      inputs += ", " + value + typed(key[k]);
      where += " AND " + QuoteIdentifier(key[k]) + " IS NOT DISTINCT FROM :" + value;
    }
    const std::string word = "M" + std::to_string(i / 32);
    body += "DELETE FROM " + quotedTable + " WHERE " + where + "; IF (ROW_COUNT = 0) THEN " +
            word + " = " + word + " + " + std::to_string(1LL << (i % 32)) + "; ";
  }
  std::string outputs, start;
  for (std::size_t w = 0; w < words; ++w) {
    outputs += (w ? ", M" : "M") + std::to_string(w) + " BIGINT";
    start += "M" + std::to_string(w) + " = 0; ";
  }
  return "EXECUTE BLOCK (" + inputs + ") RETURNS (" + outputs + ") AS BEGIN " + start + body +
         "SUSPEND; END";
}
}  // namespace

bool RecordTableSql::DeleteRecordRows(const std::string& table, const SeenRecords& records,
                                      std::vector<long long>* another,
                                      const std::function<bool()>& beforeCommit) {
  held_ = false;
  if (another) another->clear();
  const auto name = ResolveTable(table);
  if (!name) return false;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  if (!numberColumn) return false;
  const std::string base = "DELETE FROM " + QuoteIdentifier(*name) + " WHERE " +
                           QuoteIdentifier(*numberColumn) + "=?";
  // The row of the number only while it is the record seen, changed since or not.
  auto statement = [&](const RecordSeen& seen, std::vector<QVariant>& params) {
    params = {QVariant(seen.number)};
    return base + SeenCondition(seen, true, params);
  };
  // A delete that took no row: the record was deleted since (it is gone, as the operator
  // wants), or the row under its number is no longer the record seen (another record stored
  // under the number, or the columns that tell records apart changed), which stays.
  auto noRow = [&](const RecordSeen& seen) {
    const SinceRead since = RowSinceRead(*name, *numberColumn, seen);
    if (since == SinceRead::Unknown) return false;
    if (since != SinceRead::Deleted && another) another->push_back(seen.number);
    if (since != SinceRead::Deleted)
      Trace("not deleted, the row under the number " + std::to_string(seen.number) +
            " is not the record seen");
    return true;
  };
  std::vector<QVariant> params;
  // One change of its own, in the writes' transaction, committed once every record is
  // deleted: each statement prepared once and run for each record. On a server it waits for
  // another workstation's save of a row as a record's writes do. A row that workstation
  // changed and committed meanwhile is the operator's record all the same: the delete runs
  // again and takes it as it is now; one it deleted meanwhile is gone already, and one
  // stored anew under the number is another record, which stays. A local database is this
  // process's alone: nobody else holds its rows.
  WaitingTransaction& writes = Writes();
  if (writes.Started()) {
    lastError_ = "the writes of a save are still open";
    return false;
  }
  writes.SetLockSeconds(kLockSliceSeconds);
  bool deleted = true;
  // One record on its own: its statement waits for another workstation's save of its row.
  auto deleteOne = [&](const RecordSeen& seen, WorkstationWait* shared) {
    auto stillTheRecord = [&] {
      const SinceRead since = RowSinceRead(*name, *numberColumn, seen);
      return since == SinceRead::AsRead || (since == SinceRead::Changed && KeyTellsApart(seen));
    };
    const std::string sql = statement(seen, params);
    int rows = OwnChange(sql, params, true, true, stillTheRecord, shared);
    if (rows < 0 && held_) heldNumber_ = seen.number;
    // A conflict with a row that is no longer the record (another stored under its number
    // while the delete waited) leaves that row as it is, as below.
    if (rows < 0 && told_ && !held_) rows = 0;
    return rows > 0 || (rows == 0 && noRow(seen));
  };
  // The records told apart by their key go to the engine kDeleteBatch at a time, in one
  // statement that deletes each of them as seen and answers which took no row: a statement
  // for each record would cost the engine more than its delete. A batch that failed undoes
  // itself, and its records go one by one.
  std::vector<RecordSeen> batch;
  std::vector<std::string> batchKey;  // the key's columns the batch's statement compares
  std::vector<std::string> madeFor;   // those of the statement made last
  std::string batchSql;
  std::vector<std::optional<long long>> missed;
  auto flush = [&] {
    if (batch.size() < kDeleteBatch) {
      // Fewer records go one by one: the batch's statement would cost more than theirs.
      for (std::size_t i = 0; i < batch.size() && deleted; ++i)
        deleted = deleteOne(batch[i], nullptr);
      batch.clear();
      return deleted;
    }
    if (batchSql.empty() || madeFor != batchKey) {
      batchSql = DeleteBatchStatement(*name, *numberColumn, batchKey, missed);
      madeFor = batchKey;
    }
    params.clear();
    for (const RecordSeen& seen : batch) {
      params.emplace_back(seen.number);
      for (const auto& column : seen.key) params.push_back(column.second);
    }
    // The batch's wait for a row another workstation holds is the first part of the wait
    // of that row's own delete.
    WorkstationWait wait(hooks_.Waiting);
    if (writes.SelectNumbers(batchSql, params, missed, &lastError_)) {
      for (std::size_t i = 0; i < batch.size() && deleted; ++i) {
        const std::optional<long long>& bits = missed[i / 32];
        if (bits && (*bits >> (i % 32) & 1)) deleted = noRow(batch[i]);
      }
    } else {
      // Undone whole: its records one by one tell what stopped it (a row held or changed
      // elsewhere, one deleted while the batch waited for it, a refusal).
      for (std::size_t i = 0; i < batch.size() && deleted; ++i)
        deleted = deleteOne(batch[i], &wait);
    }
    batch.clear();
    return deleted;
  };
  const bool read = records([&](const RecordSeen& seen) {
    if (KeyTellsApart(seen)) {
      bool sameKey = batch.empty() || seen.key.size() == batchKey.size();
      for (std::size_t k = 0; sameKey && !batch.empty() && k < batchKey.size(); ++k)
        sameKey = seen.key[k].first == batchKey[k];
      if (!sameKey && !flush()) return false;
      if (batch.empty()) {
        batchKey.clear();
        for (const auto& column : seen.key) batchKey.push_back(column.first);
      }
      batch.push_back(seen);
      return batch.size() < kDeleteBatch || flush();
    }
    deleted = flush() && deleteOne(seen, nullptr);
    return deleted;
  });
  deleted = deleted && read && flush();
  if (deleted && beforeCommit && !beforeCommit()) deleted = false;
  if (deleted && !writes.Commit(&lastError_)) {
    OwnFailed();
    deleted = false;
  }
  writes.Rollback();
  // The rows gone since count as deleted: no word of them for the operator.
  if (deleted) ClearLastError();
  return deleted;
}

int RecordTableSql::ReadRecordData(const std::string& table, int number, bool gridHasRows,
                                   std::vector<std::uint8_t>& out) {
  out.clear();
  if (!gridHasRows) return 0;
  const auto name = ResolveTable(table);
  if (!name) return 0;
  const auto numberColumn = ResolveColumn(*name, "NUMBER");
  const auto column = ResolveColumn(*name, "DATA");
  if (!numberColumn || !column) return 0;
  QSqlQuery query(db_.Db());
  if (!Execute(query,
               "SELECT " + QuoteIdentifier(*column) + " FROM " + QuoteIdentifier(*name) +
                   " WHERE " + QuoteIdentifier(*numberColumn) + "=?",
               {QVariant(number)}))
    return 0;
  bool failed = false;
  if (!Fetch(query, failed)) return 0;
  const QByteArray bytes = query.value(0).toByteArray();
  if (bytes.isEmpty() || bytes.size() > INT_MAX) return 0;
  try {
    out.assign(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    out.clear();
    platform::ShowErrorMessage(
        GetLanguageText("MessageNoMemory", "Не хватает свободной памяти для буффера"));
    return 0;
  }
  return static_cast<int>(out.size());
}

namespace {
// A value of the probe key as a statement binds it again, on either path of the writes
// (the connection's statements, or a transaction of their own that binds numbers, texts,
// bytes and NULL): dates and times as the text the database reads them from.
QVariant KeyValue(const QVariant& value) {
  if (value.isNull()) return QVariant();
  switch (value.typeId()) {
    case QMetaType::QDate:
      return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
      return value.toTime().toString("HH:mm:ss.zzz");
    case QMetaType::QDateTime:
      return value.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz");
    case QMetaType::Double:
    case QMetaType::Float:
      return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QString:
    case QMetaType::QByteArray:
      return value.toString();
    default:
      return value.toLongLong();
  }
}
}  // namespace

SeenPlaces SeenPlacesOf(const QSqlRecord& columns) {
  SeenPlaces places;
  for (int i = 0; i < columns.count(); ++i) {
    const std::string name = UpperName(columns.fieldName(i).toStdString());
    if (name == "NUMBER") {
      places.number = i;
    } else if (name == kRecordVersionColumn) {
      places.version = i;
    } else {
      for (const char* key : kProbeKeyColumns)
        if (name == key) places.key.emplace_back(i, columns.fieldName(i).toStdString());
    }
  }
  return places;
}

RecordSeen RecordSeenOf(const SeenPlaces& places, const std::vector<QVariant>& row) {
  const auto value = [&](int i) {
    return i >= 0 && std::size_t(i) < row.size() ? row[std::size_t(i)] : QVariant();
  };
  RecordSeen seen;
  seen.number = value(places.number).toLongLong();
  if (const QVariant version = value(places.version); !version.isNull())
    seen.version = version.toLongLong();
  seen.key.reserve(places.key.size());
  for (const auto& [i, name] : places.key) seen.key.emplace_back(name, KeyValue(value(i)));
  return seen;
}

RecordSeen RecordSeenOf(const QSqlRecord& row) {
  std::vector<QVariant> values;
  values.reserve(std::size_t(row.count()));
  for (int i = 0; i < row.count(); ++i) values.push_back(row.value(i));
  return RecordSeenOf(SeenPlacesOf(row), values);
}

std::string SeenColumnsList(const std::vector<std::string>& tableColumns,
                            const std::vector<std::string>& have) {
  std::string list = kRecordVersionColumn;
  for (const char* key : kProbeKeyColumns) {
    const auto column = FindCatalogName(tableColumns, key);
    if (!column) continue;
    bool there = false;
    for (const std::string& name : have) there = there || UpperName(name) == key;
    if (!there) list += ", " + QuoteIdentifier(*column);
  }
  return list;
}

}  // namespace records
