#pragma once
// The import of record files through the viewer library: one file, a list of files and
// "SaveList.lst". Each file is read into the session's record buffer and sent to the
// viewer library, whose answer the answer savers store; a run over files shows its
// progress, may be cancelled and keeps its duplicate answers until it ends.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/link/AnswerSavers.h"
#include "records/link/LinkHooks.h"
#include "records/link/ViewerCommands.h"

namespace records {
class DatabaseConnection;
}

namespace imports {

constexpr std::size_t kRecordBufferSize = 0x20010;
// The largest record file that is imported or shown: a record file of an instrument is far
// smaller; a larger file is refused, with a message that names the limit, before anything
// is read.
constexpr std::int64_t kLargestRecordFile = std::int64_t{256} << 20;

// The record buffer only grows: a buffer too small is replaced by one of exactly the
// size. False, with no buffer left, when no memory can be had.
bool GrowRecordBuffer(std::vector<std::uint8_t>& buffer, std::size_t size);

// The state of the import session.
struct ImportSessionState {
  std::vector<std::uint8_t> RecordBuffer;  // bytes of the last file read; only grows
  std::int32_t RecordBufferSize = 0;       // bytes of the record now in it
  bool ImportGoOn = false;                 // a batch may go on; Cancel clears it
  records::DuplicateAnswers Answers;       // the duplicate answers of a batch
};

// The progress window of a run over files; destroying it frees the window. Its Cancel
// button clears the state's ImportGoOn.
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  // Shows the window for a run over count files.
  virtual void Start(const std::string& caption, const std::string& head, int count) = 0;
  // Shows the window for a run over count items whose counter has a caption of its own
  // (items received or sent) and no file line.
  virtual void StartCounted(const std::string& caption, const std::string& head,
                            const std::string& counter, int count) {
    (void)counter;
    Start(caption, head, count);
  }
  // Shows the window for the upload of one file of that many bytes, which shows no
  // progress: no gauge, the size as the counter.
  virtual void StartUpload(const std::string& caption, const std::string& head,
                           std::uint64_t bytes) {
    (void)bytes;
    Start(caption, head, 1);
  }
  // The file now being handled.
  virtual void ShowFile(const std::string& path) = 0;
  // One file done: unless Cancel has hidden the window, advance the gauge, repaint and
  // let the application process its pending messages (a Cancel click is seen here).
  virtual void ItemDone() = 0;
  // One file kept for a later run (not stored, not given up): the gauge, which counts the
  // files done, stays where it is. A progress that tells no such file apart takes it for
  // one done.
  virtual void ItemKept() { ItemDone(); }
  // The run waits (for the database server to come back): the window says why in the
  // place of the file and lets the application process its pending messages.
  virtual void Waiting(const std::string& text) { ShowFile(text); }
};

// A file of an import that was not stored, or was stored without its header fields.
struct ImportProblem {
  std::string path;
  std::string reason;
  bool kept = false;  // left in the list for a later run
};

// A fresh progress window for each run; an empty function shows none.
using ImportProgressFactory = std::function<std::unique_ptr<ImportProgress>()>;

class ImportSession {
 public:
  ImportSession(records::ViewerCommands& commands, records::DatabaseConnection& db,
                ImportSessionState& state, records::ViewerLinkHooks hooks = {},
                ImportProgressFactory createProgress = {});
  ImportSession(const ImportSession&) = delete;
  ImportSession& operator=(const ImportSession&) = delete;

  // The pause after each file of a batch.
  std::chrono::milliseconds BatchPause{100};
  // How long a batch whose connection to the database server was lost waits for the
  // server to come back, trying to reconnect; then it stops, and the files not stored stay
  // in the list.
  std::chrono::milliseconds ReconnectWait{30000};
  // The shortest time between two rewrites of "SaveList.lst" during its run; 0 rewrites it
  // after every file.
  std::chrono::milliseconds SaveListInterval{1000};

  // Reads a record file into the record buffer and sends it with the code. False when
  // nothing was sent: no such file, an empty one, one larger than kLargestRecordFile (told
  // with the limit and the file's name), one that does not fit in memory (the no-memory
  // message and the file's name), one that cannot be read.
  bool SendRecordFile(std::uint8_t code, const std::string& path, bool showMessages);
  // Outside a batch the duplicate answers end with the file. With showMessages a file
  // that cannot be read is told at once, and a record that was not stored, or was stored
  // undecoded, when the import ends, with the file's name.
  bool ImportRecordFile(const std::string& path, bool showMessages);
  bool ViewRecordFile(const std::string& path);
  // Imports the files in order; every path handled is removed from the list, what is
  // left was not handled: the files after a Cancel of the progress window, the file whose
  // duplicate question was cancelled (by its "Отмена", its close or a signal) and those
  // after it, and those that failed for a cause a later run can cure. A lost connection
  // to the database server is waited out (ReconnectWait) and the file imported again once
  // the server is back; when it stays away the batch stops there. The duplicate answers end with the batch; the files not
  // stored are reported by name once, at its end.
  void ImportFileList(std::vector<std::string>& paths);
  // Imports the files of "SaveList.lst"; the file is rewritten with the files left, at
  // most once every SaveListInterval during the run and at its end. Files leave it only
  // after their records were committed, so a crash loses none; a file whose record is
  // already stored with the very same bytes (a run that a crash stopped between storing a
  // record and rewriting the list) counts as stored, so none is doubled. A file refused
  // (not stored, no later run can cure it) stays listed until the run's summary has told
  // why, and then leaves; where the summary goes unread (the program closing, the run
  // killed), it stays for the next start's run, whose summary tells it.
  void ImportSaveList();

  // The problems of the last import that ended, in order.
  const std::vector<ImportProblem>& LastProblems() const { return lastProblems_; }

 private:
  // What became of one file; false when the file stays in the list.
  bool ImportListedFile(const std::string& path, std::vector<ImportProblem>& problems);
  // Waits for a lost connection to come back, at most ReconnectWait, while the run may go
  // on; true when it is back.
  bool AwaitConnection(ImportProgress* progress, const std::string& why);
  // SendRecordFile, telling why nothing was sent: the reason, and whether a later run
  // may succeed; and the size of the file sent (the record buffer's size may be another
  // command's by the time the send returns: the duplicate question lets others run).
  bool SendFile(std::uint8_t code, const std::string& path, bool showMessages,
                std::string* why, bool* curable, std::int64_t* sentSize = nullptr);
  // Reads the outcome the savers left for a file that went to the viewer.
  void CollectOutcome(const std::string& path, std::vector<ImportProblem>& problems,
                      bool& handled);
  // A run without a list (one file, the files chosen in the import window): no file it
  // did not store stays anywhere, whatever the cause.
  static void NoListToStayIn(std::vector<ImportProblem>& problems);
  // Traces the problems, shows them once and keeps them as the last import's.
  void ReportProblems(std::vector<ImportProblem> problems);
  // afterEach gets, after each file, what builds the list of the files still to be done
  // (kept ones first): the list is built only when the callback asks for it. atEnd gets
  // the files left once the batch has ended, before its problems are shown; a run without
  // it has no list its files could stay in.
  using FilesLeft = std::function<std::vector<std::string>()>;
  void ImportFiles(std::vector<std::string>& paths, bool identicalIsStored,
                   const std::function<void(const FilesLeft& left)>& afterEach,
                   const std::function<void(const std::vector<std::string>& left)>& atEnd);

  records::ViewerCommands& commands_;
  records::DatabaseConnection& db_;
  ImportSessionState& state_;
  records::ViewerLinkHooks hooks_;
  ImportProgressFactory createProgress_;
  int importDepth_ = 0;  // imports running (one file or a list)
  std::vector<ImportProblem> lastProblems_;
  // An import from its start to its end.
  class ImportScope {
   public:
    explicit ImportScope(ImportSession& session);
    ~ImportScope();
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

   private:
    ImportSession& session_;
  };
};

}  // namespace imports
