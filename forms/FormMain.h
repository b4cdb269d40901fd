#pragma once
// The main window: the record grid of one record kind, the menus and tool bars, the
// document pane and the trace page. It owns the state every other window works on.
#include <QMainWindow>
#include <QMap>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/MainDatabase.h"
#include "forms/MainState.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class QToolButton;

namespace records {
class DatabaseBackup;
}

namespace gui {
class CoolBar;
class Panel;
class TabSheet;
class TFormProgress;
}  // namespace gui

namespace forms {

class RecordGridView;
class TFormMessage;
class TFormPrint;

// Work of other parts of the program that the main window calls. An empty function
// means the part is not there: its commands stay disabled.
struct MainServices {
  // The viewer library reloads its language texts (after a language switch).
  std::function<void()> ReloadViewerTexts;
  // Imports one record file; true when it went to the viewer library.
  std::function<bool(const std::string& path, bool showMessages)> ImportRecordFile;
  // Imports the files listed in "SaveList.lst" (when the window is first shown).
  std::function<void()> ImportSaveList;
  // The operator login over the operator list: the access level after OK, nothing after
  // Cancel.
  std::function<std::optional<int>(TOperatorList& operators)> DeveloperLogin;
};

class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char* kVersion = "1.94";
  static QString Title();  // "KorvanLodex - Ver. 1.94"

  TFormMain(std::unique_ptr<MainDatabase> database, MainServices services = {},
            QWidget* parent = nullptr);
  ~TFormMain() override;

  MainState State;
  MainServices Services;
  MainDatabase& Database() { return *database_; }

  // Life of the window.
  void FormCreate();
  void FormShow();
  void FormClose();
  bool Created() const { return created_; }

  // Exceptions that reach the application.
  void ApplicationExceptionHandler(std::exception_ptr error);
  // The message of another start: numbers shown in status panel 0.
  void ShowReceivedMessage(qint32 wParam, qint32 lParam);
  void ShowHintInStatus(const QString& hint);
  void BringToFront();

  // Trace page.
  void LogTestLine(const std::string& text);
  std::string TraceText() const;

  // Record grid and kinds.
  void ReloadRecordGrid();
  void CBTypeChange();
  void FillRecordTypeCombo();
  void FillTemplateCombo();
  void BuildColumnMenu();
  void ColumnMenuItemClick(QAction* item);
  void DBGridTitleClick(int column);
  void DBGridCellClick(int row, Qt::KeyboardModifiers modifiers);
  bool DeleteCurrentRecord();
  void LocateRecordNumber(qint64 number);
  // The statement of the last reload and its bound values.
  const std::string& GridSql() const { return gridStatement_; }
  const std::vector<std::string>& GridValues() const { return gridValues_; }

  // Commands.
  void NResetTableClick();
  void NSelectAllClick();
  void NDelZapClick();
  void NSaveFileClick();
  void NReadFileClick();
  void NPreViewClick();
  void NPrintTableClick();
  void NSaveConfigClick();
  void NExitClick();
  void NPassWordClick();
  void SetButtonSize(int size);
  void CheckBoxViewDocumClick();
  void CheckBoxTestClick();
  void NBackUpClick();
  void NRestoreClick();
  void NUnBackUpClick();

  // Languages.
  void LoadLanguagesMenu();
  void LanguageItemClick(QAction* item);
  void ApplyLanguage();
  void TranslateHints();

  // Writes the configuration the window keeps (close, configuration save, kind change).
  void SaveInterface();
  void SaveColumnWidths();

  // Paths of the program folder's files.
  static std::string ProgramPath(const char* name);

  QAction* Item(const QString& name) const { return actions_.value(name); }
  QString StatusText(int panel) const;
  void SetStatusText(int panel, const QString& text);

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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildToolBars();
  QAction* AddItem(QMenu* menu, const char* name, const char* caption,
                   const QKeySequence& shortcut = QKeySequence(),
                   std::function<void()> handler = {});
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
  // icon: a standard picture of the style, or kDeleteIcon.
  static constexpr int kDeleteIcon = -1;
  QToolButton* AddToolButton(QToolBar* bar, const char* name, QAction* action, int icon);
  void ApplyDeveloperMode();
  void LoadFieldsFromFileConfig();
  QString SelectionWord() const;
  void UpdateMarkCount();
  bool TryCloseQuestionOpen() const;

  std::unique_ptr<MainDatabase> database_;
  std::unique_ptr<records::DatabaseBackup> backup_;
  std::unique_ptr<gui::TFormProgress> restoreNotice_;
  QMap<QString, QAction*> actions_;
  QLabel* statusPanels_[3] = {};
  bool created_ = false;
  bool shown_ = false;
  bool closed_ = false;
  std::string gridStatement_;
  std::vector<std::string> gridValues_;
};

}  // namespace forms
