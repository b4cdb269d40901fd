#pragma once
// The application object every GUI test of this folder runs in (offscreen platform), and
// helpers to set up the dictionary and to answer dialogs.
#include <QApplication>
#include <QWidget>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/Prompts.h"

namespace formstest {

// A dictionary of "[key]" sections with the text of one language number.
void UseDictionary(const std::vector<std::pair<std::string, std::string>>& texts, int language,
                   int languagesCount = 3);
void ClearDictionary();
// The shipped dictionary ("Languages.txt" and "Languages.cfg" of the program folder `dist`)
// put into the program folder `folder`, the language of that number chosen as the
// operator's.
void UseShippedLanguages(const std::string& dist, const std::string& folder, int language);

// Prompts that record what is shown and answer from scripted values.
class FakePrompts : public gui::Prompts {
 public:
  struct Box {
    gui::BoxIcon icon;
    std::string caption;
    std::string text;
  };
  std::vector<Box> boxes;
  std::vector<std::string> questions;
  bool answerYes = true;
  gui::Answer answer = gui::Answer::Yes;  // of AskYesNoCancel, once `answers` are used up
  std::deque<gui::Answer> answers;
  std::optional<gui::FileChoice> fileChoice;
  std::vector<gui::FileDialogRequest> fileRequests;
  // The print dialog: when set, the printer writes a PDF file there and the dialog is
  // confirmed; otherwise it is cancelled.
  std::string printToPdf;
  int printDialogs = 0;

  // Called with each box once it is recorded, while it would be on the screen.
  std::function<void(const Box&)> onBox;

  void ShowBox(gui::BoxIcon icon, const std::string& caption, const std::string& text) override {
    boxes.push_back({icon, caption, text});
    if (onBox) onBox(boxes.back());
  }
  bool AskYesNo(const std::string&, const std::string& text) override {
    questions.push_back(text);
    return answerYes;
  }
  gui::Answer AskYesNoCancel(const std::string&, const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return answer;
    const gui::Answer next = answers.front();
    answers.pop_front();
    return next;
  }
  std::optional<gui::FileChoice> OpenFile(const gui::FileDialogRequest& r) override {
    fileRequests.push_back(r);
    return fileChoice;
  }
  std::optional<gui::FileChoice> SaveFile(const gui::FileDialogRequest& r) override {
    fileRequests.push_back(r);
    return fileChoice;
  }
  bool ConfirmPrint(QPrinter& printer, QWidget*) override;
};

// Installs fake prompts for the lifetime of the object.
class ScopedPrompts {
 public:
  ScopedPrompts();
  ~ScopedPrompts();
  FakePrompts& operator*() { return *fake_; }
  FakePrompts* operator->() { return fake_; }

 private:
  FakePrompts* fake_;
};

// How long a test waits for what it expects (a window, a box, a row, a file, an exit):
// long enough for a loaded machine. A test that gets it sooner goes on at once.
inline constexpr int kExpectMs = 60000;

// Runs a function once the event loop that the code under test starts is running.
inline void Soon(std::function<void()> action, int ms = 0) {
  QTimer::singleShot(ms, qApp, std::move(action));
}

// Closes every modal window and box that is open, innermost first, so that a test whose
// window or answer never came ends with its failure instead of waiting in a modal loop.
void CloseModalWindows();

// Runs `step` at the next turn of the event loop and then every `everyMs` inside whatever
// event loop runs (a modal window's or box's included) until it returns true. When it has
// not within `ms`, the test fails with "<what> did not come" and `giveUp` runs then and
// every `everyMs` for a further minute (by default it closes the modal windows), so that
// the call that waits for the answer returns. With an empty `what` nothing is expected:
// the steps just end. The steps end with the test that started them.
void Poll(std::function<bool()> step, std::string what, int ms = kExpectMs, int everyMs = 20,
          std::function<void()> giveUp = CloseModalWindows);

// Runs `action` once `window` is shown and takes the input (no other modal window stands
// over it), as an operator answers a window when it shows: a modal dialog, or a window
// that runs its own event loop. The test fails with "<what> did not come" when it has not
// come within a minute, and the window, should it come later, and the modal windows are
// closed.
inline void WhenOpen(QWidget& window, std::function<void()> action, std::string what) {
  const QPointer<QWidget> w(&window);
  Poll([w, action = std::move(action)] {
    if (!w || !w->isVisible()) return false;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w) return false;
    action();
    return true;
  }, std::move(what), kExpectMs, 20, [w] {
    CloseModalWindows();
    if (w && w->isVisible()) w->close();
  });
}

// Lets the application run until the condition holds or the time is up; the condition's
// last value. A short bound is for waits that expect nothing to happen.
template <class Pred>
bool WaitFor(Pred pred, int ms = kExpectMs) {
  QElapsedTimer timer;
  timer.start();
  while (!pred() && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return pred();
}

// Makes the window the active one, as a click on it would: its keys then reach it. False
// when it does not become active. A window manager may hand the focus about for a while
// after a window closes, so the window must stay active for a moment, asked again each
// time it loses the focus, before its keys are sure to reach it.
inline bool Activate(QWidget& window) {
  window.activateWindow();
  QElapsedTimer steady;
  return WaitFor([&] {
    if (QApplication::activeWindow() != &window) {
      if (steady.isValid()) window.activateWindow();
      steady.invalidate();
      return false;
    }
    if (!steady.isValid()) steady.start();
    return steady.elapsed() >= 250;
  });
}

}  // namespace formstest
