#pragma once
// Prompts for a benchmark that runs the program's windows: a box would wait for a click,
// so its text goes to standard error, and every question is declined.
#include <cstdio>
#include <optional>
#include <string>

#include "gui/Prompts.h"

class PrintPrompts : public gui::Prompts {
 public:
  void ShowBox(gui::BoxIcon, const std::string&, const std::string& text) override {
    std::fprintf(stderr, "box: %s\n", text.c_str());
  }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  gui::Answer AskYesNoCancel(const std::string&, const std::string&) override {
    return gui::Answer::Cancel;
  }
  std::optional<gui::FileChoice> OpenFile(const gui::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<gui::FileChoice> SaveFile(const gui::FileDialogRequest&) override {
    return std::nullopt;
  }
  bool ConfirmPrint(QPrinter&, QWidget*) override { return false; }
};
