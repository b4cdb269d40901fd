// SetLodex: installs KorvanLodex from the folder it lies in.
//   SetLodex [--prefix DIR]
#include <unistd.h>

#include <QCoreApplication>
#include <memory>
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
  // A signal ends the program the way "Выход" does, on every step, and also while the
  // error box of a refused install folder is shown (its own event loop ends).
  std::unique_ptr<installer::TFormMain> window;
  gui::ShutdownSignals closeOnSignal([&window](int) {
    if (window)
      window->close();
    else
      QCoreApplication::exit(2);
  });
  // The application object has taken its own options out of the arguments.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  const auto place = installer::ResolveInstallPlace(arguments, ::geteuid() == 0, &error);
  if (!place) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Error, "Установка ПО KorvanLodex", error);
    return 2;
  }
  window = std::make_unique<installer::TFormMain>(*place, platform::ProgramFolder());
  window->show();
  return app.exec();
}
