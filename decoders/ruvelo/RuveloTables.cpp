// The record tables of the report, thickness, scanner-settings and SPS records: each
// table's header, its head row and its data rows, and the parameters only the report
// records have.
#include <algorithm>
#include <cstdlib>

#include "decoders/ruvelo/CRecordRuvelo.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/Thickness.h"
#include "platform/NumberFormat.h"

using platform::FormatC;

namespace {

// Identifies one table of one record type and gives its header id, name and column count. Record
// types with no entry get no table.
struct TableSpec {
  std::int32_t recordType;
  int table;  // index of the record's table
  std::uint16_t id;
  const char* name;
  std::uint16_t columns;
};

// Record type 13827 has two tables: the protocol at index 0 and the settings at index 1. Each
// column count equals the length of the head array AddColumnHeads uses for that table.
constexpr TableSpec kTables[] = {
    {4, 0, RecordTableShortReport, "RecordTableShortReport", 32},
    {517, 0, RecordTableUZT, "RecordTableUZT", 9},
    {1536, 0, RecordTableSettingsSVK, "RecordTableSettingsSVK", 7},
    {13824, 0, RecordTableSettingsSPS, "RecordTableSettingsSPS", 7},
    {13827, 0, RecordTableProtocolSPS, "RecordTableProtocolSPS", 5},
    {13827, 1, RecordTableSettingsSPS, "RecordTableSettingsSPS", 7},
    // Twelve cells a row.
    {13828, 0, RecordTableSPSReport, "RecordTableSPSReport", 12},
};

// A linear search over kTables. It returns null for any type/table pair not listed, and every
// caller then does nothing.
const TableSpec* FindTable(std::int32_t recordType, int table) {
  for (const TableSpec& spec : kTables)
    if (spec.recordType == recordType && spec.table == table) return &spec;
  return nullptr;
}

// Maps each report item code to its cell key. AddReportCell writes a cell only for codes found
// here. 0x800B0000 and 0xC00B0000 both map to "pthDefectCode".
constexpr KeyedCode kReportCells[] = {
    {0x40010000, "pthDefectCount"}, {0x40020000, "pthReportNumPrt"}, {0x40030000, "pthDateTime"},
    {0x80010000, "pthDefectNum"},   {0x800B0000, "pthDefectCode"},   {0xC0010000, "pthObjectSP"},
    {0xC0020000, "pthNeck"},        {0xC0030000, "pthRound"},        {0xC0040000, "pthCrown"},
    {0xC0050000, "pthWeld"},        {0xC0060000, "pthObjNumSP"},     {0xC0070000, "pthNumMelt"},
    {0xC0080000, "pthPlant"},       {0xC0090000, "pthYear"},         {0xC00A0000, "pthSide"},
    {0xC00B0000, "pthDefectCode"},  {0xC00C0000, "pthParam1"},       {0xC00D0000, "pthParam2"},
    {0xC0100000, "pthObject"},      {0xC0110000, "pthObjNum"},       {0xC0130000, "pthClock"},
    {0xC0140000, "pthX"},           {0xC0150000, "pthY"},            {0xC0190000, "pthNumWheel"},
    {0xC01B0000, "pthNumPrtControl"}, {0xC01C0000, "pthAutoDefect"}, {0xC0200000, "pthWPlace"},
    {0xC0210000, "pthWOrdnum"},     {0xC0220000, "pthWCoordHod"},    {0xC0230000, "pthWCoordKmetr"},
    {0xC0240000, "pthWCoordMetr"},  {0xC0250000, "pthWCoordMmetr"},  {0xC0260000, "pthWCoordZveno"},
    {0xC0270000, "pthWCoordPiket"}, {0xC0280000, "pthWCoordPut"},    {0xC0290000, "pthWCoordNit"},
    {0xC02A0000, "pthWCoordRels"},
};

// A head cell: the key, the caption (a language text, or a literal when text is 0) and
// the unit (a language text, 0 for none).
struct Head {
  const char* key;
  int text;
  const char* literal = "";
  int unit = 0;
};

// Thirty-two heads, matching the 32 columns of RecordTableShortReport and the 32 cells
// AddReportRow writes for a full type-4 row.
constexpr Head kShortReportHeads[] = {
    {"pthNumber", 132},     {"pthParam1", 162},      {"pthObjectSP", 161},
    {"pthParam2", 163},     {"pthNeck", 158},        {"pthRound", 166},
    {"pthCrown", 151},      {"pthWeld", 170},        {"pthObjNumSP", 160},
    {"pthNumMelt", 159},    {"pthX", 0, "X", 157},   {"pthY", 0, "Y", 157},
    {"pthClock", 150},      {"pthPlant", 164},       {"pthYear", 171},
    {"pthSide", 167},       {"pthPlace", 0, "Место"}, {"pthOrdnum", 0, "Пор. номер"},
    {"pthCoordHod", 0, "Ход"}, {"pthCoordKmetr", 0, "Кметр"}, {"pthCoordMetr", 0, "Метр"},
    {"pthCoordMmetr", 0, "Мметр"}, {"pthCoordZveno", 0, "Звено"}, {"pthCoordPiket", 0, "Пикет"},
    {"pthCoordPut", 0, "Путь"}, {"pthCoordNit", 0, "Нить"}, {"pthCoordRels", 0, "Рельс"},
    {"pthDefectCount", 154}, {"pthDefectCode", 153}, {"pthReportNumPrt", 165},
    {"pthDateTime", 0, "Дата записи"}, {"pthAutoDefect", 0, "Автозаключение"},
};
// Nine heads. AddUZTCell indexes them by data column 0..8, so each data cell repeats its head's
// caption and unit.
constexpr Head kUztHeads[] = {
    {"pthNumber", 132}, {"pthDate", 152},       {"pthTime", 169},
    {"pthX", 0, "X", 157}, {"pthY", 0, "Y", 157}, {"pthClock", 150},
    {"pthThick", 168, "", 157}, {"pthMethod", 155}, {"pthLimit", 156},
};
// Seven heads, one per cell of AddScannerZoneRow: the number, four switches, and the cross and
// along values.
constexpr Head kSvkHeads[] = {
    {"pthNumber", 132},      {"pthZonaPoperek", 175}, {"pthZonaProdol", 176},
    {"pthZonaSmeshen", 177}, {"pthZonaAbsolut", 172}, {"pthZonaCross", 174},
    {"pthZonaAlong", 173},
};
// Seven heads, one per cell of AddSettingsSPSRow. pthMVTPNum has an empty caption and gets its
// unit from AddColumnHeads.
constexpr Head kSettingsSpsHeads[] = {
    {"pthNumber", 0, "№"},           {"pthMVTPTypeS", 0, "Тип МВТП"},
    {"pthMVTPNum", 0, ""},           {"pthZonasCount", 0, "Количество зон"},
    {"pthSettingZona", 0, "Настроечная зона"}, {"pthGain", 0, "Усиление"},
    {"pthFilterStep", 0, "Шаг фильтрации"},
};
// Five heads, one per cell of AddProtocolSPSRow.
constexpr Head kProtocolSpsHeads[] = {
    {"pthNumber", 0, "№"},        {"pthMVTPTypeP", 0, "Тип МВТП"}, {"pthMVTPZonas", 0, "Зоны МВТП"},
    {"pthControlZona", 0, "Зона контроля"}, {"pthResult", 0, "Результат"},
};
// Twelve heads, matching a full type-13828 row: the number, the wheel, the USK name and nine
// report cells.
constexpr Head kSpsReportHeads[] = {
    {"pthNumber", 132}, {"pthNumWheel", 198},  {"pthUSK_VT", 118},      {"pthRound", 166},
    {"pthCrown", 151},  {"pthWeld", 170},      {"pthSide", 167},        {"pthDefectCount", 154},
    {"pthDefectCode", 153}, {"pthReportNumPrt", 165}, {"pthNumControlPrt", 199},
    {"pthAutoDefect", 0, "Автозак."},
};

// After the scanner rows the first scanner is current again, with its probe setup.
void ReselectFirstScanner(int count) {
  // A count below 1 means no row changed the current config, so nothing is reselected.
  if (count < 1) return;
  Screen().scanner.currentConfig = 0;
  scr_load_probe_setup();
}

// The value text of a settings item, as UTF-8; empty when the renderer has no such item.
std::string ItemValue(ItemFamily family, int caption) {
  // ItemValue returns an empty string when the renderer has no such item.
  const ScreenItem* item = RuveloSettingsItem(family, caption);
  return item ? ScreenUtf8(scr_item_value(*item)) : std::string();
}

// Kinds 1, 4, 5 and 7 get full report rows; every other kind gets the number only.
bool FullReportKind(int kind) { return kind == 1 || kind == 4 || kind == 5 || kind == 7; }

// A report (short or SPS) of a kind without full rows carries one cell a row: its number.
bool NumberOnlyReport(int recordType, int kind) {
  // Example: record type 13828 with kind 3 gives a one-column table, while type 517 is never cut
  // down, whatever its kind.
  return (recordType == 4 || recordType == 13828) && !FullReportKind(kind);
}

}  // namespace

// Fills the header of the selected table (Current()). If the type/table pair has no spec, the
// header is left untouched. Rows start at 0, and AddTableRows sets the real count. Number-only
// reports declare 1 column, to match their single cell per row.
void CRecordRuvelo::SetTableHeader() {
  const TableSpec* spec = FindTable(recordType, currentTable);
  if (!spec) return;
  RecordTableHeader& h = Current().header;
  h.id = spec->id;
  h.name = spec->name;
  h.flag = 1;
  h.columns = spec->columns;
  if (NumberOnlyReport(recordType, deviceKind)) h.columns = 1;
  h.rows = 0;
}

// Writes one head cell per column. A head uses its language text when text is non-zero, otherwise
// its literal. Types without a table add nothing, and number-only reports keep only the first
// head, pthNumber.
void CRecordRuvelo::AddColumnHeads() {
  std::span<const Head> heads;
  switch (recordType) {
    case 4: heads = kShortReportHeads; break;
    case 517: heads = kUztHeads; break;
    case 1536: heads = kSvkHeads; break;
    case 13824: heads = kSettingsSpsHeads; break;
    case 13827: heads = currentTable == 0 ? std::span<const Head>(kProtocolSpsHeads)
                                          : std::span<const Head>(kSettingsSpsHeads);
      break;
    case 13828: heads = kSpsReportHeads; break;
    default: return;
  }
  if (NumberOnlyReport(recordType, deviceKind)) heads = heads.first(1);
  for (const Head& head : heads) {
    std::string_view key = head.key;
    // In the second table of 13827, this head takes the key that AddSettingsSPSRow writes,
    // "pthCalibrZona".
    if (recordType == 13827 && currentTable == 1 && key == "pthSettingZona") key = "pthCalibrZona";
    // pthMVTPNum has a fixed unit string; other heads use their unit text, or no unit when unit is
    // 0.
    const std::string unit = key == "pthMVTPNum" ? std::string("№ МВТП")
                             : head.unit      ? Text(head.unit)
                                              : std::string();
    AddCell(key, head.text ? Text(head.text) : std::string(head.literal), unit, "");
  }
}

// Resets the row count of the selected table, dispatches by record type, and then copies the count
// into the header as 16 bits. Types with no table spec return before anything changes.
void CRecordRuvelo::AddTableRows() {
  if (!FindTable(recordType, currentTable)) return;
  Current().rowsMade = 0;
  switch (recordType) {
    case 4:
    case 13828: AddReportRows(); break;
    case 1536: {
      const int zones = static_cast<int>(Screen().scanner.zoneCount);
      // The zone count is capped at kScannerZones.
      for (int i = 0; i < zones && i < kScannerZones; ++i) AddScannerZoneRow(i);
      break;
    }
    case 13824: {
      const int count = static_cast<int>(Screen().scanner.configCount);
      for (int i = 0; i < count && i < kScannerConfigs; ++i) AddSettingsSPSRow(i);
      // The row loop leaves the last scanner current; this puts the first one back.
      ReselectFirstScanner(count);
      break;
    }
    case 13827: AddProtocolSPSRows(); break;
    case 517: AddUZTRows(); break;
    default: break;
  }
  // The header declares the rows whose cells the table carries.
  Current().header.rows = static_cast<std::uint16_t>(Current().rowsMade);
}

// Adds pRecNumStr first, then one row per entry, capped at kShortReportEntries.
void CRecordRuvelo::AddReportRows() {
  AddSetting("pRecNumStr", 1118);
  const std::uint32_t count =
      std::min<std::uint32_t>(Screen().shortReport.entryCount, kShortReportEntries);
  for (std::uint32_t i = 0; i < count; ++i) AddReportRow(static_cast<int>(i));
}

void CRecordRuvelo::AddReportRow(int entry) {
  const ShortReport& report = Screen().shortReport;
  // Checked again because entry can be any int, not only an index from AddReportRows.
  const std::uint32_t count = std::min<std::uint32_t>(report.entryCount, kShortReportEntries);
  if (entry < 0 || static_cast<std::uint32_t>(entry) >= count) return;
  // The entry's whole record information, codes and values, becomes the current one.
  Screen().info = report.entries[static_cast<std::size_t>(entry)];
  // headerFlags 1 adds the fixed description parameters for this entry and counts no row.
  // headerFlags 2 writes a table row. Any other value adds nothing.
  const std::uint32_t scanning = headerFlags;
  if (scanning == 1) {
    AddFixedDescriptionParameters();
    return;
  }
  if (scanning != 2) return;
  AddCell("pthNumber", Text(132), "", FormatC("%3d", entry + 1));
  ++Current().rowsMade;
  const int kind = deviceKind;
  // Kinds without full rows stop after the number cell, to match their one-column header.
  if (!FullReportKind(kind)) return;
  if (recordType == 4) {
    AddReportCell(0xC00C0000);
    // Kinds 1 and 7 fill pthObjectSP and pthObjNumSP from items 0xC0100000 and 0xC0110000 instead
    // of the report cells 0xC0010000 and 0xC0060000.
    if (kind == 1 || kind == 7)
      AddItemCell("pthObjectSP", scr_find_item(0xC0100000).item);
    else
      AddReportCell(0xC0010000);
    for (ItemCode code : {0xC00D0000u, 0xC0020000u, 0xC0030000u, 0xC0040000u, 0xC0050000u})
      AddReportCell(code);
    if (kind == 1 || kind == 7)
      AddItemCell("pthObjNumSP", scr_find_item(0xC0110000).item);
    else
      AddReportCell(0xC0060000);
    for (ItemCode code :
         {0xC0070000u, 0xC0140000u, 0xC0150000u, 0xC0130000u, 0xC0080000u, 0xC0090000u,
          0xC00A0000u, 0xC0200000u, 0xC0210000u, 0xC0220000u, 0xC0230000u, 0xC0240000u,
          0xC0250000u, 0xC0260000u, 0xC0270000u, 0xC0280000u, 0xC0290000u, 0xC02A0000u,
          0x40010000u, 0xC00B0000u, 0x40020000u, 0x40030000u, 0xC01C0000u})
      AddReportCell(code);
  } else if (recordType == 13828) {
    AddReportCell(0xC0190000);
    // The USK name is the value of settings item 1539, not a report cell.
    AddItemCell("pthUSKName", RuveloSettingsItem(1539));
    for (ItemCode code : {0xC0030000u, 0xC0040000u, 0xC0050000u, 0xC00A0000u, 0x40010000u,
                          0xC00B0000u, 0x40020000u, 0xC01B0000u, 0xC01C0000u})
      AddReportCell(code);
  }
}

// A code not in kReportCells writes no cell, which leaves that row one cell short. The item's
// present flag is passed with it.
void CRecordRuvelo::AddReportCell(ItemCode code) {
  for (const KeyedCode& k : kReportCells) {
    if (k.code != code) continue;
    const ItemDescriptor& found = scr_find_item(code);
    AddItemCell(k.key, found.item, found.present != 0);
    return;
  }
}

// Only SPS report records (13828) get these object parameters.
void CRecordRuvelo::AddReportObjectParameters() {
  if (recordType != 13828) return;
  AddItem("pObjectSP", 0xC0010000);
  AddItem("pObjNumSP", 0xC0060000);
  AddItem("pNumMelt", 0xC0070000);
  AddItem("pPlant", 0xC0080000);
  AddItem("pYear", 0xC0090000);
}

// Types 1536 and 13824 fill their one table. Type 13827 fills table 0, adds a second table,
// selects it and fills it, then selects table 0 again. Every fill reads currentTable, so this
// order decides which spec and heads each table gets.
void CRecordRuvelo::AddSettingsTables() {
  auto fill = [this] {
    SetTableHeader();
    AddColumnHeads();
    AddTableRows();
  };
  if (recordType == 1536 || recordType == 13824) {
    fill();
  } else if (recordType == 13827) {
    fill();
    addTable();
    selectTable(1);
    fill();
    selectTable(0);
  }
}

void CRecordRuvelo::AddDepthParameters() {
  if (recordType != 517) return;
  AddSetting("pDepNom", 1383);
  AddSetting("pDepMin", 1382);
  AddSetting("pDepMax", 1380);
  AddSetting("pDepNumStr", 20);
  // Runs after the limit settings and before the four statistics items are read.
  scr_depth_statistics();
  AddSetting("pDepthMin", 1372);
  AddSetting("pDepthMax", 1371);
  AddSetting("pDepthAv", 1370);
  AddSetting("pDepthSqrt", 1373);
  // Built from the two limits and the status bit; see MakeDepthValidParameter.
  parameters.push_back(MakeDepthValidParameter());
  SetTableHeader();
  AddColumnHeads();
  AddTableRows();
}

void CRecordRuvelo::AddScannerZoneRow(int index) {
  if (index < 0 || index >= kScannerZones) return;
  // Selects the zone before its CurrentZone items are read, so every value in the row belongs to
  // this zone.
  scr_set_current_zone(index);
  AddCell("pthNumber", Text(132), "", FormatC("%3d", index + 1));
  ++Current().rowsMade;
  // Set or clear: screen text 1581 or 1580.
  static constexpr std::pair<const char*, int> kSwitches[] = {
      {"pthZonaPoperek", 1577}, {"pthZonaProdol", 1578}, {"pthZonaSmeshen", 1579},
      {"pthZonaAbsolut", 1575}};
  auto value = [](int caption) { return ItemValue(ItemFamily::CurrentZone, caption); };
  for (const auto& [key, caption] : kSwitches) AddCell(key, "", "", value(caption));
  AddCell("pthZonaCross", "", "", value(1141));
  AddCell("pthZonaAlong", "", "", value(1140));
}

void CRecordRuvelo::AddProtocolSPSRows() {
  // Runs before either table's rows.
  scr_init_scan_table();
  if (currentTable == 0) {
    // The same cap as the scan count of the frame sequence.
    const int scans = static_cast<int>(std::min<std::uint32_t>(Screen().scans.scanCount, kScanSlots));
    for (int i = 0; i < scans; ++i) AddProtocolSPSRow(i);
  } else {
    const int count = static_cast<int>(Screen().scanner.configCount);
    for (int i = 0; i < count && i < kScannerConfigs; ++i) AddSettingsSPSRow(i);
    ReselectFirstScanner(count);
  }
}

void CRecordRuvelo::AddProtocolSPSRow(int scan) {
  if (scan < 0 || scan >= kScanSlots) return;
  AddCell("pthNumber", Text(132), "", FormatC("%3d", scan + 1));
  ++Current().rowsMade;
  std::string title;
  scr_scan_title(&title, scan);
  // Splits the title at the first comma and skips two characters after it, the comma and the one
  // that follows. "A, 1-3" gives type "A" and zones "1-3". With no comma the whole title is the
  // type and zones stay empty. A trailing comma also gives empty zones, because std::min clamps
  // the start to the title's end.
  const std::size_t comma = title.find(',');
  const std::string type = title.substr(0, comma);
  std::string zones;
  if (comma != std::string::npos) zones = title.substr(std::min(title.size(), comma + 2));
  AddCell("pthMVTPTypeP", "", "", ScreenUtf8(type));
  AddCell("pthMVTPZonas", "", "", ScreenUtf8(zones));
  const ScanEntry& entry = Screen().scans.table[static_cast<std::size_t>(scan)];
  AddCell("pthMVTPControlZona", "", "", ScreenUtf8(scr_zone_name(entry.configNumber)));
  const ScreenItem& result = Screen().scans.scanItems[static_cast<std::size_t>(scan)];
  AddCell("pthResult", "", "", ScreenUtf8(scr_item_value(result)));
}

void CRecordRuvelo::AddSettingsSPSRow(int scanner) {
  if (scanner < 0 || scanner >= kScannerConfigs) return;
  ScannerState& s = Screen().scanner;
  // Makes this scanner current and loads its probe setup before its items are read. That is why
  // ReselectFirstScanner runs after the loop.
  s.currentConfig = scanner;
  scr_load_probe_setup();
  AddCell("pthNumber", Text(132), "", FormatC("%3d", scanner + 1));
  ++Current().rowsMade;
  // The screen text first, then the language text joins it.
  AddCell("pthMVTPTypeS", "", "",
          ScreenUtf8(std::string(scr_text(1015))) + " " + Text(132) +
              FormatC("%2d", static_cast<int>(s.configs[static_cast<std::size_t>(scanner)].number)));
  auto value = [](int caption) { return ItemValue(ItemFamily::ScannerSettings, caption); };
  // The number item's caption moves with the row: scanner 2 reads caption 1147.
  AddCell("pthMVTPNum", "", "", value(1145 + scanner));
  AddCell("pthZonasCount", "", "", value(1135));
  AddCell("pthCalibrZona", "", "", value(1126));
  AddCell("pthGain", "", "", value(1132));
  AddCell("pthFilterStep", "", "", value(1143));
}

void CRecordRuvelo::AddUZTRows() {
  constexpr int kColumns = 8;
  // Rows are capped at kMeasurementLimit.
  const int rows = static_cast<int>(std::min<std::uint32_t>(Screen().thickness.count, static_cast<std::uint32_t>(kMeasurementLimit)));
  std::string text;
  for (int r = 0; r < rows; ++r) {
    // c runs from -1 to 7, so scr_thickness_cell is asked for nine cells per row, stored in
    // columns 0..8, and column 0 is pthNumber. rowsMade grows by one per row.
    for (int c = -1; c < kColumns && c + 1 <= kColumns; ++c) {
      scr_thickness_cell(r, c, text);
      AddUZTCell(ScreenUtf8(text), c + 1);
    }
    ++Current().rowsMade;
  }
}

void CRecordRuvelo::AddUZTCell(std::string_view text, int column) {
  // The data cell carries the caption and unit of its column head.
  if (column < 0 || column >= static_cast<int>(std::size(kUztHeads))) return;
  const Head& head = kUztHeads[static_cast<std::size_t>(column)];
  AddCell(head.key, head.text ? Text(head.text) : std::string(head.literal),
          head.unit ? Text(head.unit) : std::string(), text);
}

// Each limit is the value text of its settings item parsed with strtod. A missing item, a null
// value or empty text gives 0. When both the minimum (1382) and maximum (1380) are 0, the value
// stays empty. Otherwise bit 1 of the thickness status picks text 1374 when set and 1375 when
// clear: a status of 3 gives 1374.
CParameter MakeDepthValidParameter() {
  auto limit = [](int caption) {
    const ScreenItem* item = RuveloSettingsItem(caption);
    const std::string text = item && item->value ? scr_item_value(*item) : std::string();
    return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
  };
  std::string value;
  if (limit(1382) != 0 || limit(1380) != 0)
    value = ScreenUtf8(scr_text((Screen().thickness.status & 2u) ? 1374 : 1375));
  return CParameter("pDepthValid", "", "", value);
}
