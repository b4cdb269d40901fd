/*
 * Builds and formats one decoded record parameter. The constructor routes the optional name
 * through SetName. An absent name reads back as an empty string but prints as "NULL" in the full
 * text form, and an empty unit drops its separator.
 */
#include "decoders/common/CParameter.h"

CParameter::CParameter(std::optional<std::string_view> nameText, std::string_view captionText,
                       std::string_view unitText, std::string_view valueText)
    : caption(captionText), unit(unitText), value(valueText) {
  SetName(nameText);
}

const std::string& CParameter::Name() const {
  static const std::string empty;
  return name ? *name : empty;
}

void CParameter::SetName(std::optional<std::string_view> text) {
  if (text)
    name.emplace(*text);
  else
    name.reset();
}

std::string CParameter::ToText() const {
  std::string text = "[" + (name ? *name : std::string("NULL")) + "] " + caption;
  if (!unit.empty()) text += ", " + unit;
  return text + ": " + value + "\n";
}

std::string CParameter::ToShortText() const {
  std::string text = caption + " " + value;
  if (!unit.empty()) text += " " + unit;
  return text + "\n";
}
