#include "viewer/DocumentWriter.h"

#include "platform/SharedLibrary.h"
#include "runtime/KLLog.h"
#include "viewer/LibraryFolder.h"
#include "writers/report/QuenvoExports.h"

namespace viewer {
namespace {

struct Binding {
  platform::SharedLibrary library;  // kept as long as the viewer library is loaded
  DllInitDocumentFn initDocument = nullptr;
  DllFreeDocumentFn free = nullptr;
};

Binding& Bound() {
  static Binding binding;
  return binding;
}

}  // namespace

int bind_document_writer() {
  // Loaded again by every binding (the system loader hands out the library already
  // loaded); a library that does not load leaves nothing bound.
  Binding& b = Bound();
  platform::SharedLibrary library;
  const bool opened = library.Open(LibraryFile("Quenvo.so"));
  const auto init = opened ? library.Function<DllInitDocumentFn>("DllInitDocument") : nullptr;
  const auto free = opened ? library.Function<DllFreeDocumentFn>("DllFree") : nullptr;
  if (!init || !free) {  // not there, or not the report generator: nothing of it is called
    b = Binding{};
    return 1;
  }
  b.library = std::move(library);
  b.initDocument = init;
  b.free = free;
  return 0;
}

int document_writer_init(int docType, int yrtMode, const char* xmlText, int xmlLen,
                         const void* commandData, int commandLen, const char* resultFile) {
  const Binding& b = Bound();
  if (!b.library.IsOpen()) return 1;
  const int result =
      b.initDocument(docType, yrtMode, xmlText, xmlLen, commandData, commandLen, resultFile);
  if (result != 0) {
    // The library's log keeps only its own header here; the reason is in Quenvo's entries.
    kllog::LogInstance().CloseLog();
  }
  return result;
}

int document_writer_free() {
  const Binding& b = Bound();
  if (!b.library.IsOpen()) return 1;
  b.free();
  return 0;
}

}  // namespace viewer
