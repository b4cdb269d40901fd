#pragma once
// Connects the main window to the viewer link: the state it shares, the window's
// controls, the message window for duplicate questions and the progress window for runs
// over files.
#include <memory>

#include "records/link/ViewerLink.h"

namespace forms {

class TFormMain;

// The entry points of the record viewer library as the main program reaches them.
struct ViewerLibrary {
  records::ViewerEntry Init;             // _InitTrelvo
  std::function<void()> ReloadResource;  // _ReloadResource
};

// The link of one main window. Keep it alive as long as the window.
class MainViewerLink {
 public:
  MainViewerLink(TFormMain& window, records::ViewerEntry entry);
  ~MainViewerLink();
  records::ViewerLink& Link() { return *link_; }

 private:
  class Question;
  std::unique_ptr<Question> question_;
  std::unique_ptr<records::ViewerLink> link_;
};

// Fills the main window's services that the viewer link provides. The returned
// functions reach the link through holder, which the caller sets once the window exists.
struct MainServices;
void AddViewerServices(MainServices& services, std::unique_ptr<MainViewerLink>& holder,
                       const ViewerLibrary& library);

}  // namespace forms
