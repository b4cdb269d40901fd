// Writes a 50-page report through the exports of Pagrix.so in the program folder: every
// page holds a section with a header, a group of fields, an instrument picture and a
// 25-row measurement table. Prints the pages written per second (saving included).
// Usage: bench_pdf [output.pdf]   (without an argument the document goes to /tmp and is
// removed afterwards)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/ByteReader.h"
#include "platform/SharedLibrary.h"

namespace {

// Each page goes into one timed document, so the printed rate is kPages over the whole run, saving
// included.
constexpr int kPages = 50;
// Data rows a table holds; Table writes one more row for the column titles.
constexpr int kRows = 25;

// A flaw-detector screen: dark background, grid, an echo trace that moves with the page.
std::string Screen(int page) {
  platform::ByteWriter out;
  // Each picture is 640 x 480 four-byte pixels written with U32, 1,228,800 bytes a page, built
  // before the clock starts.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      std::uint32_t c = 0x101828;
      if (x % 64 == 0 || y % 48 == 0) c = 0x404860;
      // The trace row is 400 minus a height: 300 where (x + 13 * page) mod 160 is below 8, a spike
      // 8 pixels wide that moves 13 pixels a page, otherwise (7x + page) mod 23, a ripple of 0 to
      // 22 rows. For page 0 at x = 0 the spike puts the trace at rows 100 to 102.
      const int echo = 400 - ((x + page * 13) % 160 < 8 ? 300 : (x * 7 + page) % 23);
      // The trace is three rows thick and is set after the grid colour, so it covers grid lines.
      if (y >= echo && y <= echo + 2) c = 0x30FF40;
      out.U32(c);
    }
  }
  return out.Take();
}

std::string Table(int page) {
  platform::ByteWriter out;
  const char* titles[] = {"Точка", "Толщина, мм", "Мин., мм", "Отклонение", "Примечание"};
  // The layout is a 16-bit row count (25 data rows plus the title row) and column count, then each
  // cell as a 16-bit byte length and its bytes, row after row; the length is the byte count, not
  // the letter count.
  out.I16(kRows + 1).I16(5);
  for (const char* t : titles) out.U16(std::uint16_t(std::string(t).size())).Bytes(t);
  for (int r = 1; r <= kRows; ++r) {
    // The second cell is 10 + (r * page) mod 7 followed by ",4"; row 3 of page 2 gives 16,4. Every
    // fifth row gets the negative deviation and every ninth the note; the other notes are written
    // as a zero length.
    const std::string cells[] = {std::to_string(r), std::to_string(10 + (r * page) % 7) + ",4",
                                 "9,8", r % 5 ? "0,2" : "-0,4", r % 9 ? "" : "проверить"};
    for (const std::string& c : cells) out.U16(std::uint16_t(c.size())).Bytes(c);
  }
  return out.Take();
}

}  // namespace

int main(int argc, char** argv) {
  platform::SharedLibrary lib;
  if (!lib.Open(std::string(KL_BENCH_DIST_DIR) + "/Pagrix.so")) {
    std::fprintf(stderr, "%s\n", lib.Error().c_str());
    return 1;
  }
  auto initDoc = lib.Function<int (*)(const char*)>("DllInitDoc");
  auto sectionBegin = lib.Function<int (*)()>("DllSectionBegin");
  auto groupBegin = lib.Function<int (*)(int, int)>("DllGroupBegin");
  auto insertString = lib.Function<int (*)(const char*, int, int, int)>("DllInsertString");
  auto insertTable = lib.Function<int (*)(const void*, int)>("DllInsertTable");
  auto insertImage = lib.Function<int (*)(const void*, int)>("DllInsertImage");
  auto closeDoc = lib.Function<int (*)()>("DllCloseDoc");
  // All seven exports are checked before the first call, so a missing one stops the run before a
  // null function pointer is called.
  if (!initDoc || !sectionBegin || !groupBegin || !insertString || !insertTable || !insertImage ||
      !closeDoc) {
    std::fprintf(stderr, "Pagrix.so lacks an export\n");
    return 1;
  }

  std::string screens[kPages], tables[kPages];
  for (int p = 0; p < kPages; ++p) {
    screens[p] = Screen(p);
    tables[p] = Table(p);
  }
  const std::string path =
      argc > 1 ? argv[1] : "/tmp/bench_pdf_" + std::to_string(getpid()) + ".pdf";

  auto start = std::chrono::steady_clock::now();
  // Zero counts as success: each call's return value is added to failures, and a nonzero total
  // ends the run with status 1 and no rate printed.
  int failures = initDoc(path.c_str());
  for (int p = 0; p < kPages; ++p) {
    const std::string header = "Протокол контроля, страница " + std::to_string(p + 1);
    failures += sectionBegin();
    failures += insertString(header.c_str(), 0, -1, -1);
    failures += groupBegin(1, 1);
    failures += insertString("Прибор:", 0, 1, 1);
    failures += insertString("толщиномер", 0, 1, 2);
    failures += insertString("Оператор:", 0, 2, 1);
    failures += insertString("Иванов И. И.", 0, 2, 2);
    failures += insertImage(screens[p].data(), int(screens[p].size()));
    failures += insertTable(tables[p].data(), int(tables[p].size()));
  }
  // The time after this point, spent in closeDoc alone, is printed as the saving; the total still
  // runs from initDoc.
  const auto laidOut = std::chrono::steady_clock::now();
  failures += closeDoc();
  const auto end = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(end - start).count();
  const double saving = std::chrono::duration<double>(end - laidOut).count();
  // Only the default file under /tmp is removed; a path given as an argument is kept. Removal
  // comes before the failure check, so a failed run leaves no temporary file.
  if (argc <= 1) ::unlink(path.c_str());
  if (failures) {
    std::fprintf(stderr, "%d calls failed\n", failures);
    return 1;
  }
  std::printf("%d pages in %.3f s (saving %.3f s): %.1f pages per second; target: at least "
              "200 pages per second\n",
              kPages, seconds, saving, kPages / seconds);
  return 0;
}
