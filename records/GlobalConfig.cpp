/*
 * Keeps the global search window's settings in a sectioned text file. Load reads the chosen kinds,
 * applies the stored placement to the window, and reads the numbered column sections. Save
 * rewrites the file from scratch out of the given kinds, the window's placement and its column
 * list matched against the union table's columns. Without a window attached through
 * SetGlobalViewForm, no placement is applied or saved and no column section is written.
 */
#include "records/GlobalConfig.h"

#include <climits>

#include "config/CfgFile.h"
#include "platform/ProgramFolder.h"
#include "records/Catalog.h"
#include "records/GlobalTable.h"

namespace records {
namespace {

const char kFileName[] = "GlobalTable.cfg";
const char kTypesSection[] = "GlobalTable";
const char kInterfaceSection[] = "Interface";
const char kFieldSection[] = "Table/Field";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes 0 to 32 (space and control characters) count as blank; the bytes of multibyte UTF-8 text
// are above 127 and stay.
std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// E.g. "3, 12x5,7" gives 3, then 12 (the "x5" before the next comma is skipped), then 7;
// "99999999999,4" gives only 4, because the oversized number is dropped.
void ParseSelectedTypes(const std::string& text, std::vector<int>& types) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    long long value = 0;
    bool fits = true;
    while (i < n && IsDigit(text[i])) {
      value = value * 10 + (text[i] - '0');
      // Holding the value at INT_MAX keeps the long long from overflowing, however long the digit
      // run.
      if (value > INT_MAX) {
        fits = false;
        value = INT_MAX;
      }
      ++i;
    }
    if (fits) types.push_back(static_cast<int>(value));
    const std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) return;
    i = comma + 1;
  }
}

std::string FormatSelectedTypes(const std::vector<int>& types) {
  std::string text;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(types[i]);
  }
  return text;
}

ViborGlobal_ConfigFile::ViborGlobal_ConfigFile(std::string fileName)
    : fileName_(fileName.empty() ? platform::ProgramFile(kFileName) : std::move(fileName)) {}

void ViborGlobal_ConfigFile::LoadGlobalTableConfig() {
  CfgLines lines;
  CfgReadLines(fileName_, lines);
  CfgLines section;
  CfgExtractSection(&lines, kTypesSection, &section);
  selectedTypes_.clear();
  if (!section.empty()) ParseSelectedTypes(CfgGetString(&section, "SelectedTypes"), selectedTypes_);

  CfgExtractSection(&lines, kInterfaceSection, &section);
  // Without an attached window the stored placement is not applied.
  if (!section.empty() && window_) {
    WindowRect rect;
    rect.Width = CfgGetInt(&section, "Width");
    rect.Height = CfgGetInt(&section, "Height");
    rect.Left = CfgGetInt(&section, "Left");
    rect.Top = CfgGetInt(&section, "Top");
    const WindowRect desktop = window_->Desktop();
    // Computed in long long so that Left plus Width cannot overflow int. With a desktop at Left 0
    // and Width 1920, a stored Left of 2500 or -10 becomes 0.
    const long long right = static_cast<long long>(desktop.Left) + desktop.Width;
    if (rect.Left < desktop.Left || rect.Left > right) rect.Left = desktop.Left;
    // Top is reset only when it lies above the desktop by more than the desktop's height: with Top
    // 0 and Height 1080, -2000 becomes 0 while -500 is kept.
    if (static_cast<long long>(rect.Top) < static_cast<long long>(desktop.Top) - desktop.Height)
      rect.Top = desktop.Top;
    window_->SetPlacement(rect);
  }

  columns_.clear();
  // Sections are read from 1 up to the first missing number, so a gap after section 2 hides
  // section 4 and beyond.
  for (int n = 1;; ++n) {
    CfgExtractSection(&lines, kFieldSection + std::to_string(n), &section);
    if (section.empty()) break;
    TBaseFieldData f;
    f.FieldName = CfgGetString(&section, "Name");
    f.Title = CfgGetString(&section, "Title");
    f.Width = CfgGetInt(&section, "Width");
    f.Visible = CfgGetInt(&section, "Visible");
    f.Checked = CfgGetInt(&section, "Checked");
    f.Index = CfgGetInt(&section, "Index");
    f.ViborValue = CfgGetString(&section, "ViborValue");
    f.ViborFrom = CfgGetString(&section, "ViborFrom");
    f.ViborTo = CfgGetString(&section, "ViborTo");
    f.ViborType = CfgGetInt(&section, "ViborType");
    columns_.push_back(std::move(f));
  }
}

bool ViborGlobal_ConfigFile::SaveGlobalTableConfig(const std::vector<int>& selectedTypes,
                                                   std::string* error) {
  CfgLines lines;
  CfgAddSection(&lines, kTypesSection);
  CfgAddString(&lines, "SelectedTypes", FormatSelectedTypes(selectedTypes));
  lines.push_back("");
  if (window_) {
    const WindowRect rect = window_->Placement();
    CfgAddSection(&lines, kInterfaceSection);
    CfgAddInt(&lines, "Width", rect.Width);
    CfgAddInt(&lines, "Height", rect.Height);
    CfgAddInt(&lines, "Left", rect.Left);
    CfgAddInt(&lines, "Top", rect.Top);
    lines.push_back("");
  }
  const TFieldList* list = window_ ? window_->GlobalFieldList() : nullptr;
  TableGlobalInit* init = window_ ? window_->GlobalInit() : nullptr;
  // Without both the column list and the union-table object no column section is written, so a
  // later Load reads no columns.
  if (list && init) {
    std::vector<std::string> databaseColumns;
    init->ListFields(databaseColumns, kGlobalTable);
    std::vector<std::string> names;
    // Names are compared trimmed and upper-cased; the first list entry with a matching name wins.
    for (const auto& f : *list) names.push_back(UpperName(Trim(f.FieldName)));
    // Sections follow the database's column order and are numbered from 1, as Load expects; a
    // listed column that is absent from the database is not written.
    for (std::size_t n = 0; n < databaseColumns.size(); ++n) {
      CfgAddSection(&lines, kFieldSection + std::to_string(n + 1));
      const std::string wanted = UpperName(Trim(databaseColumns[n]));
      const TBaseFieldData* match = nullptr;
      for (std::size_t i = 0; i < names.size() && !match; ++i)
        if (names[i] == wanted) match = &(*list)[i];
      if (!match) {
        // A database column the window does not list is saved with only Checked 0.
        CfgAddInt(&lines, "Checked", 0);
      } else {
        CfgAddString(&lines, "Name", CfgCleanText(match->FieldName));
        CfgAddString(&lines, "Title", CfgCleanText(match->Title));
        CfgAddInt(&lines, "Width", match->Width);
        // A column is saved as checked only when it is both checked and visible.
        CfgAddInt(&lines, "Checked", match->Checked != 0 && match->Visible != 0 ? 1 : 0);
        CfgAddInt(&lines, "Index", match->Index);
        CfgAddString(&lines, "ViborValue", CfgCleanText(match->ViborValue));
        CfgAddString(&lines, "ViborFrom", CfgCleanText(match->ViborFrom));
        CfgAddString(&lines, "ViborTo", CfgCleanText(match->ViborTo));
        CfgAddInt(&lines, "ViborType", 0);
      }
      lines.push_back("");
    }
  }
  return CfgWriteLines(fileName_, lines, std::nullopt, error);
}

}  // namespace records
