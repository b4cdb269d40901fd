// The main program's reading of the viewer library's answers and of the name-value lists
// they carry, and of the screen texts its duplicate probe takes. No record kind is
// configured, so the savers stop before the database.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Prompt.h"
#include "records/Database.h"
#include "records/link/NameValueList.h"
#include "runtime/ScreenTexts.h"
#include "testsupport/LinkTestSupport.h"

namespace {

struct Fixture {
  records::DuplicateAnswers answers;
  records::DatabaseConnection db;
  MemoryCatalog catalog;
  link_test::LinkParts link{answers, db, catalog, {}, {}, "/nonexistent/Tables.cfg"};
  Fixture() { platform::SetMessageHandler([](const std::string&) {}); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept to the process's end: its connection must not outlive Qt's own list of them,
  // which a static of ours would at exit.
  static Fixture& fixture = *new Fixture;
  if (size > 1 << 20) return 0;
  const auto* bytes = reinterpret_cast<const char*>(data);
  fixture.link.commands.ReadViewerAnswer(bytes, static_cast<int>(size));
  const records::TextLines lines = records::SplitTextLines(std::string_view(bytes, size));
  for (const auto& line : lines) {
    records::GetLineName(line);
    records::GetLineValue(line);
  }
  records::FindParamValueCut(lines, "NUMBER", 5);
  // The screen texts a table gives never hold more than its file.
  screentexts::ScreenTextTable texts;
  texts.Read(std::string_view(bytes, size));
  std::size_t held = 0;
  for (std::string_view text : texts.Texts()) held += text.size();
  if (held > size) __builtin_trap();
  return 0;
}
