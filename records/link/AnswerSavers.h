#pragma once
// The savers of the viewer's answers: a new or replacing record after an import, a
// record saved under its number, the edited copy with the operator's note; the duplicate
// question they ask; and stored records sent back to the viewer library.
#include <sys/types.h>

#include <QSqlRecord>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/TableCatalog.h"
#include "config/TablesConfig.h"
#include "platform/FileIO.h"
#include "records/RecordSql.h"
#include "records/link/LanguageTexts.h"
#include "records/link/LinkHooks.h"
#include "records/link/NameValueList.h"
#include "records/link/SessionStates.h"
#include "records/link/ViewerCommands.h"

namespace records {

class DatabaseConnection;

// What became of the record of the file being imported. The import session clears it
// before it sends a file; the savers, and the texts the viewer library sends instead of an
// answer, fill it in.
struct SaveOutcome {
  enum Kind {
    kNoAnswer,       // nothing came back
    kStored,         // a new row, or the duplicate replaced
    kAlreadyStored,  // the duplicate holds the very same record bytes
    kCancelled,      // the run stopped at the duplicate question (see RecordDiscarded)
    kFailed,         // not stored: see reason
  };
  Kind kind = kNoAnswer;
  // Not stored for a cause that a later run can cure (the record kind missing from
  // "Tables.cfg", the database not open or refusing for a passing cause: a lost connection,
  // a lock, a full disk), not for a fault of the record.
  bool retry = false;
  // Not stored because the connection to the database was lost (retry is set too).
  bool connectionLost = false;
  // Stored, but the viewer library decoded none of its header fields.
  bool undecoded = false;
  std::string reason;

  void Fail(std::string why, bool curable) {
    kind = kFailed;
    reason = std::move(why);
    retry = curable;
  }
};

// The duplicate answers of an import batch: what the operator answered and whether for
// all the files of the batch, and the outcome of the file being imported. The import
// session owns them; the savers ask, apply and report.
struct DuplicateAnswers {
  bool ReplaceDuplicate = false;
  bool DuplicateAnswerForAll = false;
  bool ImportCancelled = false;
  // "Отмена" answered: the operator gave up the record asked about (ImportCancelled is set
  // too). A question closed without an answer stops the run and gives up nothing.
  bool RecordDiscarded = false;
  std::int32_t ImportFilesLeft = 0;  // files of the batch after the one being imported
  // A record whose duplicate holds the very same bytes is taken as stored, without the
  // question: a list that a crash left behind is completed, not doubled.
  bool IdenticalIsStored = false;
  // A transfer of stored rows is going: its answers hold from the send of one row to the
  // next, and it ends them.
  bool TransferGoing = false;
  SaveOutcome Outcome;

  void Reset() { *this = DuplicateAnswers{}; }
  // Applies one of the DuplicateAnswer values; any other value changes nothing.
  void Apply(int answer);
};

// What the status bar and a run's box say of a record whose save failed, before the reason.
std::string SaveFailureText();

class AnswerSavers : public AnswerReceiver {
 public:
  // The savers receive the answers of commands; tablesFile: "Tables.cfg" of the program
  // folder when empty.
  AnswerSavers(ViewerCommands& commands, DatabaseConnection& db, TableCatalog& catalog,
               const GridState& grid, const InterfaceState& ui, DuplicateAnswers& answers,
               ViewerLinkHooks hooks = {}, std::string tablesFile = "");
  ~AnswerSavers() override;
  AnswerSavers(const AnswerSavers&) = delete;
  AnswerSavers& operator=(const AnswerSavers&) = delete;

  void SaveRecordFromAnswer(const TRecordHeader& header, std::string_view record,
                            std::string_view fieldLines) override;
  void SaveRecordUnderNumber(const TRecordHeader& header, std::string_view record,
                             std::string_view editCopy) override;
  void RewriteRecordFields(const TRecordHeader& header, std::string_view fieldLines,
                           std::string_view editCopy) override;
  // The duplicate answers of a running import batch neither decide an answer of an open
  // viewer window nor are changed by it, and its own answer ends with it.
  void WindowAnswer(const std::function<void()>& read) override;
  int AskDuplicateAction(const std::string& title, const std::string& text, bool showToAll);

  // Sends the row (one record of a record table: "Number", "TypeDevice", "Data", "Edit")
  // as a record of the kind shown in the grid. A row without fields is no row.
  void SendStoredRecord(const QSqlRecord& row, bool useTemplate, std::uint8_t code);
  // The same for a row of the named record table (the global search window's rows):
  // false, with a trace line, when "Tables.cfg" has no kind for the table. A viewer window
  // that shows a row of this database keeps the read it shows (see ShownRecord).
  bool SendTableRecord(const std::string& tableName, const QSqlRecord& row, bool useTemplate,
                       std::uint8_t code);

 private:
  // Runs work with duplicate answers of its own: the answers in force (a running batch's)
  // neither decide what it asks nor are changed by it, and its own answers end with it.
  void WithOwnAnswers(const std::function<void()>& work);
  void LogTestLine(const std::string& text) { hooks_.Log(text); }
  void Status(int panel, const std::string& text) { hooks_.Status(panel, text); }
  // A save waits for another workstation: the trace and the main window are told.
  void WaitingForWorkstation(const std::string& text);
  void ReloadGrid() { hooks_.Reload(); }
  // The configured fields of a table that the table has. They are read again whenever
  // "Tables.cfg" changed, and after a record statement failed.
  bool LoadFields(const std::string& table, TFieldList& fields);
  // The stored number an answer names: 0 for none (a record viewed from its file), -1
  // (traced) when it names no record for sure.
  int StoredNumberOf(const std::string& table, const TRecordHeader& header);
  // The kind of an answer's record-type code; -1 (traced and reported) when none.
  int AnswerKind(const TRecordHeader& header);
  void ReportSaveFailure();
  // A record not stored for what another workstation did: that alone is said, in the
  // trace and the status bar, as no failure.
  void ReportNotStored(const std::string& why);
  // notSaved, then why: the lost server's name, or the database's word for the failure.
  std::string NotSavedReason(const std::string& notSaved);
  // Why a window's answer found no stored record to save into (wanted: StoredNumberOf): a
  // record viewed from its file, a failed search (notSaved, then the lost server's name or
  // the database's word), a number that names no record for sure, or notStored when the
  // record is not in its table.
  std::string UnfoundRecordReason(const TRecordHeader& header, int wanted,
                                  const std::string& notSaved, const std::string& notStored);
  // A failure of a save whose connection was lost: the outcome says so (with the server's
  // name) and keeps the file for later. False when the connection works.
  bool FailedForLostConnection(SaveOutcome& outcome);
  // Runs the writes of one record in one transaction of their own (unless one is running):
  // all of them or none. A failure is reported.
  bool WriteTogether(const std::function<bool()>& writes);
  // The header and blocks of a row of the named record table as they go to the viewer
  // (its view key not set): false, with a trace line, when "Tables.cfg" has no kind for the
  // table, or when there is no memory for the row's blobs (told).
  bool RecordCommandOf(const std::string& tableName, const QSqlRecord& row,
                       TRecordHeader& header, QByteArray& data, QByteArray& edit);
  // The window of that handle (null: none opened) shows the row, as it was read.
  void RememberShown(const void* window, const std::string& tableName, const QSqlRecord& row);
  // The record a window's answer names, as that window read it (its send, or its read
  // again), where it is still so: its number, with seen. A record the program did not send
  // to that window (viewed from another database, or sent before a restart) is taken as it
  // is now. 0 when it is not there as read: since is then what became of it in the
  // dictionary's words (changed, deleted, its number another record's), or empty when no row
  // has the number or the database could not be asked (sqlFailed_).
  int ShownRecord(const std::string& table, int number, RecordSeen& seen, std::string& since);
  // A window's write went through: that window's record is as the write left it.
  void RecordShownAgain(const std::string& table, const RecordSeen& seen);
  // A window's save refused for a change of its record since the window read it (refusal):
  // the record as it is now goes to the window (header: the answer's), whose box offers to
  // show it in place of the one read, keeping what was typed; the refusal then asks that.
  // The refusal as it is when the record cannot be offered (not there, not read).
  std::string OfferReadAgain(const std::string& table, int number, const TRecordHeader& header,
                             const std::string& refusal);
  // Why a window's write of a stored record was refused: what another write did to the
  // record (changed, deleted, its number taken) alone, which saving again does not cure;
  // else (held: the record held elsewhere beyond the wait) NotSavedReason(notSaved).
  std::string WriteRefusal(const std::string& notSaved, bool held);

  ViewerCommands& commands_;
  DatabaseConnection& db_;
  TableCatalog& catalog_;
  const GridState& grid_;
  const InterfaceState& ui_;
  DuplicateAnswers& answers_;
  ViewerLinkHooks hooks_;
  std::string tablesFile_;
  // The texts of every language, of the program folder that holds tablesFile_.
  LanguageTexts languageTexts_;
  RecordTableSql sql_;
  bool sqlFailed_ = false;  // a record statement reported a failure since the flag was cleared
  // The stored records shown in viewer windows as they were read, by the handle of the
  // window's command; at most kShownKept of them (the oldest sends go first).
  struct ShownRead {
    std::string table;  // upper case
    long long number = 0;
    RecordSeen seen;
    std::uint64_t order = 0;  // sends before it
  };
  static constexpr std::size_t kShownKept = 4096;
  std::map<const void*, ShownRead> shown_;
  std::uint64_t shownOrder_ = 0;
  // The window whose answer is being handled; null when none (or the library names none).
  const void* answering_ = nullptr;
  bool waitingTold_ = false;  // a save told that it waits for another workstation
  struct FieldsRead {
    std::string table;
    bool developerMode = false;
    int section = 0;
    platform::FileStamp file;  // what "Tables.cfg" was when they were read
    TFieldList fields;
  };
  std::vector<FieldsRead> fieldsRead_;
};

}  // namespace records
