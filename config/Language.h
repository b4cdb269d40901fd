#pragma once
#include <string>

// The text of a language key in the current language, or the caller's built-in default
// when the dictionary has none.
std::string GetLanguageText(const std::string& key, const std::string& defaultText);
