#pragma once
// What the smaller commands of the main window compute, apart from the window: the
// program information, authors and version texts, the table export and the tool-bar
// sizes.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/TablesConfig.h"

namespace forms {

class RecordModel;

// "Help" menu boxes. The dictionary texts of the current language with their defaults.
std::string ProgramInformationText();
std::string AuthorsText();
// buildDate in the compiler's shape "Oct 25 2019", buildTime "12:16:19".
std::string VersionText(const std::string& buildDate, const std::string& buildTime);
// The date and time this build was made, in the shapes above.
std::string BuildDate();
std::string BuildTime();

// The table export's file filter: Excel, text and all files, named in the dictionary's
// language.
std::string ExportFilter();
// The file name of a save dialog's choice: a name (not its folder) without a dot gets the
// extension of the chosen filter entry.
std::string ChosenFileName(const std::string& path, const std::string& filter, int filterIndex);
// The fields of the export: Visible and Checked, in the order of their column position.
std::vector<const TBaseFieldData*> ExportedFields(const TFieldList& fields);
// The export: the header line of titles, then one line per row (the rows of the given
// ascending runs first..last, or every row of the model when none is given); each line ends
// with CR LF. Values come from the model's column of the field's name, as the grid shows
// them. The text goes to write a part at a time, the rows read as it goes; false once write
// was.
bool WriteTableExport(const TFieldList& fields, const RecordModel& model,
                      std::vector<std::pair<int, int>> runs,
                      const std::function<bool(std::string_view)>& write);

// The tool bars at a button size: 0 large, 1 small, 2 modern (anything else counts as 0).
struct ButtonSizeSpec {
  int size;                // the size in force
  const char* menuItem;    // the ticked item
  const char* imageSet;    // folder of the pictures in the resources
  int buttonHeight, buttonWidth;
  int iconSize;
  int barHeight;           // button height + 4
};
ButtonSizeSpec ButtonSizeOf(int size);

}  // namespace forms
