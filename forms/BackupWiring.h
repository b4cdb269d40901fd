#pragma once
// The main window's backup and restore: the database backup over the window's database
// file, its hooks (closing and reopening the database, the restore's file dialog, the
// notice window shown while the undo copy of a restore is made), the schedule at start-up
// and the backup date of "Interface.cfg".
#include <functional>
#include <memory>
#include <string>

#include "records/link/SessionStates.h"

namespace records {
class DatabaseBackup;
}

namespace gui {
class TFormProgress;
}

namespace forms {

class MainDatabase;

class MainBackup {
 public:
  // Made only for a database of this computer. closeGrid: empties the grid before the
  // database closes; reloadGrid: queries it again once it is open again. goOn: the flag
  // of the notice window's Cancel.
  MainBackup(MainDatabase& database, records::InterfaceState& ui, bool& goOn,
             std::function<void()> closeGrid, std::function<void()> reloadGrid);
  ~MainBackup();
  MainBackup(const MainBackup&) = delete;
  MainBackup& operator=(const MainBackup&) = delete;

  // The schedule at start-up; a backup made, or a whole one of the day found beside the
  // database, moves the backup date to today.
  void RunSchedule();
  // The commands of the menu "&Резерв"; each returns whether the undo of the last restore
  // is offered.
  bool BackUp();
  bool Restore();
  void UnBackUp();

 private:
  void ShowRestoreNotice(const std::string& undoPath);

  MainDatabase& database_;
  records::InterfaceState& ui_;
  bool& goOn_;
  std::unique_ptr<records::DatabaseBackup> backup_;
  std::unique_ptr<gui::TFormProgress> restoreNotice_;
};

}  // namespace forms
