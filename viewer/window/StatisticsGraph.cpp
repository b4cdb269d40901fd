/*
 * Draws the thickness column of a report table as a line graph in the view's picture control.
 * draw_statistics_graph reads the column with grid_column_values and turns each cell into a number
 * with graph_number. It then picks the limits from the record's parameters (the interval pair if
 * pIntervalMax is set, else the limit pair) and builds a GraphPlot through create_graph_plot. The
 * GraphPlot constructor turns its copy of the points into screen coordinates once and works out
 * the value grid. draw_grid and then draw_curve paint onto one canvas, so the curve and the limit
 * lines lie over the grid and its labels.
 */
#include "viewer/window/StatisticsGraph.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "viewer/forms/ViewWidgets.h"

namespace viewer {
namespace {

// A label is drawn a text height above its line (h - textHeight + ascent), so a line this close to
// the top would push its label off the picture.
constexpr int kLabelTop = 30;  // grid lines this close to the top get no label

double Power(int n) { return std::pow(10.0, n); }
double Trunc(double x) { return std::trunc(x); }

}  // namespace

// Examples: order(523.7) is 2, since trunc(5.237) is 5; order(12345) is also 2; order(3.2) is 0,
// since 3.2/100 and 3.2/10 truncate to 0; order(0.4) is -2, since trunc(0.4) is 0; order(-50) is
// 1.
int order(double x) {
  if (Trunc(x) == 0) return -2;
  for (int n : {2, 1, 0, -1})
    if (Trunc(x / Power(n)) != 0) return n;
  return -2;
}

// Example: "    5,30" is trimmed to "5,30" and read as "5.30", which gives 5.3. "+7" gives 7,
// because the '+' is skipped and std::from_chars does not accept it. "5,3 mm" gives nothing,
// because the parse stops before the text ends. "inf" and "nan" parse but are turned away by the
// finiteness test.
std::optional<double> graph_number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string number(text);
  std::replace(number.begin(), number.end(), ',', '.');
  double value = 0;
  const char* first = number.data() + (number[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The points must not be empty (front() is read); create_graph_plot checks this.
GraphPlot::GraphPlot(int width, int height, const std::vector<plot_point_t_>& points,
                     int limitFlags, double upperLimit, double lowerLimit)
    : width_(width), height_(height), points_(points), limitFlags_(limitFlags),
      upperLimit_(upperLimit), lowerLimit_(lowerLimit) {
  xMax_ = xMin_ = points_.front().x;
  yMax_ = yMin_ = points_.front().y;
  for (const plot_point_t_& p : points_) {
    xMax_ = std::max(xMax_, p.x), xMin_ = std::min(xMin_, p.x);
    yMax_ = std::max(yMax_, p.y), yMin_ = std::min(yMin_, p.y);
  }
  // A limit outside the data widens the range, so its line lands inside the picture.
  if ((limitFlags_ & kLowerLimit) && yMin_ > lowerLimit_) yMin_ = lowerLimit_;
  if ((limitFlags_ & kUpperLimit) && yMax_ < upperLimit_) yMax_ = upperLimit_;
  // Equal values and no limit to widen them: a range of 2 around them.
  if (yMax_ == yMin_) yMax_ += 1, yMin_ -= 1;
  // The picture spans 1.5 times the value range, and the values fill its middle two thirds.
  // Example: y from 4 to 6 and height 300 give range 3, yScale 100 and yOffset 500 - 150 = 350. So
  // Y(v) = 650 - 100v, which puts 6 at 50 and 4 at 250.
  range_ = (yMax_ - yMin_) * 1.5;
  yScale_ = height_ / range_;
  yOffset_ = (yMax_ + yMin_) * yScale_ * 0.5 - range_ * yScale_ * 0.5;
  // An x span of at least 1 keeps a single point from dividing by zero.
  const int xSpan = std::max(xMax_ - xMin_, 1);
  // Example: width 600 and indices 0..4 give xScale 125 and xOffset 30, so X(0) = 30 and X(4) =
  // 530. That leaves the right edge free for the labels drawn at lastX + 5.
  xScale_ = width_ / (xSpan * 1.2);
  xOffset_ = width_ * 0.09999999999999998 - 30;
  // The points are converted in place. From here on points_ holds screen positions: x is a whole
  // column, and y stays a double until it is drawn.
  for (plot_point_t_& p : points_) {
    const double value = p.y;
    p.x = X(p.x);
    p.y = Y(value);
  }
  // Example: y from 4 to 6 gives basis 0.4 and order(4) = 0, so the grid starts at 4. order(0.4) =
  // -2 gives k = 40 and a step of 0.4. If basis is under 0.01, k is 0 and the step is 0.01.
  const double basis = (yMax_ - yMin_) * 0.2;
  const int oMin = order(yMin_), oStep = order(basis);
  gridStart_ = Power(oMin) * Trunc(yMin_ / Power(oMin));
  const double k = Trunc(basis / Power(oStep));
  gridStep_ = k == 0 ? 0.01 : Power(oStep) * k;
}

void GraphPlot::draw_grid(QPainter& painter) {
  // The largest value whose grid line is tried. With 4..6 this is 3 + 5 = 8, whose line lies above
  // the picture and is skipped like any other line outside 0 < h < height.
  const double end = (yMax_ - yMin_) * 1.5 + (yMax_ + yMin_) * 0.5;
  painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::DotLine));
  QFont font = painter.font();
  font.setPointSize(11);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int textHeight = metrics.boundingRect("s").height();
  const int firstX = points_.front().x, lastX = points_.back().x;
  int top = -1, bottom = -1;
  // Cleared on each call, so labels() lists only the latest drawing.
  labels_.clear();
  for (long step = 0;; ++step) {
    const double v = gridStart_ + gridStep_ * static_cast<double>(step);
    // The step cap bounds the loop to 10001 candidate lines.
    if (!(v < end) || step > 10000) break;
    const int h = static_cast<int>(Trunc(Y(v)));
    if (h <= 0 || h >= height_) continue;
    if (top < 0) top = h;
    painter.drawLine(firstX, h, lastX, h);
    if (h > kLabelTop) {
      const QString text = QString::asprintf("%5.2f", v);
      painter.drawText(QPoint(lastX + 5, h - textHeight + metrics.ascent()), text);
      labels_.push_back({h, text.toStdString()});
    }
    bottom = h;
  }
  // No grid line fell inside the picture, so there is no span for the point lines either.
  if (top < 0) return;
  // Each point gets a vertical line across the drawn grid and its 1-based number at the first grid
  // line.
  for (std::size_t i = 0; i < points_.size(); ++i) {
    painter.drawLine(points_[i].x, top, points_[i].x, bottom);
    painter.drawText(QPoint(points_[i].x, top + metrics.ascent()), QString::number(i + 1));
  }
}

void GraphPlot::draw_curve(QPainter& painter) {
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine));
  for (std::size_t i = 1; i < points_.size(); ++i)
    painter.drawLine(points_[i - 1].x, static_cast<int>(Trunc(points_[i - 1].y)), points_[i].x,
                     static_cast<int>(Trunc(points_[i].y)));
  painter.setPen(QPen(QColor(255, 0, 0), 1, Qt::DashDotLine));
  const int firstX = points_.front().x, lastX = points_.back().x;
  // The two flags have disjoint bits, so each limit line is drawn only when its own flag is set.
  for (const auto& [flag, limit] : {std::pair{kUpperLimit, upperLimit_}, {kLowerLimit, lowerLimit_}}) {
    if (!(limitFlags_ & flag)) continue;
    const int h = static_cast<int>(Trunc(Y(limit)));
    painter.drawLine(firstX, h, lastX, h);
  }
}

// Only the first column with the caption is read. When none matches, texts is left as it was.
int grid_column_values(const StringGrid& grid, const QString& caption,
                       std::vector<std::string>& texts) {
  for (int c = 0; c < grid.columnCount(); ++c) {
    if (grid.cell(c, 0) != caption) continue;
    texts.clear();
    for (int r = 1; r < grid.rowCount(); ++r) texts.push_back(grid.cell(c, r).toStdString());
    return 0;
  }
  return 1;
}

std::string record_parameter_value(const ParameterQueue& parameters, std::string_view key) {
  for (const CParameter& p : parameters)
    if (p.Name() == key) return p.Value();
  return {};
}

std::unique_ptr<GraphPlot> create_graph_plot(const QSize& size,
                                             const std::vector<plot_point_t_>& points,
                                             int limitFlags, double upperLimit,
                                             double lowerLimit) {
  // A null plot here is what keeps the GraphPlot constructor from reading front() of an empty
  // vector.
  if (points.empty() || size.isEmpty()) return nullptr;
  return std::make_unique<GraphPlot>(size.width(), size.height(), points, limitFlags,
                                     upperLimit, lowerLimit);
}

bool draw_statistics_graph(const StringGrid* table, PictureBox* picture,
                           const ParameterQueue& parameters) {
  std::vector<std::string> texts;
  // At least two values under the header row are needed; a single point gives no line.
  if (!table || grid_column_values(*table, kThicknessCaption, texts) != 0 || texts.size() < 2)
    return false;
  std::vector<plot_point_t_> points;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::optional<double> value = graph_number(texts[i]);
    // Any cell that is not a number, including an empty one, stops the whole graph.
    if (!value) return false;
    points.push_back({static_cast<std::int32_t>(i), *value});
  }
  if (!picture) return false;
  std::string upper = record_parameter_value(parameters, "pIntervalMax"), lower;
  // If pIntervalMax is set, the interval pair is used even when pIntervalMin is empty, in which
  // case there is only an upper limit.
  if (!upper.empty()) {
    lower = record_parameter_value(parameters, "pIntervalMin");
  } else {
    upper = record_parameter_value(parameters, "pLimitMax");
    lower = record_parameter_value(parameters, "pLimitMin");
  }
  int flags = 0;
  double upperLimit = 0, lowerLimit = 0;
  bool numbers = true;
  if (!upper.empty()) {
    const auto v = graph_number(upper);
    numbers = numbers && v;
    upperLimit = v.value_or(0), flags += kUpperLimit;
  }
  if (!lower.empty()) {
    const auto v = graph_number(lower);
    numbers = numbers && v;
    lowerLimit = v.value_or(0), flags += kLowerLimit;
  }
  // If either limit text is not a number, both limit lines are dropped.
  if (!numbers) flags = 0;
  // An empty picture control still gets a 1 x 1 canvas, so create_graph_plot gets a size it
  // accepts.
  QImage canvas(picture->size().isEmpty() ? QSize(1, 1) : picture->size(), QImage::Format_RGB32);
  canvas.fill(Qt::white);
  const std::unique_ptr<GraphPlot> plot =
      create_graph_plot(canvas.size(), points, flags, upperLimit, lowerLimit);
  if (!plot) return false;
  {
    QPainter painter(&canvas);
    plot->draw_grid(painter);
    plot->draw_curve(painter);
  }
  picture->set_image(canvas);
  return true;
}

}  // namespace viewer
