#pragma once
// The statement of the record grid: the selection, the pending search and the sort
// order of one record kind, with every value a bound parameter.
#include <string>
#include <vector>

#include "config/TableCatalog.h"
#include "config/TablesConfig.h"

namespace forms {

// A key of the grid's order: a column (quoted, as the catalog spells it) and its direction.
struct GridOrderKey {
  std::string column;
  bool descending = false;
};

struct GridStatement {
  std::string sql;                  // parameter markers where values stand
  std::vector<std::string> values;  // bound in order
  std::string description;          // the selection text of the status bar
  // The parts of sql, from which the paged grid model composes its own statements: the
  // select list, the table (quoted), the selection (" WHERE " and its conditions joined by
  // "and", or empty; every value's marker is there) and the sort order, closed by a column
  // whose values are unique so that every row has one place.
  std::string columns;
  std::string table;
  std::string where;
  std::vector<GridOrderKey> order;
  // The select list of the columns that name a row's record as read ("NUMBER" and
  // records::SeenColumnsList): all a pass over rows for their records reads. Empty where
  // the rows name no records.
  std::string seen;
};

// Completes a statement begun as "SELECT columns FROM table" in statement.sql: the
// selection of the fields (selected: how many have one), the search request (used once)
// and the sort order closed by the unique column key (catalog spelling). Fills the parts
// of the statement. False, with the name refused in *refused, when a name is not a column
// of columns.
bool FinishGridStatement(GridStatement& statement, const std::vector<std::string>& columns,
                         const TFieldList* fields, int selected, TSearchParams& search,
                         const TSortList* sortList, const std::string& key,
                         std::string* refused);

// Composes the grid's statement over the kind's table: the fields' columns (a blob column
// as the text "(BLOB)", so no record bytes enter the grid) and "NUMBER", then the
// selection, the search request (used once: its texts are emptied) and the sort order.
// Names enter only as the catalog spells them; a table or column the database lacks
// throws, and no statement is run. namesRecords: each row also names the record it shows
// as read (records::SeenColumnsList), for the writes of the records the operator saw. The
// order ends with "NUMBER": rows equal in the sort order keep the order of their numbers.
GridStatement ComposeGridStatement(TableCatalog& catalog, const std::string& tableName,
                                   const TFieldList& fields, TSearchParams& search,
                                   const TSortList& sortList, bool namesRecords = false);

// The columns a stored record goes to the viewer library with ("NUMBER", "TYPEDEVICE"
// when the table has it, "DATA", "EDIT") of the row whose "NUMBER" equals one bound value;
// namesRecord: with the columns that name the record as read (records::SeenColumnsList),
// for a row of the program's own database, whose writes go to that record only.
std::string StoredRowStatement(TableCatalog& catalog, const std::string& tableName,
                               bool namesRecord = true);
// "NUMBER" and "DATA" of the row whose "NUMBER" equals one bound value, with the columns
// that name the record as read.
std::string RecordDataStatement(TableCatalog& catalog, const std::string& tableName);

}  // namespace forms
