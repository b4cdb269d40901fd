#pragma once
// The controls of a record view that Qt has no exact counterpart for: a picture that shows
// its image stretched, a one-line edit field with its caption label on the left, a
// multi-line field with a length limit that reads back with CR LF, and a string grid whose
// row 0 and column 0 are drawn as fixed cells.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

namespace viewer {

// Sizes a label to its text in its own font (an empty text gives width 0).
void size_to_text(QLabel* label);

// The size of a font in whole points; a size given in pixels counts at the 96 dpi the
// view is laid out at (15 px is 11 pt).
int font_points(const QFont& font);

class PictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  // The image, stretched to the control.
  void set_image(const QImage& image);
  // A canvas of that size, white, with the picture stretched into the target rectangle;
  // the canvas is stretched to the control. The picture is kept as it is given, without a
  // copy: an image over bytes it does not own needs them while the control shows it.
  void set_picture(const QImage& picture, QSize canvas, QRect target);
  // What the control shows, unstretched: the image, or the canvas with its picture.
  QImage image() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void draw_canvas(QPainter& painter) const;

  QImage image_;
  QSize canvas_;  // empty: image_ is the whole canvas
  QRect target_;
};

// The edit field; its caption label is a sibling in the same parent, kept on its left.
class LabeledEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int kLabelSpacing = 3;
  explicit LabeledEdit(QWidget* parent);
  ~LabeledEdit() override;
  QLabel* editLabel() const { return label_; }
  void set_caption(const QString& caption);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place_label();
  QPointer<QLabel> label_;
};

class MemoField : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit MemoField(QWidget* parent = nullptr);
  // Characters the operator may enter, a line break counting as CR LF (0: no limit). Text
  // set by the program is not cut.
  void set_max_length(int characters) { maxLength_ = characters; }
  int max_length() const { return maxLength_; }
  // Any line break (CR LF, CR, LF) starts a new line.
  void set_text(const QString& text);
  // The text with every line break written as CR LF.
  QString text() const;
  // The lines as the field shows them, each paragraph wrapped at the field's width.
  QStringList shown_lines() const;

 private:
  void enforce_limit();
  int maxLength_ = 0;
  int lastLength_ = 0;
  bool cutting_ = false;
};

class StringGrid : public QTableWidget {
  Q_OBJECT
 public:
  static constexpr int kDefaultColumnWidth = 64;
  static constexpr int kDefaultRowHeight = 24;
  static constexpr int kDefaultCount = 5;
  explicit StringGrid(QWidget* parent = nullptr);
  // Cells by column, then row; outside the grid a cell reads empty and is not written.
  QString cell(int column, int row) const;
  void set_cell(int column, int row, const QString& text);
};

}  // namespace viewer
