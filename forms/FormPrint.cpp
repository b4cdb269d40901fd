#include "forms/FormPrint.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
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
  PanelHead->SetCaption("Ajuste de CU");
  clientLayout_->addWidget(PanelHead);
  clientLayout_->addStretch(1);

  connect(NExit, &QAction::triggered, this, [this] { gui::Guarded([this] { NExitClick(); }); });
  connect(NPrint, &QAction::triggered, this, [this] { gui::Guarded([this] { NPrintClick(); }); });
}

void TFormPrint::Borrow(QWidget* grid, bool fill) {
  if (!grid || borrowed_) return;
  borrowed_ = grid;
  filled_ = fill;
  if (fill) {
    // In place of the stretch below the head line.
    QLayoutItem* stretch = clientLayout_->takeAt(1);
    delete stretch;
    grid->setParent(client_);
    clientLayout_->addWidget(grid, 1);
  } else {
    QPoint pos = grid->pos();
    QSize size = grid->size();
    grid->setParent(client_);
    grid->setGeometry(QRect(pos + QPoint(0, PanelHead->height()), size));
  }
  grid->show();
}

QWidget* TFormPrint::GiveBack() {
  QWidget* grid = borrowed_;
  if (!grid) return nullptr;
  if (filled_) {
    clientLayout_->removeWidget(grid);
    clientLayout_->addStretch(1);
  }
  grid->setParent(nullptr);
  borrowed_ = nullptr;
  return grid;
}

void TFormPrint::SetHead(const QString& text) { PanelHead->SetCaption(text); }

void TFormPrint::NExitClick() { close(); }

void TFormPrint::NPrintClick() {
  QPrinter printer(QPrinter::ScreenResolution);
  if (!gui::CurrentPrompts().ConfirmPrint(printer, this)) return;
  PrintWindow(printer);
}

bool TFormPrint::PrintWindow(QPrinter& printer) {
  QPixmap picture = client_->grab();
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  double screenDpi = 96.0;
  if (QScreen* screen = QApplication::primaryScreen()) screenDpi = screen->logicalDotsPerInchX();
  double scale = screenDpi > 0 ? printer.logicalDpiX() / screenDpi : 1.0;
  painter.scale(scale, scale);
  painter.drawPixmap(0, 0, picture);
  painter.end();
  return true;
}

bool PrintGridThroughWindow(TFormPrint& window, QWidget* grid, bool fill, const QString& head,
                            const std::function<void(QWidget*)>& restore) {
  QPrinter printer(QPrinter::ScreenResolution);
  if (!gui::CurrentPrompts().ConfirmPrint(printer, &window)) return false;
  window.Borrow(grid, fill);
  window.SetHead(head);
  window.move(0, 0);
  window.show();
  QApplication::processEvents();
  bool printed = window.PrintWindow(printer);
  window.close();
  QWidget* back = window.GiveBack();
  if (restore) restore(back);
  return printed;
}

}  // namespace forms
