#pragma once
#include "decoders/common/DecoderPlugin.h"
#include "decoders/nr58/NR58Report.h"

// The NR58 decoder plug-in (Morvask): reads each record into its reader state, makes a
// CRecordNR58 for it, has no picture and no YRT unit, and takes the device-kind names from
// the language texts, which it forgets with every record like the rest of its state.
class MorvaskPlugin : public DecoderPlugin {
 public:
  const NR58RecordReading& Reading() const { return reading_; }

 protected:
  int PrepareRecord(std::span<const std::uint8_t> input) override;
  std::unique_ptr<CRecord> CreateRecord(int recordType, int deviceKind, bool headerOnly) override;
  // A record object that cannot be made still answers 0; the getters then find none.
  int NoRecordResult() const override { return kDecoderOk; }
  void ResetState() override;

 private:
  NR58RecordReading reading_;
  std::span<const std::uint8_t> input_;
};

// The plug-in object of this library.
MorvaskPlugin& Morvask();
