#include "viewer/ViewerServices.h"

#include "viewer/resources/KLResources.h"
#include "writers/log/KLLog.h"

namespace viewer {

bool LanguageTextsLoaded() { return KLResources::instance().resources_loaded(); }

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
