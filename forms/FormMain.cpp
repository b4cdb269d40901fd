#include "forms/FormMain.h"

#include <QAction>
#include <QProgressBar>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/FormsConfig.h"
#include "config/Language.h"
#include "gui/AppExceptions.h"
#include "gui/Application.h"
#include "forms/FormMessage.h"
#include "forms/FormPrint.h"
#include "gui/FormProgress.h"
#include "forms/GridLogic.h"
#include "forms/GridStatement.h"
#include "gui/Prompts.h"
#include "forms/RecordGrid.h"
#include "forms/TableTitles.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Backup.h"
#include "records/Database.h"
#include "records/RecordSql.h"

namespace forms {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
std::string Text(const char* key, const char* defaultText) {
  return GetLanguageText(key, defaultText);
}
const char* kAppCaption = "KorvanLodex";

// A hint "short|long": the short part is the tooltip, the long one goes to the status bar.
void SetHint(QWidget* widget, const std::string& hint) {
  QString text = Q(hint);
  int bar = text.indexOf('|');
  widget->setToolTip(bar < 0 ? text : text.left(bar));
  widget->setStatusTip(bar < 0 ? text : text.mid(bar + 1));
}

// Dates of "Interface.cfg" are day numbers, day 0 the 30th of December 1899.
QDate DayNumberToDate(std::int32_t day) {
  int y = 0, m = 0, d = 0;
  DecodeDayNumber(day, y, m, d);
  return QDate(y, m, d);
}
std::int32_t DateToDayNumber(const QDate& date) {
  std::int32_t day = 0;
  if (date.isValid()) EncodeDayNumber(date.year(), date.month(), date.day(), day);
  return day;
}
}  // namespace

QString TFormMain::Title() { return QString("KorvanLodex - Ver. ") + kVersion; }

std::string TFormMain::ProgramPath(const char* name) { return platform::ProgramFile(name); }

TFormMain::TFormMain(std::unique_ptr<MainDatabase> database, MainServices services,
                     QWidget* parent)
    : QMainWindow(parent), Services(std::move(services)), database_(std::move(database)) {
  setObjectName("FormMain");
  BuildControls();
  BuildMenus();
  BuildToolBars();
  setWindowTitle(Title());
  gui::SetExceptionSink([this](std::exception_ptr error) { ApplicationExceptionHandler(error); });
  State.DeveloperMode = false;
  State.AutoCommit = true;

  try {
    State.RecordBuffer.assign(kRecordBufferSize, 0);
  } catch (const std::bad_alloc&) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Information, kAppCaption,
                             Text("MessageNoMemory", "Не хватает свободной памяти для буффера"));
    return;
  }
  LoadTemplatesConfig(ProgramPath("Templ.cfg"), State.TemplateList,
                      [this](const std::string& line) { LogTestLine(line); });
  State.BulkLinkInUse = false;
  State.DeviceId = 0;
  State.RecordBufferSize = 0;
  State.CurrentType = 0;
  SetStatusText(0, QDate::currentDate().toString("dd.MM.yyyy") + " => ");
  State.UndoCopyPath.clear();
  ApplyDeveloperMode();
  State.DeviceNumber = 0;

  // The other windows of the program, created once.
  FormProgress = new gui::TFormProgress(State.ImportGoOn, nullptr);
  FormPrint = new TFormPrint(this);
  FormMessage = new TFormMessage(nullptr);
}

TFormMain::~TFormMain() {
  gui::SetExceptionSink({});
  delete FormProgress;
  delete FormMessage;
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
  ButtonHTML = new QPushButton("HTML", TabSheetTest);
  ButtonHTML->setObjectName("ButtonHTML");
  ButtonHTML->setEnabled(false);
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
  statusPanels_[0]->setFixedWidth(widths[0]);

  connect(CBType, &QComboBox::activated, this, [this] { gui::Guarded([this] { CBTypeChange(); }); });
  connect(CheckBoxViewDocum, &QCheckBox::clicked, this,
          [this] { gui::Guarded([this] { CheckBoxViewDocumClick(); }); });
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
}

QAction* TFormMain::AddItem(QMenu* menu, const char* name, const char* caption,
                            const QKeySequence& shortcut, std::function<void()> handler) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  if (handler) {
    connect(action, &QAction::triggered, this, [handler] { gui::Guarded(handler); });
  } else {
    // Its work belongs to a part of the program that is not there yet.
    action->setEnabled(false);
  }
  actions_.insert(name, action);
  return action;
}

void TFormMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  auto addMenu = [&](QMenu* parentMenu, const char* name, const char* caption) {
    QMenu* menu = parentMenu ? parentMenu->addMenu(QString::fromUtf8(caption))
                             : bar->addMenu(QString::fromUtf8(caption));
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    actions_.insert(name, menu->menuAction());
    return menu;
  };
  auto on = [this](void (TFormMain::*method)()) { return [this, method] { (this->*method)(); }; };

  QMenu* data = addMenu(nullptr, "NOperation", "&Данные");
  AddItem(data, "NReadFilesDevice", "Принять из прибора", Qt::Key_F9);
  AddItem(data, "NWriteFilesDevice", "Передать в прибор", Qt::Key_F2);
  AddItem(data, "NReadFile", "Добавить из &файла", QKeySequence("Ctrl+O"),
          Services.ImportRecordFile ? on(&TFormMain::NReadFileClick) : std::function<void()>());
  AddItem(data, "NReadFiles", "Добавить из файлов", QKeySequence("Ctrl+F"));
  AddItem(data, "NReadDb", "Добавить из БД", QKeySequence("Ctrl+D"));
  AddItem(data, "NSaveFile", "&Сохранить в файл", QKeySequence("Ctrl+S"),
          on(&TFormMain::NSaveFileClick));
  data->addSeparator();
  AddItem(data, "NExit", "&Выход", QKeySequence(), on(&TFormMain::NExitClick));

  QMenu* docs = addMenu(nullptr, "NDocuments", "Д&окументы");
  AddItem(docs, "NReadDoc", "Чтение &документа", Qt::Key_F4);
  AddItem(docs, "NReadZap", "Чтение &записи");
  AddItem(docs, "NDelZap", "&Удалить записи", Qt::Key_F8, on(&TFormMain::NDelZapClick));
  AddItem(docs, "NDocumPreView", "Предварительный просмотр")->setVisible(false);
  AddItem(docs, "NDocumPrint", "Печать документа")->setVisible(false);

  QMenu* table = addMenu(nullptr, "NTable", "&Таблица");
  AddItem(table, "NSortir", "&Сортировка", Qt::Key_F7);
  AddItem(table, "NVibor", "&Выборка", Qt::Key_F6);
  AddItem(table, "NSearch", "Поиск", Qt::Key_F3);
  AddItem(table, "NGlobalSearch", "Поиск по всем таблицам");
  AddItem(table, "NSelectAll", "Выделить все", QKeySequence("Ctrl+A"),
          on(&TFormMain::NSelectAllClick));
  AddItem(table, "NResetTable", "&Обновить", Qt::Key_F5, on(&TFormMain::NResetTableClick));
  table->addSeparator();
  AddItem(table, "NSaveExcel", "Сохранить таблицу", QKeySequence("Ctrl+T"));
  AddItem(table, "NOtchet", "Отчет контроля");
  AddItem(table, "NPreView", "Просмотр", QKeySequence(), on(&TFormMain::NPreViewClick));
  AddItem(table, "NPrintTable", "Печать", QKeySequence("Ctrl+P"),
          on(&TFormMain::NPrintTableClick));
  table->addSeparator();
  AddItem(table, "NSaveConfig", "&Конфигурация", QKeySequence(),
          on(&TFormMain::NSaveConfigClick));

  NView = addMenu(nullptr, "NView", "&Вид");

  QMenu* rezerv = addMenu(nullptr, "NRezerv", "&Резерв");
  AddItem(rezerv, "NBackUp", "Создать резервную копию БД", QKeySequence(),
          on(&TFormMain::NBackUpClick));
  AddItem(rezerv, "NRestore", "Заменить БД на резервную копию", QKeySequence(),
          on(&TFormMain::NRestoreClick));
  AddItem(rezerv, "NUnBackUp", "Восстановить БД после замены", QKeySequence(),
          on(&TFormMain::NUnBackUpClick));
  AddItem(rezerv, "NBackUpNastr", "Расписание");

  QMenu* tools = addMenu(nullptr, "NTools", "&Настройка");
  AddItem(tools, "NZavod", "Предприятие");
  AddItem(tools, "NOpers", "Операторы")->setVisible(false);
  AddItem(tools, "NTypes", "Типы записей");
  QMenu* sizes = addMenu(tools, "NSizeButtonMain", "Размер кнопок");
  AddItem(sizes, "NSizeButtonLow", "Мелкие", QKeySequence(), [this] { SetButtonSize(1); })
      ->setCheckable(true);
  AddItem(sizes, "NSizeButtonHigh", "Крупные", QKeySequence(), [this] { SetButtonSize(0); })
      ->setCheckable(true);
  QAction* modern =
      AddItem(sizes, "NSizeButtonModern", "Модерн", QKeySequence(), [this] { SetButtonSize(2); });
  modern->setCheckable(true);
  modern->setVisible(false);
  NLanguage = addMenu(tools, "NLanguage", "Язык");
  QAction* rus = NLanguage->addAction("RUS - Russian");  // replaced from "Languages.cfg"
  rus->setObjectName("NRUS");

  QMenu* help = addMenu(nullptr, "NHelp", "&Помощь");
  AddItem(help, "NHelpProg", "&О программе", Qt::Key_F1);
  AddItem(help, "NHelpAutor", "&Авторы", QKeySequence("Ctrl+F1"));
  AddItem(help, "NAbout", "Version...", Qt::Key_F12);
  for (auto [name, caption] : {std::pair{"NObnova", "Проверить обновления"},
                               {"NReklama", "Запрос рекламы"},
                               {"NOpenKLF", "Открыть помощника"},
                               {"NCloseKLF", "Закрыть помощника"},
                               {"NKorvan", "Korvan"}})
    AddItem(help, name, caption)->setVisible(false);
  QAction* password = AddItem(
      help, "NPassWord", "Пароль", QKeySequence("Shift+Ctrl+F12"),
      Services.DeveloperLogin ? on(&TFormMain::NPassWordClick) : std::function<void()>());
  password->setVisible(false);
  // A hidden item's shortcut still works through the window.
  if (Services.DeveloperLogin) addAction(password);

  // The developer menu; never shown.
  QMenu* test = addMenu(nullptr, "EST1", "TEST");
  test->menuAction()->setVisible(false);
  const std::string tables = ProgramPath("Tables.cfg");
  AddItem(test, "LoadTablesFromFileConfig", "Load Tables From FileConfig", QKeySequence(),
          [this, tables] {
            LoadTablesConfig(tables, State.typesList, database_->Catalog(),
                             [this](const std::string& l) { LogTestLine(l); });
          });
  AddItem(test, "LoadFieldsFromFileConfig", "Load Fields From FileConfig", QKeySequence(),
          [this] { LoadFieldsFromFileConfig(); });
  AddItem(test, "SaveWidthFields", "Save Width Fields", QKeySequence(),
          [this] { SaveColumnWidths(); });
  AddItem(test, "SaveSortir", "Save Sortir", QKeySequence(), [this, tables] {
    SaveSortOrder(tables, State.SortList, KindSectionNumber(State.typesList, State.CurrentType),
                  false);
  });
  AddItem(test, "SaveVibor", "Save Vibor", QKeySequence(), [this, tables] {
    SaveSelection(tables, KindSectionNumber(State.typesList, State.CurrentType), State.FieldList);
  });
  AddItem(test, "SaveInterface", "Save Interface", QKeySequence(), [this] { SaveInterface(); });
  AddItem(test, "LoadInterface", "Load Interface", QKeySequence(), [this] {
    LoadInterfaceConfig(ProgramPath("Interface.cfg"), State.Interface,
                        [this](const std::string& l) { LogTestLine(l); });
    SetButtonSize(State.Interface.ButtonSize);
  });
  AddItem(test, "SaveOpers", "Save Opers", QKeySequence(), [this] {
    // Only a list read from the file may replace it.
    if (State.OperatorsRead) SaveOperatorsConfig(ProgramPath("Operators.cfg"), State.OperatorList);
  });
  AddItem(test, "LoadOpers", "Load Opers", QKeySequence(), [this] {
    std::string error;
    State.OperatorsRead =
        LoadOperatorsConfig(ProgramPath("Operators.cfg"), State.OperatorList, &error);
    if (!error.empty()) LogTestLine(error);
  });
  AddItem(test, "SaveFormsConfig", "Save Forms Config", QKeySequence(), [] {
    std::string error;
    if (!WriteFormsConfig(ProgramPath("Forms.cfg"), &error) && !error.empty())
      gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption, error);
  });
  AddItem(test, "LoadLanguages", "Load Languages", QKeySequence(), [this] { LoadLanguagesMenu(); });
  AddItem(test, "ResetLanguages", "Reset Languages", QKeySequence(), [this, tables] {
    TranslateTablesConfig(tables);
    LoadTablesConfig(tables, State.typesList, database_->Catalog(),
                     [this](const std::string& l) { LogTestLine(l); });
    FillRecordTypeCombo();
  });
  AddItem(test, "NTestMessage", "Test Message", QKeySequence(), [] {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Information, kAppCaption,
                             Text("MessageNoSaveParameter", "Не могу сохранить параметр"));
  });
  AddItem(test, "NewCommand", "Command");
}

namespace {

// The picture of the delete buttons: a red cross, drawn here so that it looks the same
// under every style and icon theme.
QIcon DeleteIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(200, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(8, 8, 24, 24);
  painter.drawLine(24, 8, 8, 24);
  return QIcon(pixmap);
}

}  // namespace

QToolButton* TFormMain::AddToolButton(QToolBar* bar, const char* name, QAction* action,
                                      int icon) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setAutoRaise(true);
  const QIcon image =
      icon < 0 ? DeleteIcon() : style()->standardIcon(QStyle::StandardPixmap(icon));
  if (action) {
    // The button takes its picture from its action whenever the action changes.
    if (action->icon().isNull()) action->setIcon(image);
    button->setDefaultAction(action);
  } else {
    button->setEnabled(false);
  }
  button->setIcon(image);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->addWidget(button);
  return button;
}

void TFormMain::BuildToolBars() {
  ToolBarMain->setMovable(false);
  ToolBarDocum->setMovable(false);
  AddToolButton(ToolBarMain, "ToolButtonReadDevice", Item("NReadFilesDevice"),
                QStyle::SP_DriveNetIcon);
  AddToolButton(ToolBarMain, "ToolButtonLoad", Item("NReadFile"), QStyle::SP_DialogOpenButton);
  AddToolButton(ToolBarMain, "ToolButtonReadFiles", Item("NReadFiles"), QStyle::SP_DirOpenIcon);
  AddToolButton(ToolBarMain, "ToolButtonSortir", Item("NSortir"), QStyle::SP_ArrowDown);
  AddToolButton(ToolBarMain, "ToolButtonVibor", Item("NVibor"), QStyle::SP_FileDialogListView);
  AddToolButton(ToolBarMain, "ToolButtonSearch", Item("NSearch"),
                QStyle::SP_FileDialogContentsView);
  QToolButton* view = AddToolButton(ToolBarMain, "ToolButtonView", nullptr,
                                    QStyle::SP_FileDialogDetailedView);
  view->setEnabled(true);
  view->setMenu(NView);
  view->setPopupMode(QToolButton::InstantPopup);
  AddToolButton(ToolBarMain, "ToolButtonTypes", Item("NTypes"), QStyle::SP_FileDialogInfoView);
  AddToolButton(ToolBarMain, "ToolButtonReadZap", Item("NReadDoc"), QStyle::SP_FileIcon);
  AddToolButton(ToolBarMain, "ToolButtonDeleteZap", Item("NDelZap"), kDeleteIcon);
  AddToolButton(ToolBarMain, "ToolButtonPrintTable", Item("NPrintTable"),
                QStyle::SP_DialogSaveButton);
  AddToolButton(ToolBarMain, "ToolButtonHelp", Item("NHelpProg"), QStyle::SP_DialogHelpButton);

  AddToolButton(ToolBarDocum, "ToolButtonRedaktor", Item("NReadDoc"), QStyle::SP_FileIcon);
  AddToolButton(ToolBarDocum, "ToolButtonSave", Item("NSaveFile"), QStyle::SP_DialogSaveButton);
  AddToolButton(ToolBarDocum, "ToolButtonSaveAs", Item("NSaveFile"), QStyle::SP_DialogSaveButton)
      ->setVisible(false);
  AddToolButton(ToolBarDocum, "ToolButtonPreView", Item("NDocumPreView"),
                QStyle::SP_FileDialogContentsView);
  AddToolButton(ToolBarDocum, "ToolButtonPrint", Item("NDocumPrint"), QStyle::SP_ComputerIcon);
  AddToolButton(ToolBarDocum, "ToolButtonDelete", Item("NDelZap"), kDeleteIcon);
  // Hidden items still take their place in the bar only when shown.
  for (QToolBar* bar : {ToolBarMain, ToolBarDocum})
    for (QAction* action : bar->actions())
      if (auto* w = bar->widgetForAction(action); w && w->objectName() == "ToolButtonSaveAs")
        action->setVisible(false);
  SetButtonSize(1);
}

void TFormMain::ApplyDeveloperMode() {
  const bool dev = State.DeveloperMode;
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

void TFormMain::ShowHintInStatus(const QString& hint) { SetStatusText(0, hint); }

void TFormMain::ShowReceivedMessage(qint32 wParam, qint32 lParam) {
  SetStatusText(0, Q(Text("TextStatusBar5", "Получено")) + ": W - " + QString::number(wParam) +
                       ". L - " + QString::number(lParam) + ". N - 0");
}

void TFormMain::BringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TFormMain::UpdateMarkCount() {
  SetStatusText(1, Q(Text("TextStatusBar7", "Выделено")) + ": " +
                       QString::number(DBGrid->MarkedCount()));
}

void TFormMain::LogTestLine(const std::string& text) { MemoTest->appendPlainText(Q(text)); }

std::string TFormMain::TraceText() const { return S(MemoTest->toPlainText()); }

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
  if (State.RecordBuffer.empty()) return;  // no memory: the window comes up bare
  ConfigTrace trace = [this](const std::string& line) { LogTestLine(line); };
  LogTestLine("FormCreate Begin");
  database_->Open();
  std::string databaseFile = database_->Location();
  if (!records::IsServerDatabasePath(databaseFile)) {
    records::BackupHooks hooks;
    hooks.CloseDatabase = [this] {
      DBGrid->Model()->clear();
      database_->CommitRetaining();
      database_->Close();
    };
    hooks.ReopenDatabase = [this] {
      database_->Open();
      ReloadRecordGrid();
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
    hooks.ShowRestoreNotice = [this](const std::string& undoPath) {
      restoreNotice_ = std::make_unique<gui::TFormProgress>(State.ImportGoOn);
      gui::TranslateForm(restoreNotice_.get());
      gui::TFormProgress& notice = *restoreNotice_;
      notice.setWindowTitle(Q(Text("TextBackupDatabase", "Резервирование базы данных")));
      notice.LabelHead->setText(Q(Text(
          "TextBackupDatabaseGo",
          "Проводится создание копии базы данных в файле, что позволяет восстановить данные в "
          "случае сбоя")));
      notice.LabelHead->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      QWidget* hidden[] = {notice.PanelButtons, notice.CGauge, notice.LabelByte,
                           notice.LabelText, notice.LabelNum};
      for (QWidget* w : hidden)
        w->hide();
      notice.LabelFrom->setText(Q(Text("MessageFile", "Файл") + " - " + undoPath));
      notice.LabelFrom->show();
      notice.show();
      notice.repaint();
      QApplication::processEvents();
    };
    hooks.HideRestoreNotice = [this] { restoreNotice_.reset(); };
    std::string folder = databaseFile.substr(0, databaseFile.find_last_of('/') + 1);
    backup_ = std::make_unique<records::DatabaseBackup>(databaseFile, folder, std::move(hooks));
  }

  const std::string tables = ProgramPath("Tables.cfg");
  LoadTablesConfig(tables, State.typesList, database_->Catalog(), trace);
  FillRecordTypeCombo();
  if (State.typesList.empty()) LogTestLine("Cannot setup tables from " + tables);

  LoadInterfaceConfig(ProgramPath("Interface.cfg"), State.Interface, trace);
  // Closing may write the configuration back from here on: it has been read.
  State.ConfigRead = true;
  const TInterfaceConfig& ic = State.Interface;
  if (ic.Width > 0 && ic.Height > 0) setGeometry(ic.Left, ic.Top, ic.Width, ic.Height);
  CheckBoxViewDocum->setChecked(ic.ViewDocum);
  PanelDocum->resize(ic.WidthDocum > 0 ? ic.WidthDocum : 400, PanelDocum->height());
  SplitterMain->setSizes({std::max(200, width() - PanelDocum->width()), PanelDocum->width()});
  SetButtonSize(ic.ButtonSize);
  State.CurrentType = ic.CurrentType;
  int row = VisibleTypeIndex(State.typesList, State.CurrentType);
  CBType->setCurrentIndex(row >= 0 && row < CBType->count() ? row : (CBType->count() ? 0 : -1));

  LoadLanguagesMenu();
  LoadLanguageTexts();
  TranslateHints();
  if (LanguagesCount() != 0 && LoadLanguageNumber(tables) != CurrentLanguage()) ApplyLanguage();

  State.UndoCopyPath.clear();
  if (QAction* undo = Item("NUnBackUp")) undo->setVisible(false);
  CheckBoxViewDocum->setVisible(false);
  CheckBoxViewDocum->setChecked(false);

  if (backup_) {
    QDate backUpDate = DayNumberToDate(State.Interface.BackUpDate);
    if (backup_->RunBackupSchedule(QDate::currentDate(), ic.PeriodBackUp, ic.PeriodBackUpBegin,
                                   backUpDate) > 0)
      State.Interface.BackUpDate = DateToDayNumber(backUpDate);
  }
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
  LogTestLine("FormShow Begin");
  CBTypeChange();
  if (Services.ImportSaveList) Services.ImportSaveList();
  CheckBoxViewDocumClick();
  CheckBoxTestClick();
  FillTemplateCombo();
  LogTestLine("FormShow End");
}

bool TFormMain::TryCloseQuestionOpen() const { return FormMessage && FormMessage->QuestionOpen(); }

void TFormMain::closeEvent(QCloseEvent* event) {
  // A question waits for its answer: the window stays.
  if (TryCloseQuestionOpen()) {
    event->ignore();
    return;
  }
  gui::Guarded([this] { FormClose(); });
  event->accept();
}

void TFormMain::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (isVisible() && State.ConfigRead) {
    const std::string tables = ProgramPath("Tables.cfg");
    if (!State.FieldList.empty())
      SaveSortOrder(tables, State.SortList, KindSectionNumber(State.typesList, State.CurrentType),
                    false);
    SaveInterface();
    SaveColumnWidths();
    if (!State.typesList.empty()) SaveTypeVisibility(tables, State.typesList);
  }
  if (State.AutoCommit && database_) {
    try {
      database_->CommitRetaining();
    } catch (...) {
      gui::ReportException(std::current_exception());
    }
  }
  DBGrid->Model()->clear();
  State.RecordBuffer.clear();
  State.RecordBuffer.shrink_to_fit();
  State.FieldList.clear();
  State.typesList.clear();
  State.SortList.clear();
  State.OperatorList.clear();
  State.TemplateList.clear();
  if (database_) database_->Close();
}

void TFormMain::SaveInterface() {
  if (!State.ConfigRead) return;
  TInterfaceConfig& ic = State.Interface;
  QRect frame = normalGeometry().isValid() ? normalGeometry() : geometry();
  ic.Width = frame.width();
  ic.Height = frame.height();
  ic.Left = frame.x();
  ic.Top = frame.y();
  ic.Title = S(windowTitle());
  ic.ViewDocum = CheckBoxViewDocum->isChecked();
  ic.WidthDocum = PanelDocum->width();
  ic.CurrentType = State.CurrentType;
  SaveInterfaceConfig(ProgramPath("Interface.cfg"), ic);
}

void TFormMain::SaveColumnWidths() {
  if (!State.ConfigRead || State.FieldList.empty()) return;
  int section = KindSectionNumber(State.typesList, State.CurrentType);
  if (section <= 0) return;
  SaveFieldWidths(ProgramPath("Tables.cfg"), section, State.FieldList, DBGrid->ColumnLayout());
}

// ------------------------------------------------------------------------ record kinds

void TFormMain::FillRecordTypeCombo() {
  CBType->clear();
  for (const auto& title :
       RecordTypeTitles(State.typesList, [this](const std::string& l) { LogTestLine(l); }))
    CBType->addItem(Q(title));
  CBType->setMaxVisibleItems(std::max(1, CBType->count()));
}

void TFormMain::FillTemplateCombo() {
  ComboBoxShablon->clear();
  for (const auto& t : State.TemplateList) ComboBoxShablon->addItem(Q(t.Title));
  if (ComboBoxShablon->count() > 0) ComboBoxShablon->setCurrentIndex(0);
}

void TFormMain::LoadFieldsFromFileConfig() {
  if (CBType->currentIndex() < 0 || State.typesList.empty()) return;
  State.CurrentType = FindTypeIndex(&State.typesList, S(CBType->currentText()));
  if (State.CurrentType < 0) return;
  const auto& kind = State.typesList[std::size_t(State.CurrentType)];
  const std::string tables = ProgramPath("Tables.cfg");
  LoadFieldsConfig(tables, State.FieldList, kind.TableName, State.typesList,
                   database_->Catalog(), State.DeveloperMode);
  LoadSortOrder(tables, kind.SectionNumber, State.SortList, State.FieldList, false);
  DBGrid->SetupGridColumns(State.FieldList);
  ReloadRecordGrid();
  DBGrid->GoToRow(0);
}

void TFormMain::CBTypeChange() {
  SaveInterface();
  SaveColumnWidths();
  if (CBType->currentIndex() < 0 && CBType->count() > 0) {
    CBType->setCurrentIndex(0);
    LoadFieldsFromFileConfig();
  }
  if (CBType->currentIndex() < 0 || State.typesList.empty()) {
    LogTestLine("Cannot change type: index =" + std::to_string(CBType->currentIndex()) +
                ", typesList->Count =" + std::to_string(State.typesList.size()) +
                ", CBType->Count =" + std::to_string(CBType->count()));
    return;
  }
  State.CurrentType = FindTypeIndex(&State.typesList, S(CBType->currentText()));
  if (State.CurrentType < 0) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Information, kAppCaption, "Undefined type!");
    return;
  }
  const auto& kind = State.typesList[std::size_t(State.CurrentType)];
  const std::string tables = ProgramPath("Tables.cfg");
  LoadFieldsConfig(tables, State.FieldList, kind.TableName, State.typesList,
                   database_->Catalog(), State.DeveloperMode);
  LoadSortOrder(tables, kind.SectionNumber, State.SortList, State.FieldList, false);
  DBGrid->SetupGridColumns(State.FieldList);
  BuildColumnMenu();
  ReloadRecordGrid();
  DBGrid->GoToRow(0);
}

void TFormMain::BuildColumnMenu() {
  NView->clear();
  for (std::size_t i = 0; i < State.FieldList.size(); ++i) {
    const auto& field = State.FieldList[i];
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
  int index = FindFieldIndexByTitle(State.FieldList, S(item->text()));
  if (index < 0) return;
  auto& field = State.FieldList[std::size_t(index)];
  field.Checked = mark ? 1 : 0;
  DBGrid->SetFieldColumnVisible(Q(field.FieldName), mark);
}

// ------------------------------------------------------------------------- the grid

void TFormMain::ReloadRecordGrid() {
  RecordModel* model = DBGrid->Model();
  const qint64 remembered = model->rowCount() > 0 ? model->NumberAt(DBGrid->CurrentRow()) : 0;
  model->clear();
  gridStatement_.clear();
  gridValues_.clear();
  if (State.typesList.empty()) return;
  if (State.CurrentType < 0) State.CurrentType = 0;
  if (State.CurrentType >= int(State.typesList.size())) State.CurrentType = 0;
  const auto& kind = State.typesList[std::size_t(State.CurrentType)];

  forms::GridStatement statement =
      ComposeGridStatement(database_->Catalog(), kind.TableName, State.FieldList,
                           State.SearchParams, State.SortList);
  SetStatusText(2, Q(Text("TextStatusBar1", "Выборка")) + ": " + Q(statement.description));
  QSet<QString> bold;
  for (const auto& entry : State.SortList) bold.insert(Q(entry.Title));
  model->SetBoldTitles(bold);

  gridStatement_ = statement.sql;
  gridValues_ = statement.values;
  QSqlQuery query(database_->Connection().Db());
  query.setForwardOnly(false);
  if (!query.prepare(Q(statement.sql)))
    throw std::runtime_error(S(query.lastError().text()));
  for (const auto& value : statement.values) query.addBindValue(Q(value));
  if (!query.exec()) throw std::runtime_error(S(query.lastError().text()));
  model->setQuery(std::move(query));
  // The first rows now, so the first paint shows them; the rest as the grid scrolls.
  if (model->canFetchMore()) model->fetchMore();
  LocateRecordNumber(remembered);

  const bool hasRows = model->rowCount() > 0;
  if (QAction* del = Item("NDelZap")) del->setEnabled(hasRows);
  UpdateMarkCount();
}

void TFormMain::LocateRecordNumber(qint64 number) {
  if (number < 1) return;
  int row = DBGrid->Model()->FindNumber(number);
  if (row >= 0) DBGrid->GoToRow(row);
}

void TFormMain::DBGridTitleClick(int column) {
  QString name = DBGrid->Model()->FieldNameOf(column).toUpper();
  int index = -1;
  for (std::size_t i = 0; i < State.FieldList.size(); ++i)
    if (Q(State.FieldList[i].FieldName).toUpper() == name) {
      index = int(i);
      break;
    }
  TitleClickSort(State.SortList, State.FieldList, index);
  ReloadRecordGrid();
}

void TFormMain::DBGridCellClick(int row, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::ControlModifier)) DBGrid->Unmark(row);
  UpdateMarkCount();
}

void TFormMain::NResetTableClick() { ReloadRecordGrid(); }

void TFormMain::NSelectAllClick() {
  if (DBGrid->Model()->rowCount() == 0) return;
  DBGrid->MarkAll();
  DBGrid->GoToRow(0);
  UpdateMarkCount();
}

bool TFormMain::DeleteCurrentRecord() {
  if (State.CurrentType < 0 || State.CurrentType >= int(State.typesList.size())) return false;
  const qint64 number = DBGrid->Model()->NumberAt(DBGrid->CurrentRow());
  const auto& kind = State.typesList[std::size_t(State.CurrentType)];
  QSqlQuery query(database_->Connection().Db());
  if (!query.prepare(Q(DeleteStatement(database_->Catalog(), kind.TableName))))
    throw std::runtime_error(S(query.lastError().text()));
  query.addBindValue(number);
  if (!query.exec()) throw std::runtime_error(S(query.lastError().text()));
  return true;
}

void TFormMain::NDelZapClick() {
  RecordModel* model = DBGrid->Model();
  if (model->rowCount() == 0) return;
  const int marked = DBGrid->MarkedCount();
  const std::string question =
      marked < 2 ? Text("MessageDelZap", "Вы действительно хотите удалить данную запись?")
                 : Text("MessageDelZaps", "Вы действительно хотите удалить данные записи?");
  if (!gui::CurrentPrompts().AskYesNo(kAppCaption, question)) return;
  if (marked > 0) {
    std::vector<qint64> numbers;
    for (int row : DBGrid->MarkedRows()) numbers.push_back(model->NumberAt(row));
    for (qint64 number : numbers) {
      int row = model->FindNumber(number);
      if (row < 0) continue;
      DBGrid->GoToRow(row);
      DeleteCurrentRecord();
    }
  } else {
    int row = DBGrid->CurrentRow();
    DeleteCurrentRecord();
    if (row > 0) DBGrid->GoToRow(row - 1);
  }
  database_->CommitRetaining();
  ReloadRecordGrid();
}

void TFormMain::NSaveFileClick() {
  RecordModel* model = DBGrid->Model();
  if (model->rowCount() == 0 || State.CurrentType < 0 ||
      State.CurrentType >= int(State.typesList.size()))
    return;
  SetStatusText(0, Q(Text("TextStatusBar2", "Чтение записи из базы - ")));
  const auto& kind = State.typesList[std::size_t(State.CurrentType)];
  std::vector<std::uint8_t> data;
  try {
    database_->Sql(&State.typesList)
        .ReadRecordData(kind.TableName, int(model->NumberAt(DBGrid->CurrentRow())), true, data);
  } catch (const std::bad_alloc&) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Information, kAppCaption,
                             Text("MessageNoMemory", "Не хватает свободной памяти для буффера"));
    return;
  }
  State.RecordBufferSize = std::int32_t(data.size());
  if (State.RecordBuffer.size() < data.size()) State.RecordBuffer.swap(data);
  else std::copy(data.begin(), data.end(), State.RecordBuffer.begin());
  if (State.RecordBufferSize == 0) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption,
                             Text("MessageNoDataBuffer", "В буффере нет данных для сохранения."));
    return;
  }
  gui::FileDialogRequest request;
  request.filter = Text("TextAllFiles", "Все файлы") + " (*.*)|*.*";
  auto choice = gui::CurrentPrompts().SaveFile(request);
  if (!choice) return;
  std::string path = choice->path;
  if (path.find('.') == std::string::npos)
    path += FilterExtension(path, request.filter, choice->filterIndex);
  std::string error;
  if (!platform::WriteFileAtomic(
          path, std::string_view(reinterpret_cast<const char*>(State.RecordBuffer.data()),
                                 std::size_t(State.RecordBufferSize)),
          0644, &error))
    throw std::runtime_error(error);
}

void TFormMain::NReadFileClick() {
  if (!Services.ImportRecordFile) return;
  gui::FileDialogRequest request;
  request.filter = Text("TextAllFiles", "Все файлы") + " (*.*)|*.*";
  auto choice = gui::CurrentPrompts().OpenFile(request);
  if (!choice) return;
  State.ReplaceDuplicate = State.DuplicateAnswerForAll = State.ImportCancelled = false;
  State.ImportFilesLeft = 0;
  if (Services.ImportRecordFile(choice->path, true)) {
    database_->CommitRetaining();
    ReloadRecordGrid();
  }
}

void TFormMain::NPreViewClick() {
  gui::TranslateForm(FormPrint);
  gui::TranslateMenu(FormPrint->MainMenu);
  auto* layout = static_cast<QVBoxLayout*>(PanelMain->layout());
  layout->removeWidget(DBGrid);
  FormPrint->Borrow(DBGrid, true);
  FormPrint->SetHead(CBType->currentText());
  FormPrint->exec();
  if (QWidget* grid = FormPrint->GiveBack()) {
    grid->setParent(PanelMain);
    layout->insertWidget(1, grid, 1);
    grid->show();
  }
}

void TFormMain::NPrintTableClick() {
  gui::TranslateForm(FormPrint);
  gui::TranslateMenu(FormPrint->MainMenu);
  auto* layout = static_cast<QVBoxLayout*>(PanelMain->layout());
  PrintGridThroughWindow(*FormPrint, DBGrid, true, CBType->currentText(),
                         [this, layout](QWidget* grid) {
                           if (!grid) return;
                           grid->setParent(PanelMain);
                           layout->insertWidget(1, grid, 1);
                           grid->show();
                         });
  // A cancelled dialog never moved the grid; a print has put it back.
  if (DBGrid->parentWidget() != PanelMain) {
    DBGrid->setParent(PanelMain);
    layout->insertWidget(1, DBGrid, 1);
  }
}

void TFormMain::NSaveConfigClick() {
  if (!gui::CurrentPrompts().AskYesNo(kAppCaption,
                                 Text("MessageSaveConfig", "Сохранить данную конфигурацию?")))
    return;
  if (!State.ConfigRead) return;
  const std::string tables = ProgramPath("Tables.cfg");
  const int section = KindSectionNumber(State.typesList, State.CurrentType);
  SaveInterface();
  SaveColumnWidths();
  if (section > 0) {
    SaveSelection(tables, section, State.FieldList);
    SaveSortOrder(tables, State.SortList, section, false);
  }
  // The stored operators are written back only when this run read them.
  if (State.OperatorsRead) SaveOperatorsConfig(ProgramPath("Operators.cfg"), State.OperatorList);
  if (!State.typesList.empty()) SaveTypeVisibility(tables, State.typesList);
}

void TFormMain::NExitClick() {
  if (gui::CurrentPrompts().AskYesNo(kAppCaption,
                                Text("MessageCloseProg", "Желаете закрыть программу?")))
    close();
}

void TFormMain::NPassWordClick() {
  if (!Services.DeveloperLogin) return;
  std::optional<int> level = Services.DeveloperLogin(State.OperatorList);
  State.DeveloperMode = level.has_value() && *level == 0;
  ApplyDeveloperMode();
  CBTypeChange();
}

void TFormMain::SetButtonSize(int size) {
  if (size < 0 || size > 2) size = 0;
  const char* ticked = size == 0 ? "NSizeButtonHigh" : size == 1 ? "NSizeButtonLow"
                                                                 : "NSizeButtonModern";
  for (const char* name : {"NSizeButtonHigh", "NSizeButtonLow", "NSizeButtonModern"})
    if (QAction* item = Item(name)) item->setChecked(QString(name) == ticked);
  State.Interface.ButtonSize = size;
  const QSize button = size == 1 ? QSize(27, 25) : QSize(48, 48);
  const int icon = size == 1 ? 18 : 40;
  for (QToolBar* bar : {ToolBarMain, ToolBarDocum}) {
    bar->setIconSize(QSize(icon, icon));
    for (QToolButton* b : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (b->objectName().startsWith("ToolButton")) b->setFixedSize(button);
    bar->setFixedHeight(button.height() + 4);
  }
}

void TFormMain::NBackUpClick() {
  if (!backup_) return;
  QDate date = DayNumberToDate(State.Interface.BackUpDate);
  if (backup_->NBackUpClick(QDate::currentDate(), date))
    State.Interface.BackUpDate = DateToDayNumber(date);
  Item("NUnBackUp")->setVisible(backup_->UndoVisible());
}

void TFormMain::NRestoreClick() {
  if (!backup_) return;
  backup_->NRestoreClick();
  State.UndoCopyPath = backup_->UndoCopyPath();
  Item("NUnBackUp")->setVisible(backup_->UndoVisible());
}

void TFormMain::NUnBackUpClick() {
  if (!backup_ || !Item("NUnBackUp")->isVisible()) return;
  backup_->NUnBackUpClick();
}

void TFormMain::CheckBoxViewDocumClick() { PanelDocum->setVisible(CheckBoxViewDocum->isChecked()); }

void TFormMain::CheckBoxTestClick() {
  PageControlRight->setCurrentWidget(CheckBoxTest->isChecked() ? static_cast<QWidget*>(TabSheetTest)
                                                               : TabSheetDocum);
}

// ------------------------------------------------------------------------- languages

void TFormMain::LoadLanguagesMenu() {
  NLanguage->clear();
  std::vector<TLanguageItem> items;
  if (!LoadLanguagesConfig(ProgramPath("Languages.cfg"), items)) {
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
    connect(item, &QAction::triggered, this, [this, item] {
      gui::Guarded([&] { LanguageItemClick(item); });
    });
  }
}

void TFormMain::LanguageItemClick(QAction* item) {
  const QList<QAction*> items = NLanguage->actions();
  if (items.isEmpty()) return;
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
  const std::string tables = ProgramPath("Tables.cfg");
  SaveLanguagesConfig(ProgramPath("Languages.cfg"));
  TranslateHints();
  TranslateTablesConfig(tables);
  SaveLanguageNumber(tables, current);
  LoadTablesConfig(tables, State.typesList, database_->Catalog(),
                   [this](const std::string& l) { LogTestLine(l); });
  const int found = FindTypeIndex(&State.typesList, S(CBType->currentText()));
  FillRecordTypeCombo();
  CBType->setCurrentIndex(found >= 0 ? VisibleTypeIndex(State.typesList, found) : -1);
  CBTypeChange();
  TranslateFormsConfig(ProgramPath("Forms.cfg"));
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
}

}  // namespace forms
