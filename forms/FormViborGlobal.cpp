#include "forms/FormViborGlobal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "config/Language.h"
#include "forms/FormNastr.h"
#include "forms/FormPrint.h"
#include "forms/GridStatement.h"
#include "forms/MainDatabase.h"
#include "forms/RecordGrid.h"
#include "forms/SettingsNotSaved.h"
#include "gui/Application.h"
#include "gui/Prompts.h"
#include "gui/ShutdownSignals.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/GlobalTable.h"
#include "records/SqlFilter.h"
#include "records/SqlText.h"
#include "records/link/NameValueList.h"

namespace forms {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

using gui::Named;

constexpr int kBlobKind = 11;
// A record's device version stands in its bytes 16 to 19.
constexpr qsizetype kLeastDataSize = 20;

bool IsBlob(const TBaseFieldData& field) { return (field.FieldKind & 0xF) == kBlobKind; }

std::string ErrorOf(const QSqlQuery& query) { return records::ErrorText(query.lastError()); }

}  // namespace

// The global search window's data for the settings window.
class TFormViborGlobal::Owner : public NastrOwner {
 public:
  explicit Owner(TFormViborGlobal& window) : window_(window) {}
  TFieldList& FieldList() override {
    if (!window_.Fields) window_.Fields.emplace();
    return *window_.Fields;
  }
  TSortList& SortList() override {
    if (!window_.GlobalSortList) window_.GlobalSortList.emplace();
    return *window_.GlobalSortList;
  }
  TSearchParams& SearchParams() override { return window_.GlobalSearchParams; }
  std::string ConfigFile() const override { return window_.GlobalConfig.FileName(); }
  std::string Title() const override {
    return GetLanguageText("TextVGSelectedTypes", "По выбранным типам записей");
  }
  bool SaveSortOrder(const TSortList& sortList) override {
    std::string error;
    const bool written = ::SaveSortOrder(ConfigFile(), sortList, 0, true, &error);
    TellNotSaved(ConfigFile(), written, error);
    return written;
  }

 private:
  TFormViborGlobal& window_;
};

TFormViborGlobal::TFormViborGlobal(const std::string& location, TFormNastr* settings,
                                   TFormPrint* print, GlobalViewServices services,
                                   QWidget* parent)
    : QDialog(parent),
      database_(std::make_unique<MainDatabase>(location)),
      owner_(std::make_unique<Owner>(*this)),
      settings_(settings),
      print_(print),
      services_(std::move(services)),
      tablesFile_(platform::ProgramFile("Tables.cfg")) {
  setObjectName("FormViborGlobal");
  setWindowTitle(QString::fromUtf8("Просмотр"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  resize(900, 560);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  MainMenu_ViborGlobal = Named(new QMenuBar(this), "MainMenu_ViborGlobal");
  auto item = [](QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    return action;
  };
  // The menus' own items carry their names, so that the translation finds them.
  auto menu = [this](const char* name, const char* caption) {
    QMenu* m = Named(MainMenu_ViborGlobal->addMenu(QString::fromUtf8(caption)), name);
    m->menuAction()->setObjectName(name);
    return m;
  };
  NTable = menu("NTable", "Таблица");
  NUpdate = item(NTable, "NUpdate", "Обновить");
  NSortir = item(NTable, "NSortir", "Сортировка");
  NVibor = item(NTable, "NVibor", "Выборка");
  NSearch = item(NTable, "NSearch", "Поиск");
  NPrint = item(NTable, "NPrint", "Печать");
  NClose = item(NTable, "NClose", "Закрыть");
  NTypesSets = menu("NTypesSets", "Наборы типов");
  NRecord = menu("NRecord", "Запись");
  item(NRecord, "NOpen", "Просмотр");
  item(NRecord, "NToPDF", "Экспорт в PDF")->setVisible(false);
  NRecord->menuAction()->setVisible(false);
  NView = menu("NView", "Вид");
  outer->setMenuBar(MainMenu_ViborGlobal);

  ToolBarVG = Named(new QToolBar(this), "ToolBarVG");
  ToolBarVG->setIconSize(QSize(48, 48));
  ToolBarVG->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto button = [this](const char* name, const char* hint, const char* icon) {
    auto* b = Named(new QToolButton(ToolBarVG), name);
    b->setToolTip(QString::fromUtf8(hint));
    b->setProperty("picture", QString(icon));
    b->setFixedSize(55, 54);
    ToolBarVG->addWidget(b);
    return b;
  };
  ToolButtonVGUpdate = button("ToolButtonVGUpdate", "Обновить таблицу", "types");
  ToolButtonVGUpdate->setEnabled(false);
  ToolButtonVGSort = button("ToolButtonVGSort", "Сортировка", "sort");
  ToolButtonVGVibor = button("ToolButtonVGVibor", "Выборка", "filter");
  ToolButtonVGSearch = button("ToolButtonVGSearch", "Поиск записи", "search");
  ToolButtonVGView = button("ToolButtonVGView", "Вид", "columns");
  ToolButtonVGView->setText(QString::fromUtf8("Вид"));
  ToolButtonVGView->setMenu(NView);
  ToolButtonVGView->setPopupMode(QToolButton::InstantPopup);
  ToolButtonVGPrint = button("ToolButtonVGPrint", "Печать таблицы", "printtable");
  ToolBarVG->setFixedHeight(54 + 4);
  SetButtonImages(0);
  outer->addWidget(ToolBarVG);

  // The panels are the window's own controls (the translation walks them).
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  PanelZapTypes = Named(new gui::Panel(this), "PanelZapTypes");
  PanelZapTypes->setFixedWidth(217);
  GroupBox_ViborGlobal = Named(new QGroupBox(QString::fromUtf8("Типы записей"), PanelZapTypes),
                               "GroupBox_ViborGlobal");
  GroupBox_ViborGlobal->setGeometry(9, 0, 201, 400);
  row->addWidget(PanelZapTypes);
  PanelViborGlobalTable = Named(new gui::Panel(this), "PanelViborGlobalTable");
  auto* tableLayout = new QVBoxLayout(PanelViborGlobalTable);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  DBGrid_ViborGlobal = Named(new RecordGridView(PanelViborGlobalTable), "DBGrid_ViborGlobal");
  tableLayout->addWidget(DBGrid_ViborGlobal);
  row->addWidget(PanelViborGlobalTable, 1);
  outer->addLayout(row, 1);
  StatusBar_ViborGlobal = Named(new QStatusBar(this), "StatusBar_ViborGlobal");
  StatusBar_ViborGlobal->setSizeGripEnabled(false);
  outer->addWidget(StatusBar_ViborGlobal);

  auto on = [this](auto* sender, auto signal, void (TFormViborGlobal::*handler)()) {
    connect(sender, signal, this, [this, handler] { gui::Guarded([this, handler] { (this->*handler)(); }); });
  };
  on(NUpdate, &QAction::triggered, &TFormViborGlobal::NUpdateClick);
  on(ToolButtonVGUpdate, &QToolButton::clicked, &TFormViborGlobal::NUpdateClick);
  on(NSortir, &QAction::triggered, &TFormViborGlobal::ToolButtonVGSortClick);
  on(ToolButtonVGSort, &QToolButton::clicked, &TFormViborGlobal::ToolButtonVGSortClick);
  on(NVibor, &QAction::triggered, &TFormViborGlobal::NViborClick);
  on(ToolButtonVGVibor, &QToolButton::clicked, &TFormViborGlobal::NViborClick);
  on(NSearch, &QAction::triggered, &TFormViborGlobal::ToolButtonVGSearchClick);
  on(ToolButtonVGSearch, &QToolButton::clicked, &TFormViborGlobal::ToolButtonVGSearchClick);
  on(NPrint, &QAction::triggered, &TFormViborGlobal::NPrintClick);
  on(ToolButtonVGPrint, &QToolButton::clicked, &TFormViborGlobal::NPrintClick);
  on(NClose, &QAction::triggered, &TFormViborGlobal::NCloseClick);
  on(DBGrid_ViborGlobal, &QAbstractItemView::doubleClicked,
     &TFormViborGlobal::DBGrid_ViborGlobalDblClick);
  connect(DBGrid_ViborGlobal->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { gui::Guarded([&] { DBGrid_ViborGlobalTitleClick(column); }); });
  DBGrid_ViborGlobal->ReadAgain = [this](bool asked) {
    return gui::GuardedOrTold(asked, [this] { return ReadTableAgain(); },
                              [this](const std::string& text) { Fail(text); });
  };
  GlobalConfig.SetGlobalViewForm(this);
  gui::RegisterTranslatedForm("FormViborGlobal", this);
}

TFormViborGlobal::~TFormViborGlobal() {
  gui::RegisterTranslatedForm("FormViborGlobal", nullptr);
  GlobalConfig.SetGlobalViewForm(nullptr);
}

NastrOwner& TFormViborGlobal::NastrData() { return *owner_; }

void TFormViborGlobal::Log(const std::string& line) const {
  if (services_.LogTestLine) services_.LogTestLine(line);
}

void TFormViborGlobal::SetStatus(const std::string& text) {
  StatusBar_ViborGlobal->showMessage(Q(text));
}

QString TFormViborGlobal::StatusText() const { return StatusBar_ViborGlobal->currentMessage(); }

void TFormViborGlobal::Fail(const std::string& text) {
  SetStatus(text);
  Log(text);
}

// ------------------------------------------------------------------------ showing

void TFormViborGlobal::ReadTypesList() {
  if (GlobalTypesList) return;
  if (OpenConnection()) RefillNeeded = true;
  GlobalTypesList.emplace();
  LoadTablesConfig(tablesFile_, *GlobalTypesList, database_->Catalog());
}

void TFormViborGlobal::SetButtonImages(int buttonSize) {
  // The large images serve the small buttons too; the modern size has its own.
  const QString set = buttonSize == 2 ? "modern" : "large";
  if (set == imageSet_) return;
  imageSet_ = set;
  for (QToolButton* b : ToolBarVG->findChildren<QToolButton*>())
    if (b->property("picture").isValid())
      b->setIcon(QIcon(QString(":/icons/%1/%2.png").arg(set, b->property("picture").toString())));
}

void TFormViborGlobal::FormShow() {
  Log("");
  Log("Show Global Form");
  SetButtonImages(services_.ButtonSize ? services_.ButtonSize() : 0);
  TitlesStale = false;
  // The union table's rows are the connection's own and stay with it between showings: only
  // a connection opened anew (the first showing, or one closed or lost since) fills it again.
  RefillNeeded = OpenConnection();
  CreateTypeCheckBoxes();
  if (!TableInit) TableInit = std::make_unique<records::TableGlobalInit>(&database_->Connection());
  if (!GlobalSortList) GlobalSortList.emplace();
  shown_ = true;
  if (!TableInit->GetErrorText().empty()) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Error, S(windowTitle()),
                                  TableInit->GetErrorText());
    TableInit.reset();
    return;
  }
  std::vector<std::string> lines;
  TableInit->Describe(lines);
  for (const auto& line : lines) Log(line);
  RebuildGlobalView();
}

void TFormViborGlobal::CreateTypeCheckBoxes() {
  ReadTypesList();
  int top = 20;
  for (const auto& kind : *GlobalTypesList) {
    auto* box = new QCheckBox(Q(GetLanguageText(kind.TableName, kind.TableTitle)),
                              GroupBox_ViborGlobal);
    box->setGeometry(9, top, GroupBox_ViborGlobal->width() - 20, 20);
    box->show();
    top += 20;
    TypeCheckBoxes.push_back(box);
    connect(box, &QCheckBox::toggled, this,
            [this] { gui::Guarded([this] { RecTypes_CheckBoxGroupClick(); }); });
  }
  GroupBox_ViborGlobal->setFixedHeight(std::max(400, top + 10));
}

void TFormViborGlobal::RebuildGlobalView() {
  ReadTypesList();
  if (OpenConnection()) RefillNeeded = true;
  // The chosen kinds as "GlobalTable.cfg" holds them, positions of kinds only.
  GlobalConfig.LoadGlobalTableConfig();
  ChosenTypes.clear();
  const int count = static_cast<int>(GlobalTypesList->size());
  for (int t : GlobalConfig.SelectedTypes())
    if (t >= 0 && t < count) ChosenTypes.push_back(t);
  std::sort(ChosenTypes.begin(), ChosenTypes.end());
  ChosenTypes.erase(std::unique(ChosenTypes.begin(), ChosenTypes.end()), ChosenTypes.end());
  // No kind chosen yet (a first opening, or Update with no box ticked): the first kind is
  // shown, and a refill that is due fills the table with its rows.
  if (ChosenTypes.empty()) {
    filledTitles_.clear();
    if (TableInit) DBGrid_ViborGlobal->Model()->MarkStale();
    if (TableInit && TableInit->ClearGlobalTable() != 0)
      Fail(TableInit->GetErrorText() + ": " + TableInit->GetDatabaseErrorText());
    if (count > 0) ChosenTypes = {0};
  }
  BuildGlobalFieldList();
  ApplyGlobalColumnConfig();
  const bool refill = RefillNeeded && TableInit;
  OpenGlobalTable();
  BuildGlobalColumnMenu();
  BuildTypeSetsMenu();
  RequeryGlobalTable();
  MarkChosenTypes();
  RefillNeeded = false;
  // A refill has just written the titles of the chosen kinds.
  if (!refill) CheckStoredTitles();
}

void TFormViborGlobal::LoadTypeFieldLists() {
  TypeFieldLists.clear();
  if (ChosenTypes.empty()) return;
  ReadTypesList();
  for (int t : ChosenTypes) {
    TypeFieldLists.emplace_back();
    LoadFieldsConfig(tablesFile_, TypeFieldLists.back(),
                     (*GlobalTypesList)[static_cast<std::size_t>(t)].TableName, *GlobalTypesList,
                     database_->Catalog(), false);
  }
}

void TFormViborGlobal::BuildGlobalFieldList() {
  LoadTypeFieldLists();
  Fields.emplace();
  // The first kind that has a column gives its title, width and settings.
  std::map<records::uniq_field_id, TBaseFieldData> columns;
  for (const auto& list : TypeFieldLists)
    for (const auto& field : list) columns.emplace(records::uniq_field_id(field), field);
  for (const auto& [key, field] : columns) Fields->push_back(field);
}

void TFormViborGlobal::ApplyGlobalColumnConfig() {
  const TFieldList& stored = GlobalConfig.ColumnList();
  if (stored.empty() || !Fields || Fields->empty()) return;
  for (const auto& column : stored) {
    if (column.FieldName.empty()) continue;
    TBaseFieldData* field = FindGlobalField(column.FieldName);
    if (field) {
      field->Width = column.Width;
      field->Checked = column.Checked;
      field->Index = column.Index;
      field->ViborValue = column.ViborValue;
      field->ViborFrom = column.ViborFrom;
      field->ViborTo = column.ViborTo;
      field->ViborType = column.ViborType;
      continue;
    }
    TBaseFieldData copy = column;
    if (column.FieldName == records::kRecordType) {
      copy.Title = GetLanguageText(records::kRecordType, column.Title);
      copy.Visible = 1;
    } else {
      copy.Visible = 0;
    }
    Fields->push_back(copy);
  }
  DBGrid_ViborGlobal->SetupGridColumns(*Fields);
}

void TFormViborGlobal::OpenGlobalTable() {
  if (!TableInit) return;
  if (!Fields) Fields.emplace();
  records::TableGlobalInit::AddFixedColumns(*Fields);
  DBGrid_ViborGlobal->SetupGridColumns(*Fields);
  if (!RefillNeeded) return;
  // The refill is committed as it goes (see CopyTypeIntoGlobalTable) and when it ends: the
  // table then holds the kinds "GlobalTable.cfg" names, whatever a later command rolls back.
  records::DatabaseConnection& db = database_->Connection();
  // The grid shows what it showed, however the fill ends, until the table filled is read: its
  // rows are no longer the table's, and it asks for the table again where no read follows or
  // the read fails (a fill the server broke off is filled anew once the server answers).
  DBGrid_ViborGlobal->Model()->MarkStale();
  if (!db.InTransaction()) db.Begin();
  fillError_.clear();
  filledTitles_.clear();
  if (TableInit->ClearGlobalTable() != 0) {
    db.Rollback();
    Fail(TableInit->GetErrorText() + ": " + TableInit->GetDatabaseErrorText());
    return;
  }
  // The catalog is read once for the whole refill.
  TableCatalog& catalog = database_->Catalog();
  const std::vector<std::string> tables = catalog.ListUserTables();
  const auto global = records::FindCatalogName(tables, records::kGlobalTable);
  const std::vector<std::string> globalColumns =
      global ? catalog.ListTableColumns(*global) : std::vector<std::string>{};
  {
    // A copy of a million records gives way to a shutdown signal: the engine's statement is
    // cancelled and the refill undone, and the event loop reads the signal.
    const gui::CancelOnShutdown cancel(db.Canceller());
    for (std::size_t place = 0; place < ChosenTypes.size() && !gui::ShutdownPending(); ++place)
      CopyTypeIntoGlobalTable(place, tables, global, globalColumns);
    if (gui::ShutdownPending()) {
      // The slices copied so far are no fill to show.
      db.Rollback();
      RefillNeeded = true;
      return;
    }
  }
  if (!db.Commit()) Fail("Commit of GLOBAL_TABLE failed");
  TitlesStale = false;
}

bool TFormViborGlobal::CopyTypeIntoGlobalTable(std::size_t place,
                                               const std::vector<std::string>& tables,
                                               const std::optional<std::string>& global,
                                               const std::vector<std::string>& globalColumns) {
  const std::string failed =
      GetLanguageText("VGAddDataError1", "Произошла ошибка добавления данных в таблицу");
  const TTypeDataBase& kind =
      (*GlobalTypesList)[static_cast<std::size_t>(ChosenTypes[place])];
  // The status names every kind that failed, as its check box does.
  auto fail = [&](const std::string& why) {
    const std::string name = GetLanguageText(kind.TableName, kind.TableTitle);
    fillError_ = fillError_.empty() ? failed + ": " + name : fillError_ + ", " + name;
    SetStatus(fillError_);
    Log(failed + " - " + kind.TableName + ": " + why);
    return false;
  };
  const auto table = records::FindCatalogName(tables, kind.TableName);
  if (!table || !global) return fail("no table");
  const std::vector<std::string> kindColumns = database_->Catalog().ListTableColumns(*table);
  // Names only as the catalog spells them; a field the union table lacks fails the kind.
  std::string target;
  std::string source;
  for (const auto& field : TypeFieldLists[place]) {
    if (IsBlob(field)) continue;
    const auto from = records::FindCatalogName(kindColumns, field.FieldName);
    const auto to = records::FindCatalogName(globalColumns, field.FieldName);
    if (!from || !to) return fail("no column " + field.FieldName);
    records::AppendList(target, " " + records::QuoteIdentifier(*to));
    records::AppendList(source, " " + records::QuoteIdentifier(*from));
  }
  if (target.empty()) return fail("no columns to copy");
  const auto recordType = records::FindCatalogName(globalColumns, records::kRecordType);
  const std::string marker = records::TextMarker(kind.TableTitle);
  if (!recordType || marker.empty()) return fail("no column RECORD_TYPE");
  const std::string from = records::QuoteIdentifier(*table);
  const std::string text = "INSERT INTO " + records::QuoteIdentifier(*global) + "(" + target +
                           ", " + records::QuoteIdentifier(*recordType) + ")\nSELECT" + source +
                           ", " + marker + "\nFROM " + from;
  Log(text);
  records::DatabaseConnection& db = database_->Connection();
  const auto number = records::FindCatalogName(kindColumns, "NUMBER");
  if (!number) {
    QSqlQuery query(db.Db());
    if (!query.prepare(Q(text))) return fail(ErrorOf(query));
    query.addBindValue(Q(kind.TableTitle));
    if (!query.exec()) return fail(ErrorOf(query));
    filledTitles_.insert(kind.TableTitle);
    SetStatus("");
    return true;
  }
  // The rows go over in slices of the record numbers, each committed: a shutdown signal is
  // looked for between them, and the engine undoes at most the slice it cancels. The table's
  // rows are this connection's alone, and a partial fill goes with the connection.
  const std::string key = records::QuoteIdentifier(*number);
  const std::string ahead = "SELECT " + key + " FROM " + from + " WHERE " + key +
                            " > ? ORDER BY " + key + " OFFSET " +
                            std::to_string(kFillSliceRows - 1) + " ROWS FETCH NEXT 1 ROW ONLY";
  const std::string copy = text + " WHERE " + key + " > ? AND " + key + " <= ?";
  // The last slice ends with the largest number a record can have.
  const qint64 first = std::numeric_limits<qint32>::min();
  qint64 after = first;
  // A kind whose copy failed part-way is left out whole: the slices it copied before go, so
  // that the table never shows part of a kind as the kind.
  auto failPart = [&](const std::string& why) {
    QSqlQuery drop(db.Db());
    if (after != first &&
        drop.prepare(Q("DELETE FROM " + records::QuoteIdentifier(*global) + " WHERE " +
                       records::QuoteIdentifier(*recordType) + " = " + marker))) {
      drop.addBindValue(Q(kind.TableTitle));
      if (drop.exec()) {
        drop.finish();
        if (db.Commit()) db.Begin();
      }
    }
    return fail(why);
  };
  for (bool last = false; !last;) {
    if (gui::ShutdownPending()) return false;
    // A statement belongs to the transaction it was prepared in.
    QSqlQuery bound(db.Db());
    QSqlQuery slice(db.Db());
    bound.setForwardOnly(true);
    if (!bound.prepare(Q(ahead))) return failPart(ErrorOf(bound));
    if (!slice.prepare(Q(copy))) return failPart(ErrorOf(slice));
    bound.addBindValue(after);
    if (!bound.exec()) return failPart(ErrorOf(bound));
    last = !bound.next();
    const qint64 upto = last ? std::numeric_limits<qint32>::max() : bound.value(0).toLongLong();
    bound.finish();
    slice.addBindValue(Q(kind.TableTitle));
    slice.addBindValue(after);
    slice.addBindValue(upto);
    if (!slice.exec()) return failPart(ErrorOf(slice));
    slice.finish();
    if (!db.Commit() || !db.Begin()) return failPart(db.CommitError());
    after = upto;
  }
  filledTitles_.insert(kind.TableTitle);
  SetStatus("");
  return true;
}

void TFormViborGlobal::AddDefaultGlobalSort() {
  if (!Fields) return;
  const TBaseFieldData* field = FindGlobalField(records::kRecordType);
  if (!field) return;
  TSortir entry;
  entry.FieldName = records::kRecordType;
  entry.Title = field->Title;
  entry.FieldIndex = field->Index;
  entry.Ascending = true;
  GlobalSortList = TSortList{entry};
}

bool TFormViborGlobal::RequeryGlobalTable() {
  RecordModel* model = DBGrid_ViborGlobal->Model();
  if (!GlobalTypesList || GlobalTypesList->empty()) {
    model->clear();
    return true;
  }
  // A table emptied with its connection is not shown as if the selection had no rows. The
  // grid shows what it showed until the table is read again (a fill empties it first): a
  // read that cannot be done leaves it with its columns and rows, asking again.
  FillAgainIfReopened();
  if (!Fields) Fields.emplace();
  if (!GlobalSortList) GlobalSortList.emplace();
  const QList<QAction*> items = NView->actions();
  for (auto& field : *Fields) {
    if (field.Title.empty()) {
      field.Checked = 0;
      continue;
    }
    for (QAction* item : items)
      if (S(item->text()) == field.Title) {
        field.Checked = item->isChecked() ? 1 : 0;
        break;
      }
  }
  int selected = 0;
  for (const auto& field : *Fields)
    if (field.ViborType != 0 && field.Checked != 0) ++selected;

  // A read the server broke off is told as the outage it is; the grid keeps what it shows,
  // and asks for the table again.
  auto broken = [&](const std::string& why) {
    records::DatabaseConnection& db = database_->Connection();
    if (!db.ConnectionLost()) return std::runtime_error(why);
    model->CheckView();
    return std::runtime_error(records::ConnectionLostText(db.Location()));
  };
  TableCatalog& catalog = database_->Catalog();
  const auto global = records::FindCatalogName(catalog.ListUserTables(), records::kGlobalTable);
  if (!global) throw broken("The database has no table GLOBAL_TABLE");
  const std::vector<std::string> columns = catalog.ListTableColumns(*global);
  GridStatement statement;
  statement.sql = "SELECT * FROM " + records::QuoteIdentifier(*global);
  if (GlobalSortList->empty()) AddDefaultGlobalSort();
  std::string refused;
  if (!FinishGridStatement(statement, columns, &*Fields, selected, GlobalSearchParams,
                           &*GlobalSortList, records::kGlobalNumber, &refused)) {
    Fail("GLOBAL_TABLE has no column " + refused);
    return false;
  }
  const std::string& sql = statement.sql;
  std::string status =
      GetLanguageText("TextStatusBar1", "Выборка") + ": " + statement.description;
  // A kind that could not be copied leaves the table incomplete: that stays in view.
  if (!fillError_.empty()) status = fillError_ + " | " + status;
  SetStatus(status);
  Log(sql);
  // Rows kept where the read fails are still not the table's where they were not before.
  const bool stale = model->Lost();
  if (!model->SetStatement(database_->Connection().Db(), statement)) {
    if (stale) model->MarkStale();
    throw broken(records::ErrorText(model->LastError()));
  }
  ShowSortTitles();
  Log(sql);
  return true;
}

void TFormViborGlobal::ShowSortTitles() {
  QSet<QString> bold;
  if (GlobalSortList && GlobalSortList->size() == 1) bold.insert(Q(GlobalSortList->front().Title));
  DBGrid_ViborGlobal->Model()->SetBoldTitles(bold);
}

void TFormViborGlobal::MarkChosenTypes() {
  ReadTypesList();
  std::erase_if(ChosenTypes,
                [&](int t) { return t >= static_cast<int>(GlobalTypesList->size()); });
  for (std::size_t i = 0; i < TypeCheckBoxes.size(); ++i)
    TypeCheckBoxes[i]->setChecked(std::find(ChosenTypes.begin(), ChosenTypes.end(),
                                            static_cast<int>(i)) != ChosenTypes.end());
}

void TFormViborGlobal::CheckStoredTitles() {
  if (!TableInit || !GlobalTypesList) return;
  QSet<QString> titles;
  for (int t : ChosenTypes) titles.insert(Q((*GlobalTypesList)[std::size_t(t)].TableTitle));
  // The union table's rows are this connection's own: the titles it holds are those its
  // last fill wrote.
  for (const std::string& title : filledTitles_) {
    const QString stored = Q(title);
    if (titles.contains(stored)) continue;
    // Rows of a title no chosen kind has now (a language switch renames the kinds).
    TitlesStale = true;
    Log("GLOBAL_TABLE: the kind \"" + title + "\" is not chosen now; the table waits for Update");
    break;
  }
  if (TitlesStale) {
    RefillNeeded = true;
    ToolButtonVGUpdate->setEnabled(true);
  }
}

int TFormViborGlobal::CurrentRowTypeIndex() const {
  if (!GlobalTypesList) return -1;
  RecordModel* model = DBGrid_ViborGlobal->Model();
  const int row = DBGrid_ViborGlobal->CurrentRow();
  const int column = model->ColumnOf(records::kRecordType);
  if (row < 0 || column < 0) return -1;
  const std::string title = records::TrimText(S(model->record(row).value(column).toString()));
  for (std::size_t i = 0; i < GlobalTypesList->size(); ++i)
    if ((*GlobalTypesList)[i].TableTitle == title) return static_cast<int>(i);
  return -1;
}

TBaseFieldData* TFormViborGlobal::FindGlobalField(const std::string& fieldName) {
  if (!Fields) return nullptr;
  for (auto& field : *Fields)
    if (field.FieldName == fieldName) return &field;
  return nullptr;
}

// ------------------------------------------------------------------ saving, closing

void TFormViborGlobal::TakeColumnLayout() {
  if (!Fields) return;
  // Each field takes the width, visibility and place of its own column, found by its name:
  // titles repeat ("Номер" names the kinds' number and the union table's own).
  for (const TGridColumn& column : DBGrid_ViborGlobal->ColumnLayout()) {
    const QString name = Q(column.FieldName).toUpper();
    for (auto& field : *Fields) {
      if (Q(field.FieldName).toUpper() != name) continue;
      field.Width = column.Width;
      field.Checked = column.Visible ? 1 : 0;
      field.Index = column.Position;
    }
  }
}

bool TFormViborGlobal::SaveGlobalViewConfig() {
  TakeColumnLayout();
  std::string error;
  const bool written = GlobalConfig.SaveGlobalTableConfig(ChosenTypes, &error);
  TellNotSaved(GlobalConfig.FileName(), written, error);
  return written;
}

void TFormViborGlobal::ReconnectGlobalDatabase() {
  records::DatabaseConnection& db = database_->Connection();
  if (db.InTransaction()) db.Rollback();
  // The union-table object's statement belongs to the connection that goes.
  const bool hadInit = TableInit != nullptr;
  if (db.ConnectionLost()) {
    // Opened anew already where its server answers; the grid keeps what it shows otherwise.
    OpenConnection();
  } else {
    // The grid keeps its rows for the refill that follows (OpenGlobalTable), and asks for
    // the table again where none follows: they are the rows of the attachment that goes.
    TableInit.reset();
    database_->Close();
    DBGrid_ViborGlobal->Model()->CheckView();
    database_->Open();
  }
  RefillNeeded = true;
  if (hadInit) TableInit = std::make_unique<records::TableGlobalInit>(&db);
}

records::DatabaseConnection& TFormViborGlobal::Connection() { return database_->Connection(); }

bool TFormViborGlobal::OpenConnection() {
  records::DatabaseConnection& db = database_->Connection();
  const bool hadInit = TableInit != nullptr;
  // A connection that could not be opened again while its server was away is closed, and
  // still lost: it is opened again as the lost one it is.
  if (db.ConnectionLost()) {
    // A connection the server dropped holds no rows any more, and the union-table object's
    // statement goes with it. The grid keeps the columns and rows it shows, and asks for
    // the table again (ReadTableAgain) at its next read, until the server answers.
    DBGrid_ViborGlobal->Model()->CheckView();
    TableInit.reset();
    std::string lost;
    if (!db.Recover(&lost)) throw std::runtime_error(lost);
  } else if (!db.IsOpen()) {
    database_->Open();
  }
  const bool anew = std::exchange(opened_, db.Opens()) != db.Opens();
  // The union-table object's statement belongs to the attachment that went.
  if (anew && (hadInit || shown_)) TableInit = std::make_unique<records::TableGlobalInit>(&db);
  return anew;
}

bool TFormViborGlobal::FillAgainIfReopened() {
  if (!OpenConnection() || !TableInit || !GlobalTypesList) return false;
  Log("The connection was opened anew: GLOBAL_TABLE is filled again");
  // The columns as the operator left them, for the grid the fill sets up again.
  TakeColumnLayout();
  // The kinds of the last fill; ticks changed since still wait for Update.
  const bool waiting = RefillNeeded;
  RefillNeeded = true;
  OpenGlobalTable();
  RefillNeeded = waiting;
  return true;
}

bool TFormViborGlobal::ReadTableAgain() {
  if (!shown_) return false;
  RecordGridView* grid = DBGrid_ViborGlobal;
  RecordModel* model = grid->Model();
  const int row = grid->CurrentRow();
  const int fromTop = grid->CurrentFromTop();
  // The columns as the operator left them.
  TakeColumnLayout();
  RequeryGlobalTable();
  while (row >= model->rowCount() && model->canFetchMore({})) model->fetchMore({});
  if (row >= 0 && row < model->rowCount()) grid->GoToRow(row, fromTop);
  return !model->Lost() && model->columnCount() > 0;
}

void TFormViborGlobal::CloseConnection() {
  TableInit.reset();
  DBGrid_ViborGlobal->Model()->clear();
  database_->Close();
}

void TFormViborGlobal::FormClose() {
  if (!shown_) return;
  shown_ = false;
  GlobalTypesList.reset();
  if (database_->IsOpen() && !SaveGlobalViewConfig()) Log("GlobalTable.cfg was not written");
  TableInit.reset();
  DBGrid_ViborGlobal->Model()->clear();
  // The connection stays open, and with it the union table's rows, for the next showing; a
  // transaction left open by a failed command ends here.
  records::DatabaseConnection& db = database_->Connection();
  if (db.IsOpen() && db.InTransaction()) db.Commit();
  Fields.reset();
  TypeFieldLists.clear();
  GlobalSortList.reset();
  for (QCheckBox* box : TypeCheckBoxes) delete box;
  TypeCheckBoxes.clear();
  Log("Close Global Form");
  Log("");
}

void TFormViborGlobal::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

records::WindowRect TFormViborGlobal::Placement() const {
  // Left and Top are the frame's corner, where SetPlacement's move puts it back; Width and
  // Height the client area's, as its resize takes them.
  const QRect client = geometry();
  return {pos().x(), pos().y(), client.width(), client.height()};
}

void TFormViborGlobal::SetPlacement(const records::WindowRect& rect) {
  if (rect.Width > 0 && rect.Height > 0) resize(rect.Width, rect.Height);
  move(rect.Left, rect.Top);
}

records::WindowRect TFormViborGlobal::Desktop() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desk = screen ? screen->virtualGeometry() : QRect(0, 0, 1920, 1080);
  return {desk.left(), desk.top(), desk.width(), desk.height()};
}

// ----------------------------------------------------------------------- commands

std::vector<int> TFormViborGlobal::TickedTypes() const {
  std::vector<int> ticked;
  for (std::size_t i = 0; i < TypeCheckBoxes.size(); ++i)
    if (TypeCheckBoxes[i]->isChecked()) ticked.push_back(static_cast<int>(i));
  return ticked;
}

void TFormViborGlobal::NUpdateClick() {
  // The kinds whose fields the window holds, and whose rows the grid shows: they stay the
  // chosen ones where the connection cannot be opened again now; the ticks wait for Update.
  std::vector<int> shown = ChosenTypes;
  ChosenTypes = TickedTypes();
  if (!SaveGlobalViewConfig()) Log("GlobalTable.cfg was not written");
  try {
    ReconnectGlobalDatabase();
  } catch (...) {
    ChosenTypes = std::move(shown);
    throw;
  }
  RebuildGlobalView();
  ToolButtonVGUpdate->setEnabled(TitlesStale);
}

void TFormViborGlobal::RecTypes_CheckBoxGroupClick() {
  if (!GlobalTypesList || TypeCheckBoxes.size() != GlobalTypesList->size()) return;
  RefillNeeded = TickedTypes() != ChosenTypes || TitlesStale;
  ToolButtonVGUpdate->setEnabled(RefillNeeded);
}

void TFormViborGlobal::UpdateIfNeeded() {
  // A table filled anew is read at once: the grid shows it behind the page the command opens,
  // and after its Cancel, which reads nothing.
  if (FillAgainIfReopened() && !RefillNeeded) ReadTableAgain();
  if (RefillNeeded) NUpdateClick();
}

void TFormViborGlobal::BuildTypeSetsMenu() {
  NTypesSets->clear();
  for (int n = 0; n < 10; ++n) {
    const std::string key = "TypeSetsNames" + std::to_string(n);
    QAction* action = NTypesSets->addAction(Q(GetLanguageText(key, RecordTypeSets[n].name)));
    action->setObjectName(QString("ItemType%1").arg(n));
    connect(action, &QAction::triggered, this,
            [this, action] { gui::Guarded([&] { TypeSetItemClick(action); }); });
  }
}

void TFormViborGlobal::TypeSetItemClick(QAction* item) {
  const std::string caption = S(QString(item->text()).remove('&'));
  int set = -1;
  for (int n = 0; n < 10 && set < 0; ++n)
    if (GetLanguageText("TypeSetsNames" + std::to_string(n), RecordTypeSets[n].name) == caption)
      set = n;
  if (set < 0) return;
  const TTypeList* kinds = services_.MainKinds ? services_.MainKinds() : nullptr;
  if (!kinds) kinds = GlobalTypesList ? &*GlobalTypesList : nullptr;
  const std::vector<bool> ticks = kinds ? TypeSetTicks(*kinds, set) : std::vector<bool>{};
  for (std::size_t i = 0; i < TypeCheckBoxes.size(); ++i)
    TypeCheckBoxes[i]->setChecked(i < ticks.size() ? ticks[i] : set == 9);
}

void TFormViborGlobal::BuildGlobalColumnMenu() {
  NView->clear();
  if (!Fields) return;
  for (std::size_t i = 0; i < Fields->size(); ++i) {
    const TBaseFieldData& field = (*Fields)[i];
    if (field.Visible == 0) continue;
    QAction* action = NView->addAction(Q(field.Title));
    action->setObjectName(QString("Item%1").arg(i));
    action->setCheckable(true);
    action->setChecked(field.Checked != 0);
    connect(action, &QAction::triggered, this,
            [this, action] { gui::Guarded([&] { GlobalColumnMenuItemClick(action); }); });
  }
}

void TFormViborGlobal::GlobalColumnMenuItemClick(QAction* item) {
  // The item's check mark has flipped with the click.
  if (!Fields) return;
  // The menu lists the visible fields only.
  const int index = FindOfferedField(*Fields, S(item->text()), false, false);
  if (index < 0) return;
  TBaseFieldData& field = (*Fields)[std::size_t(index)];
  field.Checked = item->isChecked() ? 1 : 0;
  DBGrid_ViborGlobal->SetFieldColumnVisible(Q(field.FieldName), item->isChecked());
}

void TFormViborGlobal::ToolButtonVGSortClick() {
  UpdateIfNeeded();
  if (!services_.ShowSettingsPage || !settings_) return;
  if (!services_.ShowSettingsPage(settings_->TabSheetSortir)) return;
  if (!Fields) Fields.emplace();
  if (!GlobalSortList) GlobalSortList.emplace();
  LoadSortOrder(GlobalConfig.FileName(), 0, *GlobalSortList, *Fields, true);
  RequeryGlobalTable();
}

void TFormViborGlobal::NViborClick() {
  UpdateIfNeeded();
  TBaseFieldData* kindField = FindGlobalField(records::kRecordType);
  if (!kindField || !services_.ShowSettingsPage || !settings_) return;
  // The selection page leaves the kind column out.
  kindField->Checked = 0;
  const bool ok = services_.ShowSettingsPage(settings_->TabSheetVibor);
  if (TBaseFieldData* field = FindGlobalField(records::kRecordType)) field->Checked = 1;
  if (ok) RequeryGlobalTable();
}

void TFormViborGlobal::ToolButtonVGSearchClick() {
  UpdateIfNeeded();
  if (!services_.ShowSettingsPage || !settings_) return;
  if (services_.ShowSettingsPage(settings_->TabSheetSearch)) RequeryGlobalTable();
}

void TFormViborGlobal::DBGrid_ViborGlobalTitleClick(int column) {
  if (!Fields || !GlobalSortList) return;
  const QString name = DBGrid_ViborGlobal->Model()->FieldNameOf(column).toUpper();
  int p = -1;
  for (std::size_t i = 0; i < Fields->size(); ++i)
    if (Q((*Fields)[i].FieldName).toUpper() == name) {
      p = static_cast<int>(i);
      break;
    }
  if (p < 0) return;
  const TSortList shown = *GlobalSortList;
  if (GlobalSortList->size() == 1 && GlobalSortList->front().FieldIndex == p) {
    GlobalSortList->front().Ascending = !GlobalSortList->front().Ascending;
  } else {
    TSortir entry;
    entry.FieldName = (*Fields)[std::size_t(p)].FieldName;
    entry.Title = (*Fields)[std::size_t(p)].Title;
    entry.FieldIndex = p;
    entry.Ascending = true;
    GlobalSortList = TSortList{entry};
  }
  // A sort the database refused, or one the window could not ask for, leaves the rows in the
  // order they are shown in, and its titles as they are (the header shows no arrow of its own).
  try {
    if (!RequeryGlobalTable()) GlobalSortList = shown;
  } catch (...) {
    GlobalSortList = shown;
    throw;
  }
}

void TFormViborGlobal::NPrintClick() {
  if (!print_) return;
  gui::TranslateForm(print_);
  gui::TranslateMenu(print_->MainMenu);
  PrintGridThroughWindow(*print_, DBGrid_ViborGlobal, false, QString::fromUtf8("Сводная таблица"));
}

void TFormViborGlobal::NCloseClick() { close(); }

void TFormViborGlobal::DBGrid_ViborGlobalDblClick() {
  RecordModel* model = DBGrid_ViborGlobal->Model();
  if (model->rowCount() == 0) return;
  const int t = CurrentRowTypeIndex();
  if (t < 0) {
    // The row's kind title is none of the kinds now (renamed by a language switch).
    RefillNeeded = true;
    ToolButtonVGUpdate->setEnabled(true);
    Fail(GetLanguageText("TextVGUnknownKind",
                         "Вид записи строки не найден: обновите таблицу"));
    return;
  }
  const std::string table = (*GlobalTypesList)[std::size_t(t)].TableName;
  const qint64 number = model->NumberAt(DBGrid_ViborGlobal->CurrentRow());
  // A connection lost or opened anew since the fill: the table is read again first, so that
  // the grid does not go on over a table its connection no longer holds.
  {
    records::DatabaseConnection& db = database_->Connection();
    if (db.Opens() != opened_ || db.ConnectionLost()) ReadTableAgain();
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  QSqlRecord row;
  try {
    QSqlQuery query(database_->Connection().Db());
    query.setForwardOnly(true);
    if (!query.prepare(Q(StoredRowStatement(database_->Catalog(), table))))
      throw std::runtime_error(ErrorOf(query));
    query.addBindValue(number);
    if (!query.exec()) throw std::runtime_error(ErrorOf(query));
    if (query.next()) row = query.record();
  } catch (const std::exception& error) {
    Fail(GetLanguageText("TextVGReadError", "Запись не прочитана из базы") + " - " + table +
         " " + std::to_string(number) + ": " + error.what());
    return;
  }
  if (row.isEmpty()) {
    gui::CurrentPrompts().ShowBox(
        gui::BoxIcon::Warning, S(windowTitle()),
        GetLanguageText("MessagePleaseUpdateVGTable",
                        "Данная запись была удалена.\nОбновите таблицу, чтобы исключить "
                        "ссылки на удалённые записи"));
    RefillNeeded = true;
    return;
  }
  if (row.value("DATA").toByteArray().size() < kLeastDataSize) {
    const std::string text = GetLanguageText("TextVGShortData",
                                             "Запись повреждена: данных меньше 20 байт") +
                             " - " + table + " " + std::to_string(number);
    Log(text);
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, S(windowTitle()), text);
    return;
  }
  if (!services_.ViewRecord || !services_.ViewRecord(table, row))
    Fail(GetLanguageText("TextVGViewError", "Запись не передана для просмотра") + " - " + table +
         " " + std::to_string(number));
}

void TFormViborGlobal::UpdateGlobalOperNote(const std::string& table, int number,
                                            const std::string& note) {
  if (!GlobalTypesList || !database_->IsOpen()) return;
  const TTypeDataBase* kind = nullptr;
  for (const auto& k : *GlobalTypesList)
    if (k.TableName == table) {
      kind = &k;
      break;
    }
  if (!kind) return;
  const std::string failed =
      GetLanguageText("TextVGNoteError", "Примечание не перенесено в общую таблицу");
  try {
    TableCatalog& catalog = database_->Catalog();
    const auto global = records::FindCatalogName(catalog.ListUserTables(), records::kGlobalTable);
    if (!global) throw std::runtime_error("no table GLOBAL_TABLE");
    const std::vector<std::string> columns = catalog.ListTableColumns(*global);
    const auto noteColumn = records::FindCatalogName(columns, "OPERNOTE");
    const auto numberColumn = records::FindCatalogName(columns, "NUMBER");
    const auto typeColumn = records::FindCatalogName(columns, records::kRecordType);
    if (!noteColumn || !numberColumn || !typeColumn)
      throw std::runtime_error("GLOBAL_TABLE lacks OPERNOTE, NUMBER or RECORD_TYPE");
    const std::string noteMarker = records::TextMarker(note);
    const std::string titleMarker = records::TextMarker(kind->TableTitle);
    if (noteMarker.empty() || titleMarker.empty()) throw std::runtime_error("text too long");
    QSqlQuery query(database_->Connection().Db());
    const std::string text = "UPDATE " + records::QuoteIdentifier(*global) + " SET " +
                             records::QuoteIdentifier(*noteColumn) + " = " + noteMarker +
                             " WHERE " + records::QuoteIdentifier(*numberColumn) + " = ? AND " +
                             records::QuoteIdentifier(*typeColumn) + " = " + titleMarker;
    if (!query.prepare(Q(text))) throw std::runtime_error(ErrorOf(query));
    query.addBindValue(Q(note));
    query.addBindValue(number);
    query.addBindValue(Q(kind->TableTitle));
    if (!query.exec()) throw std::runtime_error(ErrorOf(query));
    database_->CommitRetaining();
  } catch (const std::exception& error) {
    // The grid shows what it showed, read again where it can be; a server that is away
    // gives the reason (the grid then asks for its rows again as it next reads them).
    std::string why = error.what();
    try {
      RequeryGlobalTable();
    } catch (const std::exception& again) {
      why = again.what();
    }
    Fail(failed + " - " + table + " " + std::to_string(number) + ": " + why);
    return;
  }
  RequeryGlobalTable();
}

}  // namespace forms
