// A stand-in for Pagrix.so in the report generator's tests: the same exports, each call
// appended as one line to "pagrix_calls.txt" beside the library. A file "pagrix_fail.txt"
// there names exports that answer 1 (with an error text for DllGetErrorText).
//   DllInitDoc <path>
//   DllSectionBegin
//   DllGroupBegin <key1> <key2>
//   DllInsertString [<text>] <len> <key1> <key2>
//   DllInsertMultiField [<text>] <len> <width> <lines> <key1> <key2>
//   DllInsertTable <len> <rows>x<columns> [<title>|...] [<cell>|...]
//   DllInsertImage <len> <first pixel>
//   DllCloseDoc
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Export.h"
#include "platform/ProgramFolder.h"

namespace {

const char kFailText[] = "ERROR: error_no=1017, detail_no=0";

std::string Beside(const char* name) {
  return platform::ModuleFolder(reinterpret_cast<const void*>(&Beside)) + name;
}

int Note(const char* call, const std::string& arguments = {}) {
  std::ofstream(Beside("pagrix_calls.txt"), std::ios::app)
      << call << (arguments.empty() ? "" : " ") << arguments << '\n';
  std::ifstream fail(Beside("pagrix_fail.txt"));
  for (std::string word; fail >> word;)
    if (word == call) return 1;
  return 0;
}

// A text in brackets, its line feeds written "\\n" so that one call stays one line.
std::string Text(const char* text) {
  std::string out = "[";
  for (const char* p = text ? text : "(null)"; *p; ++p) out += *p == '\n' ? std::string("\\n") : std::string(1, *p);
  return out + "]";
}

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The TableBlock as text (read within len bytes).
std::string Table(const void* block, int len) {
  std::ostringstream out;
  out << len;
  const auto* p = static_cast<const unsigned char*>(block);
  if (!p || len < 4) return out.str();
  const auto* end = p + len;
  const int rows = static_cast<std::int16_t>(U16(p)), columns = static_cast<std::int16_t>(U16(p + 2));
  out << ' ' << rows << 'x' << columns << ' ';
  p += 4;
  for (long i = 0; i < static_cast<long>(rows) * columns && end - p >= 2; ++i) {
    const std::uint16_t n = U16(p);
    p += 2;
    if (end - p < n) break;
    out << (i == 0 || i == columns ? "[" : "|") << std::string(reinterpret_cast<const char*>(p), n);
    if (i == columns - 1) out << "] ";
    p += n;
  }
  out << ']';
  return out.str();
}

}  // namespace

KL_EXPORT int DllInitDoc(const char* path) { return Note("DllInitDoc", path ? path : "(null)"); }
KL_EXPORT int DllSectionBegin() { return Note("DllSectionBegin"); }
KL_EXPORT int DllGroupBegin(int key1, int key2) {
  return Note("DllGroupBegin", std::to_string(key1) + " " + std::to_string(key2));
}
KL_EXPORT int DllInsertString(const char* text, int len, int key1, int key2) {
  return Note("DllInsertString", Text(text) + " " + std::to_string(len) + " " +
                                     std::to_string(key1) + " " + std::to_string(key2));
}
KL_EXPORT int DllInsertMultiField(const char* text, int len, int width, int lines, int key1,
                                  int key2) {
  return Note("DllInsertMultiField", Text(text) + " " + std::to_string(len) + " " +
                                         std::to_string(width) + " " + std::to_string(lines) +
                                         " " + std::to_string(key1) + " " + std::to_string(key2));
}
KL_EXPORT int DllInsertTable(const void* block, int len) { return Note("DllInsertTable", Table(block, len)); }
KL_EXPORT int DllInsertImage(const void* pixels, int len) {
  std::uint32_t first = 0;
  if (pixels && len >= 4) std::memcpy(&first, pixels, 4);
  return Note("DllInsertImage", std::to_string(len) + " " + std::to_string(first));
}
KL_EXPORT int DllCloseDoc() { return Note("DllCloseDoc"); }
KL_EXPORT int DllGetErrorText(char* buffer, int size) {
  if (buffer && size > 0) std::snprintf(buffer, static_cast<std::size_t>(size), "%s", kFailText);
  return static_cast<int>(std::strlen(kFailText));
}
