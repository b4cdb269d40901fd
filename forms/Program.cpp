#include "forms/Program.h"

#include "config/Language.h"
#include "gui/Application.h"
#include "forms/FormMain.h"
#include "gui/Prompts.h"
#include "forms/SingleInstance.h"
#include "forms/ViewerWiring.h"
#include "gui/InstanceLock.h"
#include "platform/ProgramFolder.h"

namespace forms {

int RunMainProgram(int argc, char** argv, const ViewerLibrary& viewerLibrary) {
  gui::KLApplication app(argc, argv);
  app.setApplicationName("KorvanLodex");

  // A second start brings the running window forward and ends: it opens no database,
  // reads no configuration and shows nothing of its own.
  SingleInstance instance;
  if (!instance.Acquire()) return 0;

  gui::RouteMessagesToPrompts();
  // The boxes of the start are told in the operator's language: the dictionary is read
  // before any of them.
  std::vector<TLanguageItem> languages;
  LoadLanguagesConfig(platform::ProgramFile("Languages.cfg"), languages);
  LoadLanguageTexts();
  // Every running program of the installation holds its lock shared, whichever user runs
  // it: the installer does not replace the installation meanwhile, and while it works
  // (holding the lock alone) the program does not start.
  const std::string folder = platform::ProgramFolder();
  const gui::InstallationLock installation(folder, gui::InstallationLock::Mode::Shared);
  if (installation.HeldElsewhere()) {
    gui::CurrentPrompts().ShowBox(
        gui::BoxIcon::Warning, "KorvanLodex",
        GetLanguageText("MessageInstallationRunning",
                        "Идет установка программы KorvanLodex в папку") +
            " " + folder + ". " +
            GetLanguageText("MessageStartAfterInstallation",
                            "Запустите программу после ее окончания."));
    return 0;
  }
  int result = 0;
  try {
    // The viewer link imports record files and "SaveList.lst"; it is made once the window
    // exists and goes before the window does.
    std::unique_ptr<MainViewerLink> viewerLink;
    MainServices services;
    AddViewerServices(services, viewerLink, viewerLibrary);
    TFormMain* mainWindow = nullptr;
    AddDialogServices(services, mainWindow);
    TFormMain window(std::make_unique<MainDatabase>(), std::move(services));
    mainWindow = &window;
    struct LinkGuard {
      std::unique_ptr<MainViewerLink>& link;
      ~LinkGuard() { link.reset(); }
    } linkGuard{viewerLink};
    if (viewerLibrary.Init) {
      viewerLink = std::make_unique<MainViewerLink>(window, viewerLibrary.Init);
      viewerLink->Commands().SetTakingEntry(viewerLibrary.InitTaking);
    }
    QObject::connect(&instance, &SingleInstance::RestoreRequested, &window,
                     [&window] { window.BringToFront(); });
    QObject::connect(&instance, &SingleInstance::MessageReceived, &window,
                     [&window](qint32 w, qint32 l) { window.ShowReceivedMessage(w, l); });
    gui::Guarded([&] { window.FormCreate(); });
    // A signal during the start (at one of its boxes) ends the program before its window
    // is ever shown: nothing of a window never on the screen is saved, its place least.
    if (!window.CloseRequested()) window.show();
    result = app.exec();
    // A shutdown signal ends the loop with the window open: it closes the normal way.
    window.close();
  } catch (...) {
    gui::ReportException(std::current_exception());
    result = 0;
  }
  return result;
}

}  // namespace forms
