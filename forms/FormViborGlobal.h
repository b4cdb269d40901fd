#pragma once
// The global search window: the records of several record kinds in one grid. The
// operator ticks record kinds; the window copies their non-blob columns into the union
// table "GLOBAL_TABLE" (the kind's title in "RECORD_TYPE") and shows that table with the
// selection, search and sort of the main grid. It has a database connection of its own
// (the settings of "Database.cfg"), and keeps "GlobalTable.cfg".
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/TablesConfig.h"
#include "forms/NastrLogic.h"
#include "records/GlobalConfig.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QSqlRecord;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace records {
class DatabaseConnection;
class TableGlobalInit;
}  // namespace records

namespace gui {
class Panel;
}  // namespace gui

namespace forms {

class MainDatabase;
class RecordGridView;
class TFormNastr;
class TFormPrint;

// What the window needs of the main window. An empty function does nothing.
struct GlobalViewServices {
  std::function<void(const std::string& line)> LogTestLine;
  // Sends a row of a record table ("Number", "TypeDevice", "Data", "Edit") to the viewer
  // library with the view command; false when it did not go.
  std::function<bool(const std::string& table, const QSqlRecord& row)> ViewRecord;
  // Shows the settings window on a page (translated): false after Cancel.
  std::function<bool(QWidget* page)> ShowSettingsPage;
  // The main window's record kinds (the type sets name their positions).
  std::function<const TTypeList*()> MainKinds;
  // The main window's button size (0 large, 1 small, 2 modern): the tool bar's images.
  std::function<int()> ButtonSize;
};

class TFormViborGlobal : public QDialog, public records::GlobalViewWindow {
  Q_OBJECT
 public:
  // location: the database (with the user of "Database.cfg"); the configuration files
  // are those of the program folder.
  TFormViborGlobal(const std::string& location, TFormNastr* settings, TFormPrint* print,
                   GlobalViewServices services, QWidget* parent = nullptr);
  ~TFormViborGlobal() override;

  // Life of one showing (the main window calls them around its modal show).
  void FormShow();
  void FormClose();

  void RebuildGlobalView();
  // False where the statement was refused (a filter or sort column the table lacks): the
  // grid then shows what it showed, and the status bar tells why.
  bool RequeryGlobalTable();
  bool SaveGlobalViewConfig();
  void ReconnectGlobalDatabase();
  // Position in GlobalTypesList of the current row's kind; -1 when none.
  int CurrentRowTypeIndex() const;
  TBaseFieldData* FindGlobalField(const std::string& fieldName);
  records::TableGlobalInit* GetTableGlobalInit() const { return TableInit.get(); }
  // The window's own connection: the union table's rows it holds are this connection's.
  // It stays open between showings, so that the rows are filled again only when the kinds
  // change; CloseConnection closes it (the program's close, a backup or restore), and the
  // next showing opens it and fills the table anew.
  records::DatabaseConnection& Connection();
  void CloseConnection();
  // How many records of a kind one step of a fill copies, committed: a shutdown signal is
  // looked for between the steps, and a cancelled one is all the engine undoes.
  static constexpr int kFillSliceRows = 65536;

  // Commands.
  void NUpdateClick();
  void RecTypes_CheckBoxGroupClick();
  void BuildTypeSetsMenu();
  void TypeSetItemClick(QAction* item);
  void BuildGlobalColumnMenu();
  void GlobalColumnMenuItemClick(QAction* item);
  void ToolButtonVGSortClick();
  void NViborClick();
  void ToolButtonVGSearchClick();
  void DBGrid_ViborGlobalTitleClick(int column);
  void NPrintClick();
  void NCloseClick();
  void DBGrid_ViborGlobalDblClick();
  // A note the main window saved for a record, mirrored into the union table.
  void UpdateGlobalOperNote(const std::string& table, int number, const std::string& note);

  // The settings window's data while this window is up.
  NastrOwner& NastrData();

  // records::GlobalViewWindow
  records::WindowRect Placement() const override;
  void SetPlacement(const records::WindowRect& rect) override;
  records::WindowRect Desktop() const override;
  const TFieldList* GlobalFieldList() const override {
    return Fields ? &*Fields : nullptr;
  }
  records::TableGlobalInit* GlobalInit() const override { return TableInit.get(); }

  QString StatusText() const;

  // State.
  std::optional<TTypeList> GlobalTypesList;
  std::vector<int> ChosenTypes;
  std::vector<QCheckBox*> TypeCheckBoxes;
  std::vector<TFieldList> TypeFieldLists;
  std::optional<TFieldList> Fields;  // GlobalFieldList
  std::optional<TSortList> GlobalSortList;
  TSearchParams GlobalSearchParams;
  std::unique_ptr<records::TableGlobalInit> TableInit;
  records::ViborGlobal_ConfigFile GlobalConfig;
  bool RefillNeeded = false;
  // The titles stored in "RECORD_TYPE" are not those of the chosen kinds now (the
  // language was switched, or a title changed): the table waits for a refill.
  bool TitlesStale = false;

  // Controls.
  QMenuBar* MainMenu_ViborGlobal;
  QMenu* NTable;
  QAction* NUpdate;
  QAction* NSortir;
  QAction* NVibor;
  QAction* NSearch;
  QAction* NPrint;
  QAction* NClose;
  QMenu* NTypesSets;
  QMenu* NRecord;
  QMenu* NView;
  QToolBar* ToolBarVG;
  QToolButton* ToolButtonVGUpdate;
  QToolButton* ToolButtonVGSort;
  QToolButton* ToolButtonVGVibor;
  QToolButton* ToolButtonVGSearch;
  QToolButton* ToolButtonVGView;
  QToolButton* ToolButtonVGPrint;
  gui::Panel* PanelZapTypes;
  QGroupBox* GroupBox_ViborGlobal;
  gui::Panel* PanelViborGlobalTable;
  RecordGridView* DBGrid_ViborGlobal;
  QStatusBar* StatusBar_ViborGlobal;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class Owner;
  // Opens the connection where it is closed or lost; true when it is not the attachment
  // this was last asked on (opened anew now, or since: a read of the catalog opens a
  // connection that lost its server again by itself), whose union table then holds no rows.
  // Throws what the operator reads while the server of a lost connection is away; the grid
  // then keeps what it shows, and asks for the table again as it next reads the database.
  bool OpenConnection();
  // The union table filled again with the kinds of its last fill where the connection is
  // not the one that filled it (its server went away and came back); true then.
  bool FillAgainIfReopened();
  // The grid read again once its connection died (RecordGridView::ReadAgain): the table
  // filled again where it has to be, on the row the grid stood on. True when the grid then
  // reaches its database.
  bool ReadTableAgain();
  void ReadTypesList();
  void SetButtonImages(int buttonSize);
  void CreateTypeCheckBoxes();
  void LoadTypeFieldLists();
  void BuildGlobalFieldList();
  void ApplyGlobalColumnConfig();
  void OpenGlobalTable();
  // Copies the chosen kind at that place; tables: the user tables, global and
  // globalColumns: the union table and its columns, as the catalog names them.
  bool CopyTypeIntoGlobalTable(std::size_t place, const std::vector<std::string>& tables,
                               const std::optional<std::string>& global,
                               const std::vector<std::string>& globalColumns);
  void AddDefaultGlobalSort();
  void MarkChosenTypes();
  void CheckStoredTitles();
  void TakeColumnLayout();
  void SetStatus(const std::string& text);
  void Fail(const std::string& text);
  void Log(const std::string& line) const;
  // Runs Update first when the table waits for a refill.
  void UpdateIfNeeded();
  std::vector<int> TickedTypes() const;
  void ShowSortTitles();

  std::unique_ptr<MainDatabase> database_;
  std::unique_ptr<Owner> owner_;
  TFormNastr* settings_;
  TFormPrint* print_;
  GlobalViewServices services_;
  std::string tablesFile_;
  // The refill of a kind failed since the last grid query: its status text stays.
  std::string fillError_;
  // The titles of the kinds the last fill of the connection's union table wrote.
  std::set<std::string> filledTitles_;
  // The opening of the connection (DatabaseConnection::Opens) OpenConnection last met.
  std::uint64_t opened_ = 0;
  bool shown_ = false;
  QString imageSet_;  // the set of tool-bar images the buttons show
};

}  // namespace forms
