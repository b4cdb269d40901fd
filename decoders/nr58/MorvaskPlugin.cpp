#include "decoders/nr58/MorvaskPlugin.h"

#include "decoders/nr58/CRecordNR58.h"
#include "runtime/KLResources.h"

int MorvaskPlugin::PrepareRecord(std::span<const std::uint8_t> input) {
  // The language texts of the record are those of the files as they are now.
  KLResources::forget_changed_language_texts();
  input_ = input;
  // The result is not used: a record that cannot be read still gets a record object,
  // whose parse step then fails.
  ReadNR58Record(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()),
                 reading_);
  return kDecoderOk;
}

std::unique_ptr<CRecord> MorvaskPlugin::CreateRecord(int recordType, int deviceKind,
                                                     bool headerOnly) {
  return std::make_unique<CRecordNR58>(recordType, deviceKind, input_, headerOnly,
                                       reading_.report);
}

void MorvaskPlugin::ResetState() {
  reading_ = NR58RecordReading{};
  input_ = {};
}

MorvaskPlugin& Morvask() {
  static MorvaskPlugin plugin;
  return plugin;
}
