/*
 * Reads the main program's configuration files. read_cfg_section loads a file's lines and extracts
 * one section, cfg_section_value reads a named value from such a section, and find_cfg_value scans
 * a file's whole line list for a key.
 */
#include "viewer/ViewerConfig.h"

#include "platform/Prompt.h"

namespace viewer {

// A key matches any line that begins with it. The scan stops at the next line starting with '[',
// so a key is looked for only inside its own section.
void find_cfg_value(const CfgLines& lines, std::size_t& position, const std::string& section,
                    const std::string& key, std::string& result) {
  while (position < lines.size() && lines[position] != section) ++position;
  if (position >= lines.size()) {
    position = lines.size();
    return;
  }
  for (std::size_t i = position + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] == '[') return;
    if (line.compare(0, key.size(), key) == 0) {
      std::string value = CfgLineValue(line);
      if (!value.empty()) result = value;
      return;
    }
  }
}

bool read_cfg_section(const std::string& fileName, const std::string& section, CfgLines& target) {
  target.clear();
  if (fileName.empty()) {
    platform::ShowMessage("Не могу прочесть файл параметр " + fileName);
    return false;
  }
  CfgLines lines;
  if (!CfgReadLines(fileName, lines)) return false;
  CfgExtractSection(&lines, section, &target);
  return true;
}

std::string cfg_section_value(const CfgLines& section, const std::string& name) {
  return CfgGetString(&section, name);
}

}  // namespace viewer
