#pragma once
// "Templ.cfg": the views a stored record can be shown in. The main program and the
// installer read it with this one reader.
#include <string>
#include <vector>

#include "config/ConfigTrace.h"
#include "platform/ReadStatus.h"

// One view template.
struct TTemplate {
  std::string Name;   // view key: its first 8 characters are sent with a view command
  std::string Title;  // shown to the operator
};

using TTemplateList = std::vector<TTemplate>;

// Appends the templates of the file to the list. A section runs from its section line
// to the next line that begins with "[" (empty and other lines inside are passed over);
// within a section the last "Name" and "Title" lines win; a template whose section is
// missing is left out. A missing file, "[Templates]" section or "Count" adds nothing; so
// does a "Count" that is not a number, with a trace line. The status is ok but for a file
// that exists and cannot be read, and for such a "Count" (offset: the number of its line).
platform::ReadStatus LoadTemplatesConfig(const std::string& fileName, TTemplateList& list,
                                         const ConfigTrace& trace = {});
