#pragma once
// The view builder: turns the element models of a form description into the controls of
// a record view. A scroll box holds a white root panel; every section is a panel stacked
// below the previous one, and inside it the panels of its groups, pictures, tables and
// empty panels stand in columns by their rowPos and colPos. Geometry is absolute.
#include <QFont>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "gui/Widgets.h"
#include "viewer/forms/ElementModels.h"
#include "viewer/forms/ViewWidgets.h"

namespace viewer {

class LastError;

// The picture controls of a view in creation order, with a read cursor.
class images_container {
 public:
  void add(PictureBox* image);  // a null control is ignored
  PictureBox* next_image();     // null once every image was handed out
  int count() const { return static_cast<int>(images_.size()); }

 private:
  std::vector<PictureBox*> images_;
  int cursor_ = 0;
};

// The grids of a view in creation order, with a read cursor.
class TStringGrid_vec {
 public:
  TStringGrid_vec() = default;
  explicit TStringGrid_vec(StringGrid* grid) { add(grid); }
  void add(StringGrid* grid);
  StringGrid* next_grid();
  StringGrid* grid_at(int index) const;
  int grid_count() const { return static_cast<int>(grids_.size()); }
  int grids_handed_out() const { return cursor_; }
  StringGrid* current_grid() const { return current_ < 0 ? nullptr : grids_[current_]; }

 private:
  std::vector<StringGrid*> grids_;
  int current_ = -1;
  int cursor_ = 0;
};

// The caption of a read-only field: header (with one ":" at its end unless it is "/" or
// "№" or ends with "№"), value and measure.
QString compose_field_caption(const CParameterModel& model);

class ViewBuilder {
 public:
  // The fixed 96-dpi metrics the layout relies on.
  static constexpr int kFontPixels = 15;  // "Arial" 11 pt
  static constexpr int kFontPoints = 11;
  static constexpr int kEditWidth = 121;
  static constexpr int kEditHeight = 21;
  static constexpr int kCheckBoxHeight = 17;
  static constexpr int kEmptyTextHeight = 21;
  static constexpr int kGridHeight = 300;

  ViewBuilder();
  ~ViewBuilder();
  ViewBuilder(const ViewBuilder&) = delete;
  ViewBuilder& operator=(const ViewBuilder&) = delete;

  // Builds the view of a record model in the owner window and returns the scroll box. No
  // model (text 193) or one without children (text 194) still gives the scroll box and an
  // empty root panel. A component name that is not an identifier or repeats under its
  // owner stops the build with code 7 and a text naming it; the controls made so far stay.
  // Never throws.
  QScrollArea* build_view(CElementModel* root, QWidget* owner, LastError& error);
  // True once a build ran to its end.
  bool built() const { return state_ == 2; }

  gui::Panel* root_panel() const { return rootPanel_; }
  const QFont& view_font() const { return font_; }
  PictureBox* next_image() { return images_.next_image(); }
  StringGrid* next_grid() { return grids_.next_grid(); }
  StringGrid* current_grid() const { return grids_.current_grid(); }
  StringGrid* grid_at(int index) const { return grids_.grid_at(index); }
  int grid_count() const { return grids_.grid_count(); }
  int grids_handed_out() const { return grids_.grids_handed_out(); }
  const std::vector<LabeledEdit*>& editFields() const { return editFields_; }
  const std::vector<MemoField*>& memoFields() const { return memoFields_; }

  // Fitting after the view was filled: widths and heights of panels to their visible
  // children (recursively), and the panels of one panel restacked one pixel apart.
  static void fit_width(QWidget* panel);
  static void fit_height(QWidget* panel);
  static void restack_panels(QWidget* panel);

 private:
  struct Offsets {
    int dx = 0;
    int dy = 0;
  };

  gui::Panel* make_panel(QWidget* parent);
  void name_control(QWidget* control, const QString& name);
  QWidget* make_header_control(const CElementModel& model, QWidget* panel, bool asCheckBox);
  void build_section(CElementModel& section, QWidget* container);
  Offsets build_header(const CElementModel& model, QWidget* panel, int h, int w, bool asCheckBox);
  QWidget* build_group(CElementModel& group, QWidget* sectionPanel);
  QWidget* build_parameter_text(CParameterModel& model, QWidget* groupPanel);
  LabeledEdit* build_edit_field(CParameterModel& model, QWidget* groupPanel);
  MemoField* build_memo_field(const CParameterModel& model, QWidget* groupPanel);
  QWidget* build_image(const CImageModel& image, QWidget* sectionPanel);
  QWidget* build_table(const CTableModel& table, QWidget* sectionPanel);

  QPointer<QScrollArea> scrollBox_;
  gui::Panel* rootPanel_ = nullptr;
  std::uint8_t state_ = 0;
  images_container images_;
  TStringGrid_vec grids_;
  QFont font_;
  std::vector<LabeledEdit*> editFields_;
  std::vector<MemoField*> memoFields_;
  std::map<const QObject*, std::set<QString>> names_;  // names taken per owner
};

}  // namespace viewer
