/*
 * Shows a report on the selected records as one fixed-size page: a head with the report number,
 * date, operator and comment; a grid of records of one kind, read through the window's own
 * MainDatabase at the given location; and a conclusion with a signature line. The constructor
 * builds the controls and binds a GridModel to that database and the grid. LoadReportKind fills
 * the model's type and field lists. FormShow then picks the kind, builds the query and stamps the
 * date, and FormClose empties everything again. The Print menu item sends a picture of the page to
 * a printer the operator confirms.
 */
#include "forms/FormOtchet.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "config/Language.h"
#include "forms/FormPrint.h"
#include "forms/GridModel.h"
#include "forms/MainDatabase.h"
#include "forms/RecordGrid.h"
#include "gui/Application.h"
#include "gui/Prompts.h"
#include "gui/Widgets.h"

namespace forms {
namespace {

// Converts through QString::fromStdString, so the text is read as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

using gui::Named;

// The background is filled only when autoFillBackground is on, so both steps are needed for the
// palette's white Window colour to show.
gui::Panel* WhitePanel(QWidget* parent, const char* name) {
  auto* panel = Named(new gui::Panel(parent), name);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  panel->setPalette(palette);
  return panel;
}

}  // namespace

TFormOtchet::TFormOtchet(const std::string& location, QWidget* parent)
    : QDialog(parent), database_(std::make_unique<MainDatabase>(location)) {
  setObjectName("FormOtchet");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8("Отчет по выбранным записям"));
  QFont arial("Arial");
  arial.setPixelSize(13);
  setFont(arial);
  QFont bold = arial;
  bold.setBold(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  MainMenu = Named(new QMenuBar(this), "MainMenu");
  NExit = MainMenu->addAction(QString::fromUtf8("Закрыть"));
  NExit->setObjectName("NExit");
  NPrint = MainMenu->addAction(QString::fromUtf8("Печать"));
  NPrint->setObjectName("NPrint");
  outer->setMenuBar(MainMenu);
  // The report is a page of a fixed size; a screen lower or narrower than the page shows
  // it with scroll bars.
  auto* page = Named(new QScrollArea(this), "ScrollOtchet");
  page->setFrameShape(QFrame::NoFrame);
  client_ = new QWidget;
  client_->setObjectName("ClientOtchet");
  client_->setFixedSize(646, 583);
  page->setWidget(client_);
  outer->addWidget(page);
  // Sizing the window to the page plus the menu bar's height lets it open with no scroll bars
  // where the screen is large enough.
  resize(client_->width(), client_->height() + MainMenu->sizeHint().height());
  auto* layout = new QVBoxLayout(client_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PaneOtchetlHead = WhitePanel(client_, "PaneOtchetlHead");
  PaneOtchetlHead->setFixedHeight(125);
  PaneOtchetlHead->setFont(bold);
  LabelOtctet = Named(new QLabel(QString::fromUtf8("ОТЧЕТ О КОНТРОЛЕ №"), PaneOtchetlHead), "LabelOtctet");
  LabelOtctet->move(30, 3);
  EditOtctet = Named(new QLineEdit(PaneOtchetlHead), "EditOtctet");
  EditOtctet->setGeometry(190, 0, 47, 21);
  LabelDate = Named(new QLabel(QString::fromUtf8("от : 21.08.2018 12:45"), PaneOtchetlHead), "LabelDate");
  LabelDate->setGeometry(266, 3, 300, 16);
  LabelOper = Named(new QLabel(QString::fromUtf8("Составил оператор:"), PaneOtchetlHead), "LabelOper");
  LabelOper->move(30, 31);
  EditOper = Named(new QLineEdit(PaneOtchetlHead), "EditOper");
  EditOper->setGeometry(190, 28, 419, 21);
  LabelComment = Named(new QLabel(QString::fromUtf8("Комментарий:"), PaneOtchetlHead), "LabelComment");
  LabelComment->move(30, 60);
  MemoComment = Named(new QPlainTextEdit(PaneOtchetlHead), "MemoComment");
  // Puts the memo on the bottom 45 pixels of the 125-pixel head (y = 125 - 45 = 80), across the
  // page's full 646-pixel width.
  MemoComment->setGeometry(0, 125 - 45, 646, 45);
  layout->addWidget(PaneOtchetlHead);

  PanelOtchetTable = WhitePanel(client_, "PanelOtchetTable");
  auto* table = new QVBoxLayout(PanelOtchetTable);
  table->setContentsMargins(0, 0, 0, 0);
  table->setSpacing(0);
  PanelOtchetTableName = WhitePanel(PanelOtchetTable, "PanelOtchetTableName");
  PanelOtchetTableName->setFixedHeight(58);
  PanelOtchetTableName->setFont(bold);
  LabelTableName = Named(new QLabel(QString::fromUtf8("Вид протоколов"), PanelOtchetTableName),
                         "LabelTableName");
  LabelTableName->setGeometry(29, 8, 600, 16);
  LabelVibor = Named(new QLabel(QString::fromUtf8("Выборка: \"Все данные\""), PanelOtchetTableName),
                     "LabelVibor");
  LabelVibor->setGeometry(29, 34, 600, 16);
  table->addWidget(PanelOtchetTableName);
  DBGrid = Named(new RecordGridView(PanelOtchetTable), "DBGrid");
  DBGrid->setSelectionMode(QAbstractItemView::NoSelection);
  // The grid takes stretch 1, and so does its panel below, so it gets whatever height the fixed
  // parts leave: 583 - 125 - 129 = 329 for the table panel, less 58 for the name strip, gives 271.
  table->addWidget(DBGrid, 1);
  layout->addWidget(PanelOtchetTable, 1);

  PanelOtchetEnd = Named(new gui::Panel(client_), "PanelOtchetEnd");
  PanelOtchetEnd->setFixedHeight(129);
  auto* end = new QVBoxLayout(PanelOtchetEnd);
  end->setContentsMargins(0, 0, 0, 0);
  end->setSpacing(0);
  PanelOtchetItogHead = WhitePanel(PanelOtchetEnd, "PanelOtchetItogHead");
  PanelOtchetItogHead->setFixedHeight(30);
  LabelItogHead = Named(new QLabel(QString::fromUtf8("Заключение:"), PanelOtchetItogHead), "LabelItogHead");
  LabelItogHead->setFont(bold);
  LabelItogHead->move(30, 8);
  end->addWidget(PanelOtchetItogHead);
  MemoItog = Named(new QPlainTextEdit(PanelOtchetEnd), "MemoItog");
  end->addWidget(MemoItog, 1);
  PanelItogPodpis = WhitePanel(PanelOtchetEnd, "PanelItogPodpis");
  PanelItogPodpis->setFixedHeight(44);
  LabelItogPodpis = Named(new QLabel(QString::fromUtf8("Подпись:  __________________________________"),
                                     PanelItogPodpis),
                          "LabelItogPodpis");
  LabelItogPodpis->setFont(bold);
  LabelItogPodpis->move(30, 14);
  end->addWidget(PanelItogPodpis);
  layout->addWidget(PanelOtchetEnd);

  // This must come after DBGrid exists, because it takes the grid's model by reference.
  model_ = std::make_unique<GridModel>(*database_, *DBGrid->Model());
  connect(NExit, &QAction::triggered, this, [this] { gui::Guarded([this] { NExitClick(); }); });
  connect(NPrint, &QAction::triggered, this, [this] { gui::Guarded([this] { NPrintClick(); }); });
}

TFormOtchet::~TFormOtchet() = default;

// The report's lists live in the model's state; FormClose clears them.
TTypeList& TFormOtchet::ReportTypesList() { return model_->State.typesList; }
TFieldList& TFormOtchet::ReportFieldList() { return model_->State.FieldList; }

// Opens the database only if it is closed. The field list is cleared before LoadKind so fields of
// a kind loaded earlier do not stay. ListsLoaded is set here and reset by FormClose.
void TFormOtchet::LoadReportKind(const std::string& tablesFile, int position, bool developerMode) {
  if (!database_->IsOpen()) database_->Open();
  LoadTablesConfig(tablesFile, ReportTypesList(), database_->Catalog());
  model_->State.FieldList.clear();
  model_->LoadKind(position, tablesFile, developerMode);
  // The report has no order of its own: rows come as the table gives them.
  model_->State.SortList.clear();
  ListsLoaded = true;
}

void TFormOtchet::FormShow(const std::string& kindTitle, int kindPosition) {
  // CurrentType is set before BuildReportQuery, which reads it.
  model_->State.CurrentType = kindPosition;
  LabelTableName->setText(Q(kindTitle + ":"));
  if (!database_->IsOpen()) database_->Open();
  BuildReportQuery();
  // Replaces the label's design-time text with the current time, e.g. "от 05.03.2020  09:07" with
  // the default prefix.
  LabelDate->setText(Q(GetLanguageText("LabelDate_From", "от ")) +
                     QDateTime::currentDateTime().toString("dd.MM.yyyy  hh:mm"));
}

// With no types loaded, only the grid is emptied. LabelVibor keeps its earlier text, and so it
// does whenever Reload returns no description.
void TFormOtchet::BuildReportQuery() {
  if (ReportTypesList().empty()) {
    DBGrid->Model()->clear();
    return;
  }
  // A negative kind falls back to the first one, e.g. -1 becomes 0.
  if (model_->State.CurrentType < 0) model_->State.CurrentType = 0;
  model_->State.SortList.clear();
  const std::optional<std::string> description = model_->Reload();
  // Columns are laid out from the field list only after Reload has run.
  DBGrid->SetupGridColumns(ReportFieldList());
  if (description)
    LabelVibor->setText(Q(GetLanguageText("TextStatusBar1", "Выборка") + ": " + *description));
}

// Afterwards the type list is empty, so a later show clears the grid unless LoadReportKind runs
// again first.
void TFormOtchet::FormClose() {
  DBGrid->Model()->clear();
  database_->Close();
  ReportTypesList().clear();
  ReportFieldList().clear();
  model_->State.SortList.clear();
  ListsLoaded = false;
}

void TFormOtchet::NExitClick() { close(); }

void TFormOtchet::NPrintClick() {
  // A printer at screen resolution; if the operator declines the prompt, nothing is printed.
  QPrinter printer(QPrinter::ScreenResolution);
  if (!gui::CurrentPrompts().ConfirmPrint(printer, this)) return;
  PrintReport(printer);
}

// Prints the whole fixed page, client_, without the menu bar, and returns whatever
// PrintWidgetPicture reports.
bool TFormOtchet::PrintReport(QPrinter& printer) { return PrintWidgetPicture(client_, printer); }

}  // namespace forms
