/*
 * Implements the view controls. The picture control draws its image stretched to itself, or a
 * white canvas scaled to itself with the picture in a target rectangle. The edit field re-places a
 * caption label, its sibling in the same parent, after every move and resize. The multi-line field
 * turns any line break into LF and counts each one as two characters. It trims text typed past its
 * limit in its own textChanged slot, where a flag keeps it from reacting to its own edits. The
 * grid hides both headers and paints row 0 and column 0 as fixed cells through its delegate.
 */
#include "viewer/forms/ViewWidgets.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace viewer {
namespace {

// Draws row 0 and column 0 in the colour of fixed cells.
class FixedCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The fill comes before the base paint so the cell's text and selection are drawn over the
    // button colour.
    if (index.row() == 0 || index.column() == 0)
      painter->fillRect(option.rect, option.palette.button());
    QStyledItemDelegate::paint(painter, option, index);
  }
};

// Each LF counts twice because text() reads it back as CR LF: "a\nb" gives 3 + 1 = 4.
int CrLfLength(const QString& text) { return static_cast<int>(text.size() + text.count('\n')); }

}  // namespace

void size_to_text(QLabel* label) {
  const QFontMetrics metrics(label->font());
  label->resize(metrics.horizontalAdvance(label->text()), metrics.height());
}

int font_points(const QFont& font) {
  if (font.pointSizeF() > 0) return static_cast<int>(std::lround(font.pointSizeF()));
  // A font set in pixels reports no point size; 15 px gives 15 * 72 / 96 = 11.25, rounded to 11.
  return static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::set_image(const QImage& image) {
  image_ = image;
  canvas_ = QSize();
  update();
}

void PictureBox::set_picture(const QImage& picture, QSize canvas, QRect target) {
  image_ = picture;
  canvas_ = canvas;
  target_ = target;
  update();
}

void PictureBox::draw_canvas(QPainter& painter) const {
  painter.fillRect(QRect(QPoint(0, 0), canvas_), Qt::white);
  painter.drawImage(target_, image_);
}

QImage PictureBox::image() const {
  // Without a canvas, or without an image, the stored image is returned unchanged.
  if (canvas_.isEmpty() || image_.isNull()) return image_;
  QImage canvas(canvas_, QImage::Format_RGB32);
  QPainter painter(&canvas);
  draw_canvas(painter);
  return canvas;
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  if (canvas_.isEmpty()) {
    painter.drawImage(rect(), image_);
    return;
  }
  // The scale maps canvas coordinates onto the control, so target_ stays in canvas pixels: a
  // 200x100 canvas in a 400x100 control doubles every x.
  painter.scale(static_cast<double>(width()) / canvas_.width(),
                static_cast<double>(height()) / canvas_.height());
  draw_canvas(painter);
}

// The label gets the same parent so that both sit in one coordinate system, which place_label
// relies on.
LabeledEdit::LabeledEdit(QWidget* parent) : QLineEdit(parent), label_(new QLabel(parent)) {
  label_->setMargin(0);
}

// The QPointer reads null once the label is gone, and deleting null does nothing.
LabeledEdit::~LabeledEdit() { delete label_.data(); }

void LabeledEdit::set_caption(const QString& caption) {
  label_->setText(caption);
  // The label takes the edit's font before it is sized, so its width matches the text as drawn.
  label_->setFont(font());
  size_to_text(label_);
  place_label();
}

void LabeledEdit::moveEvent(QMoveEvent* event) {
  QLineEdit::moveEvent(event);
  place_label();
}

void LabeledEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  place_label();
}

void LabeledEdit::place_label() {
  if (!label_) return;
  // The label's right edge stays kLabelSpacing pixels left of the field, centred vertically: a
  // field at x 100 and 21 high with a 40x15 label puts the label at x 57, y + 3.
  label_->move(x() - label_->width() - kLabelSpacing, y() + (height() - label_->height()) / 2);
}

MemoField::MemoField(QWidget* parent) : QPlainTextEdit(parent) {
  connect(this, &QPlainTextEdit::textChanged, this, &MemoField::enforce_limit);
}

void MemoField::set_text(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace('\r', '\n');
  // The flag keeps the textChanged raised by setPlainText from cutting program text.
  cutting_ = true;
  setPlainText(lines);
  cutting_ = false;
  lastLength_ = CrLfLength(lines);
}

QString MemoField::text() const {
  QString lines = toPlainText();
  lines.replace('\n', QStringLiteral("\r\n"));
  return lines;
}

QStringList MemoField::shown_lines() const {
  QStringList lines;
  auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    // Laying the block out first makes its wrapped lines available; a block with no line gives its
    // whole text.
    if (layout) layout->ensureBlockLayout(block);
    const QTextLayout* text = block.layout();
    if (!text || text->lineCount() == 0) {
      lines << block.text();
      continue;
    }
    for (int i = 0; i < text->lineCount(); ++i) {
      const QTextLine line = text->lineAt(i);
      lines << block.text().mid(line.textStart(), line.textLength());
    }
  }
  return lines;
}

void MemoField::enforce_limit() {
  if (cutting_) return;
  int length = CrLfLength(toPlainText());
  // Only growth is trimmed, so a longer text set by the program may still shrink freely.
  if (maxLength_ > 0 && length > maxLength_ && length > lastLength_) {
    // Take back what was just typed or pasted beyond the limit, before the cursor.
    cutting_ = true;
    QTextCursor cursor = textCursor();
    // With limit 10 and a program text of 12, typing up to 14 cuts back to 12, not 10.
    int allowed = std::max(maxLength_, lastLength_);
    while (length > allowed && cursor.position() > 0) {
      // Deleting before the cursor takes back the newest input; position 0 ends the loop even when
      // the text stays too long.
      cursor.deletePreviousChar();
      length = CrLfLength(toPlainText());
    }
    setTextCursor(cursor);
    cutting_ = false;
  }
  lastLength_ = length;
}

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
  verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
  setColumnCount(kDefaultCount);
  setRowCount(kDefaultCount);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  // The delegate's parent is the grid, so the grid owns it.
  setItemDelegate(new FixedCellDelegate(this));
}

QString StringGrid::cell(int column, int row) const {
  // QTableWidget takes the row first, the reverse of this method's order.
  const QTableWidgetItem* found = item(row, column);
  return found ? found->text() : QString();
}

void StringGrid::set_cell(int column, int row, const QString& text) {
  if (column < 0 || row < 0 || column >= columnCount() || row >= rowCount()) return;
  QTableWidgetItem* found = item(row, column);
  if (found)
    found->setText(text);
  else
    setItem(row, column, new QTableWidgetItem(text));
}

}  // namespace viewer
