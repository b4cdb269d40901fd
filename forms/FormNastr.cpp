/*
 * A settings dialog with one hidden tab per settings page (search, sort order, backup schedule,
 * auto-connect, selection, company names, operators, record types); ShowPage opens a single page
 * and runs it modally. Before exec, FormShow fills the chosen page from the interface state, the
 * field lists of the current owner, the operators file or the record kinds, and fixes the window's
 * size and title. ButtonOKClick checks and writes back only that page's controls, and keeps the
 * window open when a check fails. FormClose then drops what the page built at run time. Sort rows,
 * selection rows and type check boxes are built while the dialog runs, with names from NextName;
 * ViborList and KindCheckBoxes keep them, and the sort rows are found again by name prefix and
 * "row" property.
 */
#include "forms/FormNastr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/FormsConfig.h"
#include "forms/FormPassWord.h"
#include "config/Language.h"
#include "gui/Application.h"
#include "gui/Prompts.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"

namespace forms {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Looks up the translated text for key and falls back to defaultText.
QString Text(const char* key, const char* defaultText) {
  return Q(GetLanguageText(key, defaultText));
}

// A title label that reports clicks (the title of a sort row).
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Left empty, a click only gets QLabel's own handling.
  std::function<void()> onClick;

 protected:
  // The base handler runs first; the callback then runs inside gui::Guarded, as the dialog's other
  // handlers do.
  void mousePressEvent(QMouseEvent* event) override {
    QLabel::mousePressEvent(event);
    if (onClick) gui::Guarded([this] { onClick(); });
  }
};

using gui::Named;

// A framed caption strip 28 pixels high, placed at the top of a page.
gui::Panel* HeadPanel(QWidget* parent, const char* name, const char* caption = "") {
  auto* panel = Named(new gui::Panel(parent), name);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->SetCaption(QString::fromUtf8(caption));
  panel->setFixedHeight(28);
  return panel;
}

// A combo is white while it takes input and silver while it does not.
void SetInputState(QComboBox* combo, bool enabled) {
  // A null combo is accepted because rows without limits have no From and To combos.
  if (!combo) return;
  combo->setEnabled(enabled);
  QPalette palette = combo->palette();
  palette.setColor(QPalette::Base, enabled ? Qt::white : QColor(192, 192, 192));
  combo->setPalette(palette);
}

// The entries of an enumerated field (drop-down list), or none (a plain edit).
void FillChoices(QComboBox* combo, const std::vector<std::string>& texts) {
  // The typed text survives the refill: an edit showing "5" still shows "5" once its entries are
  // replaced.
  const QString keep = combo->currentText();
  combo->clear();
  for (const auto& text : texts) combo->addItem(Q(text));
  combo->setCurrentText(keep);
}

// Editable, and NoInsert keeps typed text from being added to the list as a new entry.
QComboBox* Edit(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

// Fields are height, then width. A zero height leaves the window's size as it was, and a null key
// leaves its title as it was.
struct PageSize {
  int height, width;
  const char* key;
  const char* caption;
};

}  // namespace

// formData_ points at the main owner until FormShow decides between it and the global owner.
TFormNastr::TFormNastr(records::InterfaceState& ui, TTypeList& kinds, NastrOwner& mainOwner,
                       QWidget* parent)
    : QDialog(parent), ui_(ui), kinds_(kinds), mainOwner_(mainOwner), formData_(&mainOwner) {
  setObjectName("FormNastr");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  BuildControls();
  // Registers this window under its name for translation; the destructor clears the entry with
  // nullptr.
  gui::RegisterTranslatedForm("FormNastr", this);
}

TFormNastr::~TFormNastr() { gui::RegisterTranslatedForm("FormNastr", nullptr); }

// The counter only grows, so no two controls made at run time ever share a name. The
// "SubComponent" prefix is how ShowSortRows, ClearViborRows and the Find methods tell them apart
// from the designed controls.
QString TFormNastr::NextName() { return "SubComponent" + QString::number(nameCounter_++); }

void TFormNastr::ShowMessage(const std::string& text) {
  // Every message from this dialog appears as a warning box under the program's title.
  gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, "KorvanLodex", text);
}

// --------------------------------------------------------------------------- controls

void TFormNastr::BuildControls() {
  // The page area gets the stretch, so the button strip keeps its height at the bottom.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->setSpacing(4);
  PageControl = Named(new QTabWidget(this), "PageControl");
  PageControl->tabBar()->hide();  // the window never shows tabs
  outer->addWidget(PageControl, 1);
  PanelButtons = Named(new gui::Panel(this), "PanelButtons");
  auto* buttons = new QHBoxLayout(PanelButtons);
  buttons->setContentsMargins(4, 4, 4, 4);
  ButtonOK = Named(new QPushButton("OK", PanelButtons), "ButtonOK");
  ButtonCansel = Named(new QPushButton("Cancelar", PanelButtons), "ButtonCansel");
  ButtonDefault = Named(new QPushButton("Por defecto", PanelButtons), "ButtonDefault");
  // Enter goes to OK; the page buttons below turn autoDefault off so that they never take Enter
  // instead.
  ButtonOK->setDefault(true);
  buttons->addStretch(1);
  for (QPushButton* b : {ButtonOK, ButtonCansel, ButtonDefault}) {
    b->setMinimumWidth(110);
    buttons->addWidget(b);
  }
  outer->addWidget(PanelButtons);
  // Turns a member handler into a slot that calls it through gui::Guarded; every connection in
  // this method goes through it.
  auto guard = [this](void (TFormNastr::*handler)()) {
    return [this, handler] { gui::Guarded([this, handler] { (this->*handler)(); }); };
  };
  connect(ButtonOK, &QPushButton::clicked, this, guard(&TFormNastr::ButtonOKClick));
  connect(ButtonCansel, &QPushButton::clicked, this, guard(&TFormNastr::ButtonCanselClick));
  connect(ButtonDefault, &QPushButton::clicked, this, guard(&TFormNastr::ButtonDefaultClick));

  // Each page is a tab named after itself. The tab bar is hidden, so the only way a page appears
  // is through ShowPage.
  auto page = [this](const char* name) {
    auto* sheet = Named(new gui::TabSheet, name);
    PageControl->addTab(sheet, name);
    return sheet;
  };

  // Search.
  TabSheetSearch = page("TabSheetSearch");
  {
    auto* layout = new QVBoxLayout(TabSheetSearch);
    PanelSearchHead = HeadPanel(TabSheetSearch, "PanelSearchHead");
    layout->addWidget(PanelSearchHead);
    auto* group = Named(new QGroupBox(TabSheetSearch), "GroupBoxSearch");
    auto* grid = new QGridLayout(group);
    grid->addWidget(Named(new QLabel(QString::fromUtf8("Denominación -"), group), "LabelSearchHead"),
                    0, 0);
    ComboBoxSearch = Named(Edit(group), "ComboBoxSearch");
    grid->addWidget(ComboBoxSearch, 0, 1, 1, 2);
    RadioButtonSearchParam =
        Named(new QRadioButton(QString::fromUtf8("Valor -"), group), "RadioButtonSearchParam");
    grid->addWidget(RadioButtonSearchParam, 1, 0);
    ComboBoxSearchParam = Named(Edit(group), "ComboBoxSearchParam");
    grid->addWidget(ComboBoxSearchParam, 1, 1, 1, 2);
    RadioButtonSearchFromTo = Named(new QRadioButton(QString::fromUtf8("Límites - "), group),
                                    "RadioButtonSearchFromTo");
    grid->addWidget(RadioButtonSearchFromTo, 2, 0);
    grid->addWidget(Named(new QLabel(QString::fromUtf8("desde"), group), "LabelSearchFrom"), 2, 1);
    ComboBoxSearchFrom = Named(Edit(group), "ComboBoxSearchFrom");
    grid->addWidget(ComboBoxSearchFrom, 2, 2);
    grid->addWidget(Named(new QLabel(QString::fromUtf8("hasta"), group), "LabelSearchTo"), 3, 1);
    ComboBoxSearchTo = Named(Edit(group), "ComboBoxSearchTo");
    grid->addWidget(ComboBoxSearchTo, 3, 2);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(ComboBoxSearch, &QComboBox::currentTextChanged, this,
            guard(&TFormNastr::ComboBoxSearchChange));
    // Switching between the radios fires toggled on both of them. The handler reads both states,
    // so the order of the two calls does not matter.
    for (QRadioButton* radio : {RadioButtonSearchParam, RadioButtonSearchFromTo})
      connect(radio, &QRadioButton::toggled, this, guard(&TFormNastr::RadioButtonSearchParamClick));
  }

  // Sort order.
  TabSheetSortir = page("TabSheetSortir");
  {
    auto* layout = new QVBoxLayout(TabSheetSortir);
    PanelSortirHead = HeadPanel(TabSheetSortir, "PanelSortirHead");
    layout->addWidget(PanelSortirHead);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Named(new QLabel(QString::fromUtf8("Список полей таблицы"), TabSheetSortir),
                          "LabelSortirList"));
    ListBoxSortir = Named(new QListWidget(TabSheetSortir), "ListBoxSortir");
    left->addWidget(ListBoxSortir, 1);
    row->addLayout(left, 1);
    auto* middle = new QVBoxLayout;
    middle->addSpacing(20);
    struct {
      const char* name;
      const char* text;
      void (TFormNastr::*handler)();
      QStyle::StandardPixmap icon;
    } const kButtons[] = {
        {"SpeedButtonAdd", "Добавить", &TFormNastr::SpeedButtonAddClick, QStyle::SP_CustomBase},
        {"SpeedButtonDel", "Удалить", &TFormNastr::SpeedButtonDelClick, QStyle::SP_CustomBase},
        {"SpeedButtonClear", "Очистить", &TFormNastr::SpeedButtonClearClick, QStyle::SP_CustomBase},
        {"SpeedButtonUp", "", &TFormNastr::SpeedButtonUpClick, QStyle::SP_ArrowUp},
        {"SpeedButtonDown", "", &TFormNastr::SpeedButtonDownClick, QStyle::SP_ArrowDown},
    };
    // SP_CustomBase marks a button that shows its caption and no icon; only the Up and Down
    // buttons get arrow icons.
    for (const auto& b : kButtons) {
      auto* button = Named(new QPushButton(QString::fromUtf8(b.text), TabSheetSortir), b.name);
      if (b.icon != QStyle::SP_CustomBase) button->setIcon(style()->standardIcon(b.icon));
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, guard(b.handler));
      middle->addWidget(button);
    }
    middle->addStretch(1);
    row->addLayout(middle);
    auto* right = new QVBoxLayout;
    right->addWidget(Named(new QLabel(QString::fromUtf8("Поля для сортировки"), TabSheetSortir),
                           "LabelSortirFields"));
    ScrollBoxSortir = Named(new QScrollArea(TabSheetSortir), "ScrollBoxSortir");
    ScrollBoxSortir->setWidgetResizable(true);
    // The container for the sort rows. Its layout ends in a stretch, so ShowSortRows inserts rows
    // ahead of it and they stack from the top.
    sortRows_ = new QWidget;
    auto* rows = new QVBoxLayout(sortRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addStretch(1);
    ScrollBoxSortir->setWidget(sortRows_);
    right->addWidget(ScrollBoxSortir, 1);
    row->addLayout(right, 1);
    layout->addLayout(row, 1);
  }

  // Backup schedule.
  TabSheetBackUp = page("TabSheetBackUp");
  {
    auto* layout = new QVBoxLayout(TabSheetBackUp);
    layout->addWidget(HeadPanel(TabSheetBackUp, "PanelBackUpHead", "Copia de reserva la BD"));
    auto* group = Named(new QGroupBox(QString::fromUtf8("Periodicidad de la copia de reserva"),
                                      TabSheetBackUp),
                        "GroupBoxBackUp");
    auto* grid = new QGridLayout(group);
    CheckBoxBackUp = Named(new QCheckBox(QString::fromUtf8("Arrancar con la periodicadad en"), group),
                           "CheckBoxBackUp");
    ComboBoxBackUp = Named(Edit(group), "ComboBoxBackUp");
    // Preset periods in days; the edit also takes any other text, which ButtonOKClick checks
    // through ReadBackupPage.
    ComboBoxBackUp->addItems({"7", "15", "30", "60", "90", "120", "180", "365"});
    ComboBoxBackUp->setMinimumWidth(70);
    CheckBoxBackUpBegin = Named(
        new QCheckBox(QString::fromUtf8("Arrancar en el comienzo del cada"), group), "CheckBoxBackUpBegin");
    // Not editable: its entries come from the language texts in FillBackUpPage, and OK reads only
    // its index.
    ComboBoxBackUpBegin = Named(new QComboBox(group), "ComboBoxBackUpBegin");
    grid->addWidget(CheckBoxBackUp, 0, 0, 1, 2);
    grid->addWidget(ComboBoxBackUp, 1, 0);
    grid->addWidget(Named(new QLabel(QString::fromUtf8("días"), group), "LabelBackUpDays"), 1, 1);
    grid->addWidget(CheckBoxBackUpBegin, 2, 0, 1, 2);
    grid->addWidget(ComboBoxBackUpBegin, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(CheckBoxBackUp, &QCheckBox::clicked, this, guard(&TFormNastr::CheckBoxBackUpClick));
    connect(CheckBoxBackUpBegin, &QCheckBox::clicked, this,
            guard(&TFormNastr::CheckBoxBackUpBeginClick));
    connect(ComboBoxBackUp, &QComboBox::currentTextChanged, this,
            guard(&TFormNastr::ComboBoxBackUpChange));
  }

  // The maker page.
  TabSheetKorvan = page("TabSheetKorvan");
  {
    auto* layout = new QVBoxLayout(TabSheetKorvan);
    ButtonFormsCfg =
        Named(new QPushButton(QString::fromUtf8("Создать FormsCfg"), TabSheetKorvan), "ButtonFormsCfg");
    ButtonFormsCfg->setAutoDefault(false);
    CheckBoxAutoConnect = Named(
        new QCheckBox(QString::fromUtf8("Автоматически подключаться к серверу Forms"), TabSheetKorvan),
        "CheckBoxAutoConnect");
    layout->addWidget(ButtonFormsCfg, 0, Qt::AlignLeft);
    layout->addWidget(CheckBoxAutoConnect);
    layout->addStretch(1);
    connect(ButtonFormsCfg, &QPushButton::clicked, this, guard(&TFormNastr::ButtonFormsCfgClick));
  }

  // Selection.
  TabSheetVibor = page("TabSheetVibor");
  {
    auto* layout = new QVBoxLayout(TabSheetVibor);
    PanelViborHead = HeadPanel(TabSheetVibor, "PanelViborHead");
    layout->addWidget(PanelViborHead);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Named(new QLabel(QString::fromUtf8("Список полей таблицы"), TabSheetVibor),
                          "LabelViborList"));
    ListBoxVibor = Named(new QListWidget(TabSheetVibor), "ListBoxVibor");
    left->addWidget(ListBoxVibor, 1);
    row->addLayout(left, 1);
    auto* middle = new QVBoxLayout;
    middle->addSpacing(20);
    auto* add = Named(new QPushButton(QString::fromUtf8("Добавить"), TabSheetVibor),
                      "SpeedButtonAddVibor");
    auto* clear = Named(new QPushButton(QString::fromUtf8("Очистить"), TabSheetVibor),
                        "SpeedButtonClearVibor");
    for (QPushButton* b : {add, clear}) {
      b->setAutoDefault(false);
      middle->addWidget(b);
    }
    middle->addStretch(1);
    connect(add, &QPushButton::clicked, this, guard(&TFormNastr::SpeedButtonAddViborClick));
    connect(clear, &QPushButton::clicked, this, guard(&TFormNastr::SpeedButtonClearViborClick));
    row->addLayout(middle);
    auto* right = new QVBoxLayout;
    right->addWidget(Named(new QLabel(QString::fromUtf8("Поля для выборки"), TabSheetVibor),
                           "LabelViborFields"));
    ScrollBoxVibor = Named(new QScrollArea(TabSheetVibor), "ScrollBoxVibor");
    // The selection rows are placed by fixed geometry rather than by a layout, so AddViborRow
    // resizes viborRows_ itself as rows are added.
    ScrollBoxVibor->setWidgetResizable(false);
    ScrollBoxVibor->setMinimumWidth(440);
    viborRows_ = new QWidget;
    viborRows_->resize(420, 10);
    ScrollBoxVibor->setWidget(viborRows_);
    right->addWidget(ScrollBoxVibor, 1);
    row->addLayout(right);
    layout->addLayout(row, 1);
  }

  // Company names.
  TabSheetZavod = page("TabSheetZavod");
  {
    auto* layout = new QVBoxLayout(TabSheetZavod);
    QFont bold = font();
    bold.setBold(true);
    // Both groups are built the same way; each tuple carries the address of the member that
    // receives its line edit.
    for (auto [groupName, groupText, editName, edit] :
         {std::tuple{"GroupBoxZavod", "Предприятие", "EditZavod", &EditZavod},
          std::tuple{"GroupBoxSubZavod", "Подразделение", "EditSubZavod", &EditSubZavod}}) {
      auto* group = Named(new QGroupBox(QString::fromUtf8(groupText), TabSheetZavod), groupName);
      auto* inner = new QVBoxLayout(group);
      *edit = Named(new QLineEdit(group), editName);
      (*edit)->setFont(bold);
      inner->addWidget(*edit);
      layout->addWidget(group);
    }
    layout->addStretch(1);
  }

  // Operators.
  TabSheetOpera = page("TabSheetOpera");
  {
    auto* layout = new QVBoxLayout(TabSheetOpera);
    LabelKodOpera = Named(
        new QLabel(QString::fromUtf8("ВНИМАНИЕ !!! Данные о коде оператора вводятся только для "
                                     "дефектоскопов НР-31, ЛК-45Р, ЛК-36, ЛК-36Р и ЛК-54"),
                   TabSheetOpera),
        "LabelKodOpera");
    LabelKodOpera->setWordWrap(true);
    layout->addWidget(LabelKodOpera);
    GroupBoxOpera = Named(
        new QGroupBox(QString::fromUtf8(" Настройка имен операторов "), TabSheetOpera),
        "GroupBoxOpera");
    auto* inner = new QHBoxLayout(GroupBoxOpera);
    PanelOperTable = Named(new gui::Panel(GroupBoxOpera), "PanelOperTable");
    auto* table = new QVBoxLayout(PanelOperTable);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(0);
    // A separate header above a grid whose own headers are hidden; sectionResized and the grid's
    // scroll bar keep the two aligned.
    HeaderControlOpera = Named(new QHeaderView(Qt::Horizontal, PanelOperTable), "HeaderControlOpera");
    auto* sections = new QStandardItemModel(0, 4, HeaderControlOpera);
    int column = 0;
    for (const char* title : {"№", "Код", "Фамилия И.О.", "Пароль"})
      sections->setHeaderData(column++, Qt::Horizontal, QString::fromUtf8(title));
    HeaderControlOpera->setModel(sections);
    HeaderControlOpera->setSectionResizeMode(QHeaderView::Interactive);
    HeaderControlOpera->setStretchLastSection(false);
    HeaderControlOpera->setMinimumSectionSize(0);
    HeaderControlOpera->setFixedHeight(HeaderControlOpera->fontMetrics().height() + 8);
    column = 0;
    // Starting widths of the number, code, name and password columns; FormShow resizes the name
    // and password columns again.
    for (int width : {30, 50, 180, 50}) HeaderControlOpera->resizeSection(column++, width);
    table->addWidget(HeaderControlOpera);
    StringGridOpera = Named(new QTableWidget(0, 4, PanelOperTable), "StringGridOpera");
    StringGridOpera->horizontalHeader()->hide();
    StringGridOpera->verticalHeader()->hide();
    StringGridOpera->verticalHeader()->setDefaultSectionSize(16);
    StringGridOpera->horizontalHeader()->setMinimumSectionSize(0);
    StringGridOpera->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridOpera->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridOpera->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets eventFilter see the grid's keys before the grid handles them.
    StringGridOpera->installEventFilter(this);
    table->addWidget(StringGridOpera, 1);
    inner->addWidget(PanelOperTable, 1);
    auto* side = new QVBoxLayout;
    ButtonAdd = Named(new QPushButton(QString::fromUtf8("Добавить"), GroupBoxOpera), "ButtonAdd");
    ButtonDel = Named(new QPushButton(QString::fromUtf8("Удалить"), GroupBoxOpera), "ButtonDel");
    ButtonEdit = Named(new QPushButton(QString::fromUtf8("Изменить"), GroupBoxOpera), "ButtonEdit");
    for (QPushButton* b : {ButtonAdd, ButtonDel, ButtonEdit}) {
      b->setAutoDefault(false);
      side->addWidget(b);
    }
    side->addStretch(1);
    inner->addLayout(side);
    layout->addWidget(GroupBoxOpera, 1);
    CheckBoxKodOpera = Named(
        new QCheckBox(QString::fromUtf8("Запрашивать код оператора при приеме данных"), TabSheetOpera),
        "CheckBoxKodOpera");
    layout->addWidget(CheckBoxKodOpera);
    connect(ButtonAdd, &QPushButton::clicked, this, guard(&TFormNastr::ButtonAddClick));
    connect(ButtonDel, &QPushButton::clicked, this, guard(&TFormNastr::ButtonDelClick));
    connect(ButtonEdit, &QPushButton::clicked, this, guard(&TFormNastr::ButtonEditClick));
    connect(HeaderControlOpera, &QHeaderView::sectionResized, this,
            guard(&TFormNastr::HeaderControlOperaSectionResize));
    connect(StringGridOpera->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            guard(&TFormNastr::StringGridOperaTopLeftChanged));
  }

  // Record types.
  TabSheetTypes = page("TabSheetTypes");
  {
    auto* layout = new QHBoxLayout(TabSheetTypes);
    GroupBoxTypes = Named(new QGroupBox(QString::fromUtf8("Типы записей"), TabSheetTypes),
                          "GroupBoxTypes");
    auto* inner = new QVBoxLayout(GroupBoxTypes);
    inner->setContentsMargins(2, 2, 2, 2);
    auto* scroll = Named(new QScrollArea(GroupBoxTypes), "ScrollBoxTypes");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    typeBoxes_ = new QWidget;
    scroll->setWidget(typeBoxes_);
    inner->addWidget(scroll);
    layout->addWidget(GroupBoxTypes, 1);
    RadioGroupDefaultTypes = Named(new gui::RadioGroup(TabSheetTypes), "RadioGroupDefaultTypes");
    RadioGroupDefaultTypes->setTitle(QString::fromUtf8("Наборы типов"));
    layout->addWidget(RadioGroupDefaultTypes, 0, Qt::AlignTop);
    connect(RadioGroupDefaultTypes, &gui::RadioGroup::Clicked, this,
            guard(&TFormNastr::RadioGroupDefaultTypesClick));
  }
}

// ------------------------------------------------------------------------------ show

int TFormNastr::ShowPage(QWidget* page) {
  // Translation comes first, so that FormShow's titles and captions are applied over the
  // translated texts.
  gui::TranslateForm(this);
  Prepare(page);
  const int result = exec();
  FormClose();
  // Only OK, through done(1), returns 1. Cancel's done(2) and a close by the close box or Escape,
  // which exec reports as 0, both return 2.
  return result == 1 ? 1 : 2;
}

void TFormNastr::Prepare(QWidget* page) {
  PageControl->setCurrentWidget(page);
  // Clears any result left over from the last time the dialog was shown.
  setResult(0);
  FormShow();
}

void TFormNastr::FormShow() {
  // The page edits the global owner's data while the global view is open and a global owner is
  // set; otherwise it edits the main owner's.
  formData_ = ui_.GlobalViewOpen && globalOwner_ ? globalOwner_ : &mainOwner_;
  // Only the sort and selection pages offer defaults, and each of them shows the button again.
  ButtonDefault->hide();
  QWidget* page = PageControl->currentWidget();
  PageSize size{0, 0, nullptr, nullptr};
  if (page == TabSheetSortir) {
    ButtonDefault->show();
    PanelSortirHead->SetCaption(Q(FormData().Title()));
    sortPage_.Fill(FormData().FieldList(), FormData().SortList());
    ShowSortRows();
    size = {380, 535, "TextFormNastrSortir", "Параметры сортировки записей в таблице"};
  } else if (page == TabSheetVibor) {
    ButtonDefault->show();
    // Moves the window to the top-left corner of the available screen area.
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().topLeft());
    ClearViborRows();
    FillViborFieldList();
    // The same page serves the main table and the report; only the title differs.
    size = MainTableMode
               ? PageSize{380, 730, "TextFormNastrVibor", "Параметры выборки записей из таблицы"}
               : PageSize{380, 730, "TextFormNastrOtchet",
                          "Параметры выборки записей для отчета контроля"};
  } else if (page == TabSheetSearch) {
    FillSearchPage();
    size = {300, 470, "TextFormNastrSearch", "Параметры поиска записей в таблице"};
  } else if (page == TabSheetBackUp) {
    FillBackUpPage();
    size = {270, 380, "TextFormNastrBackUp", "Настройка резервирования базы данных"};
  } else if (page == TabSheetZavod) {
    size = {280, 390, "TextFormNastrZavod", "Настройка параметров данных"};
  } else if (page == TabSheetKorvan) {
    CheckBoxAutoConnect->setChecked(ui_.Interface.AutoConnect);
    // Height 0: this page keeps whatever size the window already had, and only its title changes.
    size = {0, 0, "TextFormNastrKorvan", "Настройка параметров для Корвана"};
  } else if (page == TabSheetOpera) {
    CheckBoxKodOpera->setChecked(ui_.Interface.CheckOpera);
    // OperaList is filled from the operators file next to the program; FormClose empties it again.
    LoadOperatorsConfig(platform::ProgramFile("Operators.cfg"), OperaList);
    size = {500, 480, "TextFormNastrOpera", "Настройка списка операторов"};
  } else if (page == TabSheetTypes) {
    FillKindCheckBoxes();
    FillTypeSets();
    size = {480, 420, "TextFormNastrTypes", "Настройка отображения записей"};
  }
  // PageSize stores height first, while setFixedSize takes width first.
  if (size.height > 0) setFixedSize(size.width, size.height);
  if (size.key) setWindowTitle(Text(size.key, size.caption));
  // The selection page opens at the screen's corner; every other page over the middle of
  // the main window, also after the selection page was shown.
  if (page != TabSheetVibor) gui::CentreOverOwner(this);
  if (page == TabSheetOpera) {
    // The name takes what number and code leave; the password shows to developers only.
    layout()->activate();
    // A password column of width 0 hides the passwords from anyone not in developer mode.
    const int password = ui_.DeveloperMode ? 60 : 0;
    HeaderControlOpera->setMaximumSectionSize(100);
    HeaderControlOpera->resizeSection(3, password);
    // The grid's width: the window less the buttons column and the frames.
    const int room = width() - 160 - HeaderControlOpera->sectionSize(0) -
                     HeaderControlOpera->sectionSize(1) - password;
    // However narrow the window, the name column is given at least 40 pixels.
    HeaderControlOpera->resizeSection(2, std::max(room, 40));
    // Copies the new header widths onto the grid columns before the rows are drawn.
    HeaderControlOperaSectionResize();
    ShowOperatorGrid();
  }
}

void TFormNastr::showEvent(QShowEvent* event) {
  // FormShow centres the window before it has its frame; the window is centred again here, now
  // that its size is final.
  QDialog::showEvent(event);
  // Once more now that the window has its frame.
  if (PageControl->currentWidget() != TabSheetVibor) gui::CentreOverOwner(this);
}

// Each page frees only what it built: the selection rows, the type check boxes, or the operator
// list loaded in FormShow.
void TFormNastr::FormClose() {
  QWidget* page = PageControl->currentWidget();
  if (page == TabSheetVibor) {
    ClearViborRows();
  } else if (page == TabSheetTypes) {
    for (QCheckBox* box : KindCheckBoxes) delete box;
    KindCheckBoxes.clear();
  } else if (page == TabSheetOpera) {
    OperaList.clear();
  }
}

// Each page checks and stores its own controls. Any failure returns before done(1), so the window
// stays open with the user's input as it was.
void TFormNastr::ButtonOKClick() {
  QWidget* page = PageControl->currentWidget();
  if (page == TabSheetSearch) {
    if (!WriteSearchRequest(FormData().FieldList(), S(ComboBoxSearch->currentText()),
                            ComboBoxSearchParam->isEnabled(), S(ComboBoxSearchParam->currentText()),
                            S(ComboBoxSearchFrom->currentText()), S(ComboBoxSearchTo->currentText()),
                            FormData().SearchParams())) {
      // WriteSearchRequest refuses the request when no search field is found; the value edit
      // counts only while it is enabled, that is while the value radio is checked.
      ShowMessage(GetLanguageText("TextFormNastrNoSearchField", "Выберите поле для поиска"));
      return;
    }
  } else if (page == TabSheetVibor) {
    std::string message;
    // The rows go into SelectionTarget, which may be the report's field list rather than the list
    // the page was filled from; message carries ApplyViborRows' own reason.
    if (!ApplyViborRows(ViborRows(), SelectionTarget(), message)) {
      ShowMessage(message);
      return;
    }
  } else if (page == TabSheetSortir) {
    // The working order of sortPage_ replaces the owner's sort order only here; Cancel leaves the
    // owner's order untouched.
    FormData().SaveSortOrder(sortPage_.Rows());
  } else if (page == TabSheetBackUp) {
    // The period text is parsed together with the two check boxes and the calendar index; an empty
    // result means the text is not a number of days.
    const auto schedule =
        ReadBackupPage(CheckBoxBackUp->isChecked(), S(ComboBoxBackUp->currentText()),
                       CheckBoxBackUpBegin->isChecked(), ComboBoxBackUpBegin->currentIndex());
    if (!schedule) {
      ShowMessage(GetLanguageText("TextFormNastrErrorPeriod",
                                  "Период резервирования - это число дней") +
                  ": \"" + S(ComboBoxBackUp->currentText()) + "\"");
      return;
    }
    // Both values are written only after the whole page has parsed.
    ui_.Interface.PeriodBackUp = schedule->PeriodBackUp;
    ui_.Interface.PeriodBackUpBegin = schedule->PeriodBackUpBegin;
  } else if (page == TabSheetKorvan) {
    ui_.Interface.AutoConnect = CheckBoxAutoConnect->isChecked();
  } else if (page == TabSheetOpera) {
    std::string error;
    // The check box is stored only once the file has been saved. When the save fails, any error
    // text is added on its own line after the file's path.
    if (!SaveOperatorsConfig(platform::ProgramFile("Operators.cfg"), OperaList, &error)) {
      ShowMessage(GetLanguageText("MessageNoSaveOperators", "Не удалось сохранить список операторов") +
                  ": " + platform::ProgramFile("Operators.cfg") +
                  (error.empty() ? "" : "\n" + error));
      return;
    }
    ui_.Interface.CheckOpera = CheckBoxKodOpera->isChecked();
  } else if (page == TabSheetTypes) {
    std::vector<bool> ticks;
    for (QCheckBox* box : KindCheckBoxes) ticks.push_back(box->isChecked());
    // A refusal closes nothing and shows no message here.
    if (!ApplyTypeVisibility(kinds_, ticks)) return;
    // With no set selected, ItemIndex is -1, and 0 is stored instead.
    TypeSetIndex = std::max(0, RadioGroupDefaultTypes->ItemIndex());
  }
  done(1);
}

// Cancel stores nothing; the page's edits are dropped when FormClose runs.
void TFormNastr::ButtonCanselClick() { done(2); }

void TFormNastr::ButtonDefaultClick() {
  QWidget* page = PageControl->currentWidget();
  if (page == TabSheetSortir) {
    // The default order is date, time and record number, under their translated titles.
    sortPage_.Default({GetLanguageText("DATEFORM", "Дата"), GetLanguageText("TIMEFORM", "Время"),
                       GetLanguageText("RECORD", "№ записи")});
    ShowSortRows();
  } else if (page == TabSheetVibor) {
    // The default shows in the page only; the fields change with OK.
    SpeedButtonClearViborClick();
    // When the fields have no date field, the page is left cleared, with the titles offered back
    // in the list.
    const TFieldList& fields = FormData().FieldList();
    const int date = FindDateField(fields);
    if (date < 0) return;
    const TBaseFieldData& field = fields[std::size_t(date)];
    const QDate today = QDate::currentDate();
    TVibor row = MakeViborRow(field, today.year(), today.month(), today.day());
    // The row is built for today and then given the default selection for the current year.
    DefaultDateSelection(row, today.year());
    AddViborRow(row, field.Title, field);
  }
}

void TFormNastr::ButtonFormsCfgClick() {
  std::string error;
  // Only a failed write that also reports an error shows a message.
  if (!WriteFormsConfig(platform::ProgramFile("Forms.cfg"), &error) && !error.empty())
    ShowMessage(error);
}

// -------------------------------------------------------------------------- sort page

void TFormNastr::ShowSortRows() {
  // The list on the left shows whatever titles sortPage_ still offers, so a title moves out of it
  // once it has been added as a row.
  ListBoxSortir->clear();
  for (const auto& title : sortPage_.Offered()) ListBoxSortir->addItem(Q(title));
  // The rows are made anew from the working order; every control takes a new name. A
  // click on a row's title or arrow comes here from inside that control's own event.
  for (QWidget* old : sortRows_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (old->objectName().startsWith("SubComponent")) gui::DropLater(old);
  // The cast assumes the QVBoxLayout built in BuildControls.
  auto* layout = static_cast<QVBoxLayout*>(sortRows_->layout());
  const TSortList& rows = sortPage_.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = int(i);
    auto* panel = new gui::Panel(sortRows_);
    panel->setObjectName(NextName());
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setFixedHeight(22);
    // Row index stored on the panel, button and label; FindSortButton and FindSortLabel look
    // controls up by it.
    panel->setProperty("row", row);
    auto* line = new QHBoxLayout(panel);
    line->setContentsMargins(1, 1, 1, 1);
    line->setSpacing(5);
    auto* button = new QPushButton(panel);
    button->setObjectName(NextName());
    button->setProperty("row", row);
    button->setFixedSize(20, 20);
    button->setAutoDefault(false);
    // The up arrow means ascending and the down arrow descending; the tooltip repeats the choice.
    button->setIcon(style()->standardIcon(rows[i].Ascending ? QStyle::SP_ArrowUp
                                                            : QStyle::SP_ArrowDown));
    button->setToolTip(rows[i].Ascending ? "ASC" : "DESC");
    connect(button, &QPushButton::clicked, this,
            [this, row] { gui::Guarded([this, row] { SpeedButtonClick(row); }); });
    auto* label = new ClickLabel(Q(rows[i].Title), panel);
    label->setObjectName(NextName());
    label->setProperty("row", row);
    label->onClick = [this, row] { LabelSortirClick(row); };
    // The selected row, the one Delete, Up and Down act on, has a bold title in the highlight
    // colour.
    if (row == sortPage_.Selected()) {
      QFont bold = label->font();
      bold.setBold(true);
      label->setFont(bold);
      label->setStyleSheet("color: palette(highlight);");
    }
    line->addWidget(button);
    line->addWidget(label, 1);
    // Inserting at index row keeps the rows in order ahead of the trailing stretch.
    layout->insertWidget(row, panel);
  }
}

// Returns the first run-time button whose "row" property equals row, or nullptr when none matches.
QPushButton* TFormNastr::FindSortButton(int row) const {
  for (auto* b : sortRows_->findChildren<QPushButton*>())
    if (b->objectName().startsWith("SubComponent") && b->property("row").toInt() == row) return b;
  return nullptr;
}

// Same search as FindSortButton, for the title labels.
QLabel* TFormNastr::FindSortLabel(int row) const {
  for (auto* l : sortRows_->findChildren<QLabel*>())
    if (l->objectName().startsWith("SubComponent") && l->property("row").toInt() == row) return l;
  return nullptr;
}

void TFormNastr::SpeedButtonAddClick() {
  QListWidgetItem* item = ListBoxSortir->currentItem();
  // A current item that is not selected does not count, so nothing is added.
  if (!item || !item->isSelected()) return;
  sortPage_.Add(S(item->text()));
  ShowSortRows();
}

void TFormNastr::SpeedButtonDelClick() {
  // Like the other sort buttons, Delete changes sortPage_ and then rebuilds every row from it.
  sortPage_.Delete();
  ShowSortRows();
}

void TFormNastr::SpeedButtonClearClick() {
  sortPage_.Clear();
  ShowSortRows();
}

void TFormNastr::SpeedButtonUpClick() {
  sortPage_.Up();
  ShowSortRows();
}

void TFormNastr::SpeedButtonDownClick() {
  sortPage_.Down();
  ShowSortRows();
}

void TFormNastr::SpeedButtonClick(int row) {
  // Flips between ascending and descending for the row whose arrow was clicked.
  sortPage_.Flip(row);
  ShowSortRows();
}

void TFormNastr::LabelSortirClick(int row) {
  // Selects the clicked row; the rebuild moves the bold highlight onto it.
  sortPage_.Select(row);
  ShowSortRows();
}

// ------------------------------------------------------------------------ search page

void TFormNastr::FillSearchPage() {
  PanelSearchHead->SetCaption(Q(FormData().Title()));
  {
    // The blocker keeps clearing and refilling from firing ComboBoxSearchChange once per item; it
    // is called once, by hand, after the block ends.
    const QSignalBlocker block(ComboBoxSearch);
    ComboBoxSearch->clear();
    for (const auto& title : SearchTitles(FormData().FieldList())) ComboBoxSearch->addItem(Q(title));
    ComboBoxSearch->setCurrentIndex(ComboBoxSearch->count() > 0 ? 0 : -1);
  }
  ComboBoxSearchChange();
  // The value and limit edits start empty, even when the chosen field offers entries.
  for (QComboBox* combo : {ComboBoxSearchParam, ComboBoxSearchFrom, ComboBoxSearchTo})
    combo->setCurrentText(QString());
  RadioButtonSearchParam->setChecked(true);
  RadioButtonSearchParamClick();
}

void TFormNastr::ComboBoxSearchChange() {
  // The entries follow the field; the list of fields itself is left as the page made it.
  for (QComboBox* combo : {ComboBoxSearchParam, ComboBoxSearchFrom, ComboBoxSearchTo}) combo->clear();
  const TFieldList& fields = FormData().FieldList();
  // Looks the typed or chosen title up in the field list; a negative index means no such field.
  const int index = FindOfferedField(fields, S(ComboBoxSearch->currentText()), false, false);
  if (index < 0) return;
  const std::vector<std::string> texts = EnumTexts(fields[std::size_t(index)]);
  for (QComboBox* combo : {ComboBoxSearchParam, ComboBoxSearchFrom, ComboBoxSearchTo}) {
    FillChoices(combo, texts);
    // A field with entries starts with its first entry chosen in each of the three edits.
    if (combo->count() > 0) combo->setCurrentIndex(0);
  }
}

void TFormNastr::RadioButtonSearchParamClick() {
  // Only the edits of the checked radio take input; for example, "Límites" enables From and To and
  // greys out the value.
  SetInputState(ComboBoxSearchParam, RadioButtonSearchParam->isChecked());
  SetInputState(ComboBoxSearchFrom, RadioButtonSearchFromTo->isChecked());
  SetInputState(ComboBoxSearchTo, RadioButtonSearchFromTo->isChecked());
}

// --------------------------------------------------------------------- selection page

TFieldList& TFormNastr::SelectionTarget() {
  // Priority: the global owner's fields while the global view is open, then the report's fields
  // outside main-table mode, then the main owner's fields.
  if (ui_.GlobalViewOpen && globalOwner_) return globalOwner_->FieldList();
  if (!MainTableMode && reportFields_) return *reportFields_;
  return mainOwner_.FieldList();
}

void TFormNastr::OfferViborTitles() {
  ListBoxVibor->clear();
  // Offers every visible, checked field again, including those that FillViborFieldList turned into
  // rows.
  for (const auto& field : FormData().FieldList())
    if (field.Visible && field.Checked) ListBoxVibor->addItem(Q(field.Title));
}

void TFormNastr::FillViborFieldList() {
  PanelViborHead->SetCaption(Q(FormData().Title()));
  ListBoxVibor->clear();
  const QDate today = QDate::currentDate();
  for (const auto& field : FormData().FieldList()) {
    // Fields with a selection type become rows filled for today's date; the others are only
    // offered by title.
    if (!field.Visible || !field.Checked) continue;
    if (field.ViborType != 0)
      AddViborRow(MakeViborRow(field, today.year(), today.month(), today.day()), field.Title, field);
    else
      ListBoxVibor->addItem(Q(field.Title));
  }
}

void TFormNastr::AddViborRow(const TVibor& row, const std::string& title,
                             const TBaseFieldData& field) {
  // Rows are 50 pixels apart and viborTop_ is where the next one starts. For example, the third
  // row gets y = 100: its title sits at 104, its value at 127 and its bevel at 150, and the box
  // becomes 154 high.
  const int y = viborTop_;
  QWidget* box = viborRows_;
  auto named = [this](QWidget* w) {
    w->setObjectName(NextName());
    w->show();
    return w;
  };
  ViborControls controls;
  controls.row = row;
  controls.title = static_cast<QLabel*>(named(new QLabel(Q(title), box)));
  QFont bold = controls.title->font();
  bold.setBold(true);
  controls.title->setFont(bold);
  controls.title->setGeometry(8, y + 4, 190, 18);
  controls.value = static_cast<QComboBox*>(named(Edit(box)));
  controls.value->setGeometry(40, y + 27, 140, 20);
  const std::vector<std::string> texts = EnumTexts(field);
  // The row's position in ViborList once it is pushed at the end; the check-box handlers use it to
  // find the row.
  const std::size_t index = ViborList.size();
  if (row.HasLimits) {
    controls.valueCheck = static_cast<QCheckBox*>(named(new QCheckBox("=", box)));
    controls.valueCheck->setGeometry(10, y + 29, 29, 17);
    controls.rangeCheck = static_cast<QCheckBox*>(
        named(new QCheckBox(Text("TextFormNastrFrom", "От"), box)));
    // Wider than the design's 50 pixels, so that "From" and "Desde" are not cut.
    controls.rangeCheck->setGeometry(200, y + 6, 65, 17);
    controls.from = static_cast<QComboBox*>(named(Edit(box)));
    controls.from->setGeometry(265, y + 4, 140, 20);
    auto* toLabel = named(new QLabel(Text("TextFormNastrTo", "До"), box));
    toLabel->setGeometry(230, y + 29, 34, 17);
    controls.to = static_cast<QComboBox*>(named(Edit(box)));
    controls.to->setGeometry(265, y + 27, 140, 20);
    connect(controls.valueCheck, &QCheckBox::clicked, this,
            [this, index] { gui::Guarded([this, index] { ValueCheckClick(index); }); });
    connect(controls.rangeCheck, &QCheckBox::clicked, this,
            [this, index] { gui::Guarded([this, index] { RangeCheckClick(index); }); });
  }
  auto* bevel = static_cast<QFrame*>(named(new QFrame(box)));
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  // The separator runs across the visible width, 6 pixels short of it.
  bevel->setGeometry(2, y + 50, ScrollBoxVibor->viewport()->width() - 6, 2);
  viborTop_ = y + 50;
  // At least 410 pixels wide, and high enough to show the last separator.
  box->resize(std::max(410, ScrollBoxVibor->viewport()->width() - 2), viborTop_ + 4);

  // Rows without limits have no From and To combos, so those pointers are null and skipped.
  for (QComboBox* combo : {controls.value, controls.from, controls.to})
    if (combo) FillChoices(combo, texts);
  controls.value->setCurrentText(Q(row.Value));
  if (row.HasLimits) {
    controls.from->setCurrentText(Q(row.From));
    controls.to->setCurrentText(Q(row.To));
    controls.valueCheck->setChecked(row.ValueChecked);
    controls.rangeCheck->setChecked(row.RangeChecked);
    // Only the edits whose check box is ticked take input.
    SetInputState(controls.value, row.ValueChecked);
    SetInputState(controls.from, row.RangeChecked);
    SetInputState(controls.to, row.RangeChecked);
  } else {
    // A row without limits has no check boxes, so its value always takes input.
    SetInputState(controls.value, true);
  }
  // Stored by value; the widgets inside are owned by viborRows_, and ClearViborRows deletes them.
  ViborList.push_back(controls);
}

void TFormNastr::ClearViborRows() {
  // Deleted at once rather than later, since these rows are never cleared from inside their own
  // event handlers.
  for (QWidget* old : viborRows_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (old->objectName().startsWith("SubComponent")) delete old;
  ViborList.clear();
  viborTop_ = 0;
  // The next row starts at the top again, and the box shrinks back to 10 pixels high.
  viborRows_->resize(viborRows_->width(), 10);
}

void TFormNastr::ValueCheckClick(std::size_t index) {
  // Guards against an index from a row that has since been cleared.
  if (index >= ViborList.size()) return;
  ViborControls& c = ViborList[index];
  // "=" and "From" exclude each other. Unticking the box that was on leaves all three edits grey.
  c.rangeCheck->setChecked(false);
  SetInputState(c.from, false);
  SetInputState(c.to, false);
  SetInputState(c.value, c.valueCheck->isChecked());
}

void TFormNastr::RangeCheckClick(std::size_t index) {
  if (index >= ViborList.size()) return;
  ViborControls& c = ViborList[index];
  c.valueCheck->setChecked(false);
  SetInputState(c.value, false);
  SetInputState(c.from, c.rangeCheck->isChecked());
  SetInputState(c.to, c.rangeCheck->isChecked());
}

std::vector<TVibor> TFormNastr::ViborRows() const {
  std::vector<TVibor> rows;
  for (const ViborControls& c : ViborList) {
    // Starts from the row the controls were built from, then overwrites it with what the controls
    // show now.
    TVibor row = c.row;
    row.Value = S(c.value->currentText());
    // Rows without limits report empty From and To and both checks off.
    row.From = c.from ? S(c.from->currentText()) : std::string();
    row.To = c.to ? S(c.to->currentText()) : std::string();
    row.ValueChecked = c.valueCheck && c.valueCheck->isChecked();
    row.RangeChecked = c.rangeCheck && c.rangeCheck->isChecked();
    rows.push_back(row);
  }
  return rows;
}

void TFormNastr::SpeedButtonAddViborClick() {
  QListWidgetItem* item = ListBoxVibor->currentItem();
  if (!item || !item->isSelected()) return;
  const std::string title = S(item->text());
  // The title leaves the list even when no field matches it below.
  delete ListBoxVibor->takeItem(ListBoxVibor->row(item));
  const TFieldList& fields = FormData().FieldList();
  const int index = FindOfferedField(fields, title, true, true);
  if (index < 0) return;
  const TBaseFieldData& field = fields[std::size_t(index)];
  const QDate today = QDate::currentDate();
  TVibor row = MakeViborRow(field, today.year(), today.month(), today.day());
  // A row added by hand starts with both checks off.
  row.ValueChecked = row.RangeChecked = false;
  AddViborRow(row, field.Title, field);
}

void TFormNastr::SpeedButtonClearViborClick() {
  ClearViborRows();
  OfferViborTitles();
}

// ------------------------------------------------------------------------ backup page

void TFormNastr::FillBackUpPage() {
  const TInterfaceConfig& ic = ui_.Interface;
  {
    // Blocked so that setting the text does not run ComboBoxBackUpChange; the check box is set
    // from the stored value on the next line instead.
    const QSignalBlocker block(ComboBoxBackUp);
    ComboBoxBackUp->setCurrentText(QString::number(ic.PeriodBackUp));
  }
  // A period of 0 means no periodic backup.
  CheckBoxBackUp->setChecked(ic.PeriodBackUp != 0);
  CheckBoxBackUpClick();
  ComboBoxBackUpBegin->clear();
  for (const char* key :
       {"ComboBoxBackUpBegin_Item1", "ComboBoxBackUpBegin_Item2", "ComboBoxBackUpBegin_Item3"})
    ComboBoxBackUpBegin->addItem(Q(FindLanguageText(key)));
  // A negative PeriodBackUpBegin means no backup at the start of a calendar period.
  CheckBoxBackUpBegin->setChecked(ic.PeriodBackUpBegin >= 0);
  // Out-of-range values show the first entry: PeriodBackUpBegin 5 leaves the box ticked and shows
  // index 0.
  ComboBoxBackUpBegin->setCurrentIndex(
      ic.PeriodBackUpBegin >= 0 && ic.PeriodBackUpBegin < 3 ? ic.PeriodBackUpBegin : 0);
  CheckBoxBackUpBeginClick();
}

void TFormNastr::CheckBoxBackUpClick() { ComboBoxBackUp->setEnabled(CheckBoxBackUp->isChecked()); }

void TFormNastr::CheckBoxBackUpBeginClick() {
  ComboBoxBackUpBegin->setEnabled(CheckBoxBackUpBegin->isChecked());
}

void TFormNastr::ComboBoxBackUpChange() {
  // Only the period in days ticks its own box; the calendar period leaves it alone.
  CheckBoxBackUp->setChecked(ComboBoxBackUp->currentText() != "0");
  CheckBoxBackUpClick();
}

// ------------------------------------------------------------------ record-types page

void TFormNastr::FillKindCheckBoxes() {
  // Boxes left from a previous opening are deleted before the new set is built.
  for (QCheckBox* box : KindCheckBoxes) delete box;
  KindCheckBoxes.clear();
  const int width = 195;
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    auto* box = new QCheckBox(Q(kinds_[i].TableTitle), typeBoxes_);
    box->setObjectName(NextName());
    // One box per kind, 20 pixels apart, in the order of kinds_.
    box->setGeometry(3, 2 + 20 * int(i), width, 20);
    box->setChecked(kinds_[i].TypeVisible);
    box->show();
    KindCheckBoxes.push_back(box);
  }
  // Sized to fit every box: for example, 10 kinds give 201 by 204 pixels.
  typeBoxes_->resize(width + 6, 4 + 20 * int(kinds_.size()));
}

void TFormNastr::FillTypeSets() {
  QStringList names;
  // Ten sets; each name comes from the language key TypeSetsNames0 to TypeSetsNames9, falling back
  // to RecordTypeSets.
  for (int n = 0; n < 10; ++n)
    names << Q(GetLanguageText("TypeSetsNames" + std::to_string(n), RecordTypeSets[n].name));
  RadioGroupDefaultTypes->SetItems(names);
  RadioGroupDefaultTypes->SetItemIndex(TypeSetIndex);
  // Applying the selected set overrides the ticks FillKindCheckBoxes took from each kind's
  // TypeVisible.
  RadioGroupDefaultTypesClick();
}

void TFormNastr::RadioGroupDefaultTypesClick() {
  const std::vector<bool> ticks = TypeSetTicks(kinds_, RadioGroupDefaultTypes->ItemIndex());
  // When the set's size does not match the boxes, the boxes are left as they are.
  if (ticks.size() != KindCheckBoxes.size()) return;
  for (std::size_t i = 0; i < ticks.size(); ++i) KindCheckBoxes[i]->setChecked(ticks[i]);
}

}  // namespace forms

namespace forms {

// ---------------------------------------------------------------------- operators page

bool TFormNastr::eventFilter(QObject* watched, QEvent* event) {
  // Only these four keys in the operator grid get the dialog's own handling; every other key and
  // object goes on to QDialog.
  if (watched == StringGridOpera && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The Qt key becomes a number for StringGridOperaKeyDown: Delete 46, Insert 45, Return or
    // Enter 13, Escape 27, anything else 0.
    const int code = key == Qt::Key_Delete ? 46
                     : key == Qt::Key_Insert ? 45
                     : (key == Qt::Key_Return || key == Qt::Key_Enter) ? 13
                     : key == Qt::Key_Escape ? 27 : 0;
    if (code != 0) {
      gui::Guarded([&] { StringGridOperaKeyDown(code); });
      // Returning true consumes the key, so the grid does not act on it as well.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormNastr::ShowOperatorGrid() {
  // An empty list hides the grid but keeps its header showing.
  StringGridOpera->setVisible(!OperaList.empty());
  StringGridOpera->setRowCount(int(OperaList.size()));
  for (std::size_t r = 0; r < OperaList.size(); ++r) {
    const std::string password = OperatorPasswordText(OperaList[r]);
    // Numbers count from 1, and the code column is derived from the password text.
    const std::string cells[4] = {std::to_string(r + 1), OperatorCode(password),
                                  OperatorNameText(OperaList[r]), password};
    for (int c = 0; c < 4; ++c)
      StringGridOpera->setItem(int(r), c, new QTableWidgetItem(Q(cells[c])));
  }
}

void TFormNastr::HeaderControlOperaSectionResize() {
  // Each grid column is one pixel narrower than its header section, and never below 0: a 30-pixel
  // section gives a 29-pixel column.
  for (int c = 0; c < 4; ++c)
    StringGridOpera->setColumnWidth(c, std::max(0, HeaderControlOpera->sectionSize(c) - 1));
}

void TFormNastr::StringGridOperaTopLeftChanged() {
  // Scrolls the header with the grid, since the grid's own header is hidden.
  HeaderControlOpera->setOffset(StringGridOpera->horizontalScrollBar()->value());
}

void TFormNastr::StringGridOperaKeyDown(int key) {
  if (key == 46) ButtonDelClick();
  if (key == 45) ButtonAddClick();
  // Enter in the grid acts as OK for the whole dialog: it saves the operators file and closes when
  // the save succeeds.
  if (key == 13) ButtonOKClick();
  if (key == 27) ButtonCanselClick();
}

namespace {
// The one refusal message shared by add, delete and edit.
void RefuseOperatorChange() {
  gui::CurrentPrompts().ShowBox(
      gui::BoxIcon::Warning, "KorvanLodex",
      GetLanguageText("TextFormNastrErrorPass",
                      "Вы ввели неправильный пароль, или ваш уровень\n доступа не позволяет "
                      "произвести данную операцию."));
}
}  // namespace

void TFormNastr::ButtonAddClick() {
  // Without the password dialog no operator can be added, edited or deleted; these handlers return
  // at once.
  if (!passWord_) return;
  // A new operator is confirmed like a deletion: by a senior or a service login over the
  // list (the first operator of an empty list has nobody to confirm it).
  if (!OperaList.empty()) {
    // Mode 0 checks a login against the current list; ok is true only when the dialog returns 1.
    passWord_->Mode = 0;
    passWord_->OperList = &OperaList;
    const bool ok = passWord_->ShowModal() == 1;
    if (!AddAllowed(ok, passWord_->AccessLevel)) {
      RefuseOperatorChange();
      return;
    }
  }
  // Mode 2 asks for the new operator's name, password and level.
  passWord_->Mode = 2;
  passWord_->OperList = &OperaList;
  if (passWord_->ShowModal() != 1) return;
  TOperatorRecord record;
  SetOperatorName(record, S(passWord_->ComboBoxOper->currentText()));
  SetOperatorPassword(record, S(passWord_->EditPassWord->text()));
  // The level comes from the password dialog, as the dialog set it during mode 2.
  record.OperatorLevel = passWord_->AccessLevel;
  OperaList.push_back(record);
  ShowOperatorGrid();
}

void TFormNastr::ButtonDelClick() {
  const int row = StringGridOpera->currentRow();
  if (!passWord_ || OperaList.empty() || row < 0 || row >= int(OperaList.size())) return;
  // Read before the dialog opens, so the level checked is the one of the row that was selected.
  const int rowLevel = OperaList[std::size_t(row)].OperatorLevel;
  passWord_->Mode = 0;
  passWord_->OperList = &OperaList;
  // The dialog can change OperatorIndex; DeleteAllowed gets both the changed index and the
  // selected row.
  passWord_->OperatorIndex = row;
  const bool ok = passWord_->ShowModal() == 1;
  if (!DeleteAllowed(ok, passWord_->AccessLevel, passWord_->OperatorIndex, row, rowLevel)) {
    RefuseOperatorChange();
    return;
  }
  // Removal shifts the later operators up, and their numbers are recounted when the grid is
  // redrawn.
  OperaList.erase(OperaList.begin() + row);
  ShowOperatorGrid();
}

void TFormNastr::ButtonEditClick() {
  const int row = StringGridOpera->currentRow();
  if (!passWord_ || OperaList.empty() || row < 0 || row >= int(OperaList.size())) return;
  // Mode 1 asks for a new password for the selected operator.
  passWord_->Mode = 1;
  passWord_->OperList = &OperaList;
  passWord_->OperatorIndex = row;
  if (passWord_->ShowModal() != 1) return;
  TOperatorRecord& record = OperaList[std::size_t(row)];
  SetOperatorPassword(record, S(passWord_->EditNewPassWord->text()));
  // ChangedLevel decides the new level from the dialog's level and the operator's current one.
  record.OperatorLevel = ChangedLevel(passWord_->AccessLevel, record.OperatorLevel);
  ShowOperatorGrid();
}

}  // namespace forms
