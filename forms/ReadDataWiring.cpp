// The main window's commands that open the import window, and the software update of
// the instrument that the window's update button runs.
#include <QAction>

#include "config/Language.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "forms/FormMain.h"
#include "forms/FormReadData.h"
#include "gui/Prompts.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"

namespace forms {

// Returns false and shows nothing when there is no import window, or when its guard menu item
// exists but is hidden; an item that Item does not find blocks nothing. The window is translated
// again before each showing and opened on the page the callback returns; the result is true once
// the modal window closes.
bool TFormMain::ShowReadData(QWidget* (*page)(TFormReadData&), const char* guard) {
  QAction* item = Item(guard);
  if (!FormReadData || (item && !item->isVisible())) return false;
  gui::TranslateForm(FormReadData);
  FormReadData->PageControlReadData->setCurrentWidget(page(*FormReadData));
  FormReadData->ShowModal();
  return true;
}

void TFormMain::NReadFilesClick() {
  ShowReadData([](TFormReadData& w) -> QWidget* { return w.TabSheetLoadFiles; }, "NReadFiles");
}

void TFormMain::NReadDbClick() {
  // Reading from the database is guarded by the same menu item as reading files.
  ShowReadData([](TFormReadData& w) -> QWidget* { return w.TabSheetReadDb; }, "NReadFiles");
}

void TFormMain::NReadFilesDeviceClick() {
  // The database commits only when the import window was actually shown.
  if (ShowReadData([](TFormReadData& w) -> QWidget* { return w.TabSheetReadDevice; },
                   "NReadFilesDevice"))
    database_->CommitRetaining();
}

void TFormMain::NWriteFilesDeviceClick() {
  ShowReadData([](TFormReadData& w) -> QWidget* { return w.TabSheetWriteDevice; },
               "NReadFilesDevice");
}

void TFormMain::UpdateDeviceSoftware() {
  gui::FileDialogRequest request;
  request.initialFolder = platform::ProgramFolder();
  const std::string all = GetLanguageText("TextAllFiles", "Все файлы") + " (*.*)|*.*";
  const std::string updates = GetLanguageText("TextUpdateFiles", "Файлы обновления");
  // Over the bulk link the updates are NR-58 .frw files, otherwise .out packages; each filter
  // lists its update type first and all files second.
  if (Device.BulkLinkInUse) {
    request.defaultExtension = "frw";
    request.filter = updates + " NR-58 (*.frw)|*.frw|" + all;
  } else {
    request.defaultExtension = "out";
    request.filter = updates + " (*.out)|*.out|" + all;
  }
  const std::optional<gui::FileChoice> choice = gui::CurrentPrompts().OpenFile(request);
  if (!choice) return;
  // Without a DeviceFiles service a bulk-link update does nothing; the package update does not use
  // the service.
  imports::DeviceRecordFiles* files = Services.DeviceFiles ? Services.DeviceFiles() : nullptr;
  if (Device.BulkLinkInUse) {
    if (files) files->UpgradeNR58Firmware(choice->path);
  } else {
    DeviceConnection.UpdateFromPackage(choice->path);
  }
}

}  // namespace forms
