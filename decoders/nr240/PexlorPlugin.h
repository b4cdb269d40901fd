#pragma once
#include "decoders/common/DecoderPlugin.h"
#include "decoders/nr240/CRecordNR240.h"

// The NR240 decoder plug-in (Pexlor): makes a CRecordNR240 for each record, hands out the
// picture of a protocol and has no YRT unit. It reads no files and no language texts.
class PexlorPlugin : public DecoderPlugin {
 public:
  // No record: -1; a protocol with its picture: one frame; anything else: 0.
  int GetDefectImageSize() override;
  // Copies the protocol's frame into dst (of one frame) whatever record type is named: 0;
  // otherwise *len 0 and -1.
  int GetDefectImage(int recordType, void* dst, int* len) override;

 protected:
  int PrepareRecord(std::span<const std::uint8_t> input) override;
  std::unique_ptr<CRecord> CreateRecord(int recordType, int deviceKind, bool headerOnly) override;
  // A record object that cannot be made still answers 0; the getters then find none.
  int NoRecordResult() const override { return kDecoderOk; }
  void ResetState() override { input_ = {}; }

 private:
  const std::uint32_t* Picture() const;

  std::span<const std::uint8_t> input_;
};

// The plug-in object of this library.
PexlorPlugin& Pexlor();
