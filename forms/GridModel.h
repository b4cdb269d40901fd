#pragma once
// The record grid's model object: the grid state (kinds, the kind shown, its fields, sort
// order and pending search) and the statements over the kind shown. It composes and runs
// the grid's query into the view's RecordModel, deletes records and reads their bytes;
// the window only delegates.
#include <QSqlRecord>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/GridStatement.h"
#include "records/RecordSql.h"
#include "records/link/SessionStates.h"

namespace forms {

class MainDatabase;
class RecordModel;

class GridModel {
 public:
  GridModel(MainDatabase& database, RecordModel& model);

  records::GridState State;

  // The kind shown (CurrentType); nullptr when it is outside the kind list.
  const TTypeDataBase* CurrentKind() const;

  // Reads the fields and the sort order of the kind at the position from "Tables.cfg"
  // and makes it the kind shown.
  void LoadKind(int position, const std::string& tablesFile, bool developerMode);

  // With kinds, queries the kind shown again (a position outside the list shows the first
  // kind): the selection, the pending search (used once) and the sort order, every value
  // bound; sort columns get bold titles. Returns the selection's description; nothing
  // without kinds (the model cleared) or when the query gave way to a shutdown signal.
  // Throws when the query fails: the model keeps the rows of the kind it showed, else it
  // is cleared; kept because the server could not be reached, they are outdated (see
  // RecordModel::MarkStale) and read again, with the statement they came from, by the next
  // step on them once the server answers.
  std::optional<std::string> Reload();
  // Opens the connection again where it lost its server, once the server is back; throws
  // what the operator reads while the server is away. Every statement of the grid goes
  // through it first.
  void Reconnect();
  // Runs the statement of the last reload again, as it was composed then (no catalog
  // look-up, no new composition); false, with the model as it was, when there is none, or
  // when it carried a search, which a reload uses once, and keepSearch is false: a re-read
  // the operator did not ask for (the idle grid, a view lost with its server) keeps the
  // search it shows. Throws when the query fails.
  bool Refresh(bool keepSearch = false);
  // The statement of the last reload carried a search.
  bool Searched() const { return searched_; }
  // The statement of the last reload and its bound values.
  const GridStatement& Statement() const { return statement_; }
  const std::string& Sql() const { return statement_.sql; }
  const std::vector<std::string>& Values() const { return statement_.values; }

  // Runs a statement of the grid (one an earlier reload ran: with its search) as the
  // database is now, and hands the record number of each row to each, in its order, until
  // it returns false. Throws when the query fails.
  void ForNumbers(const GridStatement& statement, const std::function<bool(qint64)>& each);

  // The highest record number of the kind shown; 0 for none (or no kind, or a failed
  // look-up).
  qint64 HighestNumber();
  // The mark of the records' changes another workstation may have committed (see
  // records::kRecordChangesGenerator): it differs from an earlier one once a change of a
  // record was committed since. A read of one value, whatever the size of the tables, that
  // waits for no other workstation; -1 when the database has no mark or the read failed
  // (traced: a database not upgraded, a login not granted the generator).
  qint64 RecordChangesMark();

  // A click on the title of a model column: sorts by its field (see TitleClickSort).
  void SortByColumn(int column);

  // Deletes the records of the kind shown as the grid read them, handed on one at a time,
  // all or none in one transaction (see RecordTableSql::DeleteRecordRows): a row that is
  // now another record stored under the number is left, and its number goes to *another.
  // goOn is asked before each record and once more before the commit; its false, or a
  // shutdown signal, stops the delete with nothing deleted. False when no kind is shown,
  // when it stopped so (*held empty), or when another workstation holds one of the records
  // beyond the wait: *held is then what the operator reads (that a workstation holds a
  // record, that none was deleted, and the record's number), and nothing is deleted. Throws
  // when the statement fails otherwise, or the grid's view could not read the records.
  bool DeleteRecords(const records::RecordTableSql::SeenRecords& records,
                     std::string* held = nullptr, std::vector<long long>* another = nullptr,
                     const std::function<bool()>& goOn = {});
  bool DeleteRecords(const std::vector<records::RecordSeen>& records, std::string* held = nullptr,
                     std::vector<long long>* another = nullptr);
  // The bytes of the record of the kind shown with the number (empty when none).
  void ReadRecord(qint64 number, std::vector<std::uint8_t>& data);
  // The row of the kind shown of the record the grid showed (seen), as the viewer link
  // sends it (see StoredRowStatement), changed since or not; empty when there is none. A
  // record deleted since, or whose number another record took, is not read: *told is then
  // the dictionary's words for it. Throws when the query fails.
  QSqlRecord ReadStoredRow(const records::RecordSeen& seen, std::string* told = nullptr);
  // The bytes of that record (empty when none: *told as above).
  void ReadRecord(const records::RecordSeen& seen, std::vector<std::uint8_t>& data,
                  std::string* told = nullptr);

 private:
  MainDatabase& database_;
  RecordModel& model_;
  GridStatement statement_;
  bool searched_ = false;  // the last reload used a pending search
  std::string shownTable_;  // the table of the kind whose rows the last reload read
  // The row a statement of one bound number reads, while it is the record seen (see
  // ReadStoredRow).
  QSqlRecord ReadSeen(const std::string& sql, const records::RecordSeen& seen, std::string* told);
  // Runs the statement into the model: its row count and first page. False when it gave
  // way to a shutdown signal; throws when it failed.
  bool Run(const GridStatement& statement);
};

}  // namespace forms
