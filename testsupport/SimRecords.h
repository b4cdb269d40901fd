#pragma once
// The record files that the instrument simulator keeps in "/tmp/data" unless told
// otherwise: three NR58 thickness reports, "105001" to "105003".
#include <map>
#include <string>

#include "testsupport/NR58Fixture.h"

inline std::map<std::string, std::string> SimDataRecords() {
  std::map<std::string, std::string> records;
  for (std::uint32_t i = 1; i <= 3; ++i) {
    ReportSpec report;
    report.recordNumber = i;
    report.objectNumber = "A-" + std::to_string(16 + i);
    records["10500" + std::to_string(i)] = NR58Record(report);
  }
  return records;
}
