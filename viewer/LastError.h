#pragma once
// The error state of one command: a code with a fixed text and an optional text of its
// own. While a code is set, every answer of the command is replaced by the error text.
#include <cstddef>
#include <string>

namespace viewer {

enum LastErrorCode : int {
  kErrorNone = 0,
  kErrorDllInit = 1,
  kErrorRecordReading = 2,
  kErrorFormConfiguration = 3,
  kErrorOpenFile = 4,
  kErrorFileIO = 5,
  kErrorDocCreation = 6,
  kErrorUndefined = 7,
};

class LastError {
 public:
  static constexpr std::size_t kMaxTextChars = 127;

  void set_last_error(int code) { code_ = code; }
  int get_last_error() const { return code_; }
  void clear_last_error();
  // Sets the code and keeps the text (cut to 127 characters); a null text keeps none.
  void set_last_error_text(const char* text, int code = kErrorUndefined);
  // The own text when there is one, else the fixed text of codes 0 to 7, else empty.
  std::string last_error_text() const;

 private:
  int code_ = kErrorNone;
  std::string text_;
};

}  // namespace viewer
