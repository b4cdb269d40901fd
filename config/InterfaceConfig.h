#pragma once
// "Interface.cfg": the main window's settings between runs.
#include <cstdint>
#include <string>

#include "config/ConfigTrace.h"
#include "platform/ReadStatus.h"

// Dates are day numbers: day 0 is the 30th of December 1899 (no date yet).
// The day number of a calendar date; false for a date that does not exist (years 1 to
// 9999).
bool EncodeDayNumber(int year, int month, int day, std::int32_t& dayNumber);
// The calendar date of a day number.
void DecodeDayNumber(std::int32_t dayNumber, int& year, int& month, int& day);
// "dd.mm.yyyy".
std::string FormatDayNumber(std::int32_t dayNumber);

// The values of the file, held by the main window.
struct TInterfaceConfig {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::string Title;  // written only; the reader leaves it as it is
  std::int32_t PeriodBackUp = 0;
  std::int32_t PeriodBackUpBegin = 0;
  std::int32_t BackUpDate = 0;  // day number
  std::int32_t ButtonSize = 0;
  bool ViewDocum = false;
  std::int32_t WidthDocum = 0;
  std::string Firma;
  std::string SubFirma;
  std::int32_t CurrentType = 0;
  bool CheckOpera = false;
  bool AutoConnect = false;
};

// Writes the whole file: the section "Interface" with its sixteen values. Texts lose the
// characters the format cannot hold (double quotes, line breaks). False when it was not
// written, with the reason in *error (CfgWriteLines).
bool SaveInterfaceConfig(const std::string& fileName, const TInterfaceConfig& config,
                         std::string* error = nullptr);

// Reads the file into config. A missing file or section changes nothing and gives a
// status that is not ok (the reason of CfgReadSection).
// A backup date that is no valid date clears the date and shows the dictionary's
// "MessageBackupDateInvalid" with the text; a date text of 1 to 9 characters leaves the
// date as it was. A "WidthDocum" of 0 gives 400. A missing "CheckOpera" turns the option
// on; one that is not a number also does, with a trace line. The caller applies the
// button size and selects the kind row of CurrentType.
platform::ReadStatus LoadInterfaceConfig(const std::string& fileName, TInterfaceConfig& config,
                                         const ConfigTrace& trace = {});
