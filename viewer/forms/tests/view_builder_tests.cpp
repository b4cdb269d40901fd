/*
 * Drives ViewBuilder::build_view over hand-made model trees (record, sections, groups, fields,
 * images, tables) and checks what it creates under a window: positions and 2-pixel gaps, caption
 * text, field kinds and sizes, the order images and grids are handed out, names that stop a build,
 * and empty input. At, WithHeader, Field and GroupOfWidth make the models; Built owns window,
 * builder, error and record, builds in its constructor and finds widgets by object name below
 * root_panel.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/QtApp.h"
#include "viewer/LastError.h"
#include "viewer/forms/ViewBuilder.h"

namespace {

using viewer::ViewBuilder;

// Only the name and the row/column position are set; every other value keeps its default.
ElementValues At(std::string_view name, int rowPos, int colPos) {
  ElementValues values;
  values.name = name;
  values.rowPos = rowPos;
  values.colPos = colPos;
  return values;
}

// Makes the header visible at the given position; halign defaults to 1.
ElementValues WithHeader(ElementValues values, std::string_view header, int hposition,
                         int halign = 1) {
  values.header = header;
  values.hvisible = true;
  values.hposition = hposition;
  values.halign = halign;
  return values;
}

// Empty measure, the given value and kind (a plain parameter unless told otherwise), both flags
// false and zero for the two trailing numbers that the edit and memo cases below set.
std::unique_ptr<CParameterModel> Field(std::string_view name, int rowPos, int colPos,
                                       std::string_view value, int type = PMT_Parameter) {
  return std::make_unique<CParameterModel>(At(name, rowPos, colPos), "", value, false, false,
                                           type, 0, 0);
}

// A group holding one text whose value makes it `width` characters wide.
std::unique_ptr<CGroupModel> GroupOfWidth(const std::string& name, int rowPos, int colPos,
                                          int width) {
  auto group = std::make_unique<CGroupModel>(At(name, rowPos, colPos));
  // The label is found later as "st" + "p" + name; its value of `width` W characters sets the
  // group panel's width.
  group->add_child(Field("p" + name, 1, 1, std::string(static_cast<std::size_t>(width), 'W')));
  return group;
}

// Builds one section inside record "r" under an 800 × 600 window as soon as it is constructed;
// holding a QWidget, it can be neither copied nor moved.
struct Built {
  QWidget window;
  ViewBuilder builder;
  viewer::LastError error;
  QScrollArea* scroll = nullptr;

  explicit Built(std::unique_ptr<CElementModel> section) : model(std::make_unique<CRecordModel>(At("r", 0, 0))) {
    window.resize(800, 600);
    model->add_child(std::move(section));
    scroll = builder.build_view(model.get(), &window, error);
  }
  template <class T = QWidget>
  T* Find(const char* name) const {
    // findChild searches recursively, so any widget below the root panel is found; it gives null
    // when no object has the name.
    return builder.root_panel()->findChild<T*>(QString::fromUtf8(name));
  }
  // The panels a section panel holds, in creation order.
  std::vector<QWidget*> Panels(const char* section) const {
    std::vector<QWidget*> panels;
    // Only direct children count, and comparing metaObjects exactly skips labels and any subclass
    // of Panel.
    for (QObject* child : Find(section)->children())
      if (child->metaObject() == &gui::Panel::staticMetaObject)
        panels.push_back(static_cast<QWidget*>(child));
    return panels;
  }
  // Declared last, so it is destroyed before the builder and the window.
  std::unique_ptr<CRecordModel> model;
};

std::unique_ptr<CSectionModel> Section(std::string_view name) {
  return std::make_unique<CSectionModel>(At(name, 0, 0));
}

TEST(ViewBuilderLayout, SectionChildrenStandInColumns) {
  {
    // rowPos 1, 2, 3 in column 1: one column, 2 pixels apart.
    const int widths[] = {3, 9, 5};
    auto s = Section("s");
    for (int i = 0; i < 3; ++i) s->add_child(GroupOfWidth("g" + std::to_string(i), i + 1, 1, widths[i]));
    Built view(std::move(s));
    auto panels = view.Panels("Section_s");
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0]->pos(), QPoint(0, 0));
    for (std::size_t i = 1; i < panels.size(); ++i)
      EXPECT_EQ(panels[i]->pos(), QPoint(0, panels[i - 1]->geometry().bottom() + 1 + 2));
    QWidget* sectionPanel = view.Find("Section_s");
    // The section panel stands 20 pixels in, ends 2 pixels below its last group and is as wide as
    // the widest, g1 with 9 characters.
    EXPECT_EQ(sectionPanel->pos(), QPoint(20, 0));
    EXPECT_EQ(sectionPanel->height(), panels[2]->geometry().bottom() + 1 + 2);
    EXPECT_EQ(sectionPanel->width(), panels[1]->width());
  }
  {
    // rowPos 1, 2, 1, 2 and colPos 1, 1, 2, 2: two columns.
    auto s = Section("s");
    s->add_child(GroupOfWidth("a", 1, 1, 3));
    s->add_child(GroupOfWidth("b", 2, 1, 12));
    s->add_child(GroupOfWidth("c", 1, 2, 4));
    s->add_child(GroupOfWidth("d", 2, 2, 4));
    Built view(std::move(s));
    auto p = view.Panels("Section_s");
    ASSERT_EQ(p.size(), 4u);
    // The second column starts 2 pixels right of the wider first-column panel, b with 12
    // characters; the section ends at c's right edge with no gap after it.
    const int secondColumn = std::max(p[0]->width(), p[1]->width()) + 2;
    EXPECT_EQ(p[2]->pos(), QPoint(secondColumn, 0));
    EXPECT_EQ(p[3]->pos(), QPoint(secondColumn, p[2]->height() + 2));
    EXPECT_EQ(view.Find("Section_s")->width(), secondColumn + p[2]->width());
  }
  {
    // A smaller colPos without a greater rowPos stays at the corner; the cursor keeps going.
    auto s = Section("s");
    s->add_child(GroupOfWidth("a", 1, 2, 6));
    s->add_child(GroupOfWidth("b", 1, 1, 3));
    s->add_child(GroupOfWidth("c", 2, 2, 3));
    Built view(std::move(s));
    auto p = view.Panels("Section_s");
    ASSERT_EQ(p.size(), 3u);
    // a and b both land at the corner and overlap; c goes below a, at a's height plus 2.
    EXPECT_EQ(p[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(p[1]->pos(), QPoint(0, 0));
    EXPECT_EQ(p[2]->pos(), QPoint(0, p[0]->height() + 2));
  }
  {
    // A first child with rowPos 0 opens a new column at left 2.
    auto s = Section("s");
    s->add_child(GroupOfWidth("a", 0, 0, 3));
    Built view(std::move(s));
    // rowPos and colPos 0 put the lone group 2 pixels in from the left.
    EXPECT_EQ(view.Panels("Section_s")[0]->pos(), QPoint(2, 0));
  }
}

TEST(ViewBuilderLayout, GroupFieldsFormLines) {
  struct Case {
    const char* name;
    bool header;
    int hposition;
  };
  // The cases are no header, a header above, a header to the left and the unknown position 5,
  // which leaves the fields at the corner over the header label.
  const Case cases[] = {{"no header", false, 1}, {"above", true, kHeaderAbove},
                        {"left", true, kHeaderLeft}, {"other", true, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementValues values = At("g", 1, 1);
    if (c.header) values = WithHeader(values, "Group head", c.hposition);
    auto group = std::make_unique<CGroupModel>(values);
    group->add_child(Field("pA", 1, 1, "first"));
    group->add_child(Field("pB", 1, 2, "second field"));
    group->add_child(Field("pC", 2, 1, "third"));
    auto section = Section("s");
    section->add_child(std::move(group));
    Built view(std::move(section));
    auto* a = view.Find("stpA");
    auto* b = view.Find("stpB");
    auto* cField = view.Find("stpC");
    ASSERT_TRUE(a && b && cField);
    QPoint origin(0, 0);
    if (c.header) {
      auto* head = view.Find<QLabel>("StaticText_g");
      ASSERT_TRUE(head);
      EXPECT_EQ(head->pos(), QPoint(0, 0));
      // A header above moves every field down by its height; one on the left moves them right by
      // its width.
      if (c.hposition == kHeaderAbove) origin = QPoint(0, head->height());
      if (c.hposition == kHeaderLeft) origin = QPoint(head->width(), 0);
    }
    EXPECT_EQ(a->pos(), origin);
    EXPECT_EQ(b->pos(), QPoint(origin.x() + a->width() + 2, origin.y()));
    EXPECT_EQ(cField->pos(), QPoint(origin.x(), origin.y() + cField->height() + 2));
    QWidget* panel = a->parentWidget();
    // The group panel keeps 2 pixels after its widest line but none below its last line.
    EXPECT_EQ(panel->width(), b->x() + b->width() + 2);
    EXPECT_EQ(panel->height(), cField->y() + cField->height());
  }
}

TEST(ViewBuilderCaption, HeaderValueAndMeasure) {
  struct Case {
    bool hvisible;
    const char* header;
    const char* value;
    const char* measure;
    const char* caption;
  };
  // A visible header gets a colon before the value unless it already ends in one (trailing blanks
  // dropped) or ends in № or /; an empty value puts the colon last; a hidden or empty header
  // leaves only value and measure.
  const Case cases[] = {
      {true, "Толщина", "5.0", "мм", "Толщина: 5.0 мм"},
      {false, "Толщина", "5.0", "мм", "5.0 мм"},
      {true, "Толщина", "", "мм", "Толщина:"},
      {true, "Толщина:", "5.0", "", "Толщина: 5.0"},
      {true, "Толщина:  ", "5.0", "", "Толщина: 5.0"},
      {true, "Время: ч:м", "", "", "Время ч:м:"},
      {true, "Заводской №", "123", "", "Заводской № 123"},
      {true, "№", "7", "", "№ 7"},
      {true, "/", "7", "", "/ 7"},
      {true, "", "7", "шт", "7 шт"},
      {false, "", "", "мм", ""},
  };
  for (const Case& c : cases) {
    ElementValues values = At("p", 1, 1);
    values.header = c.header;
    values.hvisible = c.hvisible;
    CParameterModel model(values, c.measure, c.value, false, false, PMT_Parameter, 0, 0);
    EXPECT_EQ(viewer::compose_field_caption(model).toStdString(), c.caption) << c.header;
  }
}

TEST(ViewBuilderFields, KindsSizesAndLists) {
  auto group = std::make_unique<CGroupModel>(At("g", 1, 1));
  group->add_child(Field("pText", 1, 1, "яблоко"));
  group->add_child(Field("pEmpty", 1, 2, ""));
  auto edit = std::make_unique<CParameterModel>(WithHeader(At("pName", 1, 3), "Фамилия", 1),
                                                "", "Иванов", false, false, PMT_EditField,
                                                10, 0);
  group->add_child(std::move(edit));
  group->add_child(std::make_unique<CParameterModel>(At("pComment", 1, 4), "", "a\nb\r\nc",
                                                     false, false, PMT_MultiLineField, 0, 0));
  group->add_child(std::make_unique<CParameterModel>(At("pNote", 1, 5), "", "", true, false,
                                                     PMT_MultiLineField, 5, 2));
  auto section = Section("s");
  section->add_child(std::move(group));
  Built view(std::move(section));
  EXPECT_EQ(view.error.get_last_error(), viewer::kErrorNone);

  auto* text = view.Find<QLabel>("stpText");
  ASSERT_TRUE(text);
  // A plain text shows its value with the first letter capitalised, Cyrillic included; an empty
  // one still gets kEmptyTextHeight and a width of 15.
  EXPECT_EQ(text->text(), QString::fromUtf8("Яблоко"));
  EXPECT_EQ(view.Find("stpEmpty")->height(), ViewBuilder::kEmptyTextHeight);
  EXPECT_EQ(view.Find("stpEmpty")->width(), 15);

  ASSERT_EQ(view.builder.editFields().size(), 1u);
  viewer::LabeledEdit* le = view.builder.editFields()[0];
  // Edit fields get "le" before the name; memo fields below keep the bare name.
  EXPECT_EQ(le->objectName(), "lepName");
  EXPECT_EQ(le->size(), QSize(165, ViewBuilder::kEditHeight));  // 15 x 10 x 1.1
  EXPECT_FALSE(le->isReadOnly());
  EXPECT_EQ(le->editLabel()->text(), QString::fromUtf8("Фамилия"));
  EXPECT_LE(le->editLabel()->geometry().right(), le->x() - 1);
  const QWidget* empty = view.Find("stpEmpty");
  // From left to right: pEmpty, a 2-pixel gap, the label, 4 pixels, then the edit.
  EXPECT_EQ(le->x(), empty->x() + empty->width() + 2 + le->editLabel()->width() + 4);

  ASSERT_EQ(view.builder.memoFields().size(), 2u);
  viewer::MemoField* comment = view.builder.memoFields()[0];
  EXPECT_EQ(comment->objectName(), "pComment");
  // With both numbers 0 the memo takes 43 columns by 4 lines: maximum length 172, width 709 (43 ×
  // 15 × 1.1 truncated) and 19 pixels a line.
  EXPECT_EQ(comment->max_length(), 4 * 43);
  EXPECT_EQ(comment->size(), QSize(709, 19 * 4));
  EXPECT_TRUE(comment->isReadOnly());
  // A bare \n and an existing \r\n both come out as \r\n.
  EXPECT_EQ(comment->text(), "a\r\nb\r\nc");
  viewer::MemoField* note = view.builder.memoFields()[1];
  // 5 and 2 give 10 characters, a width of 82 (5 × 15 × 1.1 truncated) and two lines; with the
  // first flag true the memo is editable.
  EXPECT_EQ(note->max_length(), 10);
  EXPECT_EQ(note->size(), QSize(82, 19 * 2));
  EXPECT_FALSE(note->isReadOnly());
  note->setPlainText("");
  // Of 13 inserted characters only the first 10 are kept.
  note->insertPlainText("0123456789ABC");
  EXPECT_EQ(note->text(), "0123456789");
}

TEST(ViewBuilderPictures, ImagesAndTables) {
  auto section = Section("s");
  section->add_child(std::make_unique<CImageModel>(At("i1", 1, 1), 64, 48));
  auto headed = std::make_unique<CImageModel>(WithHeader(At("i2", 2, 1), "Graph", 1), 64, 48);
  headed->htype = 1;
  headed->hstate = 1;
  section->add_child(std::move(headed));
  auto table = std::make_unique<CTableModel>(At("t", 3, 1), 2);
  table->add_child(std::make_unique<CTableColumnModel>(WithHeader(At("", 0, 0), "№", 1), 40));
  auto untitled = std::make_unique<CTableColumnModel>(At("", 0, 0), 0);
  untitled->header = "Толщина, мм";
  table->add_child(std::move(untitled));
  table->add_child(std::make_unique<CTableColumnModel>(At("", 0, 0), 30));
  section->add_child(std::move(table));
  Built view(std::move(section));
  EXPECT_EQ(view.error.get_last_error(), viewer::kErrorNone);

  // next_image hands images out in model order, then null once they run out.
  viewer::PictureBox* plain = view.builder.next_image();
  viewer::PictureBox* graph = view.builder.next_image();
  EXPECT_EQ(view.builder.next_image(), nullptr);
  ASSERT_TRUE(plain && graph);
  // The 64 × 48 image is 4 pixels wider (68), inside a panel of exactly that size.
  EXPECT_EQ(plain->geometry(), QRect(0, 0, 68, 48));
  EXPECT_EQ(plain->parentWidget()->size(), QSize(68, 48));
  auto* box = view.Find<QCheckBox>("CheckBox_i2");
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isChecked());
  // With htype and hstate 1 the header becomes a checked box named "CheckBox_" + name, 4 pixels in
  // and 5 characters of "Graph" × 15 × 3/4 wide; the image goes below it.
  EXPECT_EQ(box->geometry(), QRect(4, 0, 5 * 15 * 3 / 4, ViewBuilder::kCheckBoxHeight));
  EXPECT_EQ(graph->pos(), QPoint(0, ViewBuilder::kCheckBoxHeight + 2));

  ASSERT_EQ(view.builder.grid_count(), 1);
  viewer::StringGrid* grid = view.builder.next_grid();
  EXPECT_EQ(view.builder.grids_handed_out(), 1);
  EXPECT_EQ(view.builder.next_grid(), nullptr);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->cell(0, 0), QString::fromUtf8("№"));
  EXPECT_EQ(grid->cell(1, 0), QString::fromUtf8("Толщина, мм"));
  EXPECT_EQ(grid->columnWidth(0), 40);
  // A column of width 0 with a header that is not marked visible still shows that header in row 0
  // and takes 11 pixels a character: 11 × 11 for "Толщина, мм".
  EXPECT_EQ(grid->columnWidth(1), 11 * 11);
  EXPECT_EQ(grid->columnWidth(2), 30);
  // The grid is its column widths plus 50 wide and 300 high, and its panel adds 4 each way; the
  // headers sit in row 0, so Qt's header view is hidden.
  EXPECT_EQ(grid->size(), QSize(40 + 121 + 30 + 50, 300));
  EXPECT_EQ(grid->parentWidget()->size(), QSize(241 + 4, 304));
  EXPECT_TRUE(grid->horizontalHeader()->isHidden());
}

TEST(ViewBuilderNames, BadOrRepeatedNamesStopTheBuild) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    const char* named;
  };
  const Case cases[] = {
      {"valid", {"pA", "p_1", "_x"}, nullptr},
      {"not an identifier", {"pA", "p-b"}, "stp-b"},
      {"non-ASCII letter", {"pЯ"}, "stpЯ"},
      {"repeated in one group", {"pA", "pB", "pA"}, "stpA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto group = std::make_unique<CGroupModel>(At("g", 1, 1));
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      group->add_child(Field(c.fields[i], 1, static_cast<int>(i) + 1, "v"));
    auto section = Section("s");
    section->add_child(std::move(group));
    std::unique_ptr<Built> view;
    // Built cannot be moved, hence the pointer; a bad name must not throw and must still give a
    // scroll area.
    ASSERT_NO_THROW(view = std::make_unique<Built>(std::move(section)));
    ASSERT_TRUE(view->scroll);
    if (!c.named) {
      EXPECT_TRUE(view->builder.built());
      EXPECT_EQ(view->error.get_last_error(), viewer::kErrorNone);
      for (const std::string& field : c.fields)
        EXPECT_TRUE(view->Find(("st" + field).c_str())) << field;
      continue;
    }
    EXPECT_FALSE(view->builder.built());
    EXPECT_EQ(view->error.get_last_error(), viewer::kErrorUndefined);
    // A bad or repeated name ends the build with kErrorUndefined and a message naming the label
    // ("st" + field name); names may start with _ or hold a digit.
    EXPECT_NE(view->error.last_error_text().find(c.named), std::string::npos)
        << view->error.last_error_text();
  }
}

TEST(ViewBuilderView, EmptyModelsStillGiveTheScrollBox) {
  QWidget window;
  for (bool withRecord : {false, true}) {
    ViewBuilder builder;
    viewer::LastError error;
    CRecordModel record(At("r", 0, 0));
    QScrollArea* scroll = builder.build_view(withRecord ? &record : nullptr, &window, error);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->widget(), builder.root_panel());
    EXPECT_EQ(builder.root_panel()->size(), QSize(0, 0));
    // A null or childless record leaves a 0 × 0 root panel in the scroll area and sets
    // kErrorUndefined, yet built() still reports true.
    EXPECT_EQ(error.get_last_error(), viewer::kErrorUndefined);
    EXPECT_TRUE(builder.built());
  }
}

TEST(ViewBuilderView, SectionsStackAndFit) {
  QWidget window;
  window.resize(900, 700);
  CRecordModel record(At("r", 0, 0));
  auto first = std::make_unique<CSectionModel>(WithHeader(At("a", 0, 0), "Head", kHeaderAbove));
  first->add_child(GroupOfWidth("g1", 1, 1, 5));
  record.add_child(std::move(first));
  auto hidden = Section("hidden");
  hidden->visible = 0;
  record.add_child(std::move(hidden));
  auto second = Section("b");
  second->add_child(GroupOfWidth("g2", 1, 1, 30));
  record.add_child(std::move(second));

  ViewBuilder builder;
  viewer::LastError error;
  QScrollArea* scroll = builder.build_view(&record, &window, error);
  EXPECT_EQ(scroll->geometry(), window.rect());
  gui::Panel* root = builder.root_panel();
  auto* a = root->findChild<QWidget*>("Section_a");
  auto* b = root->findChild<QWidget*>("Section_b");
  ASSERT_TRUE(a && b);
  // A section with visible set to 0 gets no panel.
  EXPECT_FALSE(root->findChild<QWidget*>("Section_hidden"));
  auto* head = root->findChild<QLabel*>("StaticText_a");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->pos(), QPoint(4, 0));
  QWidget* g1 = a->findChild<gui::Panel*>();
  EXPECT_EQ(g1->pos(), QPoint(0, head->height() + 2));
  // A section holds its header (at x 4), 2 pixels, the group, then 4 more pixels; sections follow
  // with no gap, and the root stays 0 wide until it is fitted.
  EXPECT_EQ(a->height(), head->height() + 2 + g1->height() + 2 + 2);
  EXPECT_EQ(b->y(), a->height());
  EXPECT_EQ(root->height(), a->height() + b->height());
  EXPECT_EQ(root->width(), 0);

  ViewBuilder::fit_width(root);
  ViewBuilder::fit_height(root);
  // fit_width and fit_height size the root to its children's right and bottom extents;
  // restack_panels then starts them at y 1 and sets them 1 pixel apart.
  EXPECT_EQ(root->width(), std::max(a->x() + a->width(), b->x() + b->width()));
  EXPECT_EQ(root->height(), b->y() + b->height());
  ViewBuilder::restack_panels(root);
  EXPECT_EQ(a->y(), 1);
  EXPECT_EQ(b->y(), a->y() + a->height() + 1);
}

}  // namespace
