#pragma once
// The import window: record files from a folder, rows of another record database,
// record files of a connected instrument, and stored records sent to an instrument, one
// page per opening. A thin view over the import logic (import/ReadData.h) and the other
// database (forms/SourceDatabase.h); the main window lends it its states.
#include <QDialog>
#include <QElapsedTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/TablesConfig.h"
#include "import/ReadData.h"
#include "records/RecordSql.h"

class QComboBox;
class QFileSystemModel;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTreeView;

namespace gui {
class Panel;
class TabSheet;
}  // namespace gui

namespace forms {

class TFormMain;
class RecordGridView;
class SourceDatabase;

class TFormReadData : public QDialog {
  Q_OBJECT
 public:
  explicit TFormReadData(TFormMain& main);
  ~TFormReadData() override;

  // Prepares the page chosen, shows the window modally (unless a refused login ends the
  // program first) and releases the page's lists when it closes.
  int ShowModal();

  // The folder list's file filter entries.
  static constexpr const char* kFileFilter = "All files (*.*)|*.*|ASD files|*.asd|ASK files|*.ask";

  void FormShow();
  void FormClose();
  void ButtonReadDirClick();
  void ButtonSendToBaseClick();
  void ButtonViewClick();
  void FileListBoxDblClick() { ButtonViewClick(); }
  void ButtonSelectAllClick();
  void ButtonVideoClick();
  void ButtonUpgradeClick();
  void ButtonExitClick();
  void CBTypeChange();
  void CheckListBoxDeviceTypeZapClick();
  void DirectoryListBoxChange();
  void FilterComboBoxChange();
  // The selection handlers of the three lists: view and send exactly when a line is chosen.
  void FileListBoxClick();
  void ListBoxDeviceFilesClick();
  void ListBoxWriteDeviceFilesClick();
  void PanelReadFilesLeftResize();
  void PanelReadFilesRightResize();
  void OpenSourceTable();
  bool OpenBulkDevice() { return Logic().OpenBulkDevice(); }
  void ListBulkFiles(std::vector<std::string>& list) { Logic().ListBulkFiles(list); }
  int ReadBulkInfo(device::DEVICE_INFO& info) { return Logic().ReadBulkInfo(info); }

  // What a page holds, for the main window's commands and tests.
  imports::ReadDataLogic& Logic();
  const imports::TWriteList& WriteList() const { return writeList_; }
  // The file page's folder (absolute) and its selected files as absolute paths.
  QString CurrentFolder() const;
  std::vector<std::string> SelectedFiles() const;
  void SetCurrentFolder(const QString& folder);
  // The plain waits of the window (300 ms after closing the other database, 1000 ms
  // after each of its rows); tests replace them.
  std::function<void(int ms)> Wait;
  // True while a run of the window is going on.
  bool Running() const { return running_; }

  gui::Panel* PanelDir;
  QLabel* LabelFrom;
  QLabel* LabelDir;
  gui::Panel* PanelButton;
  QPushButton* ButtonReadDir;
  QPushButton* ButtonSelectAll;
  QPushButton* ButtonView;
  QPushButton* ButtonSendToBase;
  QPushButton* ButtonUpgrade;
  QPushButton* ButtonVideo;
  QPushButton* ButtonExit;
  QTabWidget* PageControlReadData;
  gui::TabSheet* TabSheetLoadFiles;
  gui::Panel* PanelReadFilesLeft;
  gui::Panel* PanelReadFilesRight;
  QSplitter* SplitterDir_Files;
  QFrame* BevelReadFilesLeft;
  QFrame* BevelReadFilesRight;
  gui::Panel* PanelListBoxes;
  QComboBox* DriveComboBox;
  QTreeView* DirectoryListBox;
  QListWidget* FileListBox;
  QComboBox* FilterComboBox;
  gui::TabSheet* TabSheetReadDb;
  gui::Panel* PanelHead;
  QLabel* LabelType;
  QComboBox* CBType;
  RecordGridView* DBGrid;
  gui::TabSheet* TabSheetReadDevice;
  gui::Panel* PanelDeviceTypeZap;
  gui::Panel* PanelDeviceTypeZap_Head;
  QListWidget* CheckListBoxDeviceTypeZap;
  QSplitter* SplitterTypeZap_Files;
  gui::Panel* PanelDeviceFiles;
  gui::Panel* PanelDeviceFiles_Head;
  QListWidget* ListBoxDeviceFiles;
  gui::TabSheet* TabSheetWriteDevice;
  gui::Panel* PanelWriteDeviceFiles;
  gui::Panel* PanelWriteDeviceFilesHead;
  QListWidget* ListBoxWriteDeviceFiles;
  QStatusBar* StatusBar;

  // Closes the window unless a run is going on.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QWidget* Page() const;
  void SetButtonStates(bool lineSelected);
  void ShowDuration(const QElapsedTimer& clock);
  void ApplySearch(const imports::SearchOutcome& outcome);
  std::vector<std::string> SelectedLines(QListWidget* list) const;
  std::vector<bool> SelectedFlags(QListWidget* list) const;
  imports::ReadDataLogic::RecordReader StoredRecordReader();
  void FillWriteList();
  // The lines of the write list: the display names of its entries on the present link.
  void NameWriteList();
  void SendSourceRows(std::uint8_t code, bool marked);
  void WaitMs(int ms);
  // The buttons of the window are off while a run goes on (the progress window's stop
  // stays): a close or a second run from a progress step would free what the run walks.
  class RunScope;

  TFormMain& main_;
  std::unique_ptr<imports::ReadDataLogic> logic_;
  std::unique_ptr<SourceDatabase> source_;
  TTypeList sourceKinds_;
  TFieldList sourceFields_;
  int sourceKind_ = -1;
  imports::TWriteList writeList_;
  // The records of the write list as the grid showed them, by number.
  std::map<std::int32_t, records::RecordSeen> writeSeen_;
  QFileSystemModel* dirModel_;
  QString currentFolder_;
  bool running_ = false;
  bool endProgram_ = false;
};

}  // namespace forms
