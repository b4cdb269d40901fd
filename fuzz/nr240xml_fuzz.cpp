// Feeds arbitrary bytes as an NR240 description file to the line-oriented reader, with and
// without conversion, over an exact copy without a NUL behind it, and looks up the values
// the record package needs.
#include <cstdint>
#include <cstring>
#include <memory>

#include "import/XMLReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = std::make_unique<char[]>(size ? size : 1);
  if (size) std::memcpy(text.get(), data, size);
  for (int convert : {0, 1}) {
    auto reader = CreateXMLReader(text.get(), text.get() + size, convert);
    if (!reader) continue;
    reader->GetValue("soft_ver");
    reader->GetValue("app_no");
  }
  return 0;
}
