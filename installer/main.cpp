// SetLodex: installs KorvanLodex from the folder it lies in.
//   SetLodex [--prefix DIR]
#include <unistd.h>

#include <string>
#include <vector>

#include "gui/Application.h"
#include "gui/Prompts.h"
#include "gui/ShutdownSignals.h"
#include "installer/InstallFiles.h"
#include "installer/Mainform.h"
#include "platform/ProgramFolder.h"
#include "records/EngineLock.h"

int main(int argc, char** argv) {
  // Before any thread is started.
  gui::BlockShutdownSignals();
  records::UseOwnEngineLockFolder();
  gui::KLApplication app(argc, argv);
  app.setApplicationName("SetLodex");
  gui::RouteMessagesToPrompts();
  // The application object has taken its own options out of the arguments.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  const auto place = installer::ResolveInstallPlace(arguments, ::geteuid() == 0, &error);
  if (!place) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Error, "Установка ПО KorvanLodex", error);
    return 2;
  }
  installer::TFormMain window(*place, platform::ProgramFolder());
  // A signal ends the wizard the way "Выход" does, on every step.
  gui::ShutdownSignals closeOnSignal([&window](int) { window.close(); });
  window.show();
  return app.exec();
}
