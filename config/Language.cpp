#include "config/Language.h"

// The dictionary is not loaded yet: every key gives its built-in default.
std::string GetLanguageText(const std::string&, const std::string& defaultText) {
  return defaultText;
}
