/*
 * Builds the form models. Each model class passes its kind code and values to CElementModel, which
 * copies every text up to its first NUL and turns the bool flags into 0/1 bytes. Record and panel
 * models first pass their values through WithoutHeader, so their header settings stay at the
 * defaults. Children are owned through unique_ptr and kept in the order they were added.
 */
#include "viewer/forms/ElementModels.h"

#include <utility>

namespace {

// Keeps the texts and the placement, and resets every header setting to the ElementValues
// defaults.
ElementValues WithoutHeader(const ElementValues& values) {
  ElementValues plain;
  plain.name = values.name;
  plain.header = values.header;
  plain.descr = values.descr;
  plain.visible = values.visible;
  plain.rowPos = values.rowPos;
  plain.colPos = values.colPos;
  return plain;  // hvisible false, above, alignment 1, no check box, not ticked
}

}  // namespace

// For example, "ab\0cd" gives "ab". With no NUL, find returns npos and substr keeps the whole
// text.
std::string copy_model_text(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

CElementModel::CElementModel(std::int32_t kindCode, const ElementValues& values)
    : name(copy_model_text(values.name)),
      header(copy_model_text(values.header)),
      descr(copy_model_text(values.descr)),
      visible(values.visible ? 1 : 0),
      kind(kindCode),
      rowPos(values.rowPos),
      colPos(values.colPos),
      halign(values.halign),
      hposition(values.hposition),
      hvisible(values.hvisible ? 1 : 0),
      htype(values.htype ? 1 : 0),
      hstate(values.hstate ? 1 : 0) {}

CElementModel::~CElementModel() = default;

std::int32_t CElementModel::child_count() const {
  return static_cast<std::int32_t>(children_.size());
}

void CElementModel::add_child(std::unique_ptr<CElementModel> child) {
  if (child) children_.push_back(std::move(child));
}

// A negative or too large index gives null instead of reaching into the vector.
CElementModel* CElementModel::child_at(std::int32_t index) const {
  if (index < 0 || index >= child_count()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

CRecordModel::CRecordModel(const ElementValues& values)
    : CElementModel(kElementRecord, WithoutHeader(values)) {}

CSectionModel::CSectionModel(const ElementValues& values)
    : CElementModel(kElementSection, values) {}

CGroupModel::CGroupModel(const ElementValues& values) : CElementModel(kElementGroup, values) {}

CParameterModel::CParameterModel(const ElementValues& values, std::string_view measureText,
                                 std::string_view valueText, bool isEditable, bool isLocked,
                                 std::int32_t type, std::int32_t length, std::int32_t count)
    : CElementModel(kElementParameter, values),
      measure(copy_model_text(measureText)),
      value(copy_model_text(valueText)),
      editable(isEditable ? 1 : 0),
      locked(isLocked ? 1 : 0),
      fieldType(type) {
  // strlength and strcount are members of the base class, so they cannot appear in this
  // constructor's initializer list and are assigned here.
  strlength = length;
  strcount = count;
}

CImageModel::CImageModel(const ElementValues& values, std::int32_t w, std::int32_t h)
    : CElementModel(kElementImage, values), width(w), height(h) {}

CTableModel::CTableModel(const ElementValues& values, std::int32_t columns)
    : CElementModel(kElementTable, values), colCount(columns) {}

CPanelModel::CPanelModel(const ElementValues& values)
    : CElementModel(kElementPanel, WithoutHeader(values)) {}

CTableColumnModel::CTableColumnModel(const ElementValues& values, std::int32_t w)
    : CElementModel(kElementTableColumn, values), width(w) {}
