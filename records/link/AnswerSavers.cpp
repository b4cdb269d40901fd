// The answers that store something: a new or replacing record after an import, a record
// saved under its number, and the edited copy with the operator's note.

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

#include "config/Language.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/LockWait.h"
#include "records/link/KindLookup.h"
#include "records/link/AnswerSavers.h"
#include "platform/ProgramFolder.h"

namespace records {

std::string SaveFailureText() {
  return GetLanguageText("TextSaveRecordFromBuffers11",
                         "Произошел сбой при сохранении документа в базу данных.");
}

namespace {

const char kNoteTitle[] = "Примечание";
const char kNoteColumn[] = "OPERNOTE";

std::string Text(const char* key, const char* defaultText) {
  return GetLanguageText(key, defaultText);
}

std::string NoKindText(int recordType) {
  return Text("TextNoRecordKind", "Нет вида записей для кода типа записи") + " " +
         std::to_string(recordType);
}
std::string ViewedFromFileText() {
  return Text("TextRecordViewedFromFile",
              "Запись открыта из файла, а не из базы данных: сохраняется только запись, "
              "открытая из списка записей.");
}
std::string RecordExistsText() {
  return Text("TextSaveRecordFromBuffers5", "Такая запись уже существует");
}
std::string ReplaceAnswerText() {
  return Text("TextSaveRecordFromBuffers6",
              "Чтобы заменить существующую запись на новую нажмите - ДА");
}
std::string CancelAnswerText() {
  return Text("TextSaveRecordFromBuffers8", "Для отказа от записи данных нажмите - ОТМЕНА");
}

std::string NumberUnsureText(std::uint32_t number) {
  return Text("TextRecordNumberUnsure", "Номер записи неоднозначен, запись не сохранена") +
         " - " + std::to_string(number);
}

bool IsFixedColumn(const std::string& name) {
  return SameColumnName(name, "NUMBER") || SameColumnName(name, "DATA") ||
         SameColumnName(name, "EDIT");
}

int FieldNamed(const TFieldList& fields, const std::string& name) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (SameColumnName(fields[i].FieldName, name)) return static_cast<int>(i);
  return -1;
}

// A transaction of the savers when none is running; a running one stays its owner's.
// Whatever has not been committed is rolled back at the end of the scope. singleChange:
// the work changes the database with one statement at most (see BeginSingleChange). The
// writes of the statements (writes), which on a database of a server run in a transaction
// of their own with the claim of the record's probe key, end with it.
class SaveTransaction {
 public:
  explicit SaveTransaction(DatabaseConnection& db, RecordTableSql& writes,
                           bool singleChange = false)
      : db_(db), singleChange_(singleChange), writes_(writes) {
    Begin();
  }
  ~SaveTransaction() { Rollback(); }
  SaveTransaction(const SaveTransaction&) = delete;
  SaveTransaction& operator=(const SaveTransaction&) = delete;

  void Begin() {
    if (!own_ && !db_.InTransaction()) {
      own_ = singleChange_ ? db_.BeginSingleChange() : db_.Begin();
      // Only in a transaction of its own: the writes of another owner's are its to end.
      if (own_) writes_.BeginWrites();
    }
  }
  // The writes first: what the caller's transaction holds on a server is only read.
  bool Commit() {
    writesFailed_ = !writes_.EndWrites(true);
    bool committed = !writesFailed_;
    if (own_) {
      own_ = false;
      if (committed)
        committed = db_.Commit();
      else
        db_.Rollback();
    }
    return committed;
  }
  void Rollback() {
    if (own_) {
      own_ = false;
      db_.Rollback();
    }
    writes_.EndWrites(false);
  }
  // The database's words for the commit it refused last.
  std::string CommitError() const {
    return writesFailed_ ? writes_.LastError() : db_.CommitError();
  }
  // The transaction is the savers' own (not one of another owner, begun earlier).
  bool Own() const { return own_; }

 private:
  DatabaseConnection& db_;
  const bool singleChange_;
  RecordTableSql& writes_;
  bool own_ = false;
  bool writesFailed_ = false;
};

// A claim of the probe key that another workstation keeps taking (a record of the same key
// each time) is given up after that many attempts.
constexpr int kClaimAttempts = 20;

// Claims the record's probe key for the save's transaction (RecordTableSql::ClaimProbeKey),
// in the writes' own transaction, where the probe then sees the record of a workstation that
// held the claim before. The claim is waited for kSaveLockWaitSeconds in all, in slices between
// which the operator is told (waiting). False, with why set, when it could not be taken:
// another workstation held it all that time (one that stopped answering in the middle of
// its save), or kept taking it; an empty why means the database refused and said so
// already. probe: the duplicate probe that follows, asked with the claim.
bool ClaimProbeKey(RecordTableSql& sql, SaveTransaction& transaction, const std::string& table,
                   const TFieldList& fields, const std::vector<std::string>& values,
                   const RecordTableSql::ProbeAsked* probe,
                   const std::function<void(const std::string&)>& waiting, std::string& why) {
  why.clear();
  WorkstationWait wait(waiting);
  for (int attempt = 1; attempt <= kClaimAttempts; ++attempt) {
    if (attempt > 1 && !wait.NextSlice()) {
      why = RecordHeldElsewhereText();
      return false;
    }
    switch (sql.ClaimProbeKey(table, fields, values, kLockSliceSeconds, probe)) {
      case RecordTableSql::Claim::Taken:
        if (transaction.Own()) return true;
        // A transaction of another owner may have begun before that record was stored: the
        // save cannot tell, and stores nothing.
        sql.EndWrites(false);
        attempt = kClaimAttempts;
        break;
      case RecordTableSql::Claim::NotNeeded:
        return true;
      case RecordTableSql::Claim::Failed:
        return false;
      case RecordTableSql::Claim::Conflict:
        sql.ClearLastError();
        break;
    }
  }
  why = Text("TextRecordKeyClaimed",
             "Запись с тем же ключом всё ещё сохраняет другая рабочая станция.");
  return false;
}

}  // namespace

void DuplicateAnswers::Apply(int answer) {
  switch (answer) {
    case daYes:
      ReplaceDuplicate = true;
      break;
    case daNo:
      ReplaceDuplicate = false;
      break;
    case daCancel:
      RecordDiscarded = true;
      ImportCancelled = true;
      break;
    case daUndecided:
      ImportCancelled = true;
      break;
    case daYesToAll:
      ReplaceDuplicate = true;
      DuplicateAnswerForAll = true;
      break;
    case daNoToAll:
      ReplaceDuplicate = false;
      DuplicateAnswerForAll = true;
      break;
    default:
      break;
  }
}

AnswerSavers::AnswerSavers(ViewerCommands& commands, DatabaseConnection& db,
                           TableCatalog& catalog, const GridState& grid, const InterfaceState& ui,
                           DuplicateAnswers& answers, ViewerLinkHooks hooks,
                           std::string tablesFile)
    : commands_(commands),
      db_(db),
      catalog_(catalog),
      grid_(grid),
      ui_(ui),
      answers_(answers),
      hooks_(std::move(hooks)),
      tablesFile_(tablesFile.empty() ? platform::ProgramFile("Tables.cfg") : std::move(tablesFile)),
      languageTexts_(std::filesystem::path(tablesFile_).parent_path().string()),
      sql_(db, &grid.typesList,
           RecordSqlHooks{[this](int panel, const std::string& text) {
                            // Every failing record statement reports itself here.
                            sqlFailed_ = true;
                            fieldsRead_.clear();
                            Status(panel, text);
                          },
                          [this](const std::string& line) { LogTestLine(line); },
                          [this](const std::string& text) { WaitingForWorkstation(text); }}) {
  commands_.SetAnswerReceiver(this);
}

AnswerSavers::~AnswerSavers() { commands_.SetAnswerReceiver(nullptr); }

void AnswerSavers::WithOwnAnswers(const std::function<void()>& work) {
  const DuplicateAnswers batch = answers_;
  struct Restore {
    DuplicateAnswers& answers;
    const DuplicateAnswers& batch;
    ~Restore() { answers = batch; }
  } restore{answers_, batch};
  answers_.Reset();
  work();
}

void AnswerSavers::WindowAnswer(const std::function<void()>& read) {
  struct Answering {
    const void*& window;
    ~Answering() { window = nullptr; }
  } answering{answering_};
  answering_ = commands_.AnsweringWindow();
  WithOwnAnswers([&] {
    // A window's save is a record command: a connection lost to a server that is back now
    // is opened again first.
    db_.Recover();
    waitingTold_ = false;
    read();
    // The save waited for another workstation and has ended: the status bar says so no
    // longer.
    if (waitingTold_) Status(0, "");
  });
}

void AnswerSavers::WaitingForWorkstation(const std::string& text) {
  waitingTold_ = true;
  LogTestLine(text);
  if (hooks_.WaitingForWorkstation) hooks_.WaitingForWorkstation(text);
}

bool AnswerSavers::WriteTogether(const std::function<bool()>& writes) {
  SaveTransaction transaction(db_, sql_);
  bool stored = writes();
  if (stored) stored = transaction.Commit();
  if (!stored) {
    transaction.Rollback();
    ReportSaveFailure();
  }
  return stored;
}

std::string AnswerSavers::NotSavedReason(const std::string& notSaved) {
  if (db_.ConnectionLost()) return notSaved + "\n\n" + ConnectionLostText(db_.Location());
  if (DatabaseDiskFull(db_.Location())) return notSaved + "\n\n" + DatabaseDiskFullText();
  return notSaved + (sql_.LastError().empty() ? "" : "\n\n" + sql_.LastError());
}

int AnswerSavers::ShownRecord(const std::string& table, int number, RecordSeen& seen,
                              std::string& since) {
  since.clear();
  const auto shown = answering_ ? shown_.find(answering_) : shown_.end();
  if (shown == shown_.end() || shown->second.table != UpperName(table) ||
      shown->second.number != number)
    return sql_.ReadRecordSeen(table, number, seen) ? number : 0;
  seen = shown->second.seen;
  sql_.ClearLastError();
  switch (sql_.RecordSinceRead(table, seen)) {
    case RecordTableSql::SinceRead::AsRead:
      return number;
    case RecordTableSql::SinceRead::Unknown:
      sqlFailed_ = true;
      return 0;
    default:
      since = sql_.LastError();
      return 0;
  }
}

void AnswerSavers::RecordShownAgain(const std::string& table, const RecordSeen& seen) {
  const auto shown = answering_ ? shown_.find(answering_) : shown_.end();
  if (shown != shown_.end() && shown->second.table == UpperName(table) &&
      shown->second.number == seen.number)
    shown->second.seen = seen;
}

std::string AnswerSavers::OfferReadAgain(const std::string& table, int number,
                                         const TRecordHeader& answered,
                                         const std::string& refusal) {
  // Only a record changed since the window read it: one deleted, or another under its
  // number, is no record to save on.
  if (refusal != RecordChangedSinceReadText() && refusal != RecordChangedElsewhereText())
    return refusal;
  QSqlRecord row;
  TRecordHeader header;
  QByteArray data;
  QByteArray edit;
  if (!sql_.ReadRecordRow(table, number, row) ||
      !RecordCommandOf(table, row, header, data, edit))
    return refusal;
  std::memcpy(header.ViewKey, answered.ViewKey, sizeof header.ViewKey);
  const void* window =
      commands_.OfferReadAgain(header, std::string_view(data.constData(), data.size()),
                               std::string_view(edit.constData(), edit.size()));
  if (!window) return refusal;
  RememberShown(window, table, row);
  return refusal + "\n\n" +
         Text("TextReadRecordAgain",
              "Прочесть запись заново в это окно? Набранное останется в окне, и его можно "
              "сохранить снова.");
}

std::string AnswerSavers::WriteRefusal(const std::string& notSaved, bool held) {
  if (sql_.LastErrorIsTold() && !held && !db_.ConnectionLost())
    return sql_.LastError();
  return NotSavedReason(notSaved);
}

std::string AnswerSavers::UnfoundRecordReason(const TRecordHeader& header, int wanted,
                                              const std::string& notSaved,
                                              const std::string& notStored) {
  // A record viewed from its file carries no number: whatever of its bytes the database
  // holds, the record shown is not the stored one.
  if (RecordNumberOf(header) == 0) return ViewedFromFileText();
  // The search failed: the record may well be stored.
  if (sqlFailed_ || db_.ConnectionLost()) return NotSavedReason(notSaved);
  if (wanted < 0) return NumberUnsureText(RecordNumberOf(header));
  return notStored;
}

bool AnswerSavers::FailedForLostConnection(SaveOutcome& outcome) {
  if (!db_.ConnectionLost()) return false;
  outcome.Fail(ConnectionLostText(db_.Location()), true);
  outcome.connectionLost = true;
  return true;
}

void AnswerSavers::ReportSaveFailure() {
  // What another workstation did is no failure: said as it is.
  ReportNotStored(sql_.LastErrorIsTold() ? sql_.LastError() : SaveFailureText());
}

void AnswerSavers::ReportNotStored(const std::string& why) {
  LogTestLine(why);
  Status(0, why);
}

int AnswerSavers::AnswerKind(const TRecordHeader& header) {
  const int kind = FindTableIndexByKind(grid_.typesList, header.RecordType);
  if (kind < 0) {
    LogTestLine(NoKindText(header.RecordType));
    ReportSaveFailure();
  }
  return kind;
}

bool AnswerSavers::LoadFields(const std::string& table, TFieldList& fields) {
  platform::FileStamp file;
  if (!platform::ReadFileStamp(tablesFile_, file)) {
    fieldsRead_.clear();
    LoadFieldsConfig(tablesFile_, fields, table, grid_.typesList, catalog_, ui_.DeveloperMode);
    return !fields.empty();
  }
  // The section the fields are read from: that of the last kind of the table.
  int section = 0;
  const std::string upper = UpperName(table);
  for (const auto& kind : grid_.typesList)
    if (UpperName(kind.TableName) == upper) section = kind.SectionNumber;
  FieldsRead key;
  key.table = table;
  key.developerMode = ui_.DeveloperMode;
  key.section = section;
  key.file = file;
  for (const auto& read : fieldsRead_) {
    if (read.table == key.table && read.developerMode == key.developerMode &&
        read.section == key.section && read.file == key.file) {
      fields = read.fields;
      return !fields.empty();
    }
  }
  LoadFieldsConfig(tablesFile_, fields, table, grid_.typesList, catalog_, ui_.DeveloperMode);
  if (fields.empty()) return false;
  std::erase_if(fieldsRead_, [&](const FieldsRead& read) { return read.table == table; });
  key.fields = fields;
  fieldsRead_.push_back(std::move(key));
  return true;
}

int AnswerSavers::AskDuplicateAction(const std::string& title, const std::string& text,
                                   bool showToAll) {
  if (hooks_.BringToFront) hooks_.BringToFront();
  if (!hooks_.Question) return daCancel;
  return hooks_.Question->AskDuplicateAction(title, text, showToAll);
}

int AnswerSavers::StoredNumberOf(const std::string& table, const TRecordHeader& header) {
  auto refuse = [&](std::uint32_t number) {
    LogTestLine(NumberUnsureText(number));
    ReportSaveFailure();
    return -1;
  };
  if (header.FullNumber != 0) {
    if ((header.FullNumber & 0xFFFF) != header.Number || header.FullNumber > INT_MAX)
      return refuse(header.FullNumber);
    return static_cast<int>(header.FullNumber);
  }
  // Only the low 16 bits are known: they name one record only while the table holds no
  // number above 65535.
  if (header.Number == 0) return 0;
  const int next = sql_.NextRecordNumber(table);
  if (next == 0 || next - 1 > 0xFFFF) return refuse(header.Number);
  return header.Number;
}

void AnswerSavers::SaveRecordFromAnswer(const TRecordHeader& header, std::string_view record,
                                      std::string_view fieldLines) {
  SaveOutcome& outcome = answers_.Outcome;
  LogTestLine(Text("TextSaveRecordFromBuffers1", "Сохранение записи в базе данных"));
  // Without a database there are no record kinds either: that it is not open is the reason.
  if (!db_.IsOpen()) {
    if (!FailedForLostConnection(outcome))
      outcome.Fail(Text("TextDatabaseNotOpen", "База данных не открыта"), true);
    LogTestLine(outcome.reason);
    ReportSaveFailure();
    return;
  }
  const int kind = AnswerKind(header);
  if (kind < 0) {
    outcome.Fail(NoKindText(header.RecordType), true);
    return;
  }
  // Own copies: the question below lets other commands run.
  const TTypeDataBase kindData = grid_.typesList[static_cast<std::size_t>(kind)];
  const std::string table = kindData.TableName;
  LogTestLine(Text("TextSaveRecordFromBuffers2", "Таблица") + " - " + table);

  const TextLines lines = SplitTextLines(fieldLines);
  LogTestLine(Text("TextSaveRecordFromBuffers3", "Список параметров полей (Количество строк") +
              " = " + std::to_string(lines.size()) + ")");
  for (const auto& line : lines) LogTestLine(line);

  // The record's one change is its INSERT or its UPDATE (an UPDATE that found no row
  // changed nothing): a failed record leaves nothing to undo.
  SaveTransaction transaction(db_, sql_, true);
  TFieldList fields;
  LoadFields(table, fields);
  LogTestLine(Text("TextSaveRecordFromBuffers4", "Собираем данные по полям (Количество полей") +
              " = " + std::to_string(fields.size()) + ")");
  if (fields.empty()) {
    // Without its fields the row cannot be written; a corrected "Tables.cfg" cures it. A
    // catalog that could not be read is no fault of the file.
    if (!FailedForLostConnection(outcome))
      outcome.Fail(
          Text("TextNoTableFields", "Нет полей таблицы в файле Tables.cfg") + " - " + table, true);
    LogTestLine(outcome.reason);
    ReportSaveFailure();
    ReloadGrid();
    return;
  }
  std::vector<std::string> values;
  values.reserve(fields.size());
  bool decoded = false;  // a header field beyond the number and the two record columns
  for (const auto& field : fields) {
    values.push_back(field.FieldKind == fkString
                         ? FindParamValueCut(lines, field.FieldName, field.FieldLength)
                         : FindParamValue(lines, field.FieldName));
    LogTestLine(field.FieldName + " = " + values.back());
  }
  for (const auto& line : lines) {
    const std::string name = GetLineName(line);
    if (!name.empty() && !IsFixedColumn(name) && !GetLineValue(line).empty()) decoded = true;
  }

  // The database's refusal of the record, in the outcome. Only a record that the database
  // cannot take is the file's fault; whatever else failed (a lost connection, a lock, a
  // full disk, a number another workstation kept taking) may pass, and the file is tried
  // again later.
  // What another workstation did is no failure: said as it is.
  bool told = false;
  auto refused = [&] {
    if (FailedForLostConnection(outcome)) return;
    if (sql_.LastErrorIsTold()) {
      told = true;
      return outcome.Fail(sql_.LastError(), true);
    }
    // A full disk is told as one, not in the engine's words of the write that failed.
    if (!sql_.LastErrorIsRecordFault() && DatabaseDiskFull(db_.Location()))
      return outcome.Fail(SaveFailureText() + " " + DatabaseDiskFullText(), true);
    outcome.Fail(SaveFailureText() + (sql_.LastError().empty() ? "" : " " + sql_.LastError()),
                 !sql_.LastErrorIsRecordFault());
  };
  auto reportRefusal = [&] { told ? ReportNotStored(outcome.reason) : ReportSaveFailure(); };

  sqlFailed_ = false;
  sql_.ClearLastError();
  // A record without a decoded header is a duplicate only of the very same bytes. The
  // device's name and version and the texts of the language files are written in the
  // operator's language: a record stored in another language is the same record.
  const ValuesAlike alike = ValuesOfEveryLanguage(fields, values, languageTexts_);
  // The record's probe and its INSERT or UPDATE are one against other workstations: a
  // second one meeting the same record waits here and then finds this one's. The probe of
  // a decoded record is asked with the claim.
  const RecordTableSql::ProbeAsked asked{&alike};
  std::string unclaimed;
  auto claim = [&] {
    if (ClaimProbeKey(sql_, transaction, table, fields, values, decoded ? &asked : nullptr,
                      [this](const std::string& text) { WaitingForWorkstation(text); }, unclaimed))
      return true;
    if (!unclaimed.empty()) LogTestLine(unclaimed);
    return false;
  };
  // The save stops where the probe or the claim failed: storing the record then could make
  // a duplicate.
  auto probeFailed = [&] {
    transaction.Rollback();
    if (unclaimed.empty()) {
      refused();
    } else if (!FailedForLostConnection(outcome)) {
      outcome.Fail(unclaimed, true);
      told = true;
    }
    reportRefusal();
    ReloadGrid();
  };
  // A value the database cannot take (longer than its column holds, or no date or number
  // where the column holds one) is refused before the record is looked for, and named: the
  // file can never be stored and leaves the list.
  if (!sql_.ValuesFitColumns(table, fields, values)) {
    transaction.Rollback();
    outcome.Fail(SaveFailureText() + " " + sql_.LastError(), false);
    ReportSaveFailure();
    ReloadGrid();
    return;
  }
  // A record whose very bytes are stored already is not stored again.
  auto alreadyStored = [&](int copy) {
    LogTestLine(Text("TextRecordAlreadyStored", "Запись уже сохранена") + " - " + table + " " +
                std::to_string(copy));
    outcome.kind = SaveOutcome::kAlreadyStored;
    outcome.undecoded = !decoded;
    ReloadGrid();
  };
  if (!claim()) return probeFailed();
  const std::optional<std::string_view> sameBytes =
      decoded ? std::nullopt : std::optional<std::string_view>(record);
  // The stored record the probe found, as it was found: a replacement reaches it only while
  // it is as it was then.
  int duplicate = 0;
  RecordSeen found;
  bool replace = false;
  int askedAbout = 0;  // the duplicate of an answer that found the records changed since
  int lookedAgain = 0;  // for a duplicate gone before it was read
  for (;;) {
    duplicate = sql_.FindDuplicateRecord(table, fields, values, sameBytes, &alike);
    if (sqlFailed_) return probeFailed();
    if (askedAbout != 0 && duplicate == 0 && answers_.ReplaceDuplicate)
      // The duplicate was deleted while the question was open: the record is not lost but
      // stored as a new one.
      LogTestLine(Text("TextDuplicateGone",
                       "Заменяемая запись удалена, запись сохраняется как новая") +
                  " - " + table + " " + std::to_string(askedAbout));
    else if (askedAbout != 0 && duplicate != 0)
      // The records the answer was given on changed meanwhile: asked again on what is there
      // now.
      LogTestLine(Text("TextDuplicateChanged",
                       "Найденная запись изменилась, пока открыт вопрос: вопрос задаётся снова") +
                  " - " + table + " " + std::to_string(duplicate));
    if (duplicate != 0 && answers_.IdenticalIsStored) {
      // Any of the rows the probe finds may hold the very same bytes.
      const int copy =
          decoded ? sql_.FindStoredCopy(table, fields, values, record, &alike) : duplicate;
      if (sqlFailed_) return probeFailed();
      if (copy != 0) return alreadyStored(copy);
    }
    if (duplicate == 0) break;
    if (!sql_.ReadRecordSeen(table, duplicate, found)) {
      // Gone between the probe and its read: looked for again, a few times at most.
      if (sqlFailed_ || ++lookedAgain > 3) return probeFailed();
      continue;
    }
    if (answers_.DuplicateAnswerForAll) break;
    // What the question stands on: the rows the probe finds, and those of the very same
    // bytes. Another workstation that meets the same record while the question is open
    // changes them.
    const long long rowsBefore =
        sql_.ProbeRowsMark(table, fields, values, sameBytes, !decoded, &alike);
    const long long copiesBefore = sql_.ProbeRowsMark(table, fields, values, record, !decoded, &alike);
    if (sqlFailed_) return probeFailed();
    // What "Да" keeps: the stored value of a position the record leaves empty.
    std::vector<std::string> stored;
    sql_.ReadRecordTexts(table, fields, duplicate, stored);
    std::string question = RecordExistsText() + " !!!\n\n" + kindData.TableTitle + "  " +
                           std::to_string(duplicate) + "\n\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!fields[i].Visible || IsFixedColumn(fields[i].FieldName)) continue;
      question += "   " + fields[i].Title + " = " +
                  (values[i].empty() && i < stored.size() ? stored[i] : values[i]) + "\n";
    }
    question += "\n\n";
    for (const std::string& answer :
         {ReplaceAnswerText(),
          Text("TextSaveRecordFromBuffers7", "Чтобы создать новую запись нажмите - НЕТ"),
          CancelAnswerText()})
      question.append("\n").append(answer).append(".");
    // Nothing stays open while the operator answers.
    transaction.Commit();
    answers_.Apply(AskDuplicateAction(Text("TextAttention", "Внимание"), question,
                                      answers_.ImportFilesLeft != 0));
    transaction.Begin();
    if (answers_.ImportCancelled) break;
    // The claim again, for the change the answer asks for: a workstation that answered the
    // same question meanwhile has stored what it answered, or stores it first.
    sqlFailed_ = false;
    sql_.ClearLastError();
    if (!claim()) return probeFailed();
    const long long rowsNow = sql_.ProbeRowsMark(table, fields, values, sameBytes, !decoded, &alike);
    if (sqlFailed_) return probeFailed();
    if (rowsNow == rowsBefore) break;
    // Another workstation stored this very record while the question stood (as new, or
    // over the duplicate): it is stored, once.
    const long long copiesNow = sql_.ProbeRowsMark(table, fields, values, record, !decoded, &alike);
    if (sqlFailed_) return probeFailed();
    if (copiesNow != 0 && copiesNow != copiesBefore) {
      const int copy = decoded ? sql_.FindStoredCopy(table, fields, values, record, &alike)
                               : sql_.FindDuplicateRecord(table, fields, values, sameBytes, &alike);
      if (sqlFailed_) return probeFailed();
      return alreadyStored(copy);
    }
    askedAbout = duplicate;
  }
  if (duplicate != 0) replace = answers_.ReplaceDuplicate && !answers_.ImportCancelled;
  if (answers_.ImportCancelled) {
    outcome.kind = SaveOutcome::kCancelled;
    ReloadGrid();
    return;
  }

  const int numberField = FieldNamed(fields, "NUMBER");
  const std::string length = "Len = " + std::to_string(record.size());
  sqlFailed_ = false;
  sql_.ClearLastError();
  bool stored = false;
  int number = 0;  // the record's, once stored
  if (replace) {
    Status(0, Text("TextSaveRecordFromBuffers9", "Замена записи на новую"));
    Status(1, length);
    if (numberField >= 0) values[static_cast<std::size_t>(numberField)] = std::to_string(duplicate);
    // The row's columns and its record bytes change in one statement, of the record found
    // only.
    stored = sql_.UpdateRecordRow(table, fields, values, record, &found) != 0;
    number = duplicate;
    RecordTableSql::SinceRead since = RecordTableSql::SinceRead::AsRead;
    if (!stored && !sqlFailed_ && sql_.LastErrorIsTold() && !sql_.LastErrorIsHeld())
      since = sql_.RecordSinceRead(table, found);
    if (since == RecordTableSql::SinceRead::Deleted || since == RecordTableSql::SinceRead::Another) {
      // The duplicate was deleted while the question was open (its number perhaps another
      // record's now, which stays as it is): the record is not lost but stored as a new one.
      sql_.ClearLastError();
      LogTestLine(Text("TextDuplicateGone",
                       "Заменяемая запись удалена, запись сохраняется как новая") +
                  " - " + table + " " + std::to_string(duplicate));
      replace = false;
    }
  }
  if (!replace) {
    Status(0, Text("TextSaveRecordFromBuffers10", "Пишем новую запись"));
    Status(1, length);
    // A new row never exists without its record bytes.
    number = sql_.InsertNewRecordRow(table, fields, values, record);
    stored = number != 0;
  }
  const bool written = stored;
  if (stored) stored = transaction.Commit();
  if (stored) {
    outcome.kind = SaveOutcome::kStored;
    outcome.undecoded = !decoded;
    hooks_.Stored(table, number);
  } else {
    transaction.Rollback();
    // A commit refused (a full disk) is told, with the database's words where the disk has
    // room, and the file is tried again later.
    if (written && !db_.ConnectionLost())
      outcome.Fail(SaveFailureText() + " " +
                       (DatabaseDiskFull(db_.Location()) ? DatabaseDiskFullText()
                                                         : transaction.CommitError()),
                   true);
    else
      refused();
    reportRefusal();
  }
  ReloadGrid();
}

void AnswerSavers::SaveRecordUnderNumber(const TRecordHeader& header, std::string_view record,
                                       std::string_view editCopy) {
  LogTestLine(Text("TextSaveNumberRecord", "Сохранение записи в базе данных под номером") + " " +
              std::to_string(RecordNumberOf(header)));
  // A record viewed from its file is refused whatever its kind: the window is told why.
  if (RecordNumberOf(header) == 0) {
    commands_.RefuseWindowAnswer(ViewedFromFileText());
    return;
  }
  const int kind = AnswerKind(header);
  if (kind < 0) {
    // The window is told: nothing was stored.
    commands_.RefuseWindowAnswer(NoKindText(header.RecordType));
    return;
  }
  const TTypeDataBase kindData = grid_.typesList[static_cast<std::size_t>(kind)];
  const std::string table = kindData.TableName;
  LogTestLine(Text("TextSaveRecordFromBuffers2", "Таблица") + " - " + table);

  sqlFailed_ = false;
  sql_.ClearLastError();
  const int wanted = StoredNumberOf(table, header);
  // The record the window shows, as it was read for it.
  RecordSeen seen;
  std::string since;
  const int number = wanted > 0 ? ShownRecord(table, wanted, seen, since) : 0;
  // What the window is told when nothing is stored; empty when it is.
  std::string refusal;
  const std::string notSaved =
      Text("TextEditNotStored", "Изменения записи не сохранены. Сохраните их ещё раз.");
  const std::string notStored =
      Text("TextEditRecordNotStored", "Записи нет в базе данных, поэтому изменения к ней не сохранены.");
  if (number == 0) {
    refusal = since.empty() ? UnfoundRecordReason(header, wanted, notSaved, notStored) : since;
  } else {
    if (!answers_.DuplicateAnswerForAll) {
      const std::string question = RecordExistsText() + " !!!\n\n" + kindData.TableTitle + "  " +
                                   std::to_string(number) + "\n\n" + "\n\n\n" +
                                   ReplaceAnswerText() + "." + "\n\n" + CancelAnswerText() + ".";
      answers_.Apply(AskDuplicateAction(Text("TextAttention", "Внимание"), question,
                                              answers_.ImportFilesLeft != 0));
    }
    if (answers_.ReplaceDuplicate && !answers_.ImportCancelled) {
      Status(0, Text("TextSaveRecordFromBuffers9", "Замена записи на новую"));
      Status(1, "Len = " + std::to_string(record.size()));
      // The record bytes and the edited copy change together or not at all.
      sql_.ClearLastError();
      // A write that found the record deleted meanwhile, while it waited for another
      // workstation, stores nothing either.
      // Of the record as the window read it only: one changed since (also while the
      // question was open), deleted or stored anew under its number is not written over.
      RecordSeen written = seen;
      bool held = false;  // the end of the writes forgets it
      const bool stored = WriteTogether([&] {
        const bool done = sql_.WriteRecordBlob(table, written, record.data(),
                                               static_cast<int>(record.size()), true) &&
                          !sql_.LastErrorIsTold() &&
                          sql_.WriteRecordBlob(table, written, editCopy.data(),
                                               static_cast<int>(editCopy.size()), false) &&
                          !sql_.LastErrorIsTold();
        held = sql_.LastErrorIsHeld();
        return done;
      });
      if (stored) {
        RecordShownAgain(table, written);
      } else {
        refusal = WriteRefusal(notSaved, held);
      }
    }
  }
  if (!refusal.empty())
    commands_.RefuseWindowAnswer(OfferReadAgain(table, wanted, header, refusal));
  ReloadGrid();
}

void AnswerSavers::RewriteRecordFields(const TRecordHeader& header, std::string_view fieldLines,
                                     std::string_view editCopy) {
  LogTestLine(Text("TextUpdateRecordFields", "Перезаписать поля записи") + " " +
              std::to_string(RecordNumberOf(header)));
  const TextLines lines = SplitTextLines(fieldLines);
  const int kind = AnswerKind(header);
  if (kind < 0) {
    // The window is told: nothing was stored.
    commands_.RefuseWindowAnswer(NoKindText(header.RecordType));
    return;
  }
  const std::string table = grid_.typesList[static_cast<std::size_t>(kind)].TableName;

  // What the window is told when the note is not stored; empty when it is.
  std::string refusal;
  // The note field of the record's own kind: the field titled "Примечание", or, when
  // the titles are in another language, the note column itself.
  TFieldList fields;
  LoadFields(table, fields);
  int noteField = FindFieldByTitle(&fields, kNoteTitle);
  if (noteField < 0) noteField = FieldNamed(fields, kNoteColumn);
  if (noteField >= 0 && fields[static_cast<std::size_t>(noteField)].FieldLength <= 0) noteField = -1;
  std::string note;
  if (noteField >= 0) {
    const TBaseFieldData& field = fields[static_cast<std::size_t>(noteField)];
    note = FindParamValueCut(lines, field.FieldName, field.FieldLength);
    // A note the field cannot hold whole is not cut without a word.
    if (note != FindParamValue(lines, field.FieldName))
      refusal = Text("TextNoteTooLong",
                     "Примечание длиннее поля примечания и не сохранено. Знаков в поле") +
                ": " + std::to_string(field.FieldLength);
    LogTestLine("Пишем поле: " + field.FieldName + " с титлом " + field.Title);
    LogTestLine("opernote is: " + note);
  }
  LogTestLine(Text("TextSaveRecordFromBuffers2", "Таблица") + " - " + table);

  sqlFailed_ = false;
  sql_.ClearLastError();
  const int wanted = StoredNumberOf(table, header);
  // The record the window shows, as it was read for it.
  RecordSeen seen;
  std::string since;
  const int number = wanted > 0 ? ShownRecord(table, wanted, seen, since) : 0;
  bool noteStored = false;
  const std::string notSaved =
      Text("TextNoteNotStored", "Примечание не сохранено. Сохраните его ещё раз.");
  if (number == 0) {
    // A record that is not stored cannot keep a note.
    refusal = !since.empty() ? since
                             : UnfoundRecordReason(
                                   header, wanted, notSaved,
                                   Text("TextNoteRecordNotStored",
                                        "Запись не сохранена в базе данных, поэтому примечание к "
                                        "ней не сохранено."));
    if (!since.empty()) ReportNotStored(since);
  } else {
    if (refusal.empty() && !answers_.DuplicateAnswerForAll) {
      sql_.ClearLastError();
      // The edited copy and the note change together, in a change of their own that waits
      // a few seconds at most for another workstation's save of the same record.
      const bool stored =
          sql_.WriteEditAndNote(table, seen, editCopy, noteField >= 0 ? &note : nullptr);
      if (stored) RecordShownAgain(table, seen);
      if (!stored) {
        // A record held by another workstation's save, a lost connection: saving again may
        // succeed; a record changed or deleted since it was read is said as it is.
        ReportSaveFailure();
        refusal = WriteRefusal(notSaved, sql_.LastErrorIsHeld());
      } else if (noteField >= 0) {
        noteStored = true;
      } else if (!FindParamValue(lines, kNoteColumn).empty()) {
        refusal = Text("TextNoteNotSaved",
                       "Примечание не сохранено: у записей этого вида нет поля примечания") +
                  " (" + table + ")";
      }
    }
    ReloadGrid();
    if (ui_.AutoCommit && hooks_.CommitRetaining) hooks_.CommitRetaining();
  }
  if (hooks_.BringToFront) hooks_.BringToFront();
  if (!refusal.empty())
    commands_.RefuseWindowAnswer(OfferReadAgain(table, wanted, header, refusal));
  // The union table shows the note only when the record table holds it.
  if (ui_.GlobalViewOpen && noteStored && hooks_.UpdateGlobalOperNote)
    hooks_.UpdateGlobalOperNote(table, number, note);
}

}  // namespace records
