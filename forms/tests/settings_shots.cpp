// Pictures of every page of the settings window in Russian and English, for looking at
// the layout on a real display:  settings_shots <Languages.txt> <output folder>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QTimer>

#include "config/Language.h"
#include "forms/FormNastr.h"
#include "forms/tests/FakeNastrOwner.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"

using namespace forms;

namespace {


// Builds a field description titled through GetLanguageText, with the field name given as both
// arguments. Visible and Checked are 1, so the field shows on every page of the pictures.
TBaseFieldData Field(const char* name, int kind, const char* min = "", const char* max = "") {
  TBaseFieldData f;
  f.FieldName = name;
  f.Title = GetLanguageText(name, name);
  f.FieldKind = kind;
  f.MinValue = min;
  f.MaxValue = max;
  f.Visible = 1;
  f.Checked = 1;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Exits with 2 when StartPictureProgram refuses the arguments, which are the language file and
  // the output folder.
  if (!formstest::StartPictureProgram(argc, argv)) return 2;
  const char* kinds[] = {"NameZap_Set", "NameZap_ContSet", "NameZap_PEP", "NameZap_Prot",
                         "NameZap_Rep", "NameZap_RepTh", "NameZap_ARD", "NameZap_Blc",
                         "NameZap_Vid", "NameZap_Wnds", "NameZap_Aud"};
  // Language 1 gives the "rus" file names and 2 the "eng" ones. The owner, kinds and window are
  // built anew for each language, so every text comes from that language.
  for (int language : {1, 2}) {
    SetCurrentLanguage(language);
    formstest::FakeNastrOwner owner;
    owner.title = GetLanguageText("NameZap_Prot", "Протоколы");
    owner.fields = {Field("NUMBER", fkInteger), Field("DATEFORM", fkDate, "01.01.2000", "31.12.2099"),
                    Field("TIMEFORM", fkString), Field("RECORD", fkInteger, "1", "65535"),
                    Field("OBJECT", fkEnumString), Field("NAMEOPERA", fkString),
                    Field("OPERNOTE", fkString)};
    // DATEFORM gets a limits selection (type 2) and OBJECT a single value (type 1), so the
    // selection page has rows to draw.
    owner.fields[1].ViborType = 2;
    owner.fields[4].ViborType = 1;
    owner.fields[4].ViborValue = "bridge";
    owner.sort = {{"DATEFORM", owner.fields[1].Title, 1, false},
                  {"RECORD", owner.fields[3].Title, 3, true}};
    TTypeList types;
    // Builds 22 kinds: the 11 titles twice, the second round marked " 2", with codes 256 to 277.
    // Every third kind (0, 3, 6 and so on) is hidden, so the types page shows a long list with
    // mixed ticks.
    for (int i = 0; i < 22; ++i) {
      TTypeDataBase kind;
      kind.TableTitle = GetLanguageText(kinds[i % 11], kinds[i % 11]) + (i >= 11 ? " 2" : "");
      kind.KodType = 256 + i;
      kind.TypeVisible = i % 3 != 0;
      types.push_back(kind);
    }
    records::InterfaceState ui;
    ui.Interface.PeriodBackUp = 30;
    ui.Interface.PeriodBackUpBegin = 1;
    TFormNastr window(ui, types, owner);
    const std::pair<QWidget*, const char*> pages[] = {
        {window.TabSheetSearch, "search"}, {window.TabSheetSortir, "sort"},
        {window.TabSheetBackUp, "backup"}, {window.TabSheetKorvan, "maker"},
        {window.TabSheetVibor, "selection"}, {window.TabSheetZavod, "company"},
        {window.TabSheetTypes, "types"}};
    // Each page is translated, prepared and shown, then given 20 rounds of events before it is
    // grabbed. An example file name is folder/sort-eng.png. The page is closed and hidden before
    // the next Prepare.
    for (auto [page, name] : pages) {
      gui::TranslateForm(&window);
      window.Prepare(page);
      window.show();
      for (int i = 0; i < 20; ++i) app.processEvents();
      const QString file = QString("%1/%2-%3.png").arg(argv[2], name, language == 1 ? "rus" : "eng");
      window.grab().save(file);
      window.FormClose();
      window.hide();
    }
  }
  return 0;
}
