/*
 * Binds one decoder plug-in at a time into process-wide state: bind_decoder opens the library and
 * looks each export up into a local table, and only a successful open replaces the global module
 * and table, so a failed load leaves the earlier binding as it was. Every wrapper goes through
 * Call, so wrappers used before binding, after decoder_free, or for an export the library lacks
 * answer -1 instead of calling. g_lastResult holds the outcome of the last load, record init or
 * free.
 */
#include "viewer/DecoderBinding.h"

#include <cerrno>

#include "platform/FileIO.h"
#include "platform/SharedLibrary.h"
#include "viewer/LibraryFolder.h"

namespace viewer {
namespace {

struct DecoderBindingTable {
  DllInitRecordFn initRecord = nullptr;
  DllGetParametersFn getParameters = nullptr;
  DllGetParametersSizeFn getParametersSize = nullptr;
  DllInitRecordHeaderFn initRecordHeader = nullptr;
  DllGetRecordHeaderFieldsFn getRecordHeaderFields = nullptr;
  DllGetRecordHeaderFieldsSizeFn getRecordHeaderFieldsSize = nullptr;
  DllGetDefectImageFn getDefectImage = nullptr;
  DllGetDefectImageSizeFn getDefectImageSize = nullptr;
  DllDoWorkFn doWork = nullptr;
  DllSetYRTFn setYRT = nullptr;
  DllFreeFn free = nullptr;
  DllGetSerializedRecordFn getSerializedRecord = nullptr;
};

// Entries are meaningful only while g_module is open; decoder_free empties both together.
DecoderBindingTable g_table;
platform::SharedLibrary g_module;
int g_lastResult = 0;

template <typename F, typename... Args>
int Call(F entry, Args... args) {
  // Both checks are needed: an open module can still have a null entry for an export it lacks.
  if (!g_module.IsOpen() || !entry) return -1;
  return entry(args...);
}

}  // namespace

int bind_decoder(const std::string& fileName) {
  const std::string path = LibraryFile(fileName);
  platform::SharedLibrary module;
  if (!module.Open(path)) {
    // ELIBBAD when the file exists but cannot be loaded, ENOENT when it is not there.
    g_lastResult = platform::FileExists(path) ? ELIBBAD : ENOENT;
    return g_lastResult;
  }
  // Exports are resolved into a local table first, so g_table never mixes entries of two
  // libraries.
  DecoderBindingTable table;
  table.initRecord = module.Function<DllInitRecordFn>("DllInitRecord");
  table.getParameters = module.Function<DllGetParametersFn>("DllGetParameters");
  table.getParametersSize = module.Function<DllGetParametersSizeFn>("DllGetParametersSize");
  table.initRecordHeader = module.Function<DllInitRecordHeaderFn>("DllInitRecordHeader");
  table.getRecordHeaderFields =
      module.Function<DllGetRecordHeaderFieldsFn>("DllGetRecordHeaderFields");
  table.getRecordHeaderFieldsSize =
      module.Function<DllGetRecordHeaderFieldsSizeFn>("DllGetRecordHeaderFieldsSize");
  table.getDefectImage = module.Function<DllGetDefectImageFn>("DllGetDefectImage");
  table.getDefectImageSize = module.Function<DllGetDefectImageSizeFn>("DllGetDefectImageSize");
  table.doWork = module.Function<DllDoWorkFn>("DllDoWork");
  table.setYRT = module.Function<DllSetYRTFn>("DllSetYRT");
  table.free = module.Function<DllFreeFn>("DllFree");
  table.getSerializedRecord =
      module.Function<DllGetSerializedRecordFn>("DllGetSerializedRecord");
  // A plug-in bound before is replaced (and unloaded) here.
  g_module = std::move(module);
  g_table = table;
  g_lastResult = 0;
  return 0;
}

bool decoder_bound() { return g_module.IsOpen(); }

int decoder_last_result() { return g_lastResult; }

int decoder_init_record(const std::uint8_t* data, int length, int recordType, int deviceKind,
                        int headerOnly) {
  // Only this wrapper catches exceptions and records its result in g_lastResult; the others pass
  // the plug-in's answer straight on.
  int result;
  try {
    result = Call(g_table.initRecord, data, length, recordType, deviceKind, headerOnly);
  } catch (...) {
    result = -1;
  }
  g_lastResult = result;
  return result;
}

int decoder_set_yrt(int mode) { return Call(g_table.setYRT, mode); }

int decoder_do_work() { return Call(g_table.doWork); }

int decoder_get_parameters(void** buffer, int* length) {
  return Call(g_table.getParameters, buffer, length);
}

int decoder_get_header_fields_size() { return Call(g_table.getRecordHeaderFieldsSize); }

int decoder_get_header_fields(void** buffer, int* length) {
  return Call(g_table.getRecordHeaderFields, buffer, length);
}

int decoder_get_defect_image_size() { return Call(g_table.getDefectImageSize); }

// The size is asked first so the buffer can be made before the plug-in writes. For example, a size
// of 4096 gives a zero-filled 4096-byte buffer, and the plug-in receives 4096 as its room in
// written.
int decoder_get_defect_image(int recordType, std::vector<std::uint8_t>& buffer, int* length) {
  buffer.clear();
  if (length) *length = 0;
  const int size = decoder_get_defect_image_size();
  if (size <= 0) return 0;
  buffer.assign(static_cast<std::size_t>(size), 0);
  int written = size;
  Call(g_table.getDefectImage, recordType, static_cast<void*>(buffer.data()), &written);
  // A written count outside 0..size becomes 0, so a caller using *length never reads past the
  // buffer.
  if (written < 0 || written > size) written = 0;
  if (length) *length = written;
  // The answer is 0 in every case; *length tells whether bytes came.
  return 0;
}

int decoder_get_serialized_record(void** buffer, int* length) {
  return Call(g_table.getSerializedRecord, buffer, length);
}

int decoder_free() {
  // DllFree runs before the table is emptied, because clearing it first would make Call answer -1
  // without calling into the still-loaded module.
  Call(g_table.free);
  g_table = DecoderBindingTable{};
  g_module.Close();
  g_lastResult = 0;
  return 0;
}

}  // namespace viewer
