/*
 * Reads the user tables and their columns from the Firebird system catalog over a
 * DatabaseConnection, matches a name as typed to the catalog's spelling, and judges whether a text
 * value suits a column's declared type. The free functions send the catalog queries;
 * FirebirdCatalog forwards to them with its own connection and trace. CatalogCache remembers the
 * table list and, per table, the column descriptions, and reads them again once when a name is not
 * found. Takes judges only columns that Column has already loaded, and Forget drops everything
 * remembered, so the next lookup queries the database again.
 */
#include "records/Catalog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstdint>

#include "platform/TextCodec.h"
#include "records/Database.h"

namespace records {

// Uses Qt's Unicode upper-casing, so non-ASCII letters such as Cyrillic ones fold too, unlike in
// SameColumnName.
std::string UpperName(const std::string& name) {
  return QString::fromStdString(name).toUpper().toStdString();
}

// Only ASCII a–z are folded; other bytes, including those of multi-byte UTF-8 letters, must match
// exactly. "Name" and "NAME" are equal, and names of different lengths are unequal at once.
bool SameColumnName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Only trailing spaces go; leading blanks and tabs stay. A text of spaces alone becomes empty.
std::string TrimRight(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// Each embedded quote is doubled, so a"b becomes "a""b".
std::string QuoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Up to 31 characters, an ASCII letter first, then letters, digits, '_' or '$'. "T1$" passes; "1T"
// and "" fail.
bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$') return false;
  return true;
}

// An exact match after trimming wins; otherwise the match is case-insensitive, and the last of
// several wins. With {"Abc","ABC"} and "abc ", nothing matches exactly, both upper-case to "ABC",
// and "ABC" is returned.
std::optional<std::string> FindCatalogName(const std::vector<std::string>& names,
                                           const std::string& name) {
  const std::string wanted = TrimRight(name);
  for (const auto& n : names)
    if (n == wanted) return n;
  const std::string upper = UpperName(wanted);
  std::optional<std::string> found;
  for (const auto& n : names)
    if (UpperName(n) == upper) found = n;
  return found;
}

namespace {

// rfind(prefix, 0) == 0 tests for a prefix.
bool SystemName(const std::string& name) {
  return name.rfind("RDB$", 0) == 0 || name.rfind("MON$", 0) == 0 || name.rfind("SEC$", 0) == 0;
}

}  // namespace

// Non-system relations in name order. Any failure is traced and gives an empty list, just as a
// database without tables does.
std::vector<std::string> ListUserTables(DatabaseConnection& db, const ConfigTrace& trace) {
  std::vector<std::string> names;
  const QString sql = "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_NAME";
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  bool read = query.exec(sql);
  // A lost connection gets one recovery and one retry; if the retry fails, the generic trace below
  // follows.
  if (!read && db.ConnectionLost()) {
    // The server went away and may be back: the catalog is read over a new connection.
    std::string lost;
    if (db.Recover(&lost)) {
      query = QSqlQuery(db.Db());
      query.setForwardOnly(true);
      read = query.exec(sql);
    } else {
      WriteTrace(trace, lost);
      return names;
    }
  }
  if (!read) {
    WriteTrace(trace, "Cannot send query to DataBase. Please restart application");
    return names;
  }
  // The names are trimmed in SQL and again here.
  while (query.next()) {
    const std::string name = TrimRight(query.value(0).toString().toStdString());
    // Defence in depth: these prefixes never name a user table.
    if (SystemName(name)) continue;
    names.push_back(name);
  }
  return names;
}

namespace {

// The columns of a user table named as the catalog spells it, in one statement; empty where
// there is no such table or the catalog cannot be read.
std::vector<std::string> ColumnsOfUserTable(DatabaseConnection& db, const std::string& name) {
  std::vector<std::string> columns;
  // An empty or system name returns empty without a query.
  if (name.empty() || SystemName(name)) return columns;
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  if (!query.prepare("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                     "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                     "WHERE RF.RDB$RELATION_NAME = ? AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
                     "ORDER BY RF.RDB$FIELD_POSITION"))
    return columns;
  query.addBindValue(QString::fromStdString(name));
  if (!query.exec()) return columns;
  while (query.next()) columns.push_back(TrimRight(query.value(0).toString().toStdString()));
  // An error in the middle of reading drops the partial list, so the caller sees the same empty
  // result as for a missing table.
  if (query.lastError().isValid()) columns.clear();
  return columns;
}

}  // namespace

// The name as typed (trailing spaces trimmed) is tried first. An empty result, for example
// "clients" where the catalog holds "CLIENTS", falls back to resolving the spelling through the
// table list and reading the columns by that spelling.
std::vector<std::string> ListTableColumns(DatabaseConnection& db, const std::string& table,
                                          const ConfigTrace& trace) {
  // The name as the catalog spells it needs no list of the tables first.
  if (std::vector<std::string> columns = ColumnsOfUserTable(db, TrimRight(table));
      !columns.empty())
    return columns;
  const auto name = FindCatalogName(ListUserTables(db, trace), table);
  if (!name) return {};
  std::vector<std::string> columns;
  for (CatalogColumn& column : ListColumnTypes(db, *name, trace))
    columns.push_back(std::move(column.Name));
  return columns;
}

// Maps each column's RDB$FIELD_TYPE code to a type text and a Sort; the table name must be spelled
// as the catalog spells it, since it is compared exactly.
std::vector<CatalogColumn> ListColumnTypes(DatabaseConnection& db, const std::string& table,
                                           const ConfigTrace& trace) {
  std::vector<CatalogColumn> columns;
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare(
      "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, "
      "F.RDB$FIELD_SCALE "
      "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION");
  query.addBindValue(QString::fromStdString(table));
  if (!query.exec()) {
    WriteTrace(trace, "Cannot read the columns of " + table + ": " + ErrorText(query.lastError()));
    return columns;
  }
  while (query.next()) {
    CatalogColumn column;
    column.Name = TrimRight(query.value(0).toString().toStdString());
    const int type = query.value(1).toInt();
    // A nonzero scale means a scaled number stored as an integer: it keeps its type text, but gets
    // no whole range and no kWhole Sort.
    const bool whole = query.value(3).toInt() == 0;
    // A null length gives 0, which Takes treats as no limit.
    const std::size_t characters =
        query.value(2).isNull() ? 0 : static_cast<std::size_t>(query.value(2).toULongLong());
    auto wholeRange = [&](long long lowest, long long highest) {
      if (!whole) return;
      column.Sort = CatalogColumn::kWhole;
      column.Lowest = lowest;
      column.Highest = highest;
    };
    switch (type) {
      // No type text is set here, so this column gets "TYPE7" below.
      case 7:  // SMALLINT
        wholeRange(INT16_MIN, INT16_MAX);
        break;
      case 8:
        column.Type = "INTEGER";
        wholeRange(INT32_MIN, INT32_MAX);
        break;
      case 16:
        column.Type = "BIGINT";
        wholeRange(INT64_MIN, INT64_MAX);
        break;
      case 12:
        column.Type = "DATE";
        column.Sort = CatalogColumn::kDateTime;
        break;
      // This likewise gets "TYPE13".
      case 13:  // TIME
        column.Sort = CatalogColumn::kTime;
        break;
      case 35:
        column.Type = "TIMESTAMP";
        column.Sort = CatalogColumn::kDateTime;
        break;
      case 261:
        column.Type = "BLOB";
        column.Sort = CatalogColumn::kBlob;
        break;
      case 14:
      case 37:
        // For example, code 37 with length 40 gives "VARCHAR(40)".
        column.Type = (type == 14 ? "CHAR(" : "VARCHAR(") + std::to_string(characters) + ")";
        column.Sort = CatalogColumn::kText;
        column.Characters = characters;
        break;
      default:
        break;
    }
    // Codes that no case above names keep whatever Sort a CatalogColumn starts with.
    if (column.Type.empty()) column.Type = "TYPE" + std::to_string(type);
    columns.push_back(column);
  }
  return columns;
}

// Matches the name exactly, with no trimming or case folding; a failed query also gives false.
bool GeneratorExists(DatabaseConnection& db, const std::string& name) {
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?");
  query.addBindValue(QString::fromStdString(name));
  return query.exec() && query.next();
}

// COALESCE lets an empty table name match triggers that belong to no relation.
bool TriggerExists(DatabaseConnection& db, const std::string& name, const std::string& table) {
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare(
      "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ? AND "
      "COALESCE(RDB$RELATION_NAME, '') = ?");
  query.addBindValue(QString::fromStdString(name));
  query.addBindValue(QString::fromStdString(table));
  return query.exec() && query.next();
}

// Keeps a reference to the connection, which must outlive this object.
FirebirdCatalog::FirebirdCatalog(DatabaseConnection& db, ConfigTrace trace)
    : db_(db), trace_(std::move(trace)) {}

std::vector<std::string> FirebirdCatalog::ListUserTables() {
  return records::ListUserTables(db_, trace_);
}

std::vector<std::string> FirebirdCatalog::ListTableColumns(const std::string& table) {
  return records::ListTableColumns(db_, table, trace_);
}

// On the first attempt a loaded list is reused; the second attempt always reads again. A name that
// stays missing therefore costs a fresh query on each call.
std::optional<std::string> CatalogCache::Table(const std::string& name) {
  // A name the remembered catalog lacks is looked up once more in the database: the
  // table may have been created since.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!tablesLoaded_ || attempt > 0) {
      tables_ = ListUserTables(db_);
      tablesLoaded_ = true;
    }
    if (auto found = FindCatalogName(tables_, name)) return found;
  }
  return std::nullopt;
}

std::optional<std::string> CatalogCache::Column(const std::string& table,
                                                const std::string& column) {
  // operator[] creates an entry keyed by the table exactly as given; ListColumnTypes needs the
  // catalog spelling.
  Columns& entry = columns_[table];
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!entry.loaded || attempt > 0) {
      entry.columns = ListColumnTypes(db_, table, trace_);
      entry.names.clear();
      // names mirrors columns index for index, which Takes relies on.
      for (const CatalogColumn& c : entry.columns) entry.names.push_back(c.Name);
      entry.loaded = true;
    }
    if (auto found = FindCatalogName(entry.names, column)) return found;
  }
  return std::nullopt;
}

namespace {

// The digits of text from at on, at least one and at most most of them, as a number.
bool ReadDigits(std::string_view text, std::size_t& at, std::size_t most, long long& number) {
  const std::size_t from = at;
  number = 0;
  while (at < text.size() && at - from < most && text[at] >= '0' && text[at] <= '9')
    number = number * 10 + (text[at++] - '0');
  return at > from && (at == text.size() || text[at] < '0' || text[at] > '9');
}

// A day every reading of the database takes: "D.M.YYYY", "D.M.YY" or "YYYY-M-D", blanks
// around it; a two-digit year (which the database puts in the century nearest to today)
// not on 29 February.
bool IsPlainDay(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  long long first = 0, second = 0, third = 0;
  std::size_t at = 0;
  if (!ReadDigits(text, at, 4, first) || at >= text.size()) return false;
  // A four-digit first group means year-month-day; anything shorter means day.month.year.
  const bool yearFirst = at == 4;
  const char separator = yearFirst ? '-' : '.';
  if (text[at++] != separator || !ReadDigits(text, at, 2, second) || at >= text.size() ||
      text[at++] != separator)
    return false;
  const std::size_t thirdFrom = at;
  if (!ReadDigits(text, at, yearFirst ? 2 : 4, third) || at != text.size()) return false;
  const std::size_t yearDigits = yearFirst ? 4 : at - thirdFrom;
  const long long year = yearFirst ? first : third;
  const long long month = second;
  const long long day = yearFirst ? third : first;
  if (yearDigits != 4 && yearDigits != 2) return false;
  if (yearDigits == 4 && year < 1) return false;
  if (month < 1 || month > 12 || day < 1) return false;
  // February is allowed 29 days here; the leap-year test follows.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  // "2024-02-29" passes, while "29.2.24" fails because its century is unknown.
  if (month == 2 && day == 29) {
    if (yearDigits == 2) return false;
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  }
  return true;
}

// A whole number, a minus before it or none, from lowest to highest.
bool IsWholeIn(std::string_view text, long long lowest, long long highest) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return false;
  long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (negative) number = -number;
  return number >= lowest && number <= highest;
}

}  // namespace

// A table or column not yet loaded through Column counts as kFits. The column is matched exactly,
// so it must be in catalog spelling.
CatalogCache::Fit CatalogCache::Takes(const std::string& table, const std::string& column,
                                      std::string_view text) {
  const auto entry = columns_.find(table);
  if (entry == columns_.end()) return Fit::kFits;
  const auto& names = entry->second.names;
  const auto at = std::find(names.begin(), names.end(), column);
  if (at == names.end()) return Fit::kFits;
  const CatalogColumn& described =
      entry->second.columns[static_cast<std::size_t>(at - names.begin())];
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  switch (described.Sort) {
    case CatalogColumn::kText:
      // A length of 0 means no limit; otherwise platform::Utf8Length of the text is compared with
      // Characters.
      return described.Characters == 0 || platform::Utf8Length(text) <= described.Characters
                 ? Fit::kFits
                 : Fit::kTooLong;
    case CatalogColumn::kDateTime:
    case CatalogColumn::kTime:
      // A TIME never fits outright: a short text gives kAsk.
      if (text.size() > kLongestDateText) return Fit::kTooLong;
      return described.Sort == CatalogColumn::kDateTime && IsPlainDay(text) ? Fit::kFits
                                                                              : Fit::kAsk;
    case CatalogColumn::kWhole:
      return IsWholeIn(text, described.Lowest, described.Highest) ? Fit::kFits : Fit::kAsk;
    // A blob takes any text.
    case CatalogColumn::kBlob:
      return Fit::kFits;
    case CatalogColumn::kOther:
      break;
  }
  return Fit::kAsk;
}

// Until Column loads again, Takes answers kFits for everything.
void CatalogCache::Forget() {
  tablesLoaded_ = false;
  tables_.clear();
  columns_.clear();
}

}  // namespace records
