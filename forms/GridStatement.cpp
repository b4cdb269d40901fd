#include "forms/GridStatement.h"

#include <stdexcept>

#include "records/Catalog.h"
#include "records/RecordSql.h"
#include "records/SqlFilter.h"

namespace forms {
namespace {

struct TableNames {
  std::string table;                 // quoted
  std::vector<std::string> columns;  // catalog spelling
};

TableNames Resolve(TableCatalog& catalog, const std::string& tableName) {
  auto table = records::FindCatalogName(catalog.ListUserTables(), tableName);
  if (!table) throw std::runtime_error("The database has no table " + tableName);
  return {records::QuoteIdentifier(*table), catalog.ListTableColumns(*table)};
}

std::string QuotedColumn(const TableNames& names, const std::string& column) {
  auto name = records::FindCatalogName(names.columns, column);
  if (!name) throw std::runtime_error("The table has no column " + column);
  return records::QuoteIdentifier(*name);
}

bool IsBlobField(const TBaseFieldData& field) {
  const std::string upper = records::UpperName(field.FieldName);
  return field.FieldKind == fkBlob || upper == "DATA" || upper == "EDIT";
}

}  // namespace

GridStatement ComposeGridStatement(TableCatalog& catalog, const std::string& tableName,
                                   const TFieldList& fields, TSearchParams& search,
                                   const TSortList& sortList, bool namesRecords) {
  TableNames names = Resolve(catalog, tableName);
  std::string list;
  bool hasNumber = false;
  std::vector<std::string> fieldNames;
  for (const auto& field : fields) {
    fieldNames.push_back(field.FieldName);
    const std::string column = QuotedColumn(names, field.FieldName);
    if (!list.empty()) list += ", ";
    list += IsBlobField(field) ? "'(BLOB)' AS " + column : column;
    if (records::UpperName(field.FieldName) == "NUMBER") hasNumber = true;
  }
  if (!hasNumber) list += (list.empty() ? "" : ", ") + QuotedColumn(names, "NUMBER");
  if (namesRecords) list += ", " + records::SeenColumnsList(names.columns, fieldNames);

  GridStatement statement;
  statement.sql = "SELECT " + list + " FROM " + names.table;
  records::TSqlFilter filter(statement.description, statement.sql, statement.values,
                             names.columns);
  int selected = 0;
  for (const auto& field : fields)
    if (field.ViborType != 0) ++selected;
  filter.BuildWhere(&fields, selected);
  filter.AddSearchClause(search, &fields, selected);
  filter.AddOrderBy(&sortList);
  if (filter.Refused())
    throw std::runtime_error("The table has no column " + filter.RefusedName());
  return statement;
}

std::string StoredRowStatement(TableCatalog& catalog, const std::string& tableName,
                               bool namesRecord) {
  TableNames names = Resolve(catalog, tableName);
  std::string columns = QuotedColumn(names, "NUMBER");
  if (records::FindCatalogName(names.columns, "TYPEDEVICE"))
    columns += ", " + QuotedColumn(names, "TYPEDEVICE");
  columns += ", " + QuotedColumn(names, "DATA") + ", " + QuotedColumn(names, "EDIT");
  if (namesRecord) columns += ", " + records::SeenColumnsList(names.columns, {});
  return "SELECT " + columns + " FROM " + names.table + " WHERE " +
         QuotedColumn(names, "NUMBER") + "=?";
}

}  // namespace forms
