#include "forms/FormMain.h"
#include "forms/FormReadData.h"
#include "forms/FormPassWord.h"

#include <algorithm>
#include <climits>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTextBrowser>
#include <QThread>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <stdexcept>

#include "config/Language.h"
#include "records/LockWait.h"
#include "records/link/AnswerSavers.h"
#include "gui/AppExceptions.h"
#include "gui/Application.h"
#include "forms/DeviceLinkWindows.h"
#include "forms/FormMessage.h"
#include "forms/FormNastr.h"
#include "forms/NastrLogic.h"
#include "forms/FormPrint.h"
#include "forms/FormViborGlobal.h"
#include "gui/FormProgress.h"
#include "forms/GridLogic.h"
#include "forms/BackupWiring.h"
#include "forms/GridModel.h"
#include "forms/MainConfig.h"
#include "forms/RecordFile.h"
#include "gui/Prompts.h"
#include "gui/QtTranslations.h"
#include "forms/RecordGrid.h"
#include "gui/ShutdownSignals.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"
#include "records/Backup.h"
#include "records/Database.h"

namespace forms {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
std::string Text(const char* key, const char* defaultText) {
  return GetLanguageText(key, defaultText);
}

// While the trace page is on the screen, trace lines wait at most this long, and no more
// than this many, for it.
constexpr int kTraceBatchMs = 200;
constexpr qsizetype kTraceBatchLines = 2000;

// A hint "short|long": the short part is the tooltip, the long one goes to the status bar.
void SetHint(QWidget* widget, const std::string& hint) {
  QString text = Q(hint);
  int bar = text.indexOf('|');
  widget->setToolTip(bar < 0 ? text : text.left(bar));
  widget->setStatusTip(bar < 0 ? text : text.mid(bar + 1));
}
}  // namespace

QString TFormMain::Title() { return QString("KorvanLodex - Ver. ") + kVersion; }

TFormMain::TFormMain(std::unique_ptr<MainDatabase> database, MainServices services,
                     QWidget* parent)
    : QMainWindow(parent), Services(std::move(services)), database_(std::move(database)) {
  setObjectName("FormMain");
  BuildControls();
  database_->SetTrace([this](const std::string& line) { LogTestLine(line); });
  database_->SetWaiting([this](const std::string& text) { TellWaiting(text); });
  grid_ = std::make_unique<GridModel>(*database_, *DBGrid->Model());
  config_ = std::make_unique<MainConfigFiles>(grid_->State, UiState, Operators, *database_,
                                              [this](const std::string& line) { LogTestLine(line); });
  BuildMenusAndToolBars();
  setWindowTitle(Title());
  gui::SetExceptionSink([this](std::exception_ptr error) { ApplicationExceptionHandler(error); });
  UiState.DeveloperMode = false;
  UiState.AutoCommit = true;

  try {
    ImportState.RecordBuffer.assign(imports::kRecordBufferSize, 0);
  } catch (const std::bad_alloc&) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Error, kAppCaption,
                             Text("MessageNoMemory", "Не хватает свободной памяти для буффера"));
    return;
  }
  config_->LoadTemplates();
  Device.BulkLinkInUse = false;
  Device.DeviceId = 0;
  ImportState.RecordBufferSize = 0;
  grid_->State.CurrentType = 0;
  SetStatusText(0, QDate::currentDate().toString("dd.MM.yyyy") + " => ");
  UiState.UndoCopyPath.clear();
  ApplyDeveloperMode();
  // The document pane and its trace page are shown by FormShow (or the developer); a
  // start that fails shows neither.
  PanelDocum->hide();
  PageControlRight->setCurrentWidget(TabSheetDocum);
  Device.DeviceNumber = 0;

  // The other windows of the program, created once.
  FormProgress = new gui::TFormProgress(ImportState.ImportGoOn, nullptr);
  FormPrint = new TFormPrint(this);
  FormMessage = new TFormMessage(this);
  CreateFormNastr();
  FormReadData = new TFormReadData(*this);
  deviceWindows_ = std::make_unique<DeviceLinkWindows>(DeviceConnection, this);
}

TFormMain::~TFormMain() {
  gui::SetExceptionSink({});
  delete FormProgress;
  delete FormMessage;
  delete FormNastr;
}

// ---------------------------------------------------------------------------- controls

void TFormMain::BuildCoolBar(QWidget* parent, const char* suffix, const CoolBarPanel& names,
                             gui::CoolBar*& coolBar, QToolBar*& toolBar, gui::Panel*& panel,
                             QLabel*& label, QComboBox*& combo, QCheckBox*& check) {
  coolBar = new gui::CoolBar(parent);
  coolBar->setObjectName(QString("CoolBar") + suffix);
  toolBar = new QToolBar(coolBar);
  toolBar->setObjectName(QString("ToolBar") + suffix);
  coolBar->layout()->addWidget(toolBar);
  panel = new gui::Panel(coolBar);
  panel->setObjectName(names.panel);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(6, 2, 6, 2);
  label = new QLabel(QString::fromUtf8(names.labelText), panel);
  label->setObjectName(names.label);
  combo = new QComboBox(panel);
  combo->setObjectName(names.combo);
  combo->setMinimumWidth(names.comboWidth);
  check = new QCheckBox(QString::fromUtf8(names.checkText), panel);
  check->setObjectName(names.check);
  layout->addWidget(label);
  layout->addWidget(combo);
  layout->addWidget(check);
  coolBar->layout()->addWidget(panel);
  static_cast<QHBoxLayout*>(coolBar->layout())->addStretch(1);
}

void TFormMain::BuildControls() {
  resize(1000, 640);
  SplitterMain = new QSplitter(Qt::Horizontal, this);
  SplitterMain->setObjectName("SplitterMain");
  setCentralWidget(SplitterMain);

  PanelMain = new gui::Panel(SplitterMain);
  PanelMain->setObjectName("PanelMain");
  auto* mainLayout = new QVBoxLayout(PanelMain);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);

  BuildCoolBar(PanelMain, "Main",
               {"PanelTableType", "LabelType", "Вид записи", "CBType", 220, "CheckBoxViewDocum",
                "Просмотр записи"},
               CoolBarMain, ToolBarMain, PanelTableType, LabelType, CBType, CheckBoxViewDocum);
  CBType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  mainLayout->addWidget(CoolBarMain);

  DBGrid = new RecordGridView(PanelMain);
  mainLayout->addWidget(DBGrid, 1);

  PanelDocum = new gui::Panel(SplitterMain);
  PanelDocum->setObjectName("PanelDocum");
  auto* docLayout = new QVBoxLayout(PanelDocum);
  docLayout->setContentsMargins(0, 0, 0, 0);
  docLayout->setSpacing(0);
  BuildCoolBar(PanelDocum, "Docum",
               {"PanelShablon", "LabelShablon", "Форма просмотра", "ComboBoxShablon", 140,
                "CheckBoxTest", "Test"},
               CoolBarDocum, ToolBarDocum, PanelShablon, LabelShablon, ComboBoxShablon,
               CheckBoxTest);
  docLayout->addWidget(CoolBarDocum);

  PageControlRight = new QTabWidget(PanelDocum);
  PageControlRight->setObjectName("PageControlRight");
  PageControlRight->tabBar()->hide();  // every page has its tab hidden
  TabSheetTest = new gui::TabSheet;
  TabSheetTest->setObjectName("TabSheetTest");
  auto* testLayout = new QVBoxLayout(TabSheetTest);
  MemoTest = new QPlainTextEdit(TabSheetTest);
  MemoTest->setObjectName("MemoTest");
  MemoTest->setReadOnly(true);
  // Lines are only ever appended: nothing to undo.
  MemoTest->document()->setUndoRedoEnabled(false);
  // A page off the screen takes its lines when it is shown.
  MemoTest->installEventFilter(this);
  gridTimer_ = new QTimer(this);
  gridTimer_->setSingleShot(true);
  connect(gridTimer_, &QTimer::timeout, this, [this] {
    if (gridStale_ && !closed_) gui::Guarded([this] { RequeryGrid(gridRuns_ > 0); });
  });
  gridIdle_ = new QTimer(this);
  gridIdle_->setObjectName("GridIdleTimer");
  gridIdle_->setSingleShot(true);
  connect(gridIdle_, &QTimer::timeout, this, [this] {
    // Marks name places of the view, and a run or a window that waits for an answer may
    // read it: the view is kept for them, and asked about again later.
    if (closed_) return;
    if (DBGrid->MarkedCount() > 0 || RunGoing() || QApplication::activeModalWidget()) {
      gridIdle_->start(GridIdleMs);
      return;
    }
    ReadGridAgain(false, true);
    // A re-read that failed (its server away) is tried again at the next idle time.
    if (!gridIdle_->isActive()) gridIdle_->start(GridIdleMs);
  });
  traceTimer_ = new QTimer(this);
  traceTimer_->setSingleShot(true);
  traceTimer_->setInterval(kTraceBatchMs);
  connect(traceTimer_, &QTimer::timeout, this, [this] { FlushTrace(); });
  ButtonHTML = new QPushButton("HTML", TabSheetTest);
  ButtonHTML->setObjectName("ButtonHTML");
  testLayout->addWidget(MemoTest, 1);
  testLayout->addWidget(ButtonHTML, 0, Qt::AlignLeft);
  PageControlRight->addTab(TabSheetTest, QString::fromUtf8("Тест"));
  TabSheetDocum = new gui::TabSheet;
  TabSheetDocum->setObjectName("TabSheetDocum");
  auto* browserLayout = new QVBoxLayout(TabSheetDocum);
  browserLayout->setContentsMargins(0, 0, 0, 0);
  CppWebBrowser = new QTextBrowser(TabSheetDocum);
  CppWebBrowser->setObjectName("CppWebBrowser");
  browserLayout->addWidget(CppWebBrowser);
  PageControlRight->addTab(TabSheetDocum, QString::fromUtf8("Документ"));
  docLayout->addWidget(PageControlRight, 1);
  SplitterMain->setStretchFactor(0, 1);
  SplitterMain->setStretchFactor(1, 0);
  PanelDocum->resize(400, PanelDocum->height());

  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar");
  const int widths[3] = {350, 100, 50};
  for (int i = 0; i < 3; ++i) {
    statusPanels_[i] = new QLabel(bar);
    statusPanels_[i]->setFrameShape(QFrame::Panel);
    statusPanels_[i]->setFrameShadow(QFrame::Sunken);
    statusPanels_[i]->setMinimumWidth(widths[i]);
    // The selection text of the last panel takes the rest of the bar, so it is not cut.
    bar->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
  }
  // The first panel changes its text with every file of a run; at a fixed size it is
  // painted alone, without laying the bar out again.
  statusPanels_[0]->setFixedSize(widths[0], statusPanels_[0]->sizeHint().height());

  connect(CBType, &QComboBox::activated, this, [this] { gui::Guarded([this] { CBTypeChange(); }); });
  connect(CheckBoxViewDocum, &QCheckBox::clicked, this,
          [this] { gui::Guarded([this] { CheckBoxViewDocumClick(); }); });
  connect(ButtonHTML, &QPushButton::clicked, this,
          [this] { gui::Guarded([this] { ButtonHTMLClick(); }); });
  connect(CheckBoxTest, &QCheckBox::clicked, this,
          [this] { gui::Guarded([this] { CheckBoxTestClick(); }); });
  connect(DBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { gui::Guarded([&] { DBGridTitleClick(column); }); });
  connect(DBGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    gui::Guarded([&] { DBGridCellClick(index.row(), DBGrid->ShiftState()); });
  });
  connect(DBGrid, &QAbstractItemView::doubleClicked, this, [this] {
    gui::Guarded([this] {
      if (QAction* read = Item("NReadDoc"); read && read->isEnabled()) read->trigger();
    });
  });
  connect(DBGrid, &RecordGridView::MarksChanged, this, [this] { UpdateMarkCount(); });
  DBGrid->ReadAgain = [this](bool asked) { return ReadGridAgain(asked); };
  // A key or a click on the grid, or its scroll bar dragged or clicked: it is not idle.
  DBGrid->installEventFilter(this);
  DBGrid->viewport()->installEventFilter(this);
  for (QScrollBar* bar : {DBGrid->verticalScrollBar(), DBGrid->horizontalScrollBar()})
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
      if (gridIdle_->isActive()) gridIdle_->start(GridIdleMs);
    });
}

void TFormMain::ApplyDeveloperMode() {
  const bool dev = UiState.DeveloperMode;
  if (QAction* korvan = Item("NKorvan")) korvan->setVisible(dev);
  CheckBoxTest->setVisible(dev);
  CheckBoxViewDocum->setVisible(dev);
  CheckBoxViewDocum->setChecked(!dev);
}

// ------------------------------------------------------------------------------ status

QString TFormMain::StatusText(int panel) const {
  return panel >= 0 && panel < 3 ? statusPanels_[panel]->text() : QString();
}

void TFormMain::SetStatusText(int panel, const QString& text) {
  if (panel >= 0 && panel < 3) statusPanels_[panel]->setText(text);
}

void TFormMain::ClearStatusOf(std::initializer_list<QString> texts) {
  const QString now = StatusText(0);
  for (const QString& text : texts)
    if (!text.isEmpty() && now.startsWith(text)) return SetStatusText(0, QString());
}

void TFormMain::SetLinkStatusText(int panel, const QString& text) {
  if (panel == 0) linkStatus_ = text;
  SetStatusText(panel, text);
}

void TFormMain::ClearRunStatus() {
  // Whatever the link told (the record written, the file opened, why a save failed, was
  // refused or waited in vain): the run's box or the viewer window's has said what counts.
  if (!linkStatus_.isEmpty() && StatusText(0) == linkStatus_) SetStatusText(0, QString());
  linkStatus_.clear();
  if (StatusText(1).startsWith("Len = ")) UpdateMarkCount();
}

void TFormMain::ClearSettingsStatus() {
  ClearStatusOf({Q(Text("TextStatusBar4", "Изменяем параметры")),
                 Q(Text("TextStatusBar3", "НЕ изменяем параметры"))});
}

void TFormMain::TellWaiting(const std::string& text) {
  waitingTold_ = true;
  SetStatusText(0, Q(text));
  if (gui::TFormProgress* progress = gui::ShownProgress())
    progress->ShowWaiting(Q(text));
  else
    gui::PaintWhileWaiting(*this, false);
}

void TFormMain::ShowHintInStatus(const QString& hint) { SetStatusText(0, hint); }

void TFormMain::ShowReceivedMessage(qint32 wParam, qint32 lParam) {
  SetStatusText(0, Q(Text("TextStatusBar5", "Получено")) + ": W - " + QString::number(wParam) +
                       ". L - " + QString::number(lParam) + ". N - 0");
}

void TFormMain::BringToFront() {
  // A window of the program the operator works in (a viewer window whose save this answers)
  // stays in front of the main window.
  QWidget* working = QApplication::activeWindow();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  if (working && working != this && working->isVisible()) {
    working->raise();
    working->activateWindow();
  }
}

void TFormMain::UpdateMarkCount() {
  SetStatusText(1, Q(Text("TextStatusBar7", "Выделено")) + ": " +
                       QString::number(DBGrid->MarkedCount()));
}

void TFormMain::LogTestLine(const std::string& text) {
  if (pendingLines_ > 0) pendingTrace_.append(QLatin1Char('\n'));
  pendingTrace_.append(Q(text));
  ++pendingLines_;
  // The page is hidden unless a developer shows it: until then its lines wait, and the
  // page takes them all at once when it comes on the screen.
  if (!MemoTest->isVisible()) return;
  // A long batch goes at once: the lines waiting stay few.
  if (pendingLines_ >= kTraceBatchLines)
    FlushTrace();
  else if (!traceTimer_->isActive())
    traceTimer_->start();
}

void TFormMain::FlushTrace() const {
  if (pendingLines_ == 0) return;
  traceTimer_->stop();
  MemoTest->appendPlainText(pendingTrace_);
  pendingTrace_.clear();
  pendingLines_ = 0;
}

std::string TFormMain::TraceText() const {
  FlushTrace();
  return S(MemoTest->toPlainText());
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MemoTest && event->type() == QEvent::Show) FlushTrace();
  if ((watched == DBGrid || watched == DBGrid->viewport()) && gridIdle_->isActive() &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress ||
       event->type() == QEvent::Wheel))
    gridIdle_->start(GridIdleMs);
  return QMainWindow::eventFilter(watched, event);
}

bool TFormMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    ShowHintInStatus(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

// -------------------------------------------------------------------------- exceptions

void TFormMain::ApplicationExceptionHandler(std::exception_ptr error) {
  std::string className, text;
  gui::ExceptionIdentity(error, className, text);
  const std::string stamp = S(QDateTime::currentDateTime().toString("dd.MM.yy  hh:mm:ss"));
  gui::ExceptionReport report = gui::DescribeException(className, text, stamp);
  switch (report.kind) {
    case gui::ExceptionReport::Computation:
      LogTestLine(report.traceLine);
      gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, report.caption, report.message);
      break;
    case gui::ExceptionReport::TraceOnly:
      LogTestLine(report.traceLine);
      break;
    case gui::ExceptionReport::Standard:
      gui::CurrentPrompts().ShowBox(gui::BoxIcon::Error, kAppCaption, report.message);
      break;
  }
}

// ---------------------------------------------------------------------------- life

void TFormMain::FormCreate() {
  if (ImportState.RecordBuffer.empty()) return;  // no memory: the window comes up bare
  records::GridState& grid = grid_->State;
  LogTestLine("FormCreate Begin");
  const bool serverDatabase = records::IsServerDatabasePath(database_->Location());
  if (serverDatabase) DisableServerBackup();
  // From here on SIGTERM, SIGINT and SIGHUP end the program the normal way.
  creating_ = true;
  struct Created {
    bool& creating;
    ~Created() { creating = false; }
  } createdGuard{creating_};
  if (!signals_)
    signals_ = std::make_unique<gui::ShutdownSignals>([this](int signal) {
      LogTestLine("Signal " + std::to_string(signal) + ": closing");
      closeRequested_ = true;
      BeginClosing();
      CloseOnSignal();
    });
  // The operator reads every message of the start in his own language, the buttons of its
  // boxes too: the dictionary and Qt's translations come first.
  std::vector<TLanguageItem> languages;
  config_->LoadLanguages(languages);
  LoadLanguageTexts();
  LoadLanguagesMenu();
  UseQtLanguage();
  try {
    database_->Open();
  } catch (const DatabaseOpenError& error) {
    LogTestLine(error.what());
    // The window comes up without a database, in the operator's language all the same.
    TranslateHints();
    throw std::runtime_error(DatabaseOpenMessage(error));
  }
  if (!serverDatabase)
    backup_ = std::make_unique<MainBackup>(
        *database_, UiState, ImportState.ImportGoOn,
        [this] {
          // The grid's view and the global search's connection hold the file too.
          DBGrid->Model()->CloseView();
          if (FormViborGlobal) FormViborGlobal->CloseConnection();
        },
        [this] { ReloadRecordGrid(); });

  const platform::ReadStatus tablesRead = config_->LoadTables();
  FillRecordTypeCombo();
  if (grid.typesList.empty()) LogTestLine("Cannot setup tables from " + config_->TablesPath());
  config_->LoadInterface();
  // Every settings file that is there but cannot be used is named, with why; without its
  // record kinds (an empty "Tables.cfg" too) the window stays empty, which is said as well.
  std::vector<std::pair<std::string, std::string>> unusable = config_->UnusableFiles();
  const auto tables = [&](const auto& file) { return file.first == config_->TablesPath(); };
  if (!tablesRead && std::none_of(unusable.begin(), unusable.end(), tables))
    unusable.emplace_back(config_->TablesPath(), tablesRead.text);
  for (const auto& [path, why] : unusable)
    gui::CurrentPrompts().ShowBox(
        gui::BoxIcon::Warning, kAppCaption,
        Text("MessageCannotReadFile", "Не удалось прочитать файл") + " " + path +
            (why.empty() ? "" : "\n\n" + why));
  // Closing may write the configuration back from here on: it has been read.
  UiState.ConfigRead = true;
  const TInterfaceConfig& ic = UiState.Interface;
  // Left and Top place the window's frame, so that its title bar is on the screen at 0, 0
  // too; Width and Height are the client area's. The window manager knows the frame only
  // once it shows the window: a move before the window is shown for the first time places
  // the frame, and the window manager is told so.
  if (ic.Width > 0 && ic.Height > 0) {
    // A size beyond the desktop (a damaged file) gives a window as large as the desktop.
    const QSize desktop = screen() ? screen()->availableVirtualSize() : QSize(ic.Width, ic.Height);
    resize(std::min(ic.Width, desktop.width()), std::min(ic.Height, desktop.height()));
    move(ic.Left, ic.Top);
  }
  CheckBoxViewDocum->setChecked(ic.ViewDocum);
  documWidth_ = ic.WidthDocum > 0 ? ic.WidthDocum : 400;
  PanelDocum->resize(documWidth_, PanelDocum->height());
  SplitterMain->setSizes({std::max(200, width() - PanelDocum->width()), PanelDocum->width()});
  SetButtonSize(ic.ButtonSize);
  grid.CurrentType = ic.CurrentType;
  int row = VisibleTypeIndex(grid.typesList, grid.CurrentType);
  CBType->setCurrentIndex(row >= 0 && row < CBType->count() ? row : (CBType->count() ? 0 : -1));

  LoadLanguagesMenu();
  LoadLanguageTexts();
  TranslateHints();
  if (LanguagesCount() != 0 && config_->StoredLanguageNumber() != CurrentLanguage())
    ApplyLanguage();

  UiState.UndoCopyPath.clear();
  if (QAction* undo = Item("NUnBackUp")) undo->setVisible(false);
  CheckBoxViewDocum->setVisible(false);
  CheckBoxViewDocum->setChecked(false);

  if (backup_)
    backup_->RunSchedule();
  else if (UiState.Interface.PeriodBackUp != 0 || UiState.Interface.PeriodBackUpBegin != 0)
    LogTestLine(Text("TextBackupServerOnly", records::kBackupServerOnly));
  LogTestLine("FormCreate End");
  ApplyLanguage();
  created_ = true;
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_ || !created_) return;
  shown_ = true;
  gui::Guarded([this] { FormShow(); });
}

void TFormMain::FormShow() {
  // From now on a cancelled login closes the login window only.
  if (FormPassWord) FormPassWord->OpenedFromProgram = true;
  LogTestLine("FormShow Begin");
  // A box of its steps (a settings file that cannot be written) may run before the
  // program's own loop does: a signal meanwhile waits for the steps' end.
  showing_ = true;
  struct Shown {
    bool& showing;
    ~Shown() { showing = false; }
  } shownGuard{showing_};
  // The import of "SaveList.lst" to come checks at its end whether another workstation
  // committed a change of the records since the grid was last queried: only a database
  // on a server has other workstations.
  watchStored_ = Services.ImportSaveList &&
                 records::IsServerDatabasePath(database_->Location());
  // A grid the database refused is told; the start's steps go on.
  gui::Guarded([this] { CBTypeChange(); });
  // The files left in "SaveList.lst" are taken once the window has been painted, from
  // the event loop: the operator sees the window and the progress of the import.
  if (Services.ImportSaveList) QTimer::singleShot(0, this, [this] { ImportSaveListWhenPainted(); });
  CheckBoxViewDocumClick();
  CheckBoxTestClick();
  FillTemplateCombo();
  LogTestLine("FormShow End");
}

void TFormMain::ImportSaveListWhenPainted() {
  // A shutdown signal that waits to be read ends the program before the run: the files stay
  // listed.
  if (closed_ || !Services.ImportSaveList || gui::ShutdownPending()) return;
  // The desktop may take a moment to put the window on the screen; wait for it (a
  // second at most) so the import never runs behind a window that is not there yet.
  QWindow* handle = windowHandle();
  if (handle && !handle->isExposed() && exposeWaits_ < 50) {
    ++exposeWaits_;
    QTimer::singleShot(20, this, [this] { ImportSaveListWhenPainted(); });
    return;
  }
  repaint();
  importBatch_ = true;
  ShowRunState();
  gui::Guarded([this] { Services.ImportSaveList(); });
  importBatch_ = false;
  ShowRunState();
  gui::Guarded([this] {
    // A run that lost its server has said so in its summary.
    if (GridWaitsForServer()) {
      watchStored_ = false;
      return;
    }
    // A record the run stored moves the grid to it; a change another workstation committed
    // since the grid was queried is shown as well: a record under a number below the
    // highest, one deleted, one changed. A mark that cannot be read (traced) may hide one.
    const bool watched = watchStored_;
    watchStored_ = false;
    if (gridStale_ || grid_->HighestNumber() != newestNumber_ ||
        (watched && (gridStored_ < 0 || grid_->RecordChangesMark() != gridStored_)))
      ReloadRecordGrid();
  });
}

void TFormMain::CloseOnSignal() {
  // A window already closing has no command left on the stack; only a box of its close (a
  // settings file it could not write) may still wait for an answer, which nobody gives.
  if (closed_ && !QApplication::activeModalWidget()) return;
  // What is in front is cancelled one at a time, each returning to the code that opened
  // it: a menu, a question, a run with a progress window (as its Cancel button does: the
  // record in hand is finished, the rest stays for a later run), a modal window. Then the
  // program's loop ends and the caller closes the window the normal way, with nothing of
  // a command left on the stack to use the database after it. A run goes before the
  // modal window it belongs to (the import window), which does not close while it runs.
  // A close of the window (its close box) that waited for them closes it then itself,
  // once the run has returned.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
  } else if (FormMessage && FormMessage->QuestionOpen()) {
    // A signal decides nothing about the record asked about: the question is closed.
    FormMessage->close();
  } else if (gui::TFormProgress* progress = gui::ShownProgress()) {
    progress->ButtonCancelClick();
  } else if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  } else if (!creating_ && !showing_ && QThread::currentThread()->loopLevel() <= 1 &&
             closeRequested_) {
    QCoreApplication::exit(0);
    return;
  } else if (!creating_ && !showing_ && QThread::currentThread()->loopLevel() <= 1 &&
             !RunGoing()) {
    closePending_ = false;
    close();
    return;
  }
  QTimer::singleShot(20, this, [this] { CloseOnSignal(); });
}

void TFormMain::BeginClosing() {
  if (closingSaid_) return;
  closingSaid_ = true;
  emit Closing();
}

bool TFormMain::TryCloseQuestionOpen() const { return FormMessage && FormMessage->QuestionOpen(); }

void TFormMain::closeEvent(QCloseEvent* event) {
  // A question waits for its answer: the window stays.
  if (TryCloseQuestionOpen()) {
    event->ignore();
    return;
  }
  // A run or a modal window still on the stack would meet a closed database and freed
  // record kinds when it returns: the window stays until they have ended the way a
  // shutdown signal ends them.
  if (!closed_ && (RunGoing() || QThread::currentThread()->loopLevel() > 1)) {
    event->ignore();
    BeginClosing();
    if (!closePending_ && !closeRequested_) {
      closePending_ = true;
      CloseOnSignal();
    }
    return;
  }
  BeginClosing();
  gui::Guarded([this] { FormClose(); });
  event->accept();
  emit Closed();
}

void TFormMain::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (isVisible()) {
    // The window closes all the same. A close that a signal asked for, or a signal that
    // comes while the box stands, ends the program with nobody to answer the box: the
    // reason goes to standard error.
    config_->SaveOnClose(Layout(), DBGrid->ColumnLayout()).Tell();
  }
  if (UiState.AutoCommit && database_) {
    try {
      database_->CommitRetaining();
    } catch (...) {
      gui::ReportException(std::current_exception());
    }
  }
  DBGrid->Model()->CloseView();
  ImportState.RecordBuffer.clear();
  ImportState.RecordBuffer.shrink_to_fit();
  grid_->State.FieldList.clear();
  grid_->State.typesList.clear();
  grid_->State.SortList.clear();
  Operators.OperatorList.clear();
  UiState.TemplateList.clear();
  if (FormViborGlobal) FormViborGlobal->CloseConnection();
  if (database_) database_->Close();
}

WindowLayout TFormMain::Layout() const {
  WindowLayout layout;
  const QRect client = normalGeometry().isValid() ? normalGeometry() : geometry();
  // The frame's corner lies by the frame's edges before the client area's.
  const QPoint edges = geometry().topLeft() - pos();
  layout.Width = client.width();
  layout.Height = client.height();
  layout.Left = client.x() - edges.x();
  layout.Top = client.y() - edges.y();
  layout.Title = S(windowTitle());
  layout.ViewDocum = CheckBoxViewDocum->isChecked();
  // A hidden pane keeps the width it was last shown with.
  layout.WidthDocum = !PanelDocum->isHidden() && PanelDocum->width() > 0 ? PanelDocum->width()
                                                                         : documWidth_;
  return layout;
}

void TFormMain::SaveInterface() { config_->SaveInterface(Layout()); }

void TFormMain::SaveColumnWidths() { config_->SaveColumnWidths(DBGrid->ColumnLayout()); }

// ------------------------------------------------------------------------ record kinds

void TFormMain::FillRecordTypeCombo() {
  CBType->clear();
  for (const auto& title : RecordTypeTitles(grid_->State.typesList,
                                            [this](const std::string& l) { LogTestLine(l); }))
    CBType->addItem(Q(title));
  CBType->setMaxVisibleItems(std::max(1, CBType->count()));
}

void TFormMain::FillTemplateCombo() {
  ComboBoxShablon->clear();
  for (const auto& t : UiState.TemplateList) ComboBoxShablon->addItem(Q(t.Title));
  if (ComboBoxShablon->count() > 0) ComboBoxShablon->setCurrentIndex(0);
}

bool TFormMain::LoadCurrentKind() {
  grid_->LoadKind(FindTypeIndex(&grid_->State.typesList, S(CBType->currentText())),
                  config_->TablesPath(), UiState.DeveloperMode);
  if (!grid_->CurrentKind()) return false;
  DBGrid->SetupGridColumns(grid_->State.FieldList);
  return true;
}

void TFormMain::LoadFieldsFromFileConfig() {
  if (CBType->currentIndex() < 0 || grid_->State.typesList.empty()) return;
  if (!LoadCurrentKind()) return;
  ReloadRecordGrid();
  DBGrid->GoToRow(0);
}

void TFormMain::CBTypeChange() {
  config_->SaveLayout(Layout(), DBGrid->ColumnLayout());
  if (CBType->currentIndex() < 0 && CBType->count() > 0) {
    CBType->setCurrentIndex(0);
    LoadFieldsFromFileConfig();
  }
  if (CBType->currentIndex() < 0 || grid_->State.typesList.empty()) {
    LogTestLine("Cannot change type: index =" + std::to_string(CBType->currentIndex()) +
                ", typesList->Count =" + std::to_string(grid_->State.typesList.size()) +
                ", CBType->Count =" + std::to_string(CBType->count()));
    return;
  }
  // The kind chosen is read from the database, its columns and then its rows: while the
  // server cannot be reached the kind shown stays, with its rows, and the operator reads why.
  if (grid_->CurrentKind() && DBGrid->Model()->columnCount() > 0) {
    try {
      grid_->Reconnect();
    } catch (...) {
      CBType->setCurrentIndex(VisibleTypeIndex(grid_->State.typesList, grid_->State.CurrentType));
      throw;
    }
  }
  if (!LoadCurrentKind()) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption, "Undefined type!");
    return;
  }
  BuildColumnMenu();
  try {
    ReloadRecordGrid();
  } catch (const std::runtime_error& refused) {
    // A saved order the database found no room to sort leaves the kind in its own order, as
    // a sort refused by a title click leaves the order shown: the operator reads why and
    // sees the kind's columns and rows.
    if (DBGrid->Model()->columnCount() > 0 || grid_->State.SortList.empty() ||
        refused.what() != records::TempSpaceFullText(database_->Location()))
      throw;
    const std::exception_ptr told = std::current_exception();
    grid_->State.SavedSortList = std::move(grid_->State.SortList);
    grid_->State.SortList.clear();
    ReloadRecordGrid();
    DBGrid->GoToRow(0);
    std::rethrow_exception(told);
  }
  DBGrid->GoToRow(0);
}

void TFormMain::BuildColumnMenu() {
  NView->clear();
  const TFieldList& fields = grid_->State.FieldList;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& field = fields[i];
    if (!field.Visible) continue;
    QAction* item = NView->addAction(Q(field.Title));
    item->setObjectName("Item" + QString::number(i));
    item->setCheckable(true);
    item->setChecked(field.Checked != 0);
    connect(item, &QAction::triggered, this, [this, item] {
      gui::Guarded([&] { ColumnMenuItemClick(item); });
    });
  }
}

void TFormMain::ColumnMenuItemClick(QAction* item) {
  // The item's check mark has been toggled by the click itself.
  const bool mark = item->isChecked();
  TFieldList& fields = grid_->State.FieldList;
  int index = FindFieldByTitle(fields, S(item->text()));
  if (index < 0) return;
  auto& field = fields[std::size_t(index)];
  field.Checked = mark ? 1 : 0;
  DBGrid->SetFieldColumnVisible(Q(field.FieldName), mark);
}

// ------------------------------------------------------------------------- the grid

void TFormMain::ReloadRecordGrid() { RequeryGrid(false); }

void TFormMain::NoteStoredRecord(const std::string& table, qint64 number) {
  storedTable_ = table;
  storedNumber_ = number;
}

void TFormMain::RefreshRecordGrid() {
  if (gridRuns_ == 0) {
    RequeryGrid(false);
    return;
  }
  if (!gridQueried_.isValid() || gridQueried_.elapsed() >= GridRefreshGapMs()) {
    // The run goes on to its end whatever becomes of the grid.
    gui::Guarded([this] { RequeryGrid(true); });
    return;
  }
  gridStale_ = true;
  if (!gridTimer_->isActive())
    gridTimer_->start(int(std::clamp<qint64>(GridRefreshGapMs() - gridQueried_.elapsed(), 1,
                                             INT_MAX)));
}

qint64 TFormMain::GridRefreshGapMs() const {
  return std::max<qint64>(kGridRefreshMs - gridQueryMs_, kGridRefreshShare * gridQueryMs_);
}

void TFormMain::GridRunStarted() {
  ++gridRuns_;
  ShowRunState();
}

void TFormMain::GridRunEnded() {
  --gridRuns_;
  ShowRunState();
  // The run's records are stored: a run of the import window, which stays open, ends here.
  if (gridRuns_ == 0) ClearRunStatus();
  // Called as the run's progress window goes: a failed query is reported, not thrown. A
  // run that lost its server says so in its summary, after this.
  // The end of the start-up run's batch reloads it once for the batch.
  if (gridRuns_ == 0 && gridStale_ && !closed_ && !importBatch_ && !GridWaitsForServer())
    gui::Guarded([this] { ReloadRecordGrid(); });
}

bool TFormMain::GridWaitsForServer() {
  if (!database_->Connection().ConnectionLost()) return false;
  gridStale_ = true;
  SetStatusText(0, Q(records::ConnectionLostText(database_->Location())));
  return true;
}

bool TFormMain::RenewGridView() {
  RecordModel* model = DBGrid->Model();
  if (!model->Lost() || closed_) return !model->Lost();
  grid_->Reconnect();
  const bool marked = DBGrid->MarkedCount() > 0;
  // The statement shown, with its search, in a view of the database as it is now.
  RequeryGrid(true, true);
  if (model->Lost()) return false;
  if (marked)
    gui::CurrentPrompts().ShowBox(
        gui::BoxIcon::Warning, kAppCaption,
        Text("TextMarksDropped",
             "Связь с сервером базы данных прерывалась: таблица прочитана заново, а выделение "
             "строк снято. Выделите записи снова."));
  return true;
}

bool TFormMain::ReadGridAgain(bool asked, bool idle) {
  return gui::GuardedOrTold(
      asked,
      [this, idle] {
        if (!idle || !DBGrid->Model()->CheckView()) return RenewGridView();
        RequeryGrid(true, true);
        return true;
      },
      [this](const std::string& text) {
        reReadTold_ = Q(text);
        SetStatusText(0, reReadTold_);
      });
}

bool TFormMain::GridViewReady() {
  if (DBGrid->Model()->CheckView()) return true;
  const bool marked = DBGrid->MarkedCount() > 0;
  return RenewGridView() && !marked;
}

void TFormMain::RequeryGrid(bool refresh, bool own) {
  // The start queries the grid once, as its window is shown (FormShow), whatever its creation
  // changed before (the language, the kind, a backup); a window that closes queries it no
  // more.
  if (creating_ || closingSaid_) return;
  // While a run waits for its lost server no box stops it: the grid waits for the run's
  // reconnect, after which the run's next record or its end queries it again.
  if (gridRuns_ > 0 && GridWaitsForServer()) return;
  gridStale_ = false;
  gridTimer_->stop();
  // What the query costs, however it ends, spaces the refreshes of a run.
  QElapsedTimer cost;
  cost.start();
  struct Spaced {
    TFormMain& w;
    QElapsedTimer& cost;
    ~Spaced() {
      w.gridQueryMs_ = cost.elapsed();
      w.gridQueried_.start();
    }
  } spaced{*this, cost};
  RecordModel* model = DBGrid->Model();
  const qint64 remembered = model->rowCount() > 0 ? model->NumberAt(DBGrid->CurrentRow()) : 0;
  const int fromTop = DBGrid->CurrentFromTop();
  // The view's first row, current cell and horizontal scroll, where a re-read on the
  // program's own leaves them.
  const int top = own ? DBGrid->rowAt(0) : -1;
  const qint64 topNumber = top >= 0 ? model->NumberAt(top) : 0;
  const int currentRow = own ? DBGrid->CurrentRow() : -1;
  const int column = own ? DBGrid->currentIndex().column() : -1;
  const int across = DBGrid->horizontalScrollBar()->value();
  // Taken before the query: what is committed after it is seen as a change.
  if (watchStored_) gridStored_ = grid_->RecordChangesMark();
  // The row the reload stands on: outside an import batch, the record the program stored
  // last since the kind was last shown (an import, a record the viewer stored from a file),
  // else the row it stood on; a viewer's save of a stored record and another workstation's
  // records move it nowhere. The model reads around it where the order is sorted.
  const TTypeDataBase* kind = grid_->CurrentKind();
  const std::string table = kind ? kind->TableName : std::string();
  const qint64 highest = importBatch_ ? 0 : grid_->HighestNumber();
  const qint64 newest = !importBatch_ && storedNumber_ > 0 && !table.empty() &&
                                table == newestTable_ && table == storedTable_
                            ? storedNumber_
                            : 0;
  model->ReadNear(newest > 0 ? newest : remembered);
  if (!refresh || !grid_->Refresh(own)) {
    const std::optional<std::string> selection = grid_->Reload();
    if (!selection) return;
    SetStatusText(2, Q(Text("TextStatusBar1", "Выборка")) + ": " + Q(*selection));
    ShowSortIndicator();
  }
  // The database answers again: the status bar no longer says it cannot be reached, nor
  // tells a re-read's failure.
  if (StatusText(0) == Q(records::ConnectionLostText(database_->Location())) ||
      (!reReadTold_.isEmpty() && StatusText(0) == reReadTold_))
    SetStatusText(0, QString());
  reReadTold_.clear();
  // Inside an import batch the grid keeps its place; the reload after the batch shows
  // the newest record.
  if (!importBatch_) {
    newestTable_ = table;
    newestNumber_ = highest;
    storedNumber_ = 0;
  }
  gridIdle_->start(GridIdleMs);
  // A new record the selection leaves out leaves the grid on its row, where it stood in view.
  if (newest <= 0 || !LocateRecordNumber(newest)) {
    const int row = remembered > 0 ? model->FindNumber(remembered) : -1;
    if (own) {
      // The row at a place of the view, however many rows the selection has now.
      auto rowAtPlace = [model](int place) {
        if (place >= model->rowCount() && !model->Counted()) model->CountAll();
        return std::min(place, model->rowCount() - 1);
      };
      if (row >= 0 && fromTop >= 0) {
        DBGrid->GoToRow(row, fromTop, column);
      } else if (top >= 0) {
        // The top row stays where the scroll bar left it: on its record, else (a row shown
        // blank, its record gone) at its place. A current row out of view stays out of it;
        // a current record gone since leaves the nearest row current.
        int topRow = topNumber > 0 ? model->FindNumber(topNumber) : -1;
        if (topRow < 0) topRow = rowAtPlace(top);
        DBGrid->StandAt(row >= 0 ? row : rowAtPlace(currentRow), topRow, column);
      }
      DBGrid->ScrollAcross(across);
    } else if (row >= 0) {
      DBGrid->GoToRow(row, fromTop);
    }
  }
  if (QAction* del = Item("NDelZap")) EnableItem(del, model->rowCount() > 0);
  UpdateMarkCount();
}

void TFormMain::ShowSortIndicator() {
  // Qt's arrow on the title of the first sort column, beside the bold titles. It points up
  // for an ascending order and down for a descending one, as the sort page of the settings
  // shows them; Qt's header draws Qt::AscendingOrder as an arrow pointing down, so it is
  // given the other order.
  QHeaderView* header = DBGrid->horizontalHeader();
  const TSortList& sort = grid_->State.SortList;
  const int column = sort.empty() ? -1 : DBGrid->Model()->ColumnOf(Q(sort.front().FieldName));
  header->setSortIndicatorShown(column >= 0);
  header->setSortIndicator(column, column >= 0 && sort.front().Ascending ? Qt::DescendingOrder
                                                                         : Qt::AscendingOrder);
}

bool TFormMain::LocateRecordNumber(qint64 number) {
  if (number < 1) return false;
  int row = DBGrid->Model()->FindNumber(number);
  if (row >= 0) DBGrid->GoToRow(row);
  return row >= 0;
}

void TFormMain::DBGridTitleClick(int column) {
  // Sorting is refused while a run goes, as its command is; the header has moved its
  // arrow to the title clicked already, and it goes back to where the sort is.
  if (RunGoing()) {
    ShowSortIndicator();
    return;
  }
  const TSortList shown = grid_->State.SortList;
  grid_->SortByColumn(column);
  try {
    ReloadRecordGrid();
  } catch (...) {
    // A sort the database refused leaves the rows in the order they were shown in.
    grid_->State.SortList = shown;
    ShowSortIndicator();
    throw;
  }
  // The operator's order replaces the saved one the grid could not sort by.
  grid_->State.SavedSortList.clear();
}

void TFormMain::DBGridCellClick(int row, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::ControlModifier)) DBGrid->Unmark(row);
  UpdateMarkCount();
  ReadLostGridAgain();
}

void TFormMain::ReadLostGridAgain() {
  if (DBGrid->Model()->Lost()) ReadGridAgain(false);
}

void TFormMain::NResetTableClick() { ReloadRecordGrid(); }

void TFormMain::NSelectAllClick() {
  if (DBGrid->Model()->rowCount() == 0 || !GridViewReady()) return;
  DBGrid->MarkAll();
  DBGrid->GoToRow(0);
  UpdateMarkCount();
}

namespace {
// What the operator sees while records are deleted: the wait cursor from the start and, once
// the delete has lasted a moment, the count of records handed to it in the status bar,
// painted now and then with no input taken (a shutdown signal read meanwhile asks the window
// to close, and the delete stops there).
class DeleteProgress {
 public:
  DeleteProgress(TFormMain& window, int count) : window_(window), count_(std::max(count, 1)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clock_.start();
  }
  ~DeleteProgress() {
    if (!told_.isEmpty()) window_.ClearStatusOf({told_});
    QApplication::restoreOverrideCursor();
  }
  DeleteProgress(const DeleteProgress&) = delete;
  DeleteProgress& operator=(const DeleteProgress&) = delete;

  // One record more is handed to the delete.
  void Next() {
    ++done_;
    if (clock_.elapsed() < paintAt_) return;
    paintAt_ = clock_.elapsed() + kPaintMs;
    told_ = Q(Text("TextDeletingRecords", "Удаление записей") + ": " +
              std::to_string(std::min(done_, count_)) + " / " + std::to_string(count_));
    window_.SetStatusText(0, told_);
    gui::PaintWhileWaiting(*window_.statusBar(), false);
  }

 private:
  static constexpr qint64 kShowMs = 300;   // a delete this short shows no count
  static constexpr qint64 kPaintMs = 150;  // the count painted this often

  TFormMain& window_;
  const int count_;
  int done_ = 0;
  QElapsedTimer clock_;
  qint64 paintAt_ = kShowMs;
  QString told_;
};
}  // namespace

void TFormMain::NDelZapClick() {
  RecordModel* model = DBGrid->Model();
  if (model->rowCount() == 0 || !GridViewReady()) return;
  const int marked = DBGrid->MarkedCount();
  const std::string question =
      marked < 2 ? Text("MessageDelZap", "Вы действительно хотите удалить данную запись?")
                 : Text("MessageDelZaps", "Вы действительно хотите удалить данные записи?");
  if (!gui::CurrentPrompts().AskYesNo(kAppCaption, question)) return;
  // The records go together: a record another workstation holds beyond the wait keeps them
  // all, and the operator reads why; the same command deletes them once it is free.
  // Each record as the grid's view read it, handed on one at a time in the order of the
  // records' numbers (the table's own, whatever the grid's; as the grid lists them where it
  // is the numbers' order turned round): a row that is now another record is left as it is.
  records::RecordTableSql::SeenRecords records;
  int moveTo = -1;  // the row the grid stands on afterwards
  const bool allMarked = marked > 0 && model->Counted() && marked == model->rowCount();
  if (marked > 0) {
    records = [this](const std::function<bool(const records::RecordSeen&)>& each) {
      return DBGrid->ForMarkedRecords(each, true);
    };
    moveTo = DBGrid->LastMarkedRow();
  } else {
    const int row = DBGrid->CurrentRow();
    const records::RecordSeen seen = model->SeenAt(row);
    records = [seen](const std::function<bool(const records::RecordSeen&)>& each) {
      each(seen);
      return true;
    };
    moveTo = row > 0 ? row - 1 : row;
  }
  waitingTold_ = false;
  std::string held;
  std::vector<long long> another;
  bool deleted = false;
  {
    // Once the wait has ended, however it ended, the status bar no longer says it waits.
    struct Told {
      TFormMain& w;
      ~Told() {
        if (w.waitingTold_) w.SetStatusText(0, QString());
      }
    } told{*this};
    // A close asked for meanwhile (a signal read while the count was painted) stops the
    // delete: nothing of it is stored.
    DeleteProgress progress(*this, marked);
    deleted = grid_->DeleteRecords(records, &held, &another, [&] {
      progress.Next();
      return !closeRequested_;
    });
  }
  if (!deleted) {
    if (!held.empty()) gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption, held);
    return;
  }
  // A signal that came as the delete ended ends the program: no reload for it.
  if (gui::ShutdownPending() || closeRequested_) return;
  if (moveTo >= 0) DBGrid->GoToRow(moveTo);
  database_->CommitRetaining();
  // The statement of the marked view, whose search the reload drops.
  const GridStatement markedView = grid_->Statement();
  const bool searched = grid_->Searched();
  ReloadRecordGrid();
  auto listed = [](const std::vector<long long>& numbers, bool more) {
    std::string list;
    for (long long number : numbers) list += (list.empty() ? "" : ", ") + std::to_string(number);
    return more ? list + ", ..." : list;
  };
  std::string told;
  // Rows whose record is no longer the one shown (another record under its number, or its
  // columns that tell records apart changed elsewhere) stay as they are; named in the order
  // of their numbers, whichever way the deletes went through them.
  std::sort(another.begin(), another.end());
  if (!another.empty())
    told = Text("TextChangedSinceShown",
                "Записи под этими номерами изменились после того, как таблица их показала, "
                "и не удалены:") +
           "\n" + listed(another, false);
  // Every row was marked: what the marked view's statement selects now besides those is
  // stored since the view was read (elsewhere), and stays; the operator reads which. A
  // searched view is asked again with its search; records outside it were never marked.
  if (allMarked) {
    constexpr int kNamed = 10;
    std::vector<long long> since;
    bool more = false;
    auto take = [&](qint64 number) {
      if (std::find(another.begin(), another.end(), number) != another.end()) return true;
      if (int(since.size()) == kNamed) return !(more = true);
      since.push_back(number);
      return true;
    };
    if (searched) {
      grid_->ForNumbers(markedView, take);
    } else {
      const int numberColumn = model->ColumnOf("NUMBER");
      for (int row = 0; row < model->rowCount(); ++row) {
        // A record's number may be 0; a row the view could not read has none.
        const QVariant number = model->record(row).value(numberColumn);
        if (!number.isNull() && !take(number.toLongLong())) break;
      }
    }
    if (!since.empty())
      told += (told.empty() ? "" : "\n\n") +
              Text("TextStoredSinceMarked",
                   "Записи, сохранённые после того, как строки были выделены, не удалены:") +
              "\n" + listed(since, more);
  }
  if (!told.empty()) gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption, told);
}

void TFormMain::NSaveFileClick() {
  if (DBGrid->Model()->rowCount() == 0 || !grid_->CurrentKind() || !GridViewReady()) return;
  const QString reading = Q(Text("TextStatusBar2", "Чтение записи из базы - "));
  SetStatusText(0, reading);
  SaveRecordToFile(*grid_, DBGrid->Model()->SeenAt(DBGrid->CurrentRow()), ImportState);
  ClearStatusOf({reading});
}

void TFormMain::NReadFileClick() {
  if (!Services.ImportRecordFile) return;
  // Without a database no file is asked for: nothing could store it. A connection a server
  // lost is opened again by the import.
  if (database_ && !database_->IsOpen() && !database_->Connection().ConnectionLost()) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption,
                                  Text("TextDatabaseNotOpen", "База данных не открыта"));
    return;
  }
  gui::FileDialogRequest request;
  request.filter = Text("TextAllFiles", "Все файлы") + " (*.*)|*.*";
  auto choice = gui::CurrentPrompts().OpenFile(request);
  if (!choice) return;
  ImportState.Answers.Reset();
  if (Services.ImportRecordFile(choice->path, true)) {
    database_->CommitRetaining();
    RefreshRecordGrid();
  }
}

void TFormMain::NPreViewClick() {
  gui::TranslateForm(FormPrint);
  gui::TranslateMenu(FormPrint->MainMenu);
  FormPrint->ShowTable(DBGrid, true);
  FormPrint->SetHead(CBType->currentText());
  FormPrint->exec();
  FormPrint->ClearTable();
}

void TFormMain::NPrintTableClick() {
  gui::TranslateForm(FormPrint);
  gui::TranslateMenu(FormPrint->MainMenu);
  PrintGridThroughWindow(*FormPrint, DBGrid, true, CBType->currentText());
}

void TFormMain::NSaveConfigClick() {
  if (!gui::CurrentPrompts().AskYesNo(kAppCaption,
                                      Text("MessageSaveConfig", "Сохранить данную конфигурацию?")))
    return;
  config_->SaveConfiguration(Layout(), DBGrid->ColumnLayout());
}

void TFormMain::NExitClick() {
  if (gui::CurrentPrompts().AskYesNo(kAppCaption,
                                     Text("MessageCloseProg", "Желаете закрыть программу?")))
    close();
}

void TFormMain::NPassWordClick() {
  if (!Services.DeveloperLogin) return;
  std::optional<int> level = Services.DeveloperLogin(Operators.OperatorList);
  UiState.DeveloperMode = level.has_value() && *level == 0;
  ApplyDeveloperMode();
  CBTypeChange();
}

void TFormMain::DisableServerBackup() {
  const QString hint = Q(Text("TextBackupServerOnly", records::kBackupServerOnly));
  for (const char* name : {"NBackUp", "NRestore", "NUnBackUp", "NBackUpNastr"})
    if (QAction* item = Item(name)) {
      EnableItem(item, false);
      item->setToolTip(hint);
      item->setStatusTip(hint);
    }
  auto* menu = findChild<QMenu*>("NRezerv");
  if (!menu) return;
  menu->setToolTipsVisible(true);
  // A greyed item shows no status text of its own: the open menu says why in the status
  // bar, in the language of the moment.
  if (menu->property("serverBackupHint").toBool()) return;
  menu->setProperty("serverBackupHint", true);
  connect(menu, &QMenu::aboutToShow, this, [this] {
    if (QAction* item = Item("NBackUp"); item && !item->isEnabled())
      statusBar()->showMessage(item->statusTip());
  });
  connect(menu, &QMenu::aboutToHide, this, [this] { statusBar()->clearMessage(); });
}

void TFormMain::NBackUpClick() {
  if (backup_) Item("NUnBackUp")->setVisible(backup_->BackUp());
}

void TFormMain::NRestoreClick() {
  if (backup_) Item("NUnBackUp")->setVisible(backup_->Restore());
}

void TFormMain::NUnBackUpClick() {
  if (backup_ && Item("NUnBackUp")->isVisible()) backup_->UnBackUp();
}

// ------------------------------------------------------------------------- languages

void TFormMain::LoadLanguagesMenu() {
  NLanguage->clear();
  std::vector<TLanguageItem> items;
  if (!config_->LoadLanguages(items)) {
    NLanguage->menuAction()->setVisible(false);
    return;
  }
  NLanguage->menuAction()->setVisible(true);
  for (const auto& entry : items) {
    QAction* item = NLanguage->addAction(Q(entry.Caption));
    item->setObjectName(Q(entry.Name));
    item->setCheckable(true);
    item->setChecked(entry.Checked);
    item->setData(entry.Number);
    item->setProperty("languageId", Q(entry.Id));
    // A language reads the record kinds again: refused while a run stores into them.
    connect(item, &QAction::triggered, this, [this, item] {
      if (!RunGoing()) gui::Guarded([&] { LanguageItemClick(item); });
    });
  }
}

void TFormMain::LanguageItemClick(QAction* item) {
  const QList<QAction*> items = NLanguage->actions();
  if (items.isEmpty()) return;
  // A language reads the record kinds and the kind shown again from the database: while the
  // server cannot be reached the language stays as it is, its item alone ticked, and the
  // operator reads why.
  try {
    grid_->Reconnect();
  } catch (...) {
    for (QAction* other : items) other->setChecked(other->data().toInt() == CurrentLanguage());
    throw;
  }
  for (QAction* other : items) {
    other->setChecked(other == item);
    // The language of the item is the number it was built from.
    if (other == item) SetCurrentLanguage(item->data().toInt());
  }
  ApplyLanguage();
  if (Services.ReloadViewerTexts) Services.ReloadViewerTexts();
  gui::CurrentPrompts().ShowBox(
      gui::BoxIcon::Warning, kAppCaption,
      Text("MessageChangeLanguage",
           "После смены языка настоятельно рекомендуется перезапустить программу KorvanLodex"));
}

void TFormMain::ApplyLanguage() {
  const int count = LanguagesCount();
  const int current = CurrentLanguage();
  if (count == 0 || current <= 0 || current > count) return;
  UseQtLanguage();
  TranslateHints();
  config_->SaveLanguage(current);
  records::GridState& grid = grid_->State;
  // The kind shown stays shown: it is known by its table, since the kinds read anew carry
  // their titles in the new language.
  const int shown = FindTypeIndex(&grid.typesList, S(CBType->currentText()));
  const std::string table = shown >= 0 ? grid.typesList[std::size_t(shown)].TableName : "";
  config_->LoadTables();
  int found = -1;
  for (std::size_t i = 0; i < grid.typesList.size() && found < 0 && shown >= 0; ++i)
    if (grid.typesList[i].TableName == table) found = int(i);
  FillRecordTypeCombo();
  CBType->setCurrentIndex(found >= 0 ? VisibleTypeIndex(grid.typesList, found) : -1);
  CBTypeChange();
  config_->TranslateForms();
}
void TFormMain::UseQtLanguage() {
  // Qt's own dialogs and buttons speak the language too.
  for (QAction* item : NLanguage->actions())
    if (item->data().toInt() == CurrentLanguage()) {
      const std::string id = S(item->property("languageId").toString());
      if (!gui::UseQtLanguage(id)) LogTestLine("No Qt translation for the language " + id);
    }
}

void TFormMain::TranslateHints() {
  gui::TranslateForm(this);
  gui::TranslateMenu(menuBar());
  const std::string typeHint = FindLanguageText("LabelTypeHint");
  SetHint(LabelType, typeHint);
  SetHint(CBType, typeHint);
  SetHint(CheckBoxViewDocum, FindLanguageText("CheckBoxViewDocumHint"));
  const std::string shablonHint = FindLanguageText("LabelShablonHint");
  SetHint(LabelShablon, shablonHint);
  SetHint(ComboBoxShablon, shablonHint);
  UpdateMarkCount();
  SetHint(statusBar(), FindLanguageText("StatusBarHint"));
  if (records::IsServerDatabasePath(database_->Location())) DisableServerBackup();
}

}  // namespace forms
