/*
 * Composes the grid's SELECT statements over a kind's table. Every table and column name is
 * matched against the database catalog and quoted as the catalog spells it, and a missing one
 * throws before any SQL is returned. ComposeGridStatement builds the select list and passes the
 * bare "SELECT list FROM table" to FinishGridStatement. FinishGridStatement lets the SQL filter
 * append the selection, the search and the order, then splits the text into parts and rebuilds it
 * with an order closed by the key column.
 */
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

// The quoted table name is the catalog's spelling. The column list is returned unquoted, as
// QuotedColumn and the filter match names against it.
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

// A field counts as a blob by its kind or by the name DATA or EDIT in any letter case, so those
// columns show as text instead of bytes.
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
    // The comparison is in upper case, so a field named "number" also counts and NUMBER is not
    // added a second time.
    if (records::UpperName(field.FieldName) == "NUMBER") hasNumber = true;
  }
  if (!hasNumber) list += (list.empty() ? "" : ", ") + QuotedColumn(names, "NUMBER");
  if (namesRecords) list += ", " + records::SeenColumnsList(names.columns, fieldNames);

  GridStatement statement;
  statement.sql = "SELECT " + list + " FROM " + names.table;
  // Only fields whose ViborType is not 0 carry a selection; the filter is told how many there are.
  int selected = 0;
  for (const auto& field : fields)
    if (field.ViborType != 0) ++selected;
  std::string refused;
  if (!FinishGridStatement(statement, names.columns, &fields, selected, search, &sortList,
                           "NUMBER", &refused))
    throw std::runtime_error("The table has no column " + refused);
  if (namesRecords)
    statement.seen =
        QuotedColumn(names, "NUMBER") + ", " + records::SeenColumnsList(names.columns, {});
  return statement;
}

bool FinishGridStatement(GridStatement& statement, const std::vector<std::string>& columns,
                         const TFieldList* fields, int selected, TSearchParams& search,
                         const TSortList* sortList, const std::string& key,
                         std::string* refused) {
  // This assumes sql is exactly "SELECT list FROM table": 7 is the length of "SELECT " and 6 of "
  // FROM ". For "SELECT a, b FROM T", columns is "a, b" and table is "T".
  const std::size_t from = statement.sql.find(" FROM ");
  statement.columns = statement.sql.substr(7, from - 7);
  statement.table = statement.sql.substr(from + 6);
  statement.values.clear();
  statement.order.clear();
  records::TSqlFilter filter(statement.description, statement.sql, statement.values, columns);
  filter.BuildWhere(fields, selected);
  filter.AddSearchClause(search, fields, selected);
  // The filter appends to statement.sql. The length before ORDER BY marks where the selection
  // ends, so where is the text between the table and this point.
  const std::size_t whereEnd = statement.sql.size();
  std::vector<std::pair<std::string, bool>> keys;
  filter.AddOrderBy(sortList, &keys);
  const auto keyColumn = records::FindCatalogName(columns, key);
  // A name the filter refused, or a key the catalog lacks, fails the whole statement, and *refused
  // names it.
  if (filter.Refused() || !keyColumn) {
    if (refused) *refused = filter.Refused() ? filter.RefusedName() : key;
    return false;
  }
  statement.where = statement.sql.substr(from + 6 + statement.table.size(),
                                         whereEnd - from - 6 - statement.table.size());
  // The key closes the order; keys after it would change nothing.
  const std::string quotedKey = records::QuoteIdentifier(*keyColumn);
  bool closed = false;
  // Keys DATE descending, NUMBER, NAME give DATE DESC, NUMBER, dropping NAME. NAME alone gives
  // NAME, NUMBER.
  for (const auto& [column, descending] : keys) {
    statement.order.push_back({column, descending});
    if (column == quotedKey) {
      closed = true;
      break;
    }
  }
  if (!closed) statement.order.push_back({quotedKey, false});
  statement.sql = "SELECT " + statement.columns + " FROM " + statement.table + statement.where +
                  " ORDER BY ";
  for (std::size_t i = 0; i < statement.order.size(); ++i)
    statement.sql += (i ? ", " : "") + statement.order[i].column +
                     (statement.order[i].descending ? " DESC" : "");
  return true;
}

std::string StoredRowStatement(TableCatalog& catalog, const std::string& tableName,
                               bool namesRecord) {
  TableNames names = Resolve(catalog, tableName);
  // NUMBER, DATA and EDIT must exist or this throws; TYPEDEVICE is added only when the table has
  // it.
  std::string columns = QuotedColumn(names, "NUMBER");
  if (records::FindCatalogName(names.columns, "TYPEDEVICE"))
    columns += ", " + QuotedColumn(names, "TYPEDEVICE");
  columns += ", " + QuotedColumn(names, "DATA") + ", " + QuotedColumn(names, "EDIT");
  if (namesRecord) columns += ", " + records::SeenColumnsList(names.columns, {});
  return "SELECT " + columns + " FROM " + names.table + " WHERE " +
         QuotedColumn(names, "NUMBER") + "=?";
}

std::string RecordDataStatement(TableCatalog& catalog, const std::string& tableName) {
  TableNames names = Resolve(catalog, tableName);
  return "SELECT " + QuotedColumn(names, "NUMBER") + ", " + QuotedColumn(names, "DATA") + ", " +
         records::SeenColumnsList(names.columns, {}) + " FROM " + names.table + " WHERE " +
         QuotedColumn(names, "NUMBER") + "=?";
}

}  // namespace forms
