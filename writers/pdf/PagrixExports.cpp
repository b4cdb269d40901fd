// The exports of Pagrix.so, the PDF writer that the report generator drives. Texts are
// zero-terminated UTF-8; the len arguments of the text exports are not used. Each export
// returns 0, or 1 with the reason as the last error text (DllGetErrorText).
#include "platform/Export.h"
#include "writers/pdf/Pagrix.h"

namespace {

// The last guard of every export: even a failure while recording a failure (memory
// exhausted) ends as result 1, never as an exception in the caller.
template <typename Call>
int Guarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return 1;
  }
}

}  // namespace

KL_EXPORT int DllInitDoc(const char* pdfPath) {
  return Guarded([&] { return pagrix::InitDoc(pdfPath); });
}

KL_EXPORT int DllSectionBegin() {
  return Guarded([&] { return pagrix::SectionBegin(); });
}

KL_EXPORT int DllGroupBegin(int key1, int key2) {
  return Guarded([&] { return pagrix::GroupBegin(key1, key2); });
}

KL_EXPORT int DllInsertString(const char* text, int /*len*/, int key1, int key2) {
  return Guarded([&] { return pagrix::InsertString(text, key1, key2); });
}

KL_EXPORT int DllInsertMultiField(const char* text, int /*len*/, int widthChars, int lines,
                                  int key1, int key2) {
  return Guarded([&] { return pagrix::InsertMultiField(text, widthChars, lines, key1, key2); });
}

KL_EXPORT int DllInsertTable(const void* tableBlock, int len) {
  return Guarded([&] { return pagrix::InsertTable(tableBlock, len); });
}

KL_EXPORT int DllInsertImage(const void* pixels, int len) {
  return Guarded([&] { return pagrix::InsertImage(pixels, len); });
}

KL_EXPORT int DllCloseDoc() {
  return Guarded([&] { return pagrix::CloseDoc(); });
}

// The text of the last failure, for the report generator: copied into the caller's buffer
// (zero-terminated, at most size - 1 bytes); the result is the text's full length.
KL_EXPORT int DllGetErrorText(char* buffer, int size) {
  return Guarded([&] { return pagrix::GetErrorText(buffer, size); });
}

// An empty exported class; only its assignment operator is exported and nothing calls it.
class CPAGRIX {
 public:
  __attribute__((visibility("default"))) CPAGRIX& operator=(const CPAGRIX& other);
};

CPAGRIX& CPAGRIX::operator=(const CPAGRIX&) { return *this; }
