#pragma once
// "GlobalTable.cfg": what the global search window remembers between runs: the chosen
// record kinds, the window's placement and its column setup.
#include <string>
#include <vector>

#include "config/TablesConfig.h"

namespace records {

class TableGlobalInit;

// The placement of a window or of the desktop (the virtual screen over all monitors).
struct WindowRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// What the configuration object needs of the global search window.
class GlobalViewWindow {
 public:
  virtual ~GlobalViewWindow() = default;
  virtual WindowRect Placement() const = 0;
  virtual void SetPlacement(const WindowRect& rect) = 0;
  virtual WindowRect Desktop() const = 0;
  // The window's union columns; none while it has no list.
  virtual const TFieldList* GlobalFieldList() const = 0;
  // The window's union-table object; none while it has none.
  virtual TableGlobalInit* GlobalInit() const = 0;
};

// Appends the numbers of the text: at a digit the decimal number that starts there, then
// on after the next comma (the rest of the text when none follows).
void ParseSelectedTypes(const std::string& text, std::vector<int>& types);
// The numbers in decimal, joined by ", ".
std::string FormatSelectedTypes(const std::vector<int>& types);

class ViborGlobal_ConfigFile {
 public:
  // fileName: "GlobalTable.cfg" of the program folder unless a test names another.
  explicit ViborGlobal_ConfigFile(std::string fileName = {});

  void SetGlobalViewForm(GlobalViewWindow* window) { window_ = window; }
  // Reads the chosen kinds and the columns, and puts the stored placement on the window
  // (kept inside the desktop).
  void LoadGlobalTableConfig();
  // Rewrites the whole file: the chosen kinds, the window's placement and one section per
  // column of "GLOBAL_TABLE" in the database's order. False when it cannot be written, with
  // the reason in *error.
  bool SaveGlobalTableConfig(const std::vector<int>& selectedTypes, std::string* error = nullptr);

  const std::vector<int>& SelectedTypes() const { return selectedTypes_; }
  const TFieldList& ColumnList() const { return columns_; }
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  GlobalViewWindow* window_ = nullptr;
  std::vector<int> selectedTypes_;
  TFieldList columns_;
};

}  // namespace records
