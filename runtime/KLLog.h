#pragma once
// The debug log "KLlog.tst" and the last-error state that the viewer library, the report
// generator and the PDF writer each carry. Every library that links this code gets its own
// state (symbols stay hidden), so each library writes its own header into the shared file.
//
// File format: a sequence of entries, each the message text, a line feed and a zero byte.
// The first entry a library writes after it was loaded is "Log by: Y-MM-DD hh:mm" (local
// time). A file that holds 150 or more line feeds when it is opened is cut to what follows
// its 51st line feed. A log that cannot be opened or written is given up silently; nothing
// fails because of the log.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace kllog {

inline constexpr char kLogFileName[] = "KLlog.tst";
// Entries of a higher level are not written.
inline constexpr int kMaxLogLevel = 3;
// The last error text keeps at most this many characters.
inline constexpr std::size_t kMaxErrorChars = 255;
// Opening a file with at least kTrimLineFeeds line feeds keeps what follows line feed
// number kKeptAfterLineFeed.
inline constexpr int kTrimLineFeeds = 150;
inline constexpr int kKeptAfterLineFeed = 51;

// "Log by: %d-%02d-%02d %02d:%02d" filled with the year, month (01 to 12), day, hour and
// minute of a local time.
std::string HeaderText(const std::tm& local);

// One log file.
class Log {
 public:
  explicit Log(std::string path);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Opens the file for appending and trims it (see above). The log counts as open only
  // when the file was not empty; an empty file stays open for writing all the same.
  void OpenLog();
  // Appends one entry; level above kMaxLogLevel or empty text: nothing. Opens the file
  // first when none is open and the log has not failed.
  void WriteLogLine(int level, std::string_view text);
  // The header entry (level 0) with the local time of now.
  void WriteHeader();
  // Closes the file; the next entry opens it again.
  void CloseLog();

  bool IsOpen() const { return open_; }
  bool HasFailed() const { return failed_; }
  const std::string& Path() const { return path_; }

 private:
  void Fail();

  std::string path_;
  std::FILE* file_ = nullptr;
  bool open_ = false;
  bool failed_ = false;
};

// The state of one library: the last error text with its flag, and the log object, made
// on first use.
class Module {
 public:
  // The log file is kLogFileName in the folder.
  explicit Module(std::string folder);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Keeps the first kMaxErrorChars characters of the text (a UTF-8 sequence is never
  // split), raises the error flag and, when the log is open and the text is not empty,
  // writes the text as a level-0 entry.
  void SetErrorText(std::string_view text);
  // The last error text; empty until the first SetErrorText. Valid until the next one.
  const char* ErrorText() const { return errorText_.c_str(); }
  int HasErrorFlag() const { return errorFlag_; }
  void ClearErrorFlag() { errorFlag_ = 0; }

  // The log object; the first call makes it: OpenLog, then the header entry.
  Log& LogInstance();
  // A single message written through the log used directly: LogInstance, the text as a
  // level-3 entry, CloseLog.
  void LogMessage(std::string_view text);

  // Moves the log file to another folder (tests); takes effect for a log not made yet.
  void SetFolder(std::string folder);
  std::string LogPath() const;

 private:
  std::string folder_;
  std::string errorText_;
  int errorFlag_ = 0;
  std::unique_ptr<Log> log_;
};

// The state of the library (or program) that links this code; its log file lies in the
// folder of that library's file.
Module& ThisModule();

// The operations of ThisModule().
void SetErrorText(std::string_view text);
const char* ErrorText();
int HasErrorFlag();
void ClearErrorFlag();
Log& LogInstance();
void LogMessage(std::string_view text);

}  // namespace kllog
