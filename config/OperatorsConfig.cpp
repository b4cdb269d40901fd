/*
 * Reads and writes the operator list as one "[Operators]" section holding "Count" and one binary
 * value per operator. SaveOperatorsConfig lays each record out as 64 bytes with
 * OperatorRecordBytes, splits them into 32 little-endian 16-bit words, and widens each word to
 * four bytes with EncodeOperatorWord. The result is 128 bytes, written as one value, and the file
 * is written once. LoadOperatorsConfig checks each value's length, turns every four bytes back
 * into a word with DecodeOperatorWord, and rebuilds the record with OperatorRecordFromBytes. The
 * random filler bytes come from one generator shared by the whole process, guarded by a mutex.
 */
#include "config/OperatorsConfig.h"

#include <cstring>
#include <mutex>
#include <random>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/TextCodec.h"

namespace {

// 128 bytes per record: each of the 32 words of the 64 stored bytes takes four bytes.
constexpr std::size_t kEncodedSize = kOperatorRecordSize * 2;

// The field is zeroed before the copy, so every byte after the cut text is zero. A text exactly as
// long as the field fills it with no zero byte, which the readers accept because they also stop at
// the field's end.
void SetField(char* field, std::size_t size, const std::string& text) {
  const std::string cut = platform::Utf8LeftBytes(text, size);
  std::memset(field, 0, size);
  std::memcpy(field, cut.data(), cut.size());
}

// Filler bytes: one generator for the process, seeded once from the system's random
// source, so two saves within the same second still differ.
std::uint8_t FillerByte() {
  // Initialising a static local is thread-safe, but calling mt19937 is not, so every draw holds
  // the mutex.
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  // Only the low 8 bits of each 32-bit output are used.
  return static_cast<std::uint8_t>(generator() & 0xFF);
}

}  // namespace

std::string OperatorNameText(const TOperatorRecord& record) {
  return std::string(platform::FixedText(record.OperatorName, sizeof record.OperatorName));
}

std::string OperatorPasswordText(const TOperatorRecord& record) {
  return std::string(
      platform::FixedText(record.OperatorPassword, sizeof record.OperatorPassword));
}

void SetOperatorName(TOperatorRecord& record, const std::string& text) {
  SetField(record.OperatorName, sizeof record.OperatorName, text);
}

void SetOperatorPassword(TOperatorRecord& record, const std::string& text) {
  SetField(record.OperatorPassword, sizeof record.OperatorPassword, text);
}

// Name at bytes 0–49, password at 50–59, level at 60–63, lowest byte first. The explicit shifts
// make the layout independent of the host's byte order and of struct padding. For example, level 2
// gives bytes 60..63 = 02 00 00 00, and a negative level keeps its two's-complement bytes.
std::array<std::uint8_t, kOperatorRecordSize> OperatorRecordBytes(const TOperatorRecord& record) {
  std::array<std::uint8_t, kOperatorRecordSize> bytes{};
  std::memcpy(bytes.data(), record.OperatorName, 50);
  std::memcpy(bytes.data() + 50, record.OperatorPassword, 10);
  const auto level = static_cast<std::uint32_t>(record.OperatorLevel);
  for (int i = 0; i < 4; ++i) bytes[60 + static_cast<std::size_t>(i)] = (level >> (8 * i)) & 0xFF;
  return bytes;
}

// Reads the fields in the same order and at the same offsets that OperatorRecordBytes writes them.
TOperatorRecord OperatorRecordFromBytes(
    const std::array<std::uint8_t, kOperatorRecordSize>& bytes) {
  TOperatorRecord record;
  platform::ByteReader reader(bytes.data(), bytes.size());
  reader.ReadBytes(record.OperatorName, 50);
  reader.ReadBytes(record.OperatorPassword, 10);
  record.OperatorLevel = static_cast<std::int32_t>(reader.U32());
  return record;
}

// Example: word 0x1234 with both fillers 0 gives low 0x34 and high 0x12, so b1 = 0x34^0x6B = 0x5F
// and b2 = 0x12^0xD2 = 0xC0. The result is 0x00C05F00.
std::uint32_t EncodeOperatorWord(std::uint16_t word, std::uint8_t r1, std::uint8_t r2) {
  const std::uint8_t low = word & 0xFF;
  const std::uint8_t high = word >> 8;
  const std::uint32_t b0 = r1;
  const std::uint32_t b1 = static_cast<std::uint8_t>(r1 ^ low ^ LowMixByte);
  const std::uint32_t b2 = static_cast<std::uint8_t>(r2 ^ high ^ HighMixByte);
  const std::uint32_t b3 = r2;
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

std::uint32_t EncodeOperatorWord(std::uint16_t word) {
  const std::uint8_t r1 = FillerByte();
  const std::uint8_t r2 = FillerByte();
  return EncodeOperatorWord(word, r1, r2);
}

// Each filler byte is stored next to the byte it was XORed into, so XORing the pair cancels it.
// Any r1 and r2 therefore decode to the same word: 0x00C05F00 gives low 0x5F^0x6B = 0x34 and high
// 0x12.
std::uint16_t DecodeOperatorWord(std::uint32_t value) {
  const std::uint8_t b0 = value & 0xFF;
  const std::uint8_t b1 = (value >> 8) & 0xFF;
  const std::uint8_t b2 = (value >> 16) & 0xFF;
  const std::uint8_t b3 = (value >> 24) & 0xFF;
  const std::uint8_t low = b0 ^ b1 ^ LowMixByte;
  const std::uint8_t high = b2 ^ b3 ^ HighMixByte;
  return static_cast<std::uint16_t>(low | (high << 8));
}

// Because fresh filler bytes are drawn for every word, two saves of the same list give different
// files that load to the same list.
bool SaveOperatorsConfig(const std::string& fileName, const TOperatorList& list,
                         std::string* error) {
  CfgLines lines;
  CfgAddSection(&lines, "Operators");
  CfgAddInt(&lines, "Count", static_cast<std::int32_t>(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto bytes = OperatorRecordBytes(list[i]);
    std::uint8_t encoded[kEncodedSize];
    for (std::size_t j = 0; j < kOperatorRecordSize / 2; ++j) {
      // Word j is built from record bytes 2j (low) and 2j+1 (high); the loader splits it back the
      // same way.
      const auto word = static_cast<std::uint16_t>(bytes[2 * j] | (bytes[2 * j + 1] << 8));
      const std::uint32_t v = EncodeOperatorWord(word);
      // The four bytes of each encoded value are stored lowest first at encoded[4j..4j+3].
      for (std::size_t b = 0; b < 4; ++b) encoded[4 * j + b] = (v >> (8 * b)) & 0xFF;
    }
    // Value names are numbered from 1, matching the loader's loop over 1..Count.
    CfgAddBinary(&lines, "Operator" + std::to_string(i + 1), encoded, kEncodedSize);
  }
  // The list is its installation's: its owner's, and its group's in a group's installation.
  return CfgWriteLines(fileName, lines, std::nullopt, error);
}

platform::ReadStatus LoadOperatorsConfig(const std::string& fileName, TOperatorList& list) {
  // The list is emptied first and records are appended one by one, so on a damaged value the list
  // keeps exactly the records read before it.
  list.clear();
  CfgLines section;
  CfgLoadSection(fileName, "Operators", &section);
  if (section.empty()) return platform::ReadStatus::Ok();
  // A Count of zero or less reads no records.
  const std::int32_t count = CfgGetInt(&section, "Count");
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::string name = "Operator" + std::to_string(i);
    std::uint8_t encoded[kEncodedSize];
    // In/out: CfgGetBinary sets length to the number of bytes it produced, which must then be
    // exactly 128.
    int length = kEncodedSize;
    // Every value the writer makes holds exactly 256 digits; anything shorter is damaged
    // and is refused whole rather than read in part.
    if (CfgGetString(&section, name).size() < kEncodedSize * 2 ||
        !CfgGetBinary(&section, name, encoded, length) ||
        length != static_cast<int>(kEncodedSize)) {
      // The whole file is re-read only on this error path, to find the line number that the status
      // reports.
      CfgLines lines;
      CfgReadLines(fileName, lines);
      return platform::ReadStatus::Error(CfgValueLineNumber(lines, "Operators", name),
                                         GetLanguageText("TextValueDamaged", "повреждено значение") +
                                             " \"" + name + "\"");
    }
    // Reads four bytes per word, 32 times, undoing the layout written by the save loop.
    platform::ByteReader reader(encoded, kEncodedSize);
    std::array<std::uint8_t, kOperatorRecordSize> bytes{};
    for (std::size_t j = 0; j < kOperatorRecordSize / 2; ++j) {
      const std::uint16_t word = DecodeOperatorWord(reader.U32());
      bytes[2 * j] = word & 0xFF;
      bytes[2 * j + 1] = word >> 8;
    }
    list.push_back(OperatorRecordFromBytes(bytes));
  }
  return platform::ReadStatus::Ok();
}
