#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decoders/common/CRecord.h"
#include "decoders/common/DecoderContract.h"

// The module state of a decoder plug-in and the behaviour of its exports that all plug-ins
// share: one record and one record object at a time, not re-entrant. The record is read
// where the host holds it (a record may be hundreds of megabytes): the host keeps its bytes
// from DllInitRecord until DllFree or the next DllInitRecord, as every host does. A plug-in derives
// from it, makes its record object and answers the picture and YRT calls. All state is
// reset by InitRecord and Free, so nothing relies on the library being unloaded.
class DecoderPlugin {
 public:
  DecoderPlugin() = default;
  DecoderPlugin(const DecoderPlugin&) = delete;
  DecoderPlugin& operator=(const DecoderPlugin&) = delete;
  virtual ~DecoderPlugin() = default;

  // len <= 0 or no data: -1 and nothing else happens. Otherwise drops the record of an
  // earlier call, takes the host's bytes, prepares the plug-in and makes a new record
  // object.
  int InitRecord(const void* data, int len, int recordType, int deviceKind, int headerOnly);
  // DoWork of the current record; 0. An allocation failure drops the record: -3.
  int DoWork();
  // The parameter list as a new buffer owned by the caller (DllGetParameters and
  // DllGetRecordHeaderFields): the parameter count, or the header count in header-only
  // mode; -1 without a record or a list.
  int GetParameters(void** out, int* len);
  int GetParametersSize() const;
  // The SerializedRecord as a new buffer: 0; 0 and nothing written when there is none
  // (header-only mode, DoWork not run); -1 when it is empty.
  int GetSerializedRecord(void** out, int* len);
  // Deletes the record object and lets go of the host's bytes; 0.
  int Free();

  virtual int SetYRT(int mode);
  virtual int GetDefectImageSize();
  virtual int GetDefectImage(int recordType, void* dst, int* len);

  CRecord* Record() const { return record_.get(); }

 protected:
  // Runs with the host's bytes before the record object is made; a result
  // other than 0 ends InitRecord with that result and no record object.
  virtual int PrepareRecord(std::span<const std::uint8_t> input) = 0;
  virtual std::unique_ptr<CRecord> CreateRecord(int recordType, int deviceKind,
                                                bool headerOnly) = 0;
  // What InitRecord answers when the record object cannot be made.
  virtual int NoRecordResult() const { return kDecoderNoMemory; }
  // Resets the plug-in's own module state.
  virtual void ResetState() {}

 private:
  void Reset();

  std::span<const std::uint8_t> input_;
  std::unique_ptr<CRecord> record_;
};
