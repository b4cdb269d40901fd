#pragma once
// The record grid: a read-only, multi-select table over a query model.
#include <QSet>
#include <QSqlQueryModel>
#include <QTableView>
#include <vector>

#include "config/TablesConfig.h"
#include "records/RecordSql.h"

namespace forms {

// The grid's model: the query's columns titled by their configured fields, sort columns
// with bold titles, dates shown as "dd.mm.yyyy".
class RecordModel : public QSqlQueryModel {
  Q_OBJECT
 public:
  explicit RecordModel(QObject* parent = nullptr);

  void SetTitles(const TFieldList& fields);
  void SetBoldTitles(const QSet<QString>& titles);

  // Model column of a field name (case-insensitive); -1 when the query has none.
  int ColumnOf(const QString& fieldName) const;
  QString FieldNameOf(int column) const;

  // Fetches every row of the query (for marking them all).
  void FetchAll();
  // Row whose "NUMBER" equals the number, fetching further rows when needed; -1 if none.
  int FindNumber(qint64 number);
  // "NUMBER" of a row; 0 when the row does not exist.
  qint64 NumberAt(int row) const;
  // The record a row shows, as it was read (records::RecordSeenOf).
  records::RecordSeen RecordAt(int row) const;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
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
  Qt::KeyboardModifiers shiftState_ = Qt::NoModifier;
  RecordModel* model_;
  TFieldList columns_;
};

}  // namespace forms
