#pragma once
// The main window: the record grid of one record kind, the menus and tool bars, the
// document pane and the trace page. It holds the states of the main program and hands
// each to the objects that need it: the grid model, the configuration files, the backup
// wiring and the viewer link.
#include <QMainWindow>
#include <QElapsedTimer>
#include <QMap>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "device/com/RUV_USB_DEVICE.h"
#include "forms/GridModel.h"
#include "forms/MainDatabase.h"
#include "forms/MainStates.h"
#include "import/DeviceFiles.h"
#include "import/ImportSession.h"
#include "records/link/SessionStates.h"

class QAction;
class QCheckBox;
class QSqlRecord;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QTextBrowser;
class QToolBar;
class QToolButton;

namespace gui {
class ShutdownSignals;
class CoolBar;
class Panel;
class TabSheet;
class TFormProgress;
}  // namespace gui

namespace forms {

struct DeviceLinkWindows;
class MainBackup;
class MainConfigFiles;
struct WindowLayout;
class NastrOwner;
class RecordGridView;
class TFormMessage;
class TFormNastr;
class TFormOtchet;
class TFormPassWord;
class TFormPrint;
class TFormReadData;
class TFormViborGlobal;

// Work of other parts of the program that the main window calls. An empty function
// means the part is not there: its commands stay disabled.
struct MainServices {
  // The viewer library reloads its language texts (after a language switch).
  std::function<void()> ReloadViewerTexts;
  // Imports one record file; true when it went to the viewer library.
  std::function<bool(const std::string& path, bool showMessages)> ImportRecordFile;
  // Imports a list of record files in one run; the paths not handled stay in the list.
  std::function<void(std::vector<std::string>& paths)> ImportFileList;
  // Shows a record file in a viewer window; true when it went to the viewer library.
  std::function<bool(const std::string& path)> ViewRecordFile;
  // The record files of a connected instrument (null when the viewer link is not there).
  std::function<imports::DeviceRecordFiles*()> DeviceFiles;
  // Imports the files listed in "SaveList.lst" (when the window is first shown).
  std::function<void()> ImportSaveList;
  // The operator login over the operator list: the access level after OK, nothing after
  // Cancel.
  std::function<std::optional<int>(TOperatorList& operators)> DeveloperLogin;
  // Sends a stored row (its "Number", "TypeDevice", "Data" and "Edit") to the viewer
  // library with a command code, with the chosen template or "ORIGIN".
  std::function<void(const QSqlRecord& row, bool useTemplate, std::uint8_t code)>
      SendStoredRecord;
  // Sends a command without data to the viewer library.
  std::function<void(std::uint8_t code)> SendBareCommand;
  // The control report window.
  std::function<void()> ShowControlReport;
  // Sends a row of the named record table to the viewer library with a command code;
  // false when it did not go.
  std::function<bool(const std::string& table, const QSqlRecord& row, std::uint8_t code)>
      SendTableRecord;
};

class TFormMain;
// Fills the services of the login, the control report and the global search; they reach
// the window through holder, which the caller sets once the window exists.
void AddDialogServices(MainServices& services, TFormMain*& holder);

class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char* kVersion = "1.94";
  static constexpr const char* kAppCaption = "KorvanLodex";
  static QString Title();  // "KorvanLodex - Ver. 1.94"

  TFormMain(std::unique_ptr<MainDatabase> database, MainServices services = {},
            QWidget* parent = nullptr);
  ~TFormMain() override;

  // The states of the main program; the grid's is its model's.
  records::InterfaceState UiState;
  OperatorsState Operators;
  // The COM-link device connection and its identity block, kept from construction on.
  device::RUV_USB_DEVICE DeviceConnection;
  device::DEVICE_INFO* DeviceInfo = DeviceConnection.GetDeviceInfo();
  // The instrument link the import window found last.
  imports::DeviceLinkState Device{false, 0, 0, &DeviceConnection};
  imports::ImportSessionState ImportState;
  MainServices Services;
  MainDatabase& Database() { return *database_; }
  GridModel& Grid() { return *grid_; }

  // Life of the window.
  void FormCreate();
  void FormShow();
  void FormClose();
  bool Created() const { return created_; }
  // A shutdown signal came: the program is ending.
  bool CloseRequested() const { return closeRequested_; }
  // A shutdown signal or the close box began closing the window.
  bool ClosingBegun() const { return closingSaid_; }

  // Exceptions that reach the application.
  void ApplicationExceptionHandler(std::exception_ptr error);
  // The message of another start: numbers shown in status panel 0.
  void ShowReceivedMessage(qint32 wParam, qint32 lParam);
  void ShowHintInStatus(const QString& hint);
  void BringToFront();

  // Trace page. While the page is on the screen lines reach it in batches, a moment after
  // they were traced (a run traces many lines a record); a hidden page takes the lines
  // traced meanwhile when it is shown. TraceText has them all.
  void LogTestLine(const std::string& text);
  std::string TraceText() const;

  // Record grid and kinds.
  void ReloadRecordGrid();
  // A record was stored: the grid shows it. While a run over files goes, the grid runs
  // its last statement again, at most once every kGridRefreshMs and never sooner than
  // kGridRefreshShare times what the last query cost after its end, so that the refreshes
  // take a tenth of the run at most whatever the kind's size and order (a request meanwhile
  // is kept for the end of that time), and the run's end reloads it once more. Inside a run
  // a failed query is reported, never thrown into the run, and a connection that lost its
  // server is not queried: the grid waits for the run's reconnect.
  void RefreshRecordGrid();
  // The program stored that record of that kind's table (a run's, a viewer's save): the
  // grid's next reload outside an import batch stands on it.
  void NoteStoredRecord(const std::string& table, qint64 number);
  // A run over files starts or ends (its progress window is shown or freed).
  void GridRunStarted();
  void GridRunEnded();
  // A run goes: "SaveList.lst", a run with a progress window, or a command that starts
  // one or changes records. Meanwhile the commands that would stop the run (a window that
  // waits for the operator) or change what it stores into are refused and shown disabled.
  bool RunGoing() const { return importBatch_ || gridRuns_ > 0 || runCommands_ > 0; }
  static constexpr int kGridRefreshMs = 2000;
  static constexpr int kGridRefreshShare = 9;
  // A grid left alone this long (no reload, no key or click on it), with no marks, is read
  // again on the record it stands on: its view ends, so that the server keeps no old
  // versions of records for it. GridIdleMs is what the window waits (a test shortens it).
  static constexpr int kGridIdleMs = 10 * 60 * 1000;
  int GridIdleMs = kGridIdleMs;
  void CBTypeChange();
  void FillRecordTypeCombo();
  void FillTemplateCombo();
  void BuildColumnMenu();
  void ColumnMenuItemClick(QAction* item);
  void DBGridTitleClick(int column);
  void DBGridCellClick(int row, Qt::KeyboardModifiers modifiers);
  bool LocateRecordNumber(qint64 number);

  // Commands.
  void NResetTableClick();
  void NSelectAllClick();
  void NDelZapClick();
  void NSaveFileClick();
  void NReadFileClick();
  // The import window on one of its pages (FormReadData.cpp wiring in MainCommands).
  void NReadFilesClick();
  void NReadDbClick();
  void NReadFilesDeviceClick();
  void NWriteFilesDeviceClick();
  void ToolButtonReadDeviceClick() { NReadFilesDeviceClick(); }
  // The instrument's software from a file the operator chooses, over the link in use.
  void UpdateDeviceSoftware();
  void NPreViewClick();
  void NPrintTableClick();
  void NSaveConfigClick();
  void NExitClick();
  void NPassWordClick();
  void NHelpProgClick();
  void NHelpAutorClick();
  void NAboutClick();
  void NSaveExcelClick();
  void SetButtonSize(int size);
  void ToolButtonTypesClick();
  void NReadDocClick() { ViewCurrentRecord(true); }
  void NReadZapClick() { ViewCurrentRecord(false); }
  void NDocumPreViewClick();
  void NDocumPrintClick();
  void ViewCurrentRecord(bool useTemplate);
  // The grid's current row to the viewer library; nothing when the grid is empty.
  void SendCurrentRecord(bool useTemplate, std::uint8_t code);
  void SendBareCommand(std::uint8_t code) {
    if (Services.SendBareCommand) Services.SendBareCommand(code);
  }
  void ButtonHTMLClick();
  void NZavodClick();
  void NOtchetClick();
  void CheckBoxViewDocumClick();
  void CheckBoxTestClick();
  void NBackUpClick();
  void NRestoreClick();
  void NUnBackUpClick();
  // The settings window's pages (NastrWiring.cpp).
  void NSortirClick();
  void NViborClick();
  void NSearchClick();
  void NBackUpNastrClick();
  void NKorvanClick();
  // The operators page, the control report and the logins (DialogWiring.cpp).
  void NOpersClick();
  // The global search window, shown modally with GlobalViewOpen set.
  void NGlobalSearchClick();
  void ShowControlReport();
  // The login for records of an instrument that asks for its operator (device type 9):
  // the access level; after a refused login the program ends through the normal close
  // and nothing is returned.
  std::optional<int> DeviceOperatorLogin();

  // Languages.
  void LoadLanguagesMenu();
  void LanguageItemClick(QAction* item);
  void ApplyLanguage();
  // Qt's own texts in the current language.
  void UseQtLanguage();
  void TranslateHints();

  // Writes the configuration the window keeps (close, configuration save, kind change).
  void SaveInterface();
  void SaveColumnWidths();

  QAction* Item(const QString& name) const { return actions_.value(name); }
  QString StatusText(int panel) const;
  void SetStatusText(int panel, const QString& text);
  // Clears status panel 0 when it still begins with one of the texts: what they told has
  // ended. A text set since stays.
  void ClearStatusOf(std::initializer_list<QString> texts);
  // A text of the record link in a panel (a run's file and record, a save that failed or
  // was refused, a text of the viewer library): it goes once the run or the viewer window's
  // save that put it has ended (ClearRunStatus).
  void SetLinkStatusText(int panel, const QString& text);
  // At the end of a run, and of a command of the main window or a viewer window's save
  // outside a run: the status bar no longer tells what the record link put there
  // (SetLinkStatusText), and panel 1 counts the marked rows again.
  void ClearRunStatus();
  // A command waits for another workstation: the status bar says so, a run's window too,
  // and the windows are painted between the slices of the wait.
  void TellWaiting(const std::string& text);

  // Controls other windows and tests reach by name.
  gui::Panel* PanelMain;
  gui::CoolBar* CoolBarMain;
  QToolBar* ToolBarMain;
  gui::Panel* PanelTableType;
  QLabel* LabelType;
  QComboBox* CBType;
  QCheckBox* CheckBoxViewDocum;
  RecordGridView* DBGrid;
  QSplitter* SplitterMain;
  gui::Panel* PanelDocum;
  gui::CoolBar* CoolBarDocum;
  QToolBar* ToolBarDocum;
  gui::Panel* PanelShablon;
  QLabel* LabelShablon;
  QComboBox* ComboBoxShablon;
  QCheckBox* CheckBoxTest;
  QTabWidget* PageControlRight;
  gui::TabSheet* TabSheetTest;
  QPlainTextEdit* MemoTest;
  QPushButton* ButtonHTML;
  gui::TabSheet* TabSheetDocum;
  QTextBrowser* CppWebBrowser;
  QMenu* NView;
  QMenu* NLanguage;
  TFormMessage* FormMessage;
  TFormPrint* FormPrint;
  gui::TFormProgress* FormProgress;
  TFormNastr* FormNastr = nullptr;
  DeviceLinkWindows* DeviceWindows() { return deviceWindows_.get(); }
  TFormPassWord* FormPassWord = nullptr;
  TFormOtchet* FormOtchet = nullptr;
  TFormViborGlobal* FormViborGlobal = nullptr;
  TFormReadData* FormReadData = nullptr;

 signals:
  // The program has begun to close (its close box, a shutdown signal): a second start no
  // longer hands over to it.
  void Closing();
  // The window has closed: the program ends, whatever windows of the viewer are open.
  void Closed();

 protected:
  // A close while a run or a modal window is on the stack ends them as a shutdown signal
  // does, and the window closes once they have returned.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // The menus and tool bars from their table (MainMenus.cpp).
  void BuildMenusAndToolBars();
  // A cool bar with its tool bar and a panel of a label, a combo box and a check box.
  struct CoolBarPanel {
    const char* panel;
    const char* label;
    const char* labelText;
    const char* combo;
    int comboWidth;
    const char* check;
    const char* checkText;
  };
  void BuildCoolBar(QWidget* parent, const char* suffix, const CoolBarPanel& names,
                    gui::CoolBar*& coolBar, QToolBar*& toolBar, gui::Panel*& panel, QLabel*& label,
                    QComboBox*& combo, QCheckBox*& check);
  // The window's frame and panels for "Interface.cfg".
  WindowLayout Layout() const;
  // The kind of the combo's text with its fields; false when the title names no kind.
  bool LoadCurrentKind();
  void ApplyDeveloperMode();
  void LoadFieldsFromFileConfig();
  QString SelectionWord() const;
  void UpdateMarkCount();
  bool TryCloseQuestionOpen() const;
  // A shutdown signal or a close that waits for a run: cancels what is in front, then ends
  // the program's loop (a signal: its caller closes the window) or closes the window.
  void CloseOnSignal();
  // The program is to close: Closing is said once.
  void BeginClosing();
  void ShowSortIndicator();
  // Makes a record stored since the last reload of the kind the current row; false when
  // there is none (or the selection leaves it out).
  // Imports "SaveList.lst" once the window is on the screen (queued by FormShow).
  void ImportSaveListWhenPainted();
  // Shows the import window on a page; false when the menu item that guards it is hidden.
  bool ShowReadData(QWidget* (*page)(TFormReadData&), const char* guard);
  // A database on a server has no backup here: the commands say why they are off.
  void DisableServerBackup();
  void CreateFormNastr();
  // Shows the settings window on a page; false after Cancel. Status panel 0 says which.
  bool ShowSettingsPage(QWidget* page);

  std::unique_ptr<MainDatabase> database_;
  std::unique_ptr<GridModel> grid_;
  std::unique_ptr<MainConfigFiles> config_;
  std::unique_ptr<MainBackup> backup_;
  std::unique_ptr<gui::ShutdownSignals> signals_;
  // The document pane's width when it was last shown ("WidthDocum").
  int documWidth_ = 400;
  std::unique_ptr<NastrOwner> nastrOwner_;
  // The COM link's progress, clock and port-settings windows.
  std::unique_ptr<DeviceLinkWindows> deviceWindows_;
  QMap<QString, QAction*> actions_;
  QLabel* statusPanels_[3] = {};
  bool created_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool creating_ = false;  // FormCreate runs
  bool showing_ = false;   // FormShow runs
  bool closeRequested_ = false;
  bool closePending_ = false;  // a close waits for a run or a modal window to return
  bool closingSaid_ = false;
  int exposeWaits_ = 0;
  // The kind last shown and its highest record number then.
  std::string newestTable_;
  qint64 newestNumber_ = 0;
  bool importBatch_ = false;  // "SaveList.lst" is being imported
  bool waitingTold_ = false;  // a command said that it waits for another workstation
  // While the import of "SaveList.lst" is to come or goes, on a server: what the mark of the
  // records' changes was when the grid was last queried (see GridModel::RecordChangesMark).
  bool watchStored_ = false;
  qint64 gridStored_ = -1;
  int runCommands_ = 0;  // commands going that start a run or change records
  // The commands refused while a run goes, each with whether it is enabled outside a run
  // (kept here, since a hidden item reports itself disabled whatever it was given), and
  // whether they are shown disabled now.
  QMap<QAction*, bool> runRefused_;
  bool runShown_ = false;
  // Disables the refused commands when a run has started, enables them again when it has
  // ended; called wherever RunGoing may change.
  void ShowRunState();
  // Once a command that opened the settings pages has ended, the status bar no longer says
  // whether the parameters are changed.
  void ClearSettingsStatus();
  QString linkStatus_;  // what the record link last put in panel 0
  // Enables or disables a command; one refused while a run goes takes the state when the
  // run ends.
  void EnableItem(QAction* item, bool enabled);
  // The runs going, whether the grid waits for a refresh, when it was last queried, and
  // the timer of the refresh that waits.
  int gridRuns_ = 0;
  bool gridStale_ = false;
  QElapsedTimer gridQueried_;  // since the end of the last query
  qint64 gridQueryMs_ = 0;     // what the last query cost
  QString reReadTold_;         // the failure of a re-read the status bar tells
  QTimer* gridTimer_ = nullptr;
  // How long after the last query's end the next refresh may run.
  qint64 GridRefreshGapMs() const;
  // Queries the grid again, keeping its place: refresh runs the last statement again when
  // the grid has one to run. A re-read the operator did not ask for (own: the idle grid, a
  // view lost with its server) shows what the grid showed: the statement with its search,
  // the current record on its line, the top row where the scroll bar left it.
  void RequeryGrid(bool refresh, bool own = false);
  // Whether the connection has lost its server: the grid then keeps its rows and waits for
  // the next query after the server is back, and status panel 0 names the server.
  bool GridWaitsForServer();
  // A grid whose view died with its connection (see RecordModel::Lost) is read again once
  // the server is back, on the record it stood on; marks, which named places of the view
  // that died, go, and the operator reads so. Throws what the operator reads while the
  // server is away. True when the grid's view reaches its database then.
  bool RenewGridView();
  // The same for the grid (RecordGridView::ReadAgain) and the idle time: what stops it is
  // told in a box where the operator's command asked, else in status panel 0. idle: the
  // idle time's re-read, which reads a view that still reaches its database again as well.
  bool ReadGridAgain(bool asked, bool idle = false);
  // The grid's rows kept outdated (a view lost with its server, a reload the server was
  // away for) are read again at the operator's next step on the grid, a click or a settings
  // page cancelled, as ReadGridAgain(false) does.
  void ReadLostGridAgain();
  // Before a command on the grid's rows: whether it may go on. A view whose connection
  // died is read again first (RenewGridView); the command stops where marks went with it.
  bool GridViewReady();
  // The record the program stored last since the grid's last reload (number 0: none): the
  // next one stands on it (see RequeryGrid). Another workstation's records move no grid.
  std::string storedTable_;
  qint64 storedNumber_ = 0;
  // Reads the idle grid again (see kGridIdleMs); started again by every reload and every
  // key, click or wheel turn on the grid and every move of its scroll bars by the operator.
  QTimer* gridIdle_ = nullptr;
  // Trace lines not yet on the trace page (one a line), how many, and the timer that puts
  // them there while the page is shown.
  mutable QString pendingTrace_;
  mutable qsizetype pendingLines_ = 0;
  QTimer* traceTimer_ = nullptr;
  void FlushTrace() const;
};

}  // namespace forms
