#pragma once
// Which decoder plug-in a record needs, by the device kind of the record (the low byte of
// the record header's device type) and, for the viewer window, its record type. The three
// uses of a plug-in choose by different rules; each rule is one small table, tested in row
// order, the first matching row naming the plug-in file of the program folder.
#include <cstdint>
#include <span>

enum class DecoderUse {
  HeaderExport,  // the header fields of an imported record (the viewer library)
  View,          // the record shown in a viewer window (the viewer library)
  Report,        // a record printed into a report document (the report generator)
};

// A row that matches any device kind or any record type.
inline constexpr int kAnyDeviceKind = -1;
inline constexpr std::int32_t kAnyRecordType = -1;

struct DecoderChoice {
  int deviceKind;          // or kAnyDeviceKind
  std::int32_t recordType; // or kAnyRecordType
  const char* file;        // the plug-in file name
};

// The rows of a use, in the order they are tested.
std::span<const DecoderChoice> DecoderChoices(DecoderUse use);

// The plug-in file of the first row that matches, or null when none does. A device kind
// of 0 is taken as it comes: the callers that count it as 4 turn it first.
const char* DecoderFile(DecoderUse use, std::uint8_t deviceKind,
                        std::int32_t recordType = kAnyRecordType);
