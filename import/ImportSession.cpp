// Record files from disk: one file, a list of files and "SaveList.lst".
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"
#include "import/ImportSession.h"
#include "records/Database.h"

namespace imports {
using records::SaveOutcome;

namespace {

// Sizes travel as int32 and a command adds 40 bytes to the record.
static_assert(kLargestRecordFile <=
              INT32_MAX - static_cast<std::int64_t>(kCommandPrefixSize + kRecordHeaderSize));

// Closes a C file at the end of a scope.
struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

// "SaveList.lst" holds the paths of files as their bytes, one a line: a path is read and
// written back byte for byte, whatever its encoding, since its bytes are the file's name.
// Not kRead when the file cannot be read (*why: the reason), or holds a byte no path has:
// it is no list.
enum class ListRead { kRead, kUnreadable, kNoList };
ListRead ReadListLines(const std::string& path, CfgLines& lines, std::string* why = nullptr) {
  lines.clear();
  std::string bytes;
  if (!platform::ReadFileBytes(path, bytes, why)) return ListRead::kUnreadable;
  if (bytes.find('\0') != std::string::npos) return ListRead::kNoList;
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  lines = platform::SplitLines(text);
  return ListRead::kRead;
}

// Writes the list in place of the old one, new or not, with the installation's mode (every
// member of a group's installation imports and upgrades over it, whatever the umask). A list
// of another owner, or of a group the user is not in, becomes the user's own: its files
// would otherwise never leave it.
bool WriteListLines(const std::string& path, const CfgLines& lines, std::string* error) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return platform::WriteFileAtomic(path, text, platform::DataFileModeOfFile(path), error,
                                   platform::ForeignOwner::Take);
}

// A file's name as a message or the progress window shows it: a name longer than any
// path (a damaged list) is cut to its start and end.
std::string ShownName(const std::string& path) {
  constexpr std::size_t kShownChars = 300;
  return platform::Utf8Shortened(path, kShownChars);
}

// Lines of "SaveList.lst" that someone wrote there while a run was going on: the file
// now holds more than, or something else than, what the run last wrote.
CfgLines LinesAddedSince(const CfgLines& written, const CfgLines& now) {
  if (now == written) return {};
  if (now.size() > written.size() && std::equal(written.begin(), written.end(), now.begin()))
    return CfgLines(now.begin() + static_cast<std::ptrdiff_t>(written.size()), now.end());
  return now;
}

}  // namespace

bool GrowRecordBuffer(std::vector<std::uint8_t>& buffer, std::size_t size) {
  if (buffer.size() >= size) return true;
  try {
    std::vector<std::uint8_t>().swap(buffer);
    buffer.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    std::vector<std::uint8_t>().swap(buffer);
    return false;
  }
}

namespace {

// The library's words for a record it cannot take, told in the operator's language; any
// other text is the library's own and is passed on as it is.
std::string RecordFaultText(const std::string& text) {
  if (text == kDllInitErrorText)
    return GetLanguageText("TextDllInitError", "нет модуля чтения для прибора записи");
  if (text == kRecordReadingErrorText)
    return GetLanguageText("TextRecordReadingError", "модуль чтения не смог прочитать запись");
  if (text == kEmptyDataBufferText) return GetLanguageText("TextRecordEmpty", "запись пуста");
  return text;
}

}  // namespace

ImportSession::ImportSession(records::ViewerCommands& commands,
                             records::DatabaseConnection& db, ImportSessionState& state,
                             records::ViewerLinkHooks hooks, ImportProgressFactory createProgress)
    : commands_(commands),
      db_(db),
      state_(state),
      hooks_(std::move(hooks)),
      createProgress_(std::move(createProgress)) {}

ImportSession::ImportScope::ImportScope(ImportSession& session) : session_(session) {
  if (session_.importDepth_++ == 0) {
    // Texts the library sends instead of an answer belong to the file being imported.
    SaveOutcome& outcome = session_.state_.Answers.Outcome;
    session_.commands_.SetTextReceiver([&outcome](const std::string& text) {
      if (outcome.kind != SaveOutcome::kNoAnswer) return;
      outcome.Fail(RecordFaultText(text), !IsRecordFaultText(text));
    });
  }
}

ImportSession::ImportScope::~ImportScope() {
  // The duplicate answers of an import never reach later saves.
  if (--session_.importDepth_ == 0) {
    session_.state_.Answers.Reset();
    session_.commands_.SetTextReceiver({});
  }
}

bool ImportSession::SendRecordFile(std::uint8_t code, const std::string& path, bool showMessages) {
  return SendFile(code, path, showMessages, nullptr, nullptr);
}

bool ImportSession::SendFile(std::uint8_t code, const std::string& path, bool showMessages,
                             std::string* why, bool* curable, std::int64_t* sentSize) {
  auto fail = [&](const std::string& reason, bool canCure) {
    if (why) *why = reason;
    if (curable) *curable = canCure;
    return false;
  };
  if (!platform::FileExists(path)) {
    if (showMessages)
      platform::ShowErrorMessage(GetLanguageText("MessageFile", "Файл") + " " + path + " " +
                            GetLanguageText("MessageFileNotFound", "не найден") + ".");
    return fail(GetLanguageText("MessageFileNotFound", "не найден"), false);
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  FileCloser closer{file};
  struct stat info {};
  if (!file || ::fstat(::fileno(file), &info) != 0) {
    const std::string error = std::strerror(errno);
    hooks_.Log(path + ": " + error);
    if (showMessages) platform::ShowErrorMessage(path + ": " + error);
    return fail(error, true);
  }
  const std::int64_t size = info.st_size;
  if (sentSize) *sentSize = size;
  if (size <= 0) return fail(GetLanguageText("TextFileEmpty", "файл пуст"), false);
  const std::string bytes = " " + GetLanguageText("TextByte", "байт");
  auto refuse = [&](const std::string& reason, bool canCure = false) {
    hooks_.Log(path + " - " + reason);
    if (showMessages) platform::ShowErrorMessage(path + " - " + reason);
    return fail(reason, canCure);
  };
  // A file that is too large is refused before any memory is taken for it; the message
  // names the limit, since memory was never asked for.
  if (size > kLargestRecordFile)
    return refuse(GetLanguageText("MessageRecordFileTooLarge",
                                  "Файл больше наибольшего размера записи") +
                  " (" + std::to_string(size) + bytes + " > " +
                  std::to_string(kLargestRecordFile) + bytes + ")");
  state_.RecordBufferSize = static_cast<std::int32_t>(size);
  hooks_.Status(0, GetLanguageText("TextStatusBar8", "Открытие файла") + " - " + path + " (" +
                std::to_string(size) + bytes + ")");
  // The file is read straight into the command that takes it to the library: a record is
  // held once on this side, however large (the record buffer is not used for it).
  bool sent = false;
  try {
    sent = commands_.SendRecordReadInto(
        code, static_cast<std::size_t>(size), [&](std::uint8_t* record) {
          const bool whole = std::fread(record, 1, static_cast<std::size_t>(size), file) ==
                             static_cast<std::size_t>(size);
          std::fclose(file);
          closer.file = nullptr;
          return whole;
        });
  } catch (const std::bad_alloc&) {
    // Memory short now is no fault of the file: a later run may have it.
    state_.RecordBufferSize = 0;
    return refuse(GetLanguageText("MessageNoMemory", "Не хватает свободной памяти для буффера") +
                      " (" + std::to_string(size) + bytes + ")",
                  true);
  }
  if (!sent) {
    // The file changed or cannot be read: nothing goes out.
    state_.RecordBufferSize = 0;
    const std::string text = GetLanguageText("MessageTransferDataFailed",
                                             "Передача данных из файла в буфер не удалась");
    hooks_.Log(path + ": " + text);
    if (showMessages) platform::ShowErrorMessage(text + " - " + path);
    return fail(text, true);
  }
  return true;
}

void ImportSession::CollectOutcome(const std::string& path, std::vector<ImportProblem>& problems,
                                   bool& handled) {
  const SaveOutcome& outcome = state_.Answers.Outcome;
  handled = true;
  switch (outcome.kind) {
    case SaveOutcome::kNoAnswer:
      // The library neither answered nor said why: nothing of the record is known.
      handled = false;
      problems.push_back(
          {path, GetLanguageText("TextNoViewerAnswer", "Нет ответа библиотеки просмотра"), true});
      break;
    case SaveOutcome::kFailed:
      handled = !outcome.retry;
      problems.push_back({path, outcome.reason, outcome.retry});
      break;
    case SaveOutcome::kStored:
    case SaveOutcome::kAlreadyStored:
      if (outcome.undecoded)
        problems.push_back({path,
                            GetLanguageText("TextRecordNotDecoded",
                                            "запись сохранена, но ее заголовок не расшифрован"),
                            false});
      break;
    case SaveOutcome::kCancelled:
      // The run stopped at the file's question: nothing of the record was stored. Its
      // "Отмена" gave the record up, and the file leaves the list; closed without an answer
      // (a signal, the window's close box, Escape) it decided nothing, and the file stays
      // for a later run. Neither is named in the summary.
      handled = state_.Answers.RecordDiscarded;
      break;
  }
}

bool ImportSession::ImportListedFile(const std::string& path,
                                     std::vector<ImportProblem>& problems) {
  state_.Answers.Outcome = {};
  std::string why;
  bool curable = false;
  std::int64_t size = 0;
  if (!SendFile(vcImport, path, false, &why, &curable, &size)) {
    problems.push_back({path, why, curable});
    return !curable;
  }
  bool handled = true;
  const std::size_t before = problems.size();
  CollectOutcome(path, problems, handled);
  if (!handled && static_cast<std::uint64_t>(size) <= kRawRecordTypeOffset) {
    // Too short to hold a record type: no later run decodes it either. Reported now, then
    // left out of the list.
    for (std::size_t i = before; i < problems.size(); ++i) problems[i].kept = false;
    handled = true;
  }
  return handled;
}

void ImportSession::ReportProblems(std::vector<ImportProblem> problems) {
  lastProblems_ = std::move(problems);
  if (lastProblems_.empty()) return;
  // Every problem is traced; the message names the first ones and counts the rest.
  constexpr std::size_t kShown = 20;
  const std::string keptText =
      GetLanguageText("TextKeptForNextRun", "остается в списке до следующего запуска");
  std::string text = GetLanguageText("TextImportProblems", "Не все файлы сохранены в базе данных:");
  text += "\n";
  for (std::size_t i = 0; i < lastProblems_.size(); ++i) {
    const ImportProblem& p = lastProblems_[i];
    const std::string line =
        ShownName(p.path) + " - " + p.reason + (p.kept ? " (" + keptText + ")" : std::string());
    hooks_.Log(line);
    if (i < kShown) text += "\n" + line;
  }
  if (lastProblems_.size() > kShown)
    text += "\n" + GetLanguageText("TextImportMoreProblems", "и еще") + " " +
            std::to_string(lastProblems_.size() - kShown);
  platform::ShowErrorMessage(text);
}

bool ImportSession::AwaitConnection(ImportProgress* progress, const std::string& why) {
  hooks_.Log(why);
  const auto end = std::chrono::steady_clock::now() + ReconnectWait;
  while (state_.ImportGoOn) {
    if (db_.Recover()) return true;
    if (std::chrono::steady_clock::now() >= end) break;
    if (progress) progress->Waiting(why);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

bool ImportSession::ImportRecordFile(const std::string& path, bool showMessages) {
  ImportScope scope(*this);
  // A connection lost earlier is opened again once the server is back.
  db_.Recover();
  state_.Answers.Outcome = {};
  std::vector<ImportProblem> problems;
  std::string why;
  bool curable = false;
  const bool sent = SendFile(vcImport, path, showMessages, &why, &curable);
  // A file that cannot be read has been told already.
  if (sent) {
    bool handled = true;
    CollectOutcome(path, problems, handled);
    NoListToStayIn(problems);
  }
  if (showMessages)
    ReportProblems(std::move(problems));
  else
    lastProblems_ = std::move(problems);
  return sent;
}

bool ImportSession::ViewRecordFile(const std::string& path) {
  return SendRecordFile(vcView, path, true);
}

void ImportSession::ImportFileList(std::vector<std::string>& paths) {
  ImportFiles(paths, false, {}, {});
}

void ImportSession::NoListToStayIn(std::vector<ImportProblem>& problems) {
  for (ImportProblem& p : problems) p.kept = false;
}

void ImportSession::ImportFiles(
    std::vector<std::string>& paths, bool identicalIsStored,
    const std::function<void(const FilesLeft& left)>& afterEach,
    const std::function<void(const std::vector<std::string>& left)>& atEnd) {
  if (paths.empty()) {
    if (atEnd) atEnd(paths);
    return;
  }
  std::unique_ptr<ImportProgress> progress;
  if (createProgress_) progress = createProgress_();
  if (progress)
    progress->Start(GetLanguageText("TextReadListFiles", "Чтение списка файлов"),
                    GetLanguageText("TextLoadFromFiles",
                                    "Проводится загрузка данных из списка файлов"),
                    static_cast<int>(paths.size()));
  state_.ImportGoOn = true;
  ImportScope scope(*this);
  state_.Answers.Reset();
  state_.Answers.IdenticalIsStored = identicalIsStored;
  // A connection lost earlier is opened again once the server is back.
  db_.Recover();
  // The records of the batch are committed one by one, each in a transaction of its own
  // that sees what other workstations stored before it began.
  records::DatabaseRun run(&db_);
  // The files that stay for a later run, ahead of those not reached.
  std::vector<std::string> kept;
  // The files of a list that were refused: they stay listed, in their places among the kept
  // ones, until the run's summary has told the operator why; a run that a signal or a kill
  // ends first leaves them for the next start's run, whose summary tells it.
  std::vector<std::string> untold;
  std::vector<ImportProblem> problems;
  std::size_t next = 0;
  constexpr int kLostTries = 3;
  int lostTries = 0;  // the connection was lost during the file now being imported
  const FilesLeft left = [&] {
    std::vector<std::string> list = kept;
    list.insert(list.end(), paths.begin() + static_cast<std::ptrdiff_t>(next), paths.end());
    return list;
  };
  while (next < paths.size() && state_.ImportGoOn && !state_.Answers.ImportCancelled) {
    const std::string& path = paths[next];
    if (progress) progress->ShowFile(ShownName(path));
    state_.Answers.ImportFilesLeft = static_cast<std::int32_t>(paths.size() - next - 1);
    const std::size_t before = problems.size();
    const bool handled = ImportListedFile(path, problems);
    if (state_.Answers.Outcome.connectionLost) {
      // The file is tried again once the server is back (a few times at most, should the
      // connection keep breaking); while it stays away the batch stops here and the files
      // from this one on stay in the list.
      const std::string why = state_.Answers.Outcome.reason;
      if (++lostTries <= kLostTries && AwaitConnection(progress.get(), why)) {
        problems.resize(before);
        continue;
      }
      problems.resize(before);
      problems.push_back({path, why, true});
      break;
    }
    const SaveOutcome::Kind outcome = state_.Answers.Outcome.kind;
    const bool refused = handled && atEnd && problems.size() > before &&
                         outcome != SaveOutcome::kStored && outcome != SaveOutcome::kAlreadyStored;
    if (!handled || refused) kept.push_back(path);
    if (refused) untold.push_back(path);
    ++next;
    lostTries = 0;
    if (afterEach) afterEach(left);
    if (progress) handled ? progress->ItemDone() : progress->ItemKept();
    if (BatchPause.count() > 0) std::this_thread::sleep_for(BatchPause);
  }
  paths = left();
  run.End();
  if (hooks_.CommitRetaining) hooks_.CommitRetaining();
  hooks_.Reload();
  progress.reset();
  // Only a run of a list keeps files for a later run: the others say what became of
  // their files, not where they stay.
  if (atEnd)
    atEnd(paths);
  else
    NoListToStayIn(problems);
  ReportProblems(std::move(problems));
  // Told, the refused files leave the list; a box that a closing program closed went
  // unread, and they stay.
  if (untold.empty() || (hooks_.Closing && hooks_.Closing())) return;
  std::erase_if(paths, [&untold](const std::string& path) {
    return std::find(untold.begin(), untold.end(), path) != untold.end();
  });
  atEnd(paths);
}

void ImportSession::ImportSaveList() {
  const std::string path = platform::ProgramFile("SaveList.lst");
  if (!platform::FileExists(path)) return;
  CfgLines paths;
  ReadListLines(path, paths);
  // What the file holds now as this run wrote it, and lines others added meanwhile.
  CfgLines written = paths;
  CfgLines added;
  bool told = false;  // the operator knows the list cannot be written
  auto rewrite = [&](const std::vector<std::string>& left) {
    CfgLines now;
    std::string why;
    const ListRead read = ReadListLines(path, now, &why);
    if (read == ListRead::kRead) {
      CfgLines more = LinesAddedSince(written, now);
      added.insert(added.end(), more.begin(), more.end());
    }
    CfgLines list = left;
    list.insert(list.end(), added.begin(), added.end());
    if (read == ListRead::kRead && now == list) {
      written = list;
      return;
    }
    // A list that is there but cannot be read is never written over. The operator reads
    // why: a file that is no list is named so, and the system's reason follows the text
    // of a list that cannot be read or is not written.
    std::string text;
    if (read == ListRead::kNoList) {
      text = GetLanguageText("TextListHoldsZeroByte",
                             "В файле нулевой байт: это не список файлов, он не загружен и "
                             "оставлен как есть") +
             " - " + path;
    } else if (read == ListRead::kUnreadable && platform::FileExists(path)) {
      text = GetLanguageText("TextListNotRead",
                             "Список файлов не удалось прочитать, он оставлен как есть") +
             " - " + path + (why.empty() ? std::string() : "\n" + why);
    } else if ((read == ListRead::kRead || !platform::PathExists(path)) &&
               WriteListLines(path, list, &why)) {
      written = list;
      return;
    } else {
      text = GetLanguageText("TextDumpFileNotWritten", "Файл не записан") + " - " + path +
             (why.empty() ? std::string() : "\n" + why);
    }
    hooks_.Log(text);
    if (!told) platform::ShowErrorMessage(text);
    told = true;
  };
  // Each rewrite makes and flushes a new file: during the run it is done only once the
  // interval has passed since the last one.
  auto writtenAt = std::chrono::steady_clock::now();
  auto rewriteWhenDue = [&](const FilesLeft& left) {
    const auto now = std::chrono::steady_clock::now();
    if (now - writtenAt < SaveListInterval) return;
    rewrite(left());
    writtenAt = now;
  };
  // The list's last rewrite comes before the run's summary: while the operator reads it,
  // the list names no file that is stored.
  ImportFiles(paths, true, rewriteWhenDue, rewrite);
}

}  // namespace imports
