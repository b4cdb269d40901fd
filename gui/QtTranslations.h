#pragma once
// Qt's own texts (the buttons of message boxes, the file and print dialogs) in the
// program's language.
#include <string>

namespace gui {

// The Qt translation name ("ru", "es") of a language of "Languages.cfg" by its ID
// ("RUS", "ESP"); "en" for English and for an ID the table does not know.
std::string QtLanguageCode(const std::string& languageId);

// Puts Qt's translation of the language in force in place of the one before; English
// needs none. True when Qt now speaks the language (false: its texts stay English).
bool UseQtLanguage(const std::string& languageId);

}  // namespace gui
