#pragma once
// The record information block that item-coded record bytes fill (one for the record being
// shown, 100 more in the short report), and the short report block. Texts are
// Windows-1251 bytes in fixed fields; a text that fills its field has no zero byte.
#include <array>
#include <cstdint>

#include "decoders/common/DeviceRecord.h"

constexpr int kInfoCodeLimit = 40;
constexpr int kShortReportEntries = 100;

// A text slot: a tag byte at 0 (bytes 1-3 zero), its text from byte 4.
using TextSlot = std::array<std::uint8_t, 56>;
// A slot whose short text lies 56 bytes in.
using ShortTextSlot = std::array<std::uint8_t, 108>;
// A pair of texts: value text at 56, caption text at 108.
using DoubleTextSlot = std::array<std::uint8_t, 160>;

constexpr std::size_t kSlotTextOffset = 4;
constexpr std::size_t kShortTextOffset = 56;
constexpr std::size_t kPairCaptionOffset = 108;

struct RecordInfo {
  std::array<std::uint32_t, kInfoCodeLimit> codes{};  // codes present, in reading order
  std::uint32_t codeCount = 0;
  std::array<std::uint8_t, 8> name{};
  std::uint32_t flagsWord = 0;  // 0xC0030000 round: bit 1, 0xC0050000 weld: bit 2
  std::uint32_t defectPresence = 0;
  TextSlot objectNameSlot{};  // 0xC0100000
  // 0xC0010000: the object slot (bytes 0-55: a tagged text in version 1) and the object
  // name text (bytes 56-107: the TEXT text of the tag, or the short text of other versions).
  ShortTextSlot object{};
  std::array<std::uint8_t, 12> objectNumber{};      // 0xC0110000
  std::array<std::uint8_t, 52> objectNumberText{};  // 0xC0060000
  std::int32_t positionXTotal = 0;
  std::int32_t positionYTotal = 0;
  std::int32_t clock = 0;
  std::array<std::uint32_t, 3> positionBlock{};  // 0xC0130000: X m, Y m, clock
  std::uint32_t xKm = 0;                         // 0xC0160000
  std::uint32_t yKm = 0;                         // 0xC0170000
  std::uint32_t defectLength = 0;                // 0x80050000
  std::uint32_t defectHeight = 0;                // 0x80060000
  std::uint32_t defectWidth = 0;                 // 0x80070000
  std::uint32_t defectOrientation = 0;           // 0x80040000
  std::uint32_t defectNumberWord = 0;
  std::array<std::uint8_t, 12> defectNumber{};  // 0x80010000
  std::array<std::uint8_t, 12> defectCode{};    // 0x800B0000, 0xC00B0000
  std::array<std::uint8_t, 12> text40010000{};
  TextSlot slotC0120000{};  // 0xC0120000, 0xC01A0000
  TextSlot neck{};          // 0xC0020000
  TextSlot crown{};         // 0xC0040000
  std::array<std::uint8_t, 49> meltNumber{};  // 0xC0070000
  std::array<std::uint8_t, 49> plant{};       // 0xC0080000
  std::array<std::uint8_t, 6> year{};         // 0xC0090000
  TextSlot side{};                            // 0xC00A0000
  TextSlot slotC00E0000{};
  std::uint32_t entryByte = 0;  // short report entries only
  std::array<std::int32_t, 6> entryDate{};  // hour, minute, third, day, month, year
  std::uint32_t word80020000 = 0;
  std::array<std::uint8_t, 21> text40020000{};
  std::array<std::uint8_t, 23> textC01B0000{};
  DoubleTextSlot freePair1{};  // 0xC00C0000
  DoubleTextSlot freePair2{};  // 0xC00D0000
  std::uint32_t wordC0180000 = 0;
  std::array<std::uint8_t, 12> wheelNumber{};  // 0xC0190000
  std::uint8_t scannerNameByte = 0;
  std::array<std::uint8_t, 17> text40030000{};
  std::array<std::uint8_t, 14> textC01C0000{};
  TextSlot slotC0200000{};
  std::uint32_t wordC0210000 = 0;
  TextSlot slotC0290000{};
  TextSlot slotC02A0000{};
  // 0xC0230000, 0xC0240000, 0xC0250000, 0xC0220000, 0xC0260000, 0xC0270000, 0xC0280000
  std::array<std::uint32_t, 7> words{};
  TextSlot slot80200000{};
  TextSlot slot80210000{};
  TextSlot slot80220000{};
  TextSlot slot80240000{};
  std::uint32_t word80230000 = 0;
  ShortTextSlot slot80250000{};
  std::array<std::uint8_t, 12> text80260000{};
};

// The short report (record types 4 and 13828).
struct ShortReport {
  std::uint32_t entryCount = 0;
  std::uint32_t currentEntry = 0;
  DeviceRecordHeader header;
  std::array<RecordInfo, kShortReportEntries> entries{};
};
