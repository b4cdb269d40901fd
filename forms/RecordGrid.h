#pragma once
// The record grid: a read-only, multi-select table over a paged model of the grid's
// statement.
#include <QAbstractTableModel>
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
// configured fields, sort columns with bold titles, dates shown as "dd.mm.yyyy". The model
// knows the rows it has met: the scroll bar grows a page at a time as the view comes to its
// end, and the selection is counted only where its end is asked for (CountAll: Ctrl+End,
// marking every row). The statement's order is total (it ends with a unique column), so a
// row has one place, which the database tells (FindNumber) without a read of the rows
// before; a page next to one held is read from that page's key on, not from the start.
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

  // Reads the first page of the statement; false, with LastError, when the database refused
  // (the model is then empty). After ReadNear, an order the database sorts (no index gives
  // it) is read around that record instead, the page the locate that follows stands on.
  bool SetStatement(const QSqlDatabase& db, const GridStatement& statement);
  // The record the next SetStatement is to stand on; 0: none.
  void ReadNear(qint64 number) { near_ = number; }
  // Empties the model (no statement).
  void clear();
  const QSqlError& LastError() const { return error_; }

  void SetTitles(const TFieldList& fields);
  void SetBoldTitles(const QSet<QString>& titles);

  // Model column of a field name (case-insensitive); -1 when the query has none.
  int ColumnOf(const QString& fieldName) const;
  QString FieldNameOf(int column) const;

  // Row of the record whose key column (the column closing the order) equals the number:
  // its place in the selection and order, as the database counts it; -1 if none. The rows
  // up to it are then known to the view.
  int FindNumber(qint64 number);
  // The rows of the selection, counted by the database when not all are known yet; the
  // view then knows them all.
  int CountAll();
  // Whether every row of the selection is known (rowCount is the selection's size).
  bool Counted() const { return counted_; }
  // "NUMBER" of a row; 0 when the row does not exist.
  qint64 NumberAt(int row) const;
  // The record a row shows, as it was read.
  records::RecordSeen SeenAt(int row) const;
  // The columns of the statement (no values), and the row's values.
  QSqlRecord record() const { return columns_; }
  QSqlRecord record(int row) const;
  // Calls each for the rows first..last in order (last past the known rows: to the end of
  // the selection), read in one pass of the database and let go as they were handed on:
  // none of them is kept.
  void ForRows(int first, int last, const std::function<void(int, const QSqlRecord&)>& each) const;
  // Calls each for the rows of first..last among the pages held now; reads nothing.
  void ForHeldRows(int first, int last,
                   const std::function<void(int, const QSqlRecord&)>& each) const;
  // How many rows the model holds now.
  int HeldRows() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // A value as the grid shows it.
  static QVariant Shown(const QVariant& value);
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  using Row = std::vector<QVariant>;
  struct Page {
    std::vector<Row> rows;
    quint64 used = 0;
  };
  // The rows of the selection in its order (reversed: from its end), those past condition
  // (bound: its values) only, skip rows skipped, at most count; empty on failure (logged in
  // error_). Reversed rows come back in the selection's order.
  std::vector<Row> Select(const std::string& condition, const std::vector<QVariant>& bound,
                          bool reversed, int skip, int count, QSqlRecord* columns = nullptr) const;
  // The condition of the rows after (or before) a row in the order, by its values of the
  // order's keys; empty when the select list lacks a key.
  std::string Beyond(const Row& row, bool after, std::vector<QVariant>& bound) const;
  // The same by the values of the order's keys, in the order's sequence.
  std::string BeyondKeys(const Row& keys, bool after, std::vector<QVariant>& bound) const;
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
  // Empties the model's state, between a reset's begin and end.
  void Empty();
  // The place of the record of a number in the selection and order, with its values of the
  // order's keys; -1 when the selection lacks it. The rows before it are counted over the
  // order's index, those after it where it lies near the end; an order without an index is
  // counted in one pass over the selection. A count of the selection tells *total.
  int PlaceOf(qint64 number, Row& keys, int* total) const;
  // The page of kPageRows rows around a place, in one read of the sorted selection.
  std::vector<Row> PageAround(int place, int* first, QSqlRecord* columns = nullptr) const;
  void TakeColumns(const QSqlRecord& columns);
  QSqlRecord RecordOf(const Row& row) const;
  // Prepares a statement of the selection; its values bound first unless bindValues is false.
  bool Prepare(QSqlQuery& query, const std::string& sql, bool bindValues = true) const;

  QSqlDatabase db_;
  GridStatement statement_;
  QSqlRecord columns_;
  int rows_ = 0;          // rows known to be in the selection
  bool counted_ = true;   // rows_ is the selection's size
  int keyColumn_ = -1;    // model column of the order's last key
  std::vector<int> orderColumns_;  // model column of each key of the order; empty if one lacks
  bool indexed_ = true;            // an index gives the order: no page needs a sort
  qint64 near_ = 0;
  std::string indexAsked_;  // the table and order OrderIndexed last asked the catalog about
  bool indexAnswer_ = false;
  mutable std::map<int, Page> pages_;  // by first row; they never overlap
  mutable quint64 uses_ = 0;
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
  // then each field's column moved to its Index. Kept and applied after every reload.
  void SetupGridColumns(const TFieldList& fields);
  void ApplyColumns();
  // The column layout for writing back: per field shown in the grid, width, shown flag
  // and position.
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
  // The records of the marked rows as the grid read them: a row marked while shown keeps
  // what was read then; the others are read in pages.
  std::vector<records::RecordSeen> MarkedRecords() const;
  void Unmark(int row);
  void MarkAll();
  // Qt's own select-all marks every row of the selection as MarkAll does.
  void selectAll() override;
  int CurrentRow() const;
  void GoToRow(int row);
  // The same, the row shown fromTop rows below the top of the view where it fits (a reload
  // leaves the rows where they stood); fromTop < 0: only brought into view.
  void GoToRow(int row, int fromTop);
  // How far below the top of the view the current row stands; -1 when it is not in view.
  int CurrentFromTop() const;

 signals:
  void MarksChanged();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

 private:
  void KeepMarkedSeen(const QItemSelection& marked, const QItemSelection& unmarked);

  Qt::KeyboardModifiers shiftState_ = Qt::NoModifier;
  RecordModel* model_;
  TFieldList columns_;
  std::unordered_map<int, records::RecordSeen> markedSeen_;  // by row
};

}  // namespace forms
