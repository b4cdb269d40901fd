#include "forms/RecordGrid.h"

#include <algorithm>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSqlRecord>
#include <climits>

#include "records/SqlText.h"

namespace forms {

namespace {
QString Upper(const std::string& s) { return QString::fromStdString(s).toUpper(); }
}  // namespace

RecordModel::RecordModel(QObject* parent) : QAbstractTableModel(parent) {}

bool RecordModel::Prepare(QSqlQuery& query, const std::string& sql) const {
  query.setForwardOnly(true);
  if (!query.prepare(QString::fromStdString(sql))) {
    error_ = query.lastError();
    return false;
  }
  for (const auto& value : statement_.values) query.addBindValue(QString::fromStdString(value));
  return true;
}

bool RecordModel::SetStatement(const QSqlDatabase& db, const GridStatement& statement) {
  beginResetModel();
  pages_.clear();
  rows_ = 0;
  keyColumn_ = -1;
  columns_ = QSqlRecord();
  db_ = db;
  statement_ = statement;
  error_ = QSqlError();
  bool ok = !statement_.order.empty();
  if (ok) {
    // The first page gives the columns, and the rows the first paint shows.
    QSqlQuery first(db_);
    ok = Prepare(first, statement_.sql + " OFFSET 0 ROWS FETCH NEXT ? ROWS ONLY");
    if (ok) {
      first.addBindValue(kPageRows);
      ok = first.exec();
    }
    if (ok) {
      columns_ = first.record();
      for (int c = 0; c < columns_.count(); ++c) columns_.setValue(c, QVariant());
      Page page;
      while (first.next()) {
        Row row(static_cast<std::size_t>(columns_.count()));
        for (int c = 0; c < columns_.count(); ++c) row[std::size_t(c)] = first.value(c);
        page.rows.push_back(std::move(row));
      }
      page.used = ++uses_;
      rows_ = int(page.rows.size());
      if (!page.rows.empty()) pages_.emplace(0, std::move(page));
      QString key = QString::fromStdString(statement_.order.back().column);
      if (key.startsWith('"')) key = key.mid(1, key.size() - 2).replace("\"\"", "\"");
      keyColumn_ = columns_.indexOf(key);
    } else if (!error_.isValid()) {
      error_ = first.lastError();
    }
  }
  // A selection larger than the first page is counted by the database.
  if (ok && rows_ == kPageRows) {
    QSqlQuery count(db_);
    ok = Prepare(count, "SELECT COUNT(*) FROM " + statement_.table + statement_.where) &&
         count.exec() && count.next();
    if (ok) rows_ = int(std::min<qint64>(count.value(0).toLongLong(), INT_MAX));
    else if (!error_.isValid()) error_ = count.lastError();
  }
  if (!ok) {
    rows_ = 0;
    columns_ = QSqlRecord();
    statement_ = GridStatement{};
  }
  endResetModel();
  return ok;
}

void RecordModel::clear() {
  beginResetModel();
  pages_.clear();
  rows_ = 0;
  keyColumn_ = -1;
  columns_ = QSqlRecord();
  statement_ = GridStatement{};
  db_ = QSqlDatabase();
  error_ = QSqlError();
  endResetModel();
}

int RecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_.count();
}

std::vector<RecordModel::Row> RecordModel::ReadPage(int page) const {
  std::vector<Row> rows;
  const int first = page * kPageRows;
  if (first < 0 || first >= rows_ || statement_.order.empty()) return rows;
  const int count = std::min(kPageRows, rows_ - first);
  // A page in the second half is read from the end, in the reversed order: the database
  // then passes over the rows after it, not the rows before.
  const bool fromEnd = first > rows_ / 2;
  std::string sql = statement_.sql;
  int skip = first;
  if (fromEnd) {
    sql = "SELECT " + statement_.columns + " FROM " + statement_.table + statement_.where +
          " ORDER BY ";
    for (std::size_t i = 0; i < statement_.order.size(); ++i)
      sql += (i ? ", " : "") + statement_.order[i].column +
             (statement_.order[i].descending ? "" : " DESC");
    skip = rows_ - first - count;
  }
  QSqlQuery query(db_);
  if (!Prepare(query, sql + " OFFSET ? ROWS FETCH NEXT ? ROWS ONLY")) return rows;
  query.addBindValue(skip);
  query.addBindValue(count);
  if (!query.exec()) {
    error_ = query.lastError();
    return rows;
  }
  const int columns = columns_.count();
  while (query.next()) {
    Row row(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row[std::size_t(c)] = query.value(c);
    rows.push_back(std::move(row));
  }
  if (fromEnd) std::reverse(rows.begin(), rows.end());
  return rows;
}

const RecordModel::Row* RecordModel::HeldRow(int row) const {
  if (row < 0 || row >= rows_) return nullptr;
  const int number = row / kPageRows;
  auto it = pages_.find(number);
  if (it == pages_.end()) {
    if (int(pages_.size()) >= kCachedPages) {
      // The page used longest ago goes.
      pages_.erase(std::min_element(pages_.begin(), pages_.end(), [](const auto& a, const auto& b) {
        return a.second.used < b.second.used;
      }));
    }
    Page page;
    page.rows = ReadPage(number);
    it = pages_.emplace(number, std::move(page)).first;
  }
  it->second.used = ++uses_;
  const std::size_t at = std::size_t(row - number * kPageRows);
  return at < it->second.rows.size() ? &it->second.rows[at] : nullptr;
}

QSqlRecord RecordModel::RecordOf(const Row& row) const {
  QSqlRecord record = columns_;
  for (int c = 0; c < record.count() && std::size_t(c) < row.size(); ++c)
    record.setValue(c, row[std::size_t(c)]);
  return record;
}

QSqlRecord RecordModel::record(int row) const {
  const Row* values = HeldRow(row);
  return values ? RecordOf(*values) : columns_;
}

void RecordModel::ForRows(int first, int last,
                          const std::function<void(int, const QSqlRecord&)>& each) const {
  first = std::max(first, 0);
  last = std::min(last, rows_ - 1);
  if (first > last || statement_.order.empty()) return;
  // One pass of the database over the rows, each row let go once it was handed on.
  QSqlQuery query(db_);
  bool read = Prepare(query, statement_.sql + " OFFSET ? ROWS FETCH NEXT ? ROWS ONLY");
  if (read) {
    query.addBindValue(first);
    query.addBindValue(last - first + 1);
    read = query.exec();
    if (!read) error_ = query.lastError();
  }
  int row = first;
  for (; read && row <= last && query.next(); ++row) {
    QSqlRecord values = columns_;
    for (int c = 0; c < values.count(); ++c) values.setValue(c, query.value(c));
    each(row, values);
  }
  // Rows gone since the count are handed on empty.
  for (; row <= last; ++row) each(row, columns_);
}

void RecordModel::ForHeldRows(int first, int last,
                              const std::function<void(int, const QSqlRecord&)>& each) const {
  for (const auto& [number, page] : pages_) {
    const int begin = std::max(first, number * kPageRows);
    const int end = std::min(last, number * kPageRows + int(page.rows.size()) - 1);
    for (int row = begin; row <= end; ++row)
      each(row, RecordOf(page.rows[std::size_t(row - number * kPageRows)]));
  }
}

int RecordModel::HeldRows() const {
  int held = 0;
  for (const auto& entry : pages_) held += int(entry.second.rows.size());
  return held;
}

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
  return columns_.indexOf(fieldName.toUpper());
}

QString RecordModel::FieldNameOf(int column) const { return columns_.fieldName(column); }

int RecordModel::FindNumber(qint64 number) {
  if (keyColumn_ < 0 || rows_ == 0) return -1;
  const std::vector<GridOrderKey>& order = statement_.order;
  const std::string& key = order.back().column;
  const std::string where =
      statement_.where.empty() ? std::string(" WHERE ") : statement_.where + " and ";
  // The record's values of the order's keys, when the selection has it.
  std::string list;
  for (const auto& entry : order) list += (list.empty() ? "" : ", ") + entry.column;
  QSqlQuery own(db_);
  if (!Prepare(own, "SELECT " + list + " FROM " + statement_.table + where + "(" + key + "=?)"))
    return -1;
  own.addBindValue(number);
  if (!own.exec()) {
    error_ = own.lastError();
    return -1;
  }
  if (!own.next()) return -1;
  std::vector<QVariant> values;
  for (std::size_t i = 0; i < order.size(); ++i) values.push_back(own.value(int(i)));
  own.finish();
  // Its place: the rows of the selection that come before it in the order. Ascending puts
  // NULL first, descending last, as the database sorts.
  std::string before;
  std::vector<QVariant> bound;
  std::string equal;
  std::vector<QVariant> equalBound;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& column = order[i].column;
    const bool null = values[i].isNull();
    std::string ahead;
    if (order[i].descending)
      ahead = null ? column + " IS NOT NULL" : column + ">?";
    else if (!null)
      ahead = "(" + column + " IS NULL or " + column + "<?)";
    if (!ahead.empty()) {
      before += std::string(before.empty() ? "" : " or ") + "(" + equal +
                (equal.empty() ? "" : " and ") + ahead + ")";
      bound.insert(bound.end(), equalBound.begin(), equalBound.end());
      if (!null) bound.push_back(values[i]);
    }
    equal += (equal.empty() ? "" : " and ") + (null ? column + " IS NULL" : column + "=?");
    if (!null) equalBound.push_back(values[i]);
  }
  int row = 0;
  if (!before.empty()) {
    QSqlQuery count(db_);
    if (!Prepare(count, "SELECT COUNT(*) FROM " + statement_.table + where + "(" + before + ")"))
      return -1;
    for (const QVariant& value : bound) count.addBindValue(value);
    if (!count.exec() || !count.next()) {
      error_ = count.lastError();
      return -1;
    }
    row = count.value(0).toInt();
  }
  // The row read there must be the record (the table may have changed since the count).
  const Row* shown = HeldRow(row);
  if (shown && (*shown)[std::size_t(keyColumn_)].toLongLong() == number) return row;
  return -1;
}

qint64 RecordModel::NumberAt(int row) const {
  int column = ColumnOf("NUMBER");
  if (column < 0 || row < 0 || row >= rowCount()) return 0;
  const Row* values = HeldRow(row);
  if (!values || std::size_t(column) >= values->size()) return 0;
  return (*values)[std::size_t(column)].toLongLong();
}

records::RecordSeen RecordModel::SeenAt(int row) const {
  const Row* values = HeldRow(row);
  return values ? records::RecordSeenOf(RecordOf(*values)) : records::RecordSeen{};
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const Row* values = HeldRow(index.row());
  if (!values || std::size_t(index.column()) >= values->size()) return {};
  const QVariant& value = (*values)[std::size_t(index.column())];
  return role == Qt::DisplayRole ? Shown(value) : value;
}

QVariant RecordModel::Shown(const QVariant& value) {
  // Fixed-length text columns come padded with blanks.
  if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QDate ||
      value.typeId() == QMetaType::QDateTime)
    return records::CellText(value);
  return value;
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return QAbstractTableModel::headerData(section, orientation, role);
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
      return QAbstractTableModel::headerData(section, orientation, role);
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
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    markedSeen_.clear();
    ApplyColumns();
  });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& marked, const QItemSelection& unmarked) {
            KeepMarkedSeen(marked, unmarked);
            emit MarksChanged();
          });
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

std::vector<std::pair<int, int>> RecordGridView::MarkedRuns() const {
  std::vector<std::pair<int, int>> runs;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    if (range.isValid()) runs.emplace_back(range.top(), range.bottom());
  std::sort(runs.begin(), runs.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& run : runs) {
    if (!merged.empty() && run.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, run.second);
    else
      merged.push_back(run);
  }
  return merged;
}

int RecordGridView::MarkedCount() const {
  int count = 0;
  for (const auto& [first, last] : MarkedRuns()) count += last - first + 1;
  return count;
}

std::vector<int> RecordGridView::MarkedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  return rows;
}

int RecordGridView::LastMarkedRow() const {
  // The last range's last row not marked by an earlier range, as MarkedRows lists them.
  const QItemSelection selection = selectionModel()->selection();
  for (qsizetype r = selection.size() - 1; r >= 0; --r) {
    const QItemSelectionRange& range = selection[r];
    for (int row = range.bottom(); row >= range.top(); --row) {
      bool earlier = false;
      for (qsizetype e = 0; e < r && !earlier; ++e)
        earlier = selection[e].top() <= row && row <= selection[e].bottom();
      if (!earlier) return row;
    }
  }
  return -1;
}

std::vector<records::RecordSeen> RecordGridView::MarkedRecords() const {
  std::vector<records::RecordSeen> records;
  for (const auto& [first, last] : MarkedRuns())
    model_->ForRows(first, last, [&](int row, const QSqlRecord& values) {
      const auto kept = markedSeen_.find(row);
      records.push_back(kept != markedSeen_.end() ? kept->second : records::RecordSeenOf(values));
    });
  return records;
}

void RecordGridView::KeepMarkedSeen(const QItemSelection& marked, const QItemSelection& unmarked) {
  for (const QItemSelectionRange& range : unmarked)
    std::erase_if(markedSeen_, [&](const auto& entry) {
      return range.top() <= entry.first && entry.first <= range.bottom();
    });
  // A row marked while the grid holds it keeps the record as the operator saw it.
  for (const QItemSelectionRange& range : marked)
    model_->ForHeldRows(range.top(), range.bottom(), [this](int row, const QSqlRecord& values) {
      markedSeen_[row] = records::RecordSeenOf(values);
    });
}

void RecordGridView::Unmark(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  selectionModel()->select(model_->index(row, 0),
                           QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void RecordGridView::MarkAll() {
  // One range over every row: no row is read for it.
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
