// Record files from disk: one file, a list of files and "SaveList.lst".
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>
#include <thread>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "import/ImportSession.h"
#include "records/Database.h"

namespace imports {
using records::DatabaseConnection;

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

// The record buffer only grows: a buffer too small is replaced by one of exactly the
// size. False, with no buffer left, when no memory can be had.
bool GrowBuffer(std::vector<std::uint8_t>& buffer, std::size_t size) {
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

// Lines of "SaveList.lst" that someone wrote there while a run was going on: the file
// now holds more than, or something else than, what the run last wrote.
CfgLines LinesAddedSince(const CfgLines& written, const CfgLines& now) {
  if (now == written) return {};
  if (now.size() > written.size() && std::equal(written.begin(), written.end(), now.begin()))
    return CfgLines(now.begin() + static_cast<std::ptrdiff_t>(written.size()), now.end());
  return now;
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
  ++session_.importDepth_;
}

ImportSession::ImportScope::~ImportScope() {
  // The duplicate answers of an import never reach later saves.
  if (--session_.importDepth_ == 0) session_.state_.Answers.Reset();
}

bool ImportSession::SendRecordFile(std::uint8_t code, const std::string& path, bool showMessages) {
  if (!platform::FileExists(path)) {
    if (showMessages)
      platform::ShowMessage(GetLanguageText("MessageFile", "Файл") + " " + path + " " +
                            GetLanguageText("MessageFileNotFound", "не найден") + ".");
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  FileCloser closer{file};
  struct stat info {};
  if (!file || ::fstat(::fileno(file), &info) != 0) {
    const std::string error = std::strerror(errno);
    hooks_.Log(path + ": " + error);
    if (showMessages) platform::ShowMessage(path + ": " + error);
    return false;
  }
  const std::int64_t size = info.st_size;
  if (size <= 0) return false;
  // A file that is too large is refused before any memory is taken for it: the buffer and
  // its record stay as they are.
  const bool tooLarge = size > kLargestRecordFile;
  if (tooLarge || !GrowBuffer(state_.RecordBuffer, static_cast<std::size_t>(size))) {
    if (!tooLarge) state_.RecordBufferSize = 0;
    const std::string text =
        GetLanguageText("MessageNoMemory", "Не хватает свободной памяти для буффера") + " - " +
        path + " (" + std::to_string(size) + " " + GetLanguageText("TextByte", "байт") + ")";
    hooks_.Log(text);
    if (showMessages) platform::ShowMessage(text);
    return false;
  }
  state_.RecordBufferSize = static_cast<std::int32_t>(size);
  hooks_.Status(0, GetLanguageText("TextStatusBar8", "Открытие файла") + " - " + path + " (" +
                std::to_string(size) + " " + GetLanguageText("TextByte", "байт") + ")");
  if (std::fread(state_.RecordBuffer.data(), 1, static_cast<std::size_t>(size), file) !=
      static_cast<std::size_t>(size)) {
    // The file changed or cannot be read: nothing goes out.
    state_.RecordBufferSize = 0;
    hooks_.Log(path + ": " + GetLanguageText("MessageTransferDataFailed",
                                              "Передача данных из файла в буфер не удалась"));
    if (showMessages)
      platform::ShowMessage(GetLanguageText("MessageTransferDataFailed",
                                            "Передача данных из файла в буфер не удалась") +
                            " - " + path);
    return false;
  }
  std::fclose(file);
  closer.file = nullptr;
  return commands_.SendRecordToViewer(code, state_.RecordBuffer.data(), state_.RecordBufferSize);
}

bool ImportSession::ImportRecordFile(const std::string& path, bool showMessages) {
  ImportScope scope(*this);
  return SendRecordFile(vcImport, path, showMessages);
}

bool ImportSession::ViewRecordFile(const std::string& path) {
  return SendRecordFile(vcView, path, true);
}

void ImportSession::ImportFileList(std::vector<std::string>& paths) {
  ImportFiles(paths, {});
}

void ImportSession::ImportFiles(std::vector<std::string>& paths,
                             const std::function<void()>& afterEach) {
  if (paths.empty()) return;
  std::unique_ptr<ImportProgress> progress;
  if (createProgress_) progress = createProgress_();
  if (progress)
    progress->Start(GetLanguageText("TextReadListFiles", "Чтение списка файлов"),
                    GetLanguageText("TextLoadFromFiles",
                                    "Проводится загрузка данных из списка файлов"),
                    static_cast<int>(paths.size()));
  state_.ImportGoOn = true;
  state_.Answers.Reset();
  ImportScope scope(*this);
  // The records of the batch are committed one by one, in one database transaction that
  // each commit keeps open: the statements prepared for the first record serve the rest.
  struct RunScope {
    DatabaseConnection& db;
    bool own;
    explicit RunScope(DatabaseConnection& d)
        : db(d), own(d.IsOpen() && !d.InRun() && !d.InTransaction() && d.BeginRun()) {}
    ~RunScope() {
      if (own) db.EndRun();
    }
  } run(db_);
  while (!paths.empty() && state_.ImportGoOn && !state_.Answers.ImportCancelled) {
    if (progress) progress->ShowFile(paths.front());
    state_.Answers.ImportFilesLeft = static_cast<std::int32_t>(paths.size() - 1);
    SendRecordFile(vcImport, paths.front(), false);
    paths.erase(paths.begin());
    if (afterEach) afterEach();
    if (progress) progress->ItemDone();
    if (BatchPause.count() > 0) std::this_thread::sleep_for(BatchPause);
  }
  if (run.own) {
    run.own = false;
    db_.EndRun();
  }
  if (hooks_.CommitRetaining) hooks_.CommitRetaining();
  hooks_.Reload();
}

void ImportSession::ImportSaveList() {
  const std::string path = platform::ProgramFile("SaveList.lst");
  if (!platform::FileExists(path)) return;
  CfgLines paths;
  CfgReadLines(path, paths);
  // What the file holds now as this run wrote it, and lines others added meanwhile.
  CfgLines written = paths;
  CfgLines added;
  auto rewrite = [&] {
    CfgLines now;
    if (CfgReadLines(path, now)) {
      CfgLines more = LinesAddedSince(written, now);
      added.insert(added.end(), more.begin(), more.end());
    }
    CfgLines list = paths;
    list.insert(list.end(), added.begin(), added.end());
    if (!CfgWriteLines(path, list))
      hooks_.Log(GetLanguageText("TextDumpFileNotWritten", "Файл не записан") + " - " + path);
    written = list;
  };
  ImportFiles(paths, rewrite);
  rewrite();
}

}  // namespace imports
