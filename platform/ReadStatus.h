#pragma once
// The result of reading outside input (configuration files, record files, form
// descriptions, instrument replies): whether it was read and, when not, where the reader
// stopped and why, so that the caller can show or log it. Converts to true on success.
#include <cstddef>
#include <string>
#include <utility>

#include "platform/Prompt.h"

namespace platform {

struct ReadStatus {
  bool ok = true;
  std::size_t offset = 0;  // byte (or line, where the reader says so) where reading stopped
  std::string text;        // what was wrong; empty on success

  static ReadStatus Ok() { return {}; }
  static ReadStatus Error(std::size_t offset, std::string text) {
    return {false, offset, std::move(text)};
  }
  explicit operator bool() const { return ok; }
  // "<text> at position <offset>" in the operator's language, or empty on success.
  std::string Describe() const {
    return ok ? std::string()
              : text + " " + LookupText("TextAtBytePosition", "в позиции") + " " +
                    std::to_string(offset);
  }
};

}  // namespace platform
