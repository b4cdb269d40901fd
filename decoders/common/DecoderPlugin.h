#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decoders/common/CRecord.h"
#include "decoders/common/DecoderContract.h"

// The module state of a decoder plug-in and the behaviour of its exports that all plug-ins
// share: one record and one record object at a time, not re-entrant. DllInitRecord copies
// the record into the plug-in's input copy, so any host may free or reuse its buffer as
// soon as the call returns. The program's own host lends a record instead (a record may be
// hundreds of megabytes) through an entry of its own, DllInitLentRecord, and keeps the
// bytes until DllFree or the next record. A plug-in derives from it, makes its record
// object and answers the picture and YRT calls. All state is reset by InitRecord and Free,
// so nothing relies on the library being unloaded.
class DecoderPlugin {
 public:
  DecoderPlugin() = default;
  DecoderPlugin(const DecoderPlugin&) = delete;
  DecoderPlugin& operator=(const DecoderPlugin&) = delete;
  virtual ~DecoderPlugin() = default;

  // len <= 0 or no data: -1 and nothing else happens. Otherwise drops the record of an
  // earlier call, copies the bytes into a new input copy, prepares the plug-in and makes a
  // new record object (DllInitRecord).
  int InitRecord(const void* data, int len, int recordType, int deviceKind, int headerOnly);
  // The same without the copy: the record is read where the caller holds it, and the
  // caller keeps its bytes unchanged until Free or the next record (DllInitLentRecord).
  int InitLentRecord(const void* data, int len, int recordType, int deviceKind,
                     int headerOnly);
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
  // Deletes the record object and releases the input copy (or lets go of the lent bytes); 0.
  int Free();

  virtual int SetYRT(int mode);
  virtual int GetDefectImageSize();
  virtual int GetDefectImage(int recordType, void* dst, int* len);

  CRecord* Record() const { return record_.get(); }

 protected:
  // Runs with the record's bytes before the record object is made; a result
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
  int Init(const void* data, int len, int recordType, int deviceKind, int headerOnly,
           bool copy);

  std::unique_ptr<std::uint8_t[]> copy_;  // the input copy; empty for a lent record
  std::span<const std::uint8_t> input_;   // the record's bytes: the copy or the lent ones
  std::unique_ptr<CRecord> record_;
};
