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

// The grid's model: the rows of a statement, counted by the database and read in pages
// as the view asks for them, at most kCachedPages pages held at once; the query's columns
// titled by their configured fields, sort columns with bold titles, dates shown as
// "dd.mm.yyyy". The statement's order is total (it ends with a unique column), so a row
// has one place, which the database tells (FindNumber) without a read of the rows before.
class RecordModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kPageRows = 256;
  static constexpr int kCachedPages = 12;

  explicit RecordModel(QObject* parent = nullptr);

  // Counts the rows of the statement and reads its first page; false, with LastError,
  // when the database refused (the model is then empty).
  bool SetStatement(const QSqlDatabase& db, const GridStatement& statement);
  // Empties the model (no statement).
  void clear();
  const QSqlError& LastError() const { return error_; }

  void SetTitles(const TFieldList& fields);
  void SetBoldTitles(const QSet<QString>& titles);

  // Model column of a field name (case-insensitive); -1 when the query has none.
  int ColumnOf(const QString& fieldName) const;
  QString FieldNameOf(int column) const;

  // Row of the record whose key column (the column closing the order) equals the number:
  // its place in the selection and order, as the database counts it; -1 if none.
  int FindNumber(qint64 number);
  // "NUMBER" of a row; 0 when the row does not exist.
  qint64 NumberAt(int row) const;
  // The record a row shows, as it was read.
  records::RecordSeen SeenAt(int row) const;
  // The columns of the statement (no values), and the row's values.
  QSqlRecord record() const { return columns_; }
  QSqlRecord record(int row) const;
  // Calls each for the rows first..last in order, read in one pass of the database and let
  // go as they were handed on: none of them is kept.
  void ForRows(int first, int last, const std::function<void(int, const QSqlRecord&)>& each) const;
  // Calls each for the rows of first..last among the pages held now; reads nothing.
  void ForHeldRows(int first, int last,
                   const std::function<void(int, const QSqlRecord&)>& each) const;
  // How many rows the model holds now.
  int HeldRows() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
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
  // The rows of a page from the database; empty on failure (logged in error_).
  std::vector<Row> ReadPage(int page) const;
  const Row* HeldRow(int row) const;
  QSqlRecord RecordOf(const Row& row) const;
  bool Prepare(QSqlQuery& query, const std::string& sql) const;

  QSqlDatabase db_;
  GridStatement statement_;
  QSqlRecord columns_;
  int rows_ = 0;
  int keyColumn_ = -1;  // model column of the order's last key
  mutable std::map<int, Page> pages_;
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
  int CurrentRow() const;
  void GoToRow(int row);

 signals:
  void MarksChanged();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void KeepMarkedSeen(const QItemSelection& marked, const QItemSelection& unmarked);

  Qt::KeyboardModifiers shiftState_ = Qt::NoModifier;
  RecordModel* model_;
  TFieldList columns_;
  std::unordered_map<int, records::RecordSeen> markedSeen_;  // by row
};

}  // namespace forms
