#pragma once
// The configuration files of the program folder as the main window reads and writes them:
// "Tables.cfg" (kinds, sort order, selection, column widths, kind visibility, titles of the
// current language), "Interface.cfg", "Operators.cfg", "Templ.cfg", "Languages.cfg" and
// "Forms.cfg". Writing waits until the start has read the configuration; a file is
// written only when its content changes.
#include <string>
#include <vector>

#include "config/ConfigTrace.h"
#include "config/Language.h"
#include "config/TablesConfig.h"
#include "forms/MainStates.h"
#include "forms/SettingsNotSaved.h"
#include "records/link/SessionStates.h"

namespace forms {

class MainDatabase;

// The window's frame and panels as "Interface.cfg" keeps them.
struct WindowLayout {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::string Title;
  bool ViewDocum = false;
  int WidthDocum = 0;
};

class MainConfigFiles {
 public:
  MainConfigFiles(records::GridState& grid, records::InterfaceState& ui,
                  OperatorsState& operators, MainDatabase& database, ConfigTrace trace);

  // A file of the program folder.
  static std::string Path(const char* name);
  std::string TablesPath() const { return Path("Tables.cfg"); }

  void LoadTemplates();
  // Not ok when "Tables.cfg" is there but damaged, with the reason (see LoadTablesConfig).
  platform::ReadStatus LoadTables();
  // False when something other than a regular file (a FIFO, a folder) stands in the place
  // of "Interface.cfg": the defaults hold and nothing is written there.
  bool LoadInterface();
  void LoadOperators();
  bool LoadLanguages(std::vector<TLanguageItem>& items) const;
  // The language "Tables.cfg" holds its titles in.
  int StoredLanguageNumber() const;
  // The settings files the start reads (and closing may write) that are there but cannot
  // be used, each with why in the operator's language: no regular file, too large, not
  // configuration text, or a link that another user made. A missing file is none of them:
  // its defaults stand.
  std::vector<std::pair<std::string, std::string>> UnusableFiles() const;

  // The saves below tell the operator, in one box for each, the files they could not
  // write and why (SettingsNotSaved); a file the start found unusable is left as it is and
  // only traced.

  // The frame, panels and kind shown into "Interface.cfg".
  void SaveInterface(const WindowLayout& layout);
  // The column widths, shown flags and positions of the kind shown.
  void SaveColumnWidths(const std::vector<TGridColumn>& columns);
  // Both of them, as a change of the kind shown writes them.
  void SaveLayout(const WindowLayout& layout, const std::vector<TGridColumn>& columns);
  void SaveSortOrder();
  void SaveSelection();
  // Only a list read from the file may replace it.
  void SaveOperators();
  // "Forms.cfg" written from "Tables.cfg".
  bool SaveForms(std::string* error);
  // The "Конфигурация" command: interface, widths, selection and sort of the kind shown,
  // operators read by this run, kind visibility.
  void SaveConfiguration(const WindowLayout& layout, const std::vector<TGridColumn>& columns);
  // What closing writes back: sort order, interface, widths, kind visibility. What could
  // not be written is handed back to be told (a close that a signal asked for has nobody
  // at the screen to answer a box).
  SettingsNotSaved SaveOnClose(const WindowLayout& layout,
                               const std::vector<TGridColumn>& columns);

  // The current language into "Languages.cfg", the titles of "Tables.cfg" and its
  // language number.
  void SaveLanguage(int current);
  // The titles of "Tables.cfg" and of "Forms.cfg" in the current language.
  void TranslateTables();
  void TranslateForms();

 private:
  // A trace line when the file is there but cannot be read as configuration: the
  // writers leave such a file as it is. True when it traced one.
  bool TraceUnreadable(const std::string& path) const;
  // One writer's outcome into notSaved_; a file the start found unusable only traced.
  void Written(const std::string& path, bool written, const std::string& error);
  // The writers, each noting what it could not write.
  void WriteInterface(const WindowLayout& layout);
  void WriteColumnWidths(const std::vector<TGridColumn>& columns);
  void WriteSortOrder();
  void WriteSelection();
  void WriteOperators();
  void WriteTypeVisibility();
  // Tells what the writers noted since the last telling.
  void TellNotSaved();
  // The kind's order as "Tables.cfg" keeps it: the order shown, or the saved one while the
  // grid shows the kind in its own order for want of room to sort by it.
  const TSortList& SortOrderKept() const;

  records::GridState& grid_;
  records::InterfaceState& ui_;
  OperatorsState& operators_;
  MainDatabase& database_;
  ConfigTrace trace_;
  SettingsNotSaved notSaved_;
};

}  // namespace forms
