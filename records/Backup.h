#pragma once
// Backup and restore of the record database as copies of its closed file, the undo of
// the last restore, and the dates of the backup schedule.
//
// The live database file is never deleted or overwritten before a complete copy of its
// replacement exists: every copy goes to a temporary file in the target's folder, is
// checked for size and flushed, and only then renamed over the target.
#include <QDate>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace records {

// The first day of the period after the date: kind 0 the next month, 1 the next quarter
// (quarters start in January, April, July, October), 2 the next year (1 January); any
// other kind the first day of the date's own month.
QDate NextBackupDate(int kind, const QDate& date);

// The date a missing backup date stands for (day 0 of the calendar the schedule counts in).
QDate NoBackupDate();

// folder + "Archiv_" + date as "yyyy_mm_dd" + ".gbk", or with "_2", "_3", ... before
// ".gbk": the first name no file has.
std::string BackupFilePath(const std::string& folder, const QDate& date);

// The smallest page a database file is made of: a whole database file holds whole pages.
inline constexpr off_t kSmallestDatabasePage = 1024;

// True when the folder holds a whole backup of the date: a file named as BackupFilePath
// names that day's backups that is a regular file (no link; a copy still being made has a
// temporary name) holding whole database pages (not empty, a multiple of
// kSmallestDatabasePage bytes).
bool HasBackupOfDay(const std::string& folder, const QDate& date);

// Removes the temporary files that killed backups of any date left in the folder (those
// no writer holds), as a copy does for the temporaries of its own target.
void RemoveStaleBackupTemporaries(const std::string& folder);

// Removes what a killed restore or undo of the database left beside it (those no writer
// holds): the chosen file's checked copy, and the copies to the database and to its undo
// copy, each under the temporary name of its target; and the checked copies of an earlier
// build (the database's name + ".restore" and six letters or digits, and their
// temporaries). Nothing else: not the undo copy itself.
void RemoveStaleRestoreTemporaries(const std::string& databasePath);

// What the operator reads where the database lies on a server: its file is not this
// computer's to copy.
inline constexpr char kBackupServerOnly[] =
    "Резервное копирование доступно только для базы данных на этом компьютере";

// Copies source to target as described above; the copy gets the mode of a file of records
// in its folder (platform::DataFileMode: read and write for the group of a group's
// installation too, whatever the umask and the source's mode; closed to others). False,
// with *error set and the target as it was, when a path is empty, the source is missing,
// both name the same file, or the copy fails.
bool CopyDatabaseFile(const std::string& target, const std::string& source,
                      std::string* error = nullptr);

// What the commands need of the main window.
struct BackupHooks {
  // Commit and close the database connection (its data sets close with it).
  std::function<void()> CloseDatabase;
  // Open the connection and the grid's data set again and refresh the grid; throws when
  // the database cannot be opened.
  std::function<void()> ReopenDatabase;
  // Open a database file as the live database is opened, on a connection of its own, and
  // close it again: true when the engine works with the file, else false with *error.
  // Without it no restore is made.
  std::function<bool(const std::string& path, std::string* error)> CheckDatabase;
  // The restore's file dialog: filter and initial folder; none when the operator cancels.
  std::function<std::optional<std::string>(const std::string& filter,
                                           const std::string& folder)>
      ChooseBackupFile;
  // The notice window shown while the undo copy of a restore is made, and its end.
  std::function<void(const std::string& undoPath)> ShowRestoreNotice;
  std::function<void()> HideRestoreNotice;
};

// The commands of the menu "&Резерв". Messages go through platform::ShowMessage.
class DatabaseBackup {
 public:
  // databasePath: the live database file; backupFolder: where backups go and where the
  // restore dialog starts ("Db" of the program folder, with a trailing '/'). The
  // temporaries that killed backups left there (RemoveStaleBackupTemporaries), and what
  // killed restores and undos left beside the database (RemoveStaleRestoreTemporaries), go
  // at once.
  DatabaseBackup(std::string databasePath, std::string backupFolder, BackupHooks hooks);

  // Backup to the next free name of today. True on success, when backUpDate becomes today.
  // Hides the undo of an earlier restore in both cases.
  bool NBackUpClick(const QDate& today, QDate& backUpDate);
  // Restore from a chosen file. A copy of it beside the live database (the temporary that
  // is to take the database's place, held locked by the restore) must open as a database
  // (CheckDatabase) before anything else happens; then the live database is
  // copied to the undo copy (the database name with ".~gdb") and the checked copy takes
  // its place. When the chosen file is the live database itself, fails the check, or the
  // undo copy cannot be made, nothing is replaced. When the database does not open after
  // the replacement, the undo copy is put back (and stays offered).
  void NRestoreClick();
  // Puts the undo copy back over the database; nothing when the undo is not offered.
  // True when the copy was made.
  bool NUnBackUpClick();

  // The menu item "Восстановить БД после замены" is visible.
  bool UndoVisible() const { return undoVisible_; }
  const std::string& UndoCopyPath() const { return undoCopyPath_; }

  // The schedule at start-up: a backup when periodBackUp days have passed since the last
  // one, then one when the calendar period periodBackUpBegin has begun since it. A null
  // backUpDate counts as NoBackupDate(). A whole backup of today in the backup folder
  // (HasBackupOfDay) is the last one: backUpDate becomes today. Returns the number of
  // backups made.
  int RunBackupSchedule(const QDate& today, int periodBackUp, int periodBackUpBegin,
                        QDate& backUpDate);

 private:
  bool Local() const;
  void Close();
  void Reopen();
  // Reopen, false with the reason instead of an exception.
  bool TryReopen(std::string* error);

  std::string databasePath_;
  std::string backupFolder_;
  BackupHooks hooks_;
  std::string undoCopyPath_;
  bool undoVisible_ = false;
};

}  // namespace records
