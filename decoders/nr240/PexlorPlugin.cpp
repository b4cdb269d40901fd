/*
 * PrepareRecord keeps the input span, and CreateRecord hands it to each new CRecordNR240, so
 * PrepareRecord must run first. The picture getters reach the current record's picture through
 * Record(). Pexlor() returns the library's one static plug-in object.
 */
#include "decoders/nr240/PexlorPlugin.h"

#include <cstring>

int PexlorPlugin::PrepareRecord(std::span<const std::uint8_t> input) {
  input_ = input;
  return kDecoderOk;
}

std::unique_ptr<CRecord> PexlorPlugin::CreateRecord(int recordType, int deviceKind,
                                                    bool headerOnly) {
  return std::make_unique<CRecordNR240>(recordType, deviceKind, headerOnly, input_);
}

const std::uint32_t* PexlorPlugin::Picture() const {
  // Every record object of this plug-in is a CRecordNR240.
  auto* record = static_cast<CRecordNR240*>(Record());
  return record ? record->Picture() : nullptr;
}

int PexlorPlugin::GetDefectImageSize() {
  if (!Record()) return kDecoderNothing;
  // A record without a picture yields 0, which differs from the -1 returned when there is no
  // record object at all.
  return Picture() ? kDefectImageFrameSize : 0;
}

int PexlorPlugin::GetDefectImage(int, void* dst, int* len) {
  const std::uint32_t* picture = Picture();
  if (!picture || !dst) {
    if (len) *len = 0;
    return kDecoderNothing;
  }
  if (len) *len = kDefectImageFrameSize;
  std::memcpy(dst, picture, kDefectImageFrameSize);
  return kDecoderOk;
}

PexlorPlugin& Pexlor() {
  static PexlorPlugin plugin;
  return plugin;
}
