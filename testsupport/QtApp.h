#pragma once
// The application object every GUI test of this folder runs in (offscreen platform), and
// helpers to set up the dictionary and to answer dialogs.
#include <QApplication>
#include <QWidget>
#include <QElapsedTimer>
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

  void ShowBox(gui::BoxIcon icon, const std::string& caption, const std::string& text) override {
    boxes.push_back({icon, caption, text});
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

// Runs a function once the event loop that the code under test starts is running.
inline void Soon(std::function<void()> action, int ms = 0) {
  QTimer::singleShot(ms, qApp, std::move(action));
}

// Lets the application run until the condition holds or the time is up; the condition's
// last value.
template <class Pred>
bool WaitFor(Pred pred, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred() && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return pred();
}

// Makes the window the active one, as a click on it would: its keys then reach it. False
// when it does not become active.
inline bool Activate(QWidget& window) {
  window.activateWindow();
  return WaitFor([&] { return QApplication::activeWindow() == &window; });
}

}  // namespace formstest
