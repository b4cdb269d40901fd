#pragma once
// What the tests of the viewer link share: the main window's state, hooks that record
// what the link did, a scripted duplicate question and progress window, and a double of
// the viewer library that answers an import with the record's header fields.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"
#include "platform/ByteReader.h"
#include "platform/ProgramFolder.h"
#include "records/link/ViewerLink.h"

namespace link_test {

// The fields of the main window that the link works on.
struct TestState {
  std::vector<std::uint8_t> RecordBuffer;
  std::int32_t RecordBufferSize = 0;
  TTypeList typesList;
  int CurrentType = 0;
  TTemplateList TemplateList;
  bool DeveloperMode = false;
  bool AutoCommit = true;
  bool GlobalViewOpen = false;
  bool ImportGoOn = false;
  bool ReplaceDuplicate = false;
  bool DuplicateAnswerForAll = false;
  bool ImportCancelled = false;
  std::int32_t ImportFilesLeft = 0;

  records::ViewerLinkState Bind() {
    return {RecordBuffer, RecordBufferSize, typesList,      CurrentType,
            TemplateList, DeveloperMode,    AutoCommit,     GlobalViewOpen,
            ImportGoOn,   ReplaceDuplicate, DuplicateAnswerForAll, ImportCancelled,
            ImportFilesLeft};
  }
};

// Answers the duplicate questions from a script (Cancel when it runs out).
struct ScriptedQuestion : records::DuplicateQuestion {
  std::deque<int> answers;
  struct Asked {
    std::string title, text;
    bool showToAll;
  };
  std::vector<Asked> asked;
  int AskDuplicateAction(const std::string& title, const std::string& text,
                         bool showToAll) override {
    asked.push_back({title, text, showToAll});
    if (answers.empty()) return records::daCancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// A progress window whose Cancel is pressed after a given number of files.
struct ScriptedProgress : records::ImportProgress {
  bool& goOn;
  int cancelAfter;  // files done before Cancel; negative: never
  std::function<void(int done)> whileWaiting;  // what happens while messages are processed
  int done = 0;
  ScriptedProgress(bool& g, int c, std::function<void(int)> w)
      : goOn(g), cancelAfter(c), whileWaiting(std::move(w)) {}
  void Start(const std::string&, const std::string&, int) override {}
  void ShowFile(const std::string&) override {}
  void ItemDone() override {
    if (++done == cancelAfter) goOn = false;
    if (whileWaiting) whileWaiting(done);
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
  int cancelAfter = -1;
  std::function<void(int done)> whileBatchWaits;
  std::vector<std::string> globalNotes;
  ScriptedQuestion question;

  records::ViewerLinkHooks Hooks(TestState& state) {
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
    h.CreateProgress = [this, &state]() -> std::unique_ptr<records::ImportProgress> {
      return std::make_unique<ScriptedProgress>(state.ImportGoOn, cancelAfter, whileBatchWaits);
    };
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

  records::ViewerEntry Entry() {
    return [this](const void* command, int size, ViewerAnswerFunction callback) {
      commands.emplace_back(static_cast<const char*>(command), static_cast<std::size_t>(size));
      const std::string copy = commands.back();
      const CommandPrefix prefix = ReadCommandPrefix(copy.data(), copy.size());
      if (prefix.Code != vcImport || copy.size() < kCommandPrefixSize) return;
      const SplitAnswer in =
          SplitViewerAnswer(copy.data() + kCommandPrefixSize, copy.size() - kCommandPrefixSize);
      if (duringImport) duringImport(in.Block1);
      TRecordHeader header = in.Header;
      const std::string fields = in.Block1.size() > 22 ? in.Block1.substr(22) : "";
      const std::string data = BuildRecordData(header, in.Block1.data(), in.Block1.size(),
                                               fields.data(), fields.size());
      const std::string answer = BuildCommandBuffer(vaSaveRecord, &data);
      callback(answer.data(), static_cast<int>(answer.size()));
    };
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
