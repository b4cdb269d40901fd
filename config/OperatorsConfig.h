#pragma once
// "Operators.cfg": the operator list, each record scrambled word by word.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ReadStatus.h"

// One operator: 64 bytes as stored.
struct TOperatorRecord {
  char OperatorName[50] = {};      // zero-terminated when shorter than the field
  char OperatorPassword[10] = {};  // zero-terminated when shorter than the field
  std::int32_t OperatorLevel = 0;  // access level: 0 service, 1 senior, 2 junior
};

constexpr std::size_t kOperatorRecordSize = 64;
using TOperatorList = std::vector<TOperatorRecord>;

// The texts of a record, up to their zero byte or the end of their field.
std::string OperatorNameText(const TOperatorRecord& record);
std::string OperatorPasswordText(const TOperatorRecord& record);
// Store a text in its field, cut to the field at a character boundary; the rest of the
// field is zero.
void SetOperatorName(TOperatorRecord& record, const std::string& text);
void SetOperatorPassword(TOperatorRecord& record, const std::string& text);

// The stored byte layout (little-endian level at bytes 60 to 63).
std::array<std::uint8_t, kOperatorRecordSize> OperatorRecordBytes(const TOperatorRecord& record);
TOperatorRecord OperatorRecordFromBytes(const std::array<std::uint8_t, kOperatorRecordSize>& bytes);

// The two fixed constants of the word codec. Files written with them can be read only
// with them.
constexpr std::uint8_t LowMixByte = 0x6B;
constexpr std::uint8_t HighMixByte = 0xD2;

// Scrambles a 16-bit word into 32 bits with two filler bytes from the process's
// generator (seeded once from the system's random source).
std::uint32_t EncodeOperatorWord(std::uint16_t word);
// The same with given filler bytes.
std::uint32_t EncodeOperatorWord(std::uint16_t word, std::uint8_t filler1, std::uint8_t filler2);
std::uint16_t DecodeOperatorWord(std::uint32_t value);

// Writes the whole file, as a file of its installation (CfgWriteLines: 0600; 0660 in a
// group's folder): "Count" and "Operator" + i as 256 hexadecimal digits. False when it was
// not written, with the reason in *error.
bool SaveOperatorsConfig(const std::string& fileName, const TOperatorList& list,
                         std::string* error = nullptr);

// Replaces the list with the file's operators. A missing file, section or "Count" gives
// an empty list and ok. A value that is missing, holds fewer than 256 digits or is not
// hexadecimal stops the reading: the records before it stay, and the status names the
// value, its offset being the number of the value's line in the file (for a missing
// value, of the line after the section).
platform::ReadStatus LoadOperatorsConfig(const std::string& fileName, TOperatorList& list);
