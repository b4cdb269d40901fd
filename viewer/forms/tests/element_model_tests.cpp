/*
 * Tests of the element model tree: child access stays within bounds, a root owns and frees its
 * whole tree, texts are copied, and records and panels ignore header values. Each test builds
 * models directly from ElementValues; no form file is read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "viewer/forms/ElementModels.h"

namespace {

// Only the name is set; every other value keeps its default, which the header test relies on.
ElementValues Named(std::string_view name) {
  ElementValues values;
  values.name = name;
  return values;
}

std::unique_ptr<CParameterModel> Parameter(std::string_view name) {
  return std::make_unique<CParameterModel>(Named(name), "mm", "5.0", false, false,
                                           PMT_Parameter, 0, 0);
}

// A null child is not counted, so two parameters give a count of 2 and pB sits at index 1; any
// index outside [0, count) gives nullptr, on an empty group too.
TEST(ElementModel, ChildAccessStaysInsideTheChildren) {
  CGroupModel group(Named("g"));
  EXPECT_EQ(group.child_count(), 0);
  EXPECT_EQ(group.child_at(0), nullptr);

  group.add_child(Parameter("pA"));
  group.add_child(nullptr);  // ignored
  group.add_child(Parameter("pB"));
  ASSERT_EQ(group.child_count(), 2);
  EXPECT_EQ(group.child_at(0)->name, "pA");
  EXPECT_EQ(group.child_at(1)->name, "pB");
  EXPECT_EQ(group.child_at(2), nullptr);   // index equal to the count
  EXPECT_EQ(group.child_at(-1), nullptr);
}

// The root is held as a unique_ptr to the base class, so its reset must free the record, section,
// group, both parameters and the image through that base.
TEST(ElementModel, DeletingTheRootFreesTheWholeTreeOnce) {
  // The sanitizers report a leak or a double free here.
  auto record = std::make_unique<CRecordModel>(Named("r"));
  auto section = std::make_unique<CSectionModel>(Named("s"));
  auto group = std::make_unique<CGroupModel>(Named("g"));
  group->add_child(Parameter("pA"));
  group->add_child(Parameter("pB"));
  section->add_child(std::move(group));
  section->add_child(std::make_unique<CImageModel>(Named("i"), 640, 480));
  record->add_child(std::move(section));
  std::unique_ptr<CElementModel> root = std::move(record);
  EXPECT_EQ(root->child_at(0)->child_at(0)->child_count(), 2);
  root.reset();
}

// The value view is 8 bytes with a NUL after "5.0", so the copy stops there with length 3; the
// header's seven Cyrillic letters take 2 bytes each in UTF-8, giving 14.
TEST(ElementModel, TextsAreOwnedCopiesUpToTheirFirstNul) {
  std::string header = "Толщина";
  ElementValues values = Named("pThick");
  values.header = header;
  CParameterModel parameter(values, {}, std::string_view("5.0\0junk", 8), true, true,
                            PMT_MultiLineField, 10, 3);
  // Changing the source string afterwards shows the header holds its own copy.
  header = "changed";
  EXPECT_EQ(parameter.header, "Толщина");
  EXPECT_EQ(parameter.headerLength(), 14);  // bytes of the UTF-8 copy
  EXPECT_EQ(parameter.value, "5.0");
  EXPECT_EQ(parameter.valueLength(), 3);
  EXPECT_EQ(parameter.measureLength(), 0);  // a missing text is an empty copy
  EXPECT_EQ(parameter.descrLength(), 0);
  EXPECT_EQ(parameter.kind, kElementParameter);
  EXPECT_EQ(parameter.strlength, 10);
  EXPECT_EQ(parameter.strcount, 3);

  // Emptying the value leaves a valid c_str, not a null pointer.
  parameter.set_value("");
  EXPECT_EQ(parameter.value, "");
  EXPECT_EQ(parameter.valueLength(), 0);
  EXPECT_NE(parameter.value.c_str(), nullptr);
  parameter.set_measure("мм");
  parameter.set_header("Depth");
  EXPECT_EQ(parameter.measure, "мм");
  EXPECT_EQ(parameter.header, "Depth");
}

// Record and panel get the same header values as the section but keep fixed defaults: hidden,
// above, alignment 1, no type or state. rowPos is still taken, so only header values are dropped.
TEST(ElementModel, RecordsAndPanelsHaveNoHeader) {
  ElementValues values = Named("x");
  values.hvisible = true;
  values.hposition = kHeaderLeft;
  values.halign = 3;
  values.htype = true;
  values.hstate = true;
  values.rowPos = 2;
  const CRecordModel record(values);
  const CPanelModel panel(values);
  const CSectionModel section(values);
  for (const CElementModel* model : {static_cast<const CElementModel*>(&record),
                                     static_cast<const CElementModel*>(&panel)}) {
    EXPECT_EQ(model->hvisible, 0);
    EXPECT_EQ(model->hposition, kHeaderAbove);
    EXPECT_EQ(model->halign, 1);
    EXPECT_EQ(model->htype, 0);
    EXPECT_EQ(model->hstate, 0);
  }
  EXPECT_EQ(panel.rowPos, 2);
  EXPECT_EQ(section.hvisible, 1);
  EXPECT_EQ(section.hposition, kHeaderLeft);
  EXPECT_EQ(section.strlength, 0);
}

}  // namespace
