#include "forms/Program.h"

#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "config/Language.h"
#include "gui/Application.h"
#include "forms/FormMain.h"
#include "gui/Prompts.h"
#include "forms/SingleInstance.h"
#include "forms/ViewerWiring.h"
#include "gui/InstanceLock.h"
#include "gui/ShutdownSignals.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"

namespace forms {
namespace {

// The operator's language and the dictionary, for what the start says before the main
// window reads them (which it does again).
void ReadLanguages() {
  std::vector<TLanguageItem> languages;
  LoadLanguagesConfig(platform::ProgramFile("Languages.cfg"), languages);
  LoadLanguageTexts();
}

// A box of the start shown before the main window exists. A shutdown signal closes the
// box: false then, and the program ends.
bool ShowStartBox(const std::string& text) {
  bool signalled = false;
  gui::ShutdownSignals closeOnSignal([&signalled](int) {
    signalled = true;
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
  });
  gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, "KorvanLodex", text);
  return !signalled;
}

// What the operator hears of a lock that could not be taken: the program runs on, but the
// installer can no longer see it.
std::string LockNotTakenText(const gui::InstallationLock& lock, const std::string& folder) {
  std::string text = GetLanguageText("MessageCannotOpenLockFile",
                                     "Не удалось открыть файл блокировки установки") +
                     " " + gui::InstallationLockPath(folder);
  if (lock.Result() == gui::InstallationLock::Outcome::NotRegularFile)
    text += "\n\n" + platform::NotRegularFileText();
  else if (lock.Result() == gui::InstallationLock::Outcome::AnotherUsersLink)
    text += "\n\n" + platform::AnotherUsersLinkText();
  return text + "\n\n" +
         GetLanguageText("MessageRunsWithoutLock",
                         "Программа установки не увидит, что программа запущена.");
}

}  // namespace

int RunMainProgram(int argc, char** argv, const ViewerLibrary& viewerLibrary) {
  gui::KLApplication app(argc, argv);
  app.setApplicationName("KorvanLodex");

  // A second start brings the running window forward and ends: it opens no database,
  // reads no configuration and shows nothing of its own.
  SingleInstance instance;
  const SingleInstance::Start start = instance.Acquire();
  if (start == SingleInstance::Start::HandedOver) return 0;

  gui::RouteMessagesToPrompts();
  // The boxes of the start are told in the operator's language: the dictionary is read
  // before any of them.
  ReadLanguages();
  // A running program that does not answer (it hangs, also while it closes, or is
  // stopped) would leave the operator's start without a sign; one still starting has the
  // request and comes forward once it has started.
  if (start == SingleInstance::Start::NoAnswer) {
    ShowStartBox(GetLanguageText("MessageProgramNotAnswering",
                                 "KorvanLodex всё ещё работает и не отвечает."));
    return 0;
  }
  if (start == SingleInstance::Start::StillStarting) {
    ShowStartBox(GetLanguageText(
        "MessageProgramStillStarting",
        "KorvanLodex ещё запускается. Его окно откроется, когда запуск закончится."));
    return 0;
  }
  // Every running program of the installation holds its lock shared, whichever user runs
  // it: the installer does not replace the installation meanwhile, and while it works
  // (holding the lock alone) the program does not start.
  const std::string folder = platform::ProgramFolder();
  const gui::InstallationLock installation(folder, gui::InstallationLock::Mode::Shared);
  if (installation.HeldElsewhere()) {
    ShowStartBox(GetLanguageText("MessageInstallationRunning",
                                 "Идет установка программы KorvanLodex в папку") +
                 " " + folder + ". " +
                 GetLanguageText("MessageStartAfterInstallation",
                                 "Запустите программу после ее окончания."));
    return 0;
  }
  if (!installation.Taken() && !ShowStartBox(LockNotTakenText(installation, folder))) return 0;
  // The files of the installation that an earlier build or another umask left closed to the
  // group of a group's installation (or open to others) get the installation's mode from
  // their owner's start.
  for (const char* file : platform::kInstallationFiles)
    platform::GiveDataFileMode(platform::ProgramFile(file));
  // A settings file is written only when its content changes: the temporary that a writer
  // of one, killed between its two steps, left beside it goes at this start, not at a write
  // that may never come.
  platform::RemoveStaleTemporaries(folder, [](const std::string& name) {
    return std::find_if(std::begin(platform::kInstallationFiles),
                        std::end(platform::kInstallationFiles),
                        [&name](const char* file) { return name == file; }) !=
           std::end(platform::kInstallationFiles);
  });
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
    QObject::connect(&window, &TFormMain::Closing, &instance, &SingleInstance::StopListening);
    QObject::connect(&window, &TFormMain::Closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::MessageReceived, &window,
                     [&window](qint32 w, qint32 l) { window.ShowReceivedMessage(w, l); });
    gui::Guarded([&] { window.FormCreate(); });
    // A signal during the start (at one of its boxes) ends the program before its window
    // is ever shown: nothing of a window never on the screen is saved, its place least.
    instance.Started();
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
