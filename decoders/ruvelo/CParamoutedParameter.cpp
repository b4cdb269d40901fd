/*
 * Binds a parameter to a copy of a screen item row. Format then fills caption, unit and value from
 * the renderer's texts, each cut to the renderer's buffer size and converted from Windows-1251 to
 * UTF-8. Markers carry the kMarkerCaption number and format to the caption "pEmpty".
 */
#include "decoders/ruvelo/CParamoutedParameter.h"

#include "platform/TextCodec.h"

namespace {

// The bytes a renderer text buffer holds without its terminating zero.
constexpr std::size_t kScreenTextLimit = 259;

}  // namespace

std::string ScreenUtf8(std::string_view cp1251) {
  return platform::Cp1251ToUtf8(cp1251.substr(0, kScreenTextLimit));
}

CParamoutedParameter::CParamoutedParameter(std::string_view name, const ScreenItem* item)
    : CParameter(name, "", "", "") {
  if (item)
    itemRef = *item;
  else
    itemRef = ScreenItem{0, -1, nullptr, nullptr, nullptr};
}

CParamoutedParameter CParamoutedParameter::Marker(std::string_view name) {
  const ScreenItem marker{0, kMarkerCaption, nullptr, nullptr, nullptr};
  return CParamoutedParameter(name, &marker);
}

void CParamoutedParameter::Format() {
  std::string caption, unit, value;
  // A row with no test always formats. A row whose test returns nonzero leaves all three texts
  // empty.
  if (!(itemRef.test && itemRef.test() != 0)) {
    if (itemRef.captionKind == 0 && itemRef.caption == kMarkerCaption)
      caption = "pEmpty";
    else
      caption = ScreenUtf8(scr_item_caption(itemRef));
    // Without a value description only the caption is filled, and unit and value stay empty.
    if (itemRef.value) {
      unit = ScreenUtf8(scr_item_unit(itemRef));
      value = ScreenUtf8(scr_item_value(itemRef));
    }
  }
  SetCaption(caption);
  SetUnit(unit);
  SetValue(value);
}
