/*
 * Load opens a shared library and resolves the exports into an Entries table. The other methods
 * forward to those entries through Call, which answers -1 when the library is closed or the entry
 * is null. Free and the destructor end the cycle by calling DllFree and unloading.
 */
#include "decoders/common/DecoderHost.h"

#include <cerrno>

#include "platform/FileIO.h"

DecoderHost::~DecoderHost() {
  // A destructor must not throw, so an exception from the plug-in's DllFree is swallowed here.
  try {
    if (Loaded()) Free();
  } catch (...) {
  }
}

int DecoderHost::Load(const std::string& absolutePath) {
  // The library is opened into a local object and moved into library_ only after success. A failed
  // load therefore keeps the earlier plug-in loaded and bound.
  platform::SharedLibrary library;
  if (!library.Open(absolutePath)) {
    loadError_ = library.Error();
    lastResult_ = platform::FileExists(absolutePath) ? ELIBBAD : ENOENT;
    return lastResult_;
  }
  // A name that does not resolve leaves its pointer null, which Call later turns into -1.
  Entries entries;
  entries.initRecord = library.Function<DllInitRecordFn>("DllInitRecord");
  entries.getParameters = library.Function<DllGetParametersFn>("DllGetParameters");
  entries.getParametersSize = library.Function<DllGetParametersSizeFn>("DllGetParametersSize");
  entries.initRecordHeader = library.Function<DllInitRecordHeaderFn>("DllInitRecordHeader");
  entries.getRecordHeaderFields =
      library.Function<DllGetRecordHeaderFieldsFn>("DllGetRecordHeaderFields");
  entries.getRecordHeaderFieldsSize =
      library.Function<DllGetRecordHeaderFieldsSizeFn>("DllGetRecordHeaderFieldsSize");
  entries.getDefectImage = library.Function<DllGetDefectImageFn>("DllGetDefectImage");
  entries.getDefectImageSize =
      library.Function<DllGetDefectImageSizeFn>("DllGetDefectImageSize");
  entries.doWork = library.Function<DllDoWorkFn>("DllDoWork");
  entries.setYRT = library.Function<DllSetYRTFn>("DllSetYRT");
  entries.free = library.Function<DllFreeFn>("DllFree");
  entries.getSerializedRecord =
      library.Function<DllGetSerializedRecordFn>("DllGetSerializedRecord");
  entries.initLentRecord = library.Function<DllInitLentRecordFn>("DllInitLentRecord");
  // A plug-in loaded before is replaced (and unloaded) here.
  library_ = std::move(library);
  entries_ = entries;
  loadError_.clear();
  lastResult_ = 0;
  return 0;
}

int DecoderHost::InitRecord(const std::uint8_t* data, int length, int recordType,
                            int deviceKind, int headerOnly) {
  int result;
  // Only InitRecord catches exceptions itself; the other wrappers let an exception thrown through
  // a plug-in entry reach their caller.
  try {
    result = Call(entries_.initLentRecord ? entries_.initLentRecord : entries_.initRecord, data,
                  length, recordType, deviceKind, headerOnly);
  } catch (...) {
    result = kDecoderNothing;
  }
  lastResult_ = result;
  return result;
}

int DecoderHost::SetYRT(int mode) { return Call(entries_.setYRT, mode); }

int DecoderHost::DoWork() { return Call(entries_.doWork); }

int DecoderHost::GetParameters(void** buffer, int* length) {
  return Call(entries_.getParameters, buffer, length);
}

int DecoderHost::GetParametersSize() { return Call(entries_.getParametersSize); }

int DecoderHost::GetRecordHeaderFieldsSize() { return Call(entries_.getRecordHeaderFieldsSize); }

int DecoderHost::GetRecordHeaderFields(void** buffer, int* length) {
  return Call(entries_.getRecordHeaderFields, buffer, length);
}

int DecoderHost::GetDefectImageSize() { return Call(entries_.getDefectImageSize); }

int DecoderHost::GetDefectImage(int recordType, std::vector<std::uint8_t>& buffer,
                                int* length) {
  buffer.clear();
  if (length) *length = 0;
  const int size = GetDefectImageSize();
  if (size <= 0) return 0;
  buffer.assign(static_cast<std::size_t>(size), 0);
  // written starts at the buffer size, so the plug-in is handed the capacity through len. Its
  // result code is not looked at.
  int written = size;
  Call(entries_.getDefectImage, recordType, static_cast<void*>(buffer.data()), &written);
  // A negative count, or one larger than the buffer, counts as nothing written. For example, size
  // 1228800 and a returned 2000000 give length 0.
  if (written < 0 || written > size) written = 0;
  if (length) *length = written;
  return 0;
}

int DecoderHost::GetSerializedRecord(void** buffer, int* length) {
  return Call(entries_.getSerializedRecord, buffer, length);
}

int DecoderHost::Free() {
  // DllFree's result is ignored, so unloading happens whatever the plug-in answers.
  Call(entries_.free);
  // The entries are cleared before the library is closed, so no pointer into the unloaded code
  // stays callable and later calls answer -1.
  entries_ = Entries{};
  library_.Close();
  lastResult_ = 0;
  return 0;
}
