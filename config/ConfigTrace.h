#pragma once
#include <functional>
#include <string>

// Where configuration readers write their trace lines (the main window's trace page).
// An empty function drops them.
using ConfigTrace = std::function<void(const std::string&)>;

inline void WriteTrace(const ConfigTrace& trace, const std::string& line) {
  if (trace) trace(line);
}
