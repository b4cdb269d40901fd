/*
 * Wires the main window's backup commands to a records::DatabaseBackup over the database file. The
 * constructor gives the backup its hooks: closing the database after emptying the grid, reopening
 * it and reloading the grid, checking a file, choosing a backup file through the prompts, and
 * showing or hiding a notice while a restore makes its undo copy. Interface.cfg keeps the last
 * backup date as a day number, which is converted to and from QDate around each call. RunSchedule
 * and BackUp write that date back only when the backup moved it, and Restore copies the undo
 * copy's path into the interface state.
 */
#include "forms/BackupWiring.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QProgressBar>

#include "config/InterfaceConfig.h"
#include "config/Language.h"
#include "forms/MainDatabase.h"
#include "gui/FormProgress.h"
#include "gui/Prompts.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"
#include "records/Backup.h"

namespace forms {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string Text(const char* key, const char* defaultText) {
  return GetLanguageText(key, defaultText);
}

// Dates of "Interface.cfg" are day numbers, day 0 the 30th of December 1899.
QDate DayNumberToDate(std::int32_t day) {
  int y = 0, m = 0, d = 0;
  DecodeDayNumber(day, y, m, d);
  return QDate(y, m, d);
}
std::int32_t DateToDayNumber(const QDate& date) {
  std::int32_t day = 0;
  // An invalid date leaves the day number at 0.
  if (date.isValid()) EncodeDayNumber(date.year(), date.month(), date.day(), day);
  return day;
}

}  // namespace

MainBackup::MainBackup(MainDatabase& database, records::InterfaceState& ui, bool& goOn,
                       std::function<void()> closeGrid, std::function<void()> reloadGrid)
    : database_(database), ui_(ui), goOn_(goOn) {
  const std::string databaseFile = database_.Location();
  records::BackupHooks hooks;
  // closeGrid runs first so the grid lets go of the database before it is committed and closed.
  hooks.CloseDatabase = [this, closeGrid = std::move(closeGrid)] {
    if (closeGrid) closeGrid();
    database_.CommitRetaining();
    database_.Close();
  };
  hooks.ReopenDatabase = [this, reloadGrid = std::move(reloadGrid)] {
    // What it throws tells the restore's box why in the operator's language.
    database_.Open();
    if (reloadGrid) reloadGrid();
  };
  hooks.CheckDatabase = [this](const std::string& path, std::string* error) {
    return database_.CheckFile(path, error);
  };
  hooks.ChooseBackupFile = [](const std::string& filter,
                              const std::string& folder) -> std::optional<std::string> {
    gui::FileDialogRequest request;
    request.filter = filter;
    request.initialFolder = folder;
    auto choice = gui::CurrentPrompts().OpenFile(request);
    if (!choice) return std::nullopt;
    return choice->path;
  };
  hooks.ShowRestoreNotice = [this](const std::string& undoPath) { ShowRestoreNotice(undoPath); };
  hooks.HideRestoreNotice = [this] { restoreNotice_.reset(); };
  // The folder keeps its trailing slash, so "/data/base.fdb" gives "/data/"; a path without '/'
  // gives an empty folder, since npos + 1 wraps to 0.
  std::string folder = databaseFile.substr(0, databaseFile.find_last_of('/') + 1);
  backup_ = std::make_unique<records::DatabaseBackup>(databaseFile, folder, std::move(hooks));
}

MainBackup::~MainBackup() = default;

void MainBackup::ShowRestoreNotice(const std::string& undoPath) {
  // A new notice replaces any earlier one, and its Cancel sets the flag shared through goOn_.
  restoreNotice_ = std::make_unique<gui::TFormProgress>(goOn_);
  gui::TranslateForm(restoreNotice_.get());
  gui::TFormProgress& notice = *restoreNotice_;
  notice.setWindowTitle(Q(Text("TextBackupDatabase", "Резервирование базы данных")));
  notice.LabelHead->setText(Q(Text(
      "TextBackupDatabaseGo",
      "Проводится создание копии базы данных в файле, что позволяет восстановить данные в "
      "случае сбоя")));
  notice.LabelHead->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Only the heading and the file label stay visible.
  QWidget* hidden[] = {notice.PanelButtons, notice.CGauge, notice.LabelByte, notice.LabelText,
                       notice.LabelNum};
  for (QWidget* w : hidden) w->hide();
  notice.LabelFrom->setText(Q(Text("MessageFile", "Файл") + " - " + undoPath));
  notice.LabelFrom->show();
  notice.show();
  // The notice is painted and pending events handled before the undo copy starts, so it is already
  // on the screen while the copy runs.
  notice.repaint();
  QApplication::processEvents();
}

void MainBackup::RunSchedule() {
  const TInterfaceConfig& ic = ui_.Interface;
  const QDate last = DayNumberToDate(ic.BackUpDate);
  // The backup may move this date; a change is written back below.
  QDate backUpDate = last;
  backup_->RunBackupSchedule(QDate::currentDate(), ic.PeriodBackUp, ic.PeriodBackUpBegin,
                             backUpDate);
  // Moved by a backup made, or by one of the day found in the backup folder.
  if (backUpDate != last) ui_.Interface.BackUpDate = DateToDayNumber(backUpDate);
}

bool MainBackup::BackUp() {
  QDate date = DayNumberToDate(ui_.Interface.BackUpDate);
  // A true return means the backup moved the date.
  if (backup_->NBackUpClick(QDate::currentDate(), date))
    ui_.Interface.BackUpDate = DateToDayNumber(date);
  return backup_->UndoVisible();
}

bool MainBackup::Restore() {
  backup_->NRestoreClick();
  ui_.UndoCopyPath = backup_->UndoCopyPath();
  return backup_->UndoVisible();
}

void MainBackup::UnBackUp() { backup_->NUnBackUpClick(); }

}  // namespace forms
