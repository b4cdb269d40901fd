#pragma once
// The main program's side of the exchange with the record viewer library: commands out
// through _InitTrelvo, answers and texts in through ViewerCallback, the import of record
// files (one file, a list, "SaveList.lst"), the savers of the viewer's answers and the
// sending of stored records.
//
// The main window owns one ViewerLink and wires it to its state, its controls (hooks),
// its message window (DuplicateQuestion) and its progress window (ImportProgress).
// Everything runs on the GUI thread; answers may arrive while a command is being sent.
#include <sys/types.h>

#include <QSqlRecord>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/TableCatalog.h"
#include "config/TablesConfig.h"
#include "config/TemplatesConfig.h"
#include "records/RecordSql.h"
#include "records/link/NameValueList.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace records {

class DatabaseConnection;

// How the link calls the viewer library's _InitTrelvo (command, size, callback); the main
// program wraps the export, tests put a double of the library here. The handle it returns
// is not used.
using ViewerEntry =
    std::function<void(const void* command, int size, ViewerAnswerFunction callback)>;

// The answer function handed to the viewer library. It passes every call to the link
// installed last and never lets an exception out.
void ViewerCallback(const char* data, int size);

// The answers of the duplicate question, as the message window returns them.
enum DuplicateAnswer : int {
  daCancel = 2,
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

// The progress window of a run over files; destroying it frees the window. Its Cancel
// button clears the state's ImportGoOn.
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  // Shows the window for a run over count files.
  virtual void Start(const std::string& caption, const std::string& head, int count) = 0;
  // The file now being handled.
  virtual void ShowFile(const std::string& path) = 0;
  // One file done: unless Cancel has hidden the window, advance the gauge, repaint and
  // let the application process its pending messages (a Cancel click is seen here).
  virtual void ItemDone() = 0;
};

// The fields of the main window the link reads and writes.
struct ViewerLinkState {
  std::vector<std::uint8_t>& RecordBuffer;  // bytes of the last file read; only grows
  std::int32_t& RecordBufferSize;           // bytes of the record now in it
  const TTypeList& typesList;               // record kinds the database holds
  const int& CurrentType;                   // position of the kind shown in the grid
  const TTemplateList& TemplateList;
  const bool& DeveloperMode;
  const bool& AutoCommit;
  const bool& GlobalViewOpen;
  bool& ImportGoOn;
  // The duplicate answer state of an import batch.
  bool& ReplaceDuplicate;
  bool& DuplicateAnswerForAll;
  bool& ImportCancelled;
  std::int32_t& ImportFilesLeft;
};

// What the link does to the main window. An empty function does nothing.
struct ViewerLinkHooks {
  std::function<void(const std::string& line)> LogTestLine;  // the trace page
  std::function<void(int panel, const std::string& text)> SetStatusText;
  std::function<void()> ReloadRecordGrid;
  std::function<void()> CommitRetaining;  // the main transaction
  std::function<void()> CloseMainWindow;
  std::function<void()> BringToFront;     // shows the main window in front
  std::function<void()> RaiseGlobalView;  // the global search window to the front
  std::function<void(const std::string& table, int number, const std::string& note)>
      UpdateGlobalOperNote;
  std::function<int()> SelectedTemplate;  // ComboBoxShablon's item index; -1 none
  std::function<void(bool busy)> SetBusyCursor;
  std::function<std::unique_ptr<ImportProgress>()> CreateProgress;
  // Without a question every duplicate is answered Cancel.
  DuplicateQuestion* Question = nullptr;
};

class ViewerLink {
 public:
  // tablesFile: "Tables.cfg" of the program folder when empty. The link installs itself
  // as the receiver of ViewerCallback; the last one constructed receives.
  ViewerLink(ViewerLinkState state, DatabaseConnection& db, TableCatalog& catalog,
             ViewerEntry entry, ViewerLinkHooks hooks = {}, std::string tablesFile = "");
  ~ViewerLink();
  ViewerLink(const ViewerLink&) = delete;
  ViewerLink& operator=(const ViewerLink&) = delete;

  // The pause after each file of a batch.
  std::chrono::milliseconds BatchPause{100};

  // Commands and answers.
  void LogTestLine(const std::string& text);
  // The command (code, three zero bytes, int32 length, data), also written to
  // "KL_Cmd_Buffer.tst"; empty when no memory could be had.
  std::string BuildCommandBuffer(std::uint8_t code, const std::string* data);
  // Header and blocks, also written to "KL_Data_Buffer.tst"; sets the header's block
  // lengths; empty when no memory could be had.
  std::string BuildRecordData(TRecordHeader& header, std::string_view block1,
                              std::string_view block2);
  void SendCommandToViewer(const void* buffer, int size);
  void SendRecordCommand(std::uint8_t code, TRecordHeader& header, std::string_view block1,
                         std::string_view block2);
  void SendBareCommand(std::uint8_t code);
  // Sends a raw record (the header taken from its bytes) as block 1; always true.
  bool SendRecordToViewer(std::uint8_t code, const void* record, std::int32_t size);
  // What ViewerCallback does for this link.
  void HandleViewerCallback(const char* data, int size);
  void SaveViewerAnswer(const char* data, int size);
  void ReadViewerAnswer(const char* data, int size);
  // Sends "KL_Cmd_Buffer.tst" again (the hidden "Command" item); the bytes are also
  // written to "Send_To_DLL.tst".
  void ResendCommandFile();

  // Record files.
  bool SendRecordFile(std::uint8_t code, const std::string& path, bool showMessages);
  // Outside a batch the duplicate answers end with the file.
  bool ImportRecordFile(const std::string& path, bool showMessages);
  bool ViewRecordFile(const std::string& path);
  // Imports the files in order; every path handled is removed from the list, what is
  // left was not handled. The duplicate answers end with the batch.
  void ImportFileList(std::vector<std::string>& paths);
  // Imports the files of "SaveList.lst"; the file is rewritten after each file handled.
  void ImportSaveList();

  // Savers of the answers.
  void SaveRecordFromAnswer(const TRecordHeader& header, std::string_view record,
                            std::string_view fieldLines);
  void SaveRecordUnderNumber(const TRecordHeader& header, std::string_view record,
                             std::string_view editCopy);
  void RewriteRecordFields(const TRecordHeader& header, std::string_view fieldLines,
                           std::string_view editCopy);
  int AskDuplicateAction(const std::string& title, const std::string& text, bool showToAll);

  // Sends the row (one record of a record table: "Number", "TypeDevice", "Data", "Edit")
  // as a record of the kind shown in the grid. A row without fields is no row.
  void SendStoredRecord(const QSqlRecord& row, bool useTemplate, std::uint8_t code);

 private:
  void Status(int panel, const std::string& text);
  void ReloadGrid();
  void WriteDumpFile(const char* name, std::string_view bytes);
  std::string ChosenViewKey() const;
  void ApplyDuplicateAnswer(int answer);
  void ResetDuplicateAnswers();
  void ImportFiles(std::vector<std::string>& paths, const std::function<void()>& afterEach);
  // The configured fields of a table that the table has. They are read again whenever
  // "Tables.cfg" changed, and after a record statement failed.
  bool LoadFields(const std::string& table, TFieldList& fields);
  int StoredNumberOf(const std::string& table, const TRecordHeader& header);
  // The kind of an answer's record-type code; -1 (traced and reported) when none.
  int AnswerKind(const TRecordHeader& header);
  void ReportSaveFailure();
  // Runs the writes of one record in one transaction of their own (unless one is running):
  // all of them or none. A failure is reported.
  bool WriteTogether(const std::function<bool()>& writes);

  ViewerLinkState state_;
  DatabaseConnection& db_;
  TableCatalog& catalog_;
  ViewerEntry entry_;
  ViewerLinkHooks hooks_;
  std::string tablesFile_;
  RecordTableSql sql_;
  bool sqlFailed_ = false;  // a record statement reported a failure since the flag was cleared
  struct FieldsRead {
    std::string table;
    bool developerMode = false;
    int section = 0;
    // What "Tables.cfg" was when they were read.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    TFieldList fields;
  };
  std::vector<FieldsRead> fieldsRead_;
  int sendDepth_ = 0;       // commands being sent
  int importDepth_ = 0;     // imports running (one file or a list)
  // An import from its start to its end.
  class ImportScope {
   public:
    explicit ImportScope(ViewerLink& link);
    ~ImportScope();
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

   private:
    ViewerLink& link_;
  };
};

}  // namespace records
