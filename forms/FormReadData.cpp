// The import window: its controls and the handlers that call the import logic.
#include "forms/FormReadData.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/Language.h"
#include "device/bulk/BulkLink.h"
#include "forms/FormMain.h"
#include "forms/FormPassWord.h"
#include "forms/GridModel.h"
#include "forms/RecordGrid.h"
#include "forms/SourceDatabase.h"
#include "forms/ViewerWiring.h"
#include "gui/Application.h"
#include "gui/Prompts.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "records/Database.h"
#include "records/link/KindLookup.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace forms {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
QString Text(const char* key, const char* text) { return Q(GetLanguageText(key, text)); }

// A caption that the page sets: later translations of the window take it from the same key.
void SetPageCaption(QAbstractButton* button, const char* key, const char* text) {
  gui::SetCaptionKey(button, key);
  button->setText(Text(key, text));
}

void NoLinesMessage() {
  platform::ShowMessage(GetLanguageText("TextFormReadDataNoZap", "Нет выделенных записей."));
}

// The filter list's entries: a description, then its mask.
std::vector<std::pair<QString, QString>> FilterEntries() {
  // The filter string holds description and mask pairs separated by '|': "A|*.a|B|*.b" gives two
  // entries, and a last part without a partner is dropped.
  const QStringList parts = QString(TFormReadData::kFileFilter).split('|');
  std::vector<std::pair<QString, QString>> entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) entries.push_back({parts[i], parts[i + 1]});
  return entries;
}

template <class T>
T* Make(QWidget* parent, const char* name) {
  return gui::Named(new T(parent), name);
}

gui::Panel* HeadPanel(QWidget* parent, const char* name) {
  gui::Panel* head = Make<gui::Panel>(parent, name);
  head->SetCaption("??");
  head->setFixedHeight(24);
  return head;
}

// A column of controls that fills its owner edge to edge.
QVBoxLayout* Column(QWidget* owner, int spacing = -1) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  // A negative spacing keeps the layout's default.
  if (spacing >= 0) column->setSpacing(spacing);
  return column;
}

QListWidget* MultiList(QWidget* parent, const char* name) {
  auto* list = Make<QListWidget>(parent, name);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

}  // namespace

// Turns the window's buttons off for a run and back to what they were afterwards.
class TFormReadData::RunScope {
 public:
  // Each button's enabled state is recorded in the order of Buttons() before all are turned off;
  // the destructor restores them in that same order, also when the run throws. The handlers check
  // running_ so runs never nest, and reject and closeEvent ignore closes while it is set.
  explicit RunScope(TFormReadData& w) : w_(w) {
    for (QPushButton* b : Buttons()) states_.push_back(b->isEnabled());
    for (QPushButton* b : Buttons()) b->setEnabled(false);
    w_.running_ = true;
  }
  ~RunScope() {
    w_.running_ = false;
    const std::vector<QPushButton*> buttons = Buttons();
    for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->setEnabled(states_[i]);
  }

 private:
  std::vector<QPushButton*> Buttons() const {
    return {w_.ButtonReadDir, w_.ButtonSelectAll, w_.ButtonView,  w_.ButtonSendToBase,
            w_.ButtonUpgrade, w_.ButtonVideo,     w_.ButtonExit};
  }
  TFormReadData& w_;
  std::vector<bool> states_;
};

// The start folder is the process's current directory; upgrade and screenshot stay off until an
// instrument search reports a find.
TFormReadData::TFormReadData(TFormMain& main) : QDialog(&main), main_(main) {
  setObjectName("FormReadData");
  setWindowTitle("Recepción de datos");
  setModal(true);
  BuildControls();
  gui::RegisterTranslatedForm("FormReadData", this);
  source_ = std::make_unique<SourceDatabase>();
  currentFolder_ = QDir::currentPath();
  ButtonUpgrade->setEnabled(false);
  ButtonVideo->setEnabled(false);
  PageControlReadData->setCurrentWidget(TabSheetLoadFiles);
}

TFormReadData::~TFormReadData() = default;

void TFormReadData::BuildControls() {
  auto* layout = Column(this, 0);

  PanelDir = Make<gui::Panel>(this, "PanelDir");
  auto* dirLayout = new QHBoxLayout(PanelDir);
  dirLayout->setContentsMargins(8, 4, 8, 4);
  LabelFrom = Make<QLabel>(PanelDir, "LabelFrom");
  LabelFrom->setText("Fuente -");
  LabelDir = Make<QLabel>(PanelDir, "LabelDir");
  LabelDir->setText("LabelDir");
  // It shows the page's source (a folder, a record kind, an instrument), which no
  // translation replaces.
  gui::SetCaptionKey(LabelDir, QString());
  LabelDir->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dirLayout->addWidget(LabelFrom);
  dirLayout->addWidget(LabelDir, 1);
  layout->addWidget(PanelDir);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  PageControlReadData = Make<QTabWidget>(this, "PageControlReadData");
  // The tab bar is hidden: the caller picks the page before ShowModal and the user cannot switch
  // it.
  PageControlReadData->tabBar()->hide();
  PageControlReadData->setDocumentMode(true);
  middle->addWidget(PageControlReadData, 1);

  PanelButton = Make<gui::Panel>(this, "PanelButton");
  auto* buttons = new QVBoxLayout(PanelButton);
  buttons->setContentsMargins(6, 6, 6, 6);
  // autoDefault is off so Enter clicks no button; each button runs its handler through
  // gui::Guarded.
  auto button = [&](const char* name, const char* caption, void (TFormReadData::*handler)()) {
    QPushButton* b = Make<QPushButton>(PanelButton, name);
    b->setText(caption);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, handler] { gui::Guarded([&] { (this->*handler)(); }); });
    return b;
  };
  ButtonReadDir = button("ButtonReadDir", "Renovar", &TFormReadData::ButtonReadDirClick);
  ButtonSelectAll = button("ButtonSelectAll", "Destacar", &TFormReadData::ButtonSelectAllClick);
  ButtonView = button("ButtonView", "Presentación", &TFormReadData::ButtonViewClick);
  ButtonSendToBase = button("ButtonSendToBase", "Recibir", &TFormReadData::ButtonSendToBaseClick);
  ButtonUpgrade = button("ButtonUpgrade", "Renovar Software", &TFormReadData::ButtonUpgradeClick);
  ButtonVideo = button("ButtonVideo", "Captura de pantalla", &TFormReadData::ButtonVideoClick);
  buttons->addStretch(1);
  ButtonExit = button("ButtonExit", "Salida", &TFormReadData::ButtonExitClick);
  middle->addWidget(PanelButton);
  layout->addLayout(middle, 1);

  StatusBar = Make<QStatusBar>(this, "StatusBar");
  StatusBar->setSizeGripEnabled(false);
  layout->addWidget(StatusBar);

  auto page = [this](const char* name, const char* caption) {
    gui::TabSheet* sheet = Make<gui::TabSheet>(PageControlReadData, name);
    PageControlReadData->addTab(sheet, caption);
    return sheet;
  };

  // The file page: folders on the left, files on the right.
  TabSheetLoadFiles = page("TabSheetLoadFiles", "Agregar del ficheros");
  auto* fileLayout = Column(TabSheetLoadFiles);
  PanelListBoxes = Make<gui::Panel>(TabSheetLoadFiles, "PanelListBoxes");
  fileLayout->addWidget(PanelListBoxes);
  auto* boxesLayout = Column(PanelListBoxes);
  SplitterDir_Files = Make<QSplitter>(PanelListBoxes, "SplitterDir_Files");
  boxesLayout->addWidget(SplitterDir_Files);
  PanelReadFilesLeft = Make<gui::Panel>(SplitterDir_Files, "PanelReadFilesLeft");
  auto* left = new QVBoxLayout(PanelReadFilesLeft);
  DriveComboBox = Make<QComboBox>(PanelReadFilesLeft, "DriveComboBox");
  // The drive list is filled once, from the volumes mounted and ready at construction.
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady()) DriveComboBox->addItem(volume.rootPath());
  BevelReadFilesLeft = Make<QFrame>(PanelReadFilesLeft, "BevelReadFilesLeft");
  BevelReadFilesLeft->setFrameShape(QFrame::HLine);
  DirectoryListBox = Make<QTreeView>(PanelReadFilesLeft, "DirectoryListBox");
  dirModel_ = new QFileSystemModel(this);
  // The tree lists only folders; the files of the chosen folder come into FileListBox through QDir
  // in FilterComboBoxChange.
  dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  DirectoryListBox->setModel(dirModel_);
  // Only the name column stays visible.
  for (int c = 1; c < dirModel_->columnCount(); ++c) DirectoryListBox->hideColumn(c);
  DirectoryListBox->header()->hide();
  left->addWidget(DriveComboBox);
  left->addWidget(BevelReadFilesLeft);
  left->addWidget(DirectoryListBox, 1);
  PanelReadFilesRight = Make<gui::Panel>(SplitterDir_Files, "PanelReadFilesRight");
  auto* right = new QVBoxLayout(PanelReadFilesRight);
  FileListBox = Make<QListWidget>(PanelReadFilesRight, "FileListBox");
  FileListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  BevelReadFilesRight = Make<QFrame>(PanelReadFilesRight, "BevelReadFilesRight");
  BevelReadFilesRight->setFrameShape(QFrame::HLine);
  FilterComboBox = Make<QComboBox>(PanelReadFilesRight, "FilterComboBox");
  for (const auto& [description, mask] : FilterEntries()) FilterComboBox->addItem(description, mask);
  right->addWidget(FileListBox, 1);
  right->addWidget(BevelReadFilesRight);
  right->addWidget(FilterComboBox);
  // The two lists follow their panels' widths (below) and keep no panel from being made
  // narrower: a panel that grew by its own list would widen the window it is shown in.
  for (QComboBox* list : {DriveComboBox, FilterComboBox}) list->setMinimumWidth(20);
  // Their resize events reach eventFilter, which narrows the two lists.
  PanelReadFilesLeft->installEventFilter(this);
  PanelReadFilesRight->installEventFilter(this);
  connect(DriveComboBox, &QComboBox::activated, this,
          [this](int i) { SetCurrentFolder(DriveComboBox->itemText(i)); });
  // SetCurrentFolder blocks this selection model while it moves the tree itself, so a programmatic
  // move does not come back here.
  connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) {
            if (index.isValid()) SetCurrentFolder(dirModel_->filePath(index));
          });
  connect(FilterComboBox, &QComboBox::activated, this, [this] { FilterComboBoxChange(); });
  connect(FileListBox, &QListWidget::itemSelectionChanged, this, [this] { FileListBoxClick(); });
  connect(FileListBox, &QListWidget::itemDoubleClicked, this,
          [this] { gui::Guarded([&] { FileListBoxDblClick(); }); });

  // The other database.
  TabSheetReadDb = page("TabSheetReadDb", "Agregar de la BD");
  auto* dbLayout = Column(TabSheetReadDb);
  PanelHead = Make<gui::Panel>(TabSheetReadDb, "PanelHead");
  auto* head = new QHBoxLayout(PanelHead);
  LabelType = Make<QLabel>(PanelHead, "LabelType");
  LabelType->setText("Aspecto de registro");
  CBType = Make<QComboBox>(PanelHead, "CBType");
  CBType->setMinimumWidth(240);
  head->addWidget(LabelType);
  head->addWidget(CBType);
  head->addStretch(1);
  DBGrid = Make<RecordGridView>(TabSheetReadDb, "DBGrid");
  dbLayout->addWidget(PanelHead);
  dbLayout->addWidget(DBGrid, 1);
  // activated fires for the user's choice only; FormShow calls CBTypeChange directly after setting
  // the index.
  connect(CBType, &QComboBox::activated, this, [this] { gui::Guarded([&] { CBTypeChange(); }); });

  // The instrument: kinds above, files below.
  TabSheetReadDevice = page("TabSheetReadDevice", "Recibir del instrumento");
  auto* deviceLayout = Column(TabSheetReadDevice);
  SplitterTypeZap_Files = Make<QSplitter>(TabSheetReadDevice, "SplitterTypeZap_Files");
  SplitterTypeZap_Files->setOrientation(Qt::Vertical);
  deviceLayout->addWidget(SplitterTypeZap_Files);
  PanelDeviceTypeZap = Make<gui::Panel>(SplitterTypeZap_Files, "PanelDeviceTypeZap");
  auto* kinds = Column(PanelDeviceTypeZap, 0);
  PanelDeviceTypeZap_Head = HeadPanel(PanelDeviceTypeZap, "PanelDeviceTypeZap_Head");
  CheckListBoxDeviceTypeZap = Make<QListWidget>(PanelDeviceTypeZap, "CheckListBoxDeviceTypeZap");
  kinds->addWidget(PanelDeviceTypeZap_Head);
  kinds->addWidget(CheckListBoxDeviceTypeZap, 1);
  PanelDeviceFiles = Make<gui::Panel>(SplitterTypeZap_Files, "PanelDeviceFiles");
  auto* files = Column(PanelDeviceFiles, 0);
  PanelDeviceFiles_Head = HeadPanel(PanelDeviceFiles, "PanelDeviceFiles_Head");
  ListBoxDeviceFiles = MultiList(PanelDeviceFiles, "ListBoxDeviceFiles");
  files->addWidget(PanelDeviceFiles_Head);
  files->addWidget(ListBoxDeviceFiles, 1);
  SplitterTypeZap_Files->setSizes({160, 320});
  // itemChanged fires on each tick; ButtonReadDirClick blocks it while filling the list and calls
  // the handler once after.
  connect(CheckListBoxDeviceTypeZap, &QListWidget::itemChanged, this,
          [this] { gui::Guarded([&] { CheckListBoxDeviceTypeZapClick(); }); });
  connect(ListBoxDeviceFiles, &QListWidget::itemSelectionChanged, this,
          [this] { ListBoxDeviceFilesClick(); });

  // To the instrument.
  TabSheetWriteDevice = page("TabSheetWriteDevice", "Comunicar en el instrumento");
  auto* writeLayout = Column(TabSheetWriteDevice);
  PanelWriteDeviceFiles = Make<gui::Panel>(TabSheetWriteDevice, "PanelWriteDeviceFiles");
  writeLayout->addWidget(PanelWriteDeviceFiles);
  auto* write = Column(PanelWriteDeviceFiles, 0);
  PanelWriteDeviceFilesHead = HeadPanel(PanelWriteDeviceFiles, "PanelWriteDeviceFilesHead");
  ListBoxWriteDeviceFiles = MultiList(PanelWriteDeviceFiles, "ListBoxWriteDeviceFiles");
  write->addWidget(PanelWriteDeviceFilesHead);
  write->addWidget(ListBoxWriteDeviceFiles, 1);
  connect(ListBoxWriteDeviceFiles, &QListWidget::itemSelectionChanged, this,
          [this] { ListBoxWriteDeviceFilesClick(); });
}

QWidget* TFormReadData::Page() const { return PageControlReadData->currentWidget(); }

// Built on first use and kept until logic_.reset() in FormShow (instrument pages) or FormClose.
// Without a DeviceFiles service it throws, so every handler that reaches Logic() fails on an
// installation without the import.
imports::ReadDataLogic& TFormReadData::Logic() {
  if (logic_) return *logic_;
  imports::DeviceRecordFiles* files =
      main_.Services.DeviceFiles ? main_.Services.DeviceFiles() : nullptr;
  if (!files) throw std::runtime_error("The import of instrument records is not there");
  records::ViewerLinkHooks hooks;
  hooks.LogTestLine = [this](const std::string& line) { main_.LogTestLine(line); };
  imports::ReadDataServices services;
  services.Wait = [this](int ms) { WaitMs(ms); };
  services.Database = &main_.Database().Connection();
  // A mode 0 login that asks for an operator; Cancel or a wrong password answers level -1.
  services.OperatorLogin = [this] {
    TFormPassWord& login = *main_.FormPassWord;
    login.Mode = 0;
    login.OperList = &main_.Operators.OperatorList;
    // The operator of the previous login stays preselected.
    const bool ok = login.ShowModalAskingForOperator() == 1;
    return imports::LoginAnswer{ok ? login.AccessLevel : -1, login.OperatorIndex};
  };
  services.OperatorName = [this](int position) {
    const TOperatorList& operators = main_.Operators.OperatorList;
    if (position < 0 || position >= static_cast<int>(operators.size())) return std::string();
    return OperatorNameText(operators[static_cast<std::size_t>(position)]);
  };
  // A refused login shows its message and closes the main window.
  services.LoginRefused = [this] {
    ShowLoginRefused();
    main_.close();
  };
  logic_ = std::make_unique<imports::ReadDataLogic>(*files, main_.Device, main_.ImportState,
                                                    hooks, services,
                                                    RunProgressFactory(main_, this));
  return *logic_;
}

// Without a Wait hook the GUI thread sleeps, and the window is not repainted meanwhile.
void TFormReadData::WaitMs(int ms) {
  if (Wait)
    Wait(ms);
  else
    QThread::msleep(static_cast<unsigned long>(ms));
}

// FormShow may set endProgram_ through ApplySearch; the window is not visible yet, so nothing is
// rejected, but exec is skipped. FormClose runs in both cases.
int TFormReadData::ShowModal() {
  endProgram_ = false;
  FormShow();
  // In the middle of the screen and wholly on it, whatever the size of the page.
  gui::CentreOnScreen(this);
  if (!endProgram_) exec();
  FormClose();
  return result();
}

void TFormReadData::FormShow() {
  FilterComboBox->setCurrentIndex(0);
  ButtonUpgrade->setEnabled(false);
  StatusBar->clearMessage();
  // The page was chosen by the caller; each branch sets the size, the captions and the lists of
  // that page.
  QWidget* page = Page();
  // The transfer sends on the to-the-instrument page, as its menu command says; a later
  // translation of the window keeps the page's caption.
  const bool sends = page == TabSheetWriteDevice;
  if (sends)
    SetPageCaption(ButtonSendToBase, "NWriteFilesDevice", "Передать в прибор");
  else
    SetPageCaption(ButtonSendToBase, "ButtonSendToBase", "Принять");
  if (page == TabSheetLoadFiles) {
    LabelDir->setText(currentFolder_);
    SetPageCaption(ButtonReadDir, "TextFormReadDataButton", "Обновить");
    resize(600, 480);
    ButtonUpgrade->hide();
    // The folder tree watches the disk only once the page is first shown.
    if (dirModel_->rootPath() != "/") dirModel_->setRootPath("/");
    SetCurrentFolder(currentFolder_);
  } else if (page == TabSheetReadDb) {
    LabelDir->clear();
    resize(800, 640);
    CBType->clear();
    ButtonUpgrade->hide();
    SetPageCaption(ButtonReadDir, "TextFormReadDataOpenDb", "Загрузить БД");
    sourceKinds_.clear();
    LoadTablesConfig(platform::ProgramFile("Tables.cfg"), sourceKinds_, main_.Database().Catalog());
    for (const TTypeDataBase& kind : sourceKinds_) CBType->addItem(Q(kind.TableTitle));
    DBGrid->Model()->clear();
    SetButtonStates(false);
    if (CBType->count() > 0) {
      // A main grid kind within the list is fixed (the box is disabled): CurrentType 2 with five
      // kinds locks index 2. A CurrentType of -1 or past the list selects kind 0 and leaves the
      // box free.
      const int current = main_.Grid().State.CurrentType;
      const bool bound = current >= 0 && current < CBType->count();
      CBType->setCurrentIndex(bound ? current : 0);
      CBType->setEnabled(!bound);
      CBTypeChange();
    }
  } else if (page == TabSheetReadDevice) {
    LabelDir->clear();
    resize(400, 480);
    SetPageCaption(ButtonReadDir, "TextFormReadDataButton", "Обновить");
    // Each show of an instrument page starts with a new logic.
    logic_.reset();
    CheckListBoxDeviceTypeZap->clear();
    ListBoxDeviceFiles->clear();
    SetButtonStates(false);
    ButtonUpgrade->show();
    // The instrument is searched for as soon as the page is shown.
    ButtonReadDirClick();
  } else if (page == TabSheetWriteDevice) {
    LabelDir->setText(main_.CBType->currentText());
    resize(400, 480);
    SetPageCaption(ButtonReadDir, "TextFormReadDataConnect", "Соединение");
    logic_.reset();
    ListBoxWriteDeviceFiles->clear();
    ButtonUpgrade->show();
    // The list is built from the main grid before the connect; ButtonReadDirClick renames its
    // items after the link answers.
    FillWriteList();
    ListBoxWriteDeviceFilesClick();
    ButtonReadDirClick();
  }
  // The screenshot button follows the upgrade button's state and visibility.
  ButtonVideo->setEnabled(ButtonUpgrade->isEnabled());
  ButtonVideo->setVisible(!ButtonUpgrade->isHidden());
}

// The main grid's marked rows, else its current row; with neither the list stays empty. A missing
// RECORD column gives record 0 for the file name. writeSeen_ keeps, by record number, what SeenAt
// gave for the row, for StoredRecordReader. One empty item is added per entry and named by
// NameWriteList.
void TFormReadData::FillWriteList() {
  writeList_.clear();
  writeSeen_.clear();
  RecordGridView& grid = *main_.DBGrid;
  RecordModel& model = *grid.Model();
  std::vector<int> rows = grid.MarkedRows();
  if (rows.empty() && grid.CurrentRow() >= 0) rows.push_back(grid.CurrentRow());
  const int recordColumn = model.ColumnOf("RECORD");
  const int position = main_.Grid().State.CurrentType;
  for (int row : rows) {
    // Rows outside the model are skipped.
    if (row < 0 || row >= model.rowCount()) continue;
    const int record = recordColumn < 0 ? 0 : model.index(row, recordColumn).data().toInt();
    imports::TFileToDevice entry;
    entry.FileName = records::DeviceRecordFileName(main_.Grid().State.typesList, position, record);
    entry.Number = static_cast<std::int32_t>(model.NumberAt(row));
    writeSeen_[entry.Number] = model.SeenAt(row);
    writeList_.push_back(entry);
    ListBoxWriteDeviceFiles->addItem(QString());
  }
  NameWriteList();
}

// The names come from Logic().Files(), so this may build the logic; the loop stops at the shorter
// of the list and writeList_.
void TFormReadData::NameWriteList() {
  for (int i = 0; i < ListBoxWriteDeviceFiles->count() && i < int(writeList_.size()); ++i)
    ListBoxWriteDeviceFiles->item(i)->setText(
        Q(Logic().Files().DeviceFileDisplayName(writeList_[std::size_t(i)].FileName)));
}

// The source database is closed and all lists emptied on every close; a bulk session in use is
// ended.
void TFormReadData::FormClose() {
  source_->Close();
  DBGrid->Model()->clear();
  sourceKinds_.clear();
  CBType->clear();
  logic_.reset();
  writeList_.clear();
  if (main_.Device.BulkLinkInUse) device::bulk_end_session();
}

// While a run is going, Esc and Exit do nothing.
void TFormReadData::reject() {
  if (!running_) QDialog::reject();
}

void TFormReadData::closeEvent(QCloseEvent* event) {
  if (running_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void TFormReadData::ButtonExitClick() { reject(); }

// The label changes only when the outcome carries one; the upgrade button follows found.
void TFormReadData::ApplySearch(const imports::SearchOutcome& outcome) {
  if (outcome.label) LabelDir->setText(Q(*outcome.label));
  ButtonUpgrade->setEnabled(outcome.found);
  if (outcome.endProgram) {
    endProgram_ = true;
    if (isVisible()) reject();
  }
}

// The button's work depends on the page: reread the folder, open another database, search the
// instrument, or connect to it for writing.
void TFormReadData::ButtonReadDirClick() {
  QWidget* page = Page();
  if (page == TabSheetLoadFiles) {
    SetCurrentFolder(currentFolder_);
  } else if (page == TabSheetReadDb) {
    gui::FileDialogRequest request;
    request.initialFolder = platform::ProgramFile("Db");
    // Pipe-separated description and mask pairs for the file dialog.
    request.filter = GetLanguageText("TextFormReadDataDb", "Базы данных") + "|*.gdb|" +
                     GetLanguageText("TextAllFiles", "Все файлы") + " (*.*)|*.*";
    const std::optional<gui::FileChoice> choice = gui::CurrentPrompts().OpenFile(request);
    if (!choice) return;
    LabelDir->setText(Q(choice->path));
    // An open source is dropped first, the grid emptied before the close, then 300 ms waited
    // before the new open.
    if (source_->IsOpen()) {
      DBGrid->Model()->clear();
      source_->Close();
      WaitMs(300);
    }
    std::string error;
    // A failed open shows the path and the error and turns the buttons off.
    if (!source_->Open(choice->path, &error)) {
      platform::ShowMessage(GetLanguageText("TextFormReadDataDbNotOpen",
                                            "Не удалось открыть базу данных") +
                            " - " + choice->path + "\n" + error);
      SetButtonStates(false);
      return;
    }
    OpenSourceTable();
  } else if (page == TabSheetReadDevice) {
    const imports::SearchOutcome outcome = Logic().SearchInstrument();
    ApplySearch(outcome);
    // The blocker keeps each added item from calling the tick handler; it runs once below, with
    // nothing ticked.
    const QSignalBlocker block(CheckListBoxDeviceTypeZap);
    CheckListBoxDeviceTypeZap->clear();
    for (const std::string& kind : Logic().OfferedKinds) {
      auto* item = new QListWidgetItem(Q(kind), CheckListBoxDeviceTypeZap);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    CheckListBoxDeviceTypeZapClick();
  } else if (page == TabSheetWriteDevice) {
    // The connection is made for the kind shown in the main window's kind box.
    ApplySearch(Logic().ConnectInstrument(S(main_.CBType->currentText())));
    // The names follow the link that answered.
    NameWriteList();
  }
  ButtonVideo->setEnabled(ButtonUpgrade->isEnabled());
}

// The files of the ticked kinds replace the file list; its selection is gone, so the buttons
// follow it below.
void TFormReadData::CheckListBoxDeviceTypeZapClick() {
  std::vector<std::string> ticked;
  for (int i = 0; i < CheckListBoxDeviceTypeZap->count(); ++i) {
    QListWidgetItem* item = CheckListBoxDeviceTypeZap->item(i);
    if (item->checkState() == Qt::Checked) ticked.push_back(S(item->text()));
  }
  ListBoxDeviceFiles->clear();
  for (const std::string& name : Logic().FilesOfKinds(ticked)) ListBoxDeviceFiles->addItem(Q(name));
  ListBoxDeviceFilesClick();
}

// During a run the states are left alone, so RunScope's restore decides them.
void TFormReadData::SetButtonStates(bool lineSelected) {
  if (running_) return;
  ButtonView->setEnabled(lineSelected);
  ButtonSendToBase->setEnabled(lineSelected);
}

void TFormReadData::FileListBoxClick() { SetButtonStates(!FileListBox->selectedItems().isEmpty()); }

void TFormReadData::ListBoxDeviceFilesClick() {
  SetButtonStates(!ListBoxDeviceFiles->selectedItems().isEmpty());
}

void TFormReadData::ListBoxWriteDeviceFilesClick() {
  SetButtonStates(!ListBoxWriteDeviceFiles->selectedItems().isEmpty());
}

void TFormReadData::PanelReadFilesLeftResize() {
  // The list is 20 pixels narrower than its panel and at least 20 wide: a 150 pixel panel gives
  // 130.
  DriveComboBox->setMaximumWidth(std::max(20, PanelReadFilesLeft->width() - 20));
}

void TFormReadData::PanelReadFilesRightResize() {
  FilterComboBox->setMaximumWidth(std::max(20, PanelReadFilesRight->width() - 20));
}

bool TFormReadData::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == PanelReadFilesLeft) PanelReadFilesLeftResize();
    if (watched == PanelReadFilesRight) PanelReadFilesRightResize();
  }
  return QDialog::eventFilter(watched, event);
}

// The path is made absolute; the tree is moved only when the model knows the folder. The label and
// the file list are refreshed in every case.
void TFormReadData::SetCurrentFolder(const QString& folder) {
  currentFolder_ = QDir(folder).absolutePath();
  const QModelIndex index = dirModel_->index(currentFolder_);
  if (index.isValid() && DirectoryListBox->currentIndex() != index) {
    const QSignalBlocker block(DirectoryListBox->selectionModel());
    DirectoryListBox->setCurrentIndex(index);
  }
  DirectoryListBoxChange();
}

QString TFormReadData::CurrentFolder() const { return currentFolder_; }

void TFormReadData::DirectoryListBoxChange() {
  LabelDir->setText(currentFolder_);
  FilterComboBoxChange();
}

// The filter's mask (the item data) becomes Qt name patterns split at spaces; hidden files are
// listed too, sorted by name without case. Refilling drops the selection, so the buttons go off.
void TFormReadData::FilterComboBoxChange() {
  const std::string mask = S(FilterComboBox->currentData().toString());
  QDir folder(currentFolder_);
  folder.setNameFilters(Q(gui::QtFilePatterns(mask)).split(' ', Qt::SkipEmptyParts));
  folder.setFilter(QDir::Files | QDir::Hidden);
  folder.setSorting(QDir::Name | QDir::IgnoreCase);
  FileListBox->clear();
  for (const QString& name : folder.entryList()) FileListBox->addItem(name);
  FileListBoxClick();
}

// Full paths of the selected files in list order.
std::vector<std::string> TFormReadData::SelectedFiles() const {
  std::vector<std::string> paths;
  const QDir folder(currentFolder_);
  for (int i = 0; i < FileListBox->count(); ++i)
    if (FileListBox->item(i)->isSelected())
      paths.push_back(S(folder.absoluteFilePath(FileListBox->item(i)->text())));
  return paths;
}

std::vector<std::string> TFormReadData::SelectedLines(QListWidget* list) const {
  std::vector<std::string> lines;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) lines.push_back(S(list->item(i)->text()));
  return lines;
}

// One flag per item, matched to writeList_ by position.
std::vector<bool> TFormReadData::SelectedFlags(QListWidget* list) const {
  std::vector<bool> flags;
  for (int i = 0; i < list->count(); ++i) flags.push_back(list->item(i)->isSelected());
  return flags;
}

// The chosen kind's fields set up the grid's columns; an open source is reread for the new kind at
// once.
void TFormReadData::CBTypeChange() {
  const int index = CBType->currentIndex();
  if (index < 0 || sourceKinds_.empty()) return;
  sourceKind_ = index;
  sourceFields_.clear();
  LoadFieldsConfig(platform::ProgramFile("Tables.cfg"), sourceFields_,
                   sourceKinds_[static_cast<std::size_t>(index)].TableName, sourceKinds_,
                   main_.Database().Catalog(), main_.UiState.DeveloperMode);
  DBGrid->SetupGridColumns(sourceFields_);
  if (source_->IsOpen()) OpenSourceTable();
}

// A kind index outside the list falls back to 0. No statement means the source lacks the table; a
// failed query shows its error. With rows the first becomes current and the buttons go on.
void TFormReadData::OpenSourceTable() {
  DBGrid->Model()->clear();
  SetButtonStates(false);
  if (sourceKinds_.empty()) return;
  if (sourceKind_ < 0 || sourceKind_ >= static_cast<int>(sourceKinds_.size())) sourceKind_ = 0;
  const std::string table = sourceKinds_[static_cast<std::size_t>(sourceKind_)].TableName;
  const std::optional<GridStatement> statement = source_->Statement(table, sourceFields_);
  if (!statement) {
    platform::ShowMessage(GetLanguageText("TextFormReadDataNoTable", "В базе данных нет таблицы") +
                          " - " + table);
    return;
  }
  if (!DBGrid->Model()->SetStatement(source_->Connection().Db(), *statement)) {
    platform::ShowMessage(S(DBGrid->Model()->LastError().text()));
    return;
  }
  if (DBGrid->Model()->rowCount() > 0) DBGrid->GoToRow(0);
  SetButtonStates(DBGrid->Model()->rowCount() > 0);
}

// Without a SendStoredRecord service or a valid kind nothing is sent. With marked false or nothing
// marked only the current row goes; marked rows go through ImportRows, each made current before it
// is sent. code tells import from view.
void TFormReadData::SendSourceRows(std::uint8_t code, bool marked) {
  if (!main_.Services.SendStoredRecord || sourceKind_ < 0 ||
      sourceKind_ >= static_cast<int>(sourceKinds_.size()))
    return;
  const std::string table = sourceKinds_[static_cast<std::size_t>(sourceKind_)].TableName;
  RecordModel& model = *DBGrid->Model();
  auto send = [&](int row) {
    // Each row is read again from the source by its number; an empty record is skipped.
    const QSqlRecord record = source_->ReadRow(table, model.NumberAt(row));
    if (!record.isEmpty()) main_.Services.SendStoredRecord(record, false, code);
  };
  const std::vector<int> rows = marked ? DBGrid->MarkedRows() : std::vector<int>{};
  if (rows.empty()) {
    if (DBGrid->CurrentRow() >= 0) send(DBGrid->CurrentRow());
    return;
  }
  Logic().ImportRows(static_cast<int>(rows.size()), [&](int i) {
    DBGrid->GoToRow(rows[static_cast<std::size_t>(i)]);
    send(rows[static_cast<std::size_t>(i)]);
  });
}

// Nothing is read while the main grid is empty. A number outside writeSeen_ is read as it is; one
// from the write list is read by its seen value, and a message from the read is shown with the
// record number, the data still being returned.
imports::ReadDataLogic::RecordReader TFormReadData::StoredRecordReader() {
  return [this](std::int32_t number) {
    std::vector<std::uint8_t> data;
    if (main_.DBGrid->Model()->rowCount() == 0) return data;
    // A record of the write list is the one the grid showed: one deleted since, or whose
    // number another record took, is told and not written.
    const auto seen = writeSeen_.find(number);
    if (seen == writeSeen_.end()) {
      main_.Grid().ReadRecord(number, data);
      return data;
    }
    std::string told;
    main_.Grid().ReadRecord(seen->second, data, &told);
    if (!told.empty())
      gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, TFormMain::kAppCaption,
                                    told + "\n" + std::to_string(number));
    return data;
  };
}

// Whole seconds: 65400 ms gives 65. The window comes back to the front after the run.
void TFormReadData::ShowDuration(const QElapsedTimer& clock) {
  StatusBar->showMessage(Q(imports::DurationText(clock.elapsed() / 1000)));
  raise();
  activateWindow();
}

// The answers are reset even when the click is ignored. The early returns inside the run (no
// selected file, an empty grid) skip the duration; the run scope ends before it is shown, so the
// buttons are back first.
void TFormReadData::ButtonSendToBaseClick() {
  QElapsedTimer clock;
  clock.start();
  main_.ImportState.Answers.Reset();
  if (!ButtonSendToBase->isEnabled() || running_) return;
  QWidget* page = Page();
  {
    RunScope run(*this);
    if (page == TabSheetLoadFiles) {
      std::vector<std::string> paths = SelectedFiles();
      if (paths.empty()) return NoLinesMessage();
      if (main_.Services.ImportFileList) main_.Services.ImportFileList(paths);
    } else if (page == TabSheetReadDb) {
      if (DBGrid->Model()->rowCount() == 0) return;
      SendSourceRows(vcImport, true);
      // The imported rows are committed before the main grid is reloaded to show them.
      main_.Database().CommitRetaining();
      main_.ReloadRecordGrid();
    } else if (page == TabSheetReadDevice) {
      Logic().ImportDeviceFiles(SelectedLines(ListBoxDeviceFiles));
    } else if (page == TabSheetWriteDevice) {
      Logic().WriteDeviceFiles(writeList_, SelectedFlags(ListBoxWriteDeviceFiles),
                               StoredRecordReader());
    }
  }
  ShowDuration(clock);
}

// Only the first selected file or line is viewed.
void TFormReadData::ButtonViewClick() {
  if (!ButtonView->isEnabled() || running_) return;
  RunScope run(*this);
  QWidget* page = Page();
  if (page == TabSheetLoadFiles) {
    const std::vector<std::string> paths = SelectedFiles();
    if (paths.empty()) return NoLinesMessage();
    if (main_.Services.ViewRecordFile) main_.Services.ViewRecordFile(paths.front());
  } else if (page == TabSheetReadDb) {
    SendSourceRows(vcView, false);
  } else if (page == TabSheetReadDevice) {
    const std::vector<std::string> lines = SelectedLines(ListBoxDeviceFiles);
    if (lines.empty()) return NoLinesMessage();
    Logic().Files().ViewDeviceFile(Logic().DevicePath(lines.front()));
  } else if (page == TabSheetWriteDevice) {
    Logic().ViewWriteEntries(writeList_, SelectedFlags(ListBoxWriteDeviceFiles),
                             StoredRecordReader());
  }
}

// The database page marks every grid row and goes to the first; the other pages select every list
// item, the write page being the last case.
void TFormReadData::ButtonSelectAllClick() {
  QWidget* page = Page();
  if (page == TabSheetReadDb) {
    if (DBGrid->Model()->rowCount() == 0) return;
    DBGrid->MarkAll();
    DBGrid->GoToRow(0);
    return;
  }
  QListWidget* list = page == TabSheetLoadFiles    ? FileListBox
                      : page == TabSheetReadDevice ? ListBoxDeviceFiles
                                                   : ListBoxWriteDeviceFiles;
  // The disabled button check makes the click do nothing during a run.
  if (list->count() == 0 || !ButtonSelectAll->isEnabled()) return;
  list->selectAll();
  SetButtonStates(!list->selectedItems().isEmpty());
}

void TFormReadData::ButtonVideoClick() {
  if (running_) return;
  RunScope run(*this);
  Logic().ScreenShot();
}

// The run scope ends first, so the buttons are restored before the instrument is searched again.
void TFormReadData::ButtonUpgradeClick() {
  if (running_) return;
  {
    RunScope run(*this);
    main_.UpdateDeviceSoftware();
  }
  ButtonReadDirClick();
}

}  // namespace forms
