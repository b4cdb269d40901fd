#include "viewer/ViewerServices.h"

#include "runtime/KLResources.h"
#include "runtime/KLLog.h"

namespace viewer {

bool LanguageTextsLoaded() {
  // A load that failed is not remembered: every command makes a fresh attempt, so a
  // language file that is put back serves the next command.
  KLResources& texts = KLResources::instance();
  if (texts.resources_loaded()) return true;
  return texts.reload_language_texts() == 0;
}

std::string LanguageTextsErrorText() { return KLResources::instance().resources_error_text(); }

void ReloadLanguageTexts() { KLResources::instance().reload_language_texts(); }

void LogException(const char* where, const char* what) noexcept {
  try {
    std::string text = std::string(where) + ": " + (what ? what : "unknown exception");
    kllog::LogMessage(text);
  } catch (...) {
  }
}

}  // namespace viewer
