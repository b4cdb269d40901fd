/*
 * Reads and writes the program-folder configuration files for the main window, over grid,
 * interface and operator state held by reference. Every write reports through Written, which
 * collects the files not saved. The Write methods only collect, while the Save methods write and
 * then call TellNotSaved, so several failures are told at once. SaveOnClose traces the collection
 * and hands it back, leaving it empty. Most writes are skipped unless this run read the interface
 * configuration (ConfigRead).
 */
#include "forms/MainConfig.h"

#include <utility>

#include "config/FormsConfig.h"
#include "config/InterfaceConfig.h"
#include "config/OperatorsConfig.h"
#include "config/TemplatesConfig.h"
#include "forms/MainDatabase.h"
#include "forms/TableTitles.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"

namespace forms {

MainConfigFiles::MainConfigFiles(records::GridState& grid, records::InterfaceState& ui,
                                 OperatorsState& operators, MainDatabase& database,
                                 ConfigTrace trace)
    : grid_(grid), ui_(ui), operators_(operators), database_(database), trace_(std::move(trace)) {}

std::string MainConfigFiles::Path(const char* name) { return platform::ProgramFile(name); }

// Returns true only when the file exists but cannot be read as configuration lines, after tracing
// why. A readable or missing file gives false and is not traced.
bool MainConfigFiles::TraceUnreadable(const std::string& path) const {
  CfgLines lines;
  const platform::ReadStatus read = CfgReadLines(path, lines);
  if (read || !platform::PathExists(path)) return false;
  WriteTrace(trace_, "Cannot use " + path + ", it is left as it is: " + read.Describe());
  return true;
}

void MainConfigFiles::Written(const std::string& path, bool written, const std::string& error) {
  // A saved file is not collected, and neither is one that exists but cannot be read as
  // configuration (TraceUnreadable has traced it).
  if (written || TraceUnreadable(path)) return;
  // The start has told the operator of a file it could not use (UnusableFiles).
  if (platform::AnotherUsersLink(path)) {
    WriteTrace(trace_, error);
    return;
  }
  // Any other failed save is collected, to be told by TellNotSaved or returned by SaveOnClose.
  notSaved_.Note(path, written, error);
}

void MainConfigFiles::TellNotSaved() {
  // The collected text goes to the trace before it is told; Tell is called even when nothing was
  // collected.
  if (!notSaved_.Empty()) WriteTrace(trace_, notSaved_.Text());
  notSaved_.Tell();
}

void MainConfigFiles::LoadTemplates() {
  LoadTemplatesConfig(Path("Templ.cfg"), ui_.TemplateList, trace_);
}

platform::ReadStatus MainConfigFiles::LoadTables() {
  const platform::ReadStatus read =
      LoadTablesConfig(TablesPath(), grid_.typesList, database_.Catalog(), trace_);
  // A failed read is traced only when the file exists but is unreadable.
  if (!read) TraceUnreadable(TablesPath());
  return read;
}

bool MainConfigFiles::LoadInterface() {
  if (LoadInterfaceConfig(Path("Interface.cfg"), ui_.Interface, trace_)) return true;
  TraceUnreadable(Path("Interface.cfg"));
  // The load failed. The result is false only when no regular file stands at the path, and true
  // when a file is there but could not be used.
  return !platform::NoRegularFileAt(Path("Interface.cfg"));
}

void MainConfigFiles::LoadOperators() {
  const platform::ReadStatus read = LoadOperatorsConfig(Path("Operators.cfg"), operators_.OperatorList);
  operators_.OperatorsRead = read.ok;
  // A failed read is traced only when it carries a text.
  if (!read.ok && !read.text.empty())
    WriteTrace(trace_, Path("Operators.cfg") + ": " + read.Describe());
}

bool MainConfigFiles::LoadLanguages(std::vector<TLanguageItem>& items) const {
  return LoadLanguagesConfig(Path("Languages.cfg"), items);
}

std::vector<std::pair<std::string, std::string>> MainConfigFiles::UnusableFiles() const {
  std::vector<std::pair<std::string, std::string>> unusable;
  // Missing files are not listed. Another user's link is listed with its own text, and an existing
  // file with the text of its failed read.
  for (const char* name : {"Languages.cfg", "Tables.cfg", "Forms.cfg", "Interface.cfg"}) {
    const std::string path = Path(name);
    CfgLines lines;
    if (platform::AnotherUsersLink(path)) {
      unusable.emplace_back(path, platform::AnotherUsersLinkText());
    } else if (platform::PathExists(path)) {
      if (const platform::ReadStatus read = CfgReadLines(path, lines); !read)
        unusable.emplace_back(path, read.text);
    }
  }
  return unusable;
}

int MainConfigFiles::StoredLanguageNumber() const { return LoadLanguageNumber(TablesPath()); }

void MainConfigFiles::WriteInterface(const WindowLayout& layout) {
  if (!ui_.ConfigRead) return;
  TInterfaceConfig& ic = ui_.Interface;
  // The layout is copied into the held interface configuration before the save, so it stays there
  // even if the save fails.
  ic.Width = layout.Width;
  ic.Height = layout.Height;
  ic.Left = layout.Left;
  ic.Top = layout.Top;
  ic.Title = layout.Title;
  ic.ViewDocum = layout.ViewDocum;
  ic.WidthDocum = layout.WidthDocum;
  ic.CurrentType = grid_.CurrentType;
  std::string error;
  const std::string path = Path("Interface.cfg");
  Written(path, SaveInterfaceConfig(path, ic, &error), error);
}

void MainConfigFiles::WriteColumnWidths(const std::vector<TGridColumn>& columns) {
  // Nothing is written before the configuration was read, while no fields are shown, or when the
  // kind shown has no section number above 0 in the tables file.
  if (!ui_.ConfigRead || grid_.FieldList.empty()) return;
  int section = KindSectionNumber(grid_.typesList, grid_.CurrentType);
  if (section <= 0) return;
  std::string error;
  Written(TablesPath(), SaveFieldWidths(TablesPath(), section, grid_.FieldList, columns, &error),
          error);
}

void MainConfigFiles::WriteSortOrder() {
  std::string error;
  Written(TablesPath(),
          ::SaveSortOrder(TablesPath(), SortOrderKept(),
                          KindSectionNumber(grid_.typesList, grid_.CurrentType), false, &error),
          error);
}

const TSortList& MainConfigFiles::SortOrderKept() const {
  // SavedSortList, when not empty, is written instead of the current SortList.
  return grid_.SavedSortList.empty() ? grid_.SortList : grid_.SavedSortList;
}

void MainConfigFiles::WriteSelection() {
  std::string error;
  Written(TablesPath(),
          ::SaveSelection(TablesPath(), KindSectionNumber(grid_.typesList, grid_.CurrentType),
                          grid_.FieldList, &error),
          error);
}

void MainConfigFiles::WriteOperators() {
  // The stored operators are written back only when this run read them.
  if (!operators_.OperatorsRead) return;
  std::string error;
  const std::string path = Path("Operators.cfg");
  Written(path, SaveOperatorsConfig(path, operators_.OperatorList, &error), error);
}

void MainConfigFiles::WriteTypeVisibility() {
  // With no kinds listed there is no visibility to write.
  if (grid_.typesList.empty()) return;
  std::string error;
  Written(TablesPath(), SaveTypeVisibility(TablesPath(), grid_.typesList, &error), error);
}

void MainConfigFiles::SaveInterface(const WindowLayout& layout) {
  WriteInterface(layout);
  TellNotSaved();
}

void MainConfigFiles::SaveColumnWidths(const std::vector<TGridColumn>& columns) {
  WriteColumnWidths(columns);
  TellNotSaved();
}

void MainConfigFiles::SaveLayout(const WindowLayout& layout,
                                 const std::vector<TGridColumn>& columns) {
  WriteInterface(layout);
  WriteColumnWidths(columns);
  TellNotSaved();
}

void MainConfigFiles::SaveSortOrder() {
  WriteSortOrder();
  TellNotSaved();
}

void MainConfigFiles::SaveSelection() {
  WriteSelection();
  TellNotSaved();
}

void MainConfigFiles::SaveOperators() {
  WriteOperators();
  TellNotSaved();
}

bool MainConfigFiles::SaveForms(std::string* error) {
  return WriteFormsConfig(Path("Forms.cfg"), error);
}

void MainConfigFiles::SaveConfiguration(const WindowLayout& layout,
                                        const std::vector<TGridColumn>& columns) {
  if (!ui_.ConfigRead) return;
  WriteInterface(layout);
  WriteColumnWidths(columns);
  // Selection and sort order are written only for a kind with a section in the tables file.
  if (KindSectionNumber(grid_.typesList, grid_.CurrentType) > 0) {
    WriteSelection();
    WriteSortOrder();
  }
  WriteOperators();
  WriteTypeVisibility();
  TellNotSaved();
}

SettingsNotSaved MainConfigFiles::SaveOnClose(const WindowLayout& layout,
                                              const std::vector<TGridColumn>& columns) {
  if (ui_.ConfigRead) {
    // On close the sort order is written only while a kind's fields are shown, and the selection
    // is not written.
    if (!grid_.FieldList.empty()) WriteSortOrder();
    WriteInterface(layout);
    WriteColumnWidths(columns);
    WriteTypeVisibility();
  }
  if (!notSaved_.Empty()) WriteTrace(trace_, notSaved_.Text());
  // The collection goes to the caller, and notSaved_ starts empty again.
  return std::exchange(notSaved_, {});
}

void MainConfigFiles::SaveLanguage(int current) {
  const std::string tables = TablesPath();
  const std::string languages = Path("Languages.cfg");
  std::string error;
  Written(languages, SaveLanguagesConfig(languages, &error), error);
  // Each error text is cleared so that one write's error is not reported for the next.
  error.clear();
  Written(tables, TranslateTablesConfig(tables, &error), error);
  error.clear();
  Written(tables, SaveLanguageNumber(tables, current, &error), error);
  TellNotSaved();
}

void MainConfigFiles::TranslateTables() {
  std::string error;
  Written(TablesPath(), TranslateTablesConfig(TablesPath(), &error), error);
  TellNotSaved();
}

void MainConfigFiles::TranslateForms() {
  std::string error;
  Written(Path("Forms.cfg"), TranslateFormsConfig(Path("Forms.cfg"), &error), error);
  TellNotSaved();
}

}  // namespace forms
