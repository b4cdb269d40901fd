#pragma once
// The names of the instrument types (device-type codes 1 to 8) in the current language.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

// A name keeps at most this many characters (never a split UTF-8 sequence) and always
// ends in a zero byte within its slot.
constexpr std::size_t kDeviceTypeNameChars = 19;
constexpr std::size_t kDeviceTypeSlotBytes = kDeviceTypeNameChars * 4 + 1;

using TDeviceTypeSlot = std::array<char, kDeviceTypeSlotBytes>;

// The name every code outside 1 to 8 has; it is not translated.
extern const char kUnnamedDevice[];

// Fills the eight slots from the dictionary of the current language, each key
// "TYPEDEVICE_Enum" + code with the built-in name as its default.
void LoadDeviceTypeNames();

// A copy of the slot of a code 1 to 8 (all zero before the first fill); an all-zero slot
// for any other code.
TDeviceTypeSlot DeviceTypeSlot(int code);

// Every name a code 1 to 8 has: the built-in one and its text in each language of the
// dictionary (cut like the slots), without repeats; empty for any other code.
std::vector<std::string> DeviceTypeNamesOfEveryLanguage(int code);

// A text that holds the name of a device type in some language (the longest name it
// holds): the text with that name as each language writes it, the text itself first. Empty
// when it holds no name.
std::vector<std::string> DeviceTypeTextsOfEveryLanguage(const std::string& text);

// The name of a code: the slot text for 1 to 8, "Unnamed device" for any other code.
std::string DeviceTypeName(int code);
