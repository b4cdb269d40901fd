#include "runtime/KLLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/FileIO.h"
#include "platform/NumberFormat.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"

namespace kllog {

std::string HeaderText(const std::tm& local) {
  return platform::FormatC("Log by: %d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min);
}

// ---------------------------------------------------------------------------------------
// Log

Log::Log(std::string path) : path_(std::move(path)) {}

Log::~Log() { CloseLog(); }

void Log::Fail() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  open_ = false;
  failed_ = true;
}

namespace {

// The log of the program folder opened for appending, as fopen's "a+" and "a" do, without
// waiting on what stands in its place and only when it is a regular file, never through a
// link that another user made.
std::FILE* OpenLogFile(const std::string& path, bool read) {
  const int fd =
      platform::OpenRegularFile(path, (read ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, read ? "a+" : "a");
  if (!file) ::close(fd);
  return file;
}

}  // namespace

void Log::OpenLog() {
  CloseLog();
  file_ = OpenLogFile(path_, true);
  if (!file_) {
    failed_ = true;
    return;
  }
  platform::GiveDataFileMode(path_);  // it tells of operators' work: not for others
  if (std::fseek(file_, 0, SEEK_END) != 0) return Fail();
  long size = std::ftell(file_);
  if (size < 0) return Fail();
  if (size == 0) return;  // stays open for writing; the log does not count as open
  // The log is read whole to be cut: one far larger than it grows is not the log.
  if (static_cast<unsigned long>(size) > platform::kWholeFileLimit) return Fail();
  if (std::fseek(file_, 0, SEEK_SET) != 0) return Fail();

  std::string content;
  content.resize(static_cast<std::size_t>(size));
  content.resize(std::fread(content.data(), 1, content.size(), file_));

  int lineFeeds = 0;
  std::size_t keepFrom = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] != '\n') continue;
    ++lineFeeds;
    if (lineFeeds == kKeptAfterLineFeed) keepFrom = i + 1;
  }
  if (lineFeeds >= kTrimLineFeeds) {
    std::fclose(file_);
    file_ = nullptr;
    // The cut file replaces the old one in one step, so a crash never leaves half a log.
    if (!platform::WriteFileAtomic(path_, std::string_view(content).substr(keepFrom),
                                   platform::DataFileModeOfFile(path_)))
      return Fail();
    file_ = OpenLogFile(path_, false);
    if (!file_) return Fail();
  }
  open_ = true;
}

void Log::WriteLogLine(int level, std::string_view text) {
  if (level > kMaxLogLevel || text.empty()) return;
  std::string entry(text);
  entry += '\n';
  entry += '\0';
  if (!file_ && !failed_) OpenLog();
  if (!file_) return;
  if (std::fwrite(entry.data(), 1, entry.size(), file_) != entry.size() || std::fflush(file_) != 0)
    Fail();
}

void Log::WriteHeader() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  WriteLogLine(0, HeaderText(local));
}

void Log::CloseLog() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  open_ = false;
}

// ---------------------------------------------------------------------------------------
// Module

Module::Module(std::string folder) : folder_(std::move(folder)) {}

Module::~Module() = default;

void Module::SetErrorText(std::string_view text) {
  errorText_ =
      platform::Utf8Left(text.substr(0, std::min(text.size(), text.find('\0'))), kMaxErrorChars);
  errorFlag_ = 1;
  if (log_ && log_->IsOpen() && !errorText_.empty()) log_->WriteLogLine(0, errorText_);
}

Log& Module::LogInstance() {
  if (!log_) {
    log_ = std::make_unique<Log>(LogPath());
    log_->OpenLog();
    log_->WriteHeader();
  }
  return *log_;
}

void Module::LogMessage(std::string_view text) {
  Log& log = LogInstance();
  log.WriteLogLine(3, text);
  log.CloseLog();
}

void Module::SetFolder(std::string folder) { folder_ = std::move(folder); }

std::string Module::LogPath() const { return platform::JoinPath(folder_, kLogFileName); }

// ---------------------------------------------------------------------------------------
// The library's own state

Module& ThisModule() {
  static Module module(platform::ModuleFolder(reinterpret_cast<const void*>(&ThisModule)));
  return module;
}

void SetErrorText(std::string_view text) { ThisModule().SetErrorText(text); }
const char* ErrorText() { return ThisModule().ErrorText(); }
int HasErrorFlag() { return ThisModule().HasErrorFlag(); }
void ClearErrorFlag() { ThisModule().ClearErrorFlag(); }
Log& LogInstance() { return ThisModule().LogInstance(); }
void LogMessage(std::string_view text) { ThisModule().LogMessage(text); }

}  // namespace kllog
