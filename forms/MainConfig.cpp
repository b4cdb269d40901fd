#include "forms/MainConfig.h"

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

void MainConfigFiles::TraceUnreadable(const std::string& path) const {
  CfgLines lines;
  const platform::ReadStatus read = CfgReadLines(path, lines);
  if (!read && platform::PathExists(path))
    WriteTrace(trace_, "Cannot use " + path + ", it is left as it is: " + read.Describe());
}

void MainConfigFiles::LoadTemplates() {
  LoadTemplatesConfig(Path("Templ.cfg"), ui_.TemplateList, trace_);
}

platform::ReadStatus MainConfigFiles::LoadTables() {
  const platform::ReadStatus read =
      LoadTablesConfig(TablesPath(), grid_.typesList, database_.Catalog(), trace_);
  if (!read) TraceUnreadable(TablesPath());
  return read;
}

bool MainConfigFiles::LoadInterface() {
  if (LoadInterfaceConfig(Path("Interface.cfg"), ui_.Interface, trace_)) return true;
  TraceUnreadable(Path("Interface.cfg"));
  return !platform::NoRegularFileAt(Path("Interface.cfg"));
}

void MainConfigFiles::LoadOperators() {
  const platform::ReadStatus read = LoadOperatorsConfig(Path("Operators.cfg"), operators_.OperatorList);
  operators_.OperatorsRead = read.ok;
  if (!read.ok && !read.text.empty())
    WriteTrace(trace_, Path("Operators.cfg") + ": " + read.Describe());
}

bool MainConfigFiles::LoadLanguages(std::vector<TLanguageItem>& items) const {
  return LoadLanguagesConfig(Path("Languages.cfg"), items);
}

std::vector<std::pair<std::string, std::string>> MainConfigFiles::UnusableFiles() const {
  std::vector<std::pair<std::string, std::string>> unusable;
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

void MainConfigFiles::SaveInterface(const WindowLayout& layout) {
  if (!ui_.ConfigRead) return;
  TInterfaceConfig& ic = ui_.Interface;
  ic.Width = layout.Width;
  ic.Height = layout.Height;
  ic.Left = layout.Left;
  ic.Top = layout.Top;
  ic.Title = layout.Title;
  ic.ViewDocum = layout.ViewDocum;
  ic.WidthDocum = layout.WidthDocum;
  ic.CurrentType = grid_.CurrentType;
  if (!SaveInterfaceConfig(Path("Interface.cfg"), ic)) TraceUnreadable(Path("Interface.cfg"));
}

void MainConfigFiles::SaveColumnWidths(const std::vector<TGridColumn>& columns) {
  if (!ui_.ConfigRead || grid_.FieldList.empty()) return;
  int section = KindSectionNumber(grid_.typesList, grid_.CurrentType);
  if (section <= 0) return;
  SaveFieldWidths(TablesPath(), section, grid_.FieldList, columns);
}

void MainConfigFiles::SaveSortOrder() {
  ::SaveSortOrder(TablesPath(), SortOrderKept(),
                  KindSectionNumber(grid_.typesList, grid_.CurrentType), false);
}

const TSortList& MainConfigFiles::SortOrderKept() const {
  return grid_.SavedSortList.empty() ? grid_.SortList : grid_.SavedSortList;
}

void MainConfigFiles::SaveSelection() {
  ::SaveSelection(TablesPath(), KindSectionNumber(grid_.typesList, grid_.CurrentType),
                  grid_.FieldList);
}

void MainConfigFiles::SaveOperators() {
  if (operators_.OperatorsRead) SaveOperatorsConfig(Path("Operators.cfg"), operators_.OperatorList);
}

bool MainConfigFiles::SaveForms(std::string* error) {
  return WriteFormsConfig(Path("Forms.cfg"), error);
}

void MainConfigFiles::SaveConfiguration(const WindowLayout& layout,
                                        const std::vector<TGridColumn>& columns) {
  if (!ui_.ConfigRead) return;
  const std::string tables = TablesPath();
  const int section = KindSectionNumber(grid_.typesList, grid_.CurrentType);
  SaveInterface(layout);
  SaveColumnWidths(columns);
  if (section > 0) {
    ::SaveSelection(tables, section, grid_.FieldList);
    ::SaveSortOrder(tables, SortOrderKept(), section, false);
  }
  // The stored operators are written back only when this run read them.
  SaveOperators();
  if (!grid_.typesList.empty()) SaveTypeVisibility(tables, grid_.typesList);
}

void MainConfigFiles::SaveOnClose(const WindowLayout& layout,
                                  const std::vector<TGridColumn>& columns) {
  if (!ui_.ConfigRead) return;
  const std::string tables = TablesPath();
  if (!grid_.FieldList.empty()) SaveSortOrder();
  SaveInterface(layout);
  SaveColumnWidths(columns);
  if (!grid_.typesList.empty()) SaveTypeVisibility(tables, grid_.typesList);
}

void MainConfigFiles::SaveLanguage(int current) {
  const std::string tables = TablesPath();
  SaveLanguagesConfig(Path("Languages.cfg"));
  TranslateTables();
  SaveLanguageNumber(tables, current);
}

void MainConfigFiles::TranslateTables() {
  if (!TranslateTablesConfig(TablesPath())) TraceUnreadable(TablesPath());
}

void MainConfigFiles::TranslateForms() {
  if (!TranslateFormsConfig(Path("Forms.cfg"))) TraceUnreadable(Path("Forms.cfg"));
}

}  // namespace forms
