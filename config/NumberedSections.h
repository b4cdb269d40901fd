#pragma once
#include <string>
#include <vector>

#include "config/CfgFile.h"

// The numbers n, 1 <= n <= count, for which the lines hold the header "[" + prefix + n + "]"
// (n in plain decimal), in ascending order. Readers that visit sections 1 to a count read
// from the file walk these instead, so a damaged count costs nothing.
std::vector<int> CfgNumberedSections(const CfgLines& lines, const std::string& prefix,
                                     int count);
