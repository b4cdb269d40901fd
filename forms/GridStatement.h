#pragma once
// The statement of the record grid: the selection, the pending search and the sort
// order of one record kind, with every value a bound parameter.
#include <string>
#include <vector>

#include "config/TableCatalog.h"
#include "config/TablesConfig.h"

namespace forms {

struct GridStatement {
  std::string sql;                  // parameter markers where values stand
  std::vector<std::string> values;  // bound in order
  std::string description;          // the selection text of the status bar
};

// Composes the grid's statement over the kind's table: the fields' columns (a blob column
// as the text "(BLOB)", so no record bytes enter the grid) and "NUMBER", then the
// selection, the search request (used once: its texts are emptied) and the sort order.
// Names enter only as the catalog spells them; a table or column the database lacks
// throws, and no statement is run. namesRecords: each row also names the record it shows
// as read (records::SeenColumnsList), for the writes of the records the operator saw.
GridStatement ComposeGridStatement(TableCatalog& catalog, const std::string& tableName,
                                   const TFieldList& fields, TSearchParams& search,
                                   const TSortList& sortList, bool namesRecords = false);

// The columns a stored record goes to the viewer library with ("NUMBER", "TYPEDEVICE"
// when the table has it, "DATA", "EDIT") of the row whose "NUMBER" equals one bound value;
// namesRecord: with the columns that name the record as read (records::SeenColumnsList),
// for a row of the program's own database, whose writes go to that record only.
std::string StoredRowStatement(TableCatalog& catalog, const std::string& tableName,
                               bool namesRecord = true);

}  // namespace forms
