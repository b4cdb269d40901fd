#pragma once
// "Templ.cfg" as the installer leaves it: the installed templates with the two standard
// views "ORIGIN" ("Исходная") and "STANDART" ("Стандартная") always among them.
#include <sys/types.h>

#include <optional>
#include <string>

#include "config/TemplatesConfig.h"

namespace records {

// The first template named "ORIGIN", then "STANDART", gets its standard title; a missing
// one is appended.
void EnsureStandardTemplates(TTemplateList& templates);

// Writes the list as the whole file: "[Templates]" with "Count", then one section
// "Templates\TemplateK" with "Name" and "Title" per template, each followed by an empty
// line. False when the file cannot be written, with the reason (naming the file) in *error.
// Without a mode the file is one of its installation's (as CfgWriteLines writes it); a tool
// that builds a release gives the mode of a new file.
bool SaveTemplatesConfig(const std::string& fileName, const TTemplateList& templates,
                         std::string* error = nullptr,
                         std::optional<mode_t> mode = std::nullopt);

}  // namespace records
