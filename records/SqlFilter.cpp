/*
 * Appends WHERE and ORDER BY text to a caller's statement through references, and keeps the
 * selection description and the parameter list in step with it. BuildWhere walks the field list
 * and passes each field to the equals or range clause. AddSearchClause adds one more condition
 * after those. AddOrderBy must come last, because SQL puts ORDER BY after WHERE. Every name goes
 * through Column and every value through Marker before anything is written; the first refusal
 * sticks, so every later call writes nothing more.
 */
#include "records/SqlFilter.h"

#include "config/Language.h"
#include "records/Catalog.h"
#include "records/SqlText.h"

namespace records {
namespace {

// Quotes a title or value for the description only; values never go into the SQL text itself.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string AllRecordsText() { return GetLanguageText("TextAllFiles", "Все записи"); }
std::string FromText() { return GetLanguageText("TextFrom", "от"); }
std::string ToText() { return GetLanguageText("TextTo", "до"); }

}  // namespace

TSqlFilter::TSqlFilter(std::string& description, std::string& sql,
                       std::vector<std::string>& params, const std::vector<std::string>& columns)
    : description_(description), sql_(sql), params_(params), columns_(columns) {}

bool TSqlFilter::Column(const std::string& fieldName, std::string& quoted) {
  // Once refused, every later lookup fails, so no clause or sort key follows the first missing
  // name.
  if (Refused()) return false;
  const auto name = FindCatalogName(columns_, fieldName);
  if (!name) {
    // An empty name would leave refusedName_ empty and Refused() false, so it is recorded as two
    // quote characters instead.
    refusedName_ = fieldName.empty() ? std::string("\"\"") : fieldName;
    return false;
  }
  quoted = QuoteIdentifier(*name);
  return true;
}

bool TSqlFilter::Marker(const std::string& fieldName, const std::string& value,
                        std::string& marker) {
  // An empty marker means the value is longer than kMaxTextCharacters.
  marker = TextMarker(value);
  if (!marker.empty()) return true;
  // Keeps the first refused name; a later value that is too long does not overwrite it.
  if (!Refused()) refusedName_ = fieldName;
  return false;
}

// Starts one more condition: the WHERE before the first, "and" between two; the
// description separates selection clauses with ", ".
void TSqlFilter::OpenClause() {
  if (!whereWritten_) {
    sql_ += " WHERE ";
    whereWritten_ = true;
  } else {
    // No spaces are needed here because every clause is parenthesised, which gives ")and(".
    sql_ += "and";
  }
  if (ClauseCount > 0) description_ += ", ";
  // ClauseCount starts at -1, which counts as 0 here; the first clause makes it 1, so the ", "
  // separator is written only before the second and later clauses.
  ClauseCount = (ClauseCount < 0 ? 0 : ClauseCount) + 1;
}

void TSqlFilter::BuildWhere(const TFieldList* fields, int count) {
  if (!fields) return;
  Fields = fields;
  ClauseCount = count;
  // A zero count skips the field walk entirely and leaves ClauseCount at 0.
  if (count == 0) {
    description_ = AllRecordsText();
    return;
  }
  ClauseCount = 0;
  description_.clear();
  for (const auto& field : *fields) {
    // Fields with any other ViborType add nothing.
    if (field.ViborType == 1)
      AddEqualsClause(field);
    else if (field.ViborType == 2)
      AddRangeClause(field);
  }
  // A count that named fields without a usable selection leaves no clause at all.
  if (ClauseCount == 0) description_ = AllRecordsText();
}

void TSqlFilter::AddEqualsClause(const TBaseFieldData& field) {
  std::string column, marker;
  // Both checks run before OpenClause, so a refused field leaves no dangling WHERE or "and"
  // behind.
  if (!Column(field.FieldName, column) || !Marker(field.FieldName, field.ViborValue, marker))
    return;
  OpenClause();
  sql_ += "(" + column + "=" + marker + ")";
  params_.push_back(field.ViborValue);
  description_ += Quoted(field.Title) + "=" + Quoted(field.ViborValue);
}

void TSqlFilter::AddRangeClause(const TBaseFieldData& field) {
  // A range without bounds selects nothing and writes nothing.
  if (field.ViborFrom.empty() && field.ViborTo.empty()) return;
  std::string column, fromMarker, toMarker;
  if (!Column(field.FieldName, column) ||
      !Marker(field.FieldName, field.ViborFrom, fromMarker) ||
      !Marker(field.FieldName, field.ViborTo, toMarker))
    return;
  OpenClause();
  // With From "5" and To "9", the SQL gets (col>=m)and(col<=m), the params get "5" then "9" in
  // marker order, and the description names the title once before both bounds. With only To given,
  // the title goes before the to-text instead.
  if (!field.ViborFrom.empty()) {
    sql_ += "(" + column + ">=" + fromMarker + ")";
    params_.push_back(field.ViborFrom);
    description_ += Quoted(field.Title) + " " + FromText() + " " + Quoted(field.ViborFrom);
  }
  if (!field.ViborTo.empty()) {
    if (!field.ViborFrom.empty()) {
      sql_ += "and";
      description_ += " " + ToText() + " " + Quoted(field.ViborTo);
    } else {
      description_ += Quoted(field.Title) + " " + ToText() + " " + Quoted(field.ViborTo);
    }
    sql_ += "(" + column + "<=" + toMarker + ")";
    params_.push_back(field.ViborTo);
  }
}

void TSqlFilter::AddSearchClause(TSearchParams& request, const TFieldList* fields, int) {
  const bool any =
      !request.Value.empty() || !request.ValueFrom.empty() || !request.ValueTo.empty();
  const bool inList = fields && request.FieldIndex >= 0 &&
                      request.FieldIndex < static_cast<int>(fields->size());
  std::string column, valueMarker, fromMarker, toMarker;
  const std::string fieldName =
      inList ? (*fields)[static_cast<std::size_t>(request.FieldIndex)].FieldName : std::string();
  // All three markers are checked even for empty texts, which get the smallest marker and pass.
  // When Value is given, it wins over the bounds.
  if (any && inList && Column(fieldName, column) &&
      Marker(fieldName, request.Value, valueMarker) &&
      Marker(fieldName, request.ValueFrom, fromMarker) &&
      Marker(fieldName, request.ValueTo, toMarker)) {
    // This writes WHERE or "and" directly instead of calling OpenClause, so the search adds
    // nothing to the description and leaves ClauseCount unchanged.
    if (!whereWritten_) {
      sql_ += " WHERE ";
      whereWritten_ = true;
    } else {
      sql_ += "and";
    }
    if (!request.Value.empty()) {
      std::string value = request.Value;
      // A '*' becomes SQL '%' and switches the clause to LIKE, so "ab*" is bound as "ab%". The
      // marker was sized on the original text, which has the same length.
      if (value.find('*') != std::string::npos) {
        for (char& c : value)
          if (c == '*') c = '%';
        sql_ += "(" + column + " LIKE " + valueMarker + ")";
      } else {
        sql_ += "(" + column + "=" + valueMarker + ")";
      }
      params_.push_back(value);
    } else {
      if (!request.ValueFrom.empty()) {
        sql_ += "(" + column + ">=" + fromMarker + ")";
        params_.push_back(request.ValueFrom);
      }
      if (!request.ValueTo.empty()) {
        if (!request.ValueFrom.empty()) sql_ += "and";
        sql_ += "(" + column + "<=" + toMarker + ")";
        params_.push_back(request.ValueTo);
      }
    }
  }
  request.Value.clear();
  request.ValueFrom.clear();
  request.ValueTo.clear();
}

void TSqlFilter::AddOrderBy(const TSortList* sortList,
                            std::vector<std::pair<std::string, bool>>* keys) {
  if (!sortList) return;
  std::string items;
  for (const auto& entry : *sortList) {
    // An entry beyond the field list has no name and sorts nothing.
    if (entry.FieldName.empty()) continue;
    std::string column;
    // A missing column abandons the whole ORDER BY, including the items gathered before it.
    if (!Column(entry.FieldName, column)) return;
    if (!items.empty()) items += ", ";
    items += column;
    if (!entry.Ascending) items += " DESC";
    if (keys) keys->emplace_back(column, !entry.Ascending);
  }
  if (!items.empty()) sql_ += " ORDER BY " + items;
}

}  // namespace records
