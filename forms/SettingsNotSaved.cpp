/*
 * Collects failed writes by path and keeps the first reason for each. Text builds the head line
 * followed by one reason per line, and Tell shows it and starts the collection anew. TellNotSaved
 * does all three for one write.
 */
#include "forms/SettingsNotSaved.h"

#include <algorithm>
#include <cstdio>

#include "config/Language.h"
#include "gui/ShutdownSignals.h"
#include "platform/Prompt.h"

namespace forms {

void SettingsNotSaved::Note(const std::string& path, bool written, const std::string& error) {
  // A successful write, or a failure with no reason, records nothing.
  if (written || error.empty()) return;
  // A file that several writers of the step could not write is told once, with the first
  // reason.
  if (std::none_of(files_.begin(), files_.end(),
                   [&](const auto& file) { return file.first == path; }))
    files_.emplace_back(path, error);
}

std::string SettingsNotSaved::Text() const {
  if (files_.empty()) return {};
  std::string text = GetLanguageText("MessageConfigNotSaved", "Настройки программы не сохранены");
  for (const auto& file : files_) text += "\n" + file.second;
  return text;
}

void SettingsNotSaved::Tell() {
  const std::string text = Text();
  // Cleared before showing, so the collector is empty again however the box ends.
  files_.clear();
  if (text.empty()) return;
  if (!gui::ShutdownSignalled()) platform::ShowErrorMessage(text);
  if (gui::ShutdownSignalled()) std::fprintf(stderr, "%s\n", text.c_str());
}

void TellNotSaved(const std::string& path, bool written, const std::string& error) {
  SettingsNotSaved notSaved;
  notSaved.Note(path, written, error);
  notSaved.Tell();
}

}  // namespace forms
