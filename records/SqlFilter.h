#pragma once
// The WHERE and ORDER BY parts of a record grid's SELECT, built from the selection,
// search and sort settings, together with the selection text the grid shows.
//
// Values are never written into the statement: each becomes a parameter marker, and its
// text is appended to the caller's parameter list in marker order. Column names are
// written only as the table's catalog columns spell them; a name the table lacks refuses
// the whole statement (Refused), which the caller must then not run.
#include <string>
#include <utility>
#include <vector>

#include "config/TablesConfig.h"

namespace records {

class TSqlFilter {
 public:
  // description: the human-readable selection text; sql: the statement begun by the
  // caller ("SELECT * FROM " and the table); params: the values of the markers added;
  // columns: the catalog columns of the table the statement reads.
  TSqlFilter(std::string& description, std::string& sql, std::vector<std::string>& params,
             const std::vector<std::string>& columns);

  // The selection clauses of every field with ViborType 1 or 2. count is the caller's
  // number of selected fields: 0 gives no clause and the description "Все записи".
  void BuildWhere(const TFieldList* fields, int count);
  void AddEqualsClause(const TBaseFieldData& field);
  void AddRangeClause(const TBaseFieldData& field);
  // The search clause of an active request (a value or a bound, and a field index inside
  // fields); the request's texts are emptied in every case.
  void AddSearchClause(TSearchParams& request, const TFieldList* fields, int count);
  // The ORDER BY of the sort list; keys, when given, gets its columns (quoted) with their
  // descending flags, in order.
  void AddOrderBy(const TSortList* sortList,
                  std::vector<std::pair<std::string, bool>>* keys = nullptr);

  bool Refused() const { return !refusedName_.empty(); }
  // The configured name that the table lacks, or whose value is too long for any column.
  const std::string& RefusedName() const { return refusedName_; }

  const TFieldList* Fields = nullptr;
  // -1 after construction; after BuildWhere the number of clauses written so far.
  int ClauseCount = -1;

 private:
  bool Column(const std::string& fieldName, std::string& quoted);
  bool Marker(const std::string& fieldName, const std::string& value, std::string& marker);
  void OpenClause();

  std::string& description_;
  std::string& sql_;
  std::vector<std::string>& params_;
  const std::vector<std::string>& columns_;
  bool whereWritten_ = false;
  std::string refusedName_;
};

}  // namespace records
