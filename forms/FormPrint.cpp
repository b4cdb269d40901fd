/*
 * The print window: a white head line over a room that a table copy can fill. ShowTable builds a
 * second view over the table's own model and selection model, with its header state, row height
 * and first visible row, and ClearTable removes it again. Printing grabs the client area as a
 * picture and paints it, scaled by the resolution ratio, on one page. PrintGridThroughWindow gives
 * the order of steps: the print dialog, the copy, the head, the show, a round of events so the
 * window is laid out and painted, the print, the close and the clear.
 */
#include "forms/FormPrint.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/Application.h"
#include "gui/Prompts.h"
#include "gui/Widgets.h"

namespace forms {

TFormPrint::TFormPrint(QWidget* parent) : QDialog(parent) {
  setObjectName("FormPrint");
  resize(862, 586);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  NExit = MainMenu->addAction("Cerca");
  NExit->setObjectName("NExit");
  NPrint = MainMenu->addAction("Imprimir");
  NPrint->setObjectName("NPrint");
  layout->setMenuBar(MainMenu);

  client_ = new QWidget(this);
  client_->setObjectName("ClientArea");
  client_->setAutoFillBackground(true);
  clientLayout_ = new QVBoxLayout(client_);
  clientLayout_->setContentsMargins(0, 0, 0, 0);
  clientLayout_->setSpacing(0);
  layout->addWidget(client_, 1);

  PanelHead = new gui::Panel(client_);
  PanelHead->setObjectName("PanelHead");
  PanelHead->setFixedHeight(41);
  PanelHead->setAutoFillBackground(true);
  QPalette white = PanelHead->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  PanelHead->setPalette(white);
  QFont bold = PanelHead->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  PanelHead->setFont(bold);
  // The head's caption until SetHead replaces it.
  PanelHead->SetCaption("Ajuste de CU");
  clientLayout_->addWidget(PanelHead);
  // The stretch is layout item 1; ShowTable with fill takes it out and ClearTable puts one back,
  // so it is item 1 again for the next use.
  clientLayout_->addStretch(1);

  connect(NExit, &QAction::triggered, this, [this] { gui::Guarded([this] { NExitClick(); }); });
  connect(NPrint, &QAction::triggered, this, [this] { gui::Guarded([this] { NPrintClick(); }); });
}

void TFormPrint::ShowTable(QTableView* table, bool fill) {
  ClearTable();
  if (!table || !table->model()) return;
  table_ = new QTableView(client_);
  table_->setObjectName("TableCopy");
  table_->setFont(table->font());
  // The rows take the table's height before the model comes: the header then makes its
  // sections at that height, rather than at its own and each resized after, which lays
  // out every row of a long table one by one.
  QHeaderView* rows = table_->verticalHeader();
  rows->setDefaultSectionSize(table->verticalHeader()->defaultSectionSize());
  rows->setVisible(table->verticalHeader()->isVisible());
  // The row header gets the table's width, so the columns start where the table's do.
  rows->setFixedWidth(table->verticalHeader()->width());
  table_->setModel(table->model());
  // The marks of the table show in the copy; the copy changes none.
  table_->setSelectionModel(table->selectionModel());
  // Its titles show the marks as the table's do.
  table_->horizontalHeader()->setSelectionModel(table->horizontalHeader()->selectionModel());
  // Clicks in the copy cannot change the selection it shares with the table.
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setSelectionBehavior(table->selectionBehavior());
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(table->wordWrap());
  // saveState and restoreState carry the column order, widths and hidden columns over.
  table_->horizontalHeader()->restoreState(table->horizontalHeader()->saveState());
  table_->horizontalHeader()->setSortIndicatorShown(
      table->horizontalHeader()->isSortIndicatorShown());
  // The model index at the table's top left corner; persistent so it follows moved rows, and
  // invalid when the table shows no cell.
  topLeft_ = table->indexAt(QPoint(0, 0));
  if (fill) {
    // In place of the stretch below the head line.
    delete clientLayout_->takeAt(1);
    clientLayout_->addWidget(table_, 1);
  } else {
    // Without fill the copy sits outside the layout, below the head at the table's offset, and
    // keeps that size when the window is resized.
    table_->setGeometry(QRect(table->pos() + QPoint(0, PanelHead->height()), table->size()));
  }
  table_->show();
  ScrollLikeTheTable();
}

void TFormPrint::ClearTable() {
  if (!table_) return;
  // The copy is in the layout only when it was shown with fill.
  if (clientLayout_->indexOf(table_) >= 0) {
    clientLayout_->removeWidget(table_);
    clientLayout_->addStretch(1);
  }
  delete table_;
  table_ = nullptr;
  topLeft_ = QPersistentModelIndex();
}

// PositionAtTop puts the remembered row at the top; the remembered column is scrolled into view as
// well.
void TFormPrint::ScrollLikeTheTable() {
  if (table_ && topLeft_.isValid())
    table_->scrollTo(table_->model()->index(topLeft_.row(), topLeft_.column()),
                     QAbstractItemView::PositionAtTop);
}

void TFormPrint::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The copy's scroll range is known once the window is laid out.
  ScrollLikeTheTable();
  // The zero-delay repeat runs after the layout events still pending at show time.
  QTimer::singleShot(0, this, [this] { ScrollLikeTheTable(); });
}

void TFormPrint::SetHead(const QString& text) { PanelHead->SetCaption(text); }

void TFormPrint::NExitClick() { close(); }

void TFormPrint::NPrintClick() {
  // The printer takes the screen's resolution.
  QPrinter printer(QPrinter::ScreenResolution);
  if (!gui::CurrentPrompts().ConfirmPrint(printer, this)) return;
  PrintWindow(printer);
}

bool TFormPrint::PrintWindow(QPrinter& printer) { return PrintWidgetPicture(client_, printer); }

bool PrintWidgetPicture(QWidget* widget, QPrinter& printer) {
  // The picture is grabbed before the painter starts, so it is the window as laid out on the
  // screen.
  QPixmap picture = widget->grab();
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  double screenDpi = 96.0;
  if (QScreen* screen = QApplication::primaryScreen()) screenDpi = screen->logicalDotsPerInchX();
  // E.g. a 300 dpi printer over a 96 dpi screen gives 3.125, keeping the picture's physical size;
  // a zero screen resolution falls back to 1.
  double scale = screenDpi > 0 ? printer.logicalDpiX() / screenDpi : 1.0;
  painter.scale(scale, scale);
  // Drawn at the page origin with no paging: whatever exceeds the page is cut off.
  painter.drawPixmap(0, 0, picture);
  painter.end();
  return true;
}

bool PrintGridThroughWindow(TFormPrint& window, QTableView* table, bool fill,
                            const QString& head) {
  QPrinter printer(QPrinter::ScreenResolution);
  if (!gui::CurrentPrompts().ConfirmPrint(printer, &window)) return false;
  window.ShowTable(table, fill);
  window.SetHead(head);
  window.move(0, 0);
  window.show();
  // Lets the shown window lay out, scroll the copy and paint before it is grabbed.
  QApplication::processEvents();
  bool printed = window.PrintWindow(printer);
  window.close();
  window.ClearTable();
  return printed;
}

}  // namespace forms
