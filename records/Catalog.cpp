#include "records/Catalog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <algorithm>

#include "platform/TextCodec.h"
#include "records/Database.h"

namespace records {

std::string UpperName(const std::string& name) {
  return QString::fromStdString(name).toUpper().toStdString();
}

bool SameColumnName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string TrimRight(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

std::string QuoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$') return false;
  return true;
}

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

std::vector<std::string> ListUserTables(DatabaseConnection& db, const ConfigTrace& trace) {
  std::vector<std::string> names;
  const QString sql = "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_NAME";
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  bool read = query.exec(sql);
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
  while (query.next()) {
    const std::string name = TrimRight(query.value(0).toString().toStdString());
    // Defence in depth: these prefixes never name a user table.
    if (name.rfind("RDB$", 0) == 0 || name.rfind("MON$", 0) == 0 || name.rfind("SEC$", 0) == 0)
      continue;
    names.push_back(name);
  }
  return names;
}

namespace {

std::vector<std::string> ColumnsOf(DatabaseConnection& db, const std::string& catalogTable,
                                   const ConfigTrace& trace) {
  std::vector<std::string> columns;
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                "WHERE RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION");
  query.addBindValue(QString::fromStdString(catalogTable));
  if (!query.exec()) {
    WriteTrace(trace, "Cannot read the columns of " + catalogTable + ": " +
                          ErrorText(query.lastError()));
    return columns;
  }
  while (query.next()) columns.push_back(TrimRight(query.value(0).toString().toStdString()));
  return columns;
}

}  // namespace

std::vector<std::string> ListTableColumns(DatabaseConnection& db, const std::string& table,
                                          const ConfigTrace& trace) {
  const auto name = FindCatalogName(ListUserTables(db, trace), table);
  if (!name) return {};
  return ColumnsOf(db, *name, trace);
}

std::vector<CatalogColumn> ListColumnTypes(DatabaseConnection& db, const std::string& table) {
  std::vector<CatalogColumn> columns;
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare(
      "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH "
      "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION");
  query.addBindValue(QString::fromStdString(table));
  if (!query.exec()) return columns;
  while (query.next()) {
    CatalogColumn column;
    column.Name = TrimRight(query.value(0).toString().toStdString());
    const int type = query.value(1).toInt();
    switch (type) {
      case 8: column.Type = "INTEGER"; break;
      case 16: column.Type = "BIGINT"; break;
      case 12: column.Type = "DATE"; break;
      case 35: column.Type = "TIMESTAMP"; break;
      case 261: column.Type = "BLOB"; break;
      case 14: column.Type = "CHAR(" + std::to_string(query.value(2).toInt()) + ")"; break;
      case 37: column.Type = "VARCHAR(" + std::to_string(query.value(2).toInt()) + ")"; break;
      default: column.Type = "TYPE" + std::to_string(type); break;
    }
    columns.push_back(column);
  }
  return columns;
}

bool GeneratorExists(DatabaseConnection& db, const std::string& name) {
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?");
  query.addBindValue(QString::fromStdString(name));
  return query.exec() && query.next();
}

bool TriggerExists(DatabaseConnection& db, const std::string& name, const std::string& table) {
  QSqlQuery query(db.Db());
  query.setForwardOnly(true);
  query.prepare(
      "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ? AND RDB$RELATION_NAME = ?");
  query.addBindValue(QString::fromStdString(name));
  query.addBindValue(QString::fromStdString(table));
  return query.exec() && query.next();
}

FirebirdCatalog::FirebirdCatalog(DatabaseConnection& db, ConfigTrace trace)
    : db_(db), trace_(std::move(trace)) {}

std::vector<std::string> FirebirdCatalog::ListUserTables() {
  return records::ListUserTables(db_, trace_);
}

std::vector<std::string> FirebirdCatalog::ListTableColumns(const std::string& table) {
  return records::ListTableColumns(db_, table, trace_);
}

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
  Columns& entry = columns_[table];
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!entry.loaded || attempt > 0) {
      // The names with the longest text of each, in one look at the catalog.
      entry.names.clear();
      entry.limits.clear();
      QSqlQuery query(db_.Db());
      query.setForwardOnly(true);
      query.prepare(
          "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH "
          "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
          "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION");
      query.addBindValue(QString::fromStdString(table));
      if (query.exec()) {
        while (query.next()) {
          entry.names.push_back(TrimRight(query.value(0).toString().toStdString()));
          TextLimit limit;
          switch (query.value(1).toInt()) {
            case 14:  // CHAR
            case 37:  // VARCHAR
              if (!query.value(2).isNull())
                limit = {TextLimit::kCharacters, query.value(2).toULongLong()};
              break;
            case 12:  // DATE
            case 13:  // TIME
            case 35:  // TIMESTAMP
              limit = {TextLimit::kBytes, kLongestDateText};
              break;
            default:
              break;
          }
          entry.limits.push_back(limit);
        }
      }
      entry.loaded = true;
    }
    if (auto found = FindCatalogName(entry.names, column)) return found;
  }
  return std::nullopt;
}

bool CatalogCache::TextFits(const std::string& table, const std::string& column,
                            std::string_view text) {
  const auto entry = columns_.find(table);
  if (entry == columns_.end()) return true;
  const auto& names = entry->second.names;
  const auto at = std::find(names.begin(), names.end(), column);
  if (at == names.end()) return true;
  const TextLimit& limit = entry->second.limits[static_cast<std::size_t>(at - names.begin())];
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  switch (limit.unit) {
    case TextLimit::kCharacters:
      return platform::Utf8Length(text) <= limit.length;
    case TextLimit::kBytes:
      return text.size() <= limit.length;
    case TextLimit::kNone:
      break;
  }
  return true;
}

void CatalogCache::Forget() {
  tablesLoaded_ = false;
  tables_.clear();
  columns_.clear();
}

}  // namespace records
