/*
 * Wraps a second record database: its own connection with a catalog built over it, opened with the
 * user and password from the loaded database settings. Statement keeps only those of the given
 * fields that the catalog lists for the table, and ReadRow fetches one stored row by its number
 * through a prepared statement.
 */
#include "forms/SourceDatabase.h"

#include <QSqlQuery>

#include "records/Catalog.h"
#include "records/Database.h"

namespace forms {

// catalog_ holds *connection_; declaring connection_ first builds it before the catalog and
// destroys it after.
SourceDatabase::SourceDatabase()
    : connection_(std::make_unique<records::DatabaseConnection>()),
      catalog_(std::make_unique<records::FirebirdCatalog>(*connection_)) {}

SourceDatabase::~SourceDatabase() = default;

bool SourceDatabase::Open(const std::string& path, std::string* error) {
  const records::DatabaseSettings settings = records::LoadDatabaseSettings();
  return connection_->Open(path, settings.User, settings.Password, error);
}

void SourceDatabase::Close() { connection_->Close(); }

bool SourceDatabase::IsOpen() const { return connection_->IsOpen(); }

std::optional<GridStatement> SourceDatabase::Statement(const std::string& table,
                                                       const TFieldList& fields) {
  if (!IsOpen() || !records::FindCatalogName(catalog_->ListUserTables(), table)) return std::nullopt;
  const std::vector<std::string> columns = catalog_->ListTableColumns(table);
  TFieldList shown;
  for (const TBaseFieldData& field : fields) {
    if (!records::FindCatalogName(columns, field.FieldName)) continue;
    shown.push_back(field);
    // The copy's ViborType is reset, so no field carries its selection into the statement.
    shown.back().ViborType = 0;
  }
  TSearchParams noSearch;
  return ComposeGridStatement(*catalog_, table, shown, noSearch, {});
}

QSqlRecord SourceDatabase::ReadRow(const std::string& table, qint64 number) {
  if (!IsOpen()) return {};
  QSqlQuery query(connection_->Db());
  query.setForwardOnly(true);
  if (!query.prepare(QString::fromStdString(StoredRowStatement(*catalog_, table, false)))) return {};
  query.addBindValue(number);
  // A failed run and a missing row both give an empty record.
  if (!query.exec() || !query.next()) return {};
  return query.record();
}

}  // namespace forms
