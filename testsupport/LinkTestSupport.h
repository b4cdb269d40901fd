#pragma once
// What the tests of the viewer link and of the import share: the link's two parts over
// the main window's states, hooks that record what the link did, a scripted duplicate
// question, and a double of the viewer library that answers an import with the record's
// header fields.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"
#include "platform/ByteReader.h"
#include "platform/ProgramFolder.h"
#include "records/link/AnswerSavers.h"
#include "records/link/ViewerCommands.h"

namespace link_test {

// The command sender and the answer savers over the grid and interface states of a main
// window; the duplicate answers are the import session's.
struct LinkParts {
  records::GridState grid;
  records::InterfaceState ui;
  records::ViewerCommands commands;
  records::AnswerSavers savers;
  LinkParts(records::DuplicateAnswers& answers, records::DatabaseConnection& db,
            TableCatalog& catalog, records::ViewerEntry entry,
            const records::ViewerLinkHooks& hooks = {}, std::string tablesFile = "")
      : commands(std::move(entry), ui, hooks),
        savers(commands, db, catalog, grid, ui, answers, hooks, std::move(tablesFile)) {}
};

// Answers the duplicate questions from a script (Cancel when it runs out).
struct ScriptedQuestion : records::DuplicateQuestion {
  std::deque<int> answers;
  struct Asked {
    std::string title, text;
    bool showToAll;
  };
  std::vector<Asked> asked;
  // Runs while the question is open (the main window stays usable meanwhile).
  std::function<void()> whileAsked;
  int AskDuplicateAction(const std::string& title, const std::string& text,
                         bool showToAll) override {
    asked.push_back({title, text, showToAll});
    if (whileAsked) whileAsked();
    if (answers.empty()) return records::daCancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// What the link did to the main window.
struct Recorder {
  std::vector<std::string> trace;
  std::vector<std::string> status[2];
  int reloads = 0;
  int commits = 0;
  int closes = 0;
  int selectedTemplate = -1;
  std::vector<std::string> globalNotes;
  ScriptedQuestion question;

  records::ViewerLinkHooks Hooks() {
    records::ViewerLinkHooks h;
    h.LogTestLine = [this](const std::string& line) { trace.push_back(line); };
    h.SetStatusText = [this](int panel, const std::string& text) {
      if (panel == 0 || panel == 1) status[panel].push_back(text);
    };
    h.ReloadRecordGrid = [this] { ++reloads; };
    h.CommitRetaining = [this] { ++commits; };
    h.CloseMainWindow = [this] { ++closes; };
    h.UpdateGlobalOperNote = [this](const std::string& table, int number,
                                    const std::string& note) {
      globalNotes.push_back(table + "/" + std::to_string(number) + "/" + note);
    };
    h.SelectedTemplate = [this] { return selectedTemplate; };
    h.Question = &question;
    return h;
  }

  bool Traced(const std::string& line) const {
    for (const auto& t : trace)
      if (t == line) return true;
    return false;
  }
  bool TraceHas(const std::string& part) const {
    for (const auto& t : trace)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
};

// A double of the viewer library: it copies each command and answers an import with a
// save-record answer whose block 2 holds the text after byte 22 of the record (the
// record files of the tests carry their header fields there).
struct FakeViewer {
  std::vector<std::string> commands;
  // Runs during an import, before the answer goes back.
  std::function<void(const std::string& record)> duringImport;
  // A text the library sends instead of the answer to a record; none when empty.
  std::function<std::string(const std::string& record)> textInstead;
  // Answers as the library does: block 1 named in the command instead of copied; a
  // length other than 0 names a block 1 of that length.
  bool answerInCommand = false;
  std::size_t namedLength = 0;

  records::ViewerEntry Entry() {
    return [this](const void* command, int size, ViewerAnswerFunction callback) -> void* {
      Run(command, size, callback);
      return nullptr;
    };
  }

 private:
  void Run(const void* command, int size, ViewerAnswerFunction callback) {
    commands.emplace_back(static_cast<const char*>(command), static_cast<std::size_t>(size));
    const std::string copy = commands.back();
    const CommandPrefix prefix = ReadCommandPrefix(copy.data(), copy.size());
    if (prefix.Code != vcImport || copy.size() < kCommandPrefixSize) return;
    const SplitAnswer in =
        SplitViewerAnswer(copy.data() + kCommandPrefixSize, copy.size() - kCommandPrefixSize);
    const std::string record(in.Block1);
    if (duringImport) duringImport(record);
    if (textInstead) {
      const std::string text = textInstead(record);
      if (!text.empty()) return callback(text.c_str(), 0);
    }
    TRecordHeader header = in.Header;
    const std::string_view block1 = in.Block1;
    const std::string_view fields = block1.size() > 22 ? block1.substr(22) : std::string_view();
    if (answerInCommand) {
      const std::string answer = BuildAnswerOfCommandBlock1(
          vaSaveRecord, header, namedLength ? namedLength : block1.size(), fields.data(),
          fields.size());
      return callback(answer.data(), static_cast<int>(answer.size()));
    }
    const std::string data = BuildRecordData(header, in.Block1.data(), in.Block1.size(),
                                             fields.data(), fields.size());
    const std::string answer = BuildCommandBuffer(vaSaveRecord, &data);
    callback(answer.data(), static_cast<int>(answer.size()));
  }
};

// A record file as an instrument writes its first bytes (device type at 15, version at 16
// to 19 big-endian, record type at 20), then the header-field lines of the double above;
// the payload after a zero byte makes records with the same fields differ.
inline std::string RecordFile(std::uint16_t recordType, const std::vector<std::string>& lines,
                              const std::string& payload = "") {
  std::string bytes(22, '\0');
  bytes[15] = 6;
  bytes[16] = 1, bytes[17] = 2, bytes[18] = 3, bytes[19] = 4;
  bytes[20] = static_cast<char>(recordType & 0xFF);
  bytes[21] = static_cast<char>(recordType >> 8);
  for (const auto& line : lines) bytes += line + "\r\n";
  bytes += '\0';
  bytes += payload;
  return bytes;
}

inline std::string Line(const std::string& name, const std::string& value) {
  return "\"" + name + "\"=\"" + value + "\"";
}

// An answer CommandBuffer.
inline std::string Answer(std::uint8_t code, TRecordHeader header, const std::string& block1,
                          const std::string& block2) {
  const std::string data =
      BuildRecordData(header, block1.data(), block1.size(), block2.data(), block2.size());
  return BuildCommandBuffer(code, &data);
}

// Points the program folder at a temporary folder while it lives.
struct ProgramFolderScope {
  TempDir dir;
  ProgramFolderScope() { platform::SetProgramFolderOverride(dir.Path()); }
  ~ProgramFolderScope() { platform::SetProgramFolderOverride(""); }
  std::string File(const std::string& name) const { return dir.File(name); }
};

}  // namespace link_test
