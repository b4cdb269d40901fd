#pragma once
// Ruvelo records whose data block and blocks the renderer's own writers make from a state
// the caller sets up (in the test program's copy of the renderer), and such a state with
// something in every table and count.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/ByteReader.h"
#include "testsupport/HalvineHost.h"

// A record of the type, kind and layout whose state `setup` makes.
// blocks: the numbers of the blocks to write (0: one block of number 0); number: the
// record number of its header.
template <typename Setup>
inline std::string WrittenRecord(std::uint16_t type, std::uint8_t kind, std::uint8_t layout,
                                 Setup setup, const std::vector<int>& blocks = {0},
                                 std::uint16_t number = RuveloRecordSpec{}.number) {
  scr_reset_state();
  setup(Screen());
  RuveloRecordSpec spec = Spec(type, kind, layout);
  spec.number = number;
  RuveloRecordType* row = scr_record_type(type);
  platform::ByteWriter data;
  if (row && row->writeHeaderAndData) row->writeHeaderAndData(data);
  spec.data = data.Take();
  if (row && row->writeBlock) {
    for (int number : blocks) {
      platform::ByteWriter block;
      row->writeBlock(block, number);
      const std::string bytes = block.Take();
      spec.blocks.push_back(BlockSpec{static_cast<std::uint32_t>(number) << 8,
                                      static_cast<std::uint32_t>(bytes.size()), bytes});
    }
  }
  scr_reset_state();
  return RuveloRecord(spec);
}

// A wheel-set protocol (5123) or multi-channel settings (1024) of up to five channels,
// named K1, K2, ..., with the channel numbers given (a channel's scanner is its number less
// one), whose scanners hold the defect zones given (one count a channel, in channel order).
inline std::string WheelRecordOf(std::uint16_t type, const std::vector<std::uint32_t>& numbers,
                                 const std::vector<std::uint32_t>& zones, std::uint8_t kind = 4,
                                 std::uint8_t layout = 2) {
  const auto count = static_cast<std::uint32_t>(numbers.size());
  std::vector<int> blocks;
  for (std::uint32_t i = 0; i < count; ++i) blocks.push_back(static_cast<int>(i) + 1);
  return WrittenRecord(
      type, kind, layout,
      [&](RendererState& s) {
        s.channels.header.layoutVersion = layout;
        s.channels.protocolHeader.layoutVersion = layout;
        s.channels.count = count;
        s.channels.stored = count;
        for (std::uint32_t i = 0; i < count; ++i) {
          s.channels.channels[i].channelNumber = numbers[i];
          s.channels.channels[i].channelName = {'K', static_cast<std::uint8_t>('1' + i)};
          s.channels.zoneCounts[i] = zones[i];
          s.channels.zoneStores[i].assign(kZoneStoreBytes, 0);
        }
      },
      blocks);
}

// The same of three channels.
inline std::string WheelRecord(std::uint16_t type, std::array<std::uint32_t, 3> numbers = {1, 2, 3},
                               std::array<std::uint32_t, 3> zones = {0, 2, 1},
                               std::uint8_t kind = 4, std::uint8_t layout = 2) {
  return WheelRecordOf(type, {numbers.begin(), numbers.end()}, {zones.begin(), zones.end()}, kind,
                       layout);
}

// Every code an instrument's description screen lists: each has a key of its own (two
// of them share one).
inline constexpr std::uint32_t kDescription[] = {
    0x40010000, 0x40020000, 0x80010000, 0x800B0000, 0x80200000, 0x80210000, 0x80220000,
    0x80230000, 0x80240000, 0x80250000, 0x80260000, 0xC0010000, 0xC0020000, 0xC0030000,
    0xC0040000, 0xC0050000, 0xC0060000, 0xC0070000, 0xC0080000, 0xC0090000, 0xC00A0000,
    0xC00B0000, 0xC00C0000, 0xC00D0000, 0xC00E0000, 0xC0180000, 0xC0190000, 0xC01B0000,
    0xC01C0000, 0xC0200000, 0xC0210000, 0xC0220000, 0xC0230000, 0xC0240000, 0xC0250000,
    0xC0260000, 0xC0270000, 0xC0280000, 0xC0290000, 0xC02A0000};
static_assert(std::size(kDescription) == kInfoCodeLimit);

inline void Describe(RecordInfo& info) {
  info.codeCount = 0;
  for (std::uint32_t code : kDescription) info.codes[info.codeCount++] = code;
}

// A renderer state of the type, layout and variant text with something in every table and
// count: report entries, scans, scanner zones and configurations, thickness measurements,
// a description list of every code.
inline void FullState(RendererState& s, std::uint16_t type, std::uint8_t layout,
                      const std::string& variant = "") {
  for (DeviceRecordHeader* h :
       {&s.settings.header, &s.shortReport.header, &s.thickness.header,
        &s.thickness.protocolHeader, &s.eddy.header, &s.protocolRecord.header,
        &s.scanner.header, &s.channels.header, &s.channels.protocolHeader})
    h->layoutVersion = layout;
  s.protocolRecord.header.recordType = type;
  std::copy(variant.begin(), variant.end(), s.settings.variantText.begin());
  Describe(s.info);
  s.shortReport.entryCount = 2;
  for (std::size_t i = 0; i < 2; ++i) Describe(s.shortReport.entries[i]);
  s.scanner.zoneCount = 3;
  s.scanner.info.SetZoneCount(3);
  s.scanner.configCount = 2;
  s.scanner.configs[0].number = 10;
  s.scanner.configs[1].number = 11;
  s.scans.scanCount = 2;
  for (std::size_t i = 0; i < 2; ++i) {
    s.scans.table[i].configNumber = 10;
    s.scans.table[i].zoneWord = static_cast<std::uint32_t>(i + 1);
  }
  s.thickness.count = 3;
  for (std::size_t i = 0; i < 3; ++i) s.thickness.table[i].thickness = 3.0f + static_cast<float>(i);
}

// Every record type Halvine decodes.
inline constexpr std::uint16_t kHalvineRecordTypes[] = {
    4,    256,  257,  259,  512,  513,  517,  768,   769,   771,   1024,  1027,  1280,
    1281, 1283, 1536, 1537, 1539, 4355, 5123, 5379, 13824, 13825, 13827, 13828, 30211};
