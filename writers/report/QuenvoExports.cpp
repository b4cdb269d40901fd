// The exports of Quenvo.so, the report generator (see writers/report/QuenvoExports.h).
#include "platform/Export.h"
#include "runtime/KLLog.h"
#include "writers/report/QuenvoExports.h"
#include "writers/report/ReportSession.h"

// Any exception from the body is answered with 1, like a refusal; a standard exception's text is
// recorded as the error text first, and a failure while recording it is swallowed so nothing
// leaves the export.
KL_EXPORT int DllInitDocument(int docType, int yrtMode, const char* xmlText, int xmlLen,
                              const void* commandData, int commandLen, const char* resultFile) {
  try {
    return quenvo::InitDocument(docType, yrtMode, xmlText, xmlLen, commandData, commandLen,
                                resultFile);
  } catch (const std::exception& e) {
    try {
      kllog::SetErrorText(e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return 1;
}

// An exception while releasing the session still answers 0.
KL_EXPORT int DllFree() {
  try {
    return quenvo::FreeDocument();
  } catch (...) {
    return 0;
  }
}
