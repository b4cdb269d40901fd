/*
 * Init takes either a copy or a view of the caller's bytes, lets the derived plug-in check them
 * and makes a record object. The getters hand the record's list and SerializedRecord out as fresh
 * heap buffers. Reset, used by Init, Free and allocation failures, returns the object to its empty
 * state.
 */
#include "decoders/common/DecoderPlugin.h"

#include <cstring>
#include <new>

namespace {

// A new buffer that the host releases with FreeDecoderBuffer.
void* CopyOut(const std::string& bytes) {
  // new[] pairs with the delete[] in FreeDecoderBuffer. Both callers return before this point when
  // the string is empty.
  auto* buffer = new unsigned char[bytes.size()];
  std::memcpy(buffer, bytes.data(), bytes.size());
  return buffer;
}

}  // namespace

void DecoderPlugin::Reset() {
  // The record object goes first because its input span may point into copy_ or into the lent
  // bytes.
  record_.reset();
  input_ = {};
  copy_.reset();
  ResetState();
}

int DecoderPlugin::InitRecord(const void* data, int len, int recordType, int deviceKind,
                              int headerOnly) {
  return Init(data, len, recordType, deviceKind, headerOnly, true);
}

int DecoderPlugin::InitLentRecord(const void* data, int len, int recordType, int deviceKind,
                                  int headerOnly) {
  return Init(data, len, recordType, deviceKind, headerOnly, false);
}

int DecoderPlugin::Init(const void* data, int len, int recordType, int deviceKind,
                        int headerOnly, bool copy) {
  if (len <= 0 || !data) return kDecoderNothing;
  // The earlier record and its copy are released before the new copy is made, so two large records
  // are never held at once. A failed len or data check above leaves the old record in place.
  Reset();
  try {
    const auto size = static_cast<std::size_t>(len);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (copy) {
      copy_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
      std::memcpy(copy_.get(), bytes, size);
      bytes = copy_.get();
    }
    input_ = std::span(bytes, size);
    if (int result = PrepareRecord(input_); result != kDecoderOk) return result;
    record_ = CreateRecord(recordType, deviceKind, headerOnly != 0);
  } catch (const std::bad_alloc&) {
    // After an allocation failure everything is dropped, so record_ is null and NoRecordResult
    // decides the answer (-3 unless overridden). Other exceptions go on to Guarded.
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
  // *len is written even when it is 0, so the caller sees length 0 with result -1 and no buffer.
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
