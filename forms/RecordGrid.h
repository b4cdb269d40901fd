#pragma once
// The record grid: a read-only, multi-select table over a paged model of the grid's
// statement.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/TablesConfig.h"
#include "forms/GridStatement.h"
#include "records/RecordSql.h"

namespace forms {

// The grid's model: the rows of a statement, read from the database in pages as the view
// asks for them, at most kCachedPages pages held at once; the query's columns titled by their
// configured fields, sort columns with bold titles, dates shown as "dd.mm.yyyy".
//
// One reload, one view: with a view of its own (SetOwnView) every read between two reloads
// runs in one snapshot of the database, taken by the reload on a connection of the model's
// own, so the pages, the marks and every command on them meet the selection as it stood at
// the reload, each row once, whatever other connections commit meanwhile.
//
// An order an index gives is read a page at a time: the scroll bar grows as the view comes to
// its end, a page next to one held is read from that page's key on, and the selection is
// counted only where its end is asked for (CountAll: Ctrl+End, marking every row). An order
// the database must sort is sorted once per reload, the key column alone: the model keeps the
// selection's keys in their order (four bytes a row), and a page is the rows of its keys.
// The statement's order is total (it ends with a unique column), so a row has one place.
class RecordModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kPageRows = 256;
  static constexpr int kCachedPages = 12;
  // A record's place is counted over the index up to this many rows before it.
  static constexpr int kProbeRows = 4 * kPageRows;
  // ... and up to this many after it, where the selection is counted once more.
  static constexpr int kTailRows = 64 * kPageRows;

  explicit RecordModel(QObject* parent = nullptr);
  ~RecordModel() override;

  // Whether each reload reads in a snapshot of its own connection (see the class). Off: the
  // statement's connection is read as it is (a table no other connection changes).
  void SetOwnView(bool own) { ownView_ = own; }
  // Reads the first page of the statement; false, with LastError, when the database refused
  // or a shutdown signal came (the model then shows what it showed of the same table, else
  // nothing). After ReadNear, the page of that record is read instead where the reload
  // sorted its keys. Its sort gives way to a shutdown signal (see gui::ShutdownPending).
  bool SetStatement(const QSqlDatabase& db, const GridStatement& statement);
  // The record the next SetStatement is to stand on; 0: none.
  void ReadNear(qint64 number) { near_ = number; }
  // Empties the model (no statement); the view's snapshot ends.
  void clear();
  // The same, and the view's own connection is closed: before the database is closed or
  // replaced. The next SetStatement opens it again.
  void CloseView();
  const QSqlError& LastError() const { return error_; }
  // Whether the view's own connection died since the reload (its server went away or was
  // started again): the rows not held can no longer be read in its snapshot, and only a new
  // view (a reload) reads the selection again. Known once a read failed for it (ViewLost),
  // or CheckView asked.
  bool Lost() const { return lost_; }
  // Whether the view's connection (its own, else the statement's) still reaches its
  // database: one short question to the server; a connection closed under the model does
  // not. The caller reads the view again.
  bool CheckView();
  // The table under the statement was emptied and filled anew: the rows held stay on show,
  // none is read beyond them, and the view asks to be read again as a lost one does (Lost,
  // ViewLost) until the next reload. A model with no columns has nothing to keep.
  void MarkStale() { lost_ = lost_ || columns_.count() > 0; }

  void SetTitles(const TFieldList& fields);
  void SetBoldTitles(const QSet<QString>& titles);

  // Model column of a field name (case-insensitive); -1 when the query has none.
  int ColumnOf(const QString& fieldName) const;
  QString FieldNameOf(int column) const;

  // Row of the record whose key column (the column closing the order) equals the number:
  // its place in the selection and order; -1 if none. The rows up to it are then known to
  // the view.
  int FindNumber(qint64 number);
  // The rows of the selection, counted by the database when not all are known yet; the
  // view then knows them all.
  int CountAll();
  // Whether every row of the selection is known (rowCount is the selection's size).
  bool Counted() const { return counted_; }
  // Whether the reload sorted the selection's keys (an order no index gives).
  bool KeysSorted() const { return keyed_; }
  // "NUMBER" of a row; 0 when the row does not exist.
  qint64 NumberAt(int row) const;
  // The record a row shows, as it was read.
  records::RecordSeen SeenAt(int row) const;
  // The columns of the statement (no values), and the row's values.
  QSqlRecord record() const { return columns_; }
  QSqlRecord record(int row) const;
  // A row's values, by the model's columns (record()).
  using Row = std::vector<QVariant>;
  // Calls each for the rows first..last in order, each row once (last past the known rows:
  // to the end of the selection): the rows held as they are (a copy: each may run events,
  // whose paint may let the page go), the others read a run at a time and let go as they
  // were handed on: none of them is kept. each returns false to stop there.
  // False, with LastError, when a read failed (the rows before it were handed on); false
  // too when the pass gave way to a shutdown signal (gui::ShutdownPending). A row the
  // read no longer gives (gone since it was counted) is handed on empty.
  bool ForRows(int first, int last, const std::function<bool(int, const Row&)>& each) const;
  // Runs of rows first..last, ascending and apart (a view's marks).
  using Runs = std::vector<std::pair<int, int>>;
  // The same for the rows of each run in turn, in as few reads as the runs allow: where the
  // reload sorted the keys, the rows of many runs come in one read of the sorted selection.
  bool ForRows(const Runs& runs, const std::function<bool(int, const Row&)>& each) const;
  // The same where each needs only the values of the model's columns given: the rows read
  // bring those (and the order's key) alone; a row's other values are then empty, a held
  // row's as held.
  bool ForRows(const Runs& runs, const std::vector<int>& columns,
               const std::function<bool(int, const Row&)>& each) const;
  // The same for the records the rows name (SeenAt), read with the columns that name them
  // only, where the statement tells them (GridStatement::seen).
  bool ForRecordsSeen(const Runs& runs,
                      const std::function<bool(const records::RecordSeen&)>& each) const;
  // The same in the order of the records' keys (the column closing the order) rather than
  // the rows': writes over many records then go through the table in its own order, not
  // from page to page as another order lists them. The keys the reload sorted give it;
  // in an order an index gives, one pass over the rows for their keys alone. In the order of
  // the key alone, either way, the rows' order is the table's: they come as the rows do.
  // each may run events: no row of a page held is kept across it.
  bool ForRecordsSeenByKey(const Runs& runs,
                           const std::function<bool(const records::RecordSeen&)>& each) const;
  // How many rows the model holds now.
  int HeldRows() const;
  // How many times the model read rows from the database since it was made, and how many
  // of those reads made the database sort the selection.
  int Reads() const { return reads_; }
  int Sorts() const { return sorts_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // A value as the grid shows it.
  static QVariant Shown(const QVariant& value);
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 signals:
  // A read failed because the view's connection died (see Lost), or a row is wanted of a
  // view lost: whoever reads the selection again takes it queued. It comes from the event
  // loop, at most once a kAskAgainMs while the view stays lost.
  void ViewLost();

 private:
  struct Page {
    std::vector<Row> rows;
    quint64 used = 0;
  };
  // Calls each for the rows of the selection in its order (reversed: from its end), those
  // past condition (bound: its values) only, skip rows skipped, at most count, as they come
  // (reversed rows in the reversed order), the query on the row, until each returns false;
  // false on failure (logged in error_).
  // select: the select list, where not the statement's.
  bool Stream(const std::string& condition, const std::vector<QVariant>& bound, bool reversed,
              int skip, int count, const std::function<bool(const QSqlQuery&)>& each,
              QSqlRecord* columns = nullptr, const std::string* select = nullptr) const;
  // The same, gathered; reversed rows come back in the selection's order. Empty on failure.
  std::vector<Row> Select(const std::string& condition, const std::vector<QVariant>& bound,
                          bool reversed, int skip, int count, QSqlRecord* columns = nullptr) const;
  // " ORDER BY " the order's keys, turned round where reversed.
  std::string OrderBy(bool reversed) const;
  // Sorts the selection's keys into keys_ (an order no index gives); false when the
  // database refused (error_), a shutdown signal came (gaveWay_) or a key is no 32-bit
  // number (neither: pages are then read by offset).
  bool SortKeys();
  // The rows of the sorted keys first..first+count-1 in their order; a row whose record the
  // read does not find is empty. Empty on failure (error_).
  // select: the select list, where not the statement's; the rows by the model's columns.
  std::vector<Row> ReadByKeys(int first, int count, QSqlRecord* columns = nullptr,
                              const std::string* select = nullptr) const;
  // The same for the records of the keys, in their sequence.
  std::vector<Row> ReadKeys(const std::vector<qint32>& keys, QSqlRecord* columns = nullptr,
                            const std::string* select = nullptr) const;
  // ForRows, the rows read with select (nullptr: the statement's select list).
  bool PassOver(const Runs& runs, const std::function<bool(int, const Row&)>& each,
                const std::string* select) const;
  // The sorted keys' rows of the runs that no page holds, from one read of the sorted
  // selection over their stretch: a row whose key is not the one the reload sorted there
  // (a model without a view of its own meets a table changed since) is read by its key.
  // Handed on with each, the held rows as they are. False when a read failed (error_) or a
  // shutdown signal stopped the pass.
  bool StreamSorted(const Runs& runs, const std::function<bool(int, const Row&)>& each,
                    const std::string* select) const;
  // A row of a read into values by the model's columns; places maps the read's columns
  // (worked out at its first row: empty before).
  void TakeRow(const QSqlQuery& query, const std::string* select, std::vector<int>& places,
               Row& values) const;
  // The model's column of each column of a read; -1 where the model has none.
  std::vector<int> PlacesOf(const QSqlRecord& read) const;
  // The condition of the rows after (or before) a row in the order, by its values of the
  // order's keys; empty when the select list lacks a key.
  std::string Beyond(const Row& row, bool after, std::vector<QVariant>& bound) const;
  // The same by the values of the order's keys, in the order's sequence; with the row of
  // those values itself where including (its last key no NULL), which an index bounds.
  std::string BeyondKeys(const Row& keys, bool after, std::vector<QVariant>& bound,
                         bool including = false) const;
  // Whether the order's key may hold NULL: a column the table declares NOT NULL does not.
  bool MayBeNull(std::size_t key) const;
  // The condition of the rows from row on, and in *skip how many of them to pass over,
  // from the nearest row before it (or it) whose place and keys a page read told (placed_);
  // empty when none did.
  std::string FromPlaced(int row, std::vector<QVariant>& bound, int* skip) const;
  // The row of the record whose key is number on a page held; -1 if none holds it.
  int HeldPlaceOf(qint64 number) const;
  // The row when a page held has it; reads nothing.
  const Row* Held(int row) const;
  // The row, its page read when no page held has it; nullptr when the read failed.
  const Row* HeldRow(int row) const;
  // Holds the rows from first on, in place of any page they cover; the page used longest
  // ago goes when kCachedPages are held.
  void Keep(int first, std::vector<Row> rows) const;
  // The known rows grow (or shrink) to count.
  void SetKnownRows(int count);
  // Whether an index of the table gives the statement's order, so that the database reads
  // a page of it without sorting the selection.
  bool OrderIndexed();
  bool OrderIndexedInCatalog() const;
  // The connection a reload reads on: the view's own, in a snapshot begun now, where the
  // model has one and it can be opened; else db.
  QSqlDatabase ViewOf(const QSqlDatabase& db);
  // Empties the model's state, between a reset's begin and end; the view's snapshot ends.
  void Empty();
  // The place of the record of a number in the selection and order (an order an index
  // gives), with its values of the order's keys; -1 when the selection lacks it. The rows
  // before it are counted over the order's index, those after it where it lies near the
  // end. A count of the selection tells *total.
  int PlaceOf(qint64 number, Row& keys, int* total) const;
  void TakeColumns(const QSqlRecord& columns);
  QSqlRecord RecordOf(const Row& row) const;
  // After a read failed: whether it failed because the view's own connection died (Lost).
  void NoteFailure() const;
  // Prepares a statement of the selection; its values bound first unless bindValues is false.
  bool Prepare(QSqlQuery& query, const std::string& sql, bool bindValues = true) const;

  QSqlDatabase db_;
  GridStatement statement_;
  QSqlRecord columns_;
  int rows_ = 0;          // rows known to be in the selection
  bool counted_ = true;   // rows_ is the selection's size
  int keyColumn_ = -1;    // model column of the order's last key
  std::vector<int> orderColumns_;  // model column of each key of the order; empty if one lacks
  records::SeenPlaces seenPlaces_;  // the model columns that name a row's record
  bool indexed_ = true;            // an index gives the order: no page needs a sort
  bool keyed_ = false;             // the reload sorted the keys: keys_ holds them
  bool gaveWay_ = false;           // the reload's sort gave way to a shutdown signal
  std::vector<qint32> keys_;       // the selection's keys in its order
  qint64 near_ = 0;
  // The selection has at least this many rows, where not counted: a record placed in its
  // middle had that many after it.
  mutable int sizeAtLeast_ = 0;
  // The record ReadNear named, where the view before stood on it far from both ends of the
  // same selection: its place is counted without probing the ends first.
  qint64 farNumber_ = 0;
  std::string indexAsked_;  // the table and order OrderIndexed last asked the catalog about
  bool indexAnswer_ = false;
  // Asks for the view read again (ViewLost) from the event loop.
  void AskAgain() const;
  static constexpr int kAskAgainMs = 1000;

  bool ownView_ = false;
  bool viewing_ = false;  // db_ is the view's own connection, in the reload's snapshot
  mutable bool lost_ = false;  // db_ died since
  mutable bool askPending_ = false;
  mutable QElapsedTimer asked_;  // since ViewLost last came
  QString viewName_;
  mutable std::map<int, Page> pages_;  // by first row; they never overlap
  // The values of the order's keys of the first row of every page read since the reload
  // and of every kPlacedRows-th row, by row (an order no index gives has keys_): a pass
  // over rows no page holds starts at the nearest one before them, not at the selection's
  // first row.
  mutable std::map<int, Row> placed_;
  static constexpr int kPlacedRows = 32;
  mutable quint64 uses_ = 0;
  mutable int reads_ = 0;
  mutable int sorts_ = 0;
  mutable QSqlError error_;
  QHash<QString, QString> titles_;  // upper-case field name -> title
  QSet<QString> bold_;
};

// The grid view. Marking follows the original grid: a plain click or arrow key moves
// the current row and clears the marks, Ctrl+click toggles the mark of a row, Shift
// extends the marks.
class RecordGridView : public QTableView {
  Q_OBJECT
 public:
  explicit RecordGridView(QWidget* parent = nullptr);

  RecordModel* Model() const { return model_; }

  // Builds the columns from a field list: title, width, shown when Visible and Checked,
  // then each field's column moved to its place, its Index. Kept and applied after every
  // reload, with the widths and places the operator dragged since.
  // A place counts the columns the fields name, hidden ones included, from the left: the
  // model's other columns (the key added for the grid, the union table's columns no chosen
  // kind has) are no place; they stand hidden after the fields' columns.
  void SetupGridColumns(const TFieldList& fields);
  void ApplyColumns();
  // The column layout for writing back: per field shown in the grid, width, shown flag
  // and place. Applied again, it puts every column where it stands.
  std::vector<TGridColumn> ColumnLayout() const;
  void SetFieldColumnVisible(const QString& fieldName, bool visible);

  // Shift keys and mouse buttons of the last mouse or key event of the grid.
  Qt::KeyboardModifiers ShiftState() const { return shiftState_; }

  int MarkedCount() const;
  std::vector<int> MarkedRows() const;  // in the order the marks were made
  // The marked rows as ascending runs first..last, each row once.
  std::vector<std::pair<int, int>> MarkedRuns() const;
  // The row marked last (the last of MarkedRows); -1 when none is marked.
  int LastMarkedRow() const;
  // Calls each for the record of every marked row, in the grid's order, as the grid's view
  // read it: the rows held as they are, the others read a run at a time, none kept; until
  // each returns false. False when a read failed (the model's LastError).
  // byKey: in the order of the records' keys (RecordModel::ForRecordsSeenByKey), for a
  // write over them.
  bool ForMarkedRecords(const std::function<bool(const records::RecordSeen&)>& each,
                        bool byKey = false) const;
  // The same, gathered (a few marks).
  std::vector<records::RecordSeen> MarkedRecords() const;
  void Unmark(int row);
  void MarkAll();
  // Qt's own select-all marks every row of the selection as MarkAll does.
  void selectAll() override;
  int CurrentRow() const;
  void GoToRow(int row);
  // The same, the row shown fromTop rows below the top of the view where it fits (a reload
  // leaves the rows where they stood); fromTop < 0: only brought into view. The current
  // cell in that model column where it is shown, else in the first column shown.
  void GoToRow(int row, int fromTop, int column = -1);
  // How far below the top of the view the current row stands; -1 when it is not in view.
  int CurrentFromTop() const;
  // The row made current without bringing it into view (none: the current cell stays), and
  // the view scrolled so that top is its first row: a view the scroll bar moved away from
  // its current row stays there. The current cell's column as GoToRow's.
  void StandAt(int row, int top, int column = -1);
  // The view scrolled across to that value of its horizontal scroll bar, as it stood before
  // a reload.
  void ScrollAcross(int value);

  // Reads the grid's view again once its connection died (see RecordModel::Lost), on the
  // record the grid stands on: set by the window whose statement the grid shows. True when
  // the view then reaches its database. asked: the operator's command waits for the rows
  // (Ctrl+End, marking every row: they call it at once, and count then), and a failure is
  // told in a box; otherwise a paint or a scroll wanted rows (called from the event loop)
  // and the window's status bar tells.
  std::function<bool(bool asked)> ReadAgain;

 signals:
  void MarksChanged();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  // A letter or digit typed in the grid does nothing, as in the grid the program follows:
  // the view's own search would read the selection row by row.
  void keyboardSearch(const QString& search) override;

 private:
  // Every row of the selection counted (RecordModel::CountAll), the view read again first
  // where its connection died.
  void CountAllRows();
  // ReadAgain, not within itself.
  bool ReadViewAgain(bool asked);
  bool readingAgain_ = false;

  // The model columns the fields name, each once, with the place of the first field that
  // names it (its Index).
  std::vector<std::pair<int, int>> FieldColumns() const;
  // The place each model column stands at now (see SetupGridColumns); -1 for a column no
  // field names.
  std::vector<int> Places() const;

  // The index of the row in that model column where it is shown, else in the first column
  // shown.
  QModelIndex ShownIndex(int row, int column = -1) const;

  Qt::KeyboardModifiers shiftState_ = Qt::NoModifier;
  RecordModel* model_;
  TFieldList columns_;
  // The widths the operator dragged, by field name, since the columns were built (the places
  // dragged go to the fields' Index); and
  // whether the view sizes its columns itself (a reload, ApplyColumns), which is no drag.
  std::map<std::string, int> dragged_;
  bool sizing_ = false;
};

}  // namespace forms
