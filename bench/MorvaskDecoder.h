#pragma once
// The decoding exports of a built Morvask.so, called in the viewer's order for one NR58
// thickness report at a time.
#include <cstdio>
#include <string>

#include "decoders/common/DecoderContract.h"
#include "platform/SharedLibrary.h"

class MorvaskDecoder {
 public:
  // False, with the reason on standard error, when the library or an export is missing.
  bool Open(const std::string& path) {
    if (!lib_.Open(path)) {
      std::fprintf(stderr, "%s\n", lib_.Error().c_str());
      return false;
    }
    init_ = lib_.Function<DllInitRecordFn>("DllInitRecord");
    yrt_ = lib_.Function<DllSetYRTFn>("DllSetYRT");
    work_ = lib_.Function<DllDoWorkFn>("DllDoWork");
    parameters_ = lib_.Function<DllGetParametersFn>("DllGetParameters");
    serialized_ = lib_.Function<DllGetSerializedRecordFn>("DllGetSerializedRecord");
    release_ = lib_.Function<DllFreeFn>("DllFree");
    if (init_ && yrt_ && work_ && parameters_ && serialized_ && release_) return true;
    std::fprintf(stderr, "%s: exports missing\n", path.c_str());
    return false;
  }

  // Decodes one record; adds the bytes handed out and counts the calls that failed.
  void Decode(const std::string& record, std::size_t& bytesOut, int& failures) {
    if (init_(reinterpret_cast<const unsigned char*>(record.data()),
              static_cast<int>(record.size()), 20997, 6, 0) != 0)
      ++failures;
    yrt_(0);
    work_();
    void* out = nullptr;
    int len = 0;
    if (parameters_(&out, &len) <= 0) ++failures;
    bytesOut += static_cast<std::size_t>(len);
    FreeDecoderBuffer(out);
    out = nullptr;
    if (serialized_(&out, &len) != 0) ++failures;
    bytesOut += static_cast<std::size_t>(len);
    FreeDecoderBuffer(out);
    release_();
  }

 private:
  platform::SharedLibrary lib_;
  DllInitRecordFn init_ = nullptr;
  DllSetYRTFn yrt_ = nullptr;
  DllDoWorkFn work_ = nullptr;
  DllGetParametersFn parameters_ = nullptr;
  DllGetSerializedRecordFn serialized_ = nullptr;
  DllFreeFn release_ = nullptr;
};
