#pragma once
// The record-kind keys: the position of a key is the record-kind number that instrument
// file names carry, and the key is the language key of the kind's display name.
#include <array>
#include <string>

// Keys of the kinds 0 to 10, followed by the end marker "0" at position 11.
extern const std::array<const char*, 12> RecordKindKeys;

// Display name of a kind number: the dictionary text of its key in the current language,
// or the key itself when the dictionary has none; 11 gives the display text of "0"; any
// other number gives "0".
std::string RecordKindName(int number);

// Number of the kind whose display name equals the text exactly; the scan stops at the
// end marker, and the last match wins. -1 when none matches.
int RecordKindIndex(const std::string& displayName);
