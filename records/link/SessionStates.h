#pragma once
// The states of the main window that the viewer link reads: the record kinds and the
// grid's choice among them, and the operator's interface. The main window owns one of
// each and hands it to the code that needs it.
#include <string>

#include "config/InterfaceConfig.h"
#include "config/TablesConfig.h"
#include "config/TemplatesConfig.h"

namespace records {

// The record grid: the kinds of "Tables.cfg" the database holds, the kind shown and how
// it is shown.
struct GridState {
  TTypeList typesList;        // kinds of "Tables.cfg" the database holds
  int CurrentType = 0;        // position in typesList of the kind shown
  TFieldList FieldList;       // fields of the current kind
  TSortList SortList;         // ORDER BY columns of the grid
  // The kind's saved order while the grid shows the kind in its own order, the database
  // having found no room to sort by it: it is written back in place of the order shown
  // until the operator chooses an order (or another kind).
  TSortList SavedSortList;
  TSearchParams SearchParams;  // pending search of the grid (used once)
};

// The operator's interface: "Interface.cfg", the view templates, the access level and
// the windows open.
struct InterfaceState {
  TInterfaceConfig Interface;  // "Interface.cfg" values (backup schedule, ...)
  TTemplateList TemplateList;
  bool DeveloperMode = false;
  bool AutoCommit = true;
  bool GlobalViewOpen = false;
  std::string UndoCopyPath;
  // The start read the configuration files: only then may closing write them back.
  bool ConfigRead = false;
};

}  // namespace records
