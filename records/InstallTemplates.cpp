/*
 * Completes and writes the installer's template list. EnsureStandardTemplates sets the titles of
 * the two standard templates or appends them, so it runs before SaveTemplatesConfig, which turns
 * the list into config lines (one count section, then one numbered section per template) and
 * writes them in a single call as the whole file.
 */
#include "records/InstallTemplates.h"

#include "config/CfgFile.h"

namespace records {

void EnsureStandardTemplates(TTemplateList& templates) {
  static const struct {
    const char* name;
    const char* title;
  } kStandard[] = {{"ORIGIN", "Исходная"}, {"STANDART", "Стандартная"}};
  for (const auto& standard : kStandard) {
    bool found = false;
    for (auto& t : templates) {
      if (t.Name == standard.name) {
        t.Title = standard.title;
        found = true;
        break;
      }
    }
    // Only the first match is retitled; a later duplicate name keeps its own title.
    if (!found) templates.push_back({standard.name, standard.title});
  }
}

bool SaveTemplatesConfig(const std::string& fileName, const TTemplateList& templates,
                         std::string* error, std::optional<mode_t> mode) {
  CfgLines lines;
  CfgAddSection(&lines, "Templates");
  CfgAddInt(&lines, "Count", static_cast<std::int32_t>(templates.size()));
  lines.push_back("");
  for (std::size_t k = 0; k < templates.size(); ++k) {
    // Sections count from 1: the third template (k = 2) goes to "Templates\Template3".
    CfgAddSection(&lines, "Templates\\Template" + std::to_string(k + 1));
    CfgAddString(&lines, "Name", CfgCleanText(templates[k].Name));
    CfgAddString(&lines, "Title", CfgCleanText(templates[k].Title));
    lines.push_back("");
  }
  return CfgWriteLines(fileName, lines, mode, error);
}

}  // namespace records
