#include "forms/RecordGrid.h"

#include <algorithm>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSqlRecord>

#include "records/SqlText.h"

namespace forms {

namespace {
QString Upper(const std::string& s) { return QString::fromStdString(s).toUpper(); }
}  // namespace

RecordModel::RecordModel(QObject* parent) : QSqlQueryModel(parent) {}

void RecordModel::SetTitles(const TFieldList& fields) {
  titles_.clear();
  for (const auto& field : fields) {
    QString name = Upper(field.FieldName);
    if (!titles_.contains(name)) titles_.insert(name, QString::fromStdString(field.Title));
  }
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RecordModel::SetBoldTitles(const QSet<QString>& titles) {
  bold_ = titles;
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int RecordModel::ColumnOf(const QString& fieldName) const {
  return record().indexOf(fieldName.toUpper());
}

QString RecordModel::FieldNameOf(int column) const { return record().fieldName(column); }

void RecordModel::FetchAll() {
  while (canFetchMore()) fetchMore();
}

int RecordModel::FindNumber(qint64 number) {
  int column = ColumnOf("NUMBER");
  if (column < 0) return -1;
  int row = 0;
  for (;;) {
    for (; row < rowCount(); ++row)
      if (QSqlQueryModel::data(index(row, column)).toLongLong() == number) return row;
    if (!canFetchMore()) return -1;
    fetchMore();
  }
}

qint64 RecordModel::NumberAt(int row) const {
  int column = ColumnOf("NUMBER");
  if (column < 0 || row < 0 || row >= rowCount()) return 0;
  return QSqlQueryModel::data(index(row, column)).toLongLong();
}

records::RecordSeen RecordModel::RecordAt(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return records::RecordSeenOf(record(row));
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
  QVariant value = QSqlQueryModel::data(index, role);
  if (role == Qt::DisplayRole) {
    // Fixed-length text columns come padded with blanks.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QDate ||
        value.typeId() == QMetaType::QDateTime)
      return records::CellText(value);
  }
  return value;
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QSqlQueryModel::headerData(section, orientation, role);
  QString name = FieldNameOf(section).toUpper();
  QString title = titles_.value(name, name);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::StatusTipRole:
      return title;
    case Qt::FontRole: {
      QFont font;
      font.setBold(bold_.contains(title));
      return font;
    }
    default:
      return QSqlQueryModel::headerData(section, orientation, role);
  }
}

RecordGridView::RecordGridView(QWidget* parent) : QTableView(parent), model_(new RecordModel(this)) {
  setObjectName("DBGrid");
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setWordWrap(false);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyColumns(); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { emit MarksChanged(); });
}

void RecordGridView::SetupGridColumns(const TFieldList& fields) {
  columns_ = fields;
  model_->SetTitles(fields);
  ApplyColumns();
}

void RecordGridView::ApplyColumns() {
  QHeaderView* header = horizontalHeader();
  const int count = model_->columnCount();
  // Columns the fields do not name (the key "NUMBER" added for the grid) stay hidden.
  std::vector<bool> hidden(std::size_t(std::max(count, 0)), true);
  std::vector<int> widths(hidden.size(), -1);
  QFont bold = header->font();
  bold.setBold(true);
  const QFontMetrics boldMetrics(bold);
  for (const auto& field : columns_) {
    int column = model_->ColumnOf(QString::fromStdString(field.FieldName));
    if (column < 0 || column >= count) continue;
    hidden[std::size_t(column)] = field.Visible == 0 || field.Checked == 0;
    // A column never starts narrower than its title.
    const int titleWidth = boldMetrics.horizontalAdvance(QString::fromStdString(field.Title)) + 16;
    widths[std::size_t(column)] = std::max(field.Width, titleWidth);
  }
  // Only what differs is changed: the grid's statement run again (a refresh while records
  // come in) finds the columns as they were and repaints nothing more for them.
  for (int c = 0; c < count; ++c) {
    const std::size_t i = std::size_t(c);
    if (header->isSectionHidden(c) != hidden[i]) header->setSectionHidden(c, hidden[i]);
    if (widths[i] >= 0 && (hidden[i] || header->sectionSize(c) != widths[i]))
      header->resizeSection(c, widths[i]);
  }
  const int n = int(columns_.size());
  for (const auto& field : columns_) {
    if (field.Index < 0 || field.Index >= n || field.Index >= count) continue;
    int column = model_->ColumnOf(QString::fromStdString(field.FieldName));
    if (column < 0) continue;
    if (header->visualIndex(column) != field.Index)
      header->moveSection(header->visualIndex(column), field.Index);
  }
}

std::vector<TGridColumn> RecordGridView::ColumnLayout() const {
  std::vector<TGridColumn> layout;
  const QHeaderView* header = horizontalHeader();
  for (const auto& field : columns_) {
    int column = model_->ColumnOf(QString::fromStdString(field.FieldName));
    if (column < 0) continue;
    TGridColumn c;
    c.FieldName = field.FieldName;
    c.Visible = !header->isSectionHidden(column);
    // A hidden section measures 0: a hidden column keeps the width it had.
    c.Width = c.Visible ? header->sectionSize(column) : field.Width;
    c.Position = header->visualIndex(column);
    layout.push_back(c);
  }
  return layout;
}

void RecordGridView::SetFieldColumnVisible(const QString& fieldName, bool visible) {
  int column = model_->ColumnOf(fieldName);
  QHeaderView* header = horizontalHeader();
  for (auto& field : columns_)
    if (QString::fromStdString(field.FieldName) == fieldName) {
      field.Checked = visible ? 1 : 0;
      // The width the column has when it goes is the width it keeps.
      if (!visible && column >= 0 && !header->isSectionHidden(column))
        field.Width = header->sectionSize(column);
    }
  if (column >= 0) header->setSectionHidden(column, !visible);
}

int RecordGridView::MarkedCount() const { return int(selectionModel()->selectedRows().size()); }

std::vector<int> RecordGridView::MarkedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  return rows;
}

void RecordGridView::Unmark(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  selectionModel()->select(model_->index(row, 0),
                           QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void RecordGridView::MarkAll() {
  model_->FetchAll();
  if (model_->rowCount() == 0) return;
  QItemSelection all(model_->index(0, 0),
                     model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
  selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int RecordGridView::CurrentRow() const {
  QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : (model_->rowCount() > 0 ? 0 : -1);
}

void RecordGridView::GoToRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  int column = 0;
  QHeaderView* header = horizontalHeader();
  for (int v = 0; v < header->count(); ++v) {
    int logical = header->logicalIndex(v);
    if (!header->isSectionHidden(logical)) {
      column = logical;
      break;
    }
  }
  selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
  scrollTo(model_->index(row, column));
}

QItemSelectionModel::SelectionFlags RecordGridView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  if (event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        modifiers = static_cast<const QInputEvent*>(event)->modifiers();
        break;
      default:
        return QItemSelectionModel::NoUpdate;
    }
  } else {
    return QItemSelectionModel::NoUpdate;
  }
  if (modifiers & Qt::ControlModifier) {
    if (event->type() == QEvent::MouseButtonPress)
      return QItemSelectionModel::Toggle | QItemSelectionModel::Rows;
    return QItemSelectionModel::NoUpdate;
  }
  if (modifiers & Qt::ShiftModifier) return QTableView::selectionCommand(index, event);
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
    return QItemSelectionModel::Clear;
  return QItemSelectionModel::NoUpdate;
}

void RecordGridView::mousePressEvent(QMouseEvent* event) {
  shiftState_ = event->modifiers();
  QTableView::mousePressEvent(event);
}

void RecordGridView::mouseMoveEvent(QMouseEvent* event) {
  shiftState_ = event->modifiers();
  QTableView::mouseMoveEvent(event);
}

void RecordGridView::keyPressEvent(QKeyEvent* event) {
  shiftState_ = event->modifiers();
  QTableView::keyPressEvent(event);
}

}  // namespace forms
