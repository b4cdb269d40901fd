#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "decoders/common/CParameter.h"
#include "decoders/ruvelo/screen/ScreenItems.h"

// The caption number of a marker parameter: its caption reads "pEmpty" and only its key
// tells something.
constexpr int kMarkerCaption = -2;

// A parameter whose caption, unit and value are taken from an instrument screen item when
// the record is formatted. It keeps a copy of the item's row (caption, value description
// and availability test) as the row stood when the parameter was made. A null row gives a
// parameter with an empty caption and no value.
class CParamoutedParameter : public CParameter {
 public:
  static constexpr std::uint16_t kOutedType = 259;

  CParamoutedParameter(std::string_view name, const ScreenItem* item);
  // A marker: caption "pEmpty", no value.
  static CParamoutedParameter Marker(std::string_view name);

  // Fills caption, unit and value from the item as the renderer shows it now, converted
  // to UTF-8; all three stay empty while the item's availability test says it does not
  // apply.
  void Format();

  const ScreenItem& ItemRef() const { return itemRef; }
  std::uint16_t OutedType() const { return kOutedType; }

 private:
  ScreenItem itemRef;
};

using OutedQueue = std::deque<CParamoutedParameter>;

// A screen text (Windows-1251) as UTF-8: cut to 259 bytes first, as the renderer's text
// buffers hold, then converted.
std::string ScreenUtf8(std::string_view cp1251);
