/*
 * Turns a tree of element models into Qt widgets. The result is a scroll area over a root panel
 * that holds one panel per visible section, stacked top to bottom. Inside a section, groups,
 * images, tables and plain panels are placed in columns, and groups lay out parameter labels, edit
 * fields and memo fields in rows. Every named control passes name_control, which checks that the
 * name is an identifier and unique under its parent; a bad name throws BuildStopped, and
 * build_view turns that into the error text. Pictures, grids, edits and memos are collected so
 * their contents can be filled in later, and the fit and restack functions adjust the sizes of
 * finished panels.
 */
#include "viewer/forms/ViewBuilder.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <exception>
#include <string>

#include "runtime/KLResources.h"
#include "viewer/LastError.h"

namespace viewer {
namespace {

// Language text numbers reported when there is no model, or when the model has no children.
constexpr int kTextNoModel = 193;
constexpr int kTextEmptyModel = 194;

// Raised by the name check; build_view turns it into the error state.
struct BuildStopped {
  // Carries the message only; it is caught in build_view and never leaves the builder.
  std::string text;
};

// Keeps the scroll box filling its parent.
class FillParent : public QObject {
 public:
  // Parenting the filter to the filler deletes it together with the scroll box. Setting the
  // geometry at once covers the size the parent already has before any resize event arrives.
  FillParent(QWidget* filler, QWidget* parent) : QObject(filler), filler_(filler) {
    parent->installEventFilter(this);
    filler_->setGeometry(parent->rect());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize)
      filler_->setGeometry(static_cast<QWidget*>(watched)->rect());
    // Returning false lets the parent still handle its own resize.
    return false;
  }

 private:
  QWidget* filler_;
};

// Only ASCII letters, underscore and (after the first character) digits pass, so "a3" passes and
// "3a" fails. An empty name passes because the loop never runs.
bool IsIdentifier(const QString& name) {
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!(letter || (digit && i > 0))) return false;
  }
  return true;
}

QString FromModel(const std::string& text) { return QString::fromUtf8(text); }

// A value that starts with "я" starts with "Я".
void CapitalizeLeadingYa(CParameterModel& model) {
  static const std::string kSmallYa = "\xD1\x8F";
  static const std::string kCapitalYa = "\xD0\xAF";
  // The model is changed in place, so later readers of the value also see the capital letter.
  if (model.value.compare(0, kSmallYa.size(), kSmallYa) == 0)
    model.set_value(kCapitalYa + model.value.substr(kSmallYa.size()));
}

// A plain panel: only these count as panels for the fitting operations.
bool IsPlainPanel(const QObject* object) {
  // The comparison is on the exact meta-object, so subclasses of gui::Panel do not count as plain
  // panels.
  return object->metaObject() == &gui::Panel::staticMetaObject;
}

std::vector<QWidget*> VisibleChildren(QWidget* panel) {
  std::vector<QWidget*> children;
  for (QObject* object : panel->children()) {
    auto* widget = qobject_cast<QWidget*>(object);
    // isHidden is true only for widgets hidden explicitly, so children of a view that has not been
    // shown yet still count.
    if (widget && !widget->isHidden()) children.push_back(widget);
  }
  return children;
}

}  // namespace

void images_container::add(PictureBox* image) {
  // Null images are dropped, so next_image never returns a null slot.
  if (image) images_.push_back(image);
}

PictureBox* images_container::next_image() {
  // The cursor only moves forward; after the last image every call returns null.
  if (cursor_ >= count()) return nullptr;
  return images_[cursor_++];
}

void TStringGrid_vec::add(StringGrid* grid) {
  grids_.push_back(grid);
  ++current_;
}

StringGrid* TStringGrid_vec::next_grid() {
  if (cursor_ >= grid_count()) return nullptr;
  return grids_[cursor_++];
}

StringGrid* TStringGrid_vec::grid_at(int index) const {
  // An index outside the range gives null instead of touching the vector.
  if (index < 0 || index >= grid_count()) return nullptr;
  return grids_[index];
}

QString compose_field_caption(const CParameterModel& model) {
  static const QString kNumero = QStringLiteral("№");
  QString head;
  bool endsWithNumero = false;
  // A header counts only when hvisible is nonzero. The "№" ending is tested on the raw header,
  // before any trimming.
  if (model.hvisible != 0) {
    head = FromModel(model.header);
    if (head.size() >= 2) endsWithNumero = head.endsWith(kNumero);
  }
  if (!head.isEmpty()) {
    const qsizetype colon = head.indexOf(':');
    // Only the first colon is removed, and then trailing spaces and control characters are
    // trimmed. For example, header "Depth :" with value "12" and measure "mm" becomes "Depth",
    // then "Depth:", and finally "Depth: 12 mm".
    if (colon >= 0) head.remove(colon, 1);
    while (!head.isEmpty() && head.back().unicode() <= ' ') head.chop(1);
    // Headers that are "/" or "№", or that end in "№", get no colon.
    if (head != QStringLiteral("/") && head != kNumero && !endsWithNumero) head += ':';
  }
  QString value = FromModel(model.value);
  // With an empty value the measure is dropped, and only the header remains.
  if (value.isEmpty()) return head;
  if (!model.measure.empty()) value += ' ' + FromModel(model.measure);
  return head.isEmpty() ? value : head + ' ' + value;
}

ViewBuilder::ViewBuilder() {
  font_.setFamily(QStringLiteral("Arial"));
  font_.setPixelSize(kFontPixels);
}

// The root panel and every control are inside the scroll box, so this one delete removes the whole
// view.
ViewBuilder::~ViewBuilder() { delete scrollBox_.data(); }

gui::Panel* ViewBuilder::make_panel(QWidget* parent) {
  auto* panel = new gui::Panel(parent);
  panel->setFrameShape(QFrame::NoFrame);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  panel->setPalette(palette);
  panel->setFont(font_);
  // Panels start with zero size and grow only through the resize calls of whoever fills them.
  panel->setGeometry(0, 0, 0, 0);
  return panel;
}

void ViewBuilder::name_control(QWidget* control, const QString& name) {
  if (!IsIdentifier(name))
    throw BuildStopped{"Invalid component name \"" + name.left(48).toStdString() + "\""};
  // Names must be unique per parent widget, not for the whole view. Empty names skip this check.
  if (!name.isEmpty() && !names_[control->parent()].insert(name).second)
    throw BuildStopped{"A component named " + name.left(48).toStdString() + " already exists"};
  control->setObjectName(name);
}

QScrollArea* ViewBuilder::build_view(CElementModel* root, QWidget* owner, LastError& error) {
  try {
    scrollBox_ = new QScrollArea(owner);
    scrollBox_->setFrameShape(QFrame::NoFrame);
    scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollBox_->setWidgetResizable(false);
    if (owner) new FillParent(scrollBox_, owner);
    // The root panel is made without a parent; setWidget then hands it to the scroll area.
    rootPanel_ = make_panel(nullptr);
    scrollBox_->setWidget(rootPanel_);
    // Even with no model or an empty model the scroll area is returned, with the error text set,
    // and state_ becomes 2.
    if (!root) {
      error.set_last_error_text(KLResources::instance().language_text(kTextNoModel).c_str());
    } else if (root->child_count() == 0) {
      error.set_last_error_text(KLResources::instance().language_text(kTextEmptyModel).c_str());
    } else {
      for (int i = 0; i < root->child_count(); ++i) {
        CElementModel* child = root->child_at(i);
        // At the top level, only visible sections are built; other kinds are ignored.
        if (child->kind == kElementSection && child->visible) build_section(*child, rootPanel_);
      }
    }
    state_ = 2;
  } catch (const BuildStopped& stopped) {
    error.set_last_error_text(stopped.text.c_str(), kErrorUndefined);
  } catch (const std::exception& failure) {
    error.set_last_error_text(failure.what(), kErrorUndefined);
  }
  return scrollBox_;
}

void ViewBuilder::build_section(CElementModel& section, QWidget* container) {
  gui::Panel* panel = make_panel(container);
  name_control(panel, "Section_" + FromModel(section.name));
  // Only the x of 20 survives; at the end the panel is moved down to the container's current
  // height, so sections stack vertically in model order.
  panel->move(20, 0);

  int columnLeft = 0, top = 0, columnWidth = 0, sectionHeight = 0;
  int previousRow = 0, previousColumn = 0;
  for (int i = 0; i < section.child_count(); ++i) {
    CElementModel* child = section.child_at(i);
    if (!child->visible) continue;
    QWidget* control = nullptr;
    switch (child->kind) {
      case kElementGroup: control = build_group(*child, panel); break;
      case kElementImage: control = build_image(static_cast<CImageModel&>(*child), panel); break;
      case kElementTable: control = build_table(static_cast<CTableModel&>(*child), panel); break;
      case kElementPanel: control = make_panel(panel); break;
      default: break;
    }
    if (!control) continue;
    // A larger row puts the control below the previous one. A smaller or equal row with a column
    // not below the previous one starts a new column 2 pixels to the right of the widest control.
    // For example, children at (row 1, col 1) and (row 1, col 2) land side by side, and any other
    // child stays at (0,0).
    if (child->rowPos > previousRow) {
      // below, in the same column
    } else if (child->colPos >= previousColumn) {
      columnLeft += columnWidth + 2;
      top = 0;
      columnWidth = 0;
    } else {
      continue;  // stays where it was made; the cursor does not move
    }
    control->move(columnLeft, top);
    top += control->height() + 2;
    columnWidth = std::max(columnWidth, control->width());
    sectionHeight = std::max(sectionHeight, top);
    previousRow = child->rowPos;
    previousColumn = child->colPos;
    panel->resize(columnLeft + columnWidth, sectionHeight);
  }

  if (section.hvisible) {
    const int width = panel->width(), height = panel->height();
    Offsets offsets = build_header(section, panel, height,
                                   scrollBox_ ? scrollBox_->width() : 0, section.htype == 1);
    for (QObject* object : panel->children()) {
      // Only plain panels move out of the header's way; the header control itself stays in place.
      if (IsPlainPanel(object)) {
        auto* inner = static_cast<QWidget*>(object);
        inner->move(inner->x() + offsets.dx, inner->y() + offsets.dy);
      }
    }
    // Any nonzero hvisible adds the 2-pixel margins, but build_header makes a header only for
    // hvisible 1.
    panel->resize(offsets.dx + width + 2, offsets.dy + height + 2);
  }
  panel->move(panel->x(), container->height());
  container->resize(container->width(), container->height() + panel->height());
}

QWidget* ViewBuilder::make_header_control(const CElementModel& model, QWidget* panel,
                                          bool asCheckBox) {
  const QString caption = FromModel(model.header);
  if (asCheckBox) {
    auto* box = new QCheckBox(caption, panel);
    name_control(box, "CheckBox_" + FromModel(model.name));
    box->setChecked(model.hstate != 0);
    box->setFont(font_);
    // The width is an estimate of 0.75 × kFontPixels per character, so 10 characters give 7.5 ×
    // kFontPixels pixels.
    box->setGeometry(0, 0, static_cast<int>(caption.size() * kFontPixels * 0.75),
                     kCheckBoxHeight);
    return box;
  }
  auto* text = new QLabel(caption, panel);
  name_control(text, "StaticText_" + FromModel(model.name));
  text->setMargin(0);
  text->setFont(panel->font());
  size_to_text(text);
  text->move(0, 0);
  return text;
}

ViewBuilder::Offsets ViewBuilder::build_header(const CElementModel& model, QWidget* panel, int h,
                                               int w, bool asCheckBox) {
  Offsets offsets;
  // A header is made only for hvisible exactly 1; otherwise both offsets stay zero.
  if (model.hvisible != 1) return offsets;
  QWidget* header = make_header_control(model, panel, asCheckBox);
  const int hw = header->width(), hh = header->height();
  // For a header above, halign 1 indents it by 4, 2 centres it on w, and 3 right-aligns it with 4
  // pixels to spare. For example, w = 300 and hw = 100 with halign 2 give left = 100. A header on
  // the left is aligned vertically on h instead. Any other hposition leaves the header at (0,0)
  // with zero offsets.
  if (model.hposition == kHeaderAbove) {
    int left = 0;
    if (model.halign == 1) left = 4;
    if (model.halign == 2) left = (w - hw) / 2;
    if (model.halign == 3) left = w - hw - 4;
    header->move(left, 0);
    offsets.dy = hh + 2;
  } else if (model.hposition == kHeaderLeft) {
    int top = 0;
    if (model.halign == 2) top = (h - hh) / 2;
    if (model.halign == 3) top = h - hh - 2;
    header->move(0, top);
    offsets.dx = hw + 2;
  }
  return offsets;
}

QWidget* ViewBuilder::build_group(CElementModel& group, QWidget* sectionPanel) {
  if (!group.visible) return nullptr;
  gui::Panel* panel = make_panel(sectionPanel);
  int groupWidth = 0, groupHeight = 0;
  int columnLeft = 0, startTop = 0, previousRow = 1, previousColumn = 0;
  // Here any nonzero hvisible builds the header, and any nonzero htype makes it a checkbox.
  if (group.hvisible != 0) {
    QWidget* header = make_header_control(group, panel, group.htype != 0);
    if (group.hposition == kHeaderAbove) {
      startTop = header->height();
      // With the header above, previousRow is set to 0, so a first child at row 1 opens a new line
      // under the header.
      previousRow = 0;
    } else if (group.hposition == kHeaderLeft) {
      columnLeft = header->width();
    }
    groupWidth = std::max(groupWidth, header->width());
    groupHeight = std::max(groupHeight, header->height());
    panel->resize(groupWidth, groupHeight);
  }

  int x = columnLeft, y = startTop;
  for (int i = 0; i < group.child_count(); ++i) {
    CElementModel* child = group.child_at(i);
    // Only visible parameters are laid out; other kinds of children are skipped.
    if (child->kind != kElementParameter || !child->visible) continue;
    auto& parameter = static_cast<CParameterModel&>(*child);
    QWidget* control = nullptr;
    LabeledEdit* edit = nullptr;
    switch (parameter.fieldType) {
      case PMT_EditField:
        control = edit = build_edit_field(parameter, panel);
        editFields_.push_back(edit);
        break;
      case PMT_MultiLineField: {
        MemoField* memo = build_memo_field(parameter, panel);
        memoFields_.push_back(memo);
        control = memo;
        break;
      }
      default:
        control = build_parameter_text(parameter, panel);
        // Text labels get 15 extra pixels of width as spacing.
        control->resize(control->width() + 15, control->height());
        break;
    }
    // A new line starts only when the row grows and the column does not. The line advances by the
    // new control's height plus 2 pixels; otherwise the control follows to the right on the same
    // line.
    if (parameter.rowPos > previousRow && parameter.colPos <= previousColumn) {
      x = columnLeft;
      y += control->height() + 2;
    }
    // The caption label of an edit sits to its left, so the edit is moved past the label's width
    // plus 4 pixels.
    if (edit) x += edit->editLabel()->width() + 4;
    control->move(x, y);
    x += control->width() + 2;
    groupWidth = std::max(groupWidth, x);
    groupHeight = std::max(groupHeight, y + control->height());
    previousRow = parameter.rowPos;
    previousColumn = parameter.colPos;
    panel->resize(groupWidth, groupHeight);
  }
  return panel;
}

QWidget* ViewBuilder::build_parameter_text(CParameterModel& model, QWidget* groupPanel) {
  auto* text = new QLabel(groupPanel);
  name_control(text, "st" + FromModel(model.name));
  text->setMargin(0);
  // The value is capitalized before the caption is composed, so the label shows the capital
  // letter.
  CapitalizeLeadingYa(model);
  text->setText(compose_field_caption(model));
  text->setToolTip(FromModel(model.descr));
  text->setFont(font_);
  size_to_text(text);
  // An empty label still takes a fixed height, so a blank line keeps its space.
  if (text->text().isEmpty()) text->resize(text->width(), kEmptyTextHeight);
  text->move(0, 0);
  return text;
}

LabeledEdit* ViewBuilder::build_edit_field(CParameterModel& model, QWidget* groupPanel) {
  auto* edit = new LabeledEdit(groupPanel);
  name_control(edit, "le" + FromModel(model.name));
  edit->setFont(font_);
  edit->setGeometry(0, 0, kEditWidth, kEditHeight);
  edit->set_caption(FromModel(model.header));
  CapitalizeLeadingYa(model);
  edit->setText(FromModel(model.value));
  edit->setToolTip(FromModel(model.descr));
  // A positive strlength sets the width to 1.1 × kFontPixels per character, so strlength 20 gives
  // 22 × kFontPixels; otherwise the width stays kEditWidth.
  if (model.strlength > 0)
    edit->resize(static_cast<int>(kFontPixels * model.strlength * 1.1), edit->height());
  return edit;
}

MemoField* ViewBuilder::build_memo_field(const CParameterModel& model, QWidget* groupPanel) {
  // Without sizes the memo holds 4 lines of 43 characters, and its maximum length is 4 × 43 = 172
  // characters.
  const int lines = model.strcount > 0 ? model.strcount : 4;
  const int characters = model.strlength > 0 ? model.strlength : 43;
  auto* memo = new MemoField(groupPanel);
  // The raw model name is used with no prefix, so an empty name passes the checks.
  name_control(memo, FromModel(model.name));
  memo->setFont(font_);
  memo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->set_max_length(lines * characters);
  memo->setGeometry(0, 0, static_cast<int>(kFontPixels * characters * 1.1),
                    (kFontPixels + 4) * lines);
  memo->set_text(FromModel(model.value));
  memo->setReadOnly(!model.editable);
  return memo;
}

QWidget* ViewBuilder::build_image(const CImageModel& image, QWidget* sectionPanel) {
  gui::Panel* panel = make_panel(sectionPanel);
  panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  panel->setLineWidth(1);
  auto* picture = new PictureBox(panel);
  images_.add(picture);
  picture->setGeometry(0, 0, image.width, image.height);
  Offsets offsets = build_header(image, panel, image.height, image.width, image.htype != 0);
  picture->move(offsets.dx, offsets.dy);
  // The picture grows by 4 pixels after it is placed; the panel size then includes the header
  // offsets.
  picture->resize(picture->width() + 4, picture->height());
  panel->resize(picture->width() + offsets.dx, picture->height() + offsets.dy);
  return panel;
}

QWidget* ViewBuilder::build_table(const CTableModel& table, QWidget* sectionPanel) {
  gui::Panel* panel = make_panel(sectionPanel);
  auto* grid = new StringGrid(panel);
  grids_.add(grid);
  grid->setFrameStyle(QFrame::Box | QFrame::Plain);
  grid->setLineWidth(1);
  grid->setFont(font_);
  // The column count is the larger of colCount and the number of children. Column slots without a
  // table-column model get the default width.
  const int columns = std::max(table.colCount, table.child_count());
  grid->setColumnCount(std::max(columns, 1));
  int gridWidth = 0;
  for (int i = 0; i < columns; ++i) {
    int width = StringGrid::kDefaultColumnWidth;
    const CElementModel* column = table.child_at(i);
    if (column && column->kind == kElementTableColumn) {
      const QString caption = FromModel(column->header);
      grid->set_cell(i, 0, caption);
      const int own = static_cast<const CTableColumnModel*>(column)->width;
      // A column without its own width gets kFontPoints per caption character. For example, widths
      // 80 and 0 with caption "Date" give 80 + 4 × kFontPoints, plus the 50 added below.
      width = own > 0 ? own : kFontPoints * static_cast<int>(caption.size());
    }
    grid->setColumnWidth(i, width);
    gridWidth += width;
  }
  gridWidth += 50;
  grid->setGeometry(0, 0, gridWidth, kGridHeight);
  Offsets offsets = build_header(table, panel, kGridHeight, gridWidth, table.htype != 0);
  grid->move(offsets.dx, offsets.dy);
  panel->resize(gridWidth + offsets.dx + 4, kGridHeight + offsets.dy + 4);
  return panel;
}

void ViewBuilder::fit_width(QWidget* panel) {
  int width = 0;
  for (QWidget* child : VisibleChildren(panel)) {
    // Inner plain panels are fitted first, so their new widths count toward this panel's width. A
    // panel with no visible children shrinks to zero width.
    if (IsPlainPanel(child)) fit_width(child);
    width = std::max(width, child->x() + child->width());
  }
  panel->resize(width, panel->height());
}

void ViewBuilder::fit_height(QWidget* panel) {
  int height = 0;
  for (QWidget* child : VisibleChildren(panel)) {
    if (IsPlainPanel(child)) fit_height(child);
    height = std::max(height, child->y() + child->height());
  }
  panel->resize(panel->width(), height);
}

void ViewBuilder::restack_panels(QWidget* panel) {
  int bottom = 0;
  for (QWidget* child : VisibleChildren(panel)) {
    // Children are walked in creation order. Each plain panel is moved to one pixel below the
    // lowest bottom so far, while other widgets keep their place but still raise that bottom. The
    // walk does not descend into inner panels.
    if (IsPlainPanel(child) && child->y() != bottom + 1) child->move(child->x(), bottom + 1);
    bottom = std::max(bottom, child->y() + child->height());
  }
}

}  // namespace viewer
