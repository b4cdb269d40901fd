#include "forms/Program.h"

#include "forms/Application.h"
#include "forms/FormMain.h"
#include "forms/Prompts.h"
#include "forms/SingleInstance.h"

namespace forms {

int RunMainProgram(int argc, char** argv) {
  KLApplication app(argc, argv);
  app.setApplicationName("KorvanLodex");

  // A second start brings the running window forward and ends: it opens no database,
  // reads no configuration and shows nothing of its own.
  SingleInstance instance;
  if (!instance.Acquire()) return 0;

  RouteMessagesToPrompts();
  int result = 0;
  try {
    MainServices services;
    // The viewer link (the viewer library's reload, the import of record files and of
    // "SaveList.lst") and the operator login are filled in by their own parts.
    TFormMain window(std::make_unique<MainDatabase>(), std::move(services));
    QObject::connect(&instance, &SingleInstance::RestoreRequested, &window,
                     [&window] { window.BringToFront(); });
    QObject::connect(&instance, &SingleInstance::MessageReceived, &window,
                     [&window](qint32 w, qint32 l) { window.ShowReceivedMessage(w, l); });
    Guarded([&] { window.FormCreate(); });
    window.show();
    result = app.exec();
  } catch (...) {
    ReportException(std::current_exception());
    result = 0;
  }
  return result;
}

}  // namespace forms
