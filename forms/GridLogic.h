#pragma once
// The record grid's logic that needs no window: look-ups in the kind and field lists,
// the title-click sort, the kind selector's rows and the save dialog's extension.
#include <string>
#include <vector>

#include "config/ConfigTrace.h"
#include "config/TablesConfig.h"

namespace forms {

// Position of the kind whose TableTitle equals the title exactly; -1 when none or no list.
int FindTypeIndex(const TTypeList* kinds, const std::string& title);
// Position of the field whose FieldName equals the name exactly; -1 when none.
int FindFieldIndex(const TFieldList& fields, const std::string& fieldName);

// The row of a kind in the kind selector, which lists only visible kinds: the number of
// visible kinds among positions 0..position, minus 1; -1 for a position outside the list.
int VisibleTypeIndex(const TTypeList& kinds, int position);

// The titles the kind selector lists: the visible kinds in list order. With kinds but
// none visible, no title is listed and the first kind is made visible (it is listed
// from the next fill on). An empty list traces "TypesList is empty!".
std::vector<std::string> RecordTypeTitles(TTypeList& kinds, const ConfigTrace& trace);

// A click on a column title: the same single column again inverts its direction,
// any other column replaces the sort order by itself, ascending.
void TitleClickSort(TSortList& sortList, const TFieldList& fields, int fieldIndex);

// The extension a save dialog adds: empty when the name holds a "."; otherwise the
// pattern of the chosen filter entry (1-based) from its first "." up to ";" or "|".
std::string FilterExtension(const std::string& fileName, const std::string& filter,
                            int filterIndex);

}  // namespace forms
