#include "forms/GridModel.h"

#include <QSet>
#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

#include "config/Language.h"
#include "forms/GridLogic.h"
#include "forms/MainDatabase.h"
#include "forms/RecordGrid.h"
#include "gui/ShutdownSignals.h"
#include "records/Database.h"
#include "records/LockWait.h"
#include "records/RecordSql.h"
#include "records/SchemaUpgrade.h"

namespace forms {
namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A statement of the grid failed: the operator reads why, the lost server by name when the
// connection no longer reaches it.
[[noreturn]] void Fail(MainDatabase& database, const QSqlError& error) {
  records::DatabaseConnection& connection = database.Connection();
  if (connection.ConnectionLost())
    throw std::runtime_error(records::ConnectionLostText(connection.Location()));
  // A sort that found no room for its temporary files names their folder.
  if (records::TempSpaceFull(error))
    throw std::runtime_error(records::TempSpaceFullText(connection.Location()));
  throw std::runtime_error(records::ErrorText(error));
}
[[noreturn]] void Fail(MainDatabase& database, const QSqlQuery& query) {
  Fail(database, query.lastError());
}

// A read of a record the grid showed, whose number another record has now: nothing read.
std::string NumberReusedReadText() {
  return GetLanguageText("TextRecordNumberReusedRead",
                         "Запись удалили, и её номер получила другая запись: ничего не прочитано.");
}
}  // namespace

GridModel::GridModel(MainDatabase& database, RecordModel& model)
    : database_(database), model_(model) {
  // Other workstations (and the program's own writes) commit while the grid is shown: each
  // reload is one view of the kind.
  model_.SetOwnView(true);
}

const TTypeDataBase* GridModel::CurrentKind() const {
  if (State.CurrentType < 0 || State.CurrentType >= int(State.typesList.size())) return nullptr;
  return &State.typesList[std::size_t(State.CurrentType)];
}

void GridModel::LoadKind(int position, const std::string& tablesFile, bool developerMode) {
  State.CurrentType = position;
  State.SavedSortList.clear();
  const TTypeDataBase* kind = CurrentKind();
  if (!kind) return;
  LoadFieldsConfig(tablesFile, State.FieldList, kind->TableName, State.typesList,
                   database_.Catalog(), developerMode);
  LoadSortOrder(tablesFile, kind->SectionNumber, State.SortList, State.FieldList, false);
}

std::optional<std::string> GridModel::Reload() {
  // The rows shown stay until the new statement has run: a reload of the kind shown that the
  // database refuses keeps them (see RecordModel::SetStatement). Without a statement to run
  // the grid shows nothing.
  auto forget = [this] {
    model_.clear();
    statement_ = GridStatement{};
    searched_ = false;
    shownTable_.clear();
  };
  if (State.typesList.empty()) {
    forget();
    return std::nullopt;
  }
  if (State.CurrentType < 0) State.CurrentType = 0;
  if (State.CurrentType >= int(State.typesList.size())) State.CurrentType = 0;
  const auto& kind = State.typesList[std::size_t(State.CurrentType)];

  const TSearchParams& search = State.SearchParams;
  const bool searched = !search.Value.empty() || !search.ValueFrom.empty() ||
                        !search.ValueTo.empty();
  GridStatement statement;
  try {
    Reconnect();
    statement = ComposeGridStatement(database_.Catalog(), kind.TableName, State.FieldList,
                                     State.SearchParams, State.SortList, true);
  } catch (...) {
    // The server cannot be reached (or its catalog not read): the rows of the kind shown
    // stay on show, outdated, and the next step on them reads them again once it answers,
    // with the statement they came from.
    if (model_.columnCount() > 0 && !shownTable_.empty() && shownTable_ == kind.TableName)
      model_.MarkStale();
    else
      forget();
    throw;
  }
  try {
    if (!Run(statement)) return std::nullopt;
  } catch (...) {
    // The statement of the rows still shown stays the one to run again.
    if (model_.columnCount() == 0) forget();
    throw;
  }
  statement_ = statement;
  searched_ = searched;
  shownTable_ = kind.TableName;
  QSet<QString> bold;
  for (const auto& entry : State.SortList) bold.insert(Q(entry.Title));
  model_.SetBoldTitles(bold);
  return statement.description;
}

void GridModel::Reconnect() {
  // A connection lost to the server is opened again once the server is back; while it is
  // away the operator reads so.
  if (std::string lost; !database_.Connection().Recover(&lost) && !lost.empty())
    throw std::runtime_error(lost);
}

bool GridModel::Refresh(bool keepSearch) {
  if (statement_.sql.empty() || (searched_ && !keepSearch)) return false;
  Run(statement_);
  return true;
}

bool GridModel::Run(const GridStatement& statement) {
  // Counts the rows and takes the first page now, so the first paint shows them; the rest
  // a page at a time as the grid shows them. A query that gave way to a shutdown signal is
  // no fault to tell: the program ends.
  if (model_.SetStatement(database_.Connection().Db(), statement)) return true;
  if (gui::ShutdownPending()) return false;
  Fail(database_, model_.LastError());
}

void GridModel::ForNumbers(const GridStatement& statement,
                           const std::function<bool(qint64)>& each) {
  Reconnect();
  QSqlQuery query(database_.Connection().Db());
  query.setForwardOnly(true);
  if (!query.prepare(Q(statement.sql))) Fail(database_, query);
  for (const std::string& value : statement.values) query.addBindValue(Q(value));
  if (!query.exec()) Fail(database_, query);
  const int number = query.record().indexOf("NUMBER");
  while (query.next())
    if (!each(query.value(number).toLongLong())) break;
}

qint64 GridModel::HighestNumber() {
  const TTypeDataBase* kind = CurrentKind();
  if (!kind) return 0;
  // The number a new record would get, less one (the key has a descending index).
  return std::max<qint64>(0, database_.Sql(&State.typesList).NextRecordNumber(kind->TableName) - 1);
}

qint64 GridModel::RecordChangesMark() {
  QSqlQuery query(database_.Connection().Db());
  query.setForwardOnly(true);
  const std::string sql =
      std::string("SELECT GEN_ID(") + records::kRecordChangesGenerator + ", 0) FROM RDB$DATABASE";
  if (query.exec(Q(sql)) && query.next()) return query.value(0).toLongLong();
  // The grid no longer sees what other workstations commit: said where a developer looks
  // (a database not upgraded yet, a login the generator was not granted to).
  database_.Trace(std::string("Cannot read the mark of record changes ") +
                  records::kRecordChangesGenerator + ": " + records::ErrorText(query.lastError()));
  return -1;
}

void GridModel::SortByColumn(int column) {
  QString name = model_.FieldNameOf(column).toUpper();
  int index = -1;
  for (std::size_t i = 0; i < State.FieldList.size(); ++i)
    if (Q(State.FieldList[i].FieldName).toUpper() == name) {
      index = int(i);
      break;
    }
  TitleClickSort(State.SortList, State.FieldList, index);
}

bool GridModel::DeleteRecords(const records::RecordTableSql::SeenRecords& records,
                              std::string* held, std::vector<long long>* another,
                              const std::function<bool()>& goOn) {
  if (another) another->clear();
  const TTypeDataBase* kind = CurrentKind();
  if (!kind) return false;
  Reconnect();
  records::RecordTableSql& sql = database_.Sql(&State.typesList);
  sql.ClearLastError();
  // A shutdown signal stops the delete between two records and makes a statement the engine
  // runs for it give up: nothing is committed then, and the event loop ends the program.
  gui::CancelOnShutdown cancel(database_.Connection().Canceller());
  bool stopped = false;
  // The signal is looked for every few records (the look is a call of the system), and
  // once more when every record is deleted, before anything is committed.
  int handed = 0;
  auto going = [&](bool last) {
    stopped = stopped || ((last || ++handed % 64 == 0) && gui::ShutdownPending()) ||
              (goOn && !goOn());
    return !stopped;
  };
  bool read = true;
  const bool deleted = sql.DeleteRecordRows(
      kind->TableName,
      [&](const std::function<bool(const records::RecordSeen&)>& each) {
        read = records(
            [&](const records::RecordSeen& seen) { return going(false) && each(seen); });
        return read;
      },
      another, [&] { return going(true); });
  if (deleted) return true;
  if (stopped || cancel.Cancelled()) return false;
  if (sql.LastErrorIsHeld()) {
    // Which record is held, and that none of the command's records was deleted.
    if (held)
      *held = sql.LastError() + "\n" +
              GetLanguageText("TextHeldNoneDeleted",
                              "Ни одна запись не удалена. Удалите записи снова, когда другая "
                              "рабочая станция завершит сохранение записи под этим номером:") +
              "\n" + std::to_string(sql.HeldNumber());
    return false;
  }
  // The grid's view could not read its marked records (its server went away).
  if (!read && sql.LastError().empty()) Fail(database_, model_.LastError());
  records::DatabaseConnection& connection = database_.Connection();
  if (connection.ConnectionLost())
    throw std::runtime_error(records::ConnectionLostText(connection.Location()));
  throw std::runtime_error(sql.LastError());
}

bool GridModel::DeleteRecords(const std::vector<records::RecordSeen>& records, std::string* held,
                              std::vector<long long>* another) {
  return DeleteRecords(
      [&](const std::function<bool(const records::RecordSeen&)>& each) {
        for (const records::RecordSeen& seen : records)
          if (!each(seen)) break;
        return true;
      },
      held, another);
}

void GridModel::ReadRecord(qint64 number, std::vector<std::uint8_t>& data) {
  const TTypeDataBase* kind = CurrentKind();
  data.clear();
  if (!kind) return;
  database_.Sql(&State.typesList).ReadRecordData(kind->TableName, int(number), true, data);
}

QSqlRecord GridModel::ReadStoredRow(const records::RecordSeen& seen, std::string* told) {
  if (told) told->clear();
  const TTypeDataBase* kind = CurrentKind();
  if (!kind || seen.number == 0) return {};
  return ReadSeen(StoredRowStatement(database_.Catalog(), kind->TableName), seen, told);
}

QSqlRecord GridModel::ReadSeen(const std::string& sql, const records::RecordSeen& seen,
                               std::string* told) {
  Reconnect();
  QSqlQuery query(database_.Connection().Db());
  query.setForwardOnly(true);
  if (!query.prepare(Q(sql))) Fail(database_, query);
  query.addBindValue(seen.number);
  if (!query.exec()) Fail(database_, query);
  // The row under the number is the record the grid showed, changed since or not, while its
  // probe key is the one read; without a key the version tells a change alone.
  if (!query.next()) {
    if (told) *told = records::RecordDeletedText();
    return {};
  }
  const QSqlRecord row = query.record();
  // The key's columns, whatever order the two reads list them in.
  auto sorted = [](std::vector<std::pair<std::string, QVariant>> key) {
    std::sort(key.begin(), key.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return key;
  };
  const bool keyed = std::any_of(seen.key.begin(), seen.key.end(),
                                 [](const auto& column) { return !column.second.isNull(); });
  if (keyed && sorted(records::RecordSeenOf(row).key) != sorted(seen.key)) {
    if (told) *told = NumberReusedReadText();
    return {};
  }
  return row;
}

void GridModel::ReadRecord(const records::RecordSeen& seen, std::vector<std::uint8_t>& data,
                           std::string* told) {
  data.clear();
  if (told) told->clear();
  const TTypeDataBase* kind = CurrentKind();
  if (!kind || seen.number == 0) return;
  const QSqlRecord row =
      ReadSeen(RecordDataStatement(database_.Catalog(), kind->TableName), seen, told);
  const int column = row.indexOf("DATA");
  if (column < 0) return;
  const QByteArray bytes = row.value(column).toByteArray();
  data.assign(bytes.begin(), bytes.end());
}

}  // namespace forms
