#pragma once
// What the cases of the import benchmark share: the number of files and the NR58 files.
#include <string>

#include "testsupport/NR58Fixture.h"

inline constexpr int kFiles = 1000;

// The i-th NR58 thickness report: its own record number and 1 to 99 measurements.
inline std::string NR58File(int i) {
  ReportSpec report;
  report.recordNumber = static_cast<std::uint32_t>(i);
  report.measurements.assign(static_cast<std::size_t>(1 + i % 99), MeasurementSpec{});
  return NR58Record(report);
}

// The program's own import (when the build has the main program's windows); 0 when it
// went through.
int RunProgramCase();
