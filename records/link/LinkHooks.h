#pragma once
// What the parts of the viewer link do to the main window, and the duplicate question.
#include <functional>
#include <string>

#include "viewer/protocol/ViewerProtocol.h"

namespace records {

// How the link calls the viewer library (command, size, callback): the main program wraps
// _InitTrelvoInPlace, whose answers to an import name the record in the command instead of
// carrying a copy of it; tests put a double of the library here. It returns the handle of
// the command while its viewer window is open, otherwise null.
using ViewerEntry =
    std::function<void*(const void* command, int size, ViewerAnswerFunction callback)>;
// How the link calls _InitTrelvoTaking: the same for a command buffer (from malloc) that
// the library takes and frees.
using ViewerTakingEntry =
    std::function<void*(void* command, int size, ViewerAnswerFunction callback)>;

// The answers of the duplicate question, as the message window returns them.
enum DuplicateAnswer : int {
  daUndecided = 0,  // the question closed without an answer: the run stops, nothing decided
  daCancel = 2,     // "Отмена": the record asked about is given up
  daYes = 6,
  daNo = 7,
  daNoToAll = 13,
  daYesToAll = 14,
};

// The duplicate question (the main program's message window).
class DuplicateQuestion {
 public:
  virtual ~DuplicateQuestion() = default;
  // One of the DuplicateAnswer values (any other value changes nothing).
  virtual int AskDuplicateAction(const std::string& title, const std::string& text,
                                 bool showToAll) = 0;
};

// What the link does to the main window. An empty function does nothing.
struct ViewerLinkHooks {
  std::function<void(const std::string& line)> LogTestLine;  // the trace page
  std::function<void(int panel, const std::string& text)> SetStatusText;
  // What a panel says has ended: the panel is cleared when it still says that text.
  std::function<void(int panel, const std::string& text)> ClearStatusText;
  std::function<void()> ReloadRecordGrid;
  // A record was stored from a file or an instrument (a new one, a replacement): the grid's
  // next reload stands on it. A viewer's save of a stored record's changes or note leaves
  // the grid on the record the operator stands on.
  std::function<void(const std::string& table, long long number)> RecordStored;
  std::function<void()> CommitRetaining;  // the main transaction
  std::function<void()> CloseMainWindow;
  std::function<void()> BringToFront;     // shows the main window in front
  std::function<void()> RaiseGlobalView;  // the global search window to the front
  std::function<void(const std::string& table, int number, const std::string& note)>
      UpdateGlobalOperNote;
  std::function<int()> SelectedTemplate;  // ComboBoxShablon's item index; -1 none
  std::function<void(bool busy)> SetBusyCursor;
  // A save waits for another workstation (a record it holds): the text that says so, told
  // between the slices of the wait, where the windows are painted.
  std::function<void(const std::string& text)> WaitingForWorkstation;
  // Whether a run goes (a run over files, or a command that starts one): its duplicate
  // answers are in force until it ends.
  std::function<bool()> RunGoing;
  // An answer of an open viewer window (a save) has been handled: what it told in the
  // status bar has ended (the window itself says how the save ended).
  std::function<void()> WindowAnswerEnded;
  // Whether the main window is closing (a shutdown signal, its close box): a box shown now
  // is closed before the operator reads it.
  std::function<bool()> Closing;
  // Without a question every duplicate is answered Cancel.
  DuplicateQuestion* Question = nullptr;

  void Log(const std::string& line) const {
    if (LogTestLine) LogTestLine(line);
  }
  void Status(int panel, const std::string& text) const {
    if (SetStatusText) SetStatusText(panel, text);
  }
  void Reload() const {
    if (ReloadRecordGrid) ReloadRecordGrid();
  }
  void Stored(const std::string& table, long long number) const {
    if (RecordStored) RecordStored(table, number);
  }
};

}  // namespace records
