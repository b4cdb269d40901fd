/*
 * Turns each exported C entry into a call on one DecoderPlugin object. Every call goes through
 * Guarded, so a C++ exception never reaches the host. The macro expands to thirteen functions: the
 * twelve of the contract and DllInitLentRecord. The header entries reuse the record path.
 * DllInitRecordHeader is InitRecord with device kind 0 and header-only set, and the two
 * header-field getters are the parameter getters, which in header-only mode answer the header
 * count. The macro's expression is evaluated anew inside each export, so the exports share one
 * record only if it yields the same object every time.
 */
#pragma once
// Defines the twelve exports of a decoder plug-in over its DecoderPlugin object. Used once,
// in the plug-in's export file:
//   KL_DECODER_EXPORTS(Morvask())
// where the expression yields the plug-in's DecoderPlugin; besides the twelve it defines
// DllInitLentRecord, the entry of the program's own host. No exception leaves an export:
// an allocation failure answers -3, anything else -1.
#include <new>

#include "decoders/common/DecoderContract.h"
#include "decoders/common/DecoderPlugin.h"
#include "platform/Export.h"

namespace decoder_exports {

// Runs an export's body and maps exceptions onto result codes. With noexcept and the catch-all
// together, the caller only ever sees an int.
template <typename F>
int Guarded(F&& call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is caught before the catch-all, so running out of memory stays distinct from
    // other failures as -3.
    return kDecoderNoMemory;
  } catch (...) {
    // Any other exception becomes -1, including one thrown by a derived plug-in's record code.
    // That is the same answer as nothing to do.
    return kDecoderNothing;
  }
}

}  // namespace decoder_exports

// Each export captures its arguments by reference in a lambda that Guarded calls at once.
// DllInitLentRecord binds to InitLentRecord, which keeps no copy of data, while DllInitRecord and
// DllInitRecordHeader bind to InitRecord, which copies.
#define KL_DECODER_EXPORTS(plugin)                                                           \
  KL_EXPORT int DllInitRecord(const unsigned char* data, int len, int recordType,            \
                              int deviceKind, int headerOnly) {                              \
    return decoder_exports::Guarded(                                                         \
        [&] { return (plugin).InitRecord(data, len, recordType, deviceKind, headerOnly); }); \
  }                                                                                          \
  KL_EXPORT int DllGetParameters(void** out, int* len) {                                     \
    return decoder_exports::Guarded([&] { return (plugin).GetParameters(out, len); });       \
  }                                                                                          \
  KL_EXPORT int DllGetParametersSize() {                                                     \
    return decoder_exports::Guarded([&] { return (plugin).GetParametersSize(); });           \
  }                                                                                          \
  KL_EXPORT int DllInitRecordHeader(unsigned char* data, int len, int recordType) {          \
    return decoder_exports::Guarded(                                                         \
        [&] { return (plugin).InitRecord(data, len, recordType, 0, 1); });                   \
  }                                                                                          \
  KL_EXPORT int DllGetRecordHeaderFields(void** out, int* len) {                             \
    return decoder_exports::Guarded([&] { return (plugin).GetParameters(out, len); });       \
  }                                                                                          \
  KL_EXPORT int DllGetRecordHeaderFieldsSize() {                                             \
    return decoder_exports::Guarded([&] { return (plugin).GetParametersSize(); });           \
  }                                                                                          \
  KL_EXPORT int DllGetDefectImage(int recordType, void* dst, int* len) {                     \
    return decoder_exports::Guarded(                                                         \
        [&] { return (plugin).GetDefectImage(recordType, dst, len); });                      \
  }                                                                                          \
  KL_EXPORT int DllGetDefectImageSize() {                                                    \
    return decoder_exports::Guarded([&] { return (plugin).GetDefectImageSize(); });          \
  }                                                                                          \
  KL_EXPORT int DllDoWork() {                                                                \
    return decoder_exports::Guarded([&] { return (plugin).DoWork(); });                      \
  }                                                                                          \
  KL_EXPORT int DllSetYRT(int mode) {                                                        \
    return decoder_exports::Guarded([&] { return (plugin).SetYRT(mode); });                  \
  }                                                                                          \
  KL_EXPORT int DllFree() {                                                                  \
    return decoder_exports::Guarded([&] { return (plugin).Free(); });                        \
  }                                                                                          \
  KL_EXPORT int DllGetSerializedRecord(void** out, int* len) {                               \
    return decoder_exports::Guarded([&] { return (plugin).GetSerializedRecord(out, len); }); \
  }                                                                                          \
  KL_EXPORT int DllInitLentRecord(const unsigned char* data, int len, int recordType,        \
                                  int deviceKind, int headerOnly) {                          \
    return decoder_exports::Guarded([&] {                                                   \
      return (plugin).InitLentRecord(data, len, recordType, deviceKind, headerOnly);         \
    });                                                                                      \
  }
