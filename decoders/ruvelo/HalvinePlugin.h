#pragma once
#include <vector>

#include "decoders/common/DecoderPlugin.h"

// The Ruvelo decoder plug-in (Halvine): loads the language texts, has the screen renderer
// read each record into its state, makes a CRecordRuvelo for it and answers the picture
// and YRT calls by drawing instrument screens.
class HalvinePlugin : public DecoderPlugin {
 public:
  int SetYRT(int mode) override;
  int GetDefectImageSize() override;
  int GetDefectImage(int recordType, void* dst, int* len) override;

 protected:
  int PrepareRecord(std::span<const std::uint8_t> input) override;
  std::unique_ptr<CRecord> CreateRecord(int recordType, int deviceKind, bool headerOnly) override;
  void ResetState() override;

 private:
  std::span<const std::uint8_t> input_;
  // The renderer has read a record since its state was last fresh.
  bool rendererUsed_ = false;
};

// The plug-in object of this library.
HalvinePlugin& Halvine();
