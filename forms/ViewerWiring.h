#pragma once
// Connects the main window to the viewer link and the import session: the states they
// work on (the grid's, the interface's, the import session's), the window's controls, the
// message window for duplicate questions and the progress window for runs over files.
#include <functional>
#include <memory>

class QWidget;

#include "import/DeviceFiles.h"
#include "import/ImportSession.h"
#include "records/link/AnswerSavers.h"
#include "records/link/ViewerCommands.h"

namespace forms {

class TFormMain;

// The entry points of the record viewer library as the main program reaches them.
struct ViewerLibrary {
  records::ViewerEntry Init;             // _InitTrelvoInPlace
  std::function<void()> ReloadResource;  // _ReloadResource
  records::ViewerTakingEntry InitTaking; // _InitTrelvoTaking; empty: views lend their command
};

// The link of one main window: the command sender, the answer savers and the import
// session. Keep it alive as long as the window.
class MainViewerLink {
 public:
  MainViewerLink(TFormMain& window, records::ViewerEntry entry);
  ~MainViewerLink();
  records::ViewerCommands& Commands() { return *commands_; }
  records::AnswerSavers& Savers() { return *savers_; }
  imports::ImportSession& Session() { return *session_; }
  imports::DeviceRecordFiles& DeviceFiles() { return *deviceFiles_; }

 private:
  class Question;
  std::unique_ptr<Question> question_;
  std::unique_ptr<records::ViewerCommands> commands_;
  std::unique_ptr<records::AnswerSavers> savers_;
  std::unique_ptr<imports::ImportSession> session_;
  std::unique_ptr<imports::DeviceRecordFiles> deviceFiles_;
};

// A fresh progress window over owner for each run, stopped through the window's
// ImportGoOn.
imports::ImportProgressFactory RunProgressFactory(TFormMain& window, QWidget* owner);

// Fills the main window's services that the viewer link provides. The returned
// functions reach the link through holder, which the caller sets once the window exists.
struct MainServices;
void AddViewerServices(MainServices& services, std::unique_ptr<MainViewerLink>& holder,
                       const ViewerLibrary& library);

}  // namespace forms
