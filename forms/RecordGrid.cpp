#include "forms/RecordGrid.h"

#include <algorithm>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSqlField>
#include <QTimer>
#include <QSqlRecord>
#include <climits>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "gui/ShutdownSignals.h"
#include "records/Database.h"
#include "records/SqlText.h"

namespace forms {

namespace {
QString Upper(const std::string& s) { return QString::fromStdString(s).toUpper(); }

// A name as the catalog holds it, without the quotes of the statement.
QString Bare(const std::string& quoted) {
  QString name = QString::fromStdString(quoted);
  if (name.size() >= 2 && name.startsWith('"'))
    name = name.mid(1, name.size() - 2).replace("\"\"", "\"");
  return name;
}

// The items of a select list, split at the commas outside quotes and parentheses.
std::vector<std::string> SelectItems(const std::string& list) {
  std::vector<std::string> items;
  char quote = 0;
  int depth = 0;
  std::string item;
  auto close = [&] {
    const auto first = item.find_first_not_of(' ');
    const auto last = item.find_last_not_of(' ');
    items.push_back(first == std::string::npos ? std::string()
                                               : item.substr(first, last - first + 1));
    item.clear();
  };
  for (char c : list) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote opens again at once
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      close();
      continue;
    }
    item += c;
  }
  close();
  return items;
}
}  // namespace

RecordModel::RecordModel(QObject* parent)
    : QAbstractTableModel(parent),
      viewName_(QStringLiteral("KL_grid_view_%1").arg(quintptr(this), 0, 16)) {}

RecordModel::~RecordModel() {
  if (viewing_ && db_.isOpen()) db_.commit();
  viewing_ = false;
  db_ = QSqlDatabase();
  if (QSqlDatabase::contains(viewName_)) {
    QSqlDatabase::database(viewName_, false).close();
    QSqlDatabase::removeDatabase(viewName_);
  }
}

bool RecordModel::Prepare(QSqlQuery& query, const std::string& sql, bool bindValues) const {
  query.setForwardOnly(true);
  if (!query.prepare(QString::fromStdString(sql))) {
    error_ = query.lastError();
    return false;
  }
  if (bindValues)
    for (const auto& value : statement_.values) query.addBindValue(QString::fromStdString(value));
  return true;
}

QSqlDatabase RecordModel::ViewOf(const QSqlDatabase& db) {
  if (!ownView_ || !db.isValid() || !db.isOpen()) return db;
  {
    QSqlDatabase view = QSqlDatabase::contains(viewName_) ? QSqlDatabase::database(viewName_, false)
                                                          : QSqlDatabase();
    const bool same = view.isValid() && view.driverName() == db.driverName() &&
                      view.databaseName() == db.databaseName() &&
                      view.hostName() == db.hostName() && view.port() == db.port() &&
                      view.userName() == db.userName() && view.password() == db.password() &&
                      view.connectOptions() == db.connectOptions();
    // The connection of the last view serves the next one; one that cannot begin it (its
    // server went away since) is opened anew.
    if (same && view.isOpen() && view.transaction()) {
      viewing_ = true;
      return view;
    }
    if (view.isOpen()) view.close();
  }
  if (QSqlDatabase::contains(viewName_)) QSqlDatabase::removeDatabase(viewName_);
  QSqlDatabase view = QSqlDatabase::cloneDatabase(db, viewName_);
  if (view.open() && view.transaction()) {
    viewing_ = true;
    return view;
  }
  // Without a view of its own the model reads the connection as it is.
  view.close();
  return db;
}

bool RecordModel::OrderIndexed() {
  const std::vector<GridOrderKey>& order = statement_.order;
  if (order.empty()) return false;
  // A reload of the same table of the same database in the same order (a refresh while
  // records come in) asks the catalog once.
  std::string asked = (db_.connectionName() + '\n' + db_.databaseName()).toStdString() + '\n' +
                      statement_.table;
  for (const auto& key : order) asked += '\n' + key.column + (key.descending ? " DESC" : "");
  if (asked == indexAsked_) return indexAnswer_;
  indexAsked_ = asked;
  indexAnswer_ = OrderIndexedInCatalog();
  return indexAnswer_;
}

bool RecordModel::OrderIndexedInCatalog() const {
  const std::vector<GridOrderKey>& order = statement_.order;
  // An index runs one way: an order of mixed directions is always sorted.
  const bool descending = order.front().descending;
  for (const auto& key : order)
    if (key.descending != descending) return false;
  QSqlQuery query(db_);
  query.setForwardOnly(true);
  if (!query.prepare("SELECT i.RDB$INDEX_NAME, s.RDB$FIELD_NAME FROM RDB$INDICES i "
                     "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                     "WHERE i.RDB$RELATION_NAME = ? AND COALESCE(i.RDB$INDEX_INACTIVE, 0) = 0 "
                     "AND COALESCE(i.RDB$INDEX_TYPE, 0) = ? AND i.RDB$EXPRESSION_BLR IS NULL "
                     "ORDER BY i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION"))
    return false;
  query.addBindValue(Bare(statement_.table));
  query.addBindValue(descending ? 1 : 0);
  if (!query.exec()) return false;
  // The order's keys must be the first fields of one index, in their sequence.
  std::map<QString, std::vector<QString>> indexes;
  while (query.next())
    indexes[query.value(0).toString().trimmed()].push_back(query.value(1).toString().trimmed());
  for (const auto& [index, fields] : indexes) {
    if (fields.size() < order.size()) continue;
    bool prefix = true;
    for (std::size_t i = 0; i < order.size() && prefix; ++i)
      prefix = fields[i] == Bare(order[i].column);
    if (prefix) return true;
  }
  return false;
}

void RecordModel::TakeColumns(const QSqlRecord& columns) {
  columns_ = columns;
  for (int c = 0; c < columns_.count(); ++c) columns_.setValue(c, QVariant());
  keyColumn_ = columns_.indexOf(Bare(statement_.order.back().column));
  orderColumns_.clear();
  for (const auto& key : statement_.order) orderColumns_.push_back(columns_.indexOf(Bare(key.column)));
  if (std::find(orderColumns_.begin(), orderColumns_.end(), -1) != orderColumns_.end())
    orderColumns_.clear();
  seenPlaces_ = records::SeenPlacesOf(columns_);
}

std::vector<int> RecordModel::PlacesOf(const QSqlRecord& read) const {
  std::vector<int> places;
  for (int c = 0; c < read.count(); ++c) places.push_back(columns_.indexOf(read.fieldName(c)));
  return places;
}

int RecordModel::PlaceOf(qint64 number, Row& keys, int* total) const {
  *total = -1;
  const std::vector<GridOrderKey>& order = statement_.order;
  if (order.empty()) return -1;
  // The record's values of the order's keys, when the selection has it.
  std::string list;
  for (const auto& entry : order) list += (list.empty() ? "" : ", ") + entry.column;
  const std::string within =
      statement_.where.empty() ? std::string(" WHERE (") : statement_.where + " and (";
  QSqlQuery own(db_);
  if (!Prepare(own, "SELECT " + list + " FROM " + statement_.table + within +
                        order.back().column + "=?)"))
    return -1;
  own.addBindValue(number);
  if (!own.exec()) {
    error_ = own.lastError();
    return -1;
  }
  if (!own.next()) return -1;
  keys.clear();
  for (std::size_t i = 0; i < order.size(); ++i) keys.push_back(own.value(int(i)));
  own.finish();
  // Its place: the rows of the selection that come before it in the order.
  std::vector<QVariant> bound;
  const std::string before = BeyondKeys(keys, false, bound);
  if (before.empty()) return -1;
  // The rows of a condition, counted over the index; at most limit of them when limit > 0.
  // A bounded count walks the order's index (ordered: the engine stops at the bound); a
  // count without one reads the rows the condition selects.
  // No condition counts the whole selection: no test of a condition for each of its rows.
  auto count = [&](const std::string& condition, const std::vector<QVariant>& values,
                   int limit, bool walk = false) {
    std::string sql = "SELECT COUNT(*) FROM " + statement_.table +
                      (condition.empty() ? statement_.where : within + condition + ")");
    if (limit > 0)
      sql = "SELECT COUNT(*) FROM (SELECT FIRST " + std::to_string(limit) + " 1 AS X FROM " +
            statement_.table + within + condition + ")" + (walk ? OrderBy(false) : "") + ")";
    QSqlQuery query(db_);
    if (!Prepare(query, sql)) return -1;
    for (const QVariant& value : values) query.addBindValue(value);
    if (!query.exec() || !query.next()) {
      error_ = query.lastError();
      return -1;
    }
    return int(std::min<qint64>(query.value(0).toLongLong(), INT_MAX));
  };
  // A record the view before stood on far from both ends is looked for there at once. Its
  // place is exact wherever it stands now; one that moved to an end only costs more.
  if (number != farNumber_) {
    // Among the first pages: the rows before it, up to a bound.
    const int head = count(before, bound, kProbeRows, indexed_);
    if (head < kProbeRows) return head;
    // Near the end: the rows after it, up to a bound, and the selection's size.
    std::vector<QVariant> afterBound;
    const std::string after = BeyondKeys(keys, true, afterBound);
    const int tail = count(after, afterBound, kTailRows);
    if (tail < 0) return -1;
    if (tail < kTailRows) {
      const int size = count({}, {}, 0);
      if (size < 0) return -1;
      *total = size;
      return std::max(0, size - 1 - tail);
    }
  }
  // Elsewhere the rows before it, over the index.
  const int place = count(before, bound, 0);
  if (place >= 0 && number != farNumber_)
    sizeAtLeast_ = std::max(sizeAtLeast_, place + 1 + kTailRows);
  return place;
}

std::string RecordModel::OrderBy(bool reversed) const {
  std::string order = " ORDER BY ";
  for (std::size_t i = 0; i < statement_.order.size(); ++i)
    order += (i ? ", " : "") + statement_.order[i].column +
             (statement_.order[i].descending != reversed ? " DESC" : "");
  return order;
}

bool RecordModel::Stream(const std::string& condition, const std::vector<QVariant>& bound,
                         bool reversed, int skip, int count,
                         const std::function<bool(const QSqlQuery&)>& each,
                         QSqlRecord* columns, const std::string* select) const {
  if (statement_.order.empty() || count <= 0) return true;
  std::string from = " FROM " + statement_.table + statement_.where;
  if (!condition.empty())
    from += (statement_.where.empty() ? " WHERE (" : " and (") + condition + ")";
  QSqlQuery query(db_);
  if (!Prepare(query, "SELECT " + (select ? *select : statement_.columns) + from +
                          OrderBy(reversed) + " OFFSET ? ROWS FETCH NEXT ? ROWS ONLY"))
    return false;
  for (const QVariant& value : bound) query.addBindValue(value);
  query.addBindValue(skip);
  query.addBindValue(count);
  ++reads_;
  if (!indexed_) ++sorts_;
  if (!query.exec()) {
    error_ = query.lastError();
    return false;
  }
  if (columns) *columns = query.record();
  while (query.next())
    if (!each(query)) return true;
  if (query.lastError().isValid()) {
    error_ = query.lastError();
    return false;
  }
  return true;
}

std::vector<RecordModel::Row> RecordModel::Select(const std::string& condition,
                                                  const std::vector<QVariant>& bound,
                                                  bool reversed, int skip, int count,
                                                  QSqlRecord* columns) const {
  std::vector<Row> rows;
  // The record of the columns is made anew at each call: once for the read.
  int width = -1;
  if (!Stream(
          condition, bound, reversed, skip, count,
          [&](const QSqlQuery& query) {
            if (width < 0) width = query.record().count();
            Row row(static_cast<std::size_t>(width));
            for (int c = 0; c < width; ++c) row[std::size_t(c)] = query.value(c);
            rows.push_back(std::move(row));
            return true;
          },
          columns))
    return {};
  if (reversed) std::reverse(rows.begin(), rows.end());
  return rows;
}

bool RecordModel::SortKeys() {
  // A shutdown signal waits for no sort: the reload gives way, and the event loop reads it.
  if (gui::ShutdownPending()) {
    gaveWay_ = true;
    return false;
  }
  QSqlQuery query(db_);
  if (!Prepare(query, "SELECT " + statement_.order.back().column + " FROM " + statement_.table +
                          statement_.where + OrderBy(false)))
    return false;
  ++reads_;
  ++sorts_;
  // One that arrives while the engine sorts makes it give up; the fetch of the keys looks
  // for one between its rows.
  const gui::CancelOnShutdown cancel(records::EngineCanceller(db_));
  if (!query.exec()) {
    error_ = query.lastError();
    gaveWay_ = cancel.Cancelled() || gui::ShutdownPending();
    return false;
  }
  std::vector<qint32> keys;
  while (query.next()) {
    if (keys.size() % 4096 == 0 && gui::ShutdownPending()) {
      gaveWay_ = true;
      return false;
    }
    const QVariant value = query.value(0);
    bool ok = false;
    const qint64 key = value.toLongLong(&ok);
    if (!ok || value.isNull() || key < INT32_MIN || key > INT32_MAX) return false;
    keys.push_back(qint32(key));
  }
  if (query.lastError().isValid()) {
    error_ = query.lastError();
    gaveWay_ = cancel.Cancelled() || gui::ShutdownPending();
    return false;
  }
  keys.shrink_to_fit();
  keys_ = std::move(keys);
  keyed_ = true;
  return true;
}

std::vector<RecordModel::Row> RecordModel::ReadByKeys(int first, int count, QSqlRecord* columns,
                                                      const std::string* select) const {
  first = std::max(first, 0);
  count = std::max(0, std::min(count, int(keys_.size()) - first));
  return ReadKeys(std::vector<qint32>(keys_.begin() + first, keys_.begin() + first + count),
                  columns, select);
}

std::vector<RecordModel::Row> RecordModel::ReadKeys(const std::vector<qint32>& keys,
                                                    QSqlRecord* columns,
                                                    const std::string* select) const {
  const int count = int(keys.size());
  const std::string& key = statement_.order.back().column;
  std::string list;
  for (int i = 0; i < count; ++i) list += i ? ",?" : "?";
  QSqlQuery query(db_);
  if (!Prepare(query,
               "SELECT " + (select ? *select : statement_.columns) + " FROM " + statement_.table +
                   " WHERE " +
                   (count == 0 ? std::string("1=0") : key + " IN (" + list + ")"),
               false))
    return {};
  for (qint32 each : keys) query.addBindValue(each);
  ++reads_;
  if (!query.exec()) {
    error_ = query.lastError();
    return {};
  }
  if (columns) *columns = query.record();
  const QSqlRecord read = query.record();
  const int width = read.count();
  const int keyAt = read.indexOf(Bare(key));
  if (keyAt < 0) return {};
  // Another select list's columns go to the model's places of theirs.
  const std::vector<int> places = select ? PlacesOf(read) : std::vector<int>();
  const std::size_t size = select ? std::size_t(columns_.count()) : std::size_t(width);
  // The rows come in no order: each goes to the place of its key.
  std::unordered_map<qint32, std::size_t> place;
  for (int i = 0; i < count; ++i) place[keys[std::size_t(i)]] = std::size_t(i);
  std::vector<Row> rows(static_cast<std::size_t>(count));
  while (query.next()) {
    Row row(size);
    for (int c = 0; c < width; ++c)
      if (!select)
        row[std::size_t(c)] = query.value(c);
      else if (places[std::size_t(c)] >= 0)
        row[std::size_t(places[std::size_t(c)])] = query.value(c);
    const auto at = place.find(qint32(query.value(keyAt).toLongLong()));
    if (at != place.end()) rows[at->second] = std::move(row);
  }
  if (query.lastError().isValid()) {
    error_ = query.lastError();
    return {};
  }
  return rows;
}

std::string RecordModel::Beyond(const Row& row, bool after, std::vector<QVariant>& bound) const {
  if (orderColumns_.size() != statement_.order.size()) return {};
  Row keys;
  for (int column : orderColumns_) {
    if (std::size_t(column) >= row.size()) return {};
    keys.push_back(row[std::size_t(column)]);
  }
  return BeyondKeys(keys, after, bound);
}

std::string RecordModel::BeyondKeys(const Row& keys, bool after, std::vector<QVariant>& bound,
                                    bool including) const {
  const std::vector<GridOrderKey>& order = statement_.order;
  if (keys.size() != order.size()) return {};
  // Ascending puts NULL first, descending last, as the database sorts: a row comes after
  // another where they agree on the keys before one and it comes later in that one.
  std::string beyond;
  std::string equal;
  std::vector<QVariant> equalBound;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& column = order[i].column;
    const QVariant& value = keys[i];
    const bool null = value.isNull();
    const bool later = after != order[i].descending;  // toward larger values
    const std::string beyondOrAt = including && !null && i + 1 == order.size() ? "=?" : "?";
    std::string ahead;
    if (later)
      ahead = null ? column + " IS NOT NULL" : column + ">" + beyondOrAt;
    else if (!null && !MayBeNull(i))
      ahead = column + "<" + beyondOrAt;
    else if (!null)
      ahead = "(" + column + " IS NULL or " + column + "<" + beyondOrAt + ")";
    if (!ahead.empty()) {
      beyond += std::string(beyond.empty() ? "" : " or ") + "(" + equal +
                (equal.empty() ? "" : " and ") + ahead + ")";
      bound.insert(bound.end(), equalBound.begin(), equalBound.end());
      if (!null) bound.push_back(value);
    }
    equal += (equal.empty() ? "" : " and ") + (null ? column + " IS NULL" : column + "=?");
    if (!null) equalBound.push_back(value);
  }
  // No row lies beyond the first (or the last) of every order: a condition none meets.
  return beyond.empty() ? std::string("1=0") : beyond;
}

bool RecordModel::MayBeNull(std::size_t key) const {
  // The test for NULL beside a bound would have the engine gather every entry of the index
  // the bound leaves before it reads a row: it is left out where no row can meet it.
  if (key >= orderColumns_.size() || orderColumns_[key] < 0) return true;
  return columns_.field(orderColumns_[key]).requiredStatus() != QSqlField::Required;
}

bool RecordModel::SetStatement(const QSqlDatabase& db, const GridStatement& statement) {
  const qint64 near = std::exchange(near_, 0);
  // Where the record to stand on stood in the view before, read with the same statement.
  farNumber_ = 0;
  if (near > 0 && !keyed_ && statement_.sql == statement.sql &&
      statement_.values == statement.values) {
    const int size = counted_ ? rows_ : std::max(rows_, sizeAtLeast_);
    const int stood = HeldPlaceOf(near);
    if (stood >= 2 * kProbeRows && size - stood > kTailRows) farNumber_ = near;
  }
  beginResetModel();
  // What the model shows now: a reload of the same table that fails keeps it (below).
  struct Shown {
    GridStatement statement;
    QSqlRecord columns;
    int rows, keyColumn;
    bool counted, indexed, keyed;
    std::vector<int> orderColumns;
    std::vector<qint32> keys;
    std::map<int, Page> pages;
  } shown{std::move(statement_), columns_, rows_, keyColumn_, counted_, indexed_, keyed_,
          std::move(orderColumns_), std::move(keys_), std::move(pages_)};
  Empty();
  gaveWay_ = false;
  db_ = ViewOf(db);
  statement_ = statement;
  indexed_ = !statement_.order.empty() && OrderIndexed();
  QSqlRecord columns;
  std::vector<Row> rows;
  int first = 0;
  // An order the database sorts is sorted once, the keys alone; the page shown first is the
  // one the grid is to stand on.
  if (!indexed_ && !statement_.order.empty() && SortKeys()) {
    const auto at = near > 0 ? std::find(keys_.begin(), keys_.end(), qint32(near)) : keys_.end();
    if (at != keys_.end() && *at == near) first = int(at - keys_.begin()) / kPageRows * kPageRows;
    rows = ReadByKeys(first, kPageRows, &columns);
  } else if (!error_.isValid() && !gaveWay_) {
    // The first page gives the columns and the rows the first paint shows; one row more
    // tells whether there are more. The rest is read as the view comes to it.
    rows = Select({}, {}, false, 0, kPageRows + 1, &columns);
  }
  const bool ok = !statement_.order.empty() && !error_.isValid() && columns.count() > 0;
  if (ok) {
    TakeColumns(columns);
    if (keyed_) {
      rows_ = int(keys_.size());
      counted_ = true;
    } else {
      counted_ = int(rows.size()) <= kPageRows;
      if (!counted_) rows.pop_back();
      rows_ = int(rows.size());
    }
    if (!rows.empty()) Keep(first, std::move(rows));
  } else {
    const QSqlError error = error_;
    Empty();
    // The grid keeps the columns and rows it showed (a sort that found no room for its
    // temporary files, one that gave way to a shutdown signal), read on in a snapshot of
    // their own.
    if (shown.columns.count() > 0 && shown.statement.table == statement.table) {
      db_ = ViewOf(db);
      statement_ = std::move(shown.statement);
      columns_ = shown.columns;
      rows_ = shown.rows;
      keyColumn_ = shown.keyColumn;
      counted_ = shown.counted;
      indexed_ = shown.indexed;
      keyed_ = shown.keyed;
      orderColumns_ = std::move(shown.orderColumns);
      keys_ = std::move(shown.keys);
      pages_ = std::move(shown.pages);
    }
    error_ = error;
  }
  endResetModel();
  return ok;
}

void RecordModel::Empty() {
  pages_.clear();
  placed_.clear();
  rows_ = 0;
  counted_ = true;
  keyColumn_ = -1;
  orderColumns_.clear();
  keyed_ = false;
  keys_ = {};
  sizeAtLeast_ = 0;
  columns_ = QSqlRecord();
  statement_ = GridStatement{};
  // The view's snapshot ends with it; its connection stays for the next one.
  if (viewing_ && db_.isOpen()) db_.commit();
  viewing_ = false;
  lost_ = false;
  db_ = QSqlDatabase();
  error_ = QSqlError();
}

void RecordModel::clear() {
  beginResetModel();
  Empty();
  endResetModel();
}

void RecordModel::NoteFailure() const {
  if (!error_.isValid() || lost_ || !db_.isOpen() || !records::AttachmentLost(db_)) return;
  lost_ = true;
  AskAgain();
}

void RecordModel::AskAgain() const {
  // One question at a time, and after a failed answer not before a while: a paint asks for
  // its rows at every mouse move, the server may still be away.
  if (askPending_) return;
  askPending_ = true;
  const qint64 wait =
      asked_.isValid() ? std::max<qint64>(0, kAskAgainMs - asked_.elapsed()) : qint64(0);
  auto* self = const_cast<RecordModel*>(this);
  QTimer::singleShot(int(wait), self, [self] {
    self->askPending_ = false;
    self->asked_.start();
    if (self->lost_) emit self->ViewLost();
  });
}

bool RecordModel::CheckView() {
  // A connection closed under the model (opened again in vain while its server was away)
  // reaches nothing either.
  if (!lost_ && db_.isValid() && (!db_.isOpen() || records::AttachmentLost(db_))) lost_ = true;
  return !lost_;
}

void RecordModel::CloseView() {
  clear();
  if (QSqlDatabase::contains(viewName_)) {
    QSqlDatabase::database(viewName_, false).close();
    QSqlDatabase::removeDatabase(viewName_);
  }
}

int RecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_.count();
}

bool RecordModel::canFetchMore(const QModelIndex& parent) const {
  if (parent.isValid() || counted_) return false;
  // The rows after the last known one wait for the view read again.
  if (lost_) AskAgain();
  return !lost_;
}

void RecordModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || counted_ || lost_) return;
  // The page after the last known row, from that row's key on when it is held.
  std::vector<Row> rows;
  const Row* last = nullptr;
  auto held = pages_.upper_bound(rows_ - 1);
  if (indexed_ && held != pages_.begin()) {
    --held;
    if (held->first + int(held->second.rows.size()) == rows_) last = &held->second.rows.back();
  }
  std::vector<QVariant> bound;
  const std::string after = last ? Beyond(*last, true, bound) : std::string();
  error_ = QSqlError();
  rows = after.empty() ? Select({}, {}, false, rows_, kPageRows + 1)
                       : Select(after, bound, false, 0, kPageRows + 1);
  if (error_.isValid()) {
    NoteFailure();
    return;
  }
  const bool end = int(rows.size()) <= kPageRows;
  if (!end) rows.pop_back();
  const int first = rows_;
  const int count = int(rows.size());
  if (count > 0) {
    beginInsertRows(QModelIndex(), first, first + count - 1);
    Keep(first, std::move(rows));
    rows_ += count;
    endInsertRows();
  }
  counted_ = end;
}

void RecordModel::SetKnownRows(int count) {
  if (count > rows_) {
    beginInsertRows(QModelIndex(), rows_, count - 1);
    rows_ = count;
    endInsertRows();
  } else if (count < rows_) {
    beginRemoveRows(QModelIndex(), count, rows_ - 1);
    rows_ = count;
    std::erase_if(pages_, [count](const auto& page) { return page.first >= count; });
    placed_.erase(placed_.lower_bound(count), placed_.end());
    endRemoveRows();
  }
}

int RecordModel::CountAll() {
  if (counted_ || statement_.order.empty()) return rows_;
  QSqlQuery count(db_);
  if (!Prepare(count, "SELECT COUNT(*) FROM " + statement_.table + statement_.where)) {
    NoteFailure();
    return rows_;
  }
  ++reads_;
  if (!count.exec() || !count.next()) {
    error_ = count.lastError();
    NoteFailure();
    return rows_;
  }
  // Rows known and gone since (a model without a view of its own) stay as they are shown,
  // empty, until the next reload.
  SetKnownRows(std::max(rows_, int(std::min<qint64>(count.value(0).toLongLong(), INT_MAX))));
  counted_ = true;
  return rows_;
}

void RecordModel::Keep(int first, std::vector<Row> rows) const {
  // Where the page's first row stands and every kPlacedRows-th row of it, by their values of
  // the order's keys (rows gone since are empty): they stay known when the page goes.
  bool placed = false;
  for (std::size_t i = 0; !keyed_ && !orderColumns_.empty() && i < rows.size(); ++i) {
    if (rows[i].size() < std::size_t(columns_.count()) ||
        (placed && (first + int(i)) % kPlacedRows != 0))
      continue;
    Row keys;
    for (int column : orderColumns_) keys.push_back(rows[i][std::size_t(column)]);
    placed_[first + int(i)] = std::move(keys);
    placed = true;
  }
  const int end = first + int(rows.size());
  std::erase_if(pages_, [&](const auto& page) {
    return page.first < end && first < page.first + int(page.second.rows.size());
  });
  while (int(pages_.size()) >= kCachedPages)
    pages_.erase(std::min_element(pages_.begin(), pages_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    }));
  Page page;
  page.rows = std::move(rows);
  page.used = ++uses_;
  pages_.emplace(first, std::move(page));
}

const RecordModel::Row* RecordModel::Held(int row) const {
  if (row < 0 || row >= rows_) return nullptr;
  auto next = pages_.upper_bound(row);
  if (next == pages_.begin()) return nullptr;
  auto held = std::prev(next);
  const int at = row - held->first;
  if (at >= int(held->second.rows.size())) return nullptr;
  held->second.used = ++uses_;
  return &held->second.rows[std::size_t(at)];
}

const RecordModel::Row* RecordModel::HeldRow(int row) const {
  if (row < 0 || row >= rows_) return nullptr;
  if (const Row* held = Held(row)) return held;
  if (lost_) {
    // Shown blank until the view is read again, once its server answers.
    AskAgain();
    return nullptr;
  }
  // The page of the row, within the rows no held page covers.
  auto next = pages_.upper_bound(row);
  const int gapStart = next == pages_.begin()
                           ? 0
                           : std::prev(next)->first + int(std::prev(next)->second.rows.size());
  const int gapEnd = next == pages_.end() ? rows_ : std::min(rows_, next->first);
  const int start = std::max(gapStart, row - row % kPageRows);
  const int end = std::min(gapEnd, start + kPageRows);
  const int count = end - start;
  std::vector<Row> rows;
  std::vector<QVariant> bound;
  std::string beyond;
  error_ = QSqlError();
  bool reversed = false;
  if (keyed_) {
    rows = ReadByKeys(start, count);
  } else if (next != pages_.begin() && start == gapStart &&
             !(beyond = Beyond(std::prev(next)->second.rows.back(), true, bound)).empty()) {
    // Next to a held page the database starts at its key and passes over no other row.
    rows = Select(beyond, bound, false, 0, count);
  } else if (next != pages_.end() && end == next->first &&
             !(beyond = Beyond(next->second.rows.front(), false, bound)).empty()) {
    rows = Select(beyond, bound, true, 0, count);
    reversed = true;
  } else if (counted_ && start > rows_ / 2) {
    // A page in the second half is read from the end, in the reversed order: the database
    // then passes over the rows after it, not the rows before.
    rows = Select({}, {}, true, rows_ - end, count);
    reversed = true;
  } else {
    rows = Select({}, {}, false, start, count);
  }
  // A page the database did not give (its server is away) is not kept: the view asks again.
  if (error_.isValid()) {
    NoteFailure();
    return nullptr;
  }
  // Rows gone since they were counted (a model without a view of its own) are shown empty,
  // at the end of a page read forward, at its start where it was read back from the end.
  if (int(rows.size()) < count)
    rows.insert(reversed ? rows.begin() : rows.end(), std::size_t(count) - rows.size(), Row{});
  Keep(start, std::move(rows));
  return &pages_.find(start)->second.rows[std::size_t(row - start)];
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

bool RecordModel::ForRows(int first, int last,
                          const std::function<bool(int, const Row&)>& each) const {
  return PassOver({{first, last}}, each, nullptr);
}

bool RecordModel::ForRows(const Runs& runs,
                          const std::function<bool(int, const Row&)>& each) const {
  return PassOver(runs, each, nullptr);
}

bool RecordModel::ForRows(const Runs& runs, const std::vector<int>& columns,
                          const std::function<bool(int, const Row&)>& each) const {
  // The statement's select list, an expression for each of the model's columns in turn.
  const std::vector<std::string> items = SelectItems(statement_.columns);
  if (int(items.size()) != columns_.count() || statement_.order.empty())
    return PassOver(runs, each, nullptr);
  std::vector<bool> taken(items.size(), false);
  for (int column : columns)
    if (column >= 0 && std::size_t(column) < items.size()) taken[std::size_t(column)] = true;
  // The key places the rows read by their keys.
  const int key = columns_.indexOf(Bare(statement_.order.back().column));
  if (key < 0) return PassOver(runs, each, nullptr);
  taken[std::size_t(key)] = true;
  std::string select;
  for (std::size_t c = 0; c < items.size(); ++c)
    if (taken[c]) select += (select.empty() ? "" : ", ") + items[c];
  return PassOver(runs, each, &select);
}

bool RecordModel::ForRecordsSeen(
    const Runs& runs, const std::function<bool(const records::RecordSeen&)>& each) const {
  return PassOver(
      runs,
      [&](int, const Row& values) { return each(records::RecordSeenOf(seenPlaces_, values)); },
      statement_.seen.empty() ? nullptr : &statement_.seen);
}

void RecordModel::TakeRow(const QSqlQuery& query, const std::string* select,
                          std::vector<int>& places, Row& values) const {
  // The statement's own columns are the model's; another select list's go to the model's
  // places of theirs.
  if (places.empty()) {
    places = PlacesOf(query.record());
    for (std::size_t c = 0; !select && c < places.size(); ++c)
      places[c] = c < values.size() ? int(c) : -1;
  }
  for (std::size_t c = 0; c < places.size(); ++c)
    if (places[c] >= 0) values[std::size_t(places[c])] = query.value(int(c));
}

bool RecordModel::PassOver(const Runs& given, const std::function<bool(int, const Row&)>& eachRow,
                           const std::string* select) const {
  Runs runs;
  for (auto [first, last] : given) {
    first = std::max(first, 0);
    if (counted_ || keyed_) last = std::min(last, rows_ - 1);
    if (first <= last) runs.emplace_back(first, last);
  }
  if (runs.empty() || statement_.order.empty()) return true;
  error_ = QSqlError();
  // A pass over a million rows gives way to a shutdown signal: the engine's read is
  // cancelled, and the rows handed on are looked at between them.
  const gui::CancelOnShutdown cancel(records::EngineCanceller(db_));
  bool signalled = false;
  int handed = 0;
  const auto each = [&](int row, const Row& values) {
    if (++handed % 1024 == 0 && gui::ShutdownPending()) {
      signalled = true;
      return false;
    }
    return eachRow(row, values);
  };
  if (keyed_) {
    // The rows no page holds: past a page's worth, and past an eighth of the selection,
    // which the database sorts whole for any stretch of it, one read of the sorted
    // selection costs less than reading them by their keys.
    qint64 unheld = 0;
    for (const auto& [first, last] : runs) {
      unheld += last - first + 1;
      for (const auto& [start, page] : pages_)
        unheld -= std::max(0, std::min(last, start + int(page.rows.size()) - 1) -
                                  std::max(first, start) + 1);
    }
    if (unheld > kPageRows && unheld * 8 >= qint64(keys_.size())) {
      if (StreamSorted(runs, each, select)) return !signalled;
      if (error_.isValid()) NoteFailure();
      return false;
    }
  }
  const Row empty(std::size_t(columns_.count()));
  for (auto [first, last] : runs) {
    int row = first;
    while (row <= last) {
      if (const Row* held = Held(row)) {
        // each may run events, whose paint may let the page go: it gets the row's values.
        if (!each(row, Row(*held))) return !signalled;
        ++row;
        continue;
      }
      // The rows up to the next page held, read in one pass and let go as they are handed on.
      auto next = pages_.upper_bound(row);
      const int end = next == pages_.end() ? last : std::min(last, next->first - 1);
      if (keyed_) {
        // A page's worth of keys at a time from the row on, wherever in a page it lies.
        while (row <= end) {
          const int count = std::min(kPageRows, end - row + 1);
          std::vector<Row> rows = ReadByKeys(row, count, nullptr, select);
          if (error_.isValid()) {
            NoteFailure();
            return false;
          }
          rows.resize(std::size_t(count));
          for (int i = 0; i < count; ++i) {
            const Row& values = rows[std::size_t(i)];
            if (!each(row + i, values.empty() ? empty : values)) return !signalled;
          }
          row += count;
        }
        continue;
      }
      // From the key of the row before when it is held, else from the nearest row before
      // whose place a page read told, else from the run's place.
      std::vector<QVariant> bound;
      const Row* before = Held(row - 1);
      std::string after = before ? Beyond(*before, true, bound) : std::string();
      int skip = 0;
      if (after.empty()) {
        bound.clear();
        after = FromPlaced(row, bound, &skip);
        if (after.empty()) skip = row;
      }
      const int count = int(std::min<qint64>(qint64(end) - row + 1, INT_MAX));
      const int from = row;
      // One row of the columns takes each row's values in turn.
      Row values = empty;
      std::vector<int> places;
      bool going = true;
      if (!Stream(
              after, bound, false, skip, count,
              [&](const QSqlQuery& query) {
                TakeRow(query, select, places, values);
                going = each(row++, values);
                return going;
              },
              nullptr, select)) {
        NoteFailure();
        return false;
      }
      if (!going) return !signalled;
      // Known rows the read did not give are handed on empty.
      for (const int known = std::min(end, std::max(rows_ - 1, from - 1)); row <= known; ++row)
        if (!each(row, empty)) return !signalled;
      if (row <= end) return true;  // the selection ends here
    }
  }
  return true;
}

bool RecordModel::StreamSorted(const Runs& runs, const std::function<bool(int, const Row&)>& each,
                               const std::string* select) const {
  const Row empty(std::size_t(columns_.count()));
  const QString key = Bare(statement_.order.back().column);
  // The rows waiting to be handed on behind one to be read by its key: held or read (their
  // values, taken as they wait: each may run events, whose paint may let a page go), or to
  // be read (byKey names them, in their sequence).
  struct Waiting {
    int row;
    Row values;
  };
  std::vector<Waiting> waiting;
  std::vector<qint32> byKey;
  std::vector<std::size_t> byKeyAt;  // their places in waiting
  bool going = true;
  // Reads the rows waiting for their keys and hands on every row waiting (while each goes
  // on); false on failure.
  const auto handOn = [&] {
    if (!byKey.empty()) {
      std::vector<Row> read = ReadKeys(byKey, nullptr, select);
      if (error_.isValid()) return false;
      read.resize(byKey.size());
      for (std::size_t i = 0; i < byKey.size(); ++i)
        waiting[byKeyAt[i]].values = std::move(read[i]);
    }
    for (const Waiting& row : waiting)
      if (!(going = each(row.row, row.values.empty() ? empty : row.values))) break;
    waiting.clear();
    byKey.clear();
    byKeyAt.clear();
    return true;
  };
  // A row of the runs: handed on at once unless rows wait before it.
  const auto take = [&](int row, const Row* values, bool byItsKey) {
    const Row* held = Held(row);
    if (!held && !byItsKey && waiting.empty()) return going = each(row, *values);
    if (held && waiting.empty()) return going = each(row, Row(*held));
    if (!held && byItsKey) {
      byKey.push_back(keys_[std::size_t(row)]);
      byKeyAt.push_back(waiting.size());
    }
    waiting.push_back({row, held ? *held : byItsKey ? Row{} : *values});
    return int(waiting.size()) < kPageRows || handOn();
  };
  std::size_t run = 0;
  int row = runs.front().first;
  const int last = runs.back().second;
  Row values = empty;
  std::vector<int> places;
  int keyAt = -1;
  bool failed = false;
  bool signalled = false;
  if (!Stream(
          {}, {}, false, row, last - row + 1,
          [&](const QSqlQuery& query) {
            if (places.empty()) keyAt = query.record().indexOf(key);
            // A pass over rows the runs leave out hands nothing on: the signal is looked for
            // here too.
            if ((row - runs.front().first) % 1024 == 1023 && gui::ShutdownPending()) {
              signalled = true;
              return false;
            }
            while (row > runs[run].second) ++run;
            const int at = row++;
            if (at < runs[run].first) return true;
            TakeRow(query, select, places, values);
            const QVariant read = keyAt >= 0 ? query.value(keyAt) : QVariant();
            const bool same = !read.isNull() && read.toLongLong() == keys_[std::size_t(at)];
            if (!take(at, &values, !same)) failed = going;
            return going && !failed;
          },
          nullptr, select))
    return false;
  if (signalled || failed) return false;
  // The rows the read no longer gave (gone since the reload), each by its key.
  for (; going && row <= last; ++row) {
    while (row > runs[run].second) ++run;
    if (row >= runs[run].first && !take(row, nullptr, true) && going) return false;
  }
  return !going || handOn();
}

std::string RecordModel::FromPlaced(int row, std::vector<QVariant>& bound, int* skip) const {
  auto next = placed_.upper_bound(row);
  if (next == placed_.begin()) return {};
  --next;
  // That row itself where it is the one asked for (a key of no value is no bound to stand
  // on: then from the one before), else the rows after it.
  if (next->first == row && next->second.back().isNull()) {
    if (next == placed_.begin()) return {};
    --next;
  }
  const bool itself = next->first == row;
  *skip = itself ? 0 : row - next->first - 1;
  return BeyondKeys(next->second, true, bound, itself);
}

bool RecordModel::ForRecordsSeenByKey(
    const Runs& runs, const std::function<bool(const records::RecordSeen&)>& each) const {
  // In the order of the key alone, either way, the rows come in it (turned round where it
  // descends): they go through the table in its own order as they are.
  if (statement_.order.size() <= 1) return ForRecordsSeen(runs, each);
  // The rows' keys with their rows, sorted.
  std::vector<std::pair<qint32, int>> keyed;
  if (keyed_) {
    for (auto [first, last] : runs)
      for (int row = std::max(first, 0); row <= std::min(last, int(keys_.size()) - 1); ++row)
        keyed.emplace_back(keys_[std::size_t(row)], row);
  } else {
    // A key that is no 32-bit number (or a row gone since) leaves the rows' order.
    bool numbers = keyColumn_ >= 0;
    if (numbers && !ForRows(runs, {keyColumn_}, [&](int row, const Row& values) {
          const QVariant& value = values[std::size_t(keyColumn_)];
          bool ok = false;
          const qint64 key = value.toLongLong(&ok);
          if (!ok || value.isNull() || key < INT32_MIN || key > INT32_MAX) return numbers = false;
          keyed.emplace_back(qint32(key), row);
          return true;
        }))
      return false;
    if (!numbers) return ForRecordsSeen(runs, each);
  }
  std::sort(keyed.begin(), keyed.end());
  error_ = QSqlError();
  const gui::CancelOnShutdown cancel(records::EngineCanceller(db_));
  const std::string* select = statement_.seen.empty() ? nullptr : &statement_.seen;
  const Row empty(std::size_t(columns_.count()));
  std::size_t next = 0;  // the first record of keyed not handed on yet
  bool going = true;
  const auto hand = [&](const Row& values) {
    ++next;
    return going = each(records::RecordSeenOf(seenPlaces_, values));
  };
  const qint64 size = keyed_ ? qint64(keys_.size()) : qint64(rows_);
  if (keyed.size() > std::size_t(kPageRows) && qint64(keyed.size()) * 8 >= size) {
    // Many of the selection: one read of its rows from the first key to the last in the
    // key's order (which its index gives), those not marked passed over. A record the read
    // does not give (gone since) is handed on empty.
    const std::string& key = statement_.order.back().column;
    QSqlQuery query(db_);
    if (!Prepare(query, "SELECT " + (select ? *select : statement_.columns) + " FROM " +
                            statement_.table + statement_.where +
                            (statement_.where.empty() ? " WHERE " : " and ") + key + ">=? and " +
                            key + "<=? ORDER BY " + key)) {
      NoteFailure();
      return false;
    }
    query.addBindValue(keyed.front().first);
    query.addBindValue(keyed.back().first);
    ++reads_;
    if (!query.exec()) {
      error_ = query.lastError();
      NoteFailure();
      return false;
    }
    const int keyAt = query.record().indexOf(Bare(key));
    if (keyAt < 0) return ForRecordsSeen(runs, each);
    Row values = empty;
    std::vector<int> places;
    qint64 passed = 0;
    while (going && next < keyed.size() && query.next()) {
      if (++passed % 1024 == 0 && gui::ShutdownPending()) return false;
      const qint64 read = query.value(keyAt).toLongLong();
      while (going && next < keyed.size() && keyed[next].first < read) hand(empty);
      if (!going || next == keyed.size() || keyed[next].first != read) continue;
      TakeRow(query, select, places, values);
      hand(values);
    }
    if (query.lastError().isValid()) {
      error_ = query.lastError();
      NoteFailure();
      return false;
    }
    while (going && next < keyed.size()) hand(empty);
    return true;
  }
  // A few: a page's worth of records at a time, those no page holds read by their keys. The
  // records of the rows held are taken before any is handed on: the pages held then may go
  // before their turn comes.
  std::vector<qint32> byKey;
  std::vector<std::size_t> byKeyAt;
  std::vector<records::RecordSeen> seen;
  for (std::size_t from = 0; going && from < keyed.size(); from += kPageRows) {
    if (gui::ShutdownPending()) return false;
    const std::size_t to = std::min(keyed.size(), from + std::size_t(kPageRows));
    byKey.clear();
    byKeyAt.clear();
    seen.assign(to - from, records::RecordSeen());
    for (std::size_t i = from; i < to; ++i)
      if (const Row* held = Held(keyed[i].second)) {
        seen[i - from] = records::RecordSeenOf(seenPlaces_, *held);
      } else {
        byKey.push_back(keyed[i].first);
        byKeyAt.push_back(i);
      }
    if (!byKey.empty()) {
      std::vector<Row> read = ReadKeys(byKey, nullptr, select);
      if (error_.isValid()) {
        NoteFailure();
        return false;
      }
      read.resize(byKey.size());
      for (std::size_t at = 0; at < byKey.size(); ++at)
        seen[byKeyAt[at] - from] = records::RecordSeenOf(seenPlaces_, read[at]);
    }
    for (std::size_t i = from; going && i < to; ++i) going = each(seen[i - from]);
  }
  return true;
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

int RecordModel::HeldPlaceOf(qint64 number) const {
  if (keyColumn_ < 0) return -1;
  for (const auto& [start, page] : pages_)
    for (std::size_t i = 0; i < page.rows.size(); ++i)
      if (std::size_t(keyColumn_) < page.rows[i].size() &&
          page.rows[i][std::size_t(keyColumn_)].toLongLong() == number)
        return start + int(i);
  return -1;
}

int RecordModel::FindNumber(qint64 number) {
  if (keyColumn_ < 0 || (rows_ == 0 && counted_)) return -1;
  // A record on a page held is where the grid shows it.
  if (const int held = HeldPlaceOf(number); held >= 0) return held;
  if (keyed_) {
    // The keys the reload sorted give its place; the page is read when shown.
    const auto at = std::find(keys_.begin(), keys_.end(), qint32(number));
    if (at == keys_.end() || *at != number) return -1;
    return int(at - keys_.begin());
  }
  Row keys;
  int total = -1;
  error_ = QSqlError();
  const int row = PlaceOf(number, keys, &total);
  if (row < 0) {
    NoteFailure();
    return -1;
  }
  // The page from the record on, read from its key: a condition the order's index bounds,
  // where the record's last key is no NULL.
  std::vector<QVariant> bound;
  std::string from = BeyondKeys(keys, true, bound, true);
  if (keys.back().isNull()) {
    from += " or (" + statement_.order.back().column + "=?)";
    bound.push_back(number);
  }
  std::vector<Row> page = Select(from, bound, false, 0, kPageRows + 1);
  // The row read there must be the record (a model without a view of its own may meet a
  // table changed since the count).
  if (page.empty() || std::size_t(keyColumn_) >= page.front().size() ||
      page.front()[std::size_t(keyColumn_)].toLongLong() != number) {
    NoteFailure();
    return -1;
  }
  if (int(page.size()) > kPageRows)
    page.pop_back();
  else if (total < 0)
    total = row + int(page.size());  // the selection ends on this page
  // The rows up to the page are known from now; all of them where the selection was counted.
  const int known = row + int(page.size());
  SetKnownRows(total >= 0 ? std::max(total, known) : std::max(rows_, known));
  counted_ = counted_ || total >= 0;
  Keep(row, std::move(page));
  return row;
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
  return values ? records::RecordSeenOf(seenPlaces_, *values) : records::RecordSeen{};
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
  // The titles show no marks: they keep a selection of their own that nothing selects. On
  // the view's, Qt asks at every paint of the titles whether each column is marked in every
  // row, which walks all the rows of a kind whose rows are all marked.
  horizontalHeader()->setSelectionModel(new QItemSelectionModel(model_, horizontalHeader()));
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // A reload starts the view at the top: the scroll bar, clamped to the first page, would
  // otherwise stand at its end and ask for the next page before the reload locates its row.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    sizing_ = true;
    verticalScrollBar()->setValue(0);
  });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyColumns(); });
  // A width the operator drags stays the column's over every reload.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (sizing_ || size <= 0 || horizontalHeader()->isSectionHidden(column)) return;
            const QString name = model_->FieldNameOf(column).toUpper();
            for (const auto& field : columns_)
              if (QString::fromStdString(field.FieldName).toUpper() == name)
                dragged_[field.FieldName] = size;
          });
  // So does a place the operator drags a title to.
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
    if (sizing_) return;
    const std::vector<int> places = Places();
    for (auto& field : columns_) {
      const int column = model_->ColumnOf(QString::fromStdString(field.FieldName));
      if (column >= 0 && column < int(places.size())) field.Index = places[std::size_t(column)];
    }
  });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { emit MarksChanged(); });
  connect(
      model_, &RecordModel::ViewLost, this,
      [this] {
        // Rows shown blank while the server is away ask again a while later: the rows the
        // scroll bar was moved to are read once it answers.
        if (model_->Lost() && ReadAgain && !ReadViewAgain(false) && model_->Lost())
          viewport()->update();
      },
      Qt::QueuedConnection);
}

bool RecordGridView::ReadViewAgain(bool asked) {
  if (!ReadAgain || readingAgain_) return false;
  readingAgain_ = true;
  struct Done {
    bool& reading;
    ~Done() { reading = false; }
  } done{readingAgain_};
  return ReadAgain(asked);
}

void RecordGridView::SetupGridColumns(const TFieldList& fields) {
  columns_ = fields;
  dragged_.clear();
  model_->SetTitles(fields);
  ApplyColumns();
}

void RecordGridView::ApplyColumns() {
  sizing_ = true;
  struct Sized {
    bool& sizing;
    ~Sized() { sizing = false; }
  } sized{sizing_};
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
    // A column never starts narrower than its title; the operator may drag it so.
    const int titleWidth = boldMetrics.horizontalAdvance(QString::fromStdString(field.Title)) + 16;
    const auto drag = dragged_.find(field.FieldName);
    widths[std::size_t(column)] =
        drag != dragged_.end() ? drag->second : std::max(field.Width, titleWidth);
  }
  // Only what differs is changed: the grid's statement run again (a refresh while records
  // come in) finds the columns as they were and repaints nothing more for them.
  for (int c = 0; c < count; ++c) {
    const std::size_t i = std::size_t(c);
    if (header->isSectionHidden(c) != hidden[i]) header->setSectionHidden(c, hidden[i]);
    if (widths[i] >= 0 && (hidden[i] || header->sectionSize(c) != widths[i]))
      header->resizeSection(c, widths[i]);
  }
  // The whole order wanted first: the columns the fields name, those with a place in the
  // ascending order of their places (a tie in the order they stand in), each at its place
  // where the ones before leave it free; those without one (no place, or one beyond the
  // header) on the places left, in the order they stand in. The columns no field names (all
  // hidden) follow them, in the order they stand in.
  if (header->count() != count) return;
  struct Placed {
    int place, now, column;
  };
  std::vector<Placed> placed;
  std::vector<int> unplaced;
  std::vector<bool> named(hidden.size(), false);
  for (const auto& [column, place] : FieldColumns()) {
    named[std::size_t(column)] = true;
    if (place >= 0 && place < count)
      placed.push_back({place, header->visualIndex(column), column});
    else
      unplaced.push_back(column);
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return std::pair(a.place, a.now) < std::pair(b.place, b.now);
  });
  std::sort(unplaced.begin(), unplaced.end(),
            [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
  std::vector<int> wanted;
  wanted.reserve(hidden.size());
  std::size_t p = 0, u = 0;
  while (p < placed.size() || u < unplaced.size()) {
    const int at = int(wanted.size());
    if (p < placed.size() && (placed[p].place <= at || u == unplaced.size()))
      wanted.push_back(placed[p++].column);
    else
      wanted.push_back(unplaced[u++]);
  }
  for (int v = 0; v < count; ++v)
    if (!named[std::size_t(header->logicalIndex(v))]) wanted.push_back(header->logicalIndex(v));
  // Then each place from the left: the column wanted there stands at it or to its right, and
  // moving it left shifts only the columns not yet placed.
  for (int v = 0; v < int(wanted.size()); ++v) {
    const int from = header->visualIndex(wanted[std::size_t(v)]);
    if (from != v) header->moveSection(from, v);
  }
}

std::vector<std::pair<int, int>> RecordGridView::FieldColumns() const {
  std::vector<std::pair<int, int>> columns;
  const int count = model_->columnCount();
  std::vector<bool> seen(std::size_t(std::max(count, 0)), false);
  for (const auto& field : columns_) {
    const int column = model_->ColumnOf(QString::fromStdString(field.FieldName));
    if (column < 0 || column >= count || seen[std::size_t(column)]) continue;
    seen[std::size_t(column)] = true;
    columns.emplace_back(column, field.Index);
  }
  return columns;
}

std::vector<int> RecordGridView::Places() const {
  const QHeaderView* header = horizontalHeader();
  const int count = model_->columnCount();
  std::vector<int> places(std::size_t(std::max(count, 0)), -1);
  for (const auto& [column, place] : FieldColumns()) places[std::size_t(column)] = 0;
  int place = 0;
  for (int v = 0; v < std::min(count, header->count()); ++v) {
    const int column = header->logicalIndex(v);
    if (column >= 0 && column < count && places[std::size_t(column)] >= 0)
      places[std::size_t(column)] = place++;
  }
  return places;
}

std::vector<TGridColumn> RecordGridView::ColumnLayout() const {
  std::vector<TGridColumn> layout;
  const QHeaderView* header = horizontalHeader();
  const std::vector<int> places = Places();
  for (const auto& field : columns_) {
    int column = model_->ColumnOf(QString::fromStdString(field.FieldName));
    if (column < 0 || column >= int(places.size())) continue;
    TGridColumn c;
    c.FieldName = field.FieldName;
    c.Visible = !header->isSectionHidden(column);
    // A hidden section measures 0: a hidden column keeps the width it had.
    c.Width = c.Visible ? header->sectionSize(column) : field.Width;
    c.Position = places[std::size_t(column)];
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

bool RecordGridView::ForMarkedRecords(
    const std::function<bool(const records::RecordSeen&)>& each, bool byKey) const {
  // The marks are places in the view, which holds between two reloads (a reload clears
  // them): each names the record the operator saw there.
  return byKey ? model_->ForRecordsSeenByKey(MarkedRuns(), each)
               : model_->ForRecordsSeen(MarkedRuns(), each);
}

std::vector<records::RecordSeen> RecordGridView::MarkedRecords() const {
  std::vector<records::RecordSeen> records;
  ForMarkedRecords([&](const records::RecordSeen& seen) {
    records.push_back(seen);
    return true;
  });
  return records;
}

void RecordGridView::Unmark(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  selectionModel()->select(model_->index(row, 0),
                           QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void RecordGridView::CountAllRows() {
  model_->CountAll();
  if (model_->Lost() && ReadViewAgain(true)) model_->CountAll();
}

void RecordGridView::MarkAll() {
  // One range over every row of the selection: it is counted, no row is read for it.
  CountAllRows();
  if (!model_->Counted() || model_->rowCount() == 0) return;
  QItemSelection all(model_->index(0, 0),
                     model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
  selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void RecordGridView::selectAll() { MarkAll(); }

int RecordGridView::CurrentRow() const {
  QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : (model_->rowCount() > 0 ? 0 : -1);
}

QModelIndex RecordGridView::ShownIndex(int row, int column) const {
  const QHeaderView* header = horizontalHeader();
  if (column >= 0 && column < header->count() && !header->isSectionHidden(column))
    return model_->index(row, column);
  column = 0;
  for (int v = 0; v < header->count(); ++v) {
    int logical = header->logicalIndex(v);
    if (!header->isSectionHidden(logical)) {
      column = logical;
      break;
    }
  }
  return model_->index(row, column);
}

void RecordGridView::GoToRow(int row) { GoToRow(row, -1); }

void RecordGridView::StandAt(int row, int top, int column) {
  if (top < 0 || top >= model_->rowCount()) return;
  if (row >= 0 && row < model_->rowCount())
    selectionModel()->setCurrentIndex(ShownIndex(row, column), QItemSelectionModel::NoUpdate);
  scrollTo(ShownIndex(top, column), QAbstractItemView::PositionAtTop);
}

void RecordGridView::GoToRow(int row, int fromTop, int column) {
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex current = ShownIndex(row, column);
  selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  scrollTo(current);
  if (fromTop < 0 || fromTop > row) return;
  scrollTo(model_->index(row - fromTop, current.column()), QAbstractItemView::PositionAtTop);
  scrollTo(current);  // a view grown shorter since still shows the row
}

void RecordGridView::ScrollAcross(int value) {
  // The scroll bar's range as the reload's columns give it.
  updateGeometries();
  horizontalScrollBar()->setValue(value);
}

int RecordGridView::CurrentFromTop() const {
  const QModelIndex current = currentIndex();
  const int top = rowAt(0);
  if (!current.isValid() || top < 0 || current.row() < top) return -1;
  const QRect shown = visualRect(current);
  if (!viewport()->rect().contains(shown.topLeft())) return -1;
  return current.row() - top;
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

void RecordGridView::keyboardSearch(const QString&) {}

QModelIndex RecordGridView::moveCursor(CursorAction cursorAction,
                                       Qt::KeyboardModifiers modifiers) {
  // Ctrl+End goes to the last row of the selection, which the grid may not know yet.
  if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier)) CountAllRows();
  return QTableView::moveCursor(cursorAction, modifiers);
}

}  // namespace forms
