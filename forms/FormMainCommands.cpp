// The smaller commands of the main window: help boxes, table export, tool-bar sizes,
// the document pane, the current record to the viewer library and the settings pages.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QIcon>
#include <QLineEdit>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <stdexcept>

#include "config/Language.h"
#include "forms/FormMain.h"
#include "forms/FormNastr.h"
#include "forms/GridModel.h"
#include "forms/MainCommands.h"
#include "forms/MainConfig.h"
#include "forms/RecordGrid.h"
#include "gui/Prompts.h"
#include "gui/ShutdownSignals.h"
#include "gui/Widgets.h"
#include "platform/FileIO.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace forms {
namespace {
std::string Text(const char* key, const char* defaultText) {
  return GetLanguageText(key, defaultText);
}
// Every information box of these commands carries the program caption as its title.
void Inform(const std::string& text) {
  gui::CurrentPrompts().ShowBox(gui::BoxIcon::Information, TFormMain::kAppCaption, text);
}

}  // namespace

void TFormMain::NHelpProgClick() {
  const std::string help = MainConfigFiles::Path("LodexHelp.chm");
  // The help file opens only for language 1, when it exists and the desktop opens it; every other
  // case falls back to the information box.
  if (CurrentLanguage() == 1 && platform::FileExists(help) &&
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help))))
    return;
  Inform(ProgramInformationText());
}

void TFormMain::NHelpAutorClick() { Inform(AuthorsText()); }

void TFormMain::NAboutClick() { Inform(VersionText(BuildDate(), BuildTime())); }

void TFormMain::NSaveExcelClick() {
  // A grid whose view died with its connection is read again first; the export stops when the
  // marks went with it.
  if (!GridViewReady()) return;
  gui::FileDialogRequest request;
  request.filter = ExportFilter();
  request.confirmOverwrite = true;
  auto choice = gui::CurrentPrompts().SaveFile(request);
  if (!choice) return;
  // ChosenFileName may add the chosen filter's extension, so path can differ from the name the
  // dialog confirmed.
  const std::string path = ChosenFileName(choice->path, request.filter, choice->filterIndex);
  // The dialog asked about the name it gave; a file that the added extension names is
  // asked about here.
  if (path != choice->path && platform::FileExists(path) &&
      !gui::CurrentPrompts().AskYesNo(
          kAppCaption, path + "\n" + Text("MessageFileReplace", "Файл уже существует. Заменить его?")))
    return;
  // The marked runs are taken once, before writing, so the export and the later row reset both see
  // the same marks.
  const std::vector<std::pair<int, int>> marked = DBGrid->MarkedRuns();
  std::string error;
  const bool written = platform::WriteFileAtomic(
      path,
      [&](const platform::FileChunkWriter& write) {
        return WriteTableExport(grid_->State.FieldList, *DBGrid->Model(), marked, write);
      },
      0666, &error);
  // An export that gave way to a shutdown signal wrote no file and tells nothing: the
  // program ends.
  if (!written && gui::ShutdownPending()) return;
  // This runs whether or not the file was written (short of a shutdown): with no marks and a
  // non-empty grid, the grid returns to its first row before any failure is thrown.
  if (marked.empty() && DBGrid->Model()->rowCount() > 0) DBGrid->GoToRow(0);
  if (!written) throw std::runtime_error(error);
}

void TFormMain::SetButtonSize(int size) {
  // Exactly one of the three size items stays checked: the one whose name equals spec.menuItem.
  const ButtonSizeSpec spec = ButtonSizeOf(size);
  for (const char* name : {"NSizeButtonHigh", "NSizeButtonLow", "NSizeButtonModern"})
    if (QAction* item = Item(name)) item->setChecked(QString(name) == spec.menuItem);
  UiState.Interface.ButtonSize = spec.size;
  // Each tool button's icon comes from this resource folder plus its "picture" property and
  // ".png". Only direct children named "ToolButton…" are touched.
  const QString folder = QString(":/icons/") + spec.imageSet + "/";
  for (QToolBar* bar : {ToolBarMain, ToolBarDocum}) {
    bar->setIconSize(QSize(spec.iconSize, spec.iconSize));
    for (QToolButton* b : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!b->objectName().startsWith("ToolButton")) continue;
      b->setFixedSize(spec.buttonWidth, spec.buttonHeight);
      const QIcon icon(folder + b->property("picture").toString() + ".png");
      // The icon is set on the button's default action as well as on the button itself.
      if (QAction* action = b->defaultAction()) action->setIcon(icon);
      b->setIcon(icon);
    }
    bar->setFixedHeight(spec.barHeight);
  }
}

void TFormMain::CheckBoxViewDocumClick() {
  // The width the pane had is kept for "Interface.cfg" while it is hidden.
  if (!PanelDocum->isHidden() && PanelDocum->width() > 0) documWidth_ = PanelDocum->width();
  PanelDocum->setVisible(CheckBoxViewDocum->isChecked());
}

void TFormMain::CheckBoxTestClick() {
  // The test check box picks the trace page; unchecking it returns to the document page.
  PageControlRight->setCurrentWidget(CheckBoxTest->isChecked() ? static_cast<QWidget*>(TabSheetTest)
                                                               : TabSheetDocum);
}

void TFormMain::ViewCurrentRecord(bool useTemplate) { SendCurrentRecord(useTemplate, vcView); }

void TFormMain::NDocumPreViewClick() { SendCurrentRecord(true, vcPreview); }

void TFormMain::NDocumPrintClick() { SendCurrentRecord(true, vcPrint); }

void TFormMain::SendCurrentRecord(bool useTemplate, std::uint8_t code) {
  RecordModel* model = DBGrid->Model();
  // Nothing is sent without the viewer service, with an empty grid, or when the grid's view cannot
  // be made ready.
  if (!Services.SendStoredRecord || model->rowCount() == 0 || !GridViewReady()) return;
  std::string told;
  // SeenAt maps the grid's current row to its model position; the stored row is read again from
  // the database. Any text put in told is shown as a warning first, and an empty row sends
  // nothing.
  const QSqlRecord row = grid_->ReadStoredRow(model->SeenAt(DBGrid->CurrentRow()), &told);
  if (!told.empty()) gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption, told);
  if (row.isEmpty()) return;
  Services.SendStoredRecord(row, useTemplate, code);
}

void TFormMain::ButtonHTMLClick() {
  gui::FileDialogRequest request;
  // The filter is made of "description |pattern|" pairs: HTML files, then all files.
  request.filter = "HTML-" + Text("TextFiles", "файлы") + " |*.html|" +
                   Text("TextAllFiles", "Все файлы") + " |*.*";
  auto choice = gui::CurrentPrompts().OpenFile(request);
  if (!choice) return;
  CppWebBrowser->setSource(QUrl::fromLocalFile(QString::fromStdString(choice->path)));
}

void TFormMain::NZavodClick() {
  // The settings page starts from the current company names. After Cancel nothing changes; after
  // OK both names are stored and the interface configuration is written.
  FormNastr->EditZavod->setText(QString::fromStdString(UiState.Interface.Firma));
  FormNastr->EditSubZavod->setText(QString::fromStdString(UiState.Interface.SubFirma));
  if (!ShowSettingsPage(FormNastr->TabSheetZavod)) return;
  UiState.Interface.Firma = FormNastr->EditZavod->text().toStdString();
  UiState.Interface.SubFirma = FormNastr->EditSubZavod->text().toStdString();
  SaveInterface();
}

void TFormMain::NOtchetClick() {
  // Without the report service the command does nothing.
  if (Services.ShowControlReport) Services.ShowControlReport();
}

}  // namespace forms
