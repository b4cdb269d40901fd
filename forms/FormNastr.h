#pragma once
// The settings window: one page per show (search, sort order, backup schedule, the maker
// page, selection, company names, record types), chosen by the command that opens it.
// The window works for the owner of the show (the main grid, or the global search window
// while that is open); its pages are thin views over NastrLogic.
#include <QDialog>
#include <vector>

#include "config/OperatorsConfig.h"
#include "forms/NastrLogic.h"
#include "records/link/SessionStates.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHeaderView;
class QTableWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace gui {
class Panel;
class RadioGroup;
class TabSheet;
}  // namespace gui

namespace forms {

class TFormPassWord;

class TFormNastr : public QDialog {
  Q_OBJECT
 public:
  // ui: the interface state (backup schedule, automatic connection, the global search
  // window being open); kinds: the record kinds of the record-types page; mainOwner: the
  // main grid.
  TFormNastr(records::InterfaceState& ui, TTypeList& kinds, NastrOwner& mainOwner,
             QWidget* parent = nullptr);
  ~TFormNastr() override;

  // The global search window's data, used while ui.GlobalViewOpen is set.
  void SetGlobalOwner(NastrOwner* owner) { globalOwner_ = owner; }
  // The field list the selection page writes into when MainTableMode is off (the
  // control report's); the main grid's when none.
  void SetReportFieldList(TFieldList* fields) { reportFields_ = fields; }
  // The login window the operators page confirms its changes with.
  void SetPassWordForm(TFormPassWord* window) { passWord_ = window; }
  bool MainTableMode = true;
  int TypeSetIndex = 0;

  // Shows the window modally on a page (translated first): 1 after OK, 2 after Cancel.
  int ShowPage(QWidget* page);
  // The steps of a show, for the window's own use and for tests.
  void Prepare(QWidget* page);
  void FormShow();
  void FormClose();
  void ButtonOKClick();
  void ButtonCanselClick();
  void ButtonDefaultClick();
  void ButtonFormsCfgClick();

  // Sort page.
  void SpeedButtonAddClick();
  void SpeedButtonDelClick();
  void SpeedButtonClearClick();
  void SpeedButtonUpClick();
  void SpeedButtonDownClick();
  void SpeedButtonClick(int row);
  void LabelSortirClick(int row);
  const SortPage& SortState() const { return sortPage_; }
  QPushButton* FindSortButton(int row) const;
  QLabel* FindSortLabel(int row) const;

  // Search page.
  void ComboBoxSearchChange();
  void RadioButtonSearchParamClick();

  // Selection page.
  void SpeedButtonAddViborClick();
  void SpeedButtonClearViborClick();
  // The rows as the operator left them.
  std::vector<TVibor> ViborRows() const;
  struct ViborControls {
    TVibor row;  // the field's copies
    QLabel* title = nullptr;
    QComboBox* value = nullptr;
    QComboBox* from = nullptr;
    QComboBox* to = nullptr;
    QCheckBox* valueCheck = nullptr;
    QCheckBox* rangeCheck = nullptr;
  };
  std::vector<ViborControls> ViborList;

  // Backup page.
  void CheckBoxBackUpClick();
  void CheckBoxBackUpBeginClick();
  void ComboBoxBackUpChange();

  // Record-types page.
  void RadioGroupDefaultTypesClick();
  std::vector<QCheckBox*> KindCheckBoxes;

  // Operators page: the working operator list, read from "Operators.cfg" at the show and
  // written there by OK.
  TOperatorList OperaList;
  void ShowOperatorGrid();
  void ButtonAddClick();
  void ButtonDelClick();
  void ButtonEditClick();
  void StringGridOperaKeyDown(int key);
  void HeaderControlOperaSectionResize();
  void StringGridOperaTopLeftChanged();

  // The controls, by their names.
  QTabWidget* PageControl;
  gui::Panel* PanelButtons;
  QPushButton* ButtonOK;
  QPushButton* ButtonCansel;
  QPushButton* ButtonDefault;

  gui::TabSheet* TabSheetSearch;
  gui::Panel* PanelSearchHead;
  QComboBox* ComboBoxSearch;
  QRadioButton* RadioButtonSearchParam;
  QRadioButton* RadioButtonSearchFromTo;
  QComboBox* ComboBoxSearchParam;
  QComboBox* ComboBoxSearchFrom;
  QComboBox* ComboBoxSearchTo;

  gui::TabSheet* TabSheetSortir;
  gui::Panel* PanelSortirHead;
  QListWidget* ListBoxSortir;
  QScrollArea* ScrollBoxSortir;

  gui::TabSheet* TabSheetBackUp;
  QCheckBox* CheckBoxBackUp;
  QComboBox* ComboBoxBackUp;
  QCheckBox* CheckBoxBackUpBegin;
  QComboBox* ComboBoxBackUpBegin;

  gui::TabSheet* TabSheetKorvan;
  QPushButton* ButtonFormsCfg;
  QCheckBox* CheckBoxAutoConnect;

  gui::TabSheet* TabSheetVibor;
  gui::Panel* PanelViborHead;
  QListWidget* ListBoxVibor;
  QScrollArea* ScrollBoxVibor;

  gui::TabSheet* TabSheetZavod;
  QLineEdit* EditZavod;
  QLineEdit* EditSubZavod;

  gui::TabSheet* TabSheetOpera;
  QLabel* LabelKodOpera;
  QGroupBox* GroupBoxOpera;
  gui::Panel* PanelOperTable;
  QHeaderView* HeaderControlOpera;
  QTableWidget* StringGridOpera;
  QPushButton* ButtonAdd;
  QPushButton* ButtonDel;
  QPushButton* ButtonEdit;
  QCheckBox* CheckBoxKodOpera;

  gui::TabSheet* TabSheetTypes;
  QGroupBox* GroupBoxTypes;
  gui::RadioGroup* RadioGroupDefaultTypes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  QString NextName();
  NastrOwner& FormData() const { return *formData_; }
  // Sort page.
  void ShowSortRows();
  // Search page.
  void FillSearchPage();
  // Selection page.
  void FillViborFieldList();
  void AddViborRow(const TVibor& row, const std::string& title, const TBaseFieldData& field);
  void ClearViborRows();
  void ValueCheckClick(std::size_t row);
  void RangeCheckClick(std::size_t row);
  void OfferViborTitles();
  TFieldList& SelectionTarget();
  // Backup and record-types pages.
  void FillBackUpPage();
  void FillKindCheckBoxes();
  void FillTypeSets();
  void ShowMessage(const std::string& text);

  records::InterfaceState& ui_;
  TTypeList& kinds_;
  NastrOwner& mainOwner_;
  NastrOwner* globalOwner_ = nullptr;
  NastrOwner* formData_;
  TFieldList* reportFields_ = nullptr;
  TFormPassWord* passWord_ = nullptr;
  int nameCounter_ = 0;
  int viborTop_ = 0;
  SortPage sortPage_;
  QWidget* sortRows_;
  QWidget* viborRows_;
  QWidget* typeBoxes_;
};

}  // namespace forms
