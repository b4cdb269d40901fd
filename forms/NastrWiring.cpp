// The main window's commands that open the settings window, and the main grid as the
// owner of the settings window's data.
#include <QAction>
#include <QComboBox>
#include <QMenuBar>

#include "config/Language.h"
#include "forms/FormMain.h"
#include "forms/FormNastr.h"
#include "forms/FormOtchet.h"
#include "forms/FormPassWord.h"
#include "forms/FormViborGlobal.h"
#include "records/link/SessionStates.h"
#include "viewer/protocol/ViewerProtocol.h"
#include "gui/Translate.h"
#include "forms/GridLogic.h"
#include "forms/GridModel.h"
#include "gui/Widgets.h"
#include "forms/MainConfig.h"
#include "forms/SettingsNotSaved.h"

namespace forms {

// The main grid's field list, sort order and search request, with "Tables.cfg".
class MainNastrOwner : public NastrOwner {
 public:
  // Only references are held: the grid, combo and configuration must outlive the owner.
  MainNastrOwner(GridModel& grid, QComboBox& kindCombo, MainConfigFiles& config)
      : grid_(grid), kindCombo_(kindCombo), config_(config) {}
  TFieldList& FieldList() override { return grid_.State.FieldList; }
  TSortList& SortList() override { return grid_.State.SortList; }
  TSearchParams& SearchParams() override { return grid_.State.SearchParams; }
  std::string ConfigFile() const override { return config_.TablesPath(); }
  // The caption follows the kind chosen in the combo at the moment it is asked for.
  std::string Title() const override { return kindCombo_.currentText().toStdString(); }
  bool SaveSortOrder(const TSortList& sortList) override {
    // A section number of 0 or less means no section in the file, and the order is then not
    // written.
    const int section = KindSectionNumber(grid_.State.typesList, grid_.State.CurrentType);
    // The operator's order replaces the saved one the grid could not sort by.
    grid_.State.SavedSortList.clear();
    std::string error;
    const bool written =
        section > 0 && ::SaveSortOrder(ConfigFile(), sortList, section, false, &error);
    // The outcome and error are passed to TellNotSaved whether or not the write succeeded.
    TellNotSaved(ConfigFile(), written, error);
    return written;
  }

 private:
  GridModel& grid_;
  QComboBox& kindCombo_;
  MainConfigFiles& config_;
};

void TFormMain::CreateFormNastr() {
  // The owner is built first because the settings window keeps a reference to it.
  nastrOwner_ = std::make_unique<MainNastrOwner>(*grid_, *CBType, *config_);
  FormNastr = new TFormNastr(UiState, grid_->State.typesList, *nastrOwner_, this);
  FormPassWord = new TFormPassWord(this);
  // Ending the program from the password window closes the main window.
  FormPassWord->EndProgram = [this] { close(); };
  FormNastr->SetPassWordForm(FormPassWord);
  FormOtchet = new TFormOtchet(database_->Location(), this);
  GlobalViewServices global;
  global.LogTestLine = [this](const std::string& line) { LogTestLine(line); };
  global.ViewRecord = [this](const std::string& table, const QSqlRecord& row) {
    // Reports false when no record sender is set.
    return Services.SendTableRecord && Services.SendTableRecord(table, row, vcView);
  };
  global.ShowSettingsPage = [this](QWidget* page) { return ShowSettingsPage(page); };
  global.MainKinds = [this]() -> const TTypeList* { return &grid_->State.typesList; };
  global.ButtonSize = [this] { return UiState.Interface.ButtonSize; };
  FormViborGlobal =
      new TFormViborGlobal(database_->Location(), FormNastr, FormPrint, std::move(global), this);
  // The global search window exists only now, so its data can be handed to the settings window as
  // the second owner.
  FormNastr->SetGlobalOwner(&FormViborGlobal->NastrData());
}

void TFormMain::NGlobalSearchClick() {
  if (!FormViborGlobal) return;
  FormViborGlobal->setWindowTitle(
      QString::fromStdString(GetLanguageText("FormViborGlobal", "Поиск по всем записям")));
  gui::TranslateForm(FormViborGlobal);
  gui::TranslateMenu(FormViborGlobal->MainMenu_ViborGlobal);
  UiState.GlobalViewOpen = true;
  // The destructor runs when the function exits, even when exec throws, so the window is always
  // closed and the flag always cleared.
  struct Closed {
    TFormMain& w;
    ~Closed() {
      w.FormViborGlobal->FormClose();
      w.UiState.GlobalViewOpen = false;
    }
  } closed{*this};
  FormViborGlobal->FormShow();
  FormViborGlobal->exec();
}

void TFormMain::NOpersClick() {
  if (!ShowSettingsPage(FormNastr->TabSheetOpera)) return;
  config_->LoadOperators();
  ReloadRecordGrid();
}

std::optional<int> TFormMain::DeviceOperatorLogin() {
  std::optional<int> level = forms::DeviceOperatorLogin(*FormPassWord, Operators.OperatorList);
  // A failed or cancelled login closes the main window; the caller still gets the empty result.
  if (!level) close();
  return level;
}

void TFormMain::ShowControlReport() {
  gui::TranslateForm(FormOtchet);
  gui::TranslateMenu(FormOtchet->MainMenu);
  records::GridState& grid = grid_->State;
  const int index = FindTypeIndex(&grid.typesList, CBType->currentText().toStdString());
  FormOtchet->LoadReportKind(config_->TablesPath(), index, UiState.DeveloperMode);
  // Set false here, while NViborClick sets it true, before the selection page is shown.
  FormNastr->MainTableMode = false;
  FormNastr->SetReportFieldList(&FormOtchet->ReportFieldList());
  const bool ok = ShowSettingsPage(FormNastr->TabSheetVibor);
  // The report's field list is lent only while the page is shown, and is taken back before either
  // return.
  FormNastr->SetReportFieldList(nullptr);
  if (!ok) return;
  FormOtchet->FormShow(CBType->currentText().toStdString(), grid.CurrentType);
  FormOtchet->exec();
  FormOtchet->FormClose();
}

bool TFormMain::ShowSettingsPage(QWidget* page) {
  // Only a result of 2 counts as cancelled; every other result counts as accepted.
  const bool ok = FormNastr->ShowPage(page) != 2;
  SetStatusText(0, QString::fromStdString(
                       ok ? GetLanguageText("TextStatusBar4", "Изменяем параметры")
                          : GetLanguageText("TextStatusBar3", "НЕ изменяем параметры")));
  // A page cancelled reads nothing more: the grid's rows that waited for their server are
  // read now.
  if (!ok) ReadLostGridAgain();
  return ok;
}

void TFormMain::NSortirClick() {
  if (!ShowSettingsPage(FormNastr->TabSheetSortir)) return;
  records::GridState& grid = grid_->State;
  const int index = FindTypeIndex(&grid.typesList, CBType->currentText().toStdString());
  // The page writes the order through MainNastrOwner::SaveSortOrder into the tables file, so the
  // grid reads it back from there before reloading.
  LoadSortOrder(config_->TablesPath(), KindSectionNumber(grid.typesList, index), grid.SortList,
                grid.FieldList, false);
  ReloadRecordGrid();
}

void TFormMain::NViborClick() {
  FormNastr->MainTableMode = true;
  if (!ShowSettingsPage(FormNastr->TabSheetVibor)) return;
  // The accepted selection is saved before the grid is read again.
  config_->SaveSelection();
  ReloadRecordGrid();
}

void TFormMain::NSearchClick() {
  if (ShowSettingsPage(FormNastr->TabSheetSearch)) ReloadRecordGrid();
}

void TFormMain::NBackUpNastrClick() {
  // A hidden menu item blocks the page; when no item is found, the page still opens.
  if (QAction* item = Item("NBackUpNastr"); item && !item->isVisible()) return;
  ShowSettingsPage(FormNastr->TabSheetBackUp);
}

void TFormMain::NKorvanClick() {
  if (QAction* item = Item("NKorvan"); item && !item->isVisible()) return;
  ShowSettingsPage(FormNastr->TabSheetKorvan);
}

void TFormMain::ToolButtonTypesClick() {
  if (!ShowSettingsPage(FormNastr->TabSheetTypes)) return;
  FillRecordTypeCombo();
  // The combo is filled anew, so the first kind is chosen (or none when it is empty), and
  // CBTypeChange is called to rebuild the view.
  CBType->setCurrentIndex(CBType->count() > 0 ? 0 : -1);
  CBTypeChange();
}

}  // namespace forms

namespace forms {

void AddDialogServices(MainServices& services, TFormMain*& holder) {
  // The lambdas capture the holder pointer by reference, so that pointer variable must outlive the
  // services. Until it is set, both services do nothing.
  services.DeveloperLogin = [&holder](TOperatorList& operators) -> std::optional<int> {
    if (!holder || !holder->FormPassWord) return std::nullopt;
    TFormPassWord& window = *holder->FormPassWord;
    window.Mode = 3;
    window.OperList = &operators;
    window.OperatorIndex = -1;
    // Any modal result other than 1 gives no access level.
    if (window.ShowModal() != 1) return std::nullopt;
    return window.AccessLevel;
  };
  services.ShowControlReport = [&holder] {
    if (holder) holder->ShowControlReport();
  };
}

}  // namespace forms
