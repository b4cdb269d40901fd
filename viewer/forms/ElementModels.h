#pragma once
// The element models of a form description: one plain object per element that the form
// reader accepts, with the element's attributes as fields and its accepted children in
// document order. They know nothing of XML or of controls. Every model owns its texts and
// its children; deleting the root deletes the whole tree.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum ElementKind : std::int32_t {
  kElementNone = 0,  // only while a model is being made
  kElementRecord = 1,
  kElementSection = 2,
  kElementGroup = 3,
  kElementParameter = 4,
  kElementImage = 5,
  kElementTable = 6,
  kElementPanel = 7,
  kElementTableColumn = 8,
};

// The field kinds of a Parameter element.
enum ParameterFieldType : std::int32_t {
  PMT_Parameter = 0,
  PMT_EditField = 1,
  PMT_StaticText = 2,
  PMT_MultiLineField = 3,
};

// Where a header stands and how it is aligned.
constexpr std::int32_t kHeaderAbove = 1;
constexpr std::int32_t kHeaderLeft = 2;

// The values every model is made with.
struct ElementValues {
  std::string_view name;
  std::string_view header;
  std::string_view descr;
  bool visible = true;
  std::int32_t rowPos = 0;
  std::int32_t colPos = 0;
  bool hvisible = false;
  std::int32_t hposition = kHeaderAbove;
  std::int32_t halign = 1;
  bool htype = false;
  bool hstate = false;
};

// An owned copy of a text: the characters up to the first NUL, if any.
std::string copy_model_text(std::string_view text);

class CElementModel {
 public:
  CElementModel(const CElementModel&) = delete;
  CElementModel& operator=(const CElementModel&) = delete;
  virtual ~CElementModel();
  virtual std::int32_t child_count() const;

  // Appends a child at the end (a null model is ignored).
  void add_child(std::unique_ptr<CElementModel> child);
  // Makes room for this many children in all, so that adding them moves none.
  void reserve_children(std::size_t count) { children_.reserve(count); }
  // The child at a zero-based index; null outside 0 ... child_count() - 1.
  CElementModel* child_at(std::int32_t index) const;

  std::int32_t nameLength() const { return static_cast<std::int32_t>(name.size()); }
  std::int32_t headerLength() const { return static_cast<std::int32_t>(header.size()); }
  std::int32_t descrLength() const { return static_cast<std::int32_t>(descr.size()); }

  std::string name;
  std::string header;
  std::string descr;
  std::uint8_t visible = 1;
  std::int32_t kind = kElementNone;
  std::int32_t rowPos = 0;
  std::int32_t colPos = 0;
  std::int32_t halign = 1;
  std::int32_t hposition = kHeaderAbove;
  std::uint8_t hvisible = 0;
  std::uint8_t htype = 0;
  std::uint8_t hstate = 0;
  std::int32_t strlength = 0;
  std::int32_t strcount = 0;

 protected:
  CElementModel(std::int32_t kind, const ElementValues& values);

 private:
  std::vector<std::unique_ptr<CElementModel>> children_;
};

class CRecordModel : public CElementModel {
 public:
  // The record never has a header: the header values of `values` are not used.
  explicit CRecordModel(const ElementValues& values);
};

class CSectionModel : public CElementModel {
 public:
  explicit CSectionModel(const ElementValues& values);
};

class CGroupModel : public CElementModel {
 public:
  explicit CGroupModel(const ElementValues& values);
};

class CParameterModel : public CElementModel {
 public:
  CParameterModel(const ElementValues& values, std::string_view measure, std::string_view value,
                  bool editable, bool locked, std::int32_t fieldType, std::int32_t strlength,
                  std::int32_t strcount);

  void set_header(std::string_view text) { header = copy_model_text(text); }
  void set_measure(std::string_view text) { measure = copy_model_text(text); }
  void set_value(std::string_view text) { value = copy_model_text(text); }

  std::int32_t measureLength() const { return static_cast<std::int32_t>(measure.size()); }
  std::int32_t valueLength() const { return static_cast<std::int32_t>(value.size()); }

  std::string measure;
  std::string value;
  std::uint8_t editable = 0;
  std::uint8_t locked = 0;
  std::int32_t fieldType = PMT_Parameter;
};

class CImageModel : public CElementModel {
 public:
  CImageModel(const ElementValues& values, std::int32_t width, std::int32_t height);
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class CTableModel : public CElementModel {
 public:
  CTableModel(const ElementValues& values, std::int32_t colCount);
  std::int32_t colCount = 0;
};

class CPanelModel : public CElementModel {
 public:
  // A panel has no header: only name, header text, descr, visible, rowPos and colPos are
  // taken from `values`.
  explicit CPanelModel(const ElementValues& values);
};

class CTableColumnModel : public CElementModel {
 public:
  CTableColumnModel(const ElementValues& values, std::int32_t width);
  std::int32_t width = 0;
};
