#pragma once
// The settings files a step of the program could not write, told to the operator.
#include <string>
#include <utility>
#include <vector>

namespace forms {

// Gathers what the writers of one step (a close, a save command) could not write and tells
// it in one box, as the backup tells a copy it could not make: the head line, then each
// file once with its writer's reason (which file, and why, in the operator's language). A
// writer that wrote nothing without a reason (a file or section that is not there, which
// the writers leave alone) has nothing to tell.
class SettingsNotSaved {
 public:
  // One writer's outcome for the file at path.
  void Note(const std::string& path, bool written, const std::string& error);
  bool Empty() const { return files_.empty(); }
  // The box's text; empty when nothing was noted.
  std::string Text() const;
  // Shows the text as an error message, when there is one, and starts anew. A program that
  // a shutdown signal ends has nobody to answer the box: the text goes to standard error
  // instead, and so does that of a box the signal closed unanswered.
  void Tell();

 private:
  std::vector<std::pair<std::string, std::string>> files_;
};

// One writer's outcome told at once.
void TellNotSaved(const std::string& path, bool written, const std::string& error);

}  // namespace forms
