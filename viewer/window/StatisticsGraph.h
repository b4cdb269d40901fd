#pragma once
// The statistics graph of a thickness report: the thickness column of the report's table
// drawn as a line over a value grid, with the point numbers and the report's limits as red
// dash-dot lines, into the view's picture control.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "decoders/common/ParameterStream.h"

class QPainter;

namespace viewer {

class StringGrid;
class PictureBox;

// The caption of the thickness column in the form descriptions of thickness reports.
inline constexpr char kThicknessCaption[] = "Толщина, мм";

struct plot_point_t_ {
  std::int32_t x = 0;
  double y = 0;
};

// Limit flags: an upper limit, a lower limit.
inline constexpr int kUpperLimit = 0xF0;
inline constexpr int kLowerLimit = 0x0F;

class GraphPlot {
 public:
  // Scales the points to a picture of width x height (see the fields).
  GraphPlot(int width, int height, const std::vector<plot_point_t_>& points, int limitFlags,
            double upperLimit, double lowerLimit);

  // The grid and its labels, then the curve and the limit lines.
  void draw_grid(QPainter& painter);
  void draw_curve(QPainter& painter);

  // Screen height of a value, screen column of an index.
  double Y(double value) const { return height_ - value * yScale_ + yOffset_; }
  std::int32_t X(double index) const {
    return static_cast<std::int32_t>(index * xScale_ + xOffset_);
  }

  // What the scaling found (read by the tests).
  double y_maximum() const { return yMax_; }
  double y_minimum() const { return yMin_; }
  double range() const { return range_; }
  double grid_start() const { return gridStart_; }
  double grid_step() const { return gridStep_; }
  const std::vector<plot_point_t_>& points() const { return points_; }
  // The grid labels drawn, with the grid line each stands at.
  struct Label {
    int line;
    std::string text;
  };
  const std::vector<Label>& labels() const { return labels_; }

 private:
  int width_, height_;
  std::vector<plot_point_t_> points_;
  int limitFlags_;
  double upperLimit_, lowerLimit_;
  std::int32_t xMax_ = 0, xMin_ = 0;
  double yMax_ = 0, yMin_ = 0;
  double xScale_ = 0, yScale_ = 0, yOffset_ = 0, xOffset_ = 0;
  double range_ = 0;
  double gridStart_ = 0, gridStep_ = 0;
  std::vector<Label> labels_;
};

// -2 when trunc(x) is 0; else the first n of 2, 1, 0, -1 with trunc(x / 10^n) not 0; else -2.
int order(double x);

// A number as the thickness report writes it ("    5,30", "7.5"), read in the C locale
// with a decimal comma or point; nothing when the text is not wholly a number.
std::optional<double> graph_number(std::string_view text);

// 0 and the texts of the column whose header cell (row 0) equals the caption, rows 1 down;
// 1 when no column has that caption.
int grid_column_values(const StringGrid& grid, const QString& caption,
                       std::vector<std::string>& texts);
// The value of the first parameter with the name, or empty.
std::string record_parameter_value(const ParameterQueue& parameters, std::string_view key);

// The plot of the points for a picture of the size; none when there are no points.
std::unique_ptr<GraphPlot> create_graph_plot(const QSize& size,
                                             const std::vector<plot_point_t_>& points,
                                             int limitFlags, double upperLimit,
                                             double lowerLimit);

// The whole graph from the table and the record's parameters into the picture control; false
// when no graph was drawn (no thickness column, fewer than two values, a value that is not
// a number, no picture control).
bool draw_statistics_graph(const StringGrid* table, PictureBox* picture,
                           const ParameterQueue& parameters);

}  // namespace viewer
