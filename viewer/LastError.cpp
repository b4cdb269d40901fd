#include "viewer/LastError.h"

#include "platform/TextCodec.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace viewer {
namespace {
const char* const kFixedTexts[] = {
    "none a error",          kDllInitErrorText,   kRecordReadingErrorText,
    "form configuration error", "open file error", "file input/output",
    "doc creation error",    "undefined error",
};
}

void LastError::clear_last_error() {
  code_ = kErrorNone;
  text_.clear();
}

void LastError::set_last_error_text(const char* text, int code) {
  // A failure is never dropped because its text is long: the code is always set.
  code_ = code;
  text_ = text ? platform::Utf8Left(text, kMaxTextChars) : std::string();
}

std::string LastError::last_error_text() const {
  if (!text_.empty()) return text_;
  if (code_ >= 0 && code_ <= kErrorUndefined) return kFixedTexts[code_];
  return {};
}

}  // namespace viewer
