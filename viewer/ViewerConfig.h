#pragma once
// The library's readers of the main program's configuration files ("Forms.cfg",
// "Interface.cfg"). Lines come from CfgReadLines; the value-line parts are those of the
// configuration library (CfgLineName, CfgLineValue).
#include <cstddef>
#include <string>

#include "config/CfgFile.h"

namespace viewer {

// Looks a key up in a section, walking on from position. The section header line is
// given whole ("[Forms]"), the key with its quotes ("\"CountTables\""). The position is
// left on the section's line (at the end of the list when the section was not found), so
// sections are found only in file order. The result is replaced only by a non-empty value.
void find_cfg_value(const CfgLines& lines, std::size_t& position, const std::string& section,
                    const std::string& key, std::string& result);

// Copies one section of a file (its header line first) into target. An empty file name
// shows "Не могу прочесть файл параметр "; false when the file cannot be read.
bool read_cfg_section(const std::string& fileName, const std::string& section, CfgLines& target);

// The value of the first line of a section list whose name equals name; empty when none.
std::string cfg_section_value(const CfgLines& section, const std::string& name);

}  // namespace viewer
