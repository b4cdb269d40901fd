/*
 * Implements WaitingTransaction directly on the engine's client library rather than through the Qt
 * SQL layer, so that each transaction carries its own lock timeout. Start builds a parameter block
 * and opens the transaction on the connection's attachment; RunPrepared takes a Statement from the
 * Handles cache, binds the QVariant values into descriptors, runs it and reads its numbers or
 * changed rows. Every Statement writes into the one status array of Handles, which Failed then
 * reads to tell a lock held too long from an update or key conflict. WorkstationWait is a separate
 * deadline clock that tells the operator between slices.
 */
#include "records/LockWait.h"

#include <ibase.h>

#include <QSqlDriver>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/Language.h"
#include "records/Database.h"

namespace records {
namespace {

// The descriptors are allocated with calloc, so they are released with free, not delete.
struct FreeSqlda {
  void operator()(XSQLDA* sqlda) const { std::free(sqlda); }
};

// The parameters of a transaction that waits at most some seconds for a lock.
std::string WaitingParameters(int lockSeconds, bool readCommitted) {
  // A zero or negative wait becomes one second.
  const auto seconds = static_cast<std::uint32_t>(lockSeconds > 0 ? lockSeconds : 1);
  // Version and write access come first; then either read committed with record versions or
  // concurrency (snapshot) isolation.
  std::string tpb = {isc_tpb_version3, isc_tpb_write};
  if (readCommitted) {
    tpb += static_cast<char>(isc_tpb_read_committed);
    tpb += static_cast<char>(isc_tpb_rec_version);
  } else {
    tpb += static_cast<char>(isc_tpb_concurrency);
  }
  // The lock timeout item carries a length of 4 and then the seconds as four bytes, low byte
  // first: 5 seconds gives 5, 0, 0, 0.
  tpb += {static_cast<char>(isc_tpb_wait), static_cast<char>(isc_tpb_lock_timeout), 4};
  for (int shift = 0; shift < 32; shift += 8) tpb += static_cast<char>((seconds >> shift) & 0xFF);
  return tpb;
}

// Whether the engine's status vector holds one of the codes.
bool HasCode(const ISC_STATUS* status, std::initializer_list<ISC_STATUS> codes) {
  // Each entry begins with its kind; a gds entry is followed by its code, a cstring entry by a
  // length and the text, so it skips one slot more. Every other kind is taken to be followed by
  // one value.
  for (const ISC_STATUS* s = status; *s != isc_arg_end;) {
    const ISC_STATUS kind = *s++;
    if (kind == isc_arg_gds && std::find(codes.begin(), codes.end(), *s) != codes.end())
      return true;
    if (kind == isc_arg_cstring) ++s;  // a length, then the text
    ++s;
  }
  return false;
}

// One statement of the attachment, prepared once and run in any of its transactions, and
// what its values are bound from.
class Statement {
 public:
  // The status is the array of Handles, shared by all statements, so Failed reads whatever error
  // the last call left there.
  Statement(isc_db_handle& attachment, ISC_STATUS* status)
      : attachment_(attachment), status_(status) {}
  ~Statement() {
    ISC_STATUS_ARRAY ignored{};
    // The drop's own status is thrown away, so the caller's error stays in the shared status.
    if (statement_) isc_dsql_free_statement(ignored, &statement_, DSQL_drop);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares the statement for that many values, one that answers with that many numbers
  // (a select, a change that returns them) for them as its answer. 0 when it is ready; -1
  // when the engine refused (the status says why), -2 when the statement takes another
  // number of values or answers with another number of columns.
  int Prepare(isc_tr_handle& transaction, const std::string& sql, std::size_t values,
              std::size_t answers) {
    if (isc_dsql_allocate_statement(status_, &attachment_, &statement_) ||
        isc_dsql_prepare(status_, &transaction, &statement_, 0, sql.c_str(), SQL_DIALECT_V6,
                         nullptr))
      return -1;
    const auto count = static_cast<short>(values);
    // At least one variable is allocated, since a descriptor for zero values would have no room;
    // with no markers sqld stays 0 and matches the count.
    in_.reset(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(count > 0 ? count : 1))));
    if (!in_) return -1;
    in_->version = SQLDA_VERSION1;
    in_->sqln = count > 0 ? count : 1;
    if (isc_dsql_describe_bind(status_, &statement_, SQLDA_VERSION1, in_.get())) return -1;
    if (in_->sqld != count) {
      // A status beginning with the end marker holds no codes, so HasCode and the SQL code find
      // nothing of the engine's in it.
      status_[0] = 0;  // not the engine's: said by the caller's text
      return -2;
    }
    if (answers > 0) {
      const auto columns = static_cast<short>(answers);
      out_.reset(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(columns))));
      if (!out_) return -1;
      out_->version = SQLDA_VERSION1;
      out_->sqln = columns;
      if (isc_dsql_describe(status_, &statement_, SQLDA_VERSION1, out_.get())) return -1;
      if (out_->sqld != columns) {
        status_[0] = 0;
        return -2;
      }
      answers_.assign(answers, 0);
      answerNulls_.assign(answers, 0);
      // Every answer column is fetched as a nullable 64-bit integer into answers_, and the engine
      // converts it. The descriptor points into answers_, so that vector keeps its size until the
      // next Prepare.
      for (std::size_t i = 0; i < answers; ++i) {
        XSQLVAR& var = out_->sqlvar[i];
        var.sqltype = SQL_INT64 | 1;
        var.sqllen = sizeof(ISC_INT64);
        var.sqlscale = 0;
        var.sqldata = reinterpret_cast<char*>(&answers_[i]);
        var.sqlind = &answerNulls_[i];
      }
    }
    return 0;
  }

  // Runs it in the transaction; false when the engine refused (the status says why).
  bool Run(isc_tr_handle& transaction, const std::vector<QVariant>& values) {
    // The buffers, null flags and blob ids live in the statement until the execute below has read
    // them.
    buffers_.resize(values.size());
    nulls_.assign(values.size(), 0);
    blobs_.assign(values.size(), ISC_QUAD{});
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!Bind(transaction, in_->sqlvar[i], values[i], i)) return false;
    // With an output descriptor, execute2 also fetches the single answer row.
    return !isc_dsql_execute2(status_, &transaction, &statement_, SQLDA_VERSION1, in_.get(),
                              out_ ? out_.get() : nullptr);
  }

  // The numbers the statement answered with; nothing for NULL.
  std::vector<std::optional<long long>> Answers() const {
    std::vector<std::optional<long long>> numbers;
    for (std::size_t i = 0; i < answers_.size(); ++i)
      numbers.push_back(answerNulls_[i] ? std::nullopt : std::optional<long long>(answers_[i]));
    return numbers;
  }

  // The rows the statement inserted, updated or deleted; -1 when the engine refused.
  int ChangedRows() {
    const char items[] = {isc_info_sql_records};
    char answer[64] = {};
    if (isc_dsql_sql_info(status_, &statement_, sizeof(items), items, sizeof(answer), answer))
      return -1;
    // An answer that does not begin with the requested item counts as no rows.
    if (answer[0] != isc_info_sql_records) return 0;
    int rows = 0;
    // After the item byte and its two-byte length come subitems, each an item byte, a two-byte
    // length and the value. Update, insert and delete counts are summed, so one updated row gives
    // 1, while select counts are skipped.
    for (const char* p = answer + 3; *p != isc_info_end && p < answer + sizeof(answer) - 3;) {
      const char item = *p++;
      const auto length = static_cast<short>(isc_vax_integer(p, 2));
      p += 2;
      const int value = static_cast<int>(isc_vax_integer(p, length));
      p += length;
      if (item == isc_info_req_update_count || item == isc_info_req_insert_count ||
          item == isc_info_req_delete_count)
        rows += value;
    }
    return rows;
  }

 private:
  bool Bind(isc_tr_handle& transaction, XSQLVAR& var, const QVariant& value, std::size_t i) {
    // Every parameter is made nullable so that the engine reads its indicator; -1 marks NULL.
    var.sqlind = &nulls_[i];
    var.sqltype = static_cast<short>(var.sqltype | 1);
    if (value.isNull()) {
      nulls_[i] = -1;
      return true;
    }
    std::string& buffer = buffers_[i];
    switch (value.typeId()) {
      // Bytes go into a new blob in the same transaction, written in segments of at most 32768
      // bytes: 100000 bytes become 32768, 32768, 32768 and 1696. Then the blob's id is bound.
      // Empty bytes make an empty blob.
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        isc_blob_handle blob = 0;
        if (isc_create_blob2(status_, &attachment_, &transaction, &blob, &blobs_[i], 0,
                             nullptr))
          return false;
        for (qsizetype done = 0; done < bytes.size();) {
          const auto part = static_cast<unsigned short>(std::min<qsizetype>(bytes.size() - done, 32768));
          if (isc_put_segment(status_, &blob, part, bytes.constData() + done)) {
            ISC_STATUS_ARRAY ignored{};
            // Cancelling discards the partly written blob; its own status is ignored so the put
            // error stays in status_.
            isc_cancel_blob(ignored, &blob);
            return false;
          }
          done += part;
        }
        if (isc_close_blob(status_, &blob)) return false;
        var.sqltype = SQL_BLOB | 1;
        var.sqllen = sizeof(ISC_QUAD);
        var.sqldata = reinterpret_cast<char*>(&blobs_[i]);
        return true;
      }
      case QMetaType::QString: {
        // A text of the connection's character set, as long as it is.
        const QByteArray text = value.toString().toUtf8();
        buffer.assign(sizeof(short), '\0');
        const auto length = static_cast<short>(text.size());
        std::memcpy(buffer.data(), &length, sizeof(short));
        buffer.append(text.constData(), static_cast<std::size_t>(text.size()));
        var.sqltype = SQL_VARYING | 1;
        var.sqllen = length;
        var.sqldata = buffer.data();
        return true;
      }
      default: {
        // Any other type is bound as a 64-bit integer from toLongLong.
        const ISC_INT64 number = value.toLongLong();
        buffer.assign(reinterpret_cast<const char*>(&number), sizeof(number));
        var.sqltype = SQL_INT64 | 1;
        var.sqllen = sizeof(ISC_INT64);
        var.sqlscale = 0;
        var.sqldata = buffer.data();
        return true;
      }
    }
  }

  // A reference to the field of Handles, so the statement uses the attachment it was prepared on;
  // the cache is emptied when that field changes.
  isc_db_handle& attachment_;
  ISC_STATUS* status_;
  isc_stmt_handle statement_ = 0;
  std::unique_ptr<XSQLDA, FreeSqlda> in_;
  std::unique_ptr<XSQLDA, FreeSqlda> out_;
  std::vector<ISC_INT64> answers_;
  std::vector<short> answerNulls_;
  std::vector<std::string> buffers_;
  std::vector<short> nulls_;
  std::vector<ISC_QUAD> blobs_;
};

}  // namespace

// Each text is looked up by its key in the current language, and the given text is the default.
std::string WaitingForWorkstationText() {
  return GetLanguageText("TextWaitingForWorkstation",
                         "Ожидание другой рабочей станции: она сохраняет запись с тем же ключом "
                         "или номером");
}

std::string RecordHeldElsewhereText() {
  return GetLanguageText("TextRecordHeldElsewhere",
                         "Запись удерживает другая рабочая станция: она не завершила её сохранение.");
}

std::string RecordChangedElsewhereText() {
  return GetLanguageText("TextRecordChangedElsewhere",
                         "Другая рабочая станция изменила запись, пока сохранение ждало её: "
                         "запись не сохранена поверх её изменений.");
}

std::string RecordDeletedText() {
  return GetLanguageText("TextRecordDeleted", "Записи больше нет в базе данных: её удалили.");
}

std::string RecordChangedSinceReadText() {
  return GetLanguageText("TextRecordChangedSinceRead",
                         "Запись изменилась после того, как её прочли: сохранение не записано "
                         "поверх её изменений.");
}

std::string RecordNumberReusedText() {
  return GetLanguageText("TextRecordNumberReused",
                         "Запись удалили, и её номер получила другая запись: та оставлена как есть.");
}

// The deadline is fixed here, so the whole wait is kSaveLockWaitSeconds from construction, however
// many slices it takes.
WorkstationWait::WorkstationWait(std::function<void(const std::string&)> tell)
    : end_(std::chrono::steady_clock::now() + std::chrono::seconds(kSaveLockWaitSeconds)),
      tell_(std::move(tell)) {}

// Time, not a count of slices, ends the wait; the operator is told only when another slice
// follows.
bool WorkstationWait::NextSlice() {
  if (std::chrono::steady_clock::now() >= end_) return false;
  if (tell_) tell_(WaitingForWorkstationText());
  return true;
}

struct WaitingTransaction::Handles {
  isc_db_handle attachment = 0;
  isc_tr_handle transaction = 0;
  ISC_STATUS_ARRAY status{};
  // The statements prepared on the attachment, kept for the transactions that follow.
  isc_db_handle preparedOn = 0;
  std::map<std::string, std::unique_ptr<Statement>> prepared;

  // The statement of that text prepared on the attachment; -1 and -2 as Statement::Prepare
  // when it could not be. fresh: it was prepared now.
  int Prepared(const std::string& sql, std::size_t values, std::size_t answers,
               Statement*& statement, bool& fresh) {
    // Statement handles belong to an attachment, so after a reconnect the whole cache is dropped.
    if (preparedOn != attachment) {
      prepared.clear();
      preparedOn = attachment;
    }
    auto found = prepared.find(sql);
    fresh = found == prepared.end();
    if (fresh) {
      auto made = std::make_unique<Statement>(attachment, status);
      // A refused preparation is not kept; its Statement frees the handle as it goes.
      if (const int refused = made->Prepare(transaction, sql, values, answers)) return refused;
      // At sixteen kept statements the cache is emptied at once before the new one is added.
      if (prepared.size() >= 16) prepared.clear();
      found = prepared.emplace(sql, std::move(made)).first;
    }
    statement = found->second.get();
    return 0;
  }
};

WaitingTransaction::WaitingTransaction(DatabaseConnection& db, int lockSeconds,
                                       bool readCommitted)
    : db_(db),
      lockSeconds_(lockSeconds),
      readCommitted_(readCommitted),
      handles_(std::make_unique<Handles>()) {}

WaitingTransaction::~WaitingTransaction() {
  // The transaction is rolled back before the statements are freed.
  Rollback();
  handles_->prepared.clear();
}

bool WaitingTransaction::Started() const { return handles_->transaction != 0; }

bool WaitingTransaction::Failed(std::string* error) {
  const ISC_STATUS* status = handles_->status;
  // A lock failure counts as held, never also as a conflict. Failed always returns false so that
  // callers can return its result.
  held_ = HasCode(status, {isc_lock_timeout, isc_obj_in_use, isc_lock_conflict});
  conflict_ = !held_ && HasCode(status, {isc_update_conflict, isc_unique_key_violation, isc_no_dup});
  sqlCode_ = static_cast<int>(isc_sqlcode(status));
  if (error) *error = EngineStatusText(status);
  return false;
}

bool WaitingTransaction::Start(std::string* error) {
  Handles& h = *handles_;
  // A running transaction is reused; the attachment is read anew only when a transaction begins.
  if (h.transaction) return true;
  h.attachment = EngineAttachment(db_.Db());
  if (!h.attachment) {
    // Without an attachment there is no engine status, so the classification of any earlier
    // failure is cleared.
    held_ = conflict_ = false;
    sqlCode_ = 0;
    if (error) *error = GetLanguageText("TextDatabaseNotOpen", "База данных не открыта");
    return false;
  }
  const std::string tpb = WaitingParameters(lockSeconds_, readCommitted_);
  if (isc_start_transaction(h.status, &h.transaction, 1, &h.attachment,
                            static_cast<unsigned short>(tpb.size()), tpb.data()))
    return Failed(error);
  return true;
}

int WaitingTransaction::RunPrepared(const std::string& sql, const std::vector<QVariant>& values,
                                    Answer answer, std::vector<std::optional<long long>>* numbers,
                                    std::string* error) {
  if (!Start(error)) return -1;
  Handles& h = *handles_;
  // A statement kept from an earlier transaction that the engine no longer takes (the
  // catalog changed under it) is prepared once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Statement* statement = nullptr;
    bool fresh = false;
    // For a number answer, the column count is the size of numbers, at least 1: SelectNumber
    // passes one slot, so one column is asked for, and an empty vector also asks for one.
    const std::size_t answers =
        answer == Answer::Number ? (numbers && !numbers->empty() ? numbers->size() : 1) : 0;
    const int refused = h.Prepared(sql, values.size(), answers, statement, fresh);
    // A marker or column count mismatch is the caller's text and is reported without a retry.
    if (refused == -2) {
      held_ = conflict_ = false;
      sqlCode_ = 0;
      if (error) *error = "the statement takes another number of values: " + sql;
      return -1;
    }
    if (refused == 0 && statement->Run(h.transaction, values)) {
      if (numbers) *numbers = statement->Answers();
      if (answer != Answer::Rows) return 0;
      const int rows = statement->ChangedRows();
      if (rows >= 0) return rows;
    }
    Failed(error);
    // A failure of a statement prepared just now, or a lock or conflict, is final. Otherwise the
    // kept statement is dropped, and the second attempt prepares it anew.
    if (fresh || held_ || conflict_) return -1;
    h.prepared.erase(sql);
  }
  return -1;
}

int WaitingTransaction::Change(const std::string& sql, const std::vector<QVariant>& values,
                               std::string* error) {
  return RunPrepared(sql, values, Answer::Rows, nullptr, error);
}

bool WaitingTransaction::Apply(const std::string& sql, const std::vector<QVariant>& values,
                               std::string* error) {
  return RunPrepared(sql, values, Answer::None, nullptr, error) == 0;
}

bool WaitingTransaction::SelectNumber(const std::string& sql, const std::vector<QVariant>& values,
                                      std::optional<long long>& number, std::string* error) {
  // One slot asks for exactly one column.
  std::vector<std::optional<long long>> numbers(1);
  if (RunPrepared(sql, values, Answer::Number, &numbers, error) != 0) return false;
  number = numbers[0];
  return true;
}

bool WaitingTransaction::SelectNumbers(const std::string& sql,
                                       const std::vector<QVariant>& values,
                                       std::vector<std::optional<long long>>& numbers,
                                       std::string* error) {
  return RunPrepared(sql, values, Answer::Number, &numbers, error) == 0;
}

// Immediate execution: nothing is prepared or cached, and no values are bound.
bool WaitingTransaction::Execute(const std::string& sql, std::string* error) {
  if (!Start(error)) return false;
  Handles& h = *handles_;
  if (isc_dsql_execute_immediate(h.status, &h.attachment, &h.transaction, 0, sql.c_str(),
                                 SQL_DIALECT_V6, nullptr))
    return Failed(error);
  return true;
}

bool WaitingTransaction::Commit(std::string* error) {
  Handles& h = *handles_;
  // With no transaction this is a success. On failure the handle is not cleared here.
  if (h.transaction && isc_commit_transaction(h.status, &h.transaction)) return Failed(error);
  return true;
}

void WaitingTransaction::Rollback() {
  Handles& h = *handles_;
  ISC_STATUS_ARRAY ignored{};
  // Errors are ignored and the handle is cleared in any case, so the next statement begins a new
  // transaction.
  if (h.transaction) isc_rollback_transaction(ignored, &h.transaction);
  h.transaction = 0;
}

}  // namespace records
