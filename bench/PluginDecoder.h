#pragma once
// The decoding exports of a built decoder plug-in (Morvask.so, Pexlor.so), called in the
// viewer's order for one record at a time.
#include <cstdio>
#include <string>
#include <vector>

#include "decoders/common/DecoderContract.h"
#include "platform/SharedLibrary.h"

class PluginDecoder {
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
    imageSize_ = lib_.Function<DllGetDefectImageSizeFn>("DllGetDefectImageSize");
    image_ = lib_.Function<DllGetDefectImageFn>("DllGetDefectImage");
    release_ = lib_.Function<DllFreeFn>("DllFree");
    if (init_ && yrt_ && work_ && parameters_ && serialized_ && imageSize_ && image_ && release_)
      return true;
    std::fprintf(stderr, "%s: exports missing\n", path.c_str());
    return false;
  }

  // Decodes one NR58 thickness report; adds the bytes handed out and counts the calls that
  // failed.
  void Decode(const std::string& record, std::size_t& bytesOut, int& failures) {
    Decode(record, 20997, 6, false, bytesOut, failures);
  }

  // Decodes one record of the type and device kind, with its picture when asked.
  void Decode(const std::string& record, int recordType, int deviceKind, bool picture,
              std::size_t& bytesOut, int& failures) {
    if (init_(reinterpret_cast<const unsigned char*>(record.data()),
              static_cast<int>(record.size()), recordType, deviceKind, 0) != 0)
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
    if (picture) {
      const int size = imageSize_();
      if (size <= 0) {
        ++failures;
      } else {
        frame_.resize(static_cast<std::size_t>(size));
        if (image_(recordType, frame_.data(), &len) != 0) ++failures;
        bytesOut += static_cast<std::size_t>(len);
      }
    }
    release_();
  }

 private:
  platform::SharedLibrary lib_;
  DllInitRecordFn init_ = nullptr;
  DllSetYRTFn yrt_ = nullptr;
  DllDoWorkFn work_ = nullptr;
  DllGetParametersFn parameters_ = nullptr;
  DllGetSerializedRecordFn serialized_ = nullptr;
  DllGetDefectImageSizeFn imageSize_ = nullptr;
  DllGetDefectImageFn image_ = nullptr;
  DllFreeFn release_ = nullptr;
  std::vector<unsigned char> frame_;
};
