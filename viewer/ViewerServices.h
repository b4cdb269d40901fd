#pragma once
// What the command dispatch needs of the library's language texts and debug log.
#include <string>

namespace viewer {

// The library's language texts, loaded on first use; true when they are there.
bool LanguageTextsLoaded();
// Why they are not there, as the texts component words it.
std::string LanguageTextsErrorText();
// Loads the texts again for the language now stored in "Languages.cfg".
void ReloadLanguageTexts();

// Writes an exception caught at an export to the debug log "KLlog.tst".
void LogException(const char* where, const char* what) noexcept;

}  // namespace viewer
