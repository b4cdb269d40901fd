/*
 * Helpers over the kind, field and sort lists and a save-dialog filter string that need no window
 * or database; only RecordTypeTitles and TitleClickSort change the lists they are given.
 */
#include "forms/GridLogic.h"

namespace forms {

int FindTypeIndex(const TTypeList* kinds, const std::string& title) {
  if (!kinds) return -1;
  for (std::size_t i = 0; i < kinds->size(); ++i)
    if ((*kinds)[i].TableTitle == title) return int(i);
  return -1;
}

int FindFieldIndex(const TFieldList& fields, const std::string& fieldName) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].FieldName == fieldName) return int(i);
  return -1;
}

int VisibleTypeIndex(const TTypeList& kinds, int position) {
  if (position < 0 || position >= int(kinds.size())) return -1;
  int visible = 0;
  // Example: visibility flags true, false, true at position 2 count 2, so row 1; a hidden kind at
  // position 1 gives 0, the row of the visible kind before it, and a hidden first kind gives -1.
  for (int i = 0; i <= position; ++i)
    if (kinds[std::size_t(i)].TypeVisible) ++visible;
  return visible - 1;
}

std::vector<std::string> RecordTypeTitles(TTypeList& kinds, const ConfigTrace& trace) {
  std::vector<std::string> titles;
  if (kinds.empty()) {
    WriteTrace(trace, "TypesList is empty!");
    return titles;
  }
  for (const auto& kind : kinds)
    if (kind.TypeVisible) titles.push_back(kind.TableTitle);
  // The fix-up comes after the titles were collected, so this call still returns an empty list.
  if (titles.empty()) kinds.front().TypeVisible = true;
  return titles;
}

void TitleClickSort(TSortList& sortList, const TFieldList& fields, int fieldIndex) {
  // Only a sort of exactly one entry on this column is inverted; a longer sort that starts with it
  // is replaced.
  if (sortList.size() == 1 && sortList.front().FieldIndex == fieldIndex) {
    sortList.front().Ascending = !sortList.front().Ascending;
    return;
  }
  sortList.clear();
  // An index outside the field list leaves the sort empty, which is how SortByColumn's -1 for an
  // unknown column clears it.
  if (fieldIndex < 0 || fieldIndex >= int(fields.size())) return;
  TSortir entry;
  entry.FieldName = fields[std::size_t(fieldIndex)].FieldName;
  entry.Title = fields[std::size_t(fieldIndex)].Title;
  entry.FieldIndex = fieldIndex;
  entry.Ascending = true;
  sortList.push_back(entry);
}

std::string FilterExtension(const std::string& fileName, const std::string& filter,
                            int filterIndex) {
  if (fileName.find('.') != std::string::npos) return "";
  if (filterIndex < 1) return "";
  // Skip 2N - 1 separators: the pattern of entry N follows.
  std::size_t pos = 0;
  // Example: "Text|*.txt|All|*.*" with index 1 skips one "|", so pos lands on "*.txt" and the
  // result is ".txt".
  for (int skipped = 0; skipped < 2 * filterIndex - 1; ++skipped) {
    pos = filter.find('|', pos);
    if (pos == std::string::npos) return "";
    ++pos;
  }
  const std::size_t patternEnd = filter.find('|', pos);
  std::size_t dot = filter.find('.', pos);
  if (dot == std::string::npos || dot > patternEnd) return "";
  std::size_t end = filter.find_first_of(";|", dot);
  // The pattern must end with ";" or "|", so the last entry, with nothing after it, gives no
  // extension.
  if (end == std::string::npos) return "";
  return filter.substr(dot, end - dot);
}

}  // namespace forms

