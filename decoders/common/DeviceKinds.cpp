#include "decoders/common/DeviceKinds.h"

namespace {

constexpr char kHalvine[] = "Halvine.so";
constexpr char kMorvask[] = "Morvask.so";
constexpr char kPexlor[] = "Pexlor.so";

// The header-field export: every kind of the Ruvelo family including 0, the NR58, the
// NR240; any other kind has no plug-in.
constexpr DecoderChoice kHeaderExport[] = {
    {0, kAnyRecordType, kHalvine}, {1, kAnyRecordType, kHalvine}, {3, kAnyRecordType, kHalvine},
    {4, kAnyRecordType, kHalvine}, {5, kAnyRecordType, kHalvine}, {7, kAnyRecordType, kHalvine},
    {6, kAnyRecordType, kMorvask}, {8, kAnyRecordType, kPexlor},
};

// The viewer window (kind 0 was turned into 4 before): the Ruvelo family first, then the
// NR58 and every thickness report of another kind, then the NR240.
constexpr DecoderChoice kView[] = {
    {1, kAnyRecordType, kHalvine}, {3, kAnyRecordType, kHalvine},
    {4, kAnyRecordType, kHalvine}, {5, kAnyRecordType, kHalvine},
    {7, kAnyRecordType, kHalvine}, {6, kAnyRecordType, kMorvask},
    {kAnyDeviceKind, 20997, kMorvask}, {8, kAnyRecordType, kPexlor},
};

// The report generator: kind 3 (like 2 and kinds above 8) has no plug-in there.
constexpr DecoderChoice kReport[] = {
    {0, kAnyRecordType, kHalvine}, {1, kAnyRecordType, kHalvine}, {4, kAnyRecordType, kHalvine},
    {5, kAnyRecordType, kHalvine}, {7, kAnyRecordType, kHalvine}, {6, kAnyRecordType, kMorvask},
    {8, kAnyRecordType, kPexlor},
};

}  // namespace

std::span<const DecoderChoice> DecoderChoices(DecoderUse use) {
  switch (use) {
    case DecoderUse::HeaderExport:
      return kHeaderExport;
    case DecoderUse::View:
      return kView;
    case DecoderUse::Report:
      return kReport;
  }
  return {};
}

const char* DecoderFile(DecoderUse use, std::uint8_t deviceKind, std::int32_t recordType) {
  for (const DecoderChoice& row : DecoderChoices(use)) {
    if (row.deviceKind != kAnyDeviceKind && row.deviceKind != deviceKind) continue;
    if (row.recordType != kAnyRecordType && row.recordType != recordType) continue;
    return row.file;
  }
  return nullptr;
}
