#include "decoders/common/DecoderPlugin.h"

#include <cstring>
#include <new>

namespace {

// A new buffer that the host releases with FreeDecoderBuffer.
void* CopyOut(const std::string& bytes) {
  auto* buffer = new unsigned char[bytes.size()];
  std::memcpy(buffer, bytes.data(), bytes.size());
  return buffer;
}

}  // namespace

void DecoderPlugin::Reset() {
  record_.reset();
  input_ = {};
  ResetState();
}

int DecoderPlugin::InitRecord(const void* data, int len, int recordType, int deviceKind,
                              int headerOnly) {
  if (len <= 0 || !data) return kDecoderNothing;
  Reset();
  try {
    input_ = std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(len));
    if (int result = PrepareRecord(input_); result != kDecoderOk) return result;
    record_ = CreateRecord(recordType, deviceKind, headerOnly != 0);
  } catch (const std::bad_alloc&) {
    Reset();
  }
  return record_ ? kDecoderOk : NoRecordResult();
}

int DecoderPlugin::DoWork() {
  if (!record_) return kDecoderOk;
  try {
    record_->DoWork();
  } catch (const std::bad_alloc&) {
    record_.reset();
    return kDecoderNoMemory;
  }
  return kDecoderOk;
}

int DecoderPlugin::GetParameters(void** out, int* len) {
  if (!record_ || !out || !len) return kDecoderNothing;
  *len = record_->listSize();
  if (*len <= 0) return kDecoderNothing;
  *out = CopyOut(record_->list);
  return record_->headerOnly ? record_->headerCount : record_->count;
}

int DecoderPlugin::GetParametersSize() const { return record_ ? record_->listSize() : 0; }

int DecoderPlugin::GetSerializedRecord(void** out, int* len) {
  if (!record_ || !record_->serializedReady || !out || !len) return kDecoderOk;
  *len = record_->serializedSize();
  if (*len <= 0) return kDecoderNothing;
  *out = CopyOut(record_->serialized);
  return kDecoderOk;
}

int DecoderPlugin::Free() {
  Reset();
  return kDecoderOk;
}

int DecoderPlugin::SetYRT(int) { return kDecoderNothing; }

int DecoderPlugin::GetDefectImageSize() { return kDecoderNothing; }

int DecoderPlugin::GetDefectImage(int, void*, int* len) {
  if (len) *len = 0;
  return kDecoderNothing;
}
