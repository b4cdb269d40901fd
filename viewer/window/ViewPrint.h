#pragma once
// Printing of a record view: the controls of the view's root panel drawn on the pages of a
// printer at the scale that maps the view's width onto the page less a one-inch margin,
// with a footer " - n - title" on every page. Drawing goes through a canvas so that the
// page layout can be followed without a printer.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

class QPrinter;
class QScrollArea;

namespace viewer {

class PrintCanvas {
 public:
  virtual ~PrintCanvas() = default;
  virtual int page_width() const = 0;   // device pixels
  virtual int page_height() const = 0;
  virtual int dpi_x() const = 0;
  virtual bool landscape() const = 0;
  virtual void set_font(const QFont& family, double points) = 0;
  virtual int text_width(const QString& text) const = 0;   // in the font set last
  virtual int text_height(const QString& text) const = 0;
  virtual void draw_text(int x, int y, const QString& text) = 0;  // top-left at (x, y)
  virtual void draw_line(int x1, int y1, int x2, int y2) = 0;
  virtual void draw_rect(const QRect& rect) = 0;
  virtual void draw_image(const QRect& target, const QImage& image) = 0;
  virtual void new_page() = 0;
};

// The font scale of a panel: the smallest (or largest) ratio of an auto-sized label's
// screen width to its printed width; 0 when there is none.
double print_font_scale(PrintCanvas& canvas, QWidget* panel, bool smallest);

// Prints the whole view onto the canvas. A page ends above its footer; a section that does
// not fit goes to the next page, and one taller than a page (a long grid) is continued on
// the next page where the last one stopped, grid rows whole. Returns the pages printed.
int print_view(PrintCanvas& canvas, QWidget* root, const QString& title);

// Runs the print dialog of the prompts and prints the view on the chosen printer.
void print_view_controls(QWidget* root, const QString& title, QWidget* owner);

// The canvas of a printer (or of any paint device with a page layout).
class PrinterCanvas : public PrintCanvas {
 public:
  explicit PrinterCanvas(QPrinter& printer);
  ~PrinterCanvas() override;
  int page_width() const override;
  int page_height() const override;
  int dpi_x() const override;
  bool landscape() const override;
  void set_font(const QFont& family, double points) override;
  int text_width(const QString& text) const override;
  int text_height(const QString& text) const override;
  void draw_text(int x, int y, const QString& text) override;
  void draw_line(int x1, int y1, int x2, int y2) override;
  void draw_rect(const QRect& rect) override;
  void draw_image(const QRect& target, const QImage& image) override;
  void new_page() override;

 private:
  struct Impl;
  Impl* impl_;
};

// The print preview: the view's scroll box shown in a window of its own with the two
// menu commands "Закрыть" and "Печать".
class FormPrintWindow : public QWidget {
  Q_OBJECT
 public:
  explicit FormPrintWindow(QWidget* owner);
  // Shows the scroll box in the window until it is closed (modal); the caller takes the
  // scroll box back afterwards.
  void show_view(QScrollArea* scrollBox);
  void NExitClick();
  void NPrintClick();

 private:
  QWidget* body_ = nullptr;
};

}  // namespace viewer
