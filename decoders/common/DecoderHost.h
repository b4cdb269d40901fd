#pragma once
// The host's side of the plug-in contract: one decoder plug-in loaded by absolute path,
// its twelve exports bound by name and each call wrapped. A host object serves one record
// at a time: Load, InitRecord, (SetYRT), DoWork, the getters, Free. Its owner decides how
// long it lives; nothing of it is shared between owners.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoders/common/DecoderContract.h"
#include "platform/SharedLibrary.h"

// A buffer handed out by a plug-in, released with the contract's release function.
struct DecoderBufferRelease {
  void operator()(void* buffer) const { FreeDecoderBuffer(buffer); }
};
using DecoderBuffer = std::unique_ptr<void, DecoderBufferRelease>;

class DecoderHost {
 public:
  DecoderHost() = default;
  // Frees a plug-in still loaded (DllFree, then unload).
  ~DecoderHost();
  DecoderHost(const DecoderHost&) = delete;
  DecoderHost& operator=(const DecoderHost&) = delete;

  // Loads the plug-in file and binds its exports (a name it does not export leaves that
  // entry empty); a plug-in loaded before is replaced. 0, or the error code of a failed
  // load (ENOENT when the file is not there, ELIBBAD when it cannot be loaded), which
  // leaves the host as it was; LoadError() then tells why.
  int Load(const std::string& absolutePath);
  bool Loaded() const { return library_.IsOpen(); }
  // The last load error, DllInitRecord result or unload result.
  int LastResult() const { return lastResult_; }
  // Why the last Load failed, as the system's loader words it; empty after a good one.
  const std::string& LoadError() const { return loadError_; }

  // The wrappers answer -1 when no plug-in is loaded or the export is missing.
  // The record is lent: the plug-in reads it where data points, and the caller keeps the
  // bytes unchanged until Free or the next InitRecord (DllInitLentRecord; a plug-in without
  // that entry copies it through DllInitRecord). An exception from the plug-in answers -1.
  // The result is kept as the last result.
  int InitRecord(const std::uint8_t* data, int length, int recordType, int deviceKind,
                 int headerOnly);
  int SetYRT(int mode);
  int DoWork();
  int GetParameters(void** buffer, int* length);
  int GetParametersSize();
  int GetRecordHeaderFieldsSize();
  int GetRecordHeaderFields(void** buffer, int* length);
  int GetDefectImageSize();
  // A new zero-filled picture buffer of DllGetDefectImageSize bytes and DllGetDefectImage
  // into it; *length receives the bytes written (0 when the plug-in names a count outside
  // the buffer). A size of 0 or less gives an empty buffer, length 0 and no call. 0.
  int GetDefectImage(int recordType, std::vector<std::uint8_t>& buffer, int* length);
  int GetSerializedRecord(void** buffer, int* length);
  // DllFree, then unloads the plug-in, also when DllFree reported nothing; every entry is
  // empty afterwards and the last result 0. 0.
  int Free();

 private:
  // The twelve entries, in the order they are bound.
  struct Entries {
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
    DllInitLentRecordFn initLentRecord = nullptr;  // the program's own entry
  };

  template <typename F, typename... Args>
  int Call(F entry, Args... args) {
    if (!library_.IsOpen() || !entry) return kDecoderNothing;
    return entry(args...);
  }

  platform::SharedLibrary library_;
  Entries entries_;
  int lastResult_ = 0;
  std::string loadError_;
};

// Frees the host's plug-in (DllFree and unload) when it goes out of scope, however the calls
// before it end; an exception of DllFree goes no further.
class DecoderRelease {
 public:
  explicit DecoderRelease(DecoderHost& decoder) : decoder_(decoder) {}
  ~DecoderRelease() {
    try {
      decoder_.Free();
    } catch (...) {
    }
  }
  DecoderRelease(const DecoderRelease&) = delete;
  DecoderRelease& operator=(const DecoderRelease&) = delete;

 private:
  DecoderHost& decoder_;
};
