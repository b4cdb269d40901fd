#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One decoded value of a record: the name key that the form descriptions refer to
// ("pRecordNumber"), the caption shown beside the value, the unit and the value, all
// display texts in UTF-8. The name may be absent; the other three texts are never absent
// (an absent one is stored empty). Lengths are byte lengths without a terminator.
class CParameter {
 public:
  // The type code of every parameter: the stream tag TagParam.
  static constexpr std::uint16_t kType = 257;

  // Name absent, caption, unit and value empty.
  CParameter() = default;
  CParameter(std::optional<std::string_view> name, std::string_view caption,
             std::string_view unit, std::string_view value);
  CParameter(const CParameter&) = default;
  CParameter& operator=(const CParameter&) = default;
  CParameter(CParameter&&) noexcept = default;
  CParameter& operator=(CParameter&&) noexcept = default;
  virtual ~CParameter() = default;

  // The object itself; the stream writer reaches each parameter through it.
  virtual const CParameter& Self() const { return *this; }
  virtual std::uint16_t GetType() const { return type; }
  // "[name] caption, unit: value\n", or "[name] caption: value\n" without a unit.
  virtual std::string ToText() const;
  // "caption value unit\n", or "caption value\n" without a unit.
  virtual std::string ToShortText() const;

  bool HasName() const { return name.has_value(); }
  // The name key; empty when absent.
  const std::string& Name() const;
  const std::string& Caption() const { return caption; }
  const std::string& Unit() const { return unit; }
  const std::string& Value() const { return value; }

  std::int32_t NameLength() const { return name ? static_cast<std::int32_t>(name->size()) : 0; }
  std::int32_t CaptionLength() const { return static_cast<std::int32_t>(caption.size()); }
  std::int32_t UnitLength() const { return static_cast<std::int32_t>(unit.size()); }
  std::int32_t ValueLength() const { return static_cast<std::int32_t>(value.size()); }

  void SetName(std::optional<std::string_view> text);
  void SetCaption(std::string_view text) { caption.assign(text); }
  void SetUnit(std::string_view text) { unit.assign(text); }
  void SetValue(std::string_view text) { value.assign(text); }

  // Equal texts; an absent name equals an empty one, as in the stream.
  friend bool operator==(const CParameter& a, const CParameter& b) {
    return a.Name() == b.Name() && a.caption == b.caption && a.unit == b.unit &&
           a.value == b.value;
  }

 private:
  std::optional<std::string> name;
  std::string caption;
  std::string unit;
  std::string value;
  std::uint16_t type = kType;
};
