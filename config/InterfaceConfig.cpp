/*
 * Writes and reads the main window's "Interface" section and converts its backup date between day
 * numbers and "dd.mm.yyyy" text. Encoding counts days from the 1st of January of year 1 and
 * subtracts kDayZero. Decoding shifts the day number and splits it into 400-year eras. The reader
 * takes each value by name and applies fallbacks for the date, "WidthDocum" and "CheckOpera"
 * afterwards.
 */
#include "config/InterfaceConfig.h"

#include "config/CfgFile.h"
#include "config/Language.h"
#include "platform/NumberFormat.h"
#include "platform/Prompt.h"

namespace {

// Days from 0001-01-01 to 1899-12-30 in the proleptic Gregorian calendar.
constexpr std::int64_t kDayZero = 693593;

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(std::int64_t y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 0001-01-01 (day 0) of a valid date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  const std::int64_t p = y - 1;
  // Days in the whole years before y, with a leap day every fourth year except centuries not
  // divisible by 400. For 1899-12-30 this gives 693230, plus 334 for January to November and 29
  // more, which is kDayZero, so that date encodes to 0.
  std::int64_t days = p * 365 + p / 4 - p / 100 + p / 400;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  return days + d - 1;
}

// The leading decimal number at a character position of UTF-8 text; 0 when none (or
// when it does not fit an int).
long long NumberAtChar(const std::string& text, std::size_t charPos) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size(); ++i) {
    // Continuation bytes are skipped, so the break lands on the lead byte of the wanted character;
    // a position past the end leaves i at the end and gives 0.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == charPos) break;
    ++chars;
  }
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    // Stopping above a billion keeps n from overflowing and the later cast to int exact; the 0
    // returned then fails EncodeDayNumber.
    if (n > 1000000000) return 0;
  }
  return n;
}

std::size_t CharCount(const std::string& text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

bool EncodeDayNumber(int year, int month, int day, std::int32_t& dayNumber) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  // Example: 2000-01-01 counts 730119 days from year 1; minus 693593 that gives 36526.
  dayNumber = static_cast<std::int32_t>(DaysFromCivil(year, month, day) - kDayZero);
  return true;
}

void DecodeDayNumber(std::int32_t dayNumber, int& year, int& month, int& day) {
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  std::int64_t z = static_cast<std::int64_t>(dayNumber) - 25569 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February fall in the next year of this March-based count, hence the extra 1.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::string FormatDayNumber(std::int32_t dayNumber) {
  int y = 0, m = 0, d = 0;
  DecodeDayNumber(dayNumber, y, m, d);
  return platform::FormatC("%02d.%02d.%04d", d, m, y);
}

bool SaveInterfaceConfig(const std::string& fileName, const TInterfaceConfig& c,
                         std::string* error) {
  CfgLines list;
  CfgAddSection(&list, "Interface");
  CfgAddInt(&list, "Width", c.Width);
  CfgAddInt(&list, "Height", c.Height);
  CfgAddInt(&list, "Left", c.Left);
  CfgAddInt(&list, "Top", c.Top);
  CfgAddString(&list, "Title", CfgCleanText(c.Title));
  CfgAddInt(&list, "PeriodBackUp", c.PeriodBackUp);
  CfgAddInt(&list, "PeriodBackUpBegin", c.PeriodBackUpBegin);
  CfgAddString(&list, "BackUpDate", FormatDayNumber(c.BackUpDate));
  CfgAddInt(&list, "SizeButtons", c.ButtonSize);
  CfgAddInt(&list, "ViewDocum", c.ViewDocum ? 1 : 0);
  CfgAddInt(&list, "WidthDocum", c.WidthDocum);
  CfgAddString(&list, "Firma", CfgCleanText(c.Firma));
  CfgAddString(&list, "SubFirma", CfgCleanText(c.SubFirma));
  CfgAddInt(&list, "Current", c.CurrentType);
  CfgAddString(&list, "CheckOpera", c.CheckOpera ? "1" : "0");
  CfgAddInt(&list, "AutoConnect", c.AutoConnect ? 1 : 0);
  return CfgWriteLines(fileName, list, std::nullopt, error);
}

platform::ReadStatus LoadInterfaceConfig(const std::string& fileName, TInterfaceConfig& c,
                                         const ConfigTrace& trace) {
  CfgLines s;
  const platform::ReadStatus read = CfgReadSection(fileName, "Interface", s);
  if (!read) return read;

  c.Width = CfgGetInt(&s, "Width");
  c.Height = CfgGetInt(&s, "Height");
  c.Left = CfgGetInt(&s, "Left");
  c.Top = CfgGetInt(&s, "Top");
  c.PeriodBackUp = CfgGetInt(&s, "PeriodBackUp");
  c.PeriodBackUpBegin = CfgGetInt(&s, "PeriodBackUpBegin");

  const std::string date = CfgGetString(&s, "BackUpDate");
  if (date.empty()) {
    c.BackUpDate = 0;
  } else if (CharCount(date) > 9) {
    const long long d = NumberAtChar(date, 0);
    const long long m = NumberAtChar(date, 3);
    const long long y = NumberAtChar(date, 6);
    std::int32_t dayNumber = 0;
    if (EncodeDayNumber(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
                        dayNumber)) {
      c.BackUpDate = dayNumber;
    } else {
      c.BackUpDate = 0;
      platform::ShowErrorMessage(
          GetLanguageText("MessageBackupDateInvalid", "Неверная дата резервной копии:") + date);
    }
  }

  c.ButtonSize = CfgGetInt(&s, "SizeButtons");
  c.ViewDocum = CfgGetInt(&s, "ViewDocum") != 0;
  c.WidthDocum = CfgGetInt(&s, "WidthDocum");
  // A stored width of 0 falls back to 400.
  if (c.WidthDocum == 0) c.WidthDocum = 400;
  c.CurrentType = CfgGetInt(&s, "Current");
  c.SubFirma = CfgGetString(&s, "SubFirma");
  c.Firma = CfgGetString(&s, "Firma");

  const std::string checkOpera = CfgGetString(&s, "CheckOpera");
  std::int32_t value = 0;
  if (checkOpera.empty()) {
    c.CheckOpera = true;
  } else if (CfgParseInt(checkOpera, value)) {
    c.CheckOpera = value != 0;
  } else {
    c.CheckOpera = true;
    WriteTrace(trace, "'CheckOpera' of " + fileName + " is not a number: '" + checkOpera +
                          "'; the option is on");
  }
  c.AutoConnect = CfgGetInt(&s, "AutoConnect") != 0;
  return read;
}
