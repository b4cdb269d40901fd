/*
 * Turns one NR58 device record into the plug-in's parameter list, its measurement table and the
 * SerializedRecord that joins them. The constructor keeps the host's record type, device kind,
 * input bytes and header-only flag, and copies the report block that the plug-in's reader already
 * parsed from the same input. DoWork first drops earlier results. It then reads the prefix and
 * header again from the input and, only if that succeeds, builds the parameters, the table and the
 * serialized form in that order. Report and object parameters appear only for record type 20997,
 * and the limit rows and statistics rows depend on the report's limit mode and statistics flag.
 * Numbers are formatted with a decimal comma.
 */
#include "decoders/nr58/CRecordNR58.h"

#include <cmath>

#include "decoders/common/Numbers.h"
#include "platform/NumberFormat.h"
#include "platform/TextCodec.h"
#include "runtime/KLResources.h"

using platform::FormatC;

namespace {

// Indexed by report.material; the 11 entries cover indexes 0 to 10, so material 11 or higher gives
// an empty value through FromTable.
constexpr const char* kMaterials[] = {"Сталь",  "Алюминий",   "Медь",       "Латунь",
                                      "Титан",  "Чугун",      "Стекло",     "Плексиглас",
                                      "Полиэтилен", "Керамика", "Другой"};
// Indexed by report.schemeIndex: index 3 or higher gives an empty scheme, while BuildTable
// separately maps indexes 0 and 2 to a method text.
constexpr const char* kSchemes[] = {"Совмещенный", "Раздельный", "РС"};
// Frequencies in MHz, indexed by report.frequencyIndex.
constexpr double kFrequencies[] = {2.5, 5, 10};
// Bytes kept in front of the table for the prefix and the parameter list.
constexpr std::size_t kSerializedSpare = 8192;

template <std::size_t N>
const char* FromTable(const char* const (&table)[N], unsigned index) {
  // An index past the end gives an empty string rather than reading outside the table.
  return index < N ? table[index] : "";
}

// "%<width>.<precision>f" with a decimal comma.
std::string Decimal(int width, int precision, double value) {
  return FixedComma(value, width, precision);
}

std::string Frequency(unsigned index) {
  if (index >= std::size(kFrequencies)) return {};
  double mhz = kFrequencies[index];
  // Values below 10 keep two decimals and 10 keeps one: index 0 gives "2,50", index 1 gives "5,00"
  // and index 2 gives "10,0".
  return mhz < 10 ? Decimal(2, 2, mhz) : Decimal(3, 1, mhz);
}

// Above 999.95 the whole part, below 10 two decimals, else one.
std::string SoundSpeed(double speed) {
  // Infinity also takes this branch, because fabs(inf) > 999.95, and prints as "inf"; -1234.9
  // truncates to -1234 and prints "-1234".
  if (std::fabs(speed) > 999.95) return FormatC("%.0f", std::trunc(speed));
  // For example, 0.5 gives "0,50"; at or above 10, 12.3 gives " 12,3", padded to width 5.
  if (std::fabs(speed) < 10) return Decimal(3, 2, speed);
  return Decimal(5, 1, speed);
}

std::string ControlType(int recordType) {
  // Types 20997 and 517 share one control-type text and 512 has its own; any other type gets an
  // empty value.
  if (recordType == kRecordTypeNR58Report || recordType == 517) return "об измерении толщины";
  if (recordType == 512) return "ультразвуковой толщинометрии";
  return {};
}

}  // namespace

CRecordNR58::CRecordNR58(int type, int kind, std::span<const std::uint8_t> bytes, bool only,
                         const NR58ReportBlock& block)
    : statisticsMode(block.statisticsMode == 1), report(block) {
  // These host values stand only until ParseRecord replaces the type and kind with the record's
  // own.
  recordType = type;
  deviceKind = kind;
  input = bytes;
  headerOnly = only;
}

std::string CRecordNR58::Text(std::string_view cp1251) { return platform::Cp1251ToUtf8(cp1251); }

void CRecordNR58::DoWork() {
  // A second run starts from nothing, so it gives the same result as the first.
  ClearResults();
  // The table is cleared here too, so a record that fails ParseRecord carries no table from an
  // earlier run.
  tableElement.clear();
  // On a parse failure no parameters are added, and the parameter getters then report that there
  // is no list.
  if (!ParseRecord()) return;
  BuildParameters();
  FormatParameters();
  BuildSerializedRecord();
}

bool CRecordNR58::ParseRecord() {
  if (input.empty()) return false;
  DeviceRecordParts parts;
  std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
  // Refused when the prefix or header cannot be read, the data block is longer than 3072 bytes, or
  // the record's parts run past its end.
  if (!ReadNR58Header(bytes, parts)) return false;
  prefix = parts.prefix;
  header = parts.header;
  // The record's own type decides ControlType and which parameters follow. The report block,
  // however, was filled by the reader only for type 20997 and is zero for other types.
  recordType = static_cast<std::int32_t>(header.recordType);
  deviceKind = prefix.DeviceKind();
  return true;
}

void CRecordNR58::AddHeaderParameters() {
  AddParameter({"pRecordNumber", "№", "",
                FormatC("%d", static_cast<std::int32_t>(report.recordNumber + 1u))});
  AddParameter({"pControlType", "", "", ControlType(recordType)});
  AddParameter({"pCreationDate", "от ", "",
                FormatC("%02i%c%02i%c%02i", header.day, '.', header.month, '.', header.year)});
  AddParameter({"pCreationTime", "", "", FormatC("%02i:%02i", header.hour, header.minute)});
  // The name comes from the language texts for the record's device kind; a kind without a text
  // gives whatever default KLResources returns.
  AddParameter({"pDeviceName", "Толщиномер", "",
                KLResources::instance().device_kind_name(deviceKind)});
  AddParameter({"pDeviceNumber", "№", "",
                FormatC("%d", static_cast<std::int32_t>(prefix.DeviceNumber()))});
  AddParameter({"pDeviceVersion", "версия", "",
                FormatC("%02d.%02d.%02d.%02d", prefix.VersionPart(0), prefix.VersionPart(1),
                        prefix.VersionPart(2), prefix.VersionPart(3))});
  // Stored texts are Windows-1251 and are converted to UTF-8 for the list.
  AddParameter({"pLastName", "Оператор", "", Text(report.operatorName)});
  AddParameter({"pComment", "Комментарий", "", Text(header.KeptText())});
}

void CRecordNR58::AddObjectParameters() {
  AddParameter({"pObjectName", "Объект", "", Text(report.objectName)});
  AddParameter({"pObjectNumber", "Номер объекта", "", Text(report.objectNumber)});
}

void CRecordNR58::AddReportParameters() {
  AddParameter({"pMaterial", "Материал", "", FromTable(kMaterials, report.material)});
  AddParameter({"pSpeed", "Скорость звука", "м/с", SoundSpeed(report.soundSpeed)});
  AddParameter({"pPECType", "Тип ПЭП", "", Text(report.probeType)});
  // A probe index outside the table of probe numbers gives no number.
  std::string probeNumber;
  // There are 30 slots, so, for example, probe index 40 leaves the probe number empty instead of
  // reading past the array.
  if (report.probeIndex < kNR58ProbeNumbers)
    probeNumber = FormatC("%d", static_cast<std::int32_t>(report.probeNumbers[report.probeIndex]));
  AddParameter({"pPECNumber", "№ ПЭП", "", probeNumber});
  AddParameter({"pPECScheme", "Схема ПЭП", "", FromTable(kSchemes, report.schemeIndex)});
  AddParameter({"pPECTime", "Время в ПЭП", "мкс", Decimal(3, 2, report.probeTime)});
  AddParameter({"pFrequency", "Частота", "МГц", Frequency(report.frequencyIndex)});
  // Limits are listed only while statistics mode is off. Limit mode 1 shows the lower limit, 2 the
  // upper, 3 both and 0 neither, so the full list shrinks from 20 to 19 or 18 parameters.
  if (!statisticsMode && (report.limitMode == 1 || report.limitMode == 3))
    AddParameter({"pLimitMin", "мин.", "мм", Decimal(3, 2, report.lowerLimit)});
  if (!statisticsMode && (report.limitMode == 2 || report.limitMode == 3))
    AddParameter({"pLimitMax", "макс.", "мм", Decimal(3, 2, report.upperLimit)});
}

void CRecordNR58::AddStatisticsParameters() {
  AddParameter({"pStatisticHeader", "", "", "СТАТИСТИЧЕСКИЕ ДАННЫЕ"});
  AddParameter({"pMedian", "Среднее", "мм", Decimal(8, 2, report.mean)});
  AddParameter({"pStandartDeviation", "СКО", "мм", Decimal(8, 3, report.deviation)});
  AddParameter({"pdX", "dX", "мм", Decimal(8, 3, report.dX)});
  AddParameter({"pIntervalMax", "Интервал достоверности, макс", "",
                Decimal(8, 2, report.intervalMax)});
  AddParameter({"pIntervalMin", "Интервал достоверности, мин", "",
                Decimal(8, 2, report.intervalMin)});
}

void CRecordNR58::BuildTable() {
  // The stored count can reach 255 but is clamped to 99: a count of 200 gives 99 rows.
  const std::size_t rows = report.MeasurementCount();
  // Seven columns; the row count fits in 16 bits because it is at most 99.
  tableHeader = RecordTableHeader{RecordTableNR58, static_cast<std::uint16_t>(rows), 7,
                                  "RecordTableNR58", 1};
  // One caption serves the caption row and every limit cell, chosen by the same mode that decides
  // the limit text.
  const char* limitCaption = statisticsMode ? "Достоверность" : "Допустимость";
  // Room for the cells and, in front of them later, the prefix and the parameter list.
  TableElementWriter cells(kSerializedSpare + 7 * 90 * (rows + 1));
  // The caption row uses its own names and padded captions, such as "pthData" and "pthX", which
  // differ from the row columns below; the tests check both sets exactly as written.
  cells.AddCell("pthNumber", " № ", "", "");
  cells.AddCell("pthData", " Дата ", "", "");
  cells.AddCell("pthTime", " Время ", "", "");
  cells.AddCell("pthX", " Х", "мм", "");
  cells.AddCell("pthMethod", "Метод", "", "");
  cells.AddCell("pthThick", "Толщина", "мм", "");
  cells.AddCell("pthLimit", limitCaption, "", "");

  // The method follows from the scheme alone, so every row gets the same text: scheme 0 and 2 have
  // one, any other scheme leaves it empty.
  const char* method = report.schemeIndex == 0 ? "донный 2"
                       : report.schemeIndex == 2 ? "донный 1"
                                                  : "";
  const TableColumn number("pthNumber", "№", "");
  const TableColumn date("pthDate", "Дата", "");
  const TableColumn time("pthTime", "Время", "");
  const TableColumn dx("pthDx", "Х", "мм");
  const TableColumn methodColumn("pthMethod", "Метод", "");
  const TableColumn thick("pthThick", "Толщина", "мм");
  const TableColumn limitColumn("pthLimit", limitCaption, "");
  // The text of one cell, made in place.
  char text[kNumberTextRoom];
  // Each writer returns the end of what it wrote into text, and this makes a view of that span;
  // the cell must take its text before text is reused.
  auto written = [&text](const char* end) { return std::string_view(text, end - text); };
  // Rows count from 1, so the row number and X both start at one step rather than zero.
  for (std::size_t i = 1; i <= rows; ++i) {
    const NR58Measurement& m = report.measurements[i - 1];
    std::string_view limit;
    if (statisticsMode) {
      // Both bounds are excluded: with the interval (4.75, 5.5), a thickness of 5.0 gives "Да",
      // while 5.5 and 4.75 give "Нет".
      limit = report.intervalMin < m.thickness && m.thickness < report.intervalMax ? "Да" : "Нет";
    } else {
      // Status 2 leaves the cell empty, and any status above 2 gives " - ".
      switch (m.limitStatus) {
        case 0: limit = "Брак"; break;
        case 1: limit = "Годен"; break;
        case 2: break;
        default: limit = " - "; break;
      }
    }
    // X is the row number times the step: with a step of 0.5, row 2 shows "1,00".
    const float x = static_cast<float>(i) * report.xStep;
    // The row number is right-aligned in three characters: 2 becomes "  2".
    cells.AddCell(number, written(WritePaddedInt(text, static_cast<long long>(i), 3)));
    // "%02u-%02u-%02u" and "%02u:%02u": each part at most 3 digits.
    char* end = WritePaddedInt(text, m.day, 2, true);
    *end++ = '-';
    end = WritePaddedInt(end, m.month, 2, true);
    *end++ = '-';
    // The date is day-month-year, each part zero-padded to two digits: 6, 4 and 22 give
    // "06-04-22".
    cells.AddCell(date, written(WritePaddedInt(end, m.year, 2, true)));
    end = WritePaddedInt(text, m.hour, 2, true);
    *end++ = ':';
    cells.AddCell(time, written(WritePaddedInt(end, m.minute, 2, true)));
    cells.AddCell(dx, written(WriteFixedComma(text, x, 3, 2)));
    cells.AddCell(methodColumn, method);
    cells.AddCell(thick, written(WriteFixedComma(text, m.thickness, 3, 2)));
    cells.AddCell(limitColumn, limit);
  }
  // Finish puts the table header in front of the cells written so far and returns the whole
  // element.
  tableElement = cells.Finish(tableHeader);
}

void CRecordNR58::BuildParameters() {
  AddHeaderParameters();
  // The nine header parameters are counted as header fields.
  headerCount = static_cast<std::int32_t>(parameters.size());
  const bool report20997 = recordType == kRecordTypeNR58Report;
  if (headerOnly) {
    // In header-only mode, object name and number also count as header fields for type 20997,
    // giving 11; other types stay at 9. No table or serialized form is built.
    if (report20997) AddObjectParameters();
    headerCount = static_cast<std::int32_t>(parameters.size());
    return;
  }
  if (report20997) {
    AddObjectParameters();
    AddReportParameters();
  }
  // The table is built for every record type outside header-only mode; a record of another type
  // gets only the caption row, because its report block is zero.
  BuildTable();
  // Statistics come after the report parameters, so they end the list.
  if (statisticsMode && report20997) AddStatisticsParameters();
}

void CRecordNR58::BuildParameterList() {
  WriteList();
}

void CRecordNR58::BuildSerializedRecord() {
  BuildParameterList();
  // Header-only mode makes no SerializedRecord, and its getter then leaves the caller's pointer
  // and length untouched.
  if (headerOnly) {
    serializedReady = false;
    return;
  }
  prefixElement.clear();
  // Only type 20997 gets a prefix, and it announces the byte count of the list and table that
  // follow it; for other types the serialized form starts directly with the list.
  if (recordType == kRecordTypeNR58Report)
    prefixElement = WriteRecordPrefix(static_cast<std::uint32_t>(list.size() + tableElement.size()));
  // The prefix and the list go in front of the table, in the room kept for them.
  JoinSerialized(prefixElement + list, tableElement);
}
