// Draws the pictures of the main window's tool buttons into forms/icons/<set>/ as PNG
// files: "large" (classic, 48 px), "small" (classic with heavier lines, 24 px) and
// "modern" (white signs on coloured tiles, 48 px). Run by hand when a picture changes:
//   DrawIcons <forms/icons folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

struct Style {
  QColor fill, accent, line;
  double pen;
  bool modern;
};

using Draw = std::function<void(QPainter&, const Style&)>;

// Draws a sheet whose top-right corner is folded: the outline cuts 8 units off that corner
// diagonally, and two lines mark the fold. For QRectF(10, 4, 28, 40) the right edge is 38, so the
// cut runs from (30, 4) to (38, 12).
void Page(QPainter& p, const Style& s, QRectF r) {
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 8, r.top());
  path.lineTo(r.right(), r.top() + 8);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setBrush(s.fill);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - 8, r.top()), QPointF(r.right() - 8, r.top() + 8));
  p.drawLine(QPointF(r.right() - 8, r.top() + 8), QPointF(r.right(), r.top() + 8));
}

// Draws count horizontal lines from x0 to x1, step apart, starting at y0. With a count of 1 the
// step is never used, which is how "sort" draws single lines with a step of 0.
void Lines(QPainter& p, double x0, double x1, double y0, int count, double step) {
  for (int i = 0; i < count; ++i) p.drawLine(QPointF(x0, y0 + i * step), QPointF(x1, y0 + i * step));
}

// A heavier round-capped pen for strokes that carry the sign (a cross, a handle).
void HeavyPen(QPainter& p, double width, const QColor& color) {
  // Starting from the current pen keeps its round join. The painter state is not saved or
  // restored, so every stroke drawn after this in the same picture uses the heavier pen.
  QPen pen = p.pen();
  pen.setWidthF(width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setColor(color);
  p.setPen(pen);
}

// The folder has fixed coordinates, with its tab at the top left, and is filled with accent.
// Shapes drawn later cover earlier ones, so "open" draws its page first and the folder then hides
// the page's lower part.
void Folder(QPainter& p, const Style& s) {
  QPainterPath path;
  path.moveTo(6, 14);
  path.lineTo(18, 14);
  path.lineTo(22, 18);
  path.lineTo(42, 18);
  path.lineTo(42, 38);
  path.lineTo(6, 38);
  path.closeSubpath();
  p.setBrush(s.accent);
  p.drawPath(path);
}

// Later shapes cover earlier ones: the body covers the bottom of the paper tray, and the output
// sheet covers the lower part of the body.
void Printer(QPainter& p, const Style& s) {
  p.setBrush(s.fill);
  p.drawRect(QRectF(14, 6, 20, 12));
  p.setBrush(s.accent);
  p.drawRoundedRect(QRectF(6, 18, 36, 16), 3, 3);
  p.setBrush(s.fill);
  p.drawRect(QRectF(14, 28, 20, 14));
}

// Each picture is drawn in 48 by 48 coordinates. The static map is built on the first call. The
// map is ordered by name, so DrawSet writes the files in alphabetical order.
const std::map<std::string, Draw>& Pictures() {
  static const std::map<std::string, Draw> pictures = {
      {"device",
       [](QPainter& p, const Style& s) {
         p.setBrush(s.accent);
         p.drawRoundedRect(QRectF(12, 4, 24, 36), 4, 4);
         p.setBrush(s.fill);
         p.drawRect(QRectF(16, 9, 16, 12));
         p.drawEllipse(QPointF(24, 30), 4, 4);
         p.drawLine(QPointF(24, 40), QPointF(24, 46));
       }},
      {"open",
       [](QPainter& p, const Style& s) {
         Page(p, s, QRectF(16, 4, 24, 30));
         Folder(p, s);
         p.drawLine(QPointF(24, 27), QPointF(24, 34));
       }},
      {"folder", [](QPainter& p, const Style& s) {
         Folder(p, s);
         p.setBrush(s.fill);
         p.drawRect(QRectF(12, 22, 24, 12));
       }},
      {"save",
       [](QPainter& p, const Style& s) {
         p.setBrush(s.accent);
         p.drawRoundedRect(QRectF(6, 6, 36, 36), 3, 3);
         p.setBrush(s.fill);
         p.drawRect(QRectF(13, 6, 22, 13));
         p.drawRect(QRectF(12, 26, 24, 16));
       }},
      {"document",
       [](QPainter& p, const Style& s) {
         Page(p, s, QRectF(10, 4, 28, 40));
         Lines(p, 15, 33, 18, 5, 5);
       }},
      {"delete",
       [](QPainter& p, const Style& s) {
         // The cross is red in the classic sets and white in the modern one.
         HeavyPen(p, s.pen * 2.5, s.modern ? s.line : QColor(200, 30, 30));
         p.drawLine(QPointF(12, 12), QPointF(36, 36));
         p.drawLine(QPointF(36, 12), QPointF(12, 36));
       }},
      {"preview",
       [](QPainter& p, const Style& s) {
         Page(p, s, QRectF(8, 4, 26, 36));
         p.setBrush(s.accent);
         p.drawEllipse(QPointF(28, 28), 8, 8);
         p.drawLine(QPointF(34, 34), QPointF(43, 43));
       }},
      {"print", [](QPainter& p, const Style& s) { Printer(p, s); }},
      {"printtable",
       [](QPainter& p, const Style& s) {
         Printer(p, s);
         p.drawLine(QPointF(24, 28), QPointF(24, 42));
         Lines(p, 14, 34, 33, 2, 5);
       }},
      {"sort",
       [](QPainter& p, const Style& s) {
         p.setBrush(s.accent);
         QPolygonF down;
         down << QPointF(8, 28) << QPointF(24, 28) << QPointF(16, 42);
         p.drawLine(QPointF(16, 6), QPointF(16, 28));
         p.drawPolygon(down);
         // A count of 1 gives one line per call: three lines of falling length to the right of the
         // arrow.
         Lines(p, 28, 42, 10, 1, 0);
         Lines(p, 28, 38, 20, 1, 0);
         Lines(p, 28, 34, 30, 1, 0);
       }},
      {"filter",
       [](QPainter& p, const Style& s) {
         QPolygonF funnel;
         funnel << QPointF(6, 8) << QPointF(42, 8) << QPointF(28, 24) << QPointF(28, 40)
                << QPointF(20, 36) << QPointF(20, 24);
         p.setBrush(s.accent);
         p.drawPolygon(funnel);
       }},
      {"search",
       [](QPainter& p, const Style& s) {
         p.setBrush(s.fill);
         p.drawEllipse(QPointF(20, 20), 12, 12);
         HeavyPen(p, s.pen * 2.5, s.line);
         p.drawLine(QPointF(29, 29), QPointF(42, 42));
       }},
      {"columns",
       [](QPainter& p, const Style& s) {
         p.setBrush(s.fill);
         p.drawRect(QRectF(6, 8, 36, 32));
         p.setBrush(s.accent);
         p.drawRect(QRectF(6, 8, 36, 8));
         p.drawLine(QPointF(18, 8), QPointF(18, 40));
         p.drawLine(QPointF(30, 8), QPointF(30, 40));
       }},
      {"types",
       [](QPainter& p, const Style& s) {
         // The sheets are drawn back to front, so the front sheet (i = 0, at 8, 14) covers the two
         // accent sheets behind it (the back one, i = 2, is at 18, 4).
         for (int i = 2; i >= 0; --i) {
           p.setBrush(i == 0 ? s.fill : s.accent);
           p.drawRect(QRectF(8 + i * 5, 14 - i * 5, 26, 28));
         }
         Lines(p, 12, 30, 22, 3, 6);
       }},
      {"help",
       [](QPainter& p, const Style& s) {
         p.setBrush(s.accent);
         p.drawEllipse(QPointF(24, 24), 19, 19);
         // The question mark is white on the accent circle in the classic sets.
         HeavyPen(p, s.pen * 2, s.modern ? s.line : QColor(255, 255, 255));
         QPainterPath hook;
         hook.moveTo(18, 18);
         hook.cubicTo(18, 10, 31, 10, 31, 18);
         hook.cubicTo(31, 23, 24, 23, 24, 29);
         // No brush, so the open curve of the hook is stroked but not filled.
         p.setBrush(Qt::NoBrush);
         p.drawPath(hook);
         p.drawPoint(QPointF(24, 35));
       }},
  };
  return pictures;
}

// DrawSet looks up each picture name here with at(), which throws for a name not listed, so every
// key of Pictures needs a colour.
const std::map<std::string, QColor>& Tiles() {
  static const std::map<std::string, QColor> tiles = {
      {"device", QColor(0x2e, 0x7d, 0x32)},  {"open", QColor(0x15, 0x65, 0xc0)},
      {"folder", QColor(0x15, 0x65, 0xc0)},  {"save", QColor(0x37, 0x47, 0x4f)},
      {"document", QColor(0x00, 0x83, 0x8f)}, {"delete", QColor(0xc6, 0x28, 0x28)},
      {"preview", QColor(0x00, 0x83, 0x8f)}, {"print", QColor(0x45, 0x5a, 0x64)},
      {"printtable", QColor(0x45, 0x5a, 0x64)}, {"sort", QColor(0x6a, 0x1b, 0x9a)},
      {"filter", QColor(0x6a, 0x1b, 0x9a)},  {"search", QColor(0x6a, 0x1b, 0x9a)},
      {"columns", QColor(0xef, 0x6c, 0x00)}, {"types", QColor(0xef, 0x6c, 0x00)},
      {"help", QColor(0x15, 0x65, 0xc0)},
  };
  return tiles;
}

// Returns false at the first file that cannot be saved, leaving the remaining pictures of the set
// unwritten. The result of mkpath is not checked; a missing folder shows up as a save failure.
bool DrawSet(const QString& folder, const char* set, int size, const Style& base) {
  QDir().mkpath(folder + "/" + set);
  for (const auto& [name, draw] : Pictures()) {
    // A new transparent image is made for each picture, so nothing drawn carries over to the next
    // one.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 48-unit drawings onto the image size. For 24 px the factor is 0.5, so the
    // small set's pen of 3.0 strokes 1.5 px wide.
    p.scale(size / 48.0, size / 48.0);
    Style s = base;
    // In the modern set the tile is painted first, with no pen so it has no outline. The colours
    // are then swapped for translucent whites, so the fills let the tile colour show through.
    if (s.modern) {
      p.setPen(Qt::NoPen);
      p.setBrush(Tiles().at(name));
      p.drawRoundedRect(QRectF(1, 1, 46, 46), 10, 10);
      s.fill = QColor(255, 255, 255, 60);
      s.accent = QColor(255, 255, 255, 150);
      s.line = Qt::white;
    }
    // Every picture starts with the set's line colour and width and a round join.
    QPen pen(s.line, s.pen);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    draw(p, s);
    // The painter is ended before saving, so the image is complete when it is written.
    p.end();
    const QString file = folder + "/" + set + "/" + QString::fromStdString(name) + ".png";
    if (!image.save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: DrawIcons <icons folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QColor paper(250, 250, 245), blue(90, 150, 220), ink(40, 50, 70);
  // The && stops at the first set that fails to write, and the program exits with 1. A wrong
  // argument count exits with 2.
  bool ok = DrawSet(folder, "large", 48, {paper, blue, ink, 2.0, false}) &&
            DrawSet(folder, "small", 24, {paper, blue, ink, 3.0, false}) &&
            DrawSet(folder, "modern", 48, {paper, blue, ink, 2.5, true});
  return ok ? 0 : 1;
}
