#pragma once
// Rewrites the stored titles of the record kinds and fields in the current language.
#include <string>

namespace forms {

// "TableTitle" of each kind and "Title" of each field of "Tables.cfg" from the texts of
// their table and field names; enumeration texts from FieldName + "_Enum" + k. The whole
// file is written once; a missing or empty file is left alone. False when nothing was
// written; where the file could not be written, with the reason in *error.
bool TranslateTablesConfig(const std::string& tablesFile, std::string* error = nullptr);

// "Title" of each table and field of "Forms.cfg", the same way (no enumerations).
bool TranslateFormsConfig(const std::string& formsFile, std::string* error = nullptr);

// "LanguageNumber" of the section "Tables"; a missing section is not created.
bool SaveLanguageNumber(const std::string& tablesFile, int languageNumber,
                        std::string* error = nullptr);

}  // namespace forms
