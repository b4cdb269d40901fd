#include "records/SqlText.h"

#include "platform/TextCodec.h"

namespace records {

std::string TextMarker(const std::string& value) {
  static const std::size_t kSizes[] = {16, 64, 256, 1024, kMaxTextCharacters};
  const std::size_t length = platform::Utf8Length(value);
  for (std::size_t size : kSizes)
    if (length <= size) return "CAST(? AS VARCHAR(" + std::to_string(size) + "))";
  return {};
}

}  // namespace records
