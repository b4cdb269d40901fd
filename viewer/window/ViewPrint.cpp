/*
 * Lays a record view's widgets out on printer pages and draws them through the PrintCanvas
 * interface, and provides a preview window that prints a rendered copy of itself. print_view
 * collects the drawable leaves of the root panel in child order. It derives horizontal and
 * vertical scales from the page size and a font scale from print_font_scale. It then walks down
 * the view page by page, placing each page's lower cut so that controls and grid rows are not
 * split where that can be avoided. Each page gets a footer, then the leaves whose tops lie on it,
 * drawn by DrawLeaf or row by row by DrawGrid; PrinterCanvas forwards every canvas call to a
 * QPainter opened on a QPrinter.
 */
#include "viewer/window/ViewPrint.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "gui/Prompts.h"
#include "runtime/KLResources.h"
#include "viewer/forms/ViewWidgets.h"

namespace viewer {
namespace {

// Rounds half up: 2.5 gives 3 and -2.5 gives -2; every font size handed to the canvas passes
// through here.
int Nearest(double v) { return static_cast<int>(std::floor(v + 0.5)); }

double Points(const QFont& font) {
  if (font.pointSizeF() > 0) return font.pointSizeF();
  // Example: a 16 px font counts as 12 pt.
  return font.pixelSize() * 72.0 / 96.0;  // the view is laid out at 96 dpi
}

// Labels and scroll areas also derive from QFrame, so they are excluded; Leaves and
// print_font_scale walk into what remains.
bool IsPanel(QWidget* w) {
  return qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w) &&
         !qobject_cast<QAbstractScrollArea*>(w);
}

// The top of a control in the root panel's coordinates.
int TopIn(QWidget* control, QWidget* root) { return control->mapTo(root, QPoint(0, 0)).y(); }
int LeftIn(QWidget* control, QWidget* root) { return control->mapTo(root, QPoint(0, 0)).x(); }

// State shared by one print_view call: sx and sy map view pixels to device pixels across and down,
// scale multiplies every font size, and dpiX is the left offset.
struct Layout {
  QWidget* root;
  double sx, sy, scale;
  int dpiX;
  std::set<QWidget*> editLabels;
};

// The leaves of the view in order: every drawn control below the root, panels walked into.
void Leaves(QWidget* panel, std::vector<QWidget*>& out) {
  // Depth-first in child order; both the page-break loop and the drawing loop of print_view use
  // this one list.
  for (QObject* object : panel->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // Controls hidden themselves, or under a hidden ancestor, are neither collected nor walked
    // into.
    if (!child || !child->isVisibleTo(panel->window()) || child->isHidden()) continue;
    if (qobject_cast<StringGrid*>(child) || qobject_cast<MemoField*>(child) ||
        qobject_cast<QLineEdit*>(child) || qobject_cast<QLabel*>(child) ||
        qobject_cast<PictureBox*>(child) || qobject_cast<QCheckBox*>(child))
      out.push_back(child);
    else if (IsPanel(child) || child->metaObject() == &QWidget::staticMetaObject)
      Leaves(child, out);
  }
}

// Row tops of a grid relative to the grid, with the bottom of the last row at the end.
std::vector<int> RowEdges(StringGrid* grid) {
  std::vector<int> edges;
  // Returns rowCount + 1 edges. With lines on, two 24-pixel rows give 0, 26, 51; with lines off
  // they give 0, 24, 48.
  const int line = grid->showGrid() ? 1 : 0;
  int y = line;
  edges.push_back(0);
  for (int r = 0; r < grid->rowCount(); ++r) {
    y += grid->rowHeight(r) + line;
    edges.push_back(y);
  }
  return edges;
}

// Adds dpiX device pixels, one inch at the canvas resolution, to every x: with sx 1.5 and 100 dpi,
// view x 10 lands at 115.
int ScaledX(const Layout& l, int viewX) { return static_cast<int>(l.sx * viewX + l.dpiX); }
// Page-relative: the view y minus the page's first view row, scaled and truncated.
int ScaledY(const Layout& l, int viewY, int start) {
  return static_cast<int>(l.sy * (viewY - start));
}

void DrawText(PrintCanvas& c, const QFont& font, double points, int x, int y, const QString& t) {
  c.set_font(font, points);
  c.draw_text(x, y, t);
}

// Draws the part of a grid whose rows lie in [start, stop).
void DrawGrid(PrintCanvas& c, const Layout& l, StringGrid* grid, int start, int stop) {
  // Only rows lying wholly in [start, stop) are drawn, so a row that a page cut falls short of is
  // drawn on the next page, which starts at this stop.
  const int top = TopIn(grid, l.root);
  const int x = ScaledX(l, LeftIn(grid, l.root));
  const int w = static_cast<int>(l.sx * grid->width());
  c.set_font(grid->font(), Nearest(Points(grid->font()) * l.sx * l.scale));
  // Half the width of an 'H' indents each cell's text from its column's left line.
  const int th = c.text_height("H"), tw = c.text_width("H");
  const std::vector<int> edges = RowEdges(grid);
  const int line = grid->showGrid() ? 1 : 0;
  for (int r = 0; r < grid->rowCount(); ++r) {
    const int rowTop = top + edges[static_cast<std::size_t>(r)];
    const int rowBottom = top + edges[static_cast<std::size_t>(r) + 1];
    if (rowTop < start || rowBottom > stop) continue;
    const int y0 = ScaledY(l, rowTop, start), y1 = ScaledY(l, rowBottom, start);
    c.draw_line(x, y0, x + w, y0);
    c.draw_line(x, y1, x + w, y1);
    c.draw_line(x, y0, x, y1);
    // Text is centred when the font is shorter than the scaled row; otherwise it starts one pixel
    // below the row's top line.
    const int textY = th < y1 - y0 ? y0 + (y1 - y0 - th) / 2 : y0 + 1;
    // right is the scaled x of the line after each column, accumulated and truncated step by step;
    // colLeft keeps the previous value as the cell's left edge.
    int right = static_cast<int>(l.sx * line);
    for (int col = 0; col < grid->columnCount(); ++col) {
      const int colLeft = right;
      right = static_cast<int>(l.sx * (grid->columnWidth(col) + line) + right);
      c.draw_line(x + right, y0, x + right, y1);
      QString text = grid->cell(col, r);
      const int cw = static_cast<int>(l.sx * grid->columnWidth(col));
      const int tw2 = c.text_width(text);
      // An overlong cell keeps one character fewer than its proportional share: 20 characters
      // printing 240 wide in a 60-wide column give n = 5 and keep 4.
      if (tw2 > cw && tw2 > 0) {
        const int n = static_cast<int>(static_cast<double>(text.size()) * cw / tw2);
        text = text.left(std::max(n - 1, 0));
      }
      c.draw_text(x + colLeft + tw / 2, textY, text);
    }
  }
}

void DrawLeaf(PrintCanvas& c, const Layout& l, QWidget* leaf, int start) {
  const int x = ScaledX(l, LeftIn(leaf, l.root));
  const int y = ScaledY(l, TopIn(leaf, l.root), start);
  const int w = static_cast<int>(l.sx * leaf->width());
  const int h = static_cast<int>(l.sy * leaf->height());
  if (auto* picture = qobject_cast<PictureBox*>(leaf)) {
    c.draw_image(QRect(x, y, w, h), picture->image());
  } else if (auto* label = qobject_cast<QLabel*>(leaf)) {
    DrawText(c, label->font(), Nearest(Points(label->font()) * l.sy * l.scale), x, y,
             label->text());
  } else if (auto* memo = qobject_cast<MemoField*>(leaf)) {
    c.set_font(memo->font(), Nearest(Points(memo->font()) * l.sx * l.scale));
    c.draw_rect(QRect(x, y, w, h));
    const int th = c.text_height("H"), tw = c.text_width("H");
    // The lines as the field wraps them on the screen, from a tenth of a line in.
    const QStringList lines = memo->shown_lines();
    // The inset is a tenth of an 'H' across and down.
    const int left = x + tw / 10, top = y + th / 10;
    for (int i = 0; i < lines.size(); ++i) {
      const int ly = top + i * th;
      // Lines whose bottom would reach the field's scaled bottom are dropped, not carried over to
      // the next page.
      if (ly + th < top + h) c.draw_text(left, ly, lines[i]);
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(leaf)) {
    c.set_font(edit->font(), Nearest(Points(edit->font()) * l.sx * l.scale));
    c.draw_rect(QRect(x, y, w, h));
    // PrinterCanvas returns the font's line height whatever the text, so "HHH" only serves to
    // centre one line.
    c.draw_text(x + c.text_width("H") / 10, y + (h - c.text_height("HHH")) / 2, edit->text());
    // A LabeledEdit's caption is skipped by print_view's loops and drawn here with its edit, at
    // the caption's own position.
    if (auto* labeled = qobject_cast<LabeledEdit*>(edit))
      if (QLabel* caption = labeled->editLabel())
        DrawText(c, caption->font(), Nearest(Points(caption->font()) * l.sy * l.scale),
                 ScaledX(l, LeftIn(caption, l.root)), ScaledY(l, TopIn(caption, l.root), start),
                 caption->text());
  }
}

}  // namespace

// A label's ratio is its screen width over its printed width at its font's point size: 90 on
// screen and 60 printed give 1.5. Nested panels contribute their own result.
double print_font_scale(PrintCanvas& canvas, QWidget* panel, bool smallest) {
  double best = 0;
  for (QObject* object : panel->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isHidden()) continue;
    double ratio = 0;
    if (IsPanel(child) && !qobject_cast<QLabel*>(child)) {
      ratio = print_font_scale(canvas, child, smallest);
    } else if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
      canvas.set_font(label->font(), Points(label->font()));
      const int printed = canvas.text_width(label->text());
      if (printed != 0) ratio = static_cast<double>(label->width()) / printed;
    }
    if (smallest) {
      // Zero ratios never replace a nonzero minimum, but while best is still 0 any ratio is taken.
      if ((ratio < best && ratio != 0) || best == 0) best = ratio;
    } else if (ratio > best) {
      best = ratio;
    }
  }
  return best;
}

int print_view(PrintCanvas& canvas, QWidget* root, const QString& title) {
  // A null root or one without width prints nothing and returns 0 pages; the width check also
  // keeps sx from dividing by zero.
  if (!root || root->width() <= 0) return 0;
  Layout l{root, 0, 0, 1, canvas.dpi_x(), {}};
  const double printable = canvas.page_width() - l.dpiX;
  // k stretches the vertical scale by the printable area's height-to-width ratio times a constant
  // chosen by orientation.
  const double k = canvas.page_height() / printable *
                   (canvas.landscape() ? 271.6 / 210 : 184.6 / 297);
  // With 1000 device pixels at 100 dpi and a 600-pixel view, printable is 900 and sx is 1.5.
  l.sx = printable / root->width();
  l.sy = l.sx * k;
  l.scale = print_font_scale(canvas, root, true);
  if (l.scale == 0) l.scale = 1;

  std::vector<QWidget*> leaves;
  Leaves(root, leaves);
  // Captions of labelled edits are drawn along with their edit, so both page loops skip them.
  std::set<QWidget*> captions;
  for (QWidget* leaf : leaves)
    if (auto* edit = qobject_cast<LabeledEdit*>(leaf))
      if (edit->editLabel()) captions.insert(edit->editLabel());

  int pos = 0, page = 1;
  const int viewHeight = root->height();
  while (pos < viewHeight) {
    if (page > 1) canvas.new_page();
    const QString footer = " - " + QString::number(page) + " - " + title;
    canvas.set_font(root->font(), Points(root->font()));
    const int th = canvas.text_height(footer);
    const int room = canvas.page_height() - 2 * th;
    const int start = pos;
    // At least one view row per page keeps the loop moving even when the room scales to less than
    // a view pixel.
    int stop = start + std::max(1, static_cast<int>(room / l.sy));
    // The page ends at the first control that would run past it; a grid ends at a row.
    for (QWidget* leaf : leaves) {
      if (captions.count(leaf)) continue;
      const int top = TopIn(leaf, root);
      const int bottom = top + leaf->height();
      if (bottom <= stop || top >= stop) continue;
      if (auto* grid = qobject_cast<StringGrid*>(leaf)) {
        int cut = top;
        for (int edge : RowEdges(grid))
          if (top + edge <= stop) cut = top + edge;
        // If no whole row fits after start, the page ends at the grid's top; a grid starting at
        // start with no row fitting keeps the tentative stop.
        if (cut > start) stop = std::min(stop, cut);
        else if (top > start) stop = std::min(stop, top);
      } else if (top > start) {
        // A control that crosses the cut goes to the next page, unless it already starts at this
        // page's top, in which case it is drawn here.
        stop = std::min(stop, top);
      }
    }
    canvas.set_font(root->font(), Points(root->font()));
    const int w = canvas.text_width(footer);
    if (w != 0) {
      QFontMetrics screen(root->font());
      // Sizes the footer so its printed width equals its screen width times sx: 10 pt printing 100
      // wide, 60 on screen and sx 1.5 give 9 pt.
      canvas.set_font(root->font(),
                      Nearest(Points(root->font()) * screen.horizontalAdvance(footer) * l.sx / w));
    }
    canvas.draw_text(static_cast<int>(l.sx * 10),
                     static_cast<int>(canvas.page_height() - th * 1.2), footer);
    for (QWidget* leaf : leaves) {
      if (captions.count(leaf)) continue;
      const int top = TopIn(leaf, root);
      if (auto* grid = qobject_cast<StringGrid*>(leaf)) {
        // A grid is offered to every page its range overlaps; DrawGrid keeps only the whole rows
        // of each page, so each row is printed once.
        if (top < stop && top + grid->height() > start) DrawGrid(canvas, l, grid, start, stop);
        continue;
      }
      if (top >= start && top < stop) DrawLeaf(canvas, l, leaf, start);
    }
    pos = stop;
    ++page;
  }
  // page was incremented after every page, so this is the number of pages printed.
  return page - 1;
}

struct PrinterCanvas::Impl {
  QPrinter& printer;
  QPainter painter;
  explicit Impl(QPrinter& p) : printer(p), painter(&p) {}
};

PrinterCanvas::PrinterCanvas(QPrinter& printer) : impl_(new Impl(printer)) {}
PrinterCanvas::~PrinterCanvas() {
  // Ending the painter finishes the printer's output before the Impl that holds it is deleted.
  impl_->painter.end();
  delete impl_;
}
int PrinterCanvas::page_width() const {
  return impl_->printer.pageLayout().paintRectPixels(impl_->printer.resolution()).width();
}
int PrinterCanvas::page_height() const {
  return impl_->printer.pageLayout().paintRectPixels(impl_->printer.resolution()).height();
}
int PrinterCanvas::dpi_x() const { return impl_->printer.resolution(); }
bool PrinterCanvas::landscape() const {
  return impl_->printer.pageLayout().orientation() == QPageLayout::Landscape;
}
void PrinterCanvas::set_font(const QFont& family, double points) {
  QFont font(family);
  // A point size must be positive, so sizes at or below zero print at 1 pt.
  font.setPointSizeF(points > 0 ? points : 1);
  impl_->painter.setFont(font);
}
int PrinterCanvas::text_width(const QString& text) const {
  return impl_->painter.fontMetrics().horizontalAdvance(text);
}
int PrinterCanvas::text_height(const QString&) const {
  return impl_->painter.fontMetrics().height();
}
void PrinterCanvas::draw_text(int x, int y, const QString& text) {
  // Callers pass the text's top-left corner; QPainter draws from the baseline, so the ascent is
  // added.
  impl_->painter.drawText(QPoint(x, y + impl_->painter.fontMetrics().ascent()), text);
}
void PrinterCanvas::draw_line(int x1, int y1, int x2, int y2) {
  impl_->painter.drawLine(x1, y1, x2, y2);
}
void PrinterCanvas::draw_rect(const QRect& rect) { impl_->painter.drawRect(rect); }
void PrinterCanvas::draw_image(const QRect& target, const QImage& image) {
  impl_->painter.drawImage(target, image);
}
void PrinterCanvas::new_page() { impl_->printer.newPage(); }

void print_view_controls(QWidget* root, const QString& title, QWidget* owner) {
  QPrinter printer(QPrinter::HighResolution);
  if (!gui::CurrentPrompts().ConfirmPrint(printer, owner)) return;
  // The canvas is destroyed at the end of this function, and that ends the print job.
  PrinterCanvas canvas(printer);
  print_view(canvas, root, title);
}

FormPrintWindow::FormPrintWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormPrint");
  KLResources& texts = KLResources::instance();
  const bool loaded = texts.resources_loaded();
  // Uses language text n when resources are loaded, else the built-in text.
  auto text = [&](int n, const char* builtIn) {
    return loaded ? QString::fromStdString(texts.language_text(n)) : QString(builtIn);
  };
  setWindowTitle(text(30, "Печать таблицы"));
  setGeometry(294, 235, 870, 631);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menu = new QMenuBar(this);
  menu->addAction(text(44, "Закрыть"), this, [this] { NExitClick(); })->setObjectName("NExit");
  menu->addAction(text(30, "Печать"), this, [this] { NPrintClick(); })->setObjectName("NPrint");
  layout->setMenuBar(menu);
  body_ = new QWidget(this);
  new QVBoxLayout(body_);
  body_->layout()->setContentsMargins(0, 0, 0, 0);
  // A stretch of 1 gives body_ all the space below the menu bar.
  layout->addWidget(body_, 1);
  setWindowModality(Qt::ApplicationModal);
}

void FormPrintWindow::show_view(QScrollArea* scrollBox) {
  // The scroll box fills the window below its menu, also when the window is resized.
  scrollBox->setParent(body_);
  body_->layout()->addWidget(scrollBox);
  scrollBox->show();
  move(0, 0);
  show();
  // Events are processed until the window is hidden, so this call blocks like a modal dialog.
  QEventLoop loop;
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void FormPrintWindow::NExitClick() { close(); }

void FormPrintWindow::NPrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  if (!gui::CurrentPrompts().ConfirmPrint(printer, this)) return;
  QPainter painter(&printer);
  // Maps the window's width onto the page's paintable width; max(1, …) avoids dividing by zero.
  const double scale = static_cast<double>(printer.pageLayout()
                                               .paintRectPixels(printer.resolution())
                                               .width()) /
                       std::max(1, width());
  painter.scale(scale, scale);
  render(&painter);
}

}  // namespace viewer
